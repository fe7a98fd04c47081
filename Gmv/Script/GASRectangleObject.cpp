// flash.geom.Rectangle (object type 17): x, y, width and height are
// ordinary members; the edge and corner properties and the methods work on
// the edge form (left, top, right, bottom).
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASNumberUtil.h"
#include "Gmv/Script/GASPointObject.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The edge form of a rectangle: Right = x + width and Bottom = y + height. GetEdges and SetEdges
// convert to this form and back.
struct Edges
{
    double Left, Top, Right, Bottom;
};

class GASRectangleObject : public GASObject
{
public:
    explicit GASRectangleObject(const GASStringContext* sc) : GASObject(sc) {}
    // A new rectangle linked to the environment's Rectangle prototype, with x, y, width and height
    // all set to the number 0.
    explicit GASRectangleObject(GASEnvironment* env) : GASObject(env->GetSC())
    {
        Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Rectangle));
        SetRaw(env, GASValue(0), GASValue(0), GASValue(0), GASValue(0));
    }

    int GetObjectType() const override { return ObjectType_Rectangle; }
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;

    // The four values are read as stored, in the order x, y, width, height, through GetMemberRaw,
    // so neither GetMember override runs and no value is converted.
    static void GetRawMembers(GASEnvironment* env, GASObjectInterface* obj, GASValue v[4])
    {
        static const GASBuiltinType names[] = {GASBuiltin_x, GASBuiltin_y, GASBuiltin_width, GASBuiltin_height};
        for (int i = 0; i < 4; ++i)
        {
            // A miss reads undefined, whatever __resolve handler it met.
            if (!obj->GetMemberRaw(env->GetSC(), env->GetBuiltin(names[i]), &v[i]))
                v[i].SetUndefined();
        }
    }
    // For example, x=10, y=20, width=30, height=5 gives Left 10, Top 20, Right 40, Bottom 25. Each
    // member goes through ToNumber first, so strings are converted.
    static Edges GetEdges(GASEnvironment* env, GASObjectInterface* obj)
    {
        GASValue v[4];
        GetRawMembers(env, obj, v);
        double x = v[0].ToNumber(env), y = v[1].ToNumber(env);
        return Edges{x, y, x + v[2].ToNumber(env), y + v[3].ToNumber(env)};
    }
    // Writes go through GASObject::SetMemberRaw with no flags, bypassing this class's SetMember
    // and its edge handling, and the values are stored unconverted.
    void SetRaw(GASEnvironment* env, const GASValue& x, const GASValue& y, const GASValue& w, const GASValue& h)
    {
        const GASStringContext* sc = env->GetSC();
        GASObject::SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_x), x, 0);
        GASObject::SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_y), y, 0);
        GASObject::SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_width), w, 0);
        GASObject::SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_height), h, 0);
    }
    void SetEdges(GASEnvironment* env, const Edges& e)
    {
        // Width and height are rebuilt as differences, so Left 10 and Right 40 give width 30. A
        // Right below Left gives a negative width.
        SetRaw(env, GASValue(e.Left), GASValue(e.Top), GASValue(e.Right - e.Left), GASValue(e.Bottom - e.Top));
    }
};

// An exact, case-sensitive byte comparison, so "Left" is not an edge name.
bool IsName(const GASString& name, const char* text) { return std::strcmp(name.ToCStr(), text) == 0; }

GPtr<GASPointObject> MakePoint(GASEnvironment* env, double x, double y)
{
    GPtr<GASPointObject> p = GASPointObject::Create(env);
    p->SetCoordinates(env, x, y);
    return p;
}

