/*
 * Point class of flash.geom. Instances keep x and y as plain members that scripts may overwrite
 * with any value, so every method rereads them instead of caching numbers. GetRawCoordinates
 * fetches the two values, GetCoordinates converts them to numbers, and SetCoordinates writes them
 * back raw. The methods and the statics interpolate, distance and polar build new points through
 * Create, and most answer a NaN point when arguments are missing. GAS_RegisterPointClass binds the
 * constructor function and prototype classes into the flash.geom package.
 */
#include "Gmv/Script/GASPointObject.h"

#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASNumberUtil.h"

#include <cmath>

// Coordinates start as plain members holding 0, so new Point() with no arguments reads (0,0).
GASPointObject::GASPointObject(GASEnvironment* env) : GASObject(env->GetSC())
{
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Point));
    SetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_x), GASValue(0), 0);
    SetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_y), GASValue(0), 0);
}

GPtr<GASPointObject> GASPointObject::Create(GASEnvironment* env)
{
    return GPtr<GASPointObject>::Adopt(new GASPointObject(env));
}

// The length is worked out from the current coordinates: x=3, y=4 gives sqrt(9+16)=5. Coordinates
// that do not convert to numbers make it NaN.
bool GASPointObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    // Instances only: the prototype answers its own placeholder 0.
    if (name == env->GetBuiltin(GASBuiltin_length) && !IsBuiltinPrototype())
    {
        double x, y;
        GetCoordinates(env, this, &x, &y);
        out->SetNumber(std::sqrt(x * x + y * y));
        return true;
    }
    return GASObject::GetMember(env, name, out);
}

void GASPointObject::SetCoordinates(GASEnvironment* env, double x, double y)
{
    SetCoordinates(env, GASValue(x), GASValue(y));
}

// Flags 0 keep both coordinates enumerable, deletable and writable.
void GASPointObject::SetCoordinates(GASEnvironment* env, const GASValue& x, const GASValue& y)
{
    SetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_x), x, 0);
    SetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_y), y, 0);
}

// obj may be any object, not only a Point: add, subtract, equals and distance read arguments
// through here.
void GASPointObject::GetRawCoordinates(GASEnvironment* env, GASObjectInterface* obj, GASValue* x, GASValue* y)
{
    // A miss reads undefined, whatever __resolve handler it met.
    if (!obj->GetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_x), x))
        x->SetUndefined();
    if (!obj->GetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_y), y))
        y->SetUndefined();
}

void GASPointObject::GetCoordinates(GASEnvironment* env, GASObjectInterface* obj, double* x, double* y)
{
    GASValue vx, vy;
    GetRawCoordinates(env, obj, &vx, &vy);
    *x = vx.ToNumber(env);
    *y = vy.ToNumber(env);
}

namespace {

// On a wrong this, the error is reported and null returned with fn.Result untouched.
GASPointObject* ThisPoint(const GASFnCall& fn)
{
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_Point))
        return static_cast<GASPointObject*>(fn.ThisPtr->ToGASObject());
    fn.ThisPtrError("Point");
    return nullptr;
}

void SetNaNPoint(const GASFnCall& fn, GASPointObject* p)
{
    p->SetCoordinates(fn.Env, GASNumberUtil::NaN(), GASNumberUtil::NaN());
    fn.Result->SetObject(p);
}

// Sign 1 is add and -1 subtract: (1,2).subtract((3,5)) gives (1-3, 2-5) = (-2,-3). A missing or
// non-object argument gives a NaN point before this is checked, so that case succeeds even on a
// non-Point this.
template <int Sign>
void PointAddSub(const GASFnCall& fn)
{
    GPtr<GASPointObject> r = GASPointObject::Create(fn.Env);
    GASObjectInterface* arg = fn.NArgs > 0 ? fn.Arg(0).ToObject(fn.Env) : nullptr;
    if (!arg)
    {
        SetNaNPoint(fn, r);
        return;
    }
    GASPointObject* self = ThisPoint(fn);
    if (!self)
        return;
    double tx, ty, ax, ay;
    GASPointObject::GetCoordinates(fn.Env, self, &tx, &ty);
    GASPointObject::GetCoordinates(fn.Env, arg, &ax, &ay);
    r->SetCoordinates(fn.Env, tx + Sign * ax, ty + Sign * ay);
    fn.Result->SetObject(r);
}

