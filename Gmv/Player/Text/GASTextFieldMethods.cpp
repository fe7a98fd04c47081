// The methods of TextField.prototype that act on a field's text and
// formats: depth and removal, reading and applying TextFormat objects over
// ranges, the default format for new text, replacing and appending text.
// Each does nothing (and answers undefined) unless called on a text field;
// the ones that change text or formats do nothing while a style sheet is
// assigned, since the sheet then decides the formats.
#include "Gmv/Player/Text/GASTextFieldMethods.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Player/Text/GASTextFormatObject.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Script/GASNumberUtil.h"

#include <cmath>

#include <vector>

double GAS_TextIndexArg(const GASFnCall& fn, int index)
{
    const double v = fn.Arg(index).ToNumber(fn.Env);
    return v == v ? (v < 0 ? std::ceil(v) : std::floor(v)) : v;
}

namespace {

// Scripts see the field's depth minus this offset: a field at depth 16384 reports 0, and one below
// it reports a negative depth.
const int ScriptDepthOffset = 16384;

// A field whose text scripts may change: there is no style sheet.
GMvEditTextCharacter* ThisEditableField(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    return field && !field->GetStyleSheet() ? field : nullptr;
}

// Answers the argument only when it is an object of the TextFormat type; a plain object with the
// same members, a number or a missing argument gives null, and callers then ignore the call.
GASTextFormatObject* TextFormatArg(const GASFnCall& fn, int index)
{
    GASObject* obj = fn.Arg(index).IsObject() ? fn.Arg(index).ToObject(fn.Env) : nullptr;
    if (!obj || obj->GetObjectType() != GASObjectInterface::ObjectType_TextFormat)
        return nullptr;
    return static_cast<GASTextFormatObject*>(obj);
}

// Clamps a script index into [0, 1e15], so a negative value becomes position 0 instead of wrapping
// in the unsigned cast.
UPInt ToPos(double v) { return GSaturate<UPInt>(v, 0, UPInt(1e15)); }

void TextFieldGetDepth(const GASFnCall& fn)
{
    if (GMvEditTextCharacter* field = GAS_ThisTextField(fn))
        fn.Result->SetInt(field->GetDepth() - ScriptDepthOffset);
}

void TextFieldRemoveTextField(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field)
        return;
    // A field below the offset reports a negative depth; such fields are refused with a warning
    // and left in place.
    if (field->GetDepth() < ScriptDepthOffset) {
        field->LogScriptWarning("%s.removeMovieClip() failed - depth must be >= 0\n", field->GetName().ToCStr());
        return;
    }
    // Holds a reference to the field for the length of the removal.
    GPtr<GMvEditTextCharacter> keep(field);
    field->RemoveDisplayObject();
}

void TextFieldGetTextFormat(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field)
        return;
    // With no arguments the range starts at 0, and end stays -1, which is passed on as -1 rather
    // than through ToPos.
    double begin = 0, end = -1;
    if (fn.NArgs >= 1) {
        // A negative begin counts as 0 before one argument's end is taken from it.
        begin = GAS_TextIndexArg(fn, 0);
        if (!(begin > 0))
            begin = 0;
        // One argument asks for the single character at begin: getTextFormat(3) reads the range 3
        // to 4.
        end = fn.NArgs >= 2 ? GAS_TextIndexArg(fn, 1) : begin + 1;
        if (!(end > 0))
            end = 0;
        // An inverted range such as getTextFormat(5, 2) answers undefined, while equal ends go on.
        if (end < begin)
            return;
    }
    // The result is made through the script's TextFormat constructor; if that yields no TextFormat
    // object, the call answers undefined.
    GPtr<GASTextFormatObject> result = GAS_CreateTextFormat(fn.Env);
    if (!result)
        return;
    GMvTextFormat text;
    GMvTextParagraphFormat para;
    // The document's formats over the range are read into text and para, then copied into the new
    // object's members.
    field->GetDocument()->GetDocument()->GetFormats(&text, &para, ToPos(begin), end < 0 ? -1 : (SPInt)ToPos(end));
    result->SetTextFormat(fn.Env, text);
    result->SetParagraphFormat(fn.Env, para);
    fn.Result->SetObject(result);
}