bool GASRectangleObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    // The order here matches the array v below, which lists the edges in this order rather than
    // the order of the Edges fields.
    static const char* const edgeNames[] = {"left", "right", "top", "bottom"};
    for (int i = 0; i < 4; ++i)
    {
        if (!IsName(name, edgeNames[i]))
            continue;
        // The edges are computed from the current members on every read and never cached, so a
        // read right after a change of width sees the new right.
        Edges e = GetEdges(env, this);
        double v[] = {e.Left, e.Right, e.Top, e.Bottom};
        out->SetNumber(v[i]);
        return true;
    }
    if (IsName(name, "topLeft") || IsName(name, "bottomRight") || IsName(name, "size"))
    {
        Edges e = GetEdges(env, this);
        // Each read builds a new Point, so changing that point leaves the rectangle unchanged.
        // "size" is (width, height) taken from the edges.
        GPtr<GASPointObject> p = IsName(name, "topLeft")       ? MakePoint(env, e.Left, e.Top)
                                 : IsName(name, "bottomRight") ? MakePoint(env, e.Right, e.Bottom)
                                                               : MakePoint(env, e.Right - e.Left, e.Bottom - e.Top);
        out->SetObject(p);
        return true;
    }
    return GASObject::GetMember(env, name, out);
}

bool GASRectangleObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    // A request that carries the ReadOnly flag is refused.
    if (flags & GASPropFlags::PropFlag_ReadOnly)
        return false;
    static const char* const edgeNames[] = {"left", "top", "right", "bottom", "topLeft", "bottomRight", "size"};
    if (std::none_of(std::begin(edgeNames), std::end(edgeNames), [&](const char* n) { return IsName(name, n); }))
        return GASObject::SetMember(env, name, value, flags);  // other names never read the edges
    // Only one edge changes, and the others are kept. With x=10 and width=30 (right 40), setting
    // left=0 gives x=0 and width=40.
    Edges e = GetEdges(env, this);
    if (IsName(name, "left"))
        e.Left = value.ToNumber(env);
    else if (IsName(name, "top"))
        e.Top = value.ToNumber(env);
    else if (IsName(name, "right"))
        e.Right = value.ToNumber(env);
    else if (IsName(name, "bottom"))
        e.Bottom = value.ToNumber(env);
    else if (IsName(name, "topLeft") || IsName(name, "bottomRight") || IsName(name, "size"))
    {
        // A value that does not convert to an object leaves the edges as they were, yet SetEdges
        // below still rewrites all four members as numbers.
        if (GASObject* p = value.ToObject(env))
        {
            double x, y;
            // Any object with "x" and "y" serves here, not only a Point.
            GASPointObject::GetCoordinates(env, p, &x, &y);
            if (IsName(name, "topLeft"))
            {
                e.Left = x;
                e.Top = y;
            }
            else if (IsName(name, "bottomRight"))
            {
                e.Right = x;
                e.Bottom = y;
            }
            else
            {
                // "size" keeps the top-left corner and moves the bottom-right, so the point's x
                // becomes the new width.
                e.Right = e.Left + x;
                e.Bottom = e.Top + y;
            }
        }
    }
    // All four members are rewritten, so x, y, width and height are numbers from here on.
    SetEdges(env, e);
    return true;
}

// When this is not a Rectangle, ThisPtrError reports it and null comes back. Callers then return,
// and Result keeps whatever they had set before.
GASRectangleObject* ThisRect(const GASFnCall& fn)
{
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_Rectangle))
        return static_cast<GASRectangleObject*>(fn.ThisPtr->ToGASObject());
    fn.ThisPtrError("Rectangle");
    return nullptr;
}

GPtr<GASRectangleObject> NewRect(GASEnvironment* env)
{
    return GPtr<GASRectangleObject>::Adopt(new GASRectangleObject(env));
}

// The raw values are copied unconverted, so a string width stays a string in the clone.
void RectClone(const GASFnCall& fn)
{
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
        return;
    GASValue v[4];
    GASRectangleObject::GetRawMembers(fn.Env, self, v);
    GPtr<GASRectangleObject> r = NewRect(fn.Env);
    r->SetRaw(fn.Env, v[0], v[1], v[2], v[3]);
    fn.Result->SetObject(r);
}

