// Shape and morph tags read through the loader from movies of the SWF
// writer: the path buffer, its counts and corruption check, the style
// records, and the morph path table at different ratios.
#include "gmv_loader/LoaderFixture.h"

#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvMeshSet.h"
#include "Gmv/Shapes/GMvMorphCharacterDef.h"
#include "Gmv/Shapes/GMvPreTessellationState.h"
#include "Gmv/Shapes/GMvShapeCharacterDef.h"

#include <memory>

using namespace qv::swf;

namespace {

// Registers shape support once for the whole test program, before any test runs. A failure there
// is reported as a fatal assertion in SetUp.
class ShapesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(GMv_RegisterShapes()); }
};
// gtest takes ownership of the environment, so it is never deleted here.
const ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new ShapesEnvironment);

class ShapeReaderTest : public LoaderTest
{
protected:
    // A one-frame movie with the given tags; the definition of id 1.
    GMvCharacterDef* LoadShape(const std::vector<std::pair<uint16_t, Bytes>>& tags, int id = 1)
    {
        // Tags are added in the order given, followed by one ShowFrame and End.
        MovieWriter m = OneFrameMovie();
        for (const auto& t : tags)
            m.Add(t.first, t.second);
        m.ShowFrame().End();
        // The counter gives each load in a test its own file name. Def holds the movie so that the
        // raw definition pointer returned below outlives this call.
        Def = Load(Write("shape" + std::to_string(++Count) + ".swf", m.Build()));
        EXPECT_TRUE(Def) << Log->All();
        return Def ? Def->GetCharacterDef(id) : nullptr;
    }
    // The static_cast assumes def is a shape-based definition; a null def gives null.
    const GMvShapeBase* ShapeOf(GMvCharacterDef* def)
    {
        return def ? static_cast<GMvShapeBaseCharacterDef*>(def)->GetShape() : nullptr;
    }
    // Has no null check, so each caller asserts def first.
    const UByte* BufferOf(GMvCharacterDef* def)
    {
        return static_cast<const UByte*>(ShapeOf(def)->GetPathDataPtr());
    }
    GPtr<GMvMovieDefImpl> Def;
    int Count = 0;
};

// A closed square of four lines from (x, y) with fill 0 set to style 1. fills and lines are the
// style counts handed to ShapeRecords.
ShapeRecords Square(int tagType, int32_t x, int32_t y, int32_t size, size_t fills = 1, size_t lines = 0)
{
    ShapeRecords r(tagType, fills, lines);
    r.MoveTo(x, y).Fill0(1).LineTo(x + size, y).LineTo(x + size, y + size).LineTo(x, y + size).LineTo(x, y);
    return r;
}

// Takes the corners as x1, y1, x2, y2 and reorders them into Rect's field order x1, x2, y1, y2.
Rect Bounds(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return Rect{x1, x2, y1, y2}; }

}  // namespace

