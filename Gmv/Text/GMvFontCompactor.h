// GMvFontCompactor: writes one font in the compact font format
// (GMvCompactFontFormat.h) at the end of a paged byte vector. Contours are
// normalised (closing duplicates dropped, started at their lowest point) so
// that translated copies of a contour write the same edges; with sharing on,
// an identical contour or glyph record is written once and referred to.
//
// Calling order: StartFont; for every glyph StartGlyph, MoveTo / LineTo /
// QuadTo, EndGlyph; SetGlyphCode for every glyph; with a layout
// SetFontMetrics, SetGlyphAdvance and AddKerningPair; EndFont. Values are
// integers in nominal units; wider values are cut to their coding.
#pragma once

#include "Gmv/Kernel/GPodVector.h"
#include "Gmv/Kernel/GRefCount.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

typedef GPodBVector<UByte, 12, 256> GMvCompactFontData;

class GMvFontCompactor : public GRefCountBase<GMvFontCompactor>
{
public:
    explicit GMvFontCompactor(GMvCompactFontData* data);
    ~GMvFontCompactor() override;

    void StartFont(const char* name, UInt32 flags, UInt32 nominalSize, SInt32 ascent = 0, SInt32 descent = 0,
                   SInt32 leading = 0);
    void StartGlyph();
    void MoveTo(SInt32 x, SInt32 y);
    void LineTo(SInt32 x, SInt32 y);
    void QuadTo(SInt32 cx, SInt32 cy, SInt32 ax, SInt32 ay);
    // Writes the glyph; returns its index.
    unsigned EndGlyph(bool share);
    void SetFontMetrics(SInt32 ascent, SInt32 descent, SInt32 leading);
    void SetGlyphCode(unsigned glyphIndex, UInt16 code);
    void SetGlyphAdvance(unsigned glyphIndex, SInt32 advance);
    // Kept only when both codes were given to glyphs.
    void AddKerningPair(UInt16 code1, UInt16 code2, SInt32 adjustment);
    void EndFont();

    unsigned GetGlyphCount() const { return GlyphCount; }

private:
    struct Point
    {
        SInt32 X, Y;
        bool Curve;  // control point or anchor of a curve
        bool operator==(const Point& o) const { return X == o.X && Y == o.Y; }
    };
    struct Contour { UPInt First, Count; };
    struct GlyphEntry { UInt16 Code; UInt16 Advance; UInt32 Position; };
    struct KerningPair { UInt16 Code1, Code2; SInt32 Adjustment; };
    struct Stored { UInt32 Position, Length; };

    void FinishContour();
    void WriteBounds();
    // Writes one contour; true when it was new (not shared).
    bool WriteContour(const Contour& c, bool share);
    UInt32 HashBytes(UPInt from, UPInt to) const;
    bool SameBytes(UPInt a, UPInt b, UPInt length) const;
    void CutBackTo(UPInt size);
    void PutUInt16At(UPInt pos, UInt32 v);
    void PutUInt32At(UPInt pos, UInt32 v);

    GMvCompactFontData* pData;
    std::unordered_multimap<UInt32, Stored> Contours_;
    std::unordered_multimap<UInt32, Stored> Records;
    std::vector<Point> Points;
    std::vector<Contour> GlyphContours;
    std::vector<Point> Scratch;
    std::unordered_set<UInt16> Codes;
    std::vector<GlyphEntry> Glyphs;
    std::vector<KerningPair> Kerning;
    UPInt HeaderPos = 0;
    UInt32 GlyphCount = 0;
    UInt32 GlyphDataSize = 0;
    UPInt CountPos = 0;
};