// A point exactly on the right or bottom edge is pushed one unit outward, so those two edges are
// exclusive while left and top are inclusive. For (0,0,10,10), px=10 becomes 11 and fails, while
// px=9.5 passes. NaN fails every comparison.
bool ContainsPoint(const Edges& e, double px, double py)
{
    if (px == e.Right)
        px += 1;
    if (py == e.Bottom)
        py += 1;
    return e.Left <= px && px <= e.Right && e.Top <= py && py <= e.Bottom;
}

void RectContains(const GASFnCall& fn)
{
    // The result is false when fewer than two arguments are given, and undefined when this is not
    // a Rectangle.
    fn.Result->SetBool(false);
    if (fn.NArgs < 2)
        return;
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
    {
        fn.Result->SetUndefined();
        return;
    }
    fn.Result->SetBool(ContainsPoint(GASRectangleObject::GetEdges(fn.Env, self), fn.Arg(0).ToNumber(fn.Env),
                                     fn.Arg(1).ToNumber(fn.Env)));
}

// A point argument: a Point, or an object with both "x" and "y".
bool PointArg(const GASFnCall& fn, GASObject* p)
{
    if (!p)
        return false;
    // A Point is accepted even without "x" or "y". Any other object needs both defined.
    if (p->GetObjectType() == GASObjectInterface::ObjectType_Point)
        return true;
    GASValue x, y;
    GASPointObject::GetRawCoordinates(fn.Env, p, &x, &y);
    return !x.IsUndefined() && !y.IsUndefined();
}

void RectContainsPoint(const GASFnCall& fn)
{
    // Without an object argument, or with a wrong this, Result is left untouched.
    GASObject* p = fn.NArgs > 0 ? fn.Arg(0).ToObject(fn.Env) : nullptr;
    if (!p)
        return;
    GASRectangleObject* self = ThisRect(fn);
    if (!self || !PointArg(fn, p))
        return;
    double px, py;
    GASPointObject::GetCoordinates(fn.Env, p, &px, &py);
    fn.Result->SetBool(ContainsPoint(GASRectangleObject::GetEdges(fn.Env, self), px, py));
}

void RectContainsRectangle(const GASFnCall& fn)
{
    GASObject* r = fn.NArgs > 0 ? fn.Arg(0).ToObject(fn.Env) : nullptr;
    if (!r)
        return;
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
        return;
    GASValue v[4];
    GASRectangleObject::GetRawMembers(fn.Env, r, v);
    // Any undefined member in the argument leaves Result untouched.
    for (const GASValue& m : v)
        if (m.IsUndefined())
            return;
    Edges e = GASRectangleObject::GetEdges(fn.Env, self);
    double x = v[0].ToNumber(fn.Env), y = v[1].ToNumber(fn.Env), w = v[2].ToNumber(fn.Env), h = v[3].ToNumber(fn.Env);
    // Containment is inclusive on every side. Self (0,0,10,10) contains (5,5,5,5) because 5+5 <=
    // 10.
    fn.Result->SetBool(x + w <= e.Right && y + h <= e.Bottom && x >= e.Left && y >= e.Top);
}

void RectEquals(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    GASObject* r = fn.NArgs > 0 ? fn.Arg(0).ToObject(fn.Env) : nullptr;
    // Only a real Rectangle can be equal. A plain object with the same members gives false.
    if (!r || r->GetObjectType() != GASObjectInterface::ObjectType_Rectangle)
        return;
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
    {
        fn.Result->SetUndefined();
        return;
    }
    Edges a = GASRectangleObject::GetEdges(fn.Env, self), b = GASRectangleObject::GetEdges(fn.Env, r);
    // Edges are compared after ToNumber, so a width of "10" equals a width of 10.
    fn.Result->SetBool(a.Left == b.Left && a.Right == b.Right && a.Top == b.Top && a.Bottom == b.Bottom);
}

