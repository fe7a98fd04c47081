// The TextField properties of a text field: the standard members from
// "text" on, read and written in their script units (pixels, 0xRRGGBB
// colours, lines counted from 1 where scripts expect it), the filter list a
// placement gives, and the shadow style string. Names marked as player
// extensions answer only while _global.gmvExtensions is true; otherwise
// they are ordinary members of the field's script object.
#include "Gmv/Player/Text/GMvEditTextCharacter.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Loader/GMvFilters.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/Text/GASStyleSheetObject.h"
#include "Gmv/Player/Text/GASTextFieldObject.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASNumberUtil.h"
#include "Gmv/Text/GMvTextEditorKit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Indices of the standard member table (GMvASCharacter::GetStandardMemberName).
enum TextMember
{
    // T_Text is index 38 of the standard member table, and each later name is one higher.
    // T_ShadowStyle begins the player extensions. AnswersTextMember and both accessors compare
    // against these bounds, so the order must match the table.
    T_Text = 38, T_TextWidth, T_TextHeight, T_TextColor, T_Length, T_Html, T_HtmlText, T_StyleSheet, T_AutoSize,
    T_WordWrap, T_Multiline, T_Border, T_Variable, T_Selectable, T_EmbedFonts, T_AntiAliasType, T_HScroll, T_Scroll,
    T_MaxScroll, T_MaxHScroll, T_Background, T_BackgroundColor, T_BorderColor, T_BottomScroll, T_Type, T_MaxChars,
    T_CondenseWhite, T_MouseWheelEnabled, T_Password,
    // player extensions from here on
    T_ShadowStyle, T_ShadowColor, T_HitTestDisable, T_NoTranslate, T_CaretIndex, T_NumLines, T_VerticalAutoSize,
    T_FontScaleFactor, T_VerticalAlign, T_TextAutoSize, T_UseRichTextClipboard, T_AlwaysShowSelection,
    T_SelectionBeginIndex, T_SelectionEndIndex, T_SelectionBkgColor, T_SelectionTextColor,
    T_InactiveSelectionBkgColor, T_InactiveSelectionTextColor, T_NoAutoSelection, T_DisableIME, T_TopmostLevel,
    T_NoAdvance, T_AutoFit, T_BlurX, T_BlurY, T_BlurStrength, T_Outline, T_ShadowAlpha, T_ShadowAngle,
    T_ShadowBlurX, T_ShadowBlurY, T_ShadowDistance, T_ShadowHideObject, T_ShadowKnockOut, T_ShadowQuality,
    T_ShadowStrength, T_ShadowOutline
};

// The position of a name in these arrays is the value stored in the document. AutoSizeNames gives
// the autosize alignment, VAlignNames the vertical alignment, and AutoFitNames the auto-fit mode.
const char* const AutoSizeNames[] = {"left", "right", "center"};
const char* const VAlignNames[] = {"none", "top", "bottom", "center"};
const char* const AutoFitNames[] = {"none", "shrink", "fit"};

int FindName(const char* text, const char* const* names, int count)
{
    // Names match exactly and with case. -1 means the name is unknown.
    for (int i = 0; i < count; ++i)
        if (!std::strcmp(text, names[i]))
            return i;
    return -1;
}

// Script pixels to a filter byte in sixteenths: 0 to 15.9375 pixels, and
// anything outside gives 255 (tested after the truncation, so a tiny
// negative value is 0).
UByte SixteenthsByte(double pixels)
{
    // Rounds to sixteenths. For example, 1.5 pixels gives 24, 20 pixels gives 320, which is
    // reported as 255, and -1 gives -15, also 255. NaN fails the v >= 0 test and gives 255.
    const double v = std::trunc(pixels * 16 + 0.5);
    if (!(v >= 0) || v > 255)
        return 255;
    return (UByte)(int)v;
}

// Keeps the alpha of c and takes the low 24 bits of rgb.
GColor WithRgb(GColor c, UInt32 rgb) { return GColor((c.Raw & 0xFF000000u) | (rgb & 0x00FFFFFFu)); }

void SetString(GASEnvironment* env, GASValue* out, const char* text) { out->SetString(env->CreateConstString(text)); }

