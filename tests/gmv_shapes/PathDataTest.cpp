// Packed path data: the record forms the packer chooses, and walks that give
// back exactly what was packed, across pages and sub-shape separators.
#include "Gmv/Shapes/GMvPathData.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// One expected edge. Pack sends a line's v[0..1] to LineTo and a curve's four values to CurveTo,
// and ExpectWalk compares back exactly 2 or 4 raw values, so a line's v[2..3] are never checked.
struct TestEdge
{
    bool line;
    SInt32 v[4];
};

// A path as it is fed to the packer and as the walk must return it: three style indices, the
// move-to point, the edges, and whether a sub-shape separator record comes before it.
struct TestPath
{
    UInt32 fill0, fill1, line;
    SInt32 x, y;
    std::vector<TestEdge> edges;
    bool separatorBefore = false;
};

// When a separator is wanted, PackPath is called with the new-shape flag before any style or edge
// is set, so the separator is written as its own record ahead of the path;
// SeparatorsAreRecordsOfTheirOwn counts it that way.
void Pack(GMvPathPacker& packer, const TestPath& p, GMvPathAllocator* alloc, GMvPathData* data)
{
    if (p.separatorBefore) {
        packer.SetNewShape(true);
        packer.PackPath(alloc, data);
    }
    packer.SetFill0(p.fill0);
    packer.SetFill1(p.fill1);
    packer.SetLine(p.line);
    packer.SetMoveTo(p.x, p.y);
    for (const TestEdge& e : p.edges) {
        if (e.line)
            packer.LineTo(e.v[0], e.v[1]);
        else
            packer.CurveTo(e.v[0], e.v[1], e.v[2], e.v[3]);
    }
    packer.PackPath(alloc, data);
}

// Uses a fresh packer and returns the header byte of the first record, which the form tests take
// apart bit by bit.
UByte PackOne(const TestPath& p, GMvPathData* data, GMvPathAllocator* alloc)
{
    GMvPathPacker packer;
    Pack(packer, p, alloc, data);
    return *data->GetFirstRecord();
}

// Builds count line edges, each stepping by (delta, -delta), from the point (10, -10). Fill 0 is
// set to style; fill 1 and the line style stay 0.
TestPath Lines(int count, SInt32 delta, UInt32 style = 1)
{
    TestPath p = {style, 0, 0, 10, -10, {}};
    for (int i = 0; i < count; ++i)
        p.edges.push_back({true, {delta, -delta, 0, 0}});
    return p;
}

// Walks the store, checking every record against the expected paths.
void ExpectWalk(const GMvPathData& data, const std::vector<TestPath>& paths)
{
    // A scale of 1.0f makes the walked coordinates equal the packed integers;
    // EdgesInAbsoluteCoordinates shows the same walk multiplied by 0.05f.
    GMvPathData::PathsIterator it(data, 1.0f);
    for (const TestPath& expected : paths) {
        // A separator is a record of its own and must be stepped over with NextPath before the
        // path that follows it is read.
        if (expected.separatorBefore) {
            ASSERT_TRUE(it.IsSeparator());
            it.NextPath();
        }
        ASSERT_FALSE(it.IsFinished());
        ASSERT_FALSE(it.IsSeparator());
        UInt32 f0, f1, ln;
        it.GetStyles(&f0, &f1, &ln);
        EXPECT_EQ(f0, expected.fill0);
        EXPECT_EQ(f1, expected.fill1);
        EXPECT_EQ(ln, expected.line);
        GMvPathData::EdgesIterator edges(it);
        float x, y;
        edges.GetMoveXY(&x, &y);
        EXPECT_EQ(x, float(expected.x));
        EXPECT_EQ(y, float(expected.y));
        ASSERT_EQ(edges.GetEdgeCount(), expected.edges.size());
        for (const TestEdge& e : expected.edges) {
            SInt32 v[4];
            int count;
            edges.GetRawEdge(v, &count);
            ASSERT_EQ(count, e.line ? 2 : 4);
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(v[k], e.v[k]);
        }
        // The paths iterator moves on only through EndPath with the finished edge walk, so every
        // path must be ended this way before the next check.
        it.EndPath(edges);
    }
    EXPECT_TRUE(it.IsFinished());
}

}  // namespace

