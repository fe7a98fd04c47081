// GMvTextParagraph: one paragraph of styled text: its UTF-16 characters
// (with its end character, or a closing NUL for the last paragraph), its
// interned paragraph format and a sorted list of format runs mapping
// character ranges to interned character formats. Runs never overlap and
// are never empty; characters between runs have no format of their own.
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GNewOverrideBase.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Text/GMvTextAllocator.h"

class GMvTextParagraph : public GNewOverrideBase
{
public:
    struct Run
    {
        SInt32 Start;
        SInt32 Length;
        GPtr<GMvTextFormat> Format;
        SInt32 End() const { return Start + Length; }
    };

    // A run or a stretch between runs (null format), in text order.
    struct Segment
    {
        UInt32 Start;
        UInt32 Length;
        GMvTextFormat* Format;
    };

    explicit GMvTextParagraph(GMvTextAllocator* allocator);
    // A copy with the same characters, runs and format and a fresh id.
    GMvTextParagraph(const GMvTextParagraph& source, GMvTextAllocator* allocator);
    ~GMvTextParagraph();
    GMvTextParagraph(const GMvTextParagraph&) = delete;
    GMvTextParagraph& operator=(const GMvTextParagraph&) = delete;

    // ---- text
    const wchar16* GetText() const { return pText; }
    // Stored characters, the closing NUL included.
    UInt32 GetSize() const { return Size; }
    // Characters of the text: the size less a closing NUL.
    UInt32 GetLength() const { return (Size > 0 && pText[Size - 1] == 0) ? Size - 1 : Size; }
    bool HasTerminator() const { return Size > 0 && pText[Size - 1] == 0; }
    wchar16 GetCharAt(UInt32 i) const { return i < Size ? pText[i] : 0; }

    // Inserts n characters at pos (n -1: up to the first 0) into the run
    // that holds pos; with a format, that very pointer covers them.
    void InsertText(const wchar16* text, UInt32 pos, SPInt n, GMvTextFormat* format = nullptr);
    // Removes [start, end) (end -1: to the end, NUL included).
    void Remove(UInt32 start, SPInt end);
    // Inserts n characters of source at destPos, each with its source format.
    void Copy(const GMvTextParagraph& source, UInt32 sourcePos, UInt32 destPos, UInt32 n);
    // Appends a NUL unless the last character is one; a paragraph without
    // runs then gets its NUL covered by the interned format.
    void EnsureTerminator(const GMvTextFormat* format);
    void RemoveTerminator();

    // ---- formats
    GMvTextParagraphFormat* GetFormat() const { return pFormat; }
    // Merges the given format over the current one (or takes it) and interns it.
    void SetFormat(const GMvTextParagraphFormat& format);
    // Stores an interned format as it is.
    void SetFormatPtr(GMvTextParagraphFormat* interned);
    // Every run and gap of [start, end) (end -1: to the end, NUL included)
    // gets the interned merge of its format with the given one.
    void ApplyTextFormat(const GMvTextFormat& format, UInt32 start, SPInt end);
    // A fresh format: the first run format in [start, end) intersected with
    // each further one; null when the range holds no run.
    bool GetTextFormat(GMvTextFormat* out, UInt32 start, UInt32 end) const;
    // The format of the run holding pos, or null.
    GMvTextFormat* GetTextFormatPtr(UInt32 pos) const;

    // ---- runs
    const garray<Run>& GetRuns() const { return Runs; }
    void ExtendRuns(UInt32 pos, UInt32 n);
    void PutRun(UInt32 pos, UInt32 n, GMvTextFormat* format);
    void CutRuns(UInt32 pos, UInt32 n);
    // Runs and gaps from 0 to the stored size.
    template <class F>
    void ForEachSegment(F f, UInt32 from = 0, UInt32 to = ~0u) const;

    // ---- identity
    UInt32 GetStartPos() const { return StartPos; }
    void SetStartPos(UInt32 pos) { StartPos = pos; }
    UInt32 GetParagraphId() const { return ParagraphId; }
    UInt32 GetChangeCount() const { return ChangeCount; }
    void MarkChanged() { ++ChangeCount; }
    GMvTextAllocator* GetAllocator() const { return pAllocator; }

private:
    bool Reserve(UInt32 size);
    // Index of the first run that ends after pos (Runs.size() when none).
    UPInt FindRunAfter(UInt32 pos) const;
    void SplitRunAt(UInt32 pos);
    void MergeRunsAround(UPInt index);

    GMvTextAllocator* pAllocator;  // the styled text's, not counted
    wchar16* pText = nullptr;
    UInt32 Size = 0;
    UInt32 Capacity = 0;
    GPtr<GMvTextParagraphFormat> pFormat;
    garray<Run> Runs;
    UInt32 StartPos = 0;
    UInt32 ParagraphId;
    UInt32 ChangeCount = 0;
};

template <class F>
void GMvTextParagraph::ForEachSegment(F f, UInt32 from, UInt32 to) const
{
    if (to > Size)
        to = Size;
    UInt32 pos = from;
    for (UPInt i = FindRunAfter(from); pos < to; ++i) {
        if (i >= Runs.GetSize()) {
            f(Segment{pos, to - pos, nullptr});
            return;
        }
        const Run& r = Runs[i];
        UInt32 rs = (UInt32)r.Start, re = (UInt32)r.End();
        if (rs > pos) {
            UInt32 gapEnd = rs < to ? rs : to;
            f(Segment{pos, gapEnd - pos, nullptr});
            pos = gapEnd;
            if (pos >= to)
                return;
        }
        UInt32 segEnd = re < to ? re : to;
        f(Segment{pos, segEnd - pos, r.Format.GetPtr()});
        pos = segEnd;
    }
}
