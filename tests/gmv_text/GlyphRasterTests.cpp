#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Text/GMvAARasterizer.h"
#include "Gmv/Text/GMvOutlineFitter.h"
#include "Gmv/Text/GMvQuickSort.h"
#include "Gmv/Text/GMvRectPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace {

typedef std::vector<std::vector<int>> Bitmap;

// Sweeps every scanline into a bitmap of [MinX .. MaxX] x [MinY .. MaxY].
Bitmap Sweep(const GMvAARasterizer& r)
{
    Bitmap rows;
    unsigned width = (unsigned)(r.GetMaxX() - r.GetMinX() + 1);
    for (unsigned i = 0; i < r.GetScanlineCount(); ++i) {
        std::vector<UByte> row(width, 0);
        r.SweepScanline(i, row.data());
        rows.emplace_back(row.begin(), row.end());
    }
    return rows;
}

void Rect(GMvAARasterizer& r, float x0, float y0, float x1, float y1)
{
    r.MoveTo(x0, y0);
    r.LineTo(x1, y0);
    r.LineTo(x1, y1);
    r.LineTo(x0, y1);
    r.ClosePolygon();
}

TEST(GMvAARasterizer, CoverageOfSimpleShapes)
{
    GMvAARasterizer r;
    Rect(r, 2, 1, 5, 3);
    ASSERT_TRUE(r.SortCells());
    EXPECT_EQ(r.GetMinX(), 2);
    EXPECT_EQ(r.GetMinY(), 1);
    Bitmap b = Sweep(r);
    // Whole pixels covered; the cells at x = 5 and y = 3 carry no coverage.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(b[y][x], 255) << x << "," << y;

    // Half a pixel to the right: the edge columns are half covered.
    r.Reset();
    Rect(r, 2.5f, 0, 4.5f, 1);
    ASSERT_TRUE(r.SortCells());
    b = Sweep(r);
    EXPECT_EQ(b[0][0], 128);  // column 2
    EXPECT_EQ(b[0][1], 255);  // column 3: after the area cell, the run
    EXPECT_EQ(b[0][2], 128);  // column 4

    // A triangle covers half its bounding box.
    r.Reset();
    r.MoveTo(0, 0);
    r.LineTo(8, 0);
    r.LineTo(0, 8);
    r.ClosePolygon();
    ASSERT_TRUE(r.SortCells());
    b = Sweep(r);
    double sum = 0;
    for (auto& row : b)
        for (int v : row)
            sum += v;
    EXPECT_NEAR(sum / 255.0, 32.0, 0.5);
}

TEST(GMvAARasterizer, WindingClampsAndEmptyOutlines)
{
    GMvAARasterizer r;
    Rect(r, 0, 0, 2, 2);
    Rect(r, 0, 0, 2, 2);  // twice over the same area
    ASSERT_TRUE(r.SortCells());
    EXPECT_EQ(Sweep(r)[0][0], 255);

    r.Reset();
    r.MoveTo(0, 1);
    r.LineTo(10, 1);  // horizontal: no coverage
    r.LineTo(0, 1);
    EXPECT_FALSE(r.SortCells());

    // Lines ending exactly on pixel boundaries leave no empty cells behind.
    r.Reset();
    Rect(r, 1, 1, 3, 3);
    ASSERT_TRUE(r.SortCells());
    std::vector<UByte> row(4, 7);
    r.SweepScanline(r.GetScanlineCount(), row.data());  // past the end: nothing written
    EXPECT_EQ(row[0], 7);
}

TEST(GMvAARasterizer, AllStylesTakeAnEdgeBetweenTwoFillsBothWays)
{
    // Two squares side by side, fill 0 left of x = 10 and fill 1 right of
    // it (a fill is on the +x side of an edge running towards +y). The edge
    // between them runs up: fill 0 on its left, 1 on its right.
    GMvCompoundShape shape;
    shape.BeginPath(0, 1, -1, 10, 10);
    shape.LineTo(10, 0);
    shape.BeginPath(0, -1, -1, 10, 0);
    shape.LineTo(0, 0);
    shape.LineTo(0, 10);
    shape.LineTo(10, 10);
    shape.BeginPath(1, -1, -1, 10, 10);
    shape.LineTo(20, 10);
    shape.LineTo(20, 0);
    shape.LineTo(10, 0);
    struct Case { SInt32 style; int x0, x1; } cases[] = {{-1, 0, 20}, {0, 0, 10}, {1, 10, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        GMvAARasterizer r;
        r.AddPaths(shape, 1, 1, 0, 0, c.style);
        ASSERT_TRUE(r.SortCells());
        const Bitmap b = Sweep(r);
        ASSERT_EQ(b.size(), 11u);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < (int)b[y].size(); ++x) {
                const int column = x + r.GetMinX();
                const bool inside = y < 10 && column >= c.x0 && column < c.x1;
                EXPECT_EQ(b[y][x], inside ? 255 : 0) << column << "," << y;
            }
    }
}