// Bit 0 of the header selects the form. In the compact form, bits 0-2 hold 2 x edges - 1 (7 for
// four edges) and bits 3-6 hold one bit per edge that is set for a curve. In the other form, bits
// 1-2 give a style code, bit 3 selects 4-byte coordinates, and the high nibble holds the edge
// count.
TEST(GMvPathDataTest, PackerChoosesTheNarrowestForm)
{
    struct Case
    {
        const char* name;
        TestPath path;
        bool compact;
        unsigned styleCode, coordWidth;
    };
    TestPath curvy = Lines(3, 100);
    curvy.edges.push_back({false, {5, 5, -5, 7}});
    // A fifth edge rules out the compact form even though style 1 and delta 1 are small. Style 256
    // raises the style code to 2 and style 65536 to 3, and a delta of 32768 switches to 4-byte
    // coordinates.
    TestPath wideDelta = Lines(2, 32768);
    TestPath bigStyle = Lines(2, 4, 256);
    TestPath hugeStyle = Lines(2, 4, 65536);
    const Case cases[] = {
        {"four edges", curvy, true, 0, 2},
        {"a fifth edge", Lines(5, 1), false, 1, 2},
        {"style 256", bigStyle, false, 2, 2},
        {"style 65536", hugeStyle, false, 3, 2},
        {"delta 32768", wideDelta, false, 1, 4},
    };
    for (const Case& c : cases) {
        GMvPathAllocator alloc;
        GMvPathData data;
        UByte h = PackOne(c.path, &data, &alloc);
        EXPECT_EQ((h & 1) != 0, c.compact) << c.name;
        if (c.compact) {
            EXPECT_EQ(h & 7, 2u * c.path.edges.size() - 1) << c.name;
            EXPECT_EQ((h >> 3) & 0xF, 0x8u) << c.name;  // the fourth edge is the curve
        } else {
            EXPECT_EQ((h >> 1) & 3, c.styleCode) << c.name;
            EXPECT_EQ((h & 8) ? 4u : 2u, c.coordWidth) << c.name;
            EXPECT_EQ(h >> 4, c.path.edges.size()) << c.name;
        }
        ExpectWalk(data, {c.path});
    }

    // 16 edges: the count moves into the coordinate block, and the 17th edge
    // of a 17-edge path reads a second mask word.
    GMvPathAllocator alloc;
    GMvPathData data;
    TestPath many = Lines(16, 3);
    many.edges.push_back({false, {1, 2, 3, 4}});
    EXPECT_EQ(PackOne(many, &data, &alloc) >> 4, 0u);
    ExpectWalk(data, {many});
}

TEST(GMvPathDataTest, SeparatorsAreRecordsOfTheirOwn)
{
    GMvPathAllocator alloc;
    GMvPathData data;
    GMvPathPacker packer;
    TestPath a = Lines(2, 10), b = Lines(3, 20);
    b.separatorBefore = true;
    Pack(packer, a, &alloc, &data);
    Pack(packer, b, &alloc, &data);
    EXPECT_EQ(data.GetPathCount(), 3);
    EXPECT_EQ(data.GetShapeCount(), 1);
    ExpectWalk(data, {a, b});

    // Nothing to pack without edges.
    packer.PackPath(&alloc, &data);
    EXPECT_EQ(data.GetPathCount(), 3);
}

