/*
 * Implements the Number class. A wrapper object holds one double. The prototype's toString and
 * valueOf read that double back through GetValue. The constructor function makes a wrapper when
 * called with new and only converts its argument when called plainly. Registration binds the
 * constructor and prototype to GASBuiltin_Number, which is the prototype the wrapper's environment
 * constructor asks for.
 */
#include "Gmv/Script/GASNumberObject.h"

#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASNumberUtil.h"

GASNumberObject::GASNumberObject(GASEnvironment* env) : GASObject(env->GetSC())
{
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Number));
}

// Formats into the mutable TextValue cache in radix 10 ("%.14g"), so the returned pointer is good
// only until the next call on this object; 1/3 gives "0.33333333333333".
const char* GASNumberObject::GetTextValue(GASEnvironment*) const
{
    GASNumberUtil::ToString(Value, &TextValue, 10);
    return TextValue.ToCStr();
}

namespace {

void NumberToString(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::ObjectType_Number))
    {
        fn.ThisPtrError("Number");
        return;
    }
    // A NaN or out-of-range radix truncates to -2147483648, which ToString reads as 14 significant
    // digits; a negative radix asks for digits, so (3.14159).toString(-3) gives "3.14".
    int radix = 10;
    if (fn.NArgs > 0)
    {
        radix = GASNumberUtil::TruncateToInt32(fn.Arg(0).ToNumber(fn.Env));
    }
    GASObject* self = fn.ThisPtr->ToGASObject();
    GString text;
    GASNumberUtil::ToString(self->GetValue().ToNumber(fn.Env), &text, radix);
    fn.Result->SetString(fn.Env->CreateString(text));
}

void NumberValueOf(const GASFnCall& fn)
{
    if (!fn.CheckThisPtr(GASObjectInterface::ObjectType_Number))
    {
        fn.ThisPtrError("Number");
        return;
    }
    fn.Result->SetNumber(fn.ThisPtr->ToGASObject()->GetValue().ToNumber(fn.Env));
}

void NumberCtor(const GASFnCall& fn)
{
    // Under new, the fresh Number object (never the builtin prototype itself) takes the argument,
    // converted by its SetValue; a plain call only converts, and Number() gives 0.
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_Number &&
        !fn.ThisPtr->IsBuiltinPrototype())
    {
        GASValue arg = fn.NArgs > 0 ? fn.Arg(0) : GASValue();
        fn.ThisPtr->ToGASObject()->SetValue(fn.Env, arg);
        *fn.Result = arg;
        return;
    }
    fn.Result->SetNumber(fn.NArgs > 0 ? fn.Arg(0).ToNumber(fn.Env) : 0.0);
}

}  // namespace

GASNumberProto::GASNumberProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASNumberObject>(sc, prototype, constructor)
{
    static const NameFunction methods[] = {{"toString", NumberToString}, {"valueOf", NumberValueOf}, {nullptr, nullptr}};
    InitFunctionMembers(sc, methods);
}

GASNumberCtorFunction::GASNumberCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, NumberCtor)
{
    // SetMember refuses read-only members and DeleteMember refuses DontDelete ones, so scripts
    // cannot change these constants; SetMemberRaw still overwrites them.
    const UByte flags =
        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly;
    SetMemberRaw(sc, sc->CreateConstString("MAX_VALUE"), GASValue(GASNumberUtil::MAX_VALUE()), flags);
    SetMemberRaw(sc, sc->CreateConstString("MIN_VALUE"), GASValue(GASNumberUtil::MIN_VALUE()), flags);
    SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin_NaN), GASValue(GASNumberUtil::NaN()), flags);
    SetMemberRaw(sc, sc->CreateConstString("NEGATIVE_INFINITY"), GASValue(GASNumberUtil::NEGATIVE_INFINITY()), flags);
    SetMemberRaw(sc, sc->CreateConstString("POSITIVE_INFINITY"), GASValue(GASNumberUtil::POSITIVE_INFINITY()), flags);
}

GASFunctionRef GAS_RegisterNumberClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASNumberCtorFunction, GASNumberProto>(GASBuiltin_Number);
}