void TextFieldGetNewTextFormat(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field)
        return;
    GPtr<GASTextFormatObject> result = GAS_CreateTextFormat(fn.Env);
    if (!result)
        return;
    GMvStyledText* doc = field->GetDocument()->GetDocument();
    // A missing default is read as a default-constructed format.
    result->SetTextFormat(fn.Env, doc->GetDefaultTextFormat() ? *doc->GetDefaultTextFormat() : GMvTextFormat());
    result->SetParagraphFormat(fn.Env, doc->GetDefaultParagraphFormat() ? *doc->GetDefaultParagraphFormat()
                                                                        : GMvTextParagraphFormat());
    fn.Result->SetObject(result);
}

void TextFieldSetTextFormat(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = ThisEditableField(fn);
    if (!field || fn.NArgs < 1)
        return;
    double begin = 0, end = -1;
    GASTextFormatObject* format = nullptr;
    // One argument applies the format from 0 with end -1. Two arguments apply it to one character
    // and refuse a negative or NaN begin. Three or more clamp both ends to at least 0 and refuse
    // an inverted range.
    if (fn.NArgs == 1) {
        format = TextFormatArg(fn, 0);
    } else if (fn.NArgs == 2) {
        begin = GAS_TextIndexArg(fn, 0);
        if (!(begin >= 0))
            return;
        end = begin + 1;
        format = TextFormatArg(fn, 1);
    } else {
        begin = GAS_TextIndexArg(fn, 0);
        end = GAS_TextIndexArg(fn, 1);
        if (!(begin > 0))
            begin = 0;
        if (!(end > 0))
            end = 0;
        if (end < begin)
            return;
        format = TextFormatArg(fn, 2);
    }
    // An argument that is not a TextFormat object makes the whole call do nothing.
    if (!format)
        return;
    GMvTextDocView* view = field->GetDocument();
    const SPInt last = end < 0 ? -1 : (SPInt)ToPos(end);
    // Text and paragraph formats go over the same range, then the field is flagged for redraw.
    view->SetTextFormat(format->TextFormat, ToPos(begin), last);
    view->SetParagraphFormat(format->ParagraphFormat, ToPos(begin), last);
    field->SetRedrawFlag();
}

void TextFieldSetNewTextFormat(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = ThisEditableField(fn);
    GASTextFormatObject* format = fn.NArgs >= 1 ? TextFormatArg(fn, 0) : nullptr;
    if (!field || !format)
        return;
    GMvStyledText* doc = field->GetDocument()->GetDocument();
    // The current defaults, or default-constructed formats when none are set, are the base the
    // argument is merged onto. setNewTextFormat therefore changes only what Merge takes from the
    // argument.
    GMvTextFormat text = doc->GetDefaultTextFormat() ? *doc->GetDefaultTextFormat() : GMvTextFormat();
    GMvTextParagraphFormat para = doc->GetDefaultParagraphFormat() ? *doc->GetDefaultParagraphFormat()
                                                                   : GMvTextParagraphFormat();
    field->GetDocument()->SetDefaultTextFormat(text.Merge(format->TextFormat));
    field->GetDocument()->SetDefaultParagraphFormat(para.Merge(format->ParagraphFormat));
    field->SetRedrawFlag();
}

void TextFieldReplaceText(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = ThisEditableField(fn);
    if (!field || fn.NArgs < 3)
        return;
    const double begin = GAS_TextIndexArg(fn, 0), end = GAS_TextIndexArg(fn, 1);
    // Both ends must be non-negative numbers with end >= begin; replaceText(4, 2, "x") does
    // nothing.
    if (!(begin >= 0) || !(end >= 0) || end < begin)
        return;
    GMvTextDocView* view = field->GetDocument();
    GMvStyledText* doc = view->GetDocument();
    const UPInt length = doc->GetLength();
    // Ends past the text are pulled back to its length, so on five characters replaceText(10, 20,
    // "x") inserts at 5 and removes nothing.
    const UPInt from = ToPos(begin) < length ? ToPos(begin) : length;
    const UPInt to = ToPos(end) < length ? ToPos(end) : length;

    // The inserted text takes the formats of the character it replaces.
    GMvTextFormat text;
    GMvTextParagraphFormat para;
    GMvTextFormat* textAt = nullptr;
    GMvTextParagraphFormat* paraAt = nullptr;
    // At the end of the text there is no character to copy from, so the document defaults, where
    // set, are used instead.
    if (from < length && doc->GetFormatPtrs(&textAt, &paraAt, from) && textAt && paraAt) {
        text = *textAt;
        para = *paraAt;
    } else {
        if (doc->GetDefaultTextFormat())
            text = *doc->GetDefaultTextFormat();
        if (doc->GetDefaultParagraphFormat())
            para = *doc->GetDefaultParagraphFormat();
    }
    const GASString utf8 = fn.Arg(2).ToString(fn.Env);
    // Sized for the decoded length of the UTF-8 string plus one terminating slot; count leaves
    // that slot out.
    std::vector<wchar16> wide((size_t)GUTF8Util::GetLength(utf8.ToCStr()) + 1);
    GUTF8Util::DecodeString(wide.data(), utf8.ToCStr());
    const UPInt count = wide.size() - 1;
    // Removal comes before insertion at the same position. On "hello", replaceText(1, 3, "XY")
    // removes "el" to leave "hlo" and then inserts to give "hXYlo". The formats read from "e" are
    // then set on positions 1 to 3.
    if (to > from)
        doc->Remove(from, (SPInt)(to - from));
    const UPInt added = doc->InsertText(wide.data(), from, (SPInt)count, false);
    // Formats are applied only over the count InsertText reports, and nothing is applied when it
    // reports 0.
    if (added) {
        view->SetTextFormat(text, from, (SPInt)(from + added));
        view->SetParagraphFormat(para, from, (SPInt)(from + added));
    }
    field->SetRedrawFlag();
}