// The step from the move point to the line's end is about 4.23e9, which does not fit in an SInt32,
// yet the current point must land exactly on the absolute values given.
TEST(GMvPathDataTest, AbsolutePointsAtOppositeEndsOfTheRangeAreReached)
{
    GMvPathPacker packer;
    packer.SetMoveTo(2118194688, -2113611264);
    packer.LineToAbs(-2113611264, 2118194688);
    EXPECT_EQ(packer.GetCurrentX(), -2113611264);
    EXPECT_EQ(packer.GetCurrentY(), 2118194688);
    // After a curve, the current point is its anchor (the last pair), not its control point.
    packer.CurveToAbs(2000000000, -2000000000, -2000000000, 2000000000);
    EXPECT_EQ(packer.GetCurrentX(), -2000000000);
    EXPECT_EQ(packer.GetCurrentY(), 2000000000);
}

TEST(GMvPathDataTest, RandomPathsSurviveAWalkAcrossPages)
{
    // The fixed seed makes a failing round reproducible.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int round = 0; round < 20; ++round) {
        // Small pages put many page boundaries between the records.
        GMvPathAllocator alloc(UInt16(64 + round * 16));
        GMvPathData data;
        GMvPathPacker packer;
        std::vector<TestPath> paths;
        for (int n = 0; n < 40; ++n) {
            // About 70% of paths keep coordinates within ±1000, and about 15% each use ±40000 and
            // ±2e9, so every coordinate width gets packed.
            SInt32 range = pick(rng) < 70 ? 1000 : pick(rng) < 50 ? 40000 : 2000000000;
            std::uniform_int_distribution<SInt32> coord(-range, range);
            UInt32 styleRange = pick(rng) < 80 ? 20 : pick(rng) < 50 ? 3000 : 100000;
            std::uniform_int_distribution<UInt32> style(0, styleRange);
            TestPath p = {style(rng), style(rng), style(rng), coord(rng), coord(rng), {}};
            // About 15% of paths after the first get a separator; the first path never does.
            p.separatorBefore = n > 0 && pick(rng) < 15;
            // Most paths have 1-6 edges and the rest up to 70, so the 16-edge limit for the count
            // in the header is crossed too.
            int edges = 1 + pick(rng) % (pick(rng) < 80 ? 6 : 70);
            for (int e = 0; e < edges; ++e)
                p.edges.push_back({pick(rng) < 50, {coord(rng), coord(rng), coord(rng), coord(rng)}});
            // One packer serves every path of a round, so styles and separators carry across
            // records.
            Pack(packer, p, &alloc, &data);
            paths.push_back(p);
        }
        ExpectWalk(data, paths);
    }
}

TEST(GMvPathDataTest, EdgesInAbsoluteCoordinates)
{
    GMvPathAllocator alloc;
    GMvPathData data;
    // The walk turns deltas into absolute points times the scale. The line goes from (100, 200) by
    // (20, 0) to x 120. The curve's control is (120+10, 200+10) = (130, 210), and its anchor is
    // (130+10, 210-10) = (140, 200).
    TestPath p = {1, 0, 0, 100, 200, {{true, {20, 0, 0, 0}}, {false, {10, 10, 10, -10}}}};
    PackOne(p, &data, &alloc);
    GMvPathData::PathsIterator it(data, 0.05f);
    GMvPathData::EdgesIterator edges(it);
    GMvPathEdge e;
    edges.GetEdge(&e, true);  // the line as a curve: its middle is the control point
    EXPECT_FLOAT_EQ(e.Cx, 110 * 0.05f);
    EXPECT_FLOAT_EQ(e.Ax, 120 * 0.05f);
    EXPECT_TRUE(e.Curve);
    edges.GetEdge(&e, false);
    EXPECT_FLOAT_EQ(e.Cx, 130 * 0.05f);
    EXPECT_FLOAT_EQ(e.Cy, 210 * 0.05f);
    EXPECT_FLOAT_EQ(e.Ax, 140 * 0.05f);
    EXPECT_FLOAT_EQ(e.Ay, 200 * 0.05f);
    // Both edges have been read, so the edge walk is at its end.
    EXPECT_TRUE(edges.IsFinished());
}