// Keyword values of properties compare without case before SWF 7.
bool IsKeyword(unsigned version, const GASString& value, const char* word)
{
    // For example, "Advanced" matches "advanced" only for versions below 7.
    return version < 7 ? GString::CompareNoCase(value.ToCStr(), word) == 0 : std::strcmp(value.ToCStr(), word) == 0;
}

}  // namespace

// ---- watch points -------------------------------------------------------------------

bool GMvEditTextCharacter::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    // Watch points live on the script object, which the field's own
    // properties never reach: they are run here.
    const int index = GetStandardMemberConstant(env->GetSC(), name);
    GASValue result;
    // The watchpoint is run only for a name this field answers. When the call returns true, its
    // result is stored in place of the assigned value.
    if (AnswersTextMember(index) && pASTextFieldObj &&
        pASTextFieldObj->InvokeFieldWatchpoint(env, name, value, &result))
        return GMvASCharacter::SetMember(env, name, result, flags);
    return GMvASCharacter::SetMember(env, name, value, flags);
}

bool GMvEditTextCharacter::AnswersTextMember(int index) const
{
    // The four selection colours are ordinary members without a kit, and the four names below them
    // are never answered here. Everything else must fall in T_Text to T_ShadowOutline. Extensions
    // also need gmvExtensions on.
    switch (index) {
    case T_SelectionBkgColor:
    case T_SelectionTextColor:
    case T_InactiveSelectionBkgColor:
    case T_InactiveSelectionTextColor:
        if (!pEditorKit)
            return false;  // ordinary members without a kit
        break;
    case T_TopmostLevel:
    case T_NoAdvance:
    case T_Outline:
    case T_ShadowOutline:
        return false;  // ordinary members or the base character's
    default:
        break;
    }
    if (index < T_Text || index > T_ShadowOutline)
        return false;
    GASGlobalContext* gc = GetGlobalContext();
    return index < T_ShadowStyle || (gc && gc->AreExtensionsEnabled());
}

// ---- filters ---------------------------------------------------------------------------

void GMvEditTextCharacter::SetFilters(GMvFilterList* filters)
{
    // The placement's list is merged into the document's own filter. A null list only redraws.
    if (filters)
        GMv_MergeFilterList(*filters, &pDocument->GetFilter());
    SetRedrawFlag();
}

// ---- reading -----------------------------------------------------------------------------

