// getIMECompositionStringStyle and setIMECompositionStringStyle: the styles
// input-method composition is drawn with, per segment kind
// ("compositionSegment", "clauseSegment", "convertedSegment",
// "phraseLengthAdj", "lowConfSegment"). They are kept on TextField objects
// (the prototype holds the defaults) and found up the prototype chain, so
// a style set on TextField.prototype reaches every field. Both methods work
// on text fields and on TextField objects.
#include "Gmv/Player/Text/GASTextFieldMethods.h"

#include "Gmv/Player/Text/GASTextFieldObject.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASObject.h"

#include <cmath>
#include <cstring>

namespace {

// Index 0 means no underline and has no name of its own; 1 to 5 are the names scripts read and
// write.
const char* const UnderlineNames[] = {"", "single", "thick", "dotted", "ditheredSingle", "ditheredThick"};

// The TextField object the method works on: a field's own, or this one.
GASTextFieldObject* ThisTextFieldObject(const GASFnCall& fn)
{
    // A field yields its own TextField object; otherwise this must itself be a TextField object,
    // such as TextField.prototype.
    if (!fn.ThisPtr)
        return nullptr;
    if (GMvEditTextCharacter* field = GAS_ThisTextField(fn))
        return static_cast<GASTextFieldObject*>(field->GetASObject());
    if (fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_TextFieldObject)
        return static_cast<GASTextFieldObject*>(fn.ThisPtr->ToGASObject());
    return nullptr;
}

void TextFieldGetIMECompositionStringStyle(const GASFnCall& fn)
{
    GASTextFieldObject* self = ThisTextFieldObject(fn);
    if (!self || fn.NArgs < 1)
        return;
    GASEnvironment* env = fn.Env;
    // An unknown segment name gives a negative index, and the call then answers undefined.
    const int index = GMvTextCompositionStyles::SegmentIndex(fn.Arg(0).ToString(env).ToCStr());
    const GMvTextCompositionStyles* styles = GASTextFieldObject::FindIMECompositionStyles(self);
    if (index < 0 || !styles)
        return;
    const GMvTextHighlightStyle& style = styles->Styles[index];
    GPtr<GASObject> out = GPtr<GASObject>::Adopt(new GASObject(env));
    // Style 0 produces no underlineStyle member.
    const unsigned underline = style.GetUnderlineStyle();
    if (underline >= 1 && underline <= 5)
        out->SetMember(env, env->CreateConstString("underlineStyle"),
                       GASValue(env->CreateConstString(UnderlineNames[underline])));
    if (style.HasUnderlineColor())
        out->SetMember(env, env->CreateConstString("underlineColor"), GASValue(double(style.UnderlineColor & 0xFFFFFFu)));
    if (style.HasBackground())
        out->SetMember(env, env->CreateConstString("backgroundColor"),
                       GASValue(double(style.BackgroundColor & 0xFFFFFFu)));
    if (style.HasTextColor())
        out->SetMember(env, env->CreateConstString("textColor"), GASValue(double(style.TextColor & 0xFFFFFFu)));
    fn.Result->SetObject(out);
}

// A colour member of a style object: "none" clears it, a finite number sets
// it opaque; anything else, or no member, leaves it.
void ApplyColor(GASEnvironment* env, GASObject* source, const char* name, GMvTextHighlightStyle* style,
                UByte flag, UInt32 GMvTextHighlightStyle::*color)
{
    // An absent or undefined member leaves both the flag and the color as they were.
    GASValue v;
    if (!source->GetMember(env, env->CreateConstString(name), &v) || v.IsUndefined())
        return;
    if (v.IsString() && !std::strcmp(v.GetStringText(), "none")) {
        style->Flags &= UByte(~flag);
        return;
    }
    const double n = v.ToNumber(env);
    if (!std::isfinite(n))
        return;
    // Alpha is forced opaque: 0x336699 is stored as 0xFF336699.
    style->*color = 0xFF000000u | (v.ToUInt32(env) & 0xFFFFFFu);
    style->Flags |= flag;
}

void TextFieldSetIMECompositionStringStyle(const GASFnCall& fn)
{
    GASTextFieldObject* self = ThisTextFieldObject(fn);
    if (!self || fn.NArgs < 2)
        return;
    GASEnvironment* env = fn.Env;
    const int index = GMvTextCompositionStyles::SegmentIndex(fn.Arg(0).ToString(env).ToCStr());
    GASObject* source = fn.Arg(1).IsObject() ? fn.Arg(1).ToObject(env) : nullptr;
    if (index < 0 || !source)
        return;
    // Starts from the styles found up the chain, or from a default record when none is found. This
    // way, changing one segment keeps the others as they are currently seen.
    GMvTextCompositionStyles record;
    if (const GMvTextCompositionStyles* found = GASTextFieldObject::FindIMECompositionStyles(self))
        record = *found;
    GMvTextHighlightStyle style = record.Styles[index];
    typedef GMvTextHighlightStyle S;
    ApplyColor(env, source, "textColor", &style, S::Flag_TextColor, &S::TextColor);
    ApplyColor(env, source, "backgroundColor", &style, S::Flag_Background, &S::BackgroundColor);
    ApplyColor(env, source, "underlineColor", &style, S::Flag_UnderlineColor, &S::UnderlineColor);
    GASValue underline;
    if (source->GetMember(env, env->CreateConstString("underlineStyle"), &underline) && !underline.IsUndefined()) {
        const GASString name = underline.ToString(env);
        unsigned kind = 0;
        // The match is exact and case-sensitive; any other name, including "", sets style 0, no
        // underline.
        for (unsigned i = 1; i <= 5; ++i)
            if (!std::strcmp(name.ToCStr(), UnderlineNames[i]))
                kind = i;
        style.SetUnderlineStyle(kind);
    }
    record.Set((unsigned)index, style);
    // Written to this object's own record, so a change made on a field does not reach the
    // prototype's defaults.
    self->EnsureIMECompositionStyles() = record;
}

}  // namespace

void GAS_InstallTextFieldIMEStyles(GASObject* proto, const GASStringContext* sc)
{
    static const GASObject::NameFunction methods[] = {
        {"getIMECompositionStringStyle", TextFieldGetIMECompositionStringStyle},
        {"setIMECompositionStringStyle", TextFieldSetIMECompositionStringStyle},
        {nullptr, nullptr}};
    proto->InitFunctionMembers(sc, methods);
    // Seeding the prototype's record gives lookups from fields without their own record something
    // to find.
    static_cast<GASTextFieldObject*>(proto)->EnsureIMECompositionStyles() = GMvTextCompositionStyles::Defaults();
}