TEST(GMvAARasterizer, GammaTable)
{
    GMvAARasterizer r;
    Rect(r, 0.5f, 0, 1.5f, 1);
    ASSERT_TRUE(r.SortCells());
    r.SetGamma(0.4f);
    EXPECT_GT(Sweep(r)[0][0], 128);  // 128 lifted by the table
    r.SetGamma(1.0f);
    EXPECT_EQ(Sweep(r)[0][0], 128);
}

TEST(GMvRectPacker, BinsOrderAndRefusals)
{
    GMvRectPacker p;
    p.SetBinSize(100, 100);
    p.AddRect(60, 60, 1);
    p.AddRect(60, 60, 2);   // cannot share a bin with the first
    p.AddRect(40, 30, 3);
    p.AddRect(30, 30, 4);   // equal height: the wider one first
    p.AddRect(101, 5, 5);   // wider than a bin
    p.AddRect(0, 5, 6);     // no area
    p.Pack();
    ASSERT_EQ(p.GetNumFailed(), 2u);
    EXPECT_EQ(p.GetFailed(0), 5u);
    EXPECT_EQ(p.GetFailed(1), 6u);
    ASSERT_EQ(p.GetNumPacks(), 2u);
    // Every rectangle placed once, inside its bin, without overlap.
    struct Placed { UInt32 x, y, w, h; };
    const UInt32 sizes[][2] = {{0, 0}, {60, 60}, {60, 60}, {40, 30}, {30, 30}};
    int seen[5] = {};
    for (UPInt k = 0; k < p.GetNumPacks(); ++k) {
        std::vector<Placed> placed;
        const auto& pack = p.GetPack(k);
        for (UInt32 i = 0; i < pack.NumRects; ++i) {
            const auto& d = p.GetDstRect(pack.FirstRect + i);
            ASSERT_LT(d.Id, 5u);
            ++seen[d.Id];
            Placed r{d.X, d.Y, sizes[d.Id][0], sizes[d.Id][1]};
            EXPECT_LE(r.x + r.w, 100u);
            EXPECT_LE(r.y + r.h, 100u);
            for (const Placed& o : placed)
                EXPECT_TRUE(r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y);
            placed.push_back(r);
        }
    }
    for (int id = 1; id < 5; ++id)
        EXPECT_EQ(seen[id], 1) << id;
    // The first bin takes the first 60 x 60, then the 40 x 30 to its right.
    EXPECT_EQ(p.GetDstRect(0).Id, 1u);
    EXPECT_EQ(p.GetDstRect(1).Id, 3u);
    EXPECT_EQ(p.GetDstRect(1).X, 60u);
}

// Equal rectangles are laid out in the order the packer's quicksort leaves
// them. For twelve: the middle one (id 5) goes to the front as the pivot,
// the partition swaps the pairs (1, 11), (2, 10), (3, 9), (4, 8), (5, 7)
// from both ends, the pivot trades places with element 5, and the two short
// sides are already in order: 7 11 10 9 8 5 6 0 4 3 2 1.
TEST(GMvRectPacker, EqualRectanglesTakeTheQuicksortsOrder)
{
    GMvRectPacker p;
    p.SetBinSize(120, 10);
    for (UInt32 id = 0; id < 12; ++id)
        p.AddRect(10, 10, id);
    p.Pack();
    ASSERT_EQ(p.GetNumPacks(), 1u);
    ASSERT_EQ(p.GetPack(0).NumRects, 12u);
    const UInt32 order[] = {7, 11, 10, 9, 8, 5, 6, 0, 4, 3, 2, 1};
    for (UInt32 i = 0; i < 12; ++i) {
        // In a one-row bin the i-th rectangle placed sits at x = 10 i.
        bool found = false;
        for (UInt32 k = 0; k < 12; ++k)
            if (p.GetDstRect(k).Id == order[i]) {
                EXPECT_EQ(p.GetDstRect(k).X, 10 * i) << "id " << order[i];
                found = true;
            }
        EXPECT_TRUE(found) << order[i];
    }
}

