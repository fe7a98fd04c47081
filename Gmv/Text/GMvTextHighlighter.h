// GMvTextHighlighter: the highlighted ranges of a document view's text (the
// selection, the overwrite block at the cursor, the clauses of an
// input-method composition and any range a caller adds), each with a
// background colour, a text colour and an underline.
//
// Records are kept in one array sorted by id; a higher id wins where two
// records style the same character. While a composition string is shown at
// one document position without being part of the document, every record
// also has an adjusted range in displayed positions
// (UpdateAdjustedPositions); the iterators read the adjusted ranges.
// Pointers to records stay valid only until the next insertion or removal.
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GTypes.h"

struct GMvTextHighlightStyle
{
    enum FlagBits : UByte
    {
        UnderlineMask = 0x07,
        Flag_Background = 0x08,
        Flag_TextColor = 0x10,
        Flag_UnderlineColor = 0x20,
    };
    enum UnderlineStyle : UByte
    {
        Underline_None = 0, Underline_Single = 1, Underline_Thick = 2, Underline_Dotted = 3,
        Underline_DitheredSingle = 4, Underline_DitheredThick = 5,
    };

    UInt32 BackgroundColor = 0;
    UInt32 TextColor = 0;
    UInt32 UnderlineColor = 0;
    UByte Flags = 0;

    unsigned GetUnderlineStyle() const { return Flags & UnderlineMask; }
    void SetUnderlineStyle(unsigned s) { Flags = (UByte)((Flags & ~UnderlineMask) | (s & UnderlineMask)); }
    bool HasBackground() const { return (Flags & Flag_Background) != 0; }
    bool HasTextColor() const { return (Flags & Flag_TextColor) != 0; }
    bool HasUnderlineColor() const { return (Flags & Flag_UnderlineColor) != 0; }
    void SetBackground(UInt32 c) { BackgroundColor = c; Flags |= Flag_Background; }
    void SetTextColor(UInt32 c) { TextColor = c; Flags |= Flag_TextColor; }
    void SetUnderlineColor(UInt32 c) { UnderlineColor = c; Flags |= Flag_UnderlineColor; }
    // Lays the other style's set parts over this one.
    void Merge(const GMvTextHighlightStyle& other);
    bool operator==(const GMvTextHighlightStyle& o) const;
    bool operator!=(const GMvTextHighlightStyle& o) const { return !(*this == o); }
};

struct GMvTextHighlightRecord
{
    enum : UInt32 { NoPos = 0xFFFFFFFFu };
    enum : SInt32 { SelectionId = 0x7FFFFFFF, WideCursorId = 0x7FFFFFFE };

    UInt32 Start = NoPos;
    UInt32 Length = 0;
    SInt32 Offset = -1;        // >= 0: a clause, starting this far into the composition
    UInt32 AdjStart = 0;
    UInt32 AdjLength = 0;
    SInt32 Id = 0;
    GMvTextHighlightStyle Style;

    UInt32 AdjEnd() const { return AdjStart + AdjLength; }
    bool ContainsAdjusted(UInt32 pos) const { return AdjLength != 0 && pos >= AdjStart && pos < AdjEnd(); }
    void Reset() { *this = GMvTextHighlightRecord(); }
};

class GMvTextHighlighter;

// The style at each displayed position, for a walk over glyphs.
class GMvTextHighlightPosIterator
{
public:
    GMvTextHighlightPosIterator(const GMvTextHighlighter* h, UInt32 start, UInt32 end);
    bool IsFinished() const { return CurPos >= EndPos; }
    void Advance(UInt32 n);
    const GMvTextHighlightRecord& GetCurrent() const { return Current; }
    UInt32 GetPos() const { return CurPos; }

private:
    void Compute();
    const GMvTextHighlighter* pHighlighter;
    UInt32 CurPos;
    UInt32 EndPos;
    GMvTextHighlightRecord Current;
};

// The maximal ranges over which the set of covering records stays the same.
class GMvTextHighlightRangeIterator
{
public:
    GMvTextHighlightRangeIterator(const GMvTextHighlighter* h, UInt32 start, UByte styleMask = 0xFF);
    bool IsFinished() const;
    GMvTextHighlightRecord GetCurrent() const { return Current; }
    void Next();

private:
    UInt32 FindNext();
    const GMvTextHighlighter* pHighlighter;
    UInt32 CurPos;
    GMvTextHighlightRecord Current;
    UByte Mask;
};

class GMvTextHighlighter
{
public:
    GMvTextHighlighter() = default;
    GMvTextHighlighter(const GMvTextHighlighter&) = delete;
    GMvTextHighlighter& operator=(const GMvTextHighlighter&) = delete;

    GMvTextHighlightRecord* GetHighlight(SInt32 id);
    const GMvTextHighlightRecord* GetHighlight(SInt32 id) const { return const_cast<GMvTextHighlighter*>(this)->GetHighlight(id); }
    // Null, and nothing inserted, when a record has that id already.
    GMvTextHighlightRecord* AddHighlight(const GMvTextHighlightRecord& record);
    // Stores the record under a fresh id.
    GMvTextHighlightRecord* CreateNewHighlight(const GMvTextHighlightRecord& record);
    bool FreeHighlight(SInt32 id);
    // Some record underlines (cached until the records change).
    bool HasUnderlineHighlight() const;

    // The composition shown at position with length characters (length 0: none).
    void UpdateAdjustedPositions(UInt32 compositionPos, UInt32 compositionLength);
    GMvTextHighlightPosIterator GetPosIterator(UInt32 start, UInt32 end) const { return GMvTextHighlightPosIterator(this, start, end); }
    GMvTextHighlightRangeIterator GetRangeIterator(UInt32 start, UByte mask = 0xFF) const { return GMvTextHighlightRangeIterator(this, start, mask); }

    // A record was changed in place by its owner.
    void Invalidate() { Valid = false; UnderlineCache = 0; }
    bool IsValid() const { return Valid; }
    void SetValid() { Valid = true; }

    UPInt GetCount() const { return Records.GetSize(); }
    const GMvTextHighlightRecord& GetRecord(UPInt i) const { return Records[i]; }
    UPInt GetCapacity() const { return Records.GetCapacity(); }
    UInt32 GetCorrectionPos() const { return CorrectionPos; }
    UInt32 GetCorrectionLength() const { return CorrectionLength; }

private:
    UPInt FindInsertIndex(SInt32 id) const;
    GMvTextHighlightRecord* InsertAt(UPInt index, const GMvTextHighlightRecord& record);

    garray<GMvTextHighlightRecord> Records;  // sorted by id
    SInt32 LastId = 0;
    UInt32 CorrectionPos = 0;
    UInt32 CorrectionLength = 0;
    bool Valid = false;
    mutable UByte UnderlineCache = 0;  // 0 not known, 1 some record underlines, 0xFF none
};