void RectInflate(const GASFnCall& fn)
{
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
        return;
    double dx = fn.ArgOrUndefined(0).ToNumber(fn.Env), dy = fn.ArgOrUndefined(1).ToNumber(fn.Env);
    Edges e = GASRectangleObject::GetEdges(fn.Env, self);
    // Each side moves outward by dx or dy. (0,0,10,10) inflated by (2,3) gives x=-2, y=-3,
    // width=14, height=16.
    self->SetEdges(fn.Env, Edges{e.Left - dx, e.Top - dy, e.Right + dx, e.Bottom + dy});
}

void RectInflatePoint(const GASFnCall& fn)
{
    if (fn.NArgs == 0)
        return;
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
        return;
    if (GASObject* p = fn.Arg(0).ToObject(fn.Env))
    {
        double px, py;
        GASPointObject::GetCoordinates(fn.Env, p, &px, &py);
        Edges e = GASRectangleObject::GetEdges(fn.Env, self);
        self->SetEdges(fn.Env, Edges{e.Left - px, e.Top - py, e.Right + px, e.Bottom + py});
        return;
    }
    // An argument that does not convert to an object sets all four members to NaN.
    double nan = GASNumberUtil::NaN();
    self->SetRaw(fn.Env, GASValue(nan), GASValue(nan), GASValue(nan), GASValue(nan));
}

// The overlap of this rectangle and the argument; (0, 0, 0, 0) when none.
Edges Intersection(const GASFnCall& fn, GASRectangleObject* self)
{
    Edges r{0, 0, 0, 0};
    GASObject* other = fn.NArgs > 0 ? fn.Arg(0).ToObject(fn.Env) : nullptr;
    if (other)
    {
        Edges e = GASRectangleObject::GetEdges(fn.Env, self);
        GASValue v[4];
        GASRectangleObject::GetRawMembers(fn.Env, other, v);
        double x = v[0].ToNumber(fn.Env), y = v[1].ToNumber(fn.Env);
        double ar = x + v[2].ToNumber(fn.Env), ab = y + v[3].ToNumber(fn.Env);
        // The overlap test is inclusive, and the result takes the larger left and top and the
        // smaller right and bottom. Self (0,0,10,10) and (5,5,10,10) give edges (5,5,10,10), that
        // is x=5, y=5, width=5, height=5.
        if (y <= e.Bottom && e.Top <= ab && e.Left <= ar && x <= e.Right)
            r = Edges{x > e.Left ? x : e.Left, y > e.Top ? y : e.Top, ar < e.Right ? ar : e.Right,
                      ab < e.Bottom ? ab : e.Bottom};
    }
    // Rectangles that only touch give a zero width or height, which collapses to all zeros. Any
    // NaN comparison in the overlap test also leaves the zeros.
    if (r.Right - r.Left == 0 || r.Bottom - r.Top == 0)
        r = Edges{0, 0, 0, 0};
    return r;
}

void RectIntersects(const GASFnCall& fn)
{
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
        return;
    Edges r = Intersection(fn, self);
    // The same emptiness test as Intersection, applied to its result.
    fn.Result->SetBool(!(r.Right - r.Left == 0 || r.Bottom - r.Top == 0));
}

void RectIntersection(const GASFnCall& fn)
{
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
        return;
    GPtr<GASRectangleObject> r = NewRect(fn.Env);
    r->SetEdges(fn.Env, Intersection(fn, self));
    fn.Result->SetObject(r);
}

void RectIsEmpty(const GASFnCall& fn)
{
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
        return;
    GASValue v[4];
    GASRectangleObject::GetRawMembers(fn.Env, self, v);
    double w = v[2].ToNumber(fn.Env), h = v[3].ToNumber(fn.Env);
    // `w != w` is true only for NaN, so a NaN or non-positive width or height counts as empty.
    fn.Result->SetBool(w != w || h != h || w <= 0 || h <= 0);
}

