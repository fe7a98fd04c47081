// flash.geom.ColorTransform, and the Color class that reads and writes a
// movie clip's colour transform (object type 21, the clip held weakly).
#include "Gmv/Script/GASColorTransformObject.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <cmath>
#include <cstring>

namespace {

// The eight terms in property order: multipliers, then offsets.
const char* const TermNames[8] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                  "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};
// Maps term index 0 to 7 in TermNames order onto the transform: 0 to 3 are the red, green, blue
// and alpha multipliers M[i][0], and 4 to 7 are the offsets M[i-4][1]. Index 5 is green's offset,
// M[1][1].
float& Term(GCxform& c, int i) { return i < 4 ? c.M[i][0] : c.M[i - 4][1]; }

// Truncated to a signed 64-bit integer; NaN and values outside its range give 0.
long long Truncate64(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0 ? (long long)d : 0; }

// Keeps the low 8 bits of the truncated offset, so 300 gives 44 and -1 gives 255.
int ByteOf(float offset) { return int(Truncate64(double(offset)) & 255); }

// Packs the red, green and blue offsets as 0xRRGGBB; offsets 255, 128 and 0 give 0xFF8000, which
// is 16744448. The alpha offset and every multiplier are left out.
double PackedRgb(const GCxform& c) { return double((ByteOf(c.M[0][1]) << 16) | (ByteOf(c.M[1][1]) << 8) | ByteOf(c.M[2][1])); }

// Writes 0xRRGGBB into the offsets; the colour multipliers become 0.
void SetRgb(GCxform& c, double n)
{
    // 0x123456 sets the offsets to 18, 52 and 86. The alpha multiplier and alpha offset are left
    // as they were.
    long long i = Truncate64(n);
    c.M[0][0] = c.M[1][0] = c.M[2][0] = 0;
    c.M[0][1] = float((i >> 16) & 255);
    c.M[1][1] = float((i >> 8) & 255);
    c.M[2][1] = float(i & 255);
}

GASColorTransformObject* ThisTransform(const GASFnCall& fn)
{
    // On a failed check the error is reported and null comes back, so the callers do nothing.
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_ColorTransform))
        return static_cast<GASColorTransformObject*>(fn.ThisPtr->ToGASObject());
    fn.ThisPtrError("ColorTransform");
    return nullptr;
}

void TransformConcat(const GASFnCall& fn)
{
    // The argument is checked before this, so a missing or non-object argument returns without any
    // this check or error.
    GASObject* arg = fn.NArgs > 0 ? fn.Arg(0).ToObject(fn.Env) : nullptr;
    if (!arg)
        return;
    GASColorTransformObject* self = ThisTransform(fn);
    if (!self)
        return;
    GCxform other;
    // A real ColorTransform is copied whole. Any other object is read term by term through raw
    // member look-ups.
    if (arg->GetObjectType() == GASObjectInterface::ObjectType_ColorTransform)
        other = static_cast<GASColorTransformObject*>(arg)->Cxform;
    else
        for (int i = 0; i < 8; ++i)
        {
            GASValue v;  // a miss reads undefined, whatever __resolve handler it met
            if (!arg->GetMemberRaw(fn.Env->GetSC(), fn.Env->CreateConstString(TermNames[i]), &v))
                v.SetUndefined();
            // A missing term converts from undefined through ToNumber.
            Term(other, i) = float(v.ToNumber(fn.Env));
        }
    self->Cxform.Concatenate(other);
}

void TransformToString(const GASFnCall& fn)
{
    GASColorTransformObject* self = ThisTransform(fn);
    if (!self)
        return;
    GASString text = fn.Env->CreateConstString("(");
    for (int i = 0; i < 8; ++i)
    {
        if (i)
            text = text + ", ";
        // Each term is printed with 6 significant digits, for example "(redMultiplier=1,
        // greenMultiplier=1, ...)".
        text = text + TermNames[i] + "=" + GASValue(double(Term(self->Cxform, i))).ToString(fn.Env, 6);
    }
    fn.Result->SetString(text + ")");
}

void TransformCtor(const GASFnCall& fn)
{
    // Only a ColorTransform this is filled; anything else returns with no result.
    if (!fn.ThisPtr || fn.ThisPtr->GetObjectType() != GASObjectInterface::ObjectType_ColorTransform)
        return;
    GASColorTransformObject* self = static_cast<GASColorTransformObject*>(fn.ThisPtr->ToGASObject());
    fn.Result->SetObject(self);
    // All eight terms must be given; with fewer, the transform keeps the values its construction
    // gave it.
    if (fn.NArgs < 8)
        return;
    for (int i = 0; i < 8; ++i)
        Term(self->Cxform, i) = float(fn.Arg(i).ToNumber(fn.Env));
}

