/*
 * Simulates the system input-method layer in memory. Each window maps to one InputContext, created
 * the first time it is asked for and kept for the life of the process. Session operations write
 * composition, result, cursor and candidate state into that context and return the window messages
 * describing each change. The Imm* reading functions copy that state back out. The keyboard
 * language and the load error are process-wide atomics that the host sets and GetKeyboardLayout
 * and Load read.
 */
#include "Imm32.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace Imm32 {

struct InputContext
{
    std::u16string Composition;
    std::u16string Result;
    std::vector<uint32_t> Clauses;
    uint32_t Cursor = 0;
    std::vector<std::u16string> Candidates;
    uint32_t SelectedCandidate = 0;
};

namespace {

std::mutex ContextsLock;
// Contexts live as long as the process; the map owns them, so they go with it.
std::map<HWND, std::unique_ptr<InputContext>>& Contexts()
{
    static std::map<HWND, std::unique_ptr<InputContext>> contexts;
    return contexts;
}

std::atomic<uint16_t> CurrentLanguage{LANG_ENGLISH_US};
std::atomic<uint32_t> LoadError{0};

// Finds or creates the window's context under the lock; the pointer lasts as long as its map
// entry, and no function in this file erases entries.
InputContext* ContextOf(HWND window)
{
    std::lock_guard<std::mutex> lock(ContextsLock);
    std::unique_ptr<InputContext>& c = Contexts()[window];
    if (!c)
        c = std::make_unique<InputContext>();
    return c.get();
}

// Compares the handle with every owned context, so a handle that did not come from ImmGetContext
// is rejected before it is dereferenced.
bool IsContext(HIMC context)
{
    std::lock_guard<std::mutex> lock(ContextsLock);
    for (const auto& entry : Contexts())
        if (entry.second.get() == context)
            return true;
    return false;
}

// With no buffer this answers the bytes needed; otherwise it copies at most bufferBytes and
// answers the count copied, e.g. a 3-unit composition (6 bytes) into a 4-byte buffer gives 4.
long CopyOut(const void* data, uint32_t bytes, void* buffer, uint32_t bufferBytes)
{
    if (!buffer || bufferBytes == 0)
        return (long)bytes;
    const uint32_t n = bytes < bufferBytes ? bytes : bufferBytes;
    std::memcpy(buffer, data, n);
    return (long)n;
}

}  // namespace

HIMC ImmGetContext(HWND window) { return ContextOf(window); }

// The map owns every context, so releasing only checks the handle.
bool ImmReleaseContext(HWND, HIMC context) { return context != nullptr; }

long ImmGetCompositionStringW(HIMC context, uint32_t index, void* buffer, uint32_t bufferBytes)
{
    if (!context || !IsContext(context))
        return IMM_ERROR_GENERAL;
    switch (index) {
    case GCS_COMPSTR:
        // Sizes are in bytes: two per UTF-16 unit here, four per clause offset below.
        return CopyOut(context->Composition.data(), (uint32_t)(context->Composition.size() * 2), buffer, bufferBytes);
    case GCS_RESULTSTR:
        return CopyOut(context->Result.data(), (uint32_t)(context->Result.size() * 2), buffer, bufferBytes);
    case GCS_COMPCLAUSE:
        return CopyOut(context->Clauses.data(), (uint32_t)(context->Clauses.size() * 4), buffer, bufferBytes);
    case GCS_CURSORPOS:
        // The cursor is answered as the value itself, and the buffer is ignored.
        return (long)context->Cursor;
    default:
        return IMM_ERROR_NODATA;
    }
}

bool ImmGetCandidateList(HIMC context, std::vector<std::u16string>* candidates, uint32_t* selected)
{
    if (!context || !IsContext(context) || context->Candidates.empty())
        return false;
    if (candidates)
        *candidates = context->Candidates;
    if (selected)
        *selected = context->SelectedCandidate;
    return true;
}

uintptr_t GetKeyboardLayout(uint32_t)
{
    const uintptr_t lang = CurrentLanguage.load();
    // The language fills both 16-bit halves, e.g. 0x0412 gives 0x04120412; the thread argument is
    // ignored.
    return (lang << 16) | lang;
}