TEST_F(ShapeReaderTest, PathBufferAndCounts)
{
    ShapeRecords one = Square(22, 0, 0, 100);
    GMvCharacterDef* def = LoadShape({{kDefineShape2, tags::DefineShape(22, 1, Bounds(0, 0, 100, 100),
                                                                        {FillStyle::Solid(255, 0, 0)}, {}, one)}});
    ASSERT_TRUE(def);
    const UByte* buffer = BufferOf(def);
    EXPECT_EQ(buffer[0], 0x05);  // initial fill count, 16-bit fill counts; 1-byte fields
    UInt32 shapes, paths;
    GMvSwfPathData::GetCounts(buffer, &shapes, &paths);
    EXPECT_EQ(shapes, 1u);
    EXPECT_EQ(paths, 1u);
    // A shape with no line styles reports a stroke extent of 1.0.
    EXPECT_EQ(ShapeOf(def)->GetMaxStrokeExtent(), 1.0f);

    // Setting only fill 1 after three edges ends the path; a new-styles
    // record after edges without a move starts a new sub-shape.
    ShapeRecords split(22, 2, 0);
    split.MoveTo(0, 0).Fill0(1).LineTo(10, 0).LineTo(10, 10).LineTo(0, 10).Fill1(2).LineTo(0, 0);
    split.NewStyles({FillStyle::Solid(0, 0, 255), FillStyle::Solid(0, 255, 0)}, {}).Fill0(2).LineTo(20, 20);
    def = LoadShape({{kDefineShape2, tags::DefineShape(22, 1, Bounds(0, 0, 20, 20),
                                                       {FillStyle::Solid(255, 0, 0), FillStyle::Solid(9, 9, 9)}, {},
                                                       split)}});
    ASSERT_TRUE(def);
    GMvSwfPathData::GetCounts(BufferOf(def), &shapes, &paths);
    // The three paths are: the first three edges, the edge after Fill1, and the edge after the new
    // styles.
    EXPECT_EQ(paths, 3u);
    EXPECT_EQ(shapes, 2u);
    UPInt fills = 0;
    const GMvFillStyle* f = ShapeOf(def)->GetFillStyles(&fills);
    // The two initial fills are followed by the two of the new table, so f[3] is the new table's
    // second fill, green, with alpha 255 in the top byte.
    ASSERT_EQ(fills, 4u);
    EXPECT_EQ(f[3].GetColor().Raw, 0xFF00FF00u);
    // Later indices count from the table before: fill 2 of the new table is 4.
    GMvSwfPathData::PathsIterator it(BufferOf(def), 1.0f);
    it.SkipEdges();
    it.SkipEdges();
    EXPECT_TRUE(it.StartsNewLayer());
    UInt32 f0, f1, line;
    it.GetStyles(&f0, &f1, &line);
    // Fill 2 of the new table is offset by the two fills before it, so 2 + 2 = 4.
    EXPECT_EQ(f0, 4u);

    // A new-styles record that moves the pen closes the open path first: it
    // belongs to the first layer, and the second layer is a sub-shape of its own.
    ShapeRecords layers(22, 1, 0);
    layers.MoveTo(0, 0).Fill0(1).LineTo(10, 0).LineTo(10, 10).LineTo(0, 0);
    layers.MoveTo(20, 20).NewStyles({FillStyle::Solid(0, 0, 255)}, {}).Fill0(1).LineTo(30, 20).LineTo(30, 30);
    layers.LineTo(20, 20);
    def = LoadShape({{kDefineShape2, tags::DefineShape(22, 1, Bounds(0, 0, 30, 30), {FillStyle::Solid(255, 0, 0)}, {},
                                                       layers)}});
    ASSERT_TRUE(def);
    GMvSwfPathData::GetCounts(BufferOf(def), &shapes, &paths);
    EXPECT_EQ(paths, 2u);
    EXPECT_EQ(shapes, 2u);

    // Many paths: two-byte trailing counts.
    ShapeRecords many(22, 1, 0);
    // 300 paths, each one move and one line.
    for (int i = 0; i < 300; ++i)
        many.MoveTo(i * 10, 0).Fill0(1).LineTo(i * 10 + 5, 5);
    def = LoadShape({{kDefineShape2, tags::DefineShape(22, 1, Bounds(0, 0, 3000, 5), {FillStyle::Solid(1, 2, 3)}, {},
                                                       many)}});
    ASSERT_TRUE(def);
    // Bits 5-6 of the header byte give the width of the trailing counts; 300 paths raise it to 1.
    EXPECT_EQ((BufferOf(def)[0] >> 5) & 3, 1);
    GMvSwfPathData::GetCounts(BufferOf(def), &shapes, &paths);
    EXPECT_EQ(paths, 300u);
}

