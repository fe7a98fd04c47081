/*
 * Plays scripted input-method steps into a movie and, as the movie's IME manager, turns them back
 * into edits of the focused text field. Apply chooses the keyboard layout for each step, asks
 * Session or Korean for the window messages that step produces, and Send gives each message to the
 * movie root as an input-method event. HandleEvent receives those events, passes them to
 * GMv_HandleIMEMessage while the layout is Korean, and otherwise reads the composition from the
 * Imm32 context to update the field. The field being composed into is held from the start of a
 * composition to its end, and candidate lists are written as report lines to pReports.
 */
#include "Gmv/Runner/RunnerInputMethod.h"

#include "Gmv/Kernel/GString.h"
#include "Gmv/Player/GMvIMEMessageHandler.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Text/GMvFontManager.h"

#include <algorithm>
#include <vector>

namespace {

// Clause styles of the composition string: input not converted yet, the
// clause being converted, clauses already converted.
enum ClauseStyle : unsigned { Style_Composition = 0, Style_TargetClause = 1, Style_Converted = 2 };

// What a reading call can return at most, in UTF-16 units.
const long MaxUnits = 4096;

std::u16string ReadString(Imm32::HIMC context, uint32_t index)
{
    // The first call, with no buffer, returns the size in bytes. The second call fills up to
    // bytes/2 UTF-16 units, capped at MaxUnits, and the text is trimmed to what that call reports,
    // so an answer of 10 bytes gives 5 units. An answer of zero or less gives an empty string.
    const long bytes = Imm32::ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0)
        return std::u16string();
    std::u16string text(size_t(std::min(bytes / 2, MaxUnits)), u'\0');
    const long got = Imm32::ImmGetCompositionStringW(context, index, &text[0], uint32_t(text.size() * 2));
    text.resize(got > 0 ? size_t(got / 2) : 0);
    return text;
}

std::vector<uint32_t> ReadClauses(Imm32::HIMC context)
{
    // Clause starts are 4-byte offsets, so an answer of 12 bytes gives three starts, capped at
    // MaxUnits entries.
    const long bytes = Imm32::ImmGetCompositionStringW(context, Imm32::GCS_COMPCLAUSE, nullptr, 0);
    if (bytes <= 0)
        return {};
    std::vector<uint32_t> starts(size_t(std::min(bytes / 4, MaxUnits)));
    const long got = Imm32::ImmGetCompositionStringW(context, Imm32::GCS_COMPCLAUSE, starts.data(),
                                                     uint32_t(starts.size() * 4));
    starts.resize(got > 0 ? size_t(got / 4) : 0);
    return starts;
}

std::string Utf8(const std::u16string& text)
{
    // Converts to UTF-8 through GString for the report lines.
    GString out;
    out.AppendString(reinterpret_cast<const wchar16*>(text.c_str()), SPInt(text.size()));
    return out.ToCStr();
}

}  // namespace

GMvRunnerInputMethod::GMvRunnerInputMethod(GMvMovieRoot* movie, std::FILE* reports)
    : pRoot(movie), pReports(reports), Session(this), Korean(this)
{
    SetMovie(movie);
}

GString GMvRunnerInputMethod::GetInputLanguage()
{
    // The language comes from the low 16 bits of the current layout: "ko" for Korean, and "en" for
    // anything else.
    return GString((Imm32::GetKeyboardLayout(0) & 0xFFFF) == Imm32::LANG_KOREAN ? "ko" : "en");
}

bool GMvRunnerInputMethod::SetEnabled(bool enabled)
{
    // Only records the flag, and always reports success.
    Enabled = enabled;
    return true;
}