// Raw values are copied, so a coordinate holding a string stays a string in the clone.
void PointClone(const GASFnCall& fn)
{
    GASPointObject* self = ThisPoint(fn);
    if (!self)
        return;
    GPtr<GASPointObject> r = GASPointObject::Create(fn.Env);
    GASValue x, y;
    GASPointObject::GetRawCoordinates(fn.Env, self, &x, &y);
    r->SetCoordinates(fn.Env, x, y);
    fn.Result->SetObject(r);
}

// A non-Point argument answers false before this is checked; a non-Point this then answers
// undefined. NaN coordinates never compare equal.
void PointEquals(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    GASObject* arg = fn.NArgs > 0 ? fn.Arg(0).ToObject(fn.Env) : nullptr;
    if (!arg || arg->GetObjectType() != GASObjectInterface::ObjectType_Point)
        return;
    GASPointObject* self = ThisPoint(fn);
    if (!self)
    {
        fn.Result->SetUndefined();
        return;
    }
    double tx, ty, ax, ay;
    GASPointObject::GetCoordinates(fn.Env, self, &tx, &ty);
    GASPointObject::GetCoordinates(fn.Env, arg, &ax, &ay);
    fn.Result->SetBool(tx == ax && ty == ay);
}

// With no argument both coordinates become NaN. Otherwise the point is scaled by k = len/|p|:
// (3,4).normalize(10) gives k=10/5=2 and (6,8). A point at (0,0) has zero length, so k is infinite
// or NaN and both coordinates come out NaN.
void PointNormalize(const GASFnCall& fn)
{
    GASPointObject* self = ThisPoint(fn);
    if (!self)
        return;
    if (fn.NArgs == 0)
    {
        self->SetCoordinates(fn.Env, GASNumberUtil::NaN(), GASNumberUtil::NaN());
        return;
    }
    double len = fn.Arg(0).ToNumber(fn.Env);
    double x, y;
    GASPointObject::GetCoordinates(fn.Env, self, &x, &y);
    double k = len / std::sqrt(x * x + y * y);
    self->SetCoordinates(fn.Env, x * k, k * y);
}

// A missing argument is read as undefined and converted like any other value.
void PointOffset(const GASFnCall& fn)
{
    GASPointObject* self = ThisPoint(fn);
    if (!self)
        return;
    double x, y;
    GASPointObject::GetCoordinates(fn.Env, self, &x, &y);
    self->SetCoordinates(fn.Env, x + fn.ArgOrUndefined(0).ToNumber(fn.Env), y + fn.ArgOrUndefined(1).ToNumber(fn.Env));
}

// The raw values are stringified, so a string coordinate appears as written: (x=1, y=2).
void PointToString(const GASFnCall& fn)
{
    GASPointObject* self = ThisPoint(fn);
    if (!self)
        return;
    GASValue x, y;
    GASPointObject::GetRawCoordinates(fn.Env, self, &x, &y);
    GASString text = fn.Env->CreateConstString("(x=") + x.ToString(fn.Env, 6) + ", y=" + y.ToString(fn.Env, 6) + ")";
    fn.Result->SetString(text);
}

// Gives p2 + f*(p1-p2): f=1 yields p1, f=0 yields p2, and p1=(10,0), p2=(0,0), f=0.25 yields
// (2.5,0). Fewer than three arguments, or a non-object point, give a NaN point.
void PointInterpolate(const GASFnCall& fn)
{
    GPtr<GASPointObject> r = GASPointObject::Create(fn.Env);
    GASObject* p1 = fn.NArgs >= 3 ? fn.Arg(0).ToObject(fn.Env) : nullptr;
    GASObject* p2 = fn.NArgs >= 3 ? fn.Arg(1).ToObject(fn.Env) : nullptr;
    // f is converted (its valueOf runs) before the points are checked.
    const double f = fn.NArgs >= 3 ? fn.Arg(2).ToNumber(fn.Env) : 0;
    if (!p1 || !p2)
    {
        SetNaNPoint(fn, r);
        return;
    }
    double x1, y1, x2, y2;
    GASPointObject::GetCoordinates(fn.Env, p1, &x1, &y1);
    GASPointObject::GetCoordinates(fn.Env, p2, &x2, &y2);
    r->SetCoordinates(fn.Env, x2 + f * (x1 - x2), y2 + f * (y1 - y2));
    fn.Result->SetObject(r);
}