TEST_F(ShapeReaderTest, CorruptRecordsLeaveNoPaths)
{
    ShapeRecords bad = Square(2, 0, 0, 100);
    // An edge whose field widths run past the end of the tag.
    bad.RawBits(6, 0x3F).RawBits(32, 0xFFFFFFFF);
    Bytes body = tags::DefineShape(2, 1, Bounds(0, 0, 100, 100), {FillStyle::Solid(255, 0, 0)}, {}, bad);
    // Dropping the last 4 bytes cuts off the oversized edge inside its fields.
    body.resize(body.size() - 4);
    GMvCharacterDef* def = LoadShape({{kDefineShape, body}});
    ASSERT_TRUE(def);
    // The loader logs the corruption but still creates the definition.
    EXPECT_TRUE(Log->Contains("Corrupted shape detected in file")) << Log->All();
    UInt32 shapes, paths;
    GMvSwfPathData::GetCounts(BufferOf(def), &shapes, &paths);
    EXPECT_EQ(paths, 0u);
    GMvCompoundShape cs;
    // The compound shape built from the definition is empty too.
    ShapeOf(def)->MakeCompoundShape(&cs, 1);
    EXPECT_EQ(cs.GetPathCount(), 0u);
    // The bounds and styles read before the records stay.
    EXPECT_EQ(ShapeOf(def)->GetShapeBounds().Right, 100.0f);

}

