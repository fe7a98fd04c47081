// The methods of TextField.prototype that go through the field's editor
// kit: replacing the selection and the clipboard operations. Without a kit
// they do nothing; replaceSel also does nothing while a style sheet is
// assigned.
#include "Gmv/Player/Text/GASTextFieldMethods.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Text/GMvTextEditorKit.h"

#include <vector>

namespace {

// The clipboard methods' arguments: [rich [, start [, end]]], by default
// the kit's rich-clipboard flag and the selection.
struct ClipboardRange
{
    // Whether the clipboard operation carries formatting along with the text.
    bool Rich;
    UPInt Start, End;
};

ClipboardRange ClipboardArgs(const GASFnCall& fn, GMvEditTextCharacter* field)
{
    GMvTextDocView* view = field->GetDocument();
    ClipboardRange r;
    // Example: copyToClipboard(false, 3) copies plain text from 3 to the end of the current
    // selection.
    r.Rich = fn.NArgs >= 1 ? fn.Arg(0).ToBool(fn.Env)
                           : (field->GetTextFlags() & GMvEditTextCharacter::Flag_RichClipboard) != 0;
    r.Start = fn.NArgs >= 2 ? (UPInt)fn.Arg(1).ToUInt32(fn.Env) : view->GetSelectionMin();
    r.End = fn.NArgs >= 3 ? (UPInt)fn.Arg(2).ToUInt32(fn.Env) : view->GetSelectionMax();
    return r;
}

void TextFieldCopyToClipboard(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field || !field->GetEditorKit())
        return;
    const ClipboardRange r = ClipboardArgs(fn, field);
    // Copy leaves the text as it is, so unlike cut and paste it does not ask for a redraw.
    field->GetEditorKit()->CopyToClipboard(r.Start, r.End, r.Rich);
}

void TextFieldCutToClipboard(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field || !field->GetEditorKit())
        return;
    const ClipboardRange r = ClipboardArgs(fn, field);
    field->GetEditorKit()->CutToClipboard(r.Start, r.End, r.Rich);
    field->SetRedrawFlag();
}

void TextFieldPasteFromClipboard(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field || !field->GetEditorKit())
        return;
    const ClipboardRange r = ClipboardArgs(fn, field);
    field->GetEditorKit()->PasteFromClipboard(r.Start, r.End, r.Rich);
    field->SetRedrawFlag();
}

}  // namespace

void GAS_TextFieldReplaceSel(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    // A field with a style sheet is left untouched, as is a call with no text.
    if (!field || field->GetStyleSheet() || fn.NArgs < 1)
        return;
    GMvTextEditorKit* kit = field->GetEditorKit();
    if (!kit)
        return;
    GMvTextDocView* view = field->GetDocument();
    GMvStyledText* doc = view->GetDocument();
    const GASString utf8 = fn.Arg(0).ToString(fn.Env);
    // One extra element holds the terminator the decoder writes; Length below excludes it.
    std::vector<wchar16> wide((size_t)GUTF8Util::GetLength(utf8.ToCStr()) + 1);
    GUTF8Util::DecodeString(wide.data(), utf8.ToCStr());

    const UPInt length = doc->GetLength();
    // Both selection ends are limited to the current length before the edit.
    const UPInt min = view->GetSelectionMin() < length ? view->GetSelectionMin() : length;
    const UPInt max = view->GetSelectionMax() < length ? view->GetSelectionMax() : length;
    GMvTextDocView::EditParams params;
    params.Pos = min;
    params.End = max;
    params.Text = wide.data();
    params.Length = (SPInt)(wide.size() - 1);
    view->EditCommand(GMvTextDocView::Edit_ReplaceWithText, params);
    // What was inserted: the new length against what the removal left.
    const UPInt inserted = doc->GetLength() + (max - min) - length;
    if (inserted) {
        // The inserted range takes the document's default formats, paragraph format first, then
        // text format.
        if (const GMvTextParagraphFormat* para = doc->GetDefaultParagraphFormat())
            view->SetParagraphFormat(*para, min, (SPInt)(min + inserted));
        if (const GMvTextFormat* text = doc->GetDefaultTextFormat())
            view->SetTextFormat(*text, min, (SPInt)(min + inserted));
    }
    // The cursor goes just past the inserted text, or to the selection start when nothing went in.
    kit->SetCursorPos(min + inserted, false);
    field->SetRedrawFlag();
}

void GAS_InstallTextFieldEditing(GASObject* proto, const GASStringContext* sc)
{
    static const GASObject::NameFunction methods[] = {{"copyToClipboard", TextFieldCopyToClipboard},
                                                      {"cutToClipboard", TextFieldCutToClipboard},
                                                      {"pasteFromClipboard", TextFieldPasteFromClipboard},
                                                      {nullptr, nullptr}};
    proto->InitFunctionMembers(sc, methods);
}
