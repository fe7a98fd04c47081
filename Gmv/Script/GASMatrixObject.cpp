/*
 * Implements the script Matrix class, keeping the six coefficients as ordinary object members and
 * converting them to and from a float GMatrix2D around each operation. A method that changes the
 * matrix reads the members through GetMatrix, works on the float matrix and writes all six back
 * through SetMatrix. After such a method, a member a script set to another type holds a number.
 * The twips variants convert only the translation column, by a factor of 20. ThisMatrix guards
 * every method, so a call on a non-Matrix reports an error and changes nothing.
 */
#include "Gmv/Script/GASMatrixObject.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASPointObject.h"

#include <cmath>

namespace {

const char* const MemberNames[6] = {"a", "b", "c", "d", "tx", "ty"};
// Element of each member: a M00, b M10, c M01, d M11, tx M02, ty M12.
float* Element(GMatrix2D& m, int i)
{
    // Indices follow MemberNames; for example, index 4 (tx) is row 0, column 2.
    static const int row[6] = {0, 1, 0, 1, 0, 1};
    static const int col[6] = {0, 0, 1, 1, 2, 2};
    return &m.M[row[i]][col[i]];
}

// The number of a member, when the object has it.
bool MatrixMember(GASEnvironment* env, GASObjectInterface* obj, int i, double* out)
{
    // An absent member returns false and leaves *out untouched, so callers keep their default. A
    // present member is converted with ToNumber.
    GASValue v;
    if (!obj->GetMemberRaw(env->GetSC(), env->CreateConstString(MemberNames[i]), &v))
        return false;
    *out = v.ToNumber(env);
    return true;
}

GMatrix2D Rotation(float angle)
{
    // The angle is in radians, as std::cos and std::sin take it; Math.PI/2 gives a cosine near 0
    // and a sine of 1.
    float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
    return GMatrix2D(c, -s, 0, s, c, 0);
}

GASMatrixObject* ThisMatrix(const GASFnCall& fn)
{
    // On failure the error is reported and null returned; every caller then returns at once,
    // leaving Result as it was.
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_Matrix))
        return static_cast<GASMatrixObject*>(fn.ThisPtr->ToGASObject());
    fn.ThisPtrError("Matrix");
    return nullptr;
}

float FloatArg(const GASFnCall& fn, int n) { return float(fn.Arg(n).ToNumber(fn.Env)); }

void MatrixClone(const GASFnCall& fn)
{
    GASMatrixObject* self = ThisMatrix(fn);
    if (!self)
        return;
    GPtr<GASMatrixObject> r = GPtr<GASMatrixObject>::Adopt(new GASMatrixObject(fn.Env));
    // Values are read from self as numbers, so the clone gets numeric members even where self
    // holds other types.
    r->SetMatrix(fn.Env, GASMatrixObject::GetMatrix(fn.Env, self));
    fn.Result->SetObject(r);
}

void MatrixConcat(const GASFnCall& fn)
{
    GASMatrixObject* self = ThisMatrix(fn);
    if (!self || fn.NArgs == 0)
        return;
    GASObject* other = fn.Arg(0).ToObject(fn.Env);
    // An argument that is not a Matrix is ignored and self stays unchanged.
    if (!other || other->GetObjectType() != GASObjectInterface::ObjectType_Matrix)
        return;
    GMatrix2D m = GASMatrixObject::GetMatrix(fn.Env, self);
    m.Append(GASMatrixObject::GetMatrix(fn.Env, other));
    self->SetMatrix(fn.Env, m);
}

void MatrixCreateBox(const GASFnCall& fn)
{
    GASMatrixObject* self = ThisMatrix(fn);
    if (!self || fn.NArgs < 2)
        return;
    float sx = FloatArg(fn, 0), sy = FloatArg(fn, 1);
    // Optional arguments default to 0, so createBox(2, 3) gives a=2, d=3 with no rotation or
    // offset.
    float r = fn.NArgs > 2 ? FloatArg(fn, 2) : 0, tx = fn.NArgs > 3 ? FloatArg(fn, 3) : 0;
    float ty = fn.NArgs > 4 ? FloatArg(fn, 4) : 0;
    GMatrix2D m;
    m.Append(Rotation(r));
    // Scaling the rows also scales the translation column, which is still zero here, so tx and ty
    // come only from the additions below.
    for (int c = 0; c < 3; ++c)
    {
        m.M[0][c] *= sx;
        m.M[1][c] *= sy;
    }
    m.M[0][2] += tx;
    m.M[1][2] += ty;
    self->SetMatrix(fn.Env, m);
}