TEST_F(ShapeReaderTest, StyleRecords)
{
    Matrix identity;
    FillStyle gradient = FillStyle::Gradient(0x13, {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 128}}}, identity);
    gradient.gradientFlags = 0x10;  // linear RGB
    gradient.focal = int16_t(0xFF80);
    LineStyle miter;
    miter.width = 40;
    miter.flags = 0x20;
    miter.miterLimit = 2 * 256;
    LineStyle noneCap;
    noneCap.width = 5;
    noneCap.flags = 0x40;
    LineStyle filled;
    filled.width = 10;
    filled.hasFill = true;
    filled.fill = FillStyle::Gradient(0x10, {{0, {1, 2, 3, 255}}, {255, {4, 5, 6, 255}}});
    // Tag 83 with two fill styles and three line styles.
    ShapeRecords r = Square(83, 0, 0, 100, 2, 3);
    Rect edges = Bounds(5, 5, 95, 95);
    GMvCharacterDef* def = LoadShape({{kDefineShape4, tags::DefineShape(83, 1, Bounds(0, 0, 100, 100),
                                                                        {FillStyle::Solid(1, 2, 3, 4), gradient},
                                                                        {miter, noneCap, filled}, r, &edges)}});
    ASSERT_TRUE(def);
    const GMvShapeBase* shape = ShapeOf(def);
    EXPECT_EQ(shape->GetShapeBounds().Right, 100.0f);
    EXPECT_EQ(shape->GetBounds().Right, 95.0f);  // the edge bounds
    UPInt n = 0;
    const GMvFillStyle* fills = shape->GetFillStyles(&n);
    ASSERT_EQ(n, 2u);
    // The raw colour puts alpha in the top byte and then red, green and blue, so Solid(1, 2, 3, 4)
    // gives 0x04010203. An alpha of 4 is below 255, which sets NeedsBlend.
    EXPECT_EQ(fills[0].GetColor().Raw, 0x04010203u);
    EXPECT_TRUE(fills[0].GetFlags() & GMvFillStyle::Flag_NeedsBlend);
    ASSERT_TRUE(fills[1].GetGradientData());
    EXPECT_TRUE(fills[1].GetGradientData()->IsLinearRGB());
    EXPECT_FLOAT_EQ(fills[1].GetGradientData()->GetFocalRatio(), -0.5f);
    // The gradient fill marks the whole shape as having a textured fill.
    EXPECT_TRUE(shape->GetFlags() & GMvShapeBase::Flag_TexturedFill);
    const GMvLineStyle* lines = shape->GetLineStyles(&n);
    ASSERT_EQ(n, 3u);
    EXPECT_FLOAT_EQ(lines[0].GetMiterLimit(), 2.0f);
    EXPECT_FLOAT_EQ(lines[1].GetMiterLimit(), 1.0f);  // no miter join: no factor read
    EXPECT_EQ(lines[1].GetStartCap(), unsigned(GMvLineStyle::Line_CapNone));
    EXPECT_EQ(lines[2].GetColor().Raw, 0xFF010203u);  // the gradient's first record
    EXPECT_FLOAT_EQ(shape->GetMaxStrokeExtent(), 8.0f);  // 0.1 x 40 x 2

    // Join bits 3 have the miter bit: the factor follows, and the next style
    // is read in step (in morph line styles alike).
    LineStyle join3;
    join3.flags = 0x30;
    join3.miterLimit = 5 * 256;
    LineStyle after;
    after.width = 7;
    after.color = {9, 8, 7, 255};
    ShapeRecords r3 = Square(83, 0, 0, 100, 0, 2);
    def = LoadShape({{kDefineShape4, tags::DefineShape(83, 1, Bounds(0, 0, 100, 100), {}, {join3, after}, r3, &edges)}});
    ASSERT_TRUE(def);
    lines = ShapeOf(def)->GetLineStyles(&n);
    ASSERT_EQ(n, 2u);
    EXPECT_FLOAT_EQ(lines[0].GetMiterLimit(), 5.0f);
    // Reading the next style correctly after join3 shows the miter factor was consumed.
    EXPECT_EQ(lines[1].GetWidth(), 7);
    EXPECT_EQ(lines[1].GetColor().Raw, 0xFF090807u);
    // The same two line styles inside a DefineMorphShape2, start and end alike.
    ShapeRecords ms(84, 0, 2), me(84, 0, 0);
    ms.MoveTo(0, 0).Line(1).LineTo(10, 0);
    me.MoveTo(0, 0).LineTo(20, 0);
    def = LoadShape({{kDefineMorphShape2, tags::DefineMorphShape(84, 1, Bounds(0, 0, 10, 10), Bounds(0, 0, 20, 10), {},
                                                                 {{join3, join3}, {after, after}}, ms, me)}});
    ASSERT_TRUE(def);
    auto* morph = static_cast<GMvMorphCharacterDef*>(def);
    ASSERT_EQ(morph->GetStartLines().GetSize(), 2u);
    EXPECT_FLOAT_EQ(morph->GetStartLines()[0].GetMiterLimit(), 5.0f);
    EXPECT_EQ(morph->GetStartLines()[1].GetColor().Raw, 0xFF090807u);

    // Count bytes of 255: DefineShape has 255 fills; later tags read 16 bits.
    std::vector<FillStyle> many(255, FillStyle::Solid(7, 7, 7));
    ShapeRecords s1 = Square(2, 0, 0, 10, 255);
    def = LoadShape({{kDefineShape, tags::DefineShape(2, 1, Bounds(0, 0, 10, 10), many, {}, s1)}});
    ASSERT_TRUE(def);
    ShapeOf(def)->GetFillStyles(&n);
    EXPECT_EQ(n, 255u);
    EXPECT_EQ(ShapeOf(def)->GetFillStyles(&n)[0].GetColor().Raw, 0xFF070707u);  // RGB, alpha 255
    std::vector<FillStyle> more(300, FillStyle::Solid(7, 7, 7, 7));
    // DefineShape3 with 300 fills, which needs the 16-bit count.
    ShapeRecords s2 = Square(32, 0, 0, 10, 300);
    def = LoadShape({{kDefineShape3, tags::DefineShape(32, 1, Bounds(0, 0, 10, 10), more, {}, s2)}});
    ASSERT_TRUE(def);
    ShapeOf(def)->GetFillStyles(&n);
    EXPECT_EQ(n, 300u);
}