void TextFieldAppendText(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = ThisEditableField(fn);
    if (!field || fn.NArgs < 1)
        return;
    field->GetDocument()->AppendText(fn.Arg(0).ToString(fn.Env).ToCStr());
    field->SetRedrawFlag();
}

void TextFieldAppendHtml(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = ThisEditableField(fn);
    if (!field || fn.NArgs < 1)
        return;
    // The field's condense-white flag is passed to the HTML append, so appended HTML follows that
    // field setting.
    const bool condense = (field->GetTextFlags() & GMvEditTextCharacter::Flag_CondenseWhite) != 0;
    field->GetDocument()->AppendHtml(fn.Arg(0).ToString(fn.Env).ToCStr(), -1, condense);
    field->SetRedrawFlag();
}

}  // namespace

GMvEditTextCharacter* GAS_ThisTextField(const GASFnCall& fn)
{
    // Checks the object type before the static cast; any other this, or none, gives null, and the
    // method then answers undefined.
    if (!fn.ThisPtr || fn.ThisPtr->GetObjectType() != GASObjectInterface::ObjectType_TextField)
        return nullptr;
    return static_cast<GMvEditTextCharacter*>(fn.ThisPtr->ToASCharacter());
}

void GAS_InstallTextFieldMethods(GASObject* proto, const GASStringContext* sc)
{
    // Registered with the Object prototype as their prototype argument...
    static const GASObject::NameFunction first[] = {
        {"getDepth", TextFieldGetDepth},           {"getTextFormat", TextFieldGetTextFormat},
        {"getNewTextFormat", TextFieldGetNewTextFormat}, {"setTextFormat", TextFieldSetTextFormat},
        {"setNewTextFormat", TextFieldSetNewTextFormat}, {"replaceSel", GAS_TextFieldReplaceSel},
        {"replaceText", TextFieldReplaceText},
        {"removeTextField", TextFieldRemoveTextField},   {nullptr, nullptr}};
    // Each name table ends with a null entry that marks its end.
    proto->InitFunctionMembers(sc, first);
    // ...then the placeholders the field itself answers for...
    static const char* const placeholders[] = {"scroll",     "hscroll",         "maxscroll", "maxhscroll",
                                               "background", "backgroundColor", "border",    "borderColor",
                                               "bottomScroll", "mouseWheelEnabled"};
    // Each placeholder is stored raw as an unset value that cannot be deleted, without going
    // through SetMember.
    for (const char* name : placeholders)
        proto->SetMemberRaw(sc, sc->CreateConstString(name), GASValue::Unset(), GASPropFlags::PropFlag_DontDelete);
    // ...and the later methods (queries, clipboard and composition styles
    // in their own files).
    static const GASObject::NameFunction second[] = {
        {"appendText", TextFieldAppendText}, {"appendHtml", TextFieldAppendHtml}, {nullptr, nullptr}};
    proto->InitFunctionMembers(sc, second);
    // The remaining installers add their methods after these.
    GAS_InstallTextFieldEditing(proto, sc);
    GAS_InstallTextFieldQueries(proto, sc);
    GAS_InstallTextFieldIMEStyles(proto, sc);
    GAS_InstallTextFieldImageSubstitutions(proto, sc);
}