bool GMvEditTextCharacter::GetTextFieldMember(int index, GASValue* out)
{
    GASEnvironment* env = GetASEnvironment();
    // Returning false leaves the name unanswered here.
    if (!env || index < T_Text)
        return false;
    GMvTextDocView* doc = pDocument;
    GMvTextFilter& filter = doc->GetFilter();
    if (index >= T_ShadowStyle && !env->GetGC()->AreExtensionsEnabled())
        return false;
    switch (index) {
    case T_Text: {
        GString text;
        doc->GetText(&text);
        out->SetString(env->CreateString(text.ToCStr()));
        return true;
    }
    case T_HtmlText: {
        // With a style sheet, the text last assigned is returned. An HTML field returns its
        // generated HTML, and any other field returns plain text.
        GString text;
        if (pStyleSheet)
            text = OriginalText;
        else if (Flags & Flag_Html)
            doc->GetHtml(&text);
        else
            doc->GetText(&text);
        out->SetString(env->CreateString(text.ToCStr()));
        return true;
    }
    // Document units divided by 20 give pixels, truncated toward zero, so 1990 reads as 99.
    case T_TextWidth: out->SetNumber((int)(doc->GetTextWidth() / 20)); return true;
    case T_TextHeight: out->SetNumber((int)(doc->GetTextHeight() / 20)); return true;
    case T_TextColor: {
        const GMvTextFormat* f = doc->GetDocument()->GetDefaultTextFormat();
        // Only the RGB part is returned, and 0 when there is no default format.
        out->SetNumber(f ? f->GetColor32() & 0x00FFFFFFu : 0);
        return true;
    }
    case T_Length: out->SetNumber((double)doc->GetDocument()->GetLength()); return true;
    case T_Html: out->SetBool((Flags & Flag_Html) != 0); return true;
    case T_StyleSheet:
        if (pStyleSheet)
            out->SetObject(pStyleSheet);
        else
            out->SetUndefined();
        return true;
    case T_AutoSize:
        // The modulo keeps the index inside the three names.
        SetString(env, out, (Flags & Flag_AutoSize) ? AutoSizeNames[doc->GetAutoSizeAlign() % 3] : "none");
        return true;
    case T_WordWrap: out->SetBool(doc->IsWordWrap()); return true;
    case T_Multiline: out->SetBool(doc->IsMultiline()); return true;
    // Border and background report whether the colour's alpha is non-zero. Their RGB survives
    // being switched off (see 965).
    case T_Border: out->SetBool(BorderColor.GetAlpha() != 0); return true;
    case T_Background: out->SetBool(BackgroundColor.GetAlpha() != 0); return true;
    case T_BorderColor: out->SetNumber(BorderColor.Raw & 0x00FFFFFFu); return true;
    case T_BackgroundColor: out->SetNumber(BackgroundColor.Raw & 0x00FFFFFFu); return true;
    case T_Variable:
        if (VariableName.IsEmpty())
            out->SetNull();
        else
            out->SetString(env->CreateString(VariableName.ToCStr()));
        return true;
    case T_Selectable: out->SetBool(IsSelectable()); return true;
    case T_EmbedFonts: out->SetBool(!(doc->GetOptions() & GMvTextDocView::Option_UseDeviceFont)); return true;
    case T_AntiAliasType:
        SetString(env, out, (doc->GetOptions() & GMvTextDocView::Option_AdvancedAA) ? "advanced" : "normal");
        return true;
    case T_HScroll: out->SetNumber((int)(doc->GetHScrollOffset() / 20)); return true;
    // Scroll values are counted from 1, so offset 0 reads as 1.
    case T_Scroll: out->SetNumber((double)doc->GetVScrollOffset() + 1); return true;
    case T_MaxScroll: out->SetNumber((double)doc->GetMaxVScroll() + 1); return true;
    case T_MaxHScroll: out->SetNumber((int)(doc->GetMaxHScroll() / 20)); return true;
    case T_Type: SetString(env, out, IsReadOnly() ? "dynamic" : "input"); return true;
    case T_MaxChars:
        // A maximum length of 0 means no limit, and reads as null.
        if (doc->GetMaxLength())
            out->SetNumber((double)doc->GetMaxLength());
        else
            out->SetNull();
        return true;
    case T_CondenseWhite: out->SetBool((Flags & Flag_CondenseWhite) != 0); return true;
    case T_MouseWheelEnabled: out->SetBool((Flags & Flag_MouseWheelEnabled) != 0); return true;
    case T_Password: out->SetBool((Flags & Flag_Password) != 0); return true;

    case T_ShadowStyle:
        out->SetString(env->CreateString(pShadowStyle ? pShadowStyle->Style.ToCStr() : ""));
        return true;
    case T_ShadowColor: out->SetNumber(filter.ShadowColor & 0x00FFFFFFu); return true;
    case T_HitTestDisable: out->SetBool(HasASFlag(Flag_HitTestDisable)); return true;
    case T_NoTranslate: out->SetBool((Flags & Flag_NoTranslate) != 0); return true;
    case T_CaretIndex:
        // The kit's caret whatever the field's flags (Selection asks
        // GetCaretIndex, which hides it in a field that cannot be selected).
        if (pEditorKit) {
            pEditorKit->ValidatePositions();
            out->SetNumber((double)pEditorKit->GetCursorPos());
        } else {
            out->SetNumber(-1);
        }
        return true;
    case T_BottomScroll: out->SetNumber((double)doc->GetBottomVScroll() + 1); return true;
    case T_NumLines: out->SetNumber((double)doc->GetLinesCount()); return true;
    case T_VerticalAutoSize:
        SetString(env, out, doc->IsAutoHeight() ? VAlignNames[doc->GetVAlign()] : "none");
        return true;
    case T_FontScaleFactor: out->SetNumber(doc->GetFontScaleFactor()); return true;
    case T_VerticalAlign: SetString(env, out, VAlignNames[doc->GetVAlign()]); return true;
    case T_TextAutoSize: SetString(env, out, AutoFitNames[doc->GetAutoFit() % 3]); return true;
    case T_UseRichTextClipboard: out->SetBool((Flags & Flag_RichClipboard) != 0); return true;
    case T_AlwaysShowSelection: out->SetBool((Flags & Flag_AlwaysShowSelection) != 0); return true;
    case T_NoAutoSelection: out->SetBool((Flags & Flag_NoAutoSelection) != 0); return true;
    case T_DisableIME: out->SetBool((Flags & Flag_DisableIME) != 0); return true;
    case T_SelectionBeginIndex:
    case T_SelectionEndIndex:
        // Returns -1 without a kit or in a field that cannot be selected.
        if (!pEditorKit || !IsSelectable())
            out->SetNumber(-1);
        else
            out->SetNumber((double)(index == T_SelectionBeginIndex ? GetSelectionBeginIndex() : GetSelectionEndIndex()));
        return true;
    case T_SelectionBkgColor:
    case T_SelectionTextColor:
    case T_InactiveSelectionBkgColor:
    case T_InactiveSelectionTextColor:
        if (!pEditorKit)
            return false;  // without a kit they are ordinary members
        // All 32 bits, alpha included: 0xFF0000 is a transparent red.
        out->SetNumber(*SelectionColorOf(index));
        return true;
    case T_AutoFit: out->SetBool(doc->GetAutoFit() != GMvTextDocView::AutoFit_None); return true;
    // Filter bytes hold sixteenths of a pixel, so 24 reads as 1.5.
    case T_BlurX: out->SetNumber(filter.BlurX / 16.0); return true;
    case T_BlurY: out->SetNumber(filter.BlurY / 16.0); return true;
    case T_BlurStrength: out->SetNumber(filter.BlurStrength / 16.0); return true;
    case T_ShadowBlurX: out->SetNumber(filter.ShadowBlurX / 16.0); return true;
    case T_ShadowBlurY: out->SetNumber(filter.ShadowBlurY / 16.0); return true;
    case T_ShadowStrength: out->SetNumber(filter.ShadowStrength / 16.0); return true;
    // Alpha is a byte mapped to 0-1, the angle is stored in tenths of a degree, and the distance
    // in twentieths of a pixel.
    case T_ShadowAlpha: out->SetNumber(filter.ShadowAlpha / 255.0); return true;
    case T_ShadowAngle: out->SetNumber(filter.ShadowAngle / 10.0); return true;
    case T_ShadowDistance: out->SetNumber(filter.ShadowDistance / 20.0); return true;
    case T_ShadowHideObject: out->SetBool((filter.ShadowFlags & GMvTextFilter::Shadow_HideObject) != 0); return true;
    case T_ShadowKnockOut: out->SetBool((filter.ShadowFlags & GMvTextFilter::Shadow_Knockout) != 0); return true;
    // Quality reads 2 while the Shadow_Default bit is set, and 1 otherwise.
    case T_ShadowQuality: out->SetNumber((filter.ShadowFlags & GMvTextFilter::Shadow_Default) ? 2 : 1); return true;
    default:
        return false;
    }
}