TEST_F(ShapeReaderTest, PathRecordsOfBothFormsAreDecodedAsTheyAreAsked)
{
    // The same square, SWF-coded from a DefineShape and packed as the
    // drawing API packs it, walked record by record.
    ShapeRecords r = Square(22, 0, 0, 100);
    GMvCharacterDef* def = LoadShape({{kDefineShape2, tags::DefineShape(22, 1, Bounds(0, 0, 100, 100),
                                                                        {FillStyle::Solid(255, 0, 0)}, {}, r)}});
    ASSERT_TRUE(def);
    // One default fill style, so fill index 1 of the packed path refers to it.
    GMvShapeWithStyles packed;
    packed.GetFillStyleArray().PushBack(GMvFillStyle());
    GMvPathPacker packer;
    packer.SetFill0(1);
    packer.SetMoveTo(0, 0);
    // Absolute points, so the packed edges match the SWF square's.
    for (auto p : {std::pair{100, 0}, {100, 100}, {0, 100}, {0, 0}})
        packer.LineToAbs(p.first, p.second);
    packer.PackPath(packed.GetAllocator(), packed.GetPathData());

    using Kind = GMvShapeBase::PathRecord;
    // Both iterators must yield one Path record, four Edge records, EndPath and Done, and then
    // Next must return false.
    const Kind::Kind expected[] = {Kind::Kind_Path, Kind::Kind_Edge, Kind::Kind_Edge, Kind::Kind_Edge,
                                   Kind::Kind_Edge, Kind::Kind_EndPath, Kind::Kind_Done};
    for (const GMvShapeBase* shape : {ShapeOf(def), static_cast<const GMvShapeBase*>(&packed)}) {
        std::unique_ptr<GMvShapeBase::PathsIterator> it(shape->GetPathsIterator());
        GMvShapeBase::PathRecord record;
        for (size_t i = 0; i < std::size(expected); ++i) {
            ASSERT_TRUE(it->Next(&record)) << i;
            EXPECT_EQ(record.Type, expected[i]) << i;
            if (i == 0) {
                EXPECT_EQ(record.Fill0, 1);
                EXPECT_EQ(record.X1, 0.0f);
            }
            // The third record is the second edge, which ends at (100, 100).
            if (i == 2) {
                EXPECT_EQ(record.X2, 100.0f);
                EXPECT_EQ(record.Y2, 100.0f);
            }
        }
        EXPECT_FALSE(it->Next(&record));
    }
    // Geometry is compared in both directions, SWF-coded against packed.
    EXPECT_TRUE(ShapeOf(def)->IsEqualGeometry(packed));
    EXPECT_TRUE(packed.IsEqualGeometry(*ShapeOf(def)));
}

TEST_F(ShapeReaderTest, TheTessellationStateTessellatesShapesAtLoadTime)
{
    ShapeRecords r = Square(32, 0, 0, 400);
    auto load = [&] {
        return LoadShape({{kDefineShape3, tags::DefineShape(32, 1, Bounds(0, 0, 400, 400), {FillStyle::Solid(1, 2, 3)}, {}, r)}});
    };
    GMvCharacterDef* plain = load();
    ASSERT_TRUE(plain);
    // Without a preprocess state no mesh set is built.
    EXPECT_EQ(ShapeOf(plain)->GetPreTessellated(), nullptr);

    for (bool edgeAA : {false, true}) {
        // Each pass gets a new loader, so the state set below applies to that pass alone.
        MakeLoader();
        Loader->SetState(GMvState::State_PreprocessShape,
                         GPtr<GMvState>::Adopt(new GMvPreTessellationState(2.0f, edgeAA)));
        // load captures r by reference, so the square is rebuilt before each pass.
        r = Square(32, 0, 0, 400);
        GMvCharacterDef* def = load();
        ASSERT_TRUE(def);
        const GMvMeshSet* set = ShapeOf(def)->GetPreTessellated();
        ASSERT_NE(set, nullptr) << edgeAA;
        EXPECT_FLOAT_EQ(set->GetPixelSize(), 10.0f);  // 20 twips at scale 2
        // AA is built only when edgeAA was requested.
        EXPECT_EQ(set->IsAABuilt(), edgeAA);
        EXPECT_GT(set->GetMeshCount(), 0u);
    }
}