void MatrixCreateGradientBox(const GASFnCall& fn)
{
    GASMatrixObject* self = ThisMatrix(fn);
    if (!self || fn.NArgs < 2)
        return;
    float w = FloatArg(fn, 0), h = FloatArg(fn, 1);
    // The offsets start at the box centre and the optional arguments add to it:
    // createGradientBox(100, 50, 0, 10, 20) gives tx 60 and ty 45.
    float ox = w * 0.5f, oy = h * 0.5f;
    float r = fn.NArgs >= 3 ? FloatArg(fn, 2) : 0;
    if (fn.NArgs > 3)
        ox = FloatArg(fn, 3) + ox;
    if (fn.NArgs > 4)
        oy = FloatArg(fn, 4) + oy;
    GMatrix2D m;
    m.Append(Rotation(r));
    // Width and height are multiplied by 0.0006103515625, so a width of 200 gives a horizontal
    // scale of 0.1220703125.
    float sx = float(w * 0.0006103515625), sy = float(h * 0.0006103515625);
    for (int c = 0; c < 3; ++c)
    {
        m.M[0][c] *= sx;
        m.M[1][c] *= sy;
    }
    m.M[0][2] += ox;
    m.M[1][2] += oy;
    self->SetMatrix(fn.Env, m);
}

void MatrixIdentity(const GASFnCall& fn)
{
    if (GASMatrixObject* self = ThisMatrix(fn))
        self->SetMatrix(fn.Env, GMatrix2D());
}

void MatrixInvert(const GASFnCall& fn)
{
    GASMatrixObject* self = ThisMatrix(fn);
    if (!self)
        return;
    GMatrix2D m = GASMatrixObject::GetMatrix(fn.Env, self);
    GMatrix2D inverse;
    inverse.SetInverse(m);
    self->SetMatrix(fn.Env, inverse);
}

void MatrixRotate(const GASFnCall& fn)
{
    GASMatrixObject* self = ThisMatrix(fn);
    if (!self || fn.NArgs == 0)
        return;
    GMatrix2D m = GASMatrixObject::GetMatrix(fn.Env, self);
    m.Append(Rotation(FloatArg(fn, 0)));
    self->SetMatrix(fn.Env, m);
}

void MatrixScale(const GASFnCall& fn)
{
    GASMatrixObject* self = ThisMatrix(fn);
    if (!self || fn.NArgs < 2)
        return;
    GMatrix2D m = GASMatrixObject::GetMatrix(fn.Env, self);
    float sx = FloatArg(fn, 0), sy = FloatArg(fn, 1);
    // Here the translation column is scaled as well: tx 10 becomes 20 after scale(2, 1).
    for (int c = 0; c < 3; ++c)
    {
        m.M[0][c] *= sx;
        m.M[1][c] *= sy;
    }
    self->SetMatrix(fn.Env, m);
}

void MatrixTranslate(const GASFnCall& fn)
{
    GASMatrixObject* self = ThisMatrix(fn);
    if (!self || fn.NArgs < 2)
        return;
    GMatrix2D m = GASMatrixObject::GetMatrix(fn.Env, self);
    // The offsets are added as given, not passed through the matrix: translate(5, 0) raises tx by
    // 5 whatever a is.
    m.M[0][2] += FloatArg(fn, 0);
    m.M[1][2] += FloatArg(fn, 1);
    self->SetMatrix(fn.Env, m);
}

template <bool WithTranslation>
void MatrixTransformPoint(const GASFnCall& fn)
{
    GASMatrixObject* self = ThisMatrix(fn);
    if (!self || fn.NArgs == 0)
        return;
    GASObject* p = fn.Arg(0).ToObject(fn.Env);
    // Anything but a Point object leaves the result unset.
    if (!p || p->GetObjectType() != GASObjectInterface::ObjectType_Point)
        return;
    GMatrix2D m = GASMatrixObject::GetMatrix(fn.Env, self);
    GASValue x, y;
    GASPointObject::GetRawCoordinates(fn.Env, p, &x, &y);
    // The products and sums use GASValue's Mul and Add on the raw coordinate values rather than on
    // floats.
    auto term = [&](float coefficient, const GASValue& v) {
        GASValue t{double(coefficient)};
        t.Mul(fn.Env, v);
        return t;
    };
    GASValue rx, ry;
    // With a=2, tx=5 and the point (3, 0), transformPoint gives x 11 and deltaTransformPoint gives
    // x 6. The second form starts from the y term.
    if (WithTranslation)
    {
        rx.SetNumber(double(m.M[0][2]));
        rx.Add(fn.Env, term(m.M[0][0], x));
        rx.Add(fn.Env, term(m.M[0][1], y));
        ry.SetNumber(double(m.M[1][2]));
        ry.Add(fn.Env, term(m.M[1][0], x));
        ry.Add(fn.Env, term(m.M[1][1], y));
    }
    else
    {
        rx = term(m.M[0][1], y);
        rx.Add(fn.Env, term(m.M[0][0], x));
        ry = term(m.M[1][1], y);
        ry.Add(fn.Env, term(m.M[1][0], x));
    }
    GPtr<GASPointObject> r = GASPointObject::Create(fn.Env);
    r->SetCoordinates(fn.Env, rx, ry);
    fn.Result->SetObject(r);
}