class GASColorTransformProto : public GASPrototype<GASColorTransformObject>
{
public:
    GASColorTransformProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASColorTransformObject>(sc, prototype, constructor)
    {
        static const NameFunction methods[] = {
            {"concat", TransformConcat}, {"toString", TransformToString}, {nullptr, nullptr}};
        // concat and toString are made undeletable and read-only.
        InitFunctionMembers(sc, methods, GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
        // Each term and "rgb" get an undeletable 0 on the prototype.
        for (const char* name : TermNames)
            SetMemberRaw(sc, sc->CreateConstString(name), GASValue(0), GASPropFlags::PropFlag_DontDelete);
        SetMemberRaw(sc, sc->CreateConstString("rgb"), GASValue(0), GASPropFlags::PropFlag_DontDelete);
    }
    // The prototype's reads see the placeholders.
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override
    {
        return GASObject::GetMember(env, name, out);
    }
};

class GASColorTransformCtorFunction : public GASCFunctionObject
{
public:
    explicit GASColorTransformCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, TransformCtor) {}
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASColorTransformObject(env); }
};

// ---- Color ----

class GASColorObject : public GASObject
{
public:
    explicit GASColorObject(const GASStringContext* sc) : GASObject(sc) {}
    // Color objects made through CreateNewObject get the Color prototype; ColorCtor then sets the
    // target.
    explicit GASColorObject(GASEnvironment* env) : GASObject(env->GetSC())
    {
        Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Color));
    }
    int GetObjectType() const override { return ObjectType_Color; }
    void SetTarget(GMvASCharacter* target) { Target = target; }
    GPtr<GMvASCharacter> GetTarget() { return Target.GetPtr(); }

private:
    // Held weakly, so the Color object does not keep its clip alive.
    GWeakPtr<GMvASCharacter> Target;
};

GPtr<GMvASCharacter> ColorTarget(const GASFnCall& fn)
{
    // A this that is not a Color reports an error and yields no target.
    if (!fn.CheckThisPtr(GASObjectInterface::ObjectType_Color))
    {
        fn.ThisPtrError("Color");
        return nullptr;
    }
    return static_cast<GASColorObject*>(fn.ThisPtr->ToGASObject())->GetTarget();
}

void ColorSetRGB(const GASFnCall& fn)
{
    GPtr<GMvASCharacter> target = ColorTarget(fn);
    // With no target clip, or no argument, nothing changes.
    if (!target || fn.NArgs < 1)
        return;
    const double rgb = fn.Arg(0).ToNumber(fn.Env);  // before the copy: valueOf may change the colour
    GCxform c = target->GetCxform();
    SetRgb(c, rgb);
    target->SetCxform(c);
    // Every script change of the colour also calls SetAcceptAnimMoves(false) on the clip.
    target->SetAcceptAnimMoves(false);
}

void ColorGetRGB(const GASFnCall& fn)
{
    GPtr<GMvASCharacter> target = ColorTarget(fn);
    if (target)
        fn.Result->SetInt(SInt32(PackedRgb(target->GetCxform())));
}

void ColorSetTransform(const GASFnCall& fn)
{
    GPtr<GMvASCharacter> target = ColorTarget(fn);
    if (!target || fn.NArgs < 1)
        return;
    GASObjectInterface* obj = fn.Arg(0).ToObjectInterface(fn.Env);
    if (!obj)
        return;
    GCxform c = target->GetCxform();
    // Names ending in "a" are percentages of a multiplier; names ending in "b" are offsets.
    // Channels 0 to 3 are red, green, blue and alpha. ra=50 gives a red multiplier of 0.5.
    static const struct
    {
        const char* Name;
        int Channel;
        bool Percent;
    } members[] = {{"ba", 2, true}, {"ga", 1, true}, {"ra", 0, true}, {"aa", 3, true},
                   {"bb", 2, false}, {"gb", 1, false}, {"rb", 0, false}, {"ab", 3, false}};
    for (const auto& m : members)
    {
        GASValue v;
        // A member the object lacks leaves that term unchanged, so a partial object changes only
        // the terms it names.
        if (!obj->GetMemberRaw(fn.Env->GetSC(), fn.Env->CreateConstString(m.Name), &v))
            continue;
        float f = float(v.ToNumber(fn.Env));
        if (m.Percent)
            c.M[m.Channel][0] = float(f / 100);
        else
            c.M[m.Channel][1] = f;
    }
    target->SetCxform(c);
    target->SetAcceptAnimMoves(false);
}