TEST_F(ShapeReaderTest, BoundsAndHitTests)
{
    // A curve's extremum widens the bounds; a square with a concentric
    // square filled on both sides is still hit in the middle.
    ShapeRecords r(22, 1, 1);
    r.MoveTo(0, 0).Fill0(1).CurveTo(100, 200, 200, 0).LineTo(0, 0);
    r.MoveTo(1000, 1000).Fill0(1).Fill1(0).LineTo(2000, 1000).LineTo(2000, 2000).LineTo(1000, 2000).LineTo(1000, 1000);
    r.MoveTo(1200, 1200).Fill0(1).Fill1(1).LineTo(1800, 1200).LineTo(1800, 1800).LineTo(1200, 1800).LineTo(1200, 1200);
    // A hairline from (3000, 0) to (4000, 0) with no fill on either side.
    r.MoveTo(3000, 0).Fill0(0).Fill1(0).Line(1).LineTo(4000, 0);
    LineStyle hairline;
    hairline.width = 0;
    GMvCharacterDef* def = LoadShape({{kDefineShape2, tags::DefineShape(22, 1, Bounds(0, 0, 4000, 2000),
                                                                        {FillStyle::Solid(0, 0, 0)}, {hairline}, r)}});
    ASSERT_TRUE(def);
    const GMvShapeBase* shape = ShapeOf(def);
    GRectF b = shape->ComputeBound();
    EXPECT_FLOAT_EQ(b.Bottom, 2000.0f);
    GMvShapeWithStyles curve;
    {
        GMvPathPacker packer;
        packer.SetFill0(1);
        packer.SetMoveTo(0, 0);
        // The packer's CurveTo is relative: the control is (10, 20) and the anchor (20, 0). The
        // curve's lowest point is 2 x 0.5 x 0.5 x 20 = 10 at t = 0.5, not the control's 20.
        packer.CurveTo(10, 20, 10, -20);
        packer.PackPath(curve.GetAllocator(), curve.GetPathData());
    }
    EXPECT_FLOAT_EQ(curve.ComputeBound().Bottom, 10.0f);

    struct Case { float x, y; bool bounds, shape; };
    const Case cases[] = {
        {100, 50, true, true},      // inside the curve
        {1500, 1500, true, true},   // inside both squares
        {1100, 1100, true, true},
        {2500, 500, true, false},   // inside the bounds only
        {4000, 0, true, true},      // on the bounds' edge, on the hairline's end cap
        {3500, 9, true, true},      // within half of the one-pixel width
        {3500, 11, true, false},
        {4001, 0, false, false},
    };
    for (const Case& c : cases) {
        // false tests the bounds only; true tests the filled and stroked geometry.
        EXPECT_EQ(shape->DefPointTestLocal(GPointF(c.x, c.y), false, nullptr), c.bounds) << c.x << "," << c.y;
        EXPECT_EQ(shape->DefPointTestLocal(GPointF(c.x, c.y), true, nullptr), c.shape) << c.x << "," << c.y;
    }
}

TEST_F(ShapeReaderTest, ImageShapes)
{
    GMvShapeWithStyles shape;
    // Setting a shape to an image gives it a single path.
    shape.SetToImage(nullptr, true);
    EXPECT_EQ(shape.GetPaths().GetPathCount(), 1);
    // An image of 10 x 5 pixels through an image movie.
    std::string photo = Write("photo.jpg", EncodeJpeg(10, 5, Bytes(10 * 5 * 3, 90)));
    GPtr<GMvMovieDefImpl> image = Load(photo, GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles);
    ASSERT_TRUE(image);
    GMvCharacterDef* def = image->GetCharacterDef(1);
    ASSERT_TRUE(def);
    const GMvShapeBase* s = ShapeOf(def);
    // The image's 10 x 5 pixels give bounds of 200 x 100, 20 units per pixel.
    EXPECT_EQ(s->GetShapeBounds(), GRectF(0, 0, 200, 100));
    EXPECT_TRUE(s->HasPackedPaths());
    const UByte* record = static_cast<const GMvPathData*>(s->GetPathDataPtr())->GetFirstRecord();
    EXPECT_EQ(record[0] & 7, 7);  // compact, four edges
    EXPECT_EQ((record[0] >> 3) & 0xF, 0);
}

