// GMvCompactedFont: reads a font in the compact font format in place:
// glyph and kerning lookups by binary search over the block, outlines
// decoded on request. Every read is checked against the block: a table or
// an outline that runs past the end is cut where the data ends.
//
// The glyph table is in glyph order, which a movie's font need not give in
// ascending codes; for such a table the codes are sorted aside once, when
// the header is read, so that every glyph is found as in the plain font
// (where a code given twice names its last glyph).
#pragma once

#include "Gmv/Kernel/GString.h"
#include "Gmv/Text/GMvCompactFontFormat.h"

#include <vector>

class GMvCompactedFont
{
public:
    // Receives a decoded outline in nominal units (y down), contour by contour.
    class OutlineSink
    {
    public:
        virtual ~OutlineSink() {}
        virtual void MoveTo(SInt32 x, SInt32 y) = 0;
        virtual void LineTo(SInt32 x, SInt32 y) = 0;
        virtual void QuadTo(SInt32 cx, SInt32 cy, SInt32 ax, SInt32 ay) = 0;
        // The contour that MoveTo began ends (it closes back to its start).
        virtual void EndContour() = 0;
    };

    // Edges decoded for one glyph at most (shared contours count each time).
    enum { MaxEdgesPerGlyph = 65536 };

    GMvCompactedFont() = default;
    explicit GMvCompactedFont(const GMvCompactFont::Reader& block) : Block(block) {}
    void SetBlock(const GMvCompactFont::Reader& block) { Block = block; }

    // Reads the header at offset; the bytes from there to the end of the
    // kerning table, or 0 when the block is too short for a header. Tables
    // claiming more entries than the block holds are cut.
    UPInt ReadHeader(UPInt offset);
    // True when ReadHeader had to cut a table or the header was missing.
    bool IsTruncated() const { return Truncated; }

    const char* GetName() const { return Name.ToCStr(); }
    UInt32 GetFlags() const { return Flags; }
    UInt32 GetNominalSize() const { return NominalSize; }
    SInt32 GetAscent() const { return Ascent; }
    SInt32 GetDescent() const { return Descent; }
    SInt32 GetLeading() const { return Leading; }
    UInt32 GetNumGlyphs() const { return NumGlyphs; }
    UInt32 GetNumKerningPairs() const { return NumKerningPairs; }

    // Glyph index of a code, or -1.
    int GetGlyphIndex(UInt16 code) const;
    UInt16 GetGlyphCode(unsigned index) const;
    // Advance in nominal units (stored as an unsigned 16-bit value).
    UInt32 GetAdvance(unsigned index) const;
    // Adjustment in nominal units, 0 when the pair is not in the table.
    SInt32 GetKerningAdjustment(UInt16 code1, UInt16 code2) const;
    // The record's bounds; false when the record cannot be read.
    bool GetGlyphBounds(unsigned index, SInt32* xMin, SInt32* yMin, SInt32* xMax, SInt32* yMax) const;
    // Decodes the outline; the number of edges given to the sink (0: none,
    // or the record is broken).
    unsigned DecodeGlyph(unsigned index, OutlineSink* sink) const;
    // "0x20-0x7e, 0xa0, ..." of the codes present.
    GString GetCharRanges() const;

private:
    UInt32 GetRecordPosition(unsigned index) const;
    // Fills CodeOrder when the table's codes do not strictly ascend.
    void SortCodesIfNeeded();
    bool DecodeEdges(UPInt* pos, UInt32 count, SInt32* x, SInt32* y, OutlineSink* sink, unsigned* budget) const;

    GMvCompactFont::Reader Block = GMvCompactFont::Reader::Empty();
    GString Name;
    UInt32 Flags = 0;
    UInt32 NominalSize = 0;
    SInt32 Ascent = 0, Descent = 0, Leading = 0;
    UInt32 NumGlyphs = 0;
    UPInt GlyphTableOffset = 0;
    UInt32 NumKerningPairs = 0;
    UPInt KerningTableOffset = 0;
    bool Truncated = false;
    // (code << 32 | glyph index) sorted, for a table out of code order;
    // empty when the table itself can be searched.
    std::vector<UInt64> CodeOrder;
};

// Prints sorted code runs as the missing-glyph diagnostics show them:
// merged ranges "0x%x" / "0x%x-0x%x" joined by ", ", at most five, then
// " (truncated)".
struct GMvCodeRun { UInt32 First, Last; };
GString GMv_FormatCharRanges(GMvCodeRun* runs, UPInt count);