void SetKeyboardLayout(uint16_t language) { CurrentLanguage.store(language); }

uint32_t Load() { return LoadError.load(); }

void SetLoadError(uint32_t errorCode) { LoadError.store(errorCode); }

// ---- sessions -------------------------------------------------------------------------

Session::Session(HWND window) : Window(window) {}

Session::~Session() {}

std::vector<WindowMessage> Session::Start()
{
    // Only the composition is reset; Result and the candidates keep their values.
    Composing = true;
    InputContext* c = ContextOf(Window);
    c->Composition.clear();
    c->Clauses.clear();
    c->Cursor = 0;
    return {{WM_IME_STARTCOMPOSITION, 0, 0, Window}};
}

std::vector<WindowMessage> Session::Update(const std::u16string& text, const std::vector<uint32_t>& clauses,
                                           uint32_t cursor, bool singleCharacter)
{
    std::vector<WindowMessage> out;
    // An update with no session started begins one itself, so the window sees
    // WM_IME_STARTCOMPOSITION first.
    if (!Composing)
        out = Start();
    InputContext* c = ContextOf(Window);
    c->Composition = text;
    c->Clauses = clauses;
    // A cursor past the text is clamped to its length, e.g. 2 units with cursor 5 stores 2.
    c->Cursor = cursor > text.size() ? (uint32_t)text.size() : cursor;
    uintptr_t flags = GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS;
    if (singleCharacter)
        flags |= CS_INSERTCHAR | CS_NOMOVECARET;
    out.push_back({WM_IME_COMPOSITION, text.empty() ? 0u : (uintptr_t)text.back(), flags, Window});
    return out;
}

std::vector<WindowMessage> Session::Result(const std::u16string& text)
{
    std::vector<WindowMessage> out;
    if (!Composing)
        out = Start();
    InputContext* c = ContextOf(Window);
    c->Result = text;
    c->Composition.clear();
    c->Clauses.clear();
    c->Cursor = 0;
    out.push_back({WM_IME_COMPOSITION, text.empty() ? 0u : (uintptr_t)text.back(), GCS_RESULTSTR, Window});
    // Each UTF-16 unit becomes its own WM_IME_CHAR; the composition stays open until End.
    for (char16_t ch : text)
        out.push_back({WM_IME_CHAR, (uintptr_t)ch, 1, Window});
    return out;
}

std::vector<WindowMessage> Session::Cancel()
{
    if (!Composing)
        return {};
    InputContext* c = ContextOf(Window);
    c->Composition.clear();
    c->Clauses.clear();
    c->Cursor = 0;
    // Flags 0 follow the emptied composition, ahead of End's message.
    std::vector<WindowMessage> out{{WM_IME_COMPOSITION, 0, 0, Window}};
    for (const WindowMessage& m : End())
        out.push_back(m);
    return out;
}

std::vector<WindowMessage> Session::End()
{
    if (!Composing)
        return {};
    // Cleared here, so a second End or Cancel sends nothing.
    Composing = false;
    return {{WM_IME_ENDCOMPOSITION, 0, 0, Window}};
}

std::vector<WindowMessage> Session::OpenCandidates(const std::vector<std::u16string>& candidates, uint32_t selected)
{
    InputContext* c = ContextOf(Window);
    c->Candidates = candidates;
    // An out-of-range selection falls back to the first candidate.
    c->SelectedCandidate = selected < candidates.size() ? selected : 0;
    return {{WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, Window}};
}

std::vector<WindowMessage> Session::SelectCandidate(uint32_t selected)
{
    InputContext* c = ContextOf(Window);
    // An out-of-range index keeps the previous selection but still notifies.
    if (selected < c->Candidates.size())
        c->SelectedCandidate = selected;
    return {{WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1, Window}};
}

std::vector<WindowMessage> Session::CloseCandidates()
{
    // An empty list makes ImmGetCandidateList answer false.
    ContextOf(Window)->Candidates.clear();
    return {{WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1, Window}};
}

}  // namespace Imm32