TEST_F(ShapeReaderTest, MorphsMatchPathsAndInterpolate)
{
    // Start: one path of four edges; end: two paths of two.
    ShapeRecords start(46, 1, 1), end(46, 0, 0);
    // The end shape splits at (200, 200) into two paths of two edges, and the start path is split
    // the same way to match it.
    start.MoveTo(0, 0).Fill0(1).Line(1).LineTo(100, 0).LineTo(100, 100).LineTo(0, 100).LineTo(0, 0);
    end.MoveTo(0, 0).LineTo(200, 0).CurveTo(300, 100, 200, 200).MoveTo(200, 200).LineTo(0, 200).LineTo(0, 0);
    LineStyle la, lb;
    la.width = 20;
    lb.width = 41;
    FillStyle ga = FillStyle::Gradient(0x10, {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}});
    FillStyle gb = ga;
    ga.gradientFlags = 0x10;  // in DefineMorphShape a count byte of 0x12: 18 records
    std::vector<GradientStop> stops;
    for (int i = 0; i < 16; ++i)
        stops.push_back({uint8_t(i * 10), {uint8_t(i), 0, 0, 255}});
    // The 16 stops added to the 2 given make 18 records.
    ga.stops.insert(ga.stops.end(), stops.begin(), stops.end());
    gb.stops = ga.stops;
    GMvCharacterDef* def = LoadShape({{kDefineMorphShape, tags::DefineMorphShape(46, 1, Bounds(0, 0, 100, 100), Bounds(0, 0, 300, 200),
                                                                  {{FillStyle::Solid(0, 0, 0), FillStyle::Solid(255, 255, 255)},
                                                                   {ga, gb}},
                                                                  {{la, lb}}, start, end)}});
    ASSERT_TRUE(def);
    auto* morph = static_cast<GMvMorphCharacterDef*>(def);
    // Nothing is hit before a ratio, not even the origin by its bounds.
    for (float xy : {0.0f, 50.0f})
        for (bool testShape : {false, true})
            EXPECT_FALSE(morph->DefPointTestLocal(GPointF(xy, xy), testShape, nullptr)) << xy << testShape;
    ASSERT_EQ(morph->GetPathCount(), 2u);
    EXPECT_EQ(morph->GetPath(0).Edges.GetSize(), 2u);
    EXPECT_EQ(morph->GetPath(1).Edges.GetSize(), 2u);
    ASSERT_EQ(morph->GetStartFills().GetSize(), 2u);
    ASSERT_TRUE(morph->GetStartFills()[1].GetGradientData());
    EXPECT_EQ(morph->GetStartFills()[1].GetGradientData()->GetRecordCount(), 18u);

    morph->SetRatio(0);
    const GMvMorphCharacterDef::Path& p0 = morph->GetPath(0);
    EXPECT_EQ(p0.Fill0, 1);
    EXPECT_EQ(p0.Line, 1);
    EXPECT_FLOAT_EQ(p0.Edges[0].Ax, 100.0f);
    EXPECT_FLOAT_EQ(p0.Edges[0].Cx, 50.0f);  // a straight edge's middle
    EXPECT_EQ(morph->GetPath(1).Fill0, 1);  // the start path's styles
    // At ratio 0, the second path starts where the start square's second edge ends, at x 100.
    EXPECT_FLOAT_EQ(morph->GetPath(1).X, 100.0f);
    EXPECT_TRUE(morph->DefPointTestLocal(GPointF(50, 50), true, nullptr));

    morph->SetRatio(1);
    EXPECT_FLOAT_EQ(morph->GetPath(0).Edges[1].Cx, 300.0f);
    EXPECT_FLOAT_EQ(morph->GetPath(1).X, 200.0f);
    EXPECT_FLOAT_EQ(morph->GetPath(1).Edges[1].Ay, 0.0f);

    morph->SetRatio(0.5f);
    UPInt n = 0;
    const GMvLineStyle* lines = morph->GetShape()->GetLineStyles(&n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(lines[0].GetWidth(), 31);  // 30.5 rounds up
    const GMvFillStyle* fills = morph->GetShape()->GetFillStyles(&n);
    // Red goes from 0 to 255, and half of that, 127.5, is read back as 128.
    EXPECT_EQ(fills[0].GetColor().GetRed(), 128);
    // Half way from the start's right edge of 100 to the end's 300 gives 200.
    EXPECT_FLOAT_EQ(morph->GetShape()->GetShapeBounds().Right, 200.0f);

    // DefineMorphShape2 reads the same count byte as linear RGB and two records.
    ShapeRecords s2(84, 1, 0), e2(84, 0, 0);
    s2.MoveTo(0, 0).Fill0(1).LineTo(10, 0);
    e2.MoveTo(0, 0).LineTo(20, 0);
    FillStyle g2 = FillStyle::Gradient(0x10, {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}});
    g2.gradientFlags = 0x10;
    def = LoadShape({{kDefineMorphShape2, tags::DefineMorphShape(84, 1, Bounds(0, 0, 10, 10), Bounds(0, 0, 20, 10), {{g2, g2}}, {}, s2,
                                                 e2)}});
    ASSERT_TRUE(def);
    morph = static_cast<GMvMorphCharacterDef*>(def);
    ASSERT_TRUE(morph->GetStartFills()[0].GetGradientData());
    EXPECT_EQ(morph->GetStartFills()[0].GetGradientData()->GetRecordCount(), 2u);
    EXPECT_TRUE(morph->GetStartFills()[0].GetGradientData()->IsLinearRGB());
}