// The answer is NaN by default. It is undefined only when neither argument is a Point; one Point
// is enough. The differences are worked with script value arithmetic on the raw coordinates: (0,0)
// to (3,4) gives dx=3, dy=4, a sum of 25, and a distance of 5.
void PointDistance(const GASFnCall& fn)
{
    fn.Result->SetNumber(GASNumberUtil::NaN());
    if (fn.NArgs < 2)
        return;
    GASObject* p1 = fn.Arg(0).ToObject(fn.Env);
    GASObject* p2 = fn.Arg(1).ToObject(fn.Env);
    if (!p1 || !p2)
        return;
    if (p1->GetObjectType() != GASObjectInterface::ObjectType_Point &&
        p2->GetObjectType() != GASObjectInterface::ObjectType_Point)
    {
        fn.Result->SetUndefined();
        return;
    }
    GASValue x1, y1, x2, y2;
    GASPointObject::GetRawCoordinates(fn.Env, p1, &x1, &y1);
    GASPointObject::GetRawCoordinates(fn.Env, p2, &x2, &y2);
    GASValue dx(x2), dy(y2);
    dx.Sub(fn.Env, x1);
    dy.Sub(fn.Env, y1);
    GASValue sum(dx);
    sum.Mul(fn.Env, dx);
    GASValue dy2(dy);
    dy2.Mul(fn.Env, dy);
    sum.Add(fn.Env, dy2);
    fn.Result->SetNumber(std::sqrt(sum.ToNumber(fn.Env)));
}

// The angle is in radians: polar(2, 0) gives (2,0), polar(2, Math.PI/2) gives about (0,2).
void PointPolar(const GASFnCall& fn)
{
    GPtr<GASPointObject> r = GASPointObject::Create(fn.Env);
    if (fn.NArgs < 2)
    {
        SetNaNPoint(fn, r);
        return;
    }
    double len = fn.Arg(0).ToNumber(fn.Env);
    double a = fn.Arg(1).ToNumber(fn.Env);
    r->SetCoordinates(fn.Env, std::cos(a) * len, std::sin(a) * len);
    fn.Result->SetObject(r);
}

// Called with new on a Point instance, this is reused. A plain call, or a this that is the
// prototype, gets a new point. Arguments are stored raw: x is the first, y the second or
// undefined. With no arguments the (0,0) set at construction stays.
void PointCtor(const GASFnCall& fn)
{
    GPtr<GASPointObject> p;
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_Point &&
        !fn.ThisPtr->IsBuiltinPrototype())
        p = static_cast<GASPointObject*>(fn.ThisPtr->ToGASObject());
    else
        p = GASPointObject::Create(fn.Env);
    fn.Result->SetObject(p);
    if (fn.NArgs > 0)
        p->SetCoordinates(fn.Env, fn.Arg(0), fn.ArgOrUndefined(1));
}

class GASPointProto : public GASPrototype<GASPointObject>
{
public:
    GASPointProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASPointObject>(sc, prototype, constructor)
    {
        static const NameFunction methods[] = {{"add", PointAddSub<1>},     {"clone", PointClone},
                                               {"equals", PointEquals},     {"normalize", PointNormalize},
                                               {"offset", PointOffset},     {"subtract", PointAddSub<-1>},
                                               {"toString", PointToString}, {nullptr, nullptr}};
        // Methods are DontDelete and ReadOnly but stay enumerable.
        InitFunctionMembers(sc, methods, GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
        // The prototype's own length placeholder, which GetMember leaves in place for the
        // prototype only.
        SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin_length), GASValue(0), GASPropFlags::PropFlag_DontDelete);
    }
};

class GASPointCtorFunction : public GASCFunctionObject
{
public:
    explicit GASPointCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, PointCtor)
    {
        static const NameFunction statics[] = {
            {"interpolate", PointInterpolate}, {"distance", PointDistance}, {"polar", PointPolar}, {nullptr, nullptr}};
        // The statics are hidden from enumeration as well as fixed.
        InitFunctionMembers(sc, statics, GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                             GASPropFlags::PropFlag_ReadOnly);
    }
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASPointObject(env); }
};

}  // namespace

// Registers Point's constructor and prototype under the flash.geom package of the global context.
GASFunctionRef GAS_RegisterPointClass(GASGlobalContext* gc)
{
    GASStringContext sc(gc, 8);
    return gc->RegisterBuiltinClass<GASPointCtorFunction, GASPointProto>(GASBuiltin_Point,
                                                                        gc->GetPackage(&sc, "flash.geom"));
}