void ColorGetTransform(const GASFnCall& fn)
{
    GPtr<GMvASCharacter> target = ColorTarget(fn);
    if (!target)
        return;
    GCxform c = target->GetCxform();
    GPtr<GASObject> obj = GPtr<GASObject>::Adopt(new GASObject(fn.Env->GetSC()));
    const GASStringContext* sc = fn.Env->GetSC();
    static const char* const percent[] = {"ba", "ga", "ra", "aa"};
    static const char* const offsets[] = {"bb", "gb", "rb", "ab"};
    static const int channel[] = {2, 1, 0, 3};
    for (int i = 0; i < 4; ++i)
        obj->SetMemberRaw(sc, sc->CreateConstString(percent[i]), GASValue(double(float(c.M[channel[i]][0] * 100))), 0);
    for (int i = 0; i < 4; ++i)
        obj->SetMemberRaw(sc, sc->CreateConstString(offsets[i]), GASValue(double(c.M[channel[i]][1])), 0);
    fn.Result->SetObject(obj);
}

void ColorCtor(const GASFnCall& fn)
{
    // FindTargetByValue resolves the argument to a clip. A missing or unresolved argument leaves
    // the target null, and every method then does nothing.
    GMvASCharacter* target = fn.NArgs > 0 ? fn.Env->FindTargetByValue(fn.Arg(0)) : nullptr;
    GPtr<GASColorObject> color;
    // A Color this from `new Color` is reused; a plain call makes a fresh Color object.
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_Color)
        color = static_cast<GASColorObject*>(fn.ThisPtr->ToGASObject());
    else
        color = GPtr<GASColorObject>::Adopt(new GASColorObject(fn.Env));
    color->SetTarget(target);
    fn.Result->SetObject(color);
}

class GASColorProto : public GASPrototype<GASColorObject>
{
public:
    GASColorProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASColorObject>(sc, prototype, constructor)
    {
        static const NameFunction methods[] = {{"setTransform", ColorSetTransform}, {"getTransform", ColorGetTransform},
                                               {"setRGB", ColorSetRGB},             {"getRGB", ColorGetRGB},
                                               {nullptr, nullptr}};
        InitFunctionMembers(sc, methods);
    }
};

class GASColorCtorFunction : public GASCFunctionObject
{
public:
    explicit GASColorCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, ColorCtor) {}
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASColorObject(env); }
};

}  // namespace

GASColorTransformObject::GASColorTransformObject(GASEnvironment* env) : GASObject(env->GetSC())
{
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_ColorTransform));
}

bool GASColorTransformObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    // The eight term names and "rgb" are answered from Cxform itself, ahead of any stored member
    // of the same name.
    for (int i = 0; i < 8; ++i)
        if (std::strcmp(name.ToCStr(), TermNames[i]) == 0)
        {
            out->SetNumber(double(Term(Cxform, i)));
            return true;
        }
    if (std::strcmp(name.ToCStr(), "rgb") == 0)
    {
        out->SetNumber(PackedRgb(Cxform));
        return true;
    }
    return GASObject::GetMember(env, name, out);
}

bool GASColorTransformObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    for (int i = 0; i < 8; ++i)
        if (std::strcmp(name.ToCStr(), TermNames[i]) == 0)
        {
            // Setting one term changes only that term.
            Term(Cxform, i) = float(value.ToNumber(env));
            return true;
        }
    if (std::strcmp(name.ToCStr(), "rgb") == 0)
    {
        // Writing rgb goes through SetRgb: it sets the colour offsets and zeroes the colour
        // multipliers, so rgb=0xFF0000 gives a solid red.
        SetRgb(Cxform, value.ToNumber(env));
        return true;
    }
    return GASObject::SetMember(env, name, value, flags);
}

GASFunctionRef GAS_RegisterColorTransformClass(GASGlobalContext* gc)
{
    GASStringContext sc(gc, 8);
    // ColorTransform is registered in the flash.geom package.
    return gc->RegisterBuiltinClass<GASColorTransformCtorFunction, GASColorTransformProto>(
        GASBuiltin_ColorTransform, gc->GetPackage(&sc, "flash.geom"));
}

GASFunctionRef GAS_RegisterColorClass(GASGlobalContext* gc)
{
    // Color is registered with no package.
    return gc->RegisterBuiltinClass<GASColorCtorFunction, GASColorProto>(GASBuiltin_Color);
}
