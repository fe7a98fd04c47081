/*
 * Builds the Lua class tables for OGRE's value types and the readers that hand those values back
 * to OGRE. Each register function opens a class table through beginClass, which adds __clone,
 * attaches its methods as raw C functions and then publishes the table; ColourValue also stores
 * constant values as fields before it publishes. Vector3, Quaternion and ColourValue route field
 * reads and writes through FieldAccess, which maps a key to a component index and falls back to
 * the class table for method names. The exported readers at the end check that each component is
 * finite, and optionally within a range, before converting to OGRE's single precision.
 */
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Bindings/NodePlacement.h"

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaNumbers.h"

#include <OgreMath.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

namespace qv::bindings {
namespace {

// ---------------------------------------------------------------- shared

// Normalises in place the way OGRE does: the inverse square root is taken in
// single precision; a (near) zero vector is left alone. Returns the length, or
// the squared length for a vector too short to normalise.
double normaliseInPlace(LuaVector3& v) {
    // Example: (3, 4, 0) has sq = 25, returns 5 and becomes about (0.6, 0.8, 0); the float inverse
    // square root leaves float rounding in the double result. A vector such as (1e-5, 0, 0), with
    // sq = 1e-10, is not above 1e-8, so it stays as it is and the return is 1e-10 rather than its
    // length.
    double sq = v.squaredLength();
    if (sq > 1e-8) {
        double length = std::sqrt(sq);
        double inv = double(Ogre::Math::InvSqrt(float(sq)));
        v = v * inv;
        return length;
    }
    return sq;
}

// A number that stays in a Lua value (checked when the value reaches OGRE).
double valueNumber(lua_State* L, int index) { return qv::core::luaCheckedNumber(L, index, qv::core::kLuaValueNumber); }

// Reads the top-most argument, so when there are several arguments the last one is cloned. The
// result is a separate userdata, so changes to it do not reach the original.
template <class T> int cloneValue(lua_State* L) {
    T copy = luaToValue<T>(L, lua_gettop(L));
    luaPushValue(L, copy);
    return 1;
}

// Field access shared by Vector3, Quaternion and ColourValue. `names` lists
// the field keys; `numbered` tells whether "0", "1"... also name them.
struct FieldSpec {
    // Prefix for the invalid-field error raised by fieldIndex.
    const char* owner;          // for the messages
    const char* const* names;
    int count;
    bool numbered;
    bool strictKeyKind;         // raise on a key that is neither string nor number
};

// Returns the field index for the key at `index`, -1 when it is not a field.
int fieldIndex(lua_State* L, int index, const FieldSpec& spec) {
    // Numbers are accepted because lua_tostring turns them into their string form, so an integer
    // key 2 matches "2". Any other key kind (table, boolean, nil) raises the invalid-field error
    // for every spec.
    int kind = lua_type(L, index);
    if (kind != LUA_TSTRING && kind != LUA_TNUMBER) {
        luaL_error(L, "%s invalid field", spec.owner);
    }
    const char* key = lua_tostring(L, index);
    for (int i = 0; i < spec.count; ++i) {
        // At each i the name is tested before the digit, so "x" and "0" both give 0 for a vector.
        // A digit key only ever matches 0 to count - 1, and a Quaternion key "0" gives -1 because
        // numbered is false there.
        if (std::strcmp(key, spec.names[i]) == 0) return i;
        if (spec.numbered && key[0] == char('0' + i) && key[1] == 0) return i;
    }
    return -1;
}

template <class T> struct FieldAccess;

const char* const kVectorNames[] = {"x", "y", "z"};
const char* const kQuaternionNames[] = {"w", "x", "y", "z"};
const char* const kColourNames[] = {"r", "g", "b", "a"};

// Each specialisation gives fieldReader and fieldWriter four things: the key spec, the error text
// for writing an unknown key, the range for stored numbers, and get/set by component index.
template <> struct FieldAccess<LuaVector3> {
    static constexpr FieldSpec spec{"Ogre::Vector3", kVectorNames, 3, true, true};
    static constexpr const char* noField = "no field Ogre::Vector3::%s";
    static constexpr const qv::core::LuaNumberRange& range = qv::core::kLuaValueNumber;
    // The index order matches kVectorNames: 0 is x, 1 is y, anything else is z. Callers pass only
    // indices that fieldIndex returned.
    static double* field(LuaVector3& v, int i) { return i == 0 ? &v.x : i == 1 ? &v.y : &v.z; }
    static void set(LuaVector3& v, int i, double value) { *field(v, i) = value; }
    static double get(LuaVector3& v, int i) { return *field(v, i); }
};
template <> struct FieldAccess<LuaQuaternion> {
    // Quaternion fields can be reached by name only, in the order w, x, y, z.
    static constexpr FieldSpec spec{"Ogre::Quaternion", kQuaternionNames, 4, false, true};
    static constexpr const char* noField = "no field Ogre::Quaternion::%s";
    static constexpr const qv::core::LuaNumberRange& range = qv::core::kLuaValueNumber;
    static double* field(LuaQuaternion& q, int i) { return i == 0 ? &q.w : i == 1 ? &q.x : i == 2 ? &q.y : &q.z; }
    static void set(LuaQuaternion& q, int i, double value) { *field(q, i) = value; }
    static double get(LuaQuaternion& q, int i) { return *field(q, i); }
};
template <> struct FieldAccess<Ogre::ColourValue> {
    // The misspelt owner is the text scripts have always received.
    static constexpr FieldSpec spec{"Ogre::ColourValye", kColourNames, 4, true, true};
    static constexpr const char* noField = "no field Ogre::ColourValye::%s";
    // Held in single precision, and handed to OGRE as it is.
    static constexpr const qv::core::LuaNumberRange& range = qv::core::kFiniteNumber;
    // ColourValue's operator[] indexes r, g, b, a in the order of kColourNames, and the written
    // double is narrowed to float.
    static void set(Ogre::ColourValue& c, int i, double value) { c[size_t(i)] = float(value); }
    static double get(Ogre::ColourValue& c, int i) { return c[size_t(i)]; }
};

// A key that is not a field falls through to a raw lookup in the class table, which is found in
// the registry under the type name. This is how a call such as v:length() finds its function. A
// key that is neither field nor method gives nil. The class table stays below the result, and Lua
// drops it because only the top value is returned.
template <class T> int fieldReader(lua_State* L) {
    T& value = luaToValue<T>(L, 1);
    int i = fieldIndex(L, 2, FieldAccess<T>::spec);
    if (i >= 0) {
        lua_pushnumber(L, FieldAccess<T>::get(value, i));
        return 1;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, qv::core::luaTypeName<T>());
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

template <class T> int fieldWriter(lua_State* L) {
    T& value = luaToValue<T>(L, 1);
    int i = fieldIndex(L, 2, FieldAccess<T>::spec);
    // Only known fields can be written: an unknown key is an error and not a new entry, so scripts
    // cannot attach their own fields to a value.
    if (i < 0) return luaL_error(L, FieldAccess<T>::noField, lua_tostring(L, 2));
    FieldAccess<T>::set(value, i, qv::core::luaCheckedNumber(L, 3, FieldAccess<T>::range));
    return 0;
}

// The class table of value class T, published under its short name.
template <class T> qv::core::LuaClassRegistrar beginClass(lua_State* L) {
    // The registrar carries both names: the registry name that luaPushValue looks up, and the
    // short global name.
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<T>(), qv::core::luaShortTypeName<T>());
    registrar.rawMethod("__clone", &cloneValue<T>);
    return registrar;
}

template <class T> void setFieldAccess(qv::core::LuaClassRegistrar& registrar) {
    registrar.rawMethod("__index", &fieldReader<T>);
    registrar.rawMethod("__newindex", &fieldWriter<T>);
}

// ---------------------------------------------------------------- Vector3

LuaVector3& vec(lua_State* L, int i) { return luaToValue<LuaVector3>(L, i); }

// Only exactly three arguments set the components. Any other count, one or two included, gives the
// zero vector without an error.
int vectorNew(lua_State* L) {
    LuaVector3 v;
    if (lua_gettop(L) == 3) v = LuaVector3(valueNumber(L, 1), valueNumber(L, 2), valueNumber(L, 3));
    luaPushValue(L, v);
    return 1;
}
int vectorLength(lua_State* L) { lua_pushnumber(L, std::sqrt(vec(L, 1).squaredLength())); return 1; }
int vectorSquaredLength(lua_State* L) { lua_pushnumber(L, vec(L, 1).squaredLength()); return 1; }
int vectorNormalise(lua_State* L) { lua_pushnumber(L, normaliseInPlace(vec(L, 1))); return 1; }
// Uses an absolute threshold of 1e-12 on the squared length, so (1e-7, 0, 0), with a squared
// length of 1e-14, counts as zero.
int vectorIsZeroLength(lua_State* L) { lua_pushboolean(L, vec(L, 1).squaredLength() < 1e-12); return 1; }
int vectorDistance(lua_State* L) { lua_pushnumber(L, std::sqrt((vec(L, 1) - vec(L, 2)).squaredLength())); return 1; }
int vectorSquaredDistance(lua_State* L) { lua_pushnumber(L, (vec(L, 1) - vec(L, 2)).squaredLength()); return 1; }
int vectorDotProduct(lua_State* L) { lua_pushnumber(L, vec(L, 1).dot(vec(L, 2))); return 1; }
// Sums the absolute value of each product, which is not the absolute value of the dot product: for
// (1, -1, 0) and (1, 1, 0) the dot is 0, but this gives 2.
int vectorAbsDotProduct(lua_State* L) {
    const LuaVector3 &a = vec(L, 1), &b = vec(L, 2);
    lua_pushnumber(L, std::fabs(a.x * b.x) + std::fabs(a.y * b.y) + std::fabs(a.z * b.z));
    return 1;
}
int vectorCrossProduct(lua_State* L) { luaPushValue(L, vec(L, 1).cross(vec(L, 2))); return 1; }
// Computes v - 2(v·n)n, which is a mirror reflection only when n has unit length, since n is not
// normalised here. Example: v = (1, -1, 0) and n = (0, 1, 0) give (1, 1, 0).
int vectorReflect(lua_State* L) {
    const LuaVector3 &v = vec(L, 1), &n = vec(L, 2);
    luaPushValue(L, v - n * (2 * v.dot(n)));
    return 1;
}
// The raw dot product stands in for the cosine, so both vectors must already be unit length for
// the angle to mean anything. A dot outside [-1, 1] maps straight to 0 or π, so acos never gets an
// argument outside its domain. The tolerance must be a Radian value.
int vectorDirectionEquals(lua_State* L) {
    double dot = vec(L, 1).dot(vec(L, 2));
    double tolerance = luaToValue<LuaRadian>(L, 3).value;
    double angle = dot >= 1 ? 0.0 : dot <= -1 ? M_PI : std::acos(dot);
    lua_pushboolean(L, angle <= tolerance);
    return 1;
}
// Rotates v in place about the axis by the Rodrigues matrix and returns nothing; any count other
// than three arguments returns without a change. The angle is a plain number in radians, and the
// axis is used as given, so it must be unit length for v to keep its length. Example: v = (1, 0,
// 0), axis (0, 0, 1) and angle π/2 give about (0, 1, 0).
int vectorRotate(lua_State* L) {
    if (lua_gettop(L) != 3) return 0;
    LuaVector3& v = vec(L, 1);
    const LuaVector3& axis = vec(L, 2);
    double angle = valueNumber(L, 3);
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    double x = axis.x, y = axis.y, z = axis.z;
    LuaVector3 r(
        (t * x * x + c) * v.x + (t * x * y - s * z) * v.y + (t * x * z + s * y) * v.z,
        (t * x * y + s * z) * v.x + (t * y * y + c) * v.y + (t * y * z - s * x) * v.z,
        (t * x * z - s * y) * v.x + (t * y * z + s * x) * v.y + (t * z * z + c) * v.z);
    // The whole result is built before it is assigned, because every row reads the original
    // components of v.
    v = r;
    return 0;
}
int vectorAdd(lua_State* L) { luaPushValue(L, vec(L, 1) + vec(L, 2)); return 1; }
int vectorSub(lua_State* L) { luaPushValue(L, vec(L, 1) - vec(L, 2)); return 1; }
int vectorEq(lua_State* L) { lua_pushboolean(L, vec(L, 1) == vec(L, 2)); return 1; }
// Returns a fixed text describing the field layout, not the component values.
int vectorToString(lua_State* L) {
    lua_pushstring(L, "Vector{\"x\"=number,\"y\"=number,\"z\"=number,}");
    return 1;
}

// Crosses with the x axis, and switches to the y axis when v is (nearly) parallel to x, so the
// result is not zero. Example: v = (1, 0, 0) crosses x to zero, then y to (0, 0, 1). A zero v
// still gives zero, which normaliseInPlace leaves as it is.
int vectorPerpendicular(lua_State* L) {
    LuaVector3 p = vec(L, 1).cross(LuaVector3(1, 0, 0));
    if (p.squaredLength() < 1e-12) p = vec(L, 1).cross(LuaVector3(0, 1, 0));
    normaliseInPlace(p);
    luaPushValue(L, p);
    return 1;
}

void registerVector3(lua_State* L) {
    qv::core::LuaClassRegistrar registrar = beginClass<LuaVector3>(L);
    setFieldAccess<LuaVector3>(registrar);
    qv::core::addRows(registrar, {{"new", &vectorNew},
                                  {"length", &vectorLength},
                                  {"squaredLength", &vectorSquaredLength},
                                  {"normalise", &vectorNormalise},
                                  {"isZeroLength", &vectorIsZeroLength},
                                  {"perpendicular", &vectorPerpendicular},
                                  {"distance", &vectorDistance},
                                  {"squaredDistance", &vectorSquaredDistance},
                                  {"dotProduct", &vectorDotProduct},
                                  {"absDotProduct", &vectorAbsDotProduct},
                                  {"crossProduct", &vectorCrossProduct},
                                  {"reflect", &vectorReflect},
                                  {"directionEquals", &vectorDirectionEquals},
                                  {"rotate", &vectorRotate},
                                  {"__add", &vectorAdd},
                                  {"__sub", &vectorSub},
                                  {"__eq", &vectorEq},
                                  {"__tostring", &vectorToString}});
    registrar.publish();
}

// ---------------------------------------------------------------- Quaternion

void registerQuaternion(lua_State* L) {
    qv::core::LuaClassRegistrar registrar = beginClass<LuaQuaternion>(L);
    setFieldAccess<LuaQuaternion>(registrar);
    // Only four arguments, in w, x, y, z order, set the components; with any other count the
    // identity quaternion is pushed.
    registrar.rawMethod("new", [](lua_State* L) -> int {
        LuaQuaternion q;
        if (lua_gettop(L) == 4)
            q = LuaQuaternion(valueNumber(L, 1), valueNumber(L, 2), valueNumber(L, 3), valueNumber(L, 4));
        luaPushValue(L, q);
        return 1;
    });
    // An exact comparison: q and -q describe the same rotation but compare unequal.
    registrar.rawMethod("__eq", [](lua_State* L) -> int {
        lua_pushboolean(L, luaToValue<LuaQuaternion>(L, 1) == luaToValue<LuaQuaternion>(L, 2));
        return 1;
    });
    registrar.rawMethod("__tostring", [](lua_State* L) -> int {
        const LuaQuaternion& q = luaToValue<LuaQuaternion>(L, 1);
        std::ostringstream out;
        out << "Quaternion(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
        lua_pushstring(L, out.str().c_str());
        return 1;
    });
    registrar.publish();
}

// ---------------------------------------------------------------- AxisAlignedBox

LuaAxisAlignedBox& box(lua_State* L) { return luaToValue<LuaAxisAlignedBox>(L, 1); }

// Example: a finite box from (0, 0, 0) to (2, 4, 6) has size (2, 4, 6). An infinite box gives
// infinity in every component, and a null box gives the zero vector.
LuaVector3 boxSize(const LuaAxisAlignedBox& b) {
    switch (b.extent) {
        case Ogre::AxisAlignedBox::EXTENT_FINITE: return b.maximum - b.minimum;
        case Ogre::AxisAlignedBox::EXTENT_INFINITE: {
            double inf = std::numeric_limits<double>::infinity();
            return LuaVector3(inf, inf, inf);
        }
        default: return LuaVector3();
    }
}

void registerAxisAlignedBox(lua_State* L) {
    qv::core::LuaClassRegistrar registrar = beginClass<LuaAxisAlignedBox>(L);
    // If any component of the first corner is greater than the same component of the second, the
    // box becomes infinite; this is not an error and not a null box. Example: (1, 0, 0) and (0, 1,
    // 1) give an infinite box, because 1 > 0 on x. Equal corners give a finite box of zero size.
    registrar.rawMethod("new", [](lua_State* L) -> int {
        const LuaVector3 &mn = vec(L, 1), &mx = vec(L, 2);
        LuaAxisAlignedBox b;
        if (mn.x <= mx.x && mn.y <= mx.y && mn.z <= mx.z) {
            b.extent = Ogre::AxisAlignedBox::EXTENT_FINITE;
            b.minimum = mn;
            b.maximum = mx;
        } else {
            b.extent = Ogre::AxisAlignedBox::EXTENT_INFINITE;
        }
        luaPushValue(L, b);
        return 1;
    });
    // Averages the stored corners whatever the extent is, so null and infinite boxes report the
    // origin, because their corners stay at zero.
    registrar.rawMethod("getCenter", [](lua_State* L) -> int {
        luaPushValue(L, (box(L).minimum + box(L).maximum) * 0.5);
        return 1;
    });
    registrar.rawMethod("getSize", [](lua_State* L) -> int {
        luaPushValue(L, boxSize(box(L)));
        return 1;
    });
    // Example: a finite box of size (2, 4, 6) gives (1, 2, 3); a non-finite size is returned
    // unchanged.
    registrar.rawMethod("getHalfSize", [](lua_State* L) -> int {
        LuaVector3 size = boxSize(box(L));
        luaPushValue(L, box(L).extent == Ogre::AxisAlignedBox::EXTENT_FINITE ? size * 0.5 : size);
        return 1;
    });
    registrar.rawMethod("__tostring", [](lua_State* L) -> int {
        const LuaAxisAlignedBox& b = box(L);
        std::ostringstream out;
        if (b.extent == Ogre::AxisAlignedBox::EXTENT_NULL) {
            out << "AxisAlignedBox(null)";
        } else if (b.extent == Ogre::AxisAlignedBox::EXTENT_INFINITE) {
            out << "AxisAlignedBox(infinite)";
        } else {
            out << "AxisAlignedBox(min=Vector3(" << b.minimum.x << ", " << b.minimum.y << ", " << b.minimum.z
                << "), max=Vector3(" << b.maximum.x << ", " << b.maximum.y << ", " << b.maximum.z << "))";
        }
        lua_pushstring(L, out.str().c_str());
        return 1;
    });
    registrar.publish();
}

// ---------------------------------------------------------------- ColourValue

void addColourConstant(qv::core::LuaClassRegistrar& registrar, lua_State* L, const char* name,
                       const Ogre::ColourValue& c) {
    // A constant is a userdata like any other ColourValue value, made by luaPushValue, so it
    // carries the class metatable and its methods.
    luaPushValue(L, c);
    registrar.field(name);
}

void registerColourValue(lua_State* L) {
    qv::core::LuaClassRegistrar registrar = beginClass<Ogre::ColourValue>(L);
    setFieldAccess<Ogre::ColourValue>(registrar);
    // There is no branch on the argument count as in Vector3 new: all four positions are read
    // through luaCheckedFloat.
    registrar.rawMethod("new", [](lua_State* L) -> int {
        using qv::core::luaCheckedFloat;
        luaPushValue(L, Ogre::ColourValue(luaCheckedFloat(L, 1), luaCheckedFloat(L, 2), luaCheckedFloat(L, 3),
                                          luaCheckedFloat(L, 4)));
        return 1;
    });
    registrar.rawMethod("setAsRGBA", [](lua_State* L) -> int {
        Ogre::ColourValue& c = luaToValue<Ogre::ColourValue>(L, 1);
        // The argument is read through luaClampedInteger as a 64-bit integer, and only its low 32
        // bits are kept, as 0xRRGGBBAA; each byte is then divided by 255. Example: 0xFF8000FF
        // gives r = 1, g ≈ 0.502, b = 0 and a = 1.
        auto rgba = static_cast<uint32_t>(static_cast<int32_t>(qv::core::luaClampedInteger<int64_t>(L, 2)));
        const float k = 1.0f / 255.0f;
        c.r = float((rgba >> 24) & 0xFF) * k;
        c.g = float((rgba >> 16) & 0xFF) * k;
        c.b = float((rgba >> 8) & 0xFF) * k;
        c.a = float(rgba & 0xFF) * k;
        return 0;
    });
    registrar.rawMethod("__tostring", [](lua_State* L) -> int {
        const Ogre::ColourValue& c = luaToValue<Ogre::ColourValue>(L, 1);
        std::ostringstream out;
        out << "ColourValue(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
        lua_pushstring(L, out.str().c_str());
        return 1;
    });
    // The class table must be the registered metatable before the constants
    // are pushed, so that they get it too.
    addColourConstant(registrar, L, "ZERO", Ogre::ColourValue(0, 0, 0, 0));
    addColourConstant(registrar, L, "Black", Ogre::ColourValue(0, 0, 0, 1));
    addColourConstant(registrar, L, "White", Ogre::ColourValue(1, 1, 1, 1));
    addColourConstant(registrar, L, "Red", Ogre::ColourValue(1, 0, 0, 1));
    addColourConstant(registrar, L, "Green", Ogre::ColourValue(0, 1, 0, 1));
    addColourConstant(registrar, L, "Blue", Ogre::ColourValue(0, 0, 1, 1));
    registrar.publish();
}

// ---------------------------------------------------------------- Radian, Degree

template <class T> void registerAngle(lua_State* L, double toRadians) {
    qv::core::LuaClassRegistrar registrar = beginClass<T>(L);
    registrar.rawMethod("new", [](lua_State* L) -> int {
        // The number is stored as given, in the class's own unit; luaToOgreRadian checks that it
        // is finite only when it reaches OGRE.
        luaPushValue(L, T{valueNumber(L, 1)});
        return 1;
    });
    // valueRadians/valueDegrees need the factor of the class; encode it in
    // the type rather than an upvalue (methods carry no upvalues).
    if (toRadians == 1.0) {
        // Radian stores radians, so valueRadians returns the stored value and valueDegrees scales
        // it by 180/π: π/2 gives 90.
        registrar.rawMethod("valueRadians", [](lua_State* L) -> int { lua_pushnumber(L, luaToValue<T>(L, 1).value); return 1; });
        registrar.rawMethod("valueDegrees", [](lua_State* L) -> int { lua_pushnumber(L, luaToValue<T>(L, 1).value * 180.0 / M_PI); return 1; });
    } else {
        // Degree stores degrees, so 90 gives a valueRadians of π/2 ≈ 1.5708, and valueDegrees
        // returns the stored value.
        registrar.rawMethod("valueRadians", [](lua_State* L) -> int { lua_pushnumber(L, luaToValue<T>(L, 1).value * M_PI / 180.0); return 1; });
        registrar.rawMethod("valueDegrees", [](lua_State* L) -> int { lua_pushnumber(L, luaToValue<T>(L, 1).value); return 1; });
    }
    // Adds only two values of the same class. A Radian plus a Degree is an argument type error,
    // because luaToValue<T> rejects the other type.
    registrar.rawMethod("__add", [](lua_State* L) -> int {
        luaPushValue(L, T{luaToValue<T>(L, 1).value + luaToValue<T>(L, 2).value});
        return 1;
    });
    registrar.rawMethod("__sub", [](lua_State* L) -> int {
        luaPushValue(L, T{luaToValue<T>(L, 1).value - luaToValue<T>(L, 2).value});
        return 1;
    });
    registrar.rawMethod("__eq", [](lua_State* L) -> int {
        lua_pushboolean(L, luaToValue<T>(L, 1).value == luaToValue<T>(L, 2).value);
        return 1;
    });
    registrar.publish();
}

// ---------------------------------------------------------------- Matrix3

void registerMatrix3(lua_State* L) {
    qv::core::LuaClassRegistrar registrar = beginClass<LuaMatrix3>(L);
    // Takes no arguments and returns the all-zero matrix. Matrices with content come from OGRE
    // results pushed through luaPushValue.
    registrar.rawMethod("new", [](lua_State* L) -> int {
        luaPushValue(L, LuaMatrix3());
        return 1;
    });
    registrar.rawMethod("GetColumn", [](lua_State* L) -> int {
        const LuaMatrix3& m = luaToValue<LuaMatrix3>(L, 1);
        // Columns count from 0, and the range check must come before the indexing, because m has
        // only three columns. Example: column 1 returns (m[0][1], m[1][1], m[2][1]).
        lua_Integer column = qv::core::luaClampedInteger<lua_Integer>(L, 2);
        if (column < 0 || column > 2) return luaL_error(L, "Matrix3 column %d out of range 0..2", int(column));
        luaPushValue(L, LuaVector3(m.m[0][column], m.m[1][column], m.m[2][column]));
        return 1;
    });
    registrar.rawMethod("__eq", [](lua_State* L) -> int {
        lua_pushboolean(L, luaToValue<LuaMatrix3>(L, 1) == luaToValue<LuaMatrix3>(L, 2));
        return 1;
    });
    registrar.publish();
}

}  // namespace

void registerOgreValueClasses(lua_State* L) {
    registerVector3(L);
    registerQuaternion(L);
    registerAxisAlignedBox(L);
    registerColourValue(L);
    registerAngle<LuaRadian>(L, 1.0);
    // Degree passes π/180, which is not 1.0, so registerAngle gives it the methods for a value
    // stored in degrees.
    registerAngle<LuaDegree>(L, M_PI / 180.0);
    registerMatrix3(L);
}

namespace {

using qv::core::kCoordinate;
using qv::core::kFiniteNumber;

// The fields of a value bound for OGRE, each within the range.
template <class... Fields>
bool allHeld(const qv::core::LuaNumberRange& range, Fields... fields) {
    // A fold over all components with &&, which stops at the first component outside the range.
    return (range.holds(fields) && ...);
}

// Raises the argument error (luaL_argerror does not return).
void nonFinite(lua_State* L, int index, const char* what) {
    // The formatted message, such as "finite Vector3 expected", stays on the Lua stack, so its
    // pointer is still valid while luaL_argerror raises the error.
    luaL_argerror(L, index, lua_pushfstring(L, "finite %s expected", what));
}

}  // namespace

// luaToValue first raises a type error if the argument is not a Vector3. Then the stored doubles
// are checked against kFiniteNumber before toOgre narrows them to Ogre::Real.
Ogre::Vector3 luaToOgreVector3(lua_State* L, int index) {
    const LuaVector3& v = luaToValue<LuaVector3>(L, index);
    if (!allHeld(kFiniteNumber, v.x, v.y, v.z)) nonFinite(L, index, "Vector3");
    return v.toOgre();
}

// Finiteness is checked first and orientation after, so a zero quaternion gets a different error
// from one holding NaN or infinity.
Ogre::Quaternion luaToOgreQuaternion(lua_State* L, int index) {
    const LuaQuaternion& value = luaToValue<LuaQuaternion>(L, index);
    if (!allHeld(kFiniteNumber, value.w, value.x, value.y, value.z)) nonFinite(L, index, "Quaternion");
    const Ogre::Quaternion q = value.toOgre();
    // OGRE normalises what it is given: a zero rotation becomes NaN.
    if (!isUsableOrientation(q)) luaL_argerror(L, index, "non-zero Quaternion expected");
    return q;
}

// Only a LuaRadian is accepted here: a Degree argument is a type error and is not converted.
Ogre::Radian luaToOgreRadian(lua_State* L, int index) {
    const double angle = luaToValue<LuaRadian>(L, index).value;
    if (!kFiniteNumber.holds(angle)) nonFinite(L, index, "Radian");
    return Ogre::Radian(Ogre::Real(angle));
}

Ogre::Real luaToFiniteReal(lua_State* L, int index) { return qv::core::luaCheckedFloat(L, index); }

// Reads the three stack slots index, index + 1 and index + 2, for members that take x, y and z as
// separate numbers.
Ogre::Vector3 luaToFiniteReals3(lua_State* L, int index) {
    return Ogre::Vector3(luaToFiniteReal(L, index), luaToFiniteReal(L, index + 1), luaToFiniteReal(L, index + 2));
}

Ogre::Vector3 luaToOgreVector3(lua_State* L, int index, const qv::core::LuaNumberRange& range) {
    // NaN and infinities are named as such; finite numbers beyond the range after.
    const Ogre::Vector3 v = luaToOgreVector3(L, index);
    // The whole vector is reported against index, because it is one argument.
    if (!allHeld(range, v.x, v.y, v.z)) luaL_argerror(L, index, range.expected);
    return v;
}

Ogre::Vector3 luaToFiniteReals3(lua_State* L, int index, const qv::core::LuaNumberRange& range) {
    const Ogre::Vector3 v = luaToFiniteReals3(L, index);
    for (int i = 0; i < 3; ++i)
        if (!range.holds(v[size_t(i)])) luaL_argerror(L, index + i, range.expected);
    return v;
}

// Both position readers use kCoordinate: this one for a Vector3 argument, the next one for three
// separate numbers.
Ogre::Vector3 luaToOgrePosition(lua_State* L, int index) { return luaToOgreVector3(L, index, kCoordinate); }

Ogre::Vector3 luaToPosition3(lua_State* L, int index) { return luaToFiniteReals3(L, index, kCoordinate); }

}  // namespace qv::bindings
