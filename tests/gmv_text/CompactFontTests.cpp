/*
 * Checks the compact font format in both directions. GMvFontCompactor takes a font's metrics,
 * glyph outlines, codes, advances and kerning pairs and writes them into a GMvCompactFontData
 * block. GMvCompactedFont, given a Reader over that block and its header read, answers glyph
 * lookups, bounds, metrics and kerning, and replays outlines into an OutlineSink. CompactFont
 * fixes the order of calls: StartFont, the glyphs, codes, advances, kerning pairs, EndFont, then
 * SetBlock and ReadHeader(0). Other tests check the integer and edge codings alone, how paths are
 * normalised, cleaned and shared, and that blocks cut at any length are read only up to their end.
 */
#include "Gmv/Text/GMvCompactedFont.h"
#include "Gmv/Text/GMvFontCompactor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives the Write functions a PushBack target and keeps the written bytes in a vector for
// comparison.
struct ByteSink
{
    std::vector<UByte> Bytes;
    void PushBack(UByte b) { Bytes.push_back(b); }
};

// Records a decoded outline as text: "M x y", "L x y", "Q cx cy ax ay", "E".
class OutlineText : public GMvCompactedFont::OutlineSink
{
public:
    void MoveTo(SInt32 x, SInt32 y) override { Add("M", {x, y}); }
    void LineTo(SInt32 x, SInt32 y) override { Add("L", {x, y}); }
    void QuadTo(SInt32 cx, SInt32 cy, SInt32 ax, SInt32 ay) override { Add("Q", {cx, cy, ax, ay}); }
    // EndContour adds E; with no coordinates, so each contour in Text ends in E;, and a glyph with
    // no contours gives an empty string.
    void EndContour() override { Text += "E;"; }
    std::string Text;

private:
    // Appends the op letter, each value after a space, and a semicolon: QuadTo(1, 2, 3, 4) becomes
    // "Q 1 2 3 4;".
    void Add(const char* op, std::initializer_list<SInt32> v)
    {
        Text += op;
        for (SInt32 n : v)
            Text += " " + std::to_string(n);
        Text += ";";
    }
};

// A font of glyphs given as functions over a compactor.
struct CompactFont
{
    // Written by the compactor in Build, then read by Font through a Reader over it.
    GMvCompactFontData Data;
    GMvCompactedFont Font;

    // Build runs the glyph callback before the per-glyph settings, so glyph i, in callback order,
    // gets codes[i] and advance 500 + i. The nominal size 1024, ascent 900 and leading 20 passed
    // here are read back in LookupsMetricsAndKerning. Font reads the header at offset 0 only after
    // EndFont has finished the block.
    template <class Glyphs>
    void Build(Glyphs glyphs, bool share, std::vector<UInt16> codes)
    {
        GMvFontCompactor c(&Data);
        c.StartFont("Test", 0x2000, 1024, 900, 100, 20);
        glyphs(c);
        for (unsigned i = 0; i < codes.size(); ++i)
            c.SetGlyphCode(i, codes[i]);
        for (unsigned i = 0; i < codes.size(); ++i)
            c.SetGlyphAdvance(i, 500 + i);
        c.AddKerningPair('B', 'A', -30);
        c.AddKerningPair('A', 'B', -20);
        c.AddKerningPair('A', 'Z', -99);  // no glyph has Z
        c.EndFont();
        Font.SetBlock(GMvCompactFont::Reader::Over(Data));
        Font.ReadHeader(0);
    }
    // Decodes into a fresh OutlineText, so the string holds glyph i alone.
    std::string Outline(unsigned i)
    {
        OutlineText t;
        Font.DecodeGlyph(i, &t);
        return t.Text;
    }
};

// Every contour built from this is a translation of every other one, which the sharing tests
// depend on.
void Square(GMvFontCompactor& c, SInt32 x, SInt32 y)
{
    c.MoveTo(x, y);
    c.LineTo(x + 100, y);
    c.LineTo(x + 100, y + 100);
    c.LineTo(x, y + 100);
    c.LineTo(x, y);  // ends on its start: the closing edge is implicit
}

