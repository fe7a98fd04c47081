#include "Gmv/Player/GMvIMEMessageHandler.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Platform/Ime/Imm32.h"

#include <vector>

namespace {

// A result longer than this is cut (the rest is dropped, said once in the
// movie's log).
const long MaxResultUnits = 4096;

GMvEditTextCharacter* ComposingField(GMvASCharacter* focused)
{
    if (!focused || focused->GetObjectType() != GMvCharacter::Object_TextField)
        return nullptr;
    GMvEditTextCharacter* field = static_cast<GMvEditTextCharacter*>(focused);
    return field->IsIMEEnabled() ? field : nullptr;
}

void CommitResult(GMvMovieRoot* root, GMvEditTextCharacter* field, void* window)
{
    Imm32::HIMC context = Imm32::ImmGetContext(window);
    const std::u16string text = GMv_ReadIMEResult(root, context);
    if (Imm32::ImmGetCompositionStringW(context, Imm32::GCS_RESULTSTR, nullptr, 0) >= 0) {
        field->SetWideCursor(false);
        Imm32::ImmReleaseContext(window, context);
        field->CommitCompositionString(reinterpret_cast<const wchar16*>(text.c_str()), -1);
        return;
    }
    // Nothing could be read: nothing is committed.
    Imm32::ImmReleaseContext(window, context);
}

}  // namespace

std::u16string GMv_ReadIMEResult(GMvMovieRoot* root, Imm32::HIMC context)
{
    const long bytes = Imm32::ImmGetCompositionStringW(context, Imm32::GCS_RESULTSTR, nullptr, 0);
    if (bytes <= 0)
        return std::u16string();
    const bool cut = bytes / 2 > MaxResultUnits;
    std::u16string text(size_t(cut ? MaxResultUnits : bytes / 2), u'\0');
    const long got = Imm32::ImmGetCompositionStringW(context, Imm32::GCS_RESULTSTR, &text[0], uint32_t(text.size() * 2));
    text.resize(got > 0 ? size_t(got / 2) : 0);
    // A cut never leaves half of a surrogate pair behind.
    if (cut && !text.empty() && text.back() >= 0xD800 && text.back() < 0xDC00)
        text.pop_back();
    if (cut && root && root->NoteImeResultCut())
        if (GMvLog* log = root->GetCachedLog())
            log->LogWarning("Warning: an input method result of %ld UTF-16 units was cut to %ld\n", bytes / 2,
                            long(text.size()));
    return text;
}

unsigned GMv_HandleIMEMessage(GMvMovieRoot* root, GMvASCharacter* focused, const GMvIMEMessage& message)
{
    if (!root)
        return 0;
    // Without the input-method layer every message stays with the host;
    // the load's error code is reported once, at the first event of any kind.
    if (!root->IsImeLayerLoaded()) {
        if (const UInt32 code = root->TakeImeLoadError())
            if (GMvLog* log = root->GetCachedLog())
                log->LogMessage(GMvLog::Log_Error, "Error: IMM32.DLL is not available, error code = 0x%X\n", code);
        return 0;
    }
    if (message.SubKind == 1)
        return 0;
    if ((Imm32::GetKeyboardLayout(0) & 0xFFFF) != Imm32::LANG_KOREAN)
        return 0;
    GMvEditTextCharacter* field = ComposingField(focused);
    GPtr<GMvEditTextCharacter> keep(field);
    switch (message.Message) {
    case Imm32::WM_IME_STARTCOMPOSITION:
        if (field) {
            // A composition over a selection first removes it; an empty
            // selection is replaced too, so the change is always reported.
            const SPInt b = field->GetSelectionBeginIndex(), e = field->GetSelectionEndIndex();
            field->ReplaceText(u"", (UPInt)b, (UPInt)e, 0);
            field->CreateCompositionString();
        }
        return 2;
    case Imm32::WM_IME_ENDCOMPOSITION:
        if (field) {
            field->SetWideCursor(false);
            field->ClearCompositionString();
        }
        return 2;
    case Imm32::WM_IME_COMPOSITION:
        if (field) {
            if (message.LParam & Imm32::GCS_RESULTSTR)
                CommitResult(root, field, message.Window);
            const UPInt both = Imm32::CS_INSERTCHAR | Imm32::CS_NOMOVECARET;
            if ((message.LParam & both) == both) {
                if (field->GetCompositionStringPosition() < 0)
                    field->CreateCompositionString();
                const wchar16 ch = (wchar16)(message.WParam & 0xFFFF);
                field->SetWideCursor(true);
                field->SetCompositionStringPosition((UPInt)std::max<SPInt>(0, field->GetCaretIndex()));
                field->SetCompositionStringText(&ch, 1);
                field->SetCursorInCompositionString(0);
            }
        }
        return 2;
    case Imm32::WM_IME_CHAR:
        return 2;  // the characters came with the result
    default:
        return 0;
    }
}