void GMvRunnerInputMethod::Apply(const GMvInputMethodStep& step)
{
    typedef GMvInputMethodStep S;
    // Korean key steps, the Korean end step, and a cancel during a Korean composition switch to
    // the Korean layout, while every other step switches to English US. HandleEvent reads this
    // layout to choose its path.
    const bool korean = step.Op == S::KoreanKeys || step.Op == S::KoreanEnd || (step.Op == S::Cancel && KoreanComposing);
    Imm32::SetKeyboardLayout(korean ? Imm32::LANG_KOREAN : Imm32::LANG_ENGLISH_US);
    switch (step.Op) {
    case S::Start:
        Send(Session.Start());
        break;
    case S::Compose:
        Send(Session.Update(step.Text, step.Clauses, step.Cursor));
        break;
    case S::Result:
        Send(Session.Result(step.Text));
        // A result is followed by an end, so a committed result also closes the composition.
        Send(Session.End());
        break;
    case S::Cancel:
        // A cancel goes to whichever composition is open, and after it neither is open.
        Send(KoreanComposing ? Korean.Cancel() : Session.Cancel());
        KoreanComposing = false;
        break;
    case S::End:
        Send(Session.End());
        break;
    case S::OpenCandidates:
        Send(Session.OpenCandidates(step.Candidates, step.Selected));
        break;
    case S::SelectCandidate:
        Send(Session.SelectCandidate(step.Selected));
        break;
    case S::CloseCandidates:
        Send(Session.CloseCandidates());
        break;
    case S::KoreanKeys:
        for (char16_t jamo : step.Text)
            Send(Korean.Key(jamo));
        KoreanComposing = true;
        break;
    case S::KoreanEnd:
        Send(Korean.Finish());
        KoreanComposing = false;
        break;
    case S::None:
        break;
    }
}

void GMvRunnerInputMethod::Send(const std::vector<Imm32::WindowMessage>& messages)
{
    // Each message becomes one input-method event on the root, in the order Session or Korean
    // returned them.
    for (const Imm32::WindowMessage& m : messages)
        pRoot->HandleEvent(GMvEvent::InputMethod(m.Message, m.WParam, m.LParam, m.Window));
}

GMvEditTextCharacter* GMvRunnerInputMethod::ComposingField(GMvMovieRoot* movie) const
{
    GMvASCharacter* focused = movie->GetFocusedCharacter();
    // Returns the focused character only when it is a focused text field, and null otherwise.
    return IsFocusedTextField(focused, focused) ? static_cast<GMvEditTextCharacter*>(focused) : nullptr;
}

unsigned GMvRunnerInputMethod::HandleEvent(GMvMovieRoot* movie, const GMvEvent& event)
{
    // Events for other movies, sub-kind 1, or another window return 0. Every message handled in
    // the switch below returns 2.
    if (!IsManagedMovie(movie) || event.IMESubKind == 1 || event.IMEWindow != this)
        return 0;
    if ((Imm32::GetKeyboardLayout(0) & 0xFFFF) == Imm32::LANG_KOREAN) {
        GMvIMEMessage message;
        message.Message = event.IMEMessage;
        message.WParam = event.IMEWParam;
        message.LParam = event.IMELParam;
        message.Window = event.IMEWindow;
        return GMv_HandleIMEMessage(movie, movie->GetFocusedCharacter(), message);
    }
    // The GPtr keeps the field referenced while the message is handled.
    GPtr<GMvEditTextCharacter> field(ComposingField(movie));
    Imm32::HIMC context = Imm32::ImmGetContext(event.IMEWindow);
    switch (event.IMEMessage) {
    case Imm32::WM_IME_STARTCOMPOSITION:
        if (field) {
            const SPInt b = field->GetSelectionBeginIndex(), e = field->GetSelectionEndIndex();
            // A selected range is deleted before the composition string is made, so the
            // composition takes the selection's place.
            if (b != e)
                field->ReplaceText(u"", UPInt(b), UPInt(e), 0);
            field->CreateCompositionString();
            SetCompositionField(field);
        }
        break;
    case Imm32::WM_IME_COMPOSITION:
        // The result is committed before the new composition is shown, so one message that carries
        // both does both, in that order.
        if (field && (event.IMELParam & Imm32::GCS_RESULTSTR)) {
            const std::u16string result = GMv_ReadIMEResult(movie, context);
            field->CommitCompositionString(reinterpret_cast<const wchar16*>(result.c_str()), SPInt(result.size()));
        }
        if (field && (event.IMELParam & Imm32::GCS_COMPSTR))
            ShowComposition(field, context);
        else if (field && event.IMELParam == 0)
            field->ClearCompositionString();  // canceled
        break;
    case Imm32::WM_IME_ENDCOMPOSITION:
        if (field)
            field->ReleaseCompositionString();
        // The held field is cleared even when no field has the focus.
        SetCompositionField(nullptr);
        break;
    case Imm32::WM_IME_NOTIFY:
        if (event.IMEWParam == Imm32::IMN_OPENCANDIDATE || event.IMEWParam == Imm32::IMN_CHANGECANDIDATE)
            ReportCandidates(movie, context);
        else if (event.IMEWParam == Imm32::IMN_CLOSECANDIDATE && pReports)
            std::fprintf(pReports, "gmvrun: ime candidates closed\n");
        break;
    case Imm32::WM_IME_CHAR:
        break;  // the characters came with the result
    default:
        // The context is released on every path, including the unknown messages that return 0.
        Imm32::ImmReleaseContext(event.IMEWindow, context);
        return 0;
    }
    Imm32::ImmReleaseContext(event.IMEWindow, context);
    return 2;
}