// kind selects the coding: 0 is signed 15-bit, 1 unsigned 15-bit, 2 unsigned 30-bit. The expected
// bytes put a length tag in the low bits of a little-endian value. For example, 63 is 63 << 1 =
// 0x7E in one byte, 128 as UInt15 is 128 << 1 | 1 = 0x0101, and 16384 as UInt30 is 16384 << 2 | 2
// = 0x010002 in three bytes.
TEST(GMvCompactFontFormat, IntegerCodings)
{
    struct Case { int kind; SInt32 v; std::vector<UByte> bytes; } cases[] = {
        {0, -64, {0x80}}, {0, 63, {0x7E}}, {0, -65, {0x7F, 0xFF}}, {0, 16383, {0xFF, 0x7F}},
        {1, 127, {0xFE}}, {1, 128, {0x01, 0x01}},
        {2, 63, {0xFC}}, {2, 64, {0x01, 0x01}}, {2, 16383, {0xFD, 0xFF}}, {2, 16384, {0x02, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        ByteSink s;
        if (c.kind == 0)
            GMvCompactFont::WriteSInt15(s, c.v);
        else if (c.kind == 1)
            GMvCompactFont::WriteUInt15(s, (UInt32)c.v);
        else
            GMvCompactFont::WriteUInt30(s, (UInt32)c.v);
        EXPECT_EQ(s.Bytes, c.bytes) << c.kind << " " << c.v;
        // Each case is read back from a block holding exactly its bytes, and pos must land on the
        // block's end.
        GPodVector<UByte> block;
        for (UByte b : s.Bytes)
            block.PushBack(b);
        GMvCompactFont::Reader r = GMvCompactFont::Reader::Over(block);
        UPInt pos = 0;
        SInt32 sv = 0;
        UInt32 uv = 0;
        bool ok = c.kind == 0 ? r.ReadSInt15(&pos, &sv) : c.kind == 1 ? r.ReadUInt15(&pos, &uv) : r.ReadUInt30(&pos, &uv);
        EXPECT_TRUE(ok);
        EXPECT_EQ(c.kind == 0 ? sv : (SInt32)uv, c.v);
        EXPECT_EQ(pos, s.Bytes.size());
        // One byte short reads nothing.
        block.PopBack();
        r = GMvCompactFont::Reader::Over(block);
        pos = 0;
        // After the pop a one-byte case leaves an empty block, and that read is not checked.
        if (s.Bytes.size() > 1) {
            EXPECT_FALSE(c.kind == 0 ? r.ReadSInt15(&pos, &sv) : c.kind == 1 ? r.ReadUInt15(&pos, &uv) : r.ReadUInt30(&pos, &uv));
        }
    }
}

// The low four bits of the first byte name the edge kind, and each case fixes the kind and length
// the encoder must choose. (31, -32) fits kind 4 in 2 bytes, while (32, -32) moves to kind 5 and 3
// bytes. A line with zero y uses kind 0 or 1, and one with zero x uses kind 2 or 3.
TEST(GMvCompactFontFormat, EdgeKindsUseTheSmallestWidth)
{
    using GMvCompactFont::Edge;
    struct Case { Edge e; unsigned kind; unsigned bytes; } cases[] = {
        {{Edge::Line, {31, -32}}, 4, 2}, {{Edge::Line, {32, -32}}, 5, 3},
        {{Edge::Line, {2047, 0}}, 0, 2}, {{Edge::Line, {2048, 0}}, 1, 3},
        {{Edge::Line, {0, -2048}}, 2, 2}, {{Edge::Line, {0, 300000}}, 3, 3},
        {{Edge::Line, {100000, 5}}, 7, 5},
        {{Edge::Curve, {15, -16, 3, 4}}, 8, 3}, {{Edge::Curve, {16, 0, 0, 0}}, 9, 4},
        {{Edge::Curve, {-65536, 65535, 0, 1}}, 14, 9}, {{Edge::Curve, {70000, 0, 0, 0}}, 15, 10},
    };
    for (const Case& c : cases) {
        // Ten bytes hold the largest encoding in the table, kind 15.
        UByte buf[10];
        unsigned n = GMvCompactFont::EncodeEdge(c.e, buf);
        EXPECT_EQ(n, c.bytes);
        EXPECT_EQ(buf[0] & 15u, c.kind);
        Edge back;
        // DecodeEdge returns the number of bytes it consumed. Given one byte fewer than the
        // encoding, it returns 0.
        EXPECT_EQ(GMvCompactFont::DecodeEdge(buf, n, &back), n);
        EXPECT_EQ(back.Kind, c.e.Kind);
        // Lines carry two values and curves four, so only those are compared.
        for (int i = 0; i < (c.e.Kind == Edge::Curve ? 4 : 2); ++i)
            EXPECT_EQ(back.V[i], c.e.V[i]) << c.kind;
        EXPECT_EQ(GMvCompactFont::DecodeEdge(buf, n - 1, &back), 0u);
    }
}

// WriteSInt15 clamps to -16384..16383 instead of wrapping. The compactor does the same to outline
// coordinates, control points included.
TEST(GMvFontCompactor, CoordinatesSaturateToFifteenBits)
{
    for (SInt32 v : {100000, -100000}) {
        ByteSink s;
        GMvCompactFont::WriteSInt15(s, v);
        GPodVector<UByte> block;
        for (UByte b : s.Bytes)
            block.PushBack(b);
        UPInt pos = 0;
        SInt32 back = 0;
        ASSERT_TRUE(GMvCompactFont::Reader::Over(block).ReadSInt15(&pos, &back));
        EXPECT_EQ(back, v > 0 ? 16383 : -16384);
    }
    CompactFont f;
    f.Build([](GMvFontCompactor& c) {
        c.StartGlyph();
        c.MoveTo(-2000000000, 0);
        c.LineTo(2000000000, 0);
        c.QuadTo(2000000000, 2000000000, 0, 2000000000);
        c.EndGlyph(false);
    }, false, {'A'});
    EXPECT_EQ(f.Outline(0), "M -16384 0;L 16383 0;Q 16383 16383 0 16383;E;");
}

TEST(GMvFontCompactor, ContoursAreNormalisedAndShared)
{
    CompactFont f;
    f.Build([](GMvFontCompactor& c) {
        c.StartGlyph();  // two squares, one a translation of the other
        Square(c, 0, 0);
        Square(c, 300, -50);
        c.EndGlyph(false);
        c.StartGlyph();  // the first square drawn from another corner
        c.MoveTo(100, 100);
        c.LineTo(0, 100);
        c.LineTo(0, 0);
        c.LineTo(100, 0);
        c.EndGlyph(false);
        c.StartGlyph();  // nothing
        c.EndGlyph(false);
    }, false, {'A', 'B', 'C'});
    EXPECT_EQ(f.Font.GetNumGlyphs(), 3u);
    // Started at its lowest point, the closing edge left implicit.
    EXPECT_EQ(f.Outline(0), "M 0 0;L 100 0;L 100 100;L 0 100;E;M 300 -50;L 400 -50;L 400 50;L 300 50;E;");
    EXPECT_EQ(f.Outline(1), "M 0 0;L 100 0;L 100 100;L 0 100;E;");
    // Bounds come out as min x, min y, max x, max y, as PathEditing shows for y. The empty glyph
    // gets min x 16383 and max x -16383, an inverted box.
    SInt32 b[4];
    ASSERT_TRUE(f.Font.GetGlyphBounds(2, &b[0], &b[1], &b[2], &b[3]));
    EXPECT_EQ(b[0], 16383);
    EXPECT_EQ(b[2], -16383);
    EXPECT_EQ(f.Outline(2), "");

    // With sharing the second square and the second glyph cost nothing.
    CompactFont plain, shared;
    // glyphs(share) returns a callback that builds two identical two-square glyphs and two empty
    // ones, passing share to EndGlyph. That flag is the only difference between plain and shared.
    auto glyphs = [](bool share) {
        return [share](GMvFontCompactor& c) {
            for (int g = 0; g < 2; ++g) {
                c.StartGlyph();
                Square(c, 0, 0);
                Square(c, 300, -50);
                c.EndGlyph(share);
            }
            for (int g = 0; g < 2; ++g) {
                c.StartGlyph();
                c.EndGlyph(share);
            }
        };
    };
    plain.Build(glyphs(false), false, {'A', 'B', 'C', 'D'});
    shared.Build(glyphs(true), true, {'A', 'B', 'C', 'D'});
    // Sharing must shrink the block without changing what any glyph decodes to. Empty glyph 3
    // keeps the inverted bounds.
    EXPECT_LT(shared.Data.GetSize(), plain.Data.GetSize());
    EXPECT_EQ(shared.Outline(1), plain.Outline(1));
    EXPECT_EQ(shared.Outline(0), plain.Outline(0));
    ASSERT_TRUE(shared.Font.GetGlyphBounds(3, &b[0], &b[1], &b[2], &b[3]));
    EXPECT_EQ(b[1], 16383);
}

TEST(GMvFontCompactor, PathEditing)
{
    CompactFont f;
    f.Build([](GMvFontCompactor& c) {
        c.StartGlyph();
        c.MoveTo(10, 10);       // a two-point contour disappears
        c.LineTo(20, 10);
        c.MoveTo(0, 0);
        c.LineTo(0, 0);         // no length: nothing
        c.LineTo(100, 0);
        c.QuadTo(150, 0, 200, 0);     // a straight curve: a line
        c.QuadTo(201, 0, 203, 1);     // within the tolerance: a line
        c.QuadTo(200, 100, 100, 100); // a real curve
        c.EndGlyph(false);
        c.StartGlyph();               // curve points are never starting points
        c.MoveTo(0, 100);
        c.QuadTo(50, -100, 100, 100);
        c.LineTo(50, 200);
        c.EndGlyph(false);
    }, false, {'A', 'B'});
    // Only zero-length and two-point pieces vanish. The collinear line (0,0)-(100,0) and the
    // curve-turned-line to (200,0) stay two edges.
    EXPECT_EQ(f.Outline(0), "M 0 0;L 100 0;L 200 0;L 203 1;Q 200 100 100 100;E;");
    // Of the two anchors at the lowest y, 100, the start stays (0, 100), and the control point at
    // y -100 is passed over.
    EXPECT_EQ(f.Outline(1), "M 0 100;Q 50 -100 100 100;L 50 200;E;");
    SInt32 b[4];
    // With both ends at y 100 and the control at -100, y(0.5) = 0.25·100 + 0.5·(-100) + 0.25·100 =
    // 0. The low bound therefore follows the curve, not the control point.
    ASSERT_TRUE(f.Font.GetGlyphBounds(1, &b[0], &b[1], &b[2], &b[3]));
    EXPECT_EQ(b[1], 0);  // the curve's extreme at t = 0.5 lies at y 0
    EXPECT_EQ(b[3], 200);
}

TEST(GMvCompactedFont, LookupsMetricsAndKerning)
{
    CompactFont f;
    f.Build([](GMvFontCompactor& c) {
        for (int i = 0; i < 4; ++i) {
            c.StartGlyph();
            Square(c, i * 10, 0);
            c.EndGlyph(true);
        }
    }, true, {'A', 'B', 'C', 'E'});
    EXPECT_STREQ(f.Font.GetName(), "Test");
    EXPECT_EQ(f.Font.GetNominalSize(), 1024u);
    EXPECT_EQ(f.Font.GetAscent(), 900);
    EXPECT_EQ(f.Font.GetLeading(), 20);
    // Codes A, B, C and E get glyphs 0 to 3. A missing code between them (D), below them (@) or
    // above them (F) gives -1.
    struct Case { UInt16 code; int index; } cases[] = {{'A', 0}, {'C', 2}, {'E', 3}, {'D', -1}, {'@', -1}, {'F', -1}};
    for (const Case& c : cases)
        EXPECT_EQ(f.Font.GetGlyphIndex(c.code), c.index) << (char)c.code;
    // Glyph 2's advance is the 500 + 2 set in Build.
    EXPECT_EQ(f.Font.GetAdvance(2), 502u);
    EXPECT_EQ(f.Font.GetNumKerningPairs(), 2u);  // the pair with Z was dropped
    EXPECT_EQ(f.Font.GetKerningAdjustment('A', 'B'), -20);
    EXPECT_EQ(f.Font.GetKerningAdjustment('B', 'A'), -30);
    EXPECT_EQ(f.Font.GetKerningAdjustment('A', 'C'), 0);
    // Adjacent codes 0x41 to 0x43 merge into one run, while 0x45 stands alone.
    EXPECT_STREQ(f.Font.GetCharRanges().ToCStr(), "0x41-0x43, 0x45");
    // A contour sharing another's edges decodes at its own start point.
    EXPECT_EQ(f.Outline(3), "M 30 0;L 130 0;L 130 100;L 30 100;E;");
}

TEST(GMvFontCompactor, KerningPairsComeOutInTheQuicksortsOrder)
{
    // Ten pairs of the same two codes: the median-of-three quicksort swaps
    // them around its pivot (a stable sort would keep 0 to 9), and the bytes
    // of the block follow that order.
    GMvCompactFontData data;
    GMvFontCompactor c(&data);
    c.StartFont("K", 0, 1024, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        c.StartGlyph();
        c.EndGlyph(false);
    }
    c.SetGlyphCode(0, 'A');
    c.SetGlyphCode(1, 'B');
    for (int adjustment = 0; adjustment < 10; ++adjustment)
        c.AddKerningPair('A', 'B', adjustment);
    c.EndFont();
    // The test reads the last 60 bytes of the block as ten 6-byte records. Bytes 4 and 5 of each
    // record are the adjustment, low byte first, cast to a signed 16-bit value.
    ASSERT_GE(data.GetSize(), 60u);
    std::vector<int> order;
    for (UPInt at = data.GetSize() - 60; at < data.GetSize(); at += 6)
        order.push_back((SInt16)(data[at + 4] | data[at + 5] << 8));
    EXPECT_EQ(order, (std::vector<int>{6, 9, 8, 7, 4, 5, 0, 3, 2, 1}));
}

// Every prefix of a full block, from empty up to one byte short, must set IsTruncated and report
// no more header bytes than it holds. Glyph decoding (including index 3, past the three glyphs),
// advances and lookups must also return without reading past the prefix. Only the header result
// and the flag are checked.
TEST(GMvCompactedFont, CutBlocksNeverReadPastTheirEnd)
{
    CompactFont f;
    f.Build([](GMvFontCompactor& c) {
        for (int i = 0; i < 3; ++i) {
            c.StartGlyph();
            Square(c, i * 7, 0);
            // The closing curve gives each glyph a curve edge, so the cuts also land inside curve
            // encodings.
            c.QuadTo(-50, 50, 0, 0);
            c.EndGlyph(true);
        }
    }, true, {'a', 'b', 'c'});
    const UPInt full = f.Data.GetSize();
    for (UPInt cut = 0; cut < full; ++cut) {
        GPodVector<UByte> part;
        for (UPInt i = 0; i < cut; ++i)
            part.PushBack(f.Data[i]);
        GMvCompactedFont font(GMvCompactFont::Reader::Over(part));
        UPInt read = font.ReadHeader(0);
        EXPECT_LE(read, cut);
        EXPECT_TRUE(font.IsTruncated()) << cut;
        for (unsigned g = 0; g < 4; ++g) {
            OutlineText t;
            font.DecodeGlyph(g, &t);
            font.GetAdvance(g);
        }
        font.GetKerningAdjustment('a', 'b');
        font.GetGlyphIndex('b');
    }
}

// Runs are sorted and merged when they touch, so 0x20-0x2f and 0x30-0x39 become one run. A single
// code prints alone, and after five entries the rest is replaced by (truncated).
TEST(GMvCharRanges, MergedSortedAndCut)
{
    struct Case { std::vector<GMvCodeRun> runs; const char* text; } cases[] = {
        {{}, ""},
        {{{0x20, 0x7e}, {0xa0, 0xa0}, {0xa2, 0xa2}}, "0x20-0x7e, 0xa0, 0xa2"},
        {{{0x30, 0x39}, {0x20, 0x2f}}, "0x20-0x39"},
        {{{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}, {11, 11}}, "0x1, 0x3, 0x5, 0x7, 0x9 (truncated)"},
    };
    for (Case& c : cases)
        EXPECT_STREQ(GMv_FormatCharRanges(c.runs.data(), c.runs.size()).ToCStr(), c.text);
}

} // namespace