// Only x and y move, numerically. Width and height keep their raw values.
void Offset(const GASFnCall& fn, GASRectangleObject* self, double dx, double dy)
{
    GASValue v[4];
    GASRectangleObject::GetRawMembers(fn.Env, self, v);
    self->SetRaw(fn.Env, GASValue(v[0].ToNumber(fn.Env) + dx), GASValue(v[1].ToNumber(fn.Env) + dy), v[2], v[3]);
}

void RectOffset(const GASFnCall& fn)
{
    if (GASRectangleObject* self = ThisRect(fn))
        Offset(fn, self, fn.ArgOrUndefined(0).ToNumber(fn.Env), fn.ArgOrUndefined(1).ToNumber(fn.Env));
}

void RectOffsetPoint(const GASFnCall& fn)
{
    if (fn.NArgs == 0)
        return;
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
        return;
    GASObject* p = fn.Arg(0).ToObject(fn.Env);
    if (PointArg(fn, p))
    {
        double px, py;
        GASPointObject::GetCoordinates(fn.Env, p, &px, &py);
        Offset(fn, self, px, py);
        return;
    }
    // A non-point argument sets x and y to NaN and keeps the size.
    GASValue v[4];
    GASRectangleObject::GetRawMembers(fn.Env, self, v);
    double nan = GASNumberUtil::NaN();
    self->SetRaw(fn.Env, GASValue(nan), GASValue(nan), v[2], v[3]);
}

void RectSetEmpty(const GASFnCall& fn)
{
    if (GASRectangleObject* self = ThisRect(fn))
        self->SetEdges(fn.Env, Edges{0, 0, 0, 0});
}

void RectToString(const GASFnCall& fn)
{
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
        return;
    GASValue v[4];
    GASRectangleObject::GetRawMembers(fn.Env, self, v);
    GASEnvironment* env = fn.Env;
    // The raw values are used, so a non-numeric member appears in its string form, as in "(x=0,
    // y=0, width=0, height=0)".
    fn.Result->SetString(env->CreateConstString("(x=") + v[0].ToString(env, 6) + ", y=" + v[1].ToString(env, 6) +
                         ", width=" + v[2].ToString(env, 6) + ", height=" + v[3].ToString(env, 6) + ")");
}

void RectUnion(const GASFnCall& fn)
{
    GASRectangleObject* self = ThisRect(fn);
    if (!self)
        return;
    GPtr<GASRectangleObject> r = NewRect(fn.Env);
    // Result is set first, so a call without an object argument returns a rectangle with all
    // members NaN.
    fn.Result->SetObject(r);
    double nan = GASNumberUtil::NaN();
    Edges c{nan, nan, nan, nan};
    GASObject* other = fn.NArgs > 0 ? fn.Arg(0).ToObject(fn.Env) : nullptr;
    if (other)
    {
        Edges e = GASRectangleObject::GetEdges(fn.Env, self);
        GASValue v[4];
        GASRectangleObject::GetRawMembers(fn.Env, other, v);
        double x = v[0].ToNumber(fn.Env), y = v[1].ToNumber(fn.Env);
        double ar = x + v[2].ToNumber(fn.Env), ab = y + v[3].ToNumber(fn.Env);
        // Left and Top take the smaller value, but keep self's value when either is NaN; the
        // checks below then force NaN when the argument's own x or y is NaN. Self (0,0,10,10) and
        // (5,5,10,10) give (0,0,15,15).
        c.Left = (e.Left <= x || e.Left != e.Left || x != x) ? e.Left : x;
        c.Top = (e.Top <= y || e.Top != e.Top || y != y) ? e.Top : y;
        // When either side is NaN, the comparison fails and the argument's edge is taken.
        c.Right = e.Right > ar ? e.Right : ar;
        c.Bottom = e.Bottom > ab ? e.Bottom : ab;
        if (x != x)
            c.Left = nan;
        if (y != y)
            c.Top = nan;
    }
    r->SetEdges(fn.Env, c);
}