void MatrixToString(const GASFnCall& fn)
{
    GASMatrixObject* self = ThisMatrix(fn);
    if (!self)
        return;
    GASEnvironment* env = fn.Env;
    GASString text = env->CreateConstString("(");
    for (int i = 0; i < 6; ++i)
    {
        // A miss may leave a __resolve handler in v: the default stands.
        GASValue v;
        // A fresh matrix prints as (a=1, b=0, c=0, d=1, tx=0, ty=0), because a missing member
        // prints as the identity's value.
        if (!self->GetMemberRaw(env->GetSC(), env->CreateConstString(MemberNames[i]), &v))
            v.SetInt(i == 0 || i == 3 ? 1 : 0);
        if (i)
            text = text + ", ";
        text = text + MemberNames[i] + "=" + v.ToPrimitive(env).ToString(env, 6);
    }
    fn.Result->SetString(text + ")");
}

void MatrixCtor(const GASFnCall& fn)
{
    GPtr<GASMatrixObject> m;
    // Reuses this when it is a Matrix instance other than the built-in prototype, such as one made
    // by CreateNewObject. Otherwise it makes a fresh matrix.
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_Matrix &&
        !fn.ThisPtr->IsBuiltinPrototype())
        m = static_cast<GASMatrixObject*>(fn.ThisPtr->ToGASObject());
    else
        m = GPtr<GASMatrixObject>::Adopt(new GASMatrixObject(fn.Env));
    fn.Result->SetObject(m);
    // Up to six arguments are stored unconverted, in the order a, b, c, d, tx, ty. Members past
    // the argument count keep whatever the object already holds.
    for (int i = 0; i < 6 && i < fn.NArgs; ++i)
        m->SetMemberRaw(fn.Env->GetSC(), fn.Env->CreateConstString(MemberNames[i]), fn.Arg(i), 0);
}

class GASMatrixProto : public GASPrototype<GASMatrixObject>
{
public:
    GASMatrixProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASMatrixObject>(sc, prototype, constructor)
    {
        static const NameFunction methods[] = {
            {"toString", MatrixToString},
            {"valueOf", MatrixToString},
            {"clone", MatrixClone},
            {"concat", MatrixConcat},
            {"createBox", MatrixCreateBox},
            {"createGradientBox", MatrixCreateGradientBox},
            {"deltaTransformPoint", MatrixTransformPoint<false>},
            {"identity", MatrixIdentity},
            {"invert", MatrixInvert},
            {"rotate", MatrixRotate},
            {"scale", MatrixScale},
            {"transformPoint", MatrixTransformPoint<true>},
            {"translate", MatrixTranslate},
            {nullptr, nullptr}};
        InitFunctionMembers(sc, methods);
    }
};

class GASMatrixCtorFunction : public GASCFunctionObject
{
public:
    explicit GASMatrixCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, MatrixCtor) {}
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASMatrixObject(env); }
};

}  // namespace

GASMatrixObject::GASMatrixObject(GASEnvironment* env) : GASObject(env->GetSC())
{
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Matrix));
    // Writes all six members, so a new Matrix starts as the identity.
    SetMatrix(env, GMatrix2D());
}

GMatrix2D GASMatrixObject::GetMatrix(GASEnvironment* env, GASObjectInterface* obj)
{
    GMatrix2D m;
    for (int i = 0; i < 6; ++i)
    {
        double v = 0;
        // Each element keeps the identity's value unless the member exists.
        if (MatrixMember(env, obj, i, &v))
            *Element(m, i) = float(v);
    }
    return m;
}

GMatrix2D GASMatrixObject::GetMatrixTwips(GASEnvironment* env, GASObjectInterface* obj)
{
    // Each member read once: its conversion may run a script's valueOf.
    GMatrix2D m;
    for (int i = 0; i < 6; ++i)
    {
        double v = 0;
        if (!MatrixMember(env, obj, i, &v))
            continue;
        float* e = Element(m, i);
        *e = float(v);
        const bool translation = i >= 4;
        // Only tx and ty are scaled; tx 5 gives 100 twips. tx 200000000 gives 4e9, which is at
        // least 2^31 in magnitude, so it is saturated. NaN skips the saturation and stays NaN
        // after the multiplication.
        if (translation && std::isfinite(v) && !(std::fabs(v * 20) < 2147483648.0))
            *e = float(GSaturate<int>(v * 20));
        else if (translation)
            *e *= 20;
    }
    return m;
}

void GASMatrixObject::SetMatrix(GASEnvironment* env, const GMatrix2D& matrix)
{
    // A copy is made because Element takes a non-const matrix.
    GMatrix2D m = matrix;
    for (int i = 0; i < 6; ++i)
        SetMemberRaw(env->GetSC(), env->CreateConstString(MemberNames[i]), GASValue(double(*Element(m, i))), 0);
}

void GASMatrixObject::SetMatrixTwips(GASEnvironment* env, const GMatrix2D& matrix)
{
    GMatrix2D m = matrix;
    // Only the translation is divided: 100 twips becomes tx 5.
    m.M[0][2] /= 20;
    m.M[1][2] /= 20;
    SetMatrix(env, m);
}

GASFunctionRef GAS_RegisterMatrixClass(GASGlobalContext* gc)
{
    GASStringContext sc(gc, 8);
    return gc->RegisterBuiltinClass<GASMatrixCtorFunction, GASMatrixProto>(GASBuiltin_Matrix,
                                                                          gc->GetPackage(&sc, "flash.geom"));
}
