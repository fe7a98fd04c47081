// The input-method layer: what the movie player's built-in input-method
// handler asks of the system (the input context of a window, its
// composition and result strings, the keyboard layout of the thread), and
// the host side that fills it: a composition session per window that
// produces the window messages an input method sends (start, update with
// clauses and cursor, result, cancel, end, candidate list). Tests and the
// host drive sessions; the player only reads.
//
// Strings are UTF-16. Sizes that the reading calls report are in bytes,
// as the player expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Imm32 {

typedef void* HWND;
struct InputContext;
typedef InputContext* HIMC;

enum Message : uint32_t
{
    WM_IME_STARTCOMPOSITION = 0x010D,
    WM_IME_ENDCOMPOSITION = 0x010E,
    WM_IME_COMPOSITION = 0x010F,
    WM_IME_NOTIFY = 0x0282,
    WM_IME_CHAR = 0x0286,
};
// Second parameter of WM_IME_COMPOSITION: what changed.
enum CompositionFlags : uint32_t
{
    GCS_COMPSTR = 0x0008,
    GCS_COMPATTR = 0x0010,
    GCS_COMPCLAUSE = 0x0020,
    GCS_CURSORPOS = 0x0080,
    GCS_RESULTSTR = 0x0800,
    CS_INSERTCHAR = 0x2000,
    CS_NOMOVECARET = 0x4000,
};
// First parameter of WM_IME_NOTIFY.
enum Notify : uint32_t { IMN_CHANGECANDIDATE = 0x0003, IMN_CLOSECANDIDATE = 0x0004, IMN_OPENCANDIDATE = 0x0005 };
enum Error : long { IMM_ERROR_NODATA = -1, IMM_ERROR_GENERAL = -2 };
enum Language : uint16_t { LANG_KOREAN = 0x0412, LANG_ENGLISH_US = 0x0409 };

// ---- what the player calls
// Reaches the layer's entry points: 0 when they are there, else the
// system's error code for the failed load.
uint32_t Load();
HIMC ImmGetContext(HWND window);
// index GCS_COMPSTR, GCS_RESULTSTR, GCS_CURSORPOS or GCS_COMPCLAUSE: with a
// null buffer or a zero size the size in bytes the answer needs; else the
// bytes copied (never more than bufferBytes). GCS_CURSORPOS answers the
// cursor itself. IMM_ERROR_* on a bad context or index.
long ImmGetCompositionStringW(HIMC context, uint32_t index, void* buffer, uint32_t bufferBytes);
bool ImmReleaseContext(HWND window, HIMC context);
// The low 16 bits are the language of the calling thread's input method.
uintptr_t GetKeyboardLayout(uint32_t thread);
// The candidates of the window's composition and the selected one.
bool ImmGetCandidateList(HIMC context, std::vector<std::u16string>* candidates, uint32_t* selected);

// ---- what the host (or a test) drives
void SetKeyboardLayout(uint16_t language);
// Makes the layer absent (Load answers the error code) or, with 0, present.
void SetLoadError(uint32_t errorCode);

struct WindowMessage
{
    uint32_t Message;
    uintptr_t WParam;
    uintptr_t LParam;
    HWND Window;
};

// The composition of one window; each operation returns the messages the
// window receives for it, in order.
class Session
{
public:
    explicit Session(HWND window);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::vector<WindowMessage> Start();
    // The text being composed, the start offsets of its clauses and the
    // cursor. singleCharacter: the composing character is shown over the
    // cursor (CS_INSERTCHAR | CS_NOMOVECARET), as the Korean method does.
    std::vector<WindowMessage> Update(const std::u16string& text, const std::vector<uint32_t>& clauses,
                                      uint32_t cursor, bool singleCharacter = false);
    // The text is final: a result message, then one WM_IME_CHAR per unit.
    std::vector<WindowMessage> Result(const std::u16string& text);
    std::vector<WindowMessage> Cancel();
    std::vector<WindowMessage> End();
    std::vector<WindowMessage> OpenCandidates(const std::vector<std::u16string>& candidates, uint32_t selected);
    std::vector<WindowMessage> SelectCandidate(uint32_t selected);
    std::vector<WindowMessage> CloseCandidates();
    bool IsComposing() const { return Composing; }

private:
    HWND Window;
    bool Composing = false;
};

// Korean (two-set layout) syllable building from compatibility jamo
// (U+3131-U+3163): leading consonant, vowel and final consonant, with the
// compound vowels and finals, a final that moves on to the next syllable
// when a vowel follows, and a compound final that splits for it.
class HangulComposer
{
public:
    struct Step
    {
        std::u16string Committed;  // syllables that are done
        char16_t Composing = 0;    // the syllable under construction, 0: none
    };
    // One jamo; any other character commits what is composed and itself.
    Step Feed(char16_t ch);
    // Commits the syllable under construction.
    std::u16string Flush();
    char16_t GetComposing() const;

private:
    std::u16string Commit();
    int Lead = -1, Vowel = -1, Tail = 0;
};

// A Korean input method on a window: jamo in, window messages out.
class KoreanInputMethod
{
public:
    explicit KoreanInputMethod(HWND window) : Messages(window) {}
    std::vector<WindowMessage> Key(char16_t jamo);
    // Ends the composition, committing the syllable under construction.
    std::vector<WindowMessage> Finish();
    // Drops the syllable under construction.
    std::vector<WindowMessage> Cancel();

private:
    Session Messages;
    HangulComposer Composer;
};

}  // namespace Imm32