// The caller must have a kit. Any index other than the first three maps to the inactive text
// colour.
UInt32* GMvEditTextCharacter::SelectionColorOf(int index)
{
    switch (index) {
    case T_SelectionBkgColor: return &pEditorKit->ActiveSelectionBkColor;
    case T_SelectionTextColor: return &pEditorKit->ActiveSelectionTextColor;
    case T_InactiveSelectionBkgColor: return &pEditorKit->InactiveSelectionBkColor;
    default: return &pEditorKit->InactiveSelectionTextColor;
    }
}

// ---- writing -----------------------------------------------------------------------------

bool GMvEditTextCharacter::SetTextFieldMember(int index, const GASValue& value)
{
    GASEnvironment* env = GetASEnvironment();
    // True means the name was handled. Read-only names below return true and ignore the value.
    if (!env || index < T_Text)
        return false;
    if (index >= T_ShadowStyle && !env->GetGC()->AreExtensionsEnabled())
        return false;
    GMvTextDocView* doc = pDocument;
    GMvTextFilter& filter = doc->GetFilter();
    const unsigned version = env->GetVersion();
    auto flag = [this](UInt16 bit, bool on) { SetTextFlag(bit, on); };
    switch (index) {
    case T_Text:
        // New text shows the caret of an input field at once.
        if (pEditorKit && !pEditorKit->IsReadOnly())
            pEditorKit->ShowCaret(true, false);
        // undefined is the empty text before SWF 7.
        SetTextValue(value.ToStringVersioned(env, version).ToCStr(), false);
        return true;
    case T_HtmlText:
        // The value is parsed as HTML only in an HTML field, and taken as plain text otherwise.
        SetTextValue(value.ToString(env).ToCStr(), (Flags & Flag_Html) != 0);
        return true;
    case T_Html: flag(Flag_Html, value.ToBool(env)); return true;
    case T_TextWidth:
    case T_TextHeight:
    case T_Length:
    case T_MaxScroll:
    case T_MaxHScroll:
    case T_BottomScroll:
    case T_CaretIndex:
    case T_NumLines:
    case T_SelectionBeginIndex:
    case T_SelectionEndIndex:
        return true;  // read-only
    case T_TextColor: {
        // Recolours all existing text (0 to -1) and the default format, so that new text takes the
        // colour too. The colour is always made opaque.
        const UInt32 rgb = value.ToUInt32(env) & 0x00FFFFFFu;
        GMvTextFormat color;
        color.SetColor32(0xFF000000u | rgb);
        doc->SetTextFormat(color, 0, -1);
        GMvTextFormat defaults;
        if (const GMvTextFormat* f = doc->GetDocument()->GetDefaultTextFormat())
            defaults = *f;
        defaults.SetColor(rgb);
        doc->SetDefaultTextFormat(defaults);
        SetRedrawFlag();
        return true;
    }
    case T_StyleSheet: {
        // Any value that is not a style sheet object removes the sheet.
        GASObject* obj = value.IsObject() ? value.ToObject(env) : nullptr;
        if (obj && obj->GetObjectType() == GASObjectInterface::ObjectType_StyleSheet)
            pStyleSheet = static_cast<GASStyleSheetObject*>(obj);
        else
            pStyleSheet = nullptr;
        // The sheet decides the text: a field that has one is not edited.
        if (pStyleSheet && pEditorKit)
            SetReadOnly(true);
        // Recollects and restyles the links for the new sheet or for no sheet.
        OnStyleSheetChanged();
        return true;
    }
    case T_AutoSize: {
        bool on;
        int align = doc->GetAutoSizeAlign();
        // true gives left alignment. A string other than "none" turns autosize on: a known name
        // sets the alignment, and an unknown word such as "middle" keeps the current one. "none"
        // turns it off and resets to left.
        if (value.IsBoolean()) {
            on = value.ToBool(env);
            align = GMvTextDocView::AutoSize_Left;
        } else {
            const GASString s = value.ToString(env);
            on = std::strcmp(s.ToCStr(), "none") != 0;
            const int named = FindName(s.ToCStr(), AutoSizeNames, 3);
            if (!on)
                align = GMvTextDocView::AutoSize_Left;
            else if (named >= 0)
                align = named;
        }
        // Flags and layout are touched only when something actually changes.
        if (on != ((Flags & Flag_AutoSize) != 0) || align != doc->GetAutoSizeAlign()) {
            flag(Flag_AutoSize, on);
            doc->SetAutoSizeAlign((GMvTextDocView::AutoSizeAlign)align);
            UpdateAutoSizeFlags();
        }
        return true;
    }
    case T_WordWrap:
    case T_Multiline: {
        const bool on = value.ToBool(env);
        const bool wrap = index == T_WordWrap;
        if (on != (wrap ? doc->IsWordWrap() : doc->IsMultiline())) {
            if (wrap)
                doc->SetWordWrap(on);
            else
                doc->SetMultiline(on);
            UpdateAutoSizeFlags();
        }
        return true;
    }
    case T_Border:
    case T_Background: {
        GColor& c = index == T_Border ? BorderColor : BackgroundColor;
        // Only the alpha is switched, so the RGB set through borderColor or backgroundColor stays.
        c = GColor((c.Raw & 0x00FFFFFFu) | (value.ToBool(env) ? 0xFF000000u : 0));
        SetRedrawFlag();
        return true;
    }
    case T_BorderColor:
    case T_BackgroundColor: {
        const double v = value.ToNumber(env);
        // A NaN leaves the colour unchanged. Otherwise the RGB is replaced and the alpha kept.
        if (GASNumberUtil::IsNaN(v))
            return true;
        GColor& c = index == T_BorderColor ? BorderColor : BackgroundColor;
        c = WithRgb(c, value.ToUInt32(env));
        SetRedrawFlag();
        return true;
    }
    case T_Variable:
        // A null value is stored as the name "null". The field then refreshes its text from the
        // variable.
        VariableName = value.IsNull() ? GString("null") : GString(value.ToString(env).ToCStr());
        UpdateTextFromVariable();
        return true;
    case T_EmbedFonts:
        doc->SetUseDeviceFont(!value.ToBool(env));
        doc->InvalidateLayout();
        SetRedrawFlag();
        return true;
    case T_AntiAliasType: {
        const GASString s = value.ToString(env);
        UByte options = doc->GetOptions();
        // An unknown word leaves the options unchanged, though they are still written back and
        // redrawn.
        if (IsKeyword(version, s, "normal"))
            options &= ~GMvTextDocView::Option_AdvancedAA;
        else if (IsKeyword(version, s, "advanced"))
            options |= GMvTextDocView::Option_AdvancedAA;
        doc->SetOptions(options);
        SetRedrawFlag();
        return true;
    }
    case T_HScroll: {
        const double v = value.ToNumber(env);
        // Pixels times 20, saturated to 0..INT_MAX: 2.5 gives 50, and -3 gives 0.
        doc->SetHScrollOffset(GSaturate<UInt32>(v * 20, 0, INT_MAX));
        SetRedrawFlag();
        return true;
    }
    case T_Scroll: {
        const double v = value.ToNumber(env);
        // Counted from 1 in script, so 1 and anything below it give offset 0.
        doc->SetVScrollOffset(GSaturate<UInt32>(v - 1, 0, INT_MAX));
        SetRedrawFlag();
        return true;
    }
    case T_MaxChars: {
        const double v = value.ToNumber(env);
        // Negative values and NaN are ignored. 0 stores "no limit", which reads back as null.
        if (v >= 0)
            doc->SetMaxLength(GSaturate<UPInt>(v, 0, INT_MAX));
        return true;
    }
    case T_CondenseWhite: flag(Flag_CondenseWhite, value.ToBool(env)); return true;
    case T_MouseWheelEnabled: flag(Flag_MouseWheelEnabled, value.ToBool(env)); return true;
    case T_Password: {
        const bool on = value.ToBool(env);
        // On a change, the document's password mode and the kit's flags are both updated.
        if (on != ((Flags & Flag_Password) != 0)) {
            flag(Flag_Password, on);
            doc->SetPassword(on);
            UpdateEditorKitFlags();
            SetRedrawFlag();
        }
        return true;
    }
    case T_Selectable:
        SetSelectable(value.ToBool(env));
        SetRedrawFlag();
        return true;
    case T_Type: {
        // "input" or "dynamic"; other words change nothing.
        const GASString type = value.ToString(env);
        // "input" is refused while a style sheet is set (see 922).
        if (IsKeyword(version, type, "input")) {
            if (!pStyleSheet)
                SetReadOnly(false);
        }
        else if (IsKeyword(version, type, "dynamic"))
            SetReadOnly(true);
        doc->InvalidateLayout();
        SetRedrawFlag();
        return true;
    }

    case T_ShadowStyle: SetShadowStyle(value.ToString(env).ToCStr()); return true;
    case T_ShadowColor: {
        const UInt32 rgb = value.ToUInt32(env) & 0x00FFFFFFu;
        // Only the RGB changes, in both the filter and the shadow style. Each keeps its own alpha.
        filter.ShadowColor = (filter.ShadowColor & 0xFF000000u) | rgb;
        if (pShadowStyle)
            pShadowStyle->Color = (pShadowStyle->Color & 0xFF000000u) | rgb;
        SetRedrawFlag();
        return true;
    }
    case T_HitTestDisable: SetASFlag(Flag_HitTestDisable, value.ToBool(env)); return true;
    case T_NoTranslate:
        flag(Flag_NoTranslate, value.ToBool(env));
        doc->InvalidateLayout();
        return true;
    case T_VerticalAutoSize: {
        const GASString s = value.ToString(env);
        // Any word other than "none" turns auto height on. A known alignment other than "none"
        // also sets the alignment, and an unknown word keeps the current one.
        if (!std::strcmp(s.ToCStr(), "none")) {
            doc->SetAutoHeight(false);
            doc->SetVAlign(GMvTextDocView::VAlign_None);
        } else {
            doc->SetAutoHeight(true);
            const int named = FindName(s.ToCStr(), VAlignNames, 4);
            if (named > 0)
                doc->SetVAlign((GMvTextDocView::VAlign)named);
        }
        flag(Flag_GeomChanged, true);
        SetRedrawFlag();
        return true;
    }
    case T_FontScaleFactor: {
        const double v = value.ToNumber(env);
        // Only values strictly between 0 and 1000 are taken. NaN fails both tests.
        if (v > 0 && v < 1000) {
            doc->SetFontScaleFactor((float)v);
            SetRedrawFlag();
        }
        return true;
    }
    case T_VerticalAlign: {
        const int named = FindName(value.ToString(env).ToCStr(), VAlignNames, 4);
        if (named >= 0) {
            doc->SetVAlign((GMvTextDocView::VAlign)named);
            SetRedrawFlag();
        }
        return true;
    }
    case T_TextAutoSize: {
        const int named = FindName(value.ToString(env).ToCStr(), AutoFitNames, 3);
        if (named >= 0) {
            doc->SetAutoFit((GMvTextDocView::AutoFit)named);
            SetRedrawFlag();
        }
        return true;
    }
    case T_AutoFit:
        // A boolean maps only to "fit" or "none". textAutoSize can also set "shrink".
        doc->SetAutoFit(value.ToBool(env) ? GMvTextDocView::AutoFit_Fit : GMvTextDocView::AutoFit_None);
        SetRedrawFlag();
        return true;
    case T_UseRichTextClipboard:
        flag(Flag_RichClipboard, value.ToBool(env));
        UpdateEditorKitFlags();
        return true;
    case T_SelectionBkgColor:
    case T_SelectionTextColor:
    case T_InactiveSelectionBkgColor:
    case T_InactiveSelectionTextColor: {
        if (!pEditorKit)
            return false;
        UInt32* color = SelectionColorOf(index);
        *color = value.ToUInt32(env);
        pEditorKit->ApplySelectionColors();
        SetRedrawFlag();
        return true;
    }
    case T_AlwaysShowSelection: flag(Flag_AlwaysShowSelection, value.ToBool(env)); return true;
    case T_NoAutoSelection: flag(Flag_NoAutoSelection, value.ToBool(env)); return true;
    case T_DisableIME: flag(Flag_DisableIME, value.ToBool(env)); return true;
    // The filter members break out of the switch to the shared redraw below. The blur members
    // leave Shadow_NotUsed alone, and the shadow members clear it.
    case T_BlurX: filter.BlurX = SixteenthsByte(value.ToNumber(env)); break;
    case T_BlurY: filter.BlurY = SixteenthsByte(value.ToNumber(env)); break;
    case T_BlurStrength: filter.BlurStrength = SixteenthsByte(value.ToNumber(env)); break;
    case T_ShadowBlurX: filter.ShadowBlurX = SixteenthsByte(value.ToNumber(env)); UseFilterShadow(); break;
    case T_ShadowBlurY: filter.ShadowBlurY = SixteenthsByte(value.ToNumber(env)); UseFilterShadow(); break;
    case T_ShadowStrength: filter.ShadowStrength = SixteenthsByte(value.ToNumber(env)); UseFilterShadow(); break;
    case T_ShadowAlpha: {
        // Script alpha 0-1 is scaled to a byte, and values outside the range saturate.
        const double v = value.ToNumber(env) * 255;
        filter.ShadowAlpha = GSaturate<UByte>(v);
        UseFilterShadow();
        break;
    }
    case T_ShadowAngle: {
        const double v = value.ToNumber(env);
        // fmod keeps the sign: 450 gives 900 tenths and -30 gives -300. A non-finite value gives
        // 0. The offset is then recomputed from angle and distance.
        filter.ShadowAngle = GSaturate<SInt16>(std::isfinite(v) ? std::fmod(v, 360.0) * 10 : 0);
        filter.UpdateShadowOffset();
        UseFilterShadow();
        break;
    }
    case T_ShadowDistance: {
        const double v = value.ToNumber(env) * 20;
        filter.ShadowDistance = GSaturate<SInt16>(v);
        filter.UpdateShadowOffset();
        UseFilterShadow();
        break;
    }
    case T_ShadowHideObject:
    case T_ShadowKnockOut: {
        const UByte bit = index == T_ShadowHideObject ? GMvTextFilter::Shadow_HideObject : GMvTextFilter::Shadow_Knockout;
        filter.ShadowFlags = value.ToBool(env) ? UByte(filter.ShadowFlags | bit) : UByte(filter.ShadowFlags & ~bit);
        UseFilterShadow();
        break;
    }
    case T_ShadowQuality: {
        const bool high = value.ToNumber(env) >= 2;
        filter.ShadowFlags = high ? UByte(filter.ShadowFlags | GMvTextFilter::Shadow_Default)
                                  : UByte(filter.ShadowFlags & ~GMvTextFilter::Shadow_Default);
        UseFilterShadow();
        break;
    }
    default:
        return false;
    }
    // The filter members end here.
    SetRedrawFlag();
    return true;
}