void RectCtor(const GASFnCall& fn)
{
    GPtr<GASRectangleObject> r;
    // A fresh Rectangle passed as this (a `new` call) is filled in place. A plain call, or the
    // prototype as this, makes a new rectangle instead.
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_Rectangle &&
        !fn.ThisPtr->IsBuiltinPrototype())
        r = static_cast<GASRectangleObject*>(fn.ThisPtr->ToGASObject());
    else
        r = NewRect(fn.Env);
    fn.Result->SetObject(r);
    // Without arguments the zeros from construction stay. Otherwise the raw values are stored,
    // with missing ones set to undefined.
    if (fn.NArgs > 0)
        r->SetRaw(fn.Env, fn.Arg(0), fn.ArgOrUndefined(1), fn.ArgOrUndefined(2), fn.ArgOrUndefined(3));
}

class GASRectangleProto : public GASPrototype<GASRectangleObject>
{
public:
    GASRectangleProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASRectangleObject>(sc, prototype, constructor)
    {
        static const NameFunction methods[] = {
            {"clone", RectClone},           {"contains", RectContains},
            {"containsPoint", RectContainsPoint}, {"containsRectangle", RectContainsRectangle},
            {"equals", RectEquals},         {"inflate", RectInflate},
            {"inflatePoint", RectInflatePoint}, {"intersection", RectIntersection},
            {"intersects", RectIntersects}, {"isEmpty", RectIsEmpty},
            {"offset", RectOffset},         {"offsetPoint", RectOffsetPoint},
            {"setEmpty", RectSetEmpty},     {"toString", RectToString},
            {"union", RectUnion},           {nullptr, nullptr}};
        // The methods can be neither deleted nor overwritten.
        InitFunctionMembers(sc, methods, GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
        // The prototype gets own numeric members for the edge names, all 0.
        static const char* const placeholders[] = {"left", "top", "right", "bottom", "topLeft", "bottomRight", "size"};
        for (const char* p : placeholders)
            SetMemberRaw(sc, sc->CreateConstString(p), GASValue(0), GASPropFlags::PropFlag_DontDelete);
    }

    // The prototype answers its placeholders; writes still go through the edges.
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override
    {
        // Calling GASObject directly skips GASRectangleObject::GetMember, so the prototype reads
        // its stored placeholders instead of computed edges.
        return GASObject::GetMember(env, name, out);
    }
};

class GASRectangleCtorFunction : public GASCFunctionObject
{
public:
    explicit GASRectangleCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, RectCtor) {}
    // The object comes back linked and zeroed, so RectCtor sees a Rectangle that is not a builtin
    // prototype and fills it in place.
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASRectangleObject(env); }
};

}  // namespace

GASFunctionRef GAS_RegisterRectangleClass(GASGlobalContext* gc)
{
    GASStringContext sc(gc, 8);
    return gc->RegisterBuiltinClass<GASRectangleCtorFunction, GASRectangleProto>(GASBuiltin_Rectangle,
                                                                                gc->GetPackage(&sc, "flash.geom"));
}

GPtr<GASObject> GAS_NewRectangle(GASEnvironment* env, const GRectF& pixels)
{
    // Null is returned without an environment or a registered Rectangle class.
    if (!env || !env->GetPrototype(GASBuiltin_Rectangle))
        return nullptr;
    GPtr<GASRectangleObject> r = NewRect(env);
    r->SetEdges(env, Edges{pixels.Left, pixels.Top, pixels.Right, pixels.Bottom});
    return GPtr<GASObject>(r.GetPtr());
}

bool GAS_GetRectangle(GASEnvironment* env, const GASValue& value, GRectF* pixels)
{
    // Only a real Rectangle converts. Its edges are narrowed to float.
    GASObject* obj = value.IsObject() ? value.ToObject(env) : nullptr;
    if (!obj || obj->GetObjectType() != GASObjectInterface::ObjectType_Rectangle)
        return false;
    const Edges e = GASRectangleObject::GetEdges(env, obj);
    *pixels = GRectF(float(e.Left), float(e.Top), float(e.Right), float(e.Bottom));
    return true;
}