// Values indexed as the sort indexes them; an index outside the values is
// counted and reads a guard greater than every value, which stops a run.
struct CheckedValues
{
    std::vector<int> Values;
    int Guard = INT_MAX;
    unsigned OutOfRange = 0;
    int& operator[](SPInt i)
    {
        if (i < 0 || i >= SPInt(Values.size())) {
            ++OutOfRange;
            Guard = INT_MAX;
            return Guard;
        }
        return Values[UPInt(i)];
    }
};

// The shape that ran the partition past its range: after the median of
// three the pivot is the largest value and equals the last element, every
// other element is less.
std::vector<int> LargestAtMiddleAndEnd(int n)
{
    std::vector<int> v(UPInt(n), 0);
    v[UPInt((n - 1) / 2)] = 1;
    v[UPInt(n - 1)] = 1;
    return v;
}

TEST(GMvQuickSort, StaysInsideItsRangeOnAnyInput)
{
    std::vector<std::vector<int>> inputs = {LargestAtMiddleAndEnd(10), LargestAtMiddleAndEnd(11),
                                            LargestAtMiddleAndEnd(64), LargestAtMiddleAndEnd(5000),
                                            std::vector<int>(300, 7)};
    std::vector<int> descending, organPipe;
    for (int i = 0; i < 300; ++i) {
        descending.push_back(300 - i);
        organPipe.push_back(std::min(i, 299 - i));
    }
    inputs.push_back(descending);
    inputs.push_back(organPipe);
    // Short runs of few distinct values meet the shape above often.
    std::mt19937 random(44);
    for (int k = 0; k < 3000; ++k) {
        std::vector<int> v(10 + random() % 60);
        const unsigned distinct = 1 + random() % 4;
        for (int& x : v)
            x = int(random() % distinct);
        inputs.push_back(v);
    }
    for (const std::vector<int>& input : inputs) {
        CheckedValues a;
        a.Values = input;
        GMvQuickSort(a, input.size(), [](int x, int y) { return x < y; });
        ASSERT_EQ(a.OutOfRange, 0u) << "size " << input.size();
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(a.Values, expected);
    }

    // Answers that are no order at all still end inside the range.
    CheckedValues a;
    a.Values.assign(2000, 0);
    GMvQuickSort(a, a.Values.size(), [&random](int, int) { return random() % 2 == 0; });
    EXPECT_EQ(a.OutOfRange, 0u);
}

// A box outline in fitter units (y up), its corners at the given heights.
void Box(GMvOutlineFitter& f, SInt16 x0, SInt16 y0, SInt16 x1, SInt16 y1)
{
    f.MoveTo(x0, y0);
    f.LineTo(x1, y0);
    f.LineTo(x1, y1);
    f.LineTo(x0, y1);
    f.LineTo(x0, y0);  // repeats the first point: treated as closed
}

TEST(GMvOutlineFitter, TopsAndBottomsLandOnPixelBoundaries)
{
    GMvOutlineFitter f;
    f.SetUnitsPerEm(1024);
    f.Clear();
    Box(f, 0, 3, 500, 700);
    f.MoveTo(0, 0);  // two points: ignored
    f.LineTo(9, 9);
    f.FitGlyph(16, 0, 0, 0);  // 64 units a pixel
    EXPECT_EQ(f.GetUnitsPerPixelY(), 64);
    EXPECT_EQ(f.GetMinY(), 3);
    EXPECT_EQ(f.GetMaxY(), 700);
    EXPECT_EQ(f.SnapY(3) % 64, 0);     // the bottom on its nearest boundary
    EXPECT_EQ(f.SnapY(3), 0);
    EXPECT_EQ(f.SnapY(700), 704);      // the top up to the next boundary
    SInt32 mid = f.SnapY(350);
    EXPECT_GT(mid, f.SnapY(3));
    EXPECT_LT(mid, f.SnapY(700));
    EXPECT_EQ(f.SnapY(2000), 2000);    // outside the outline: unchanged
}

TEST(GMvOutlineFitter, CapitalTopAlignsEveryGlyph)
{
    struct Case { SInt32 top; SInt32 capital; SInt32 expected; } cases[] = {
        {700, 0, 704},     // no capital top: the next boundary above
        {740, 0, 768},
        {740, 690, 704},   // within a pixel and a unit above the capital top: its boundary
        {760, 690, 768},   // further up: its own boundary
    };
    for (const Case& c : cases) {
        GMvOutlineFitter f;
        f.Clear();
        Box(f, 0, 0, 400, (SInt16)c.top);
        f.FitGlyph(16, 0, 480, c.capital);
        EXPECT_EQ(f.SnapY(c.top), c.expected) << c.top << " " << c.capital;
    }
}

} // namespace