TEST_F(ShapeReaderTest, MorphShapeHeadingsAreShapeMessages)
{
    ShapeRecords start(46, 1, 0), end(46, 0, 0);
    start.MoveTo(0, 0).Fill0(1).LineTo(100, 0);
    end.MoveTo(0, 0).LineTo(200, 0);
    for (UInt32 flags : {UInt32(GMvParseControl::VerboseParse), UInt32(GMvParseControl::VerboseParseShape)}) {
        SCOPED_TRACE(flags);
        // The log is cleared each pass, so only this pass's messages count.
        Log->Messages.clear();
        Loader->SetState(GMvState::State_ParseControl,
                         GPtr<GMvParseControl>::Adopt(new GMvParseControl(flags)));
        ASSERT_TRUE(LoadShape({{kDefineMorphShape, tags::DefineMorphShape(46, 1, Bounds(0, 0, 100, 100), Bounds(0, 0, 200, 100),
                                                                          {{FillStyle::Solid(0, 0, 0), FillStyle::Solid(9, 9, 9)}},
                                                                          {}, start, end)}}));
        const bool shown = flags == GMvParseControl::VerboseParseShape;
        // The headings appear only under VerboseParseShape, both on the ParseShape channel and on
        // any channel.
        for (const char* heading : {"GMvMorphCharacterDef, first shape:\n", "GMvMorphCharacterDef, second shape:\n"})
            EXPECT_EQ(Log->Contains(heading, GMvLogConstants::Log_ParseShape), shown) << heading;
        EXPECT_EQ(Log->Contains("GMvMorphCharacterDef, first shape:\n"), shown);
    }
}