void GMvEditTextCharacter::UseFilterShadow()
{
    GMvTextFilter& filter = pDocument->GetFilter();
    // SetShadowStyle sets this same bit, so whichever of the two ran last decides it.
    filter.ShadowFlags &= ~GMvTextFilter::Shadow_NotUsed;
}

// ---- shadow style ----------------------------------------------------------------------

namespace {

// Parses "s{x,y}t{x,y}...": s selects the shadow offsets, t the text
// offsets; each pair in pixels. False on anything else.
bool ParseShadowStyle(const char* text, std::vector<GPointF>* shadows, std::vector<GPointF>* texts)
{
    // For example, "s{1,2}t{0,-1}" gives the shadow point (20, 40) and the text point (0, -20).
    // The letters match either case. An empty string succeeds with no points. A brace before any
    // letter fails.
    std::vector<GPointF>* target = nullptr;
    const char* p = text;
    auto number = [](const char* from, const char* to, float* out) {
        const size_t n = (size_t)(to - from);
        // More than 23 characters would not fit buf with its terminator, so the parse fails.
        if (n > 23)
            return false;
        for (const char* c = from; c < to; ++c)
            if (*c == ' ' || (*c >= 9 && *c <= 13))
                return false;  // a space is no part of a number here
        char buf[24];
        std::memcpy(buf, from, n);
        buf[n] = 0;
        double v = 0;
        // For example, "s{a,1}" is accepted as the point (0, 20).
        if (!GASNumberUtil::StringToNumber(buf, &v) || !std::isfinite(v))
            v = 0;  // an offset that is not a number places the copy on the text
        *out = (float)(v * 20);
        return true;
    };
    while (*p) {
        const char c = *p;
        if (c == 's' || c == 'S') {
            target = shadows;
            ++p;
        } else if (c == 't' || c == 'T') {
            target = texts;
            ++p;
        } else if (c == '{' && target) {
            // Takes the first comma after the brace, then the first closing brace after that
            // comma.
            const char* comma = std::strchr(p + 1, ',');
            const char* close = comma ? std::strchr(comma + 1, '}') : nullptr;
            GPointF pt;
            if (!close || !number(p + 1, comma, &pt.x) || !number(comma + 1, close, &pt.y))
                return false;
            target->push_back(pt);
            p = close + 1;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

void GMvEditTextCharacter::SetShadowStyle(const char* text)
{
    SetRedrawFlag();
    // Each call starts from the style's colour, marks the filter shadow unused, and clears all
    // offsets.
    ShadowStyle& style = EnsureShadowStyle();
    GMvTextFilter& filter = pDocument->GetFilter();
    filter.ShadowColor = style.Color;
    filter.ShadowFlags |= GMvTextFilter::Shadow_NotUsed;
    style.ShadowOffsets.clear();
    style.TextOffsets.clear();
    // Empty text leaves no offsets.
    if (!*text)
        return;
    if (ParseShadowStyle(text, &style.ShadowOffsets, &style.TextOffsets)) {
        style.Style = text;
        return;
    }
    // Failed text discards its partial points, and the last accepted style string is parsed again,
    // so a bad string keeps the previous offsets.
    style.ShadowOffsets.clear();
    style.TextOffsets.clear();
    ParseShadowStyle(style.Style.ToCStr(), &style.ShadowOffsets, &style.TextOffsets);
}