void GMvRunnerInputMethod::ShowComposition(GMvEditTextCharacter* field, Imm32::HIMC context)
{
    const std::u16string text = ReadString(context, Imm32::GCS_COMPSTR);
    std::vector<uint32_t> starts = ReadClauses(context);
    const long cursorAnswer = Imm32::ImmGetCompositionStringW(context, Imm32::GCS_CURSORPOS, nullptr, 0);
    // A negative cursor answer puts the cursor at the end of the text.
    const uint32_t cursor = cursorAnswer < 0 ? uint32_t(text.size()) : uint32_t(cursorAnswer);
    // A negative position means no composition string exists yet, so a composition message that
    // arrives without a start message still shows.
    if (field->GetCompositionStringPosition() < 0)
        field->CreateCompositionString();
    field->SetCompositionStringText(reinterpret_cast<const wchar16*>(text.c_str()), SPInt(text.size()));
    // Ensures the first clause starts at 0: no starts becomes {0}, and {3} becomes {0, 3}.
    if (starts.empty() || starts[0] != 0)
        starts.insert(starts.begin(), 0);
    // One clause is input still being typed; of several, the one at the
    // cursor (the last one with the cursor at the end) is being converted.
    for (size_t i = 0; i < starts.size(); ++i) {
        // Offsets past the text are clamped, and empty clauses are skipped. For example, with text
        // "abcdef", starts {0,2,4} and cursor 6, the clauses are [0,2), [2,4) and [4,6). The last
        // one is the target, because the cursor and its end are both at 6, and the other two are
        // converted. A single clause is always Style_Composition.
        const uint32_t begin = std::min<uint32_t>(starts[i], uint32_t(text.size()));
        const uint32_t end = i + 1 < starts.size() ? std::min<uint32_t>(starts[i + 1], uint32_t(text.size()))
                                                   : uint32_t(text.size());
        if (end <= begin)
            continue;
        unsigned style = Style_Composition;
        if (starts.size() > 1) {
            const bool target = (cursor >= begin && cursor < end) || (cursor == text.size() && end == text.size());
            style = target ? Style_TargetClause : Style_Converted;
        }
        field->HighlightCompositionStringText(begin, end - begin, style);
    }
    field->SetCursorInCompositionString(cursor);
}

void GMvRunnerInputMethod::ReportCandidates(GMvMovieRoot* movie, Imm32::HIMC context)
{
    std::vector<std::u16string> candidates;
    uint32_t selected = 0;
    // Nothing is written without a report stream or when the context gives no candidate list.
    if (!pReports || !Imm32::ImmGetCandidateList(context, &candidates, &selected))
        return;
    std::string line = "gmvrun: ime candidates:";
    for (size_t i = 0; i < candidates.size(); ++i)
        line += i == selected ? " [" + Utf8(candidates[i]) + "]" : " " + Utf8(candidates[i]);
    // The candidate list movie (level 9999) shows them in the focused field's font.
    if (GMvSprite* list = movie->GetLevelMovie(9999))
        if (GMvFontManager* fonts = list->GetFontManager())
            if (GMvFontHandle* font = fonts->GetIMECandidateFont())
                line += std::string("; font \"") + font->GetFontResource()->GetName() + "\"";
    const GMvIMECandidateListStyle style = movie->GetIMECandidateListStyle();
    // The font size is added only when bit 0x040 of the style flags is set.
    if (style.Flags & 0x040)
        line += "; font size " + std::to_string(style.FontSize);
    std::fprintf(pReports, "%s\n", line.c_str());
}

void GMvRunnerInputMethod::OnFinalizeComposition()
{
    // The focus moves on: what is composed goes into the field as it stands.
    if (GMvASCharacter* held = GetCompositionField())
        if (held->GetObjectType() == GMvCharacter::Object_TextField)
            static_cast<GMvEditTextCharacter*>(held)->CommitCompositionString(nullptr, -1);
    // The messages Session.End() returns are not passed to Send.
    Session.End();
}
