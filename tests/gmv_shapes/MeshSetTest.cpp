// Mesh sets and shape display through a renderer that draws into memory:
// quantisation, plain and anti-aliased fills, strokes and their kinds, the
// mesh-set cache per display scale, morphs and the drawing context.
#include "support/RasterRenderer.h"
#include "ShapeTestSupport.h"

#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvDrawingContext.h"
#include "Gmv/Shapes/GMvGradientData.h"
#include "Gmv/Shapes/GMvMeshSet.h"

#include <gtest/gtest.h>

using namespace shapetest;
using qvtest::RasterRenderer;
using qvtest::Rgba;

namespace {

const UInt32 AllCaps = GRenderer::Cap_FillGouraud | GRenderer::Cap_FillGouraudTex;
const UInt32 AllFormats = 0x1E;  // formats 1 to 4

// One display pass: a renderer into memory, its configuration and a context.
struct Pass
{
    Pass(UInt32 renderFlags, UInt32 caps = AllCaps, UInt32 formats = AllFormats, int size = 64)
        : Renderer(GPtr<RasterRenderer>::Adopt(new RasterRenderer(size, size, caps, formats))),
          Config(GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer, renderFlags))),
          Context(nullptr, nullptr, nullptr, 1.0f, GMatrix2D())
    {
        Context.pRenderConfig = Config;
        Config->AddRef();  // the context releases its configuration
    }
    GMvDisplayParams Params(const GMatrix2D& m = GMatrix2D())
    {
        GMvDisplayParams p;
        p.pContext = &Context;
        p.Matrix = m;
        return p;
    }
    GPtr<RasterRenderer> Renderer;
    GPtr<GMvRenderConfig> Config;
    GMvDisplayContext Context;
};

// Bounds taken from the shape's paths.
void SetBoundsFromPaths(GMvShapeBase* shape)
{
    shape->SetShapeBounds(shape->ComputeBound());
    shape->SetFlag(GMvShapeBase::Flag_ValidBounds, true);
}

// A horizontal path of line style 1 from (x, y), in twips.
void LineAcross(GMvShapeWithStyles* shape, int x, int y, int length)
{
    GMvPathPacker packer;
    packer.SetLine(1);
    packer.SetMoveTo(x, y);
    packer.LineTo(length, 0);
    packer.PackPath(shape->GetAllocator(), shape->GetPathData());
}

// A filled square of side in pixels at (x, y) pixels, in twips: fill inside,
// fillOutside outside.
void Square(GMvShapeNoStyles* shape, int x, int y, int side, int fill = 1, int line = 0, int fillOutside = 0)
{
    GMvPathPacker packer;
    packer.SetFill0(UInt32(fill));
    packer.SetFill1(UInt32(fillOutside));
    packer.SetLine(UInt32(line));
    packer.SetMoveTo(x * 20, y * 20);
    packer.LineTo(side * 20, 0);
    packer.LineTo(0, side * 20);
    packer.LineTo(-side * 20, 0);
    packer.LineTo(0, -side * 20);
    packer.PackPath(shape->GetAllocator(), shape->GetPathData());
    SetBoundsFromPaths(shape);
}

GMvShapeWithStyles* RedSquare()
{
    GMvShapeWithStyles* shape = new GMvShapeWithStyles();
    GMvFillStyle red;
    red.SetColor(GColor(0xFFFF0000));
    shape->GetFillStyleArray().PushBack(red);
    Square(shape, 8, 8, 40);
    return shape;
}

}  // namespace

TEST(GMvMeshSetTest, QuantisationScale)
{
    GMvMeshSet set(1, 1, false, false);
    set.SetQuantization(-100, -50, 300, 200, 20);
    EXPECT_FLOAT_EQ(set.GetScale(), 32766.0f / 2300);
    set.SetQuantization(-0.005f, 0, 0.004f, 0.005f, 20);
    EXPECT_FLOAT_EQ(set.GetScale(), 1.0f);
    set.SetQuantization(0, 0, 100, 100, 1000);
    EXPECT_FLOAT_EQ(set.GetScale(), 32766.0f / (100 + 2070));

    GMvScale9GridInfo info(GRectF(10, 10, 90, 90), GMatrix2D(), GMatrix2D(), 1, GRectF(0, 0, 100, 100));
    EXPECT_FALSE(set.MatchesScale9Key(info));
    set.SetScale9Key(info);
    EXPECT_TRUE(set.MatchesScale9Key(info));
    GMvScale9GridInfo other(GRectF(10, 10, 90, 90), GMatrix2D::Scaling(2, 1), GMatrix2D(), 1, GRectF(0, 0, 100, 100));
    EXPECT_FALSE(set.MatchesScale9Key(other));
}

TEST(GMvMeshSetTest, PlainAndAntiAliasedFills)
{
    for (bool aa : {false, true}) {
        Pass pass(aa ? GMvRenderConfig::RF_EdgeAA : 0);
        GMvShapeWithStyles* shape = RedSquare();
        // Half a pixel across: the left edge runs through the centres of column 8.
        GMvDisplayParams params = pass.Params(GMatrix2D::Translation(10, 0));
        shape->Display(params, false, nullptr, nullptr);
        const RasterRenderer& r = *pass.Renderer;
        Rgba inside = r.At(28, 28), outside = r.At(2, 2), edge = r.At(8, 28);
        EXPECT_FLOAT_EQ(inside.r, 1.0f) << aa;
        EXPECT_FLOAT_EQ(inside.a, 1.0f) << aa;
        EXPECT_FLOAT_EQ(outside.a, 0.0f) << aa;
        if (aa) {
            // The pixel across the edge is half covered, in the fill's colour
            // (the buffer holds colours multiplied by coverage).
            EXPECT_GT(edge.a, 0.2f);
            EXPECT_LT(edge.a, 0.8f);
            EXPECT_NEAR(edge.r / edge.a, 1.0f, 1e-3f);
            EXPECT_GT(r.GouraudFills, 0);
        } else {
            EXPECT_EQ(r.GouraudFills, 0);
            EXPECT_EQ(r.Triangles, 2);
        }
        shape->Release();
    }
}

// A path's fill index past the shape's fill styles is no fill: that side is
// drawn in neither mode and takes no hit, while the path's other side is
// drawn and hit as usual.
TEST(GMvMeshSetTest, AFillPastTheShapesStylesIsNeitherDrawnNorHit)
{
    for (bool aa : {false, true}) {
        SCOPED_TRACE(aa);
        Pass pass(aa ? GMvRenderConfig::RF_EdgeAA : 0);
        GMvShapeWithStyles* shape = new GMvShapeWithStyles();
        GMvFillStyle red;
        red.SetColor(GColor(0xFFFF0000));
        shape->GetFillStyleArray().PushBack(red);
        Square(shape, 4, 4, 20, 2);         // only a fill that does not exist
        Square(shape, 36, 4, 20, 1, 0, 5);  // red inside, a missing fill outside
        GMvDisplayParams params = pass.Params();
        shape->Display(params, false, nullptr, nullptr);
        const RasterRenderer& r = *pass.Renderer;
        auto hit = [&](int x, int y) { return shape->DefPointTestLocal(GPointF(x * 20.0f, y * 20.0f), true, nullptr); };
        EXPECT_FLOAT_EQ(r.At(14, 14).a, 0.0f);
        EXPECT_FALSE(hit(14, 14));
        EXPECT_FLOAT_EQ(r.At(30, 14).a, 0.0f);  // between the squares: outside the red one
        EXPECT_FALSE(hit(30, 14));
        EXPECT_FLOAT_EQ(r.At(46, 14).r, 1.0f);
        EXPECT_FLOAT_EQ(r.At(46, 14).a, 1.0f);
        EXPECT_TRUE(hit(46, 14));
        shape->Release();
    }
}

// A shape without styles of its own (a glyph) is drawn with the caller's
// fills, and a path fill past those is no fill in either mode, as in a shape
// with styles. Drawn later with more fills, the shape shows that fill too.
TEST(GMvMeshSetTest, AFillPastTheCallersStylesIsNotDrawn)
{
    for (bool aa : {false, true}) {
        SCOPED_TRACE(aa);
        Pass pass(aa ? GMvRenderConfig::RF_EdgeAA : 0);
        GMvShapeNoStyles* shape = new GMvShapeNoStyles();
        Square(shape, 4, 4, 20, 2);   // a fill the caller gives only the second time
        Square(shape, 36, 4, 20, 1);  // the caller's first fill
        GMvFillStyle fills[2];
        fills[0].SetColor(GColor(0xFFFFFFFF));
        fills[1].SetColor(GColor(0xFFFFFFFF));
        const RasterRenderer& r = *pass.Renderer;
        GMvDisplayParams one = pass.Params();
        one.pFills = fills;
        one.FillCount = 1;
        shape->Display(one, false, nullptr, nullptr);
        EXPECT_FLOAT_EQ(r.At(14, 14).a, 0.0f);
        EXPECT_FLOAT_EQ(r.At(46, 14).a, 1.0f);

        GMvDisplayParams two = pass.Params();
        two.pFills = fills;
        two.FillCount = 2;
        shape->Display(two, false, nullptr, nullptr);
        EXPECT_FLOAT_EQ(r.At(14, 14).a, 1.0f);
        shape->Release();
    }
}

TEST(GMvMeshSetTest, LayersOverTheAntiAliasingLimitDrawInTheirStyles)
{
    // A layer whose anti-aliased vertices would pass the 16-bit limit stays
    // plain; beside an anti-aliased layer (either way round) each still
    // draws in its own fill.
    GMvFillStyle fills[2];
    fills[0].SetColor(GColor(0xFFFF0000));
    fills[1].SetColor(GColor(0xFF00FF00));
    auto square = [](GMvCompoundShape* s) {  // red, pixels 2 to 10
        s->BeginPath(0, -1, -1, 40, 40);
        for (Pt p : {Pt{200, 40}, Pt{200, 200}, Pt{40, 200}, Pt{40, 40}})
            s->LineTo(p.x, p.y);
    };
    auto circle = [](GMvCompoundShape* s) {  // green, 30000 points round pixel (40, 40)
        const int n = 30000;
        s->BeginPath(1, -1, -1, 800 + 400, 800);
        for (int i = 1; i <= n; ++i) {
            float a = 6.2831853f * float(i) / float(n);
            s->LineTo(800 + 400 * std::cos(a), 800 + 400 * std::sin(a));
        }
    };
    for (bool circleFirst : {false, true}) {
        SCOPED_TRACE(circleFirst);
        Pass pass(GMvRenderConfig::RF_EdgeAA);
        GMvMeshSet set(20, 15, false, false);
        set.SetQuantization(0, 0, 1280, 1280, 0);
        for (int layer = 0; layer < 2; ++layer) {
            GMvCompoundShape shape;
            if ((layer == 0) == circleFirst)
                circle(&shape);
            else
                square(&shape);
            set.AddTessellation(shape, fills, 2, nullptr, pass.Config);
        }
        EXPECT_TRUE(set.IsOverflow());
        GMvDisplayParams p = pass.Params();
        p.pFills = fills;
        p.FillCount = 2;
        set.Display(p, false);
        const RasterRenderer& r = *pass.Renderer;
        EXPECT_NEAR(r.ColourAt(6, 6).r, 1.0f, 1e-3f);
        EXPECT_NEAR(r.At(6, 6).a, 1.0f, 1e-3f);
        EXPECT_NEAR(r.ColourAt(40, 40).g, 1.0f, 1e-3f);
        EXPECT_NEAR(r.At(40, 40).a, 1.0f, 1e-3f);
    }
}

// A layer whose tessellation passes the 16-bit limit adds nothing: neither
// its fill nor its stroke is drawn, and the set is not built again for it.
TEST(GMvMeshSetTest, ALayerOverTheVertexLimitDrawsNoStroke)
{
    GMvFillStyle red;
    red.SetColor(GColor(0xFFFF0000));
    GMvLineStyle blue;
    blue.SetWidth(60);
    blue.SetColor(GColor(0xFF0000FF));
    for (int points : {400, 70000}) {
        SCOPED_TRACE(points);
        Pass pass(0);
        GMvMeshSet set(20, 15, true, false);
        set.SetQuantization(0, 0, 1280, 1280, 60);
        GMvCompoundShape shape;
        shape.BeginPath(0, -1, 0, 800 + 400, 800);  // round pixel (40, 40), radius 20 pixels
        for (int i = 1; i <= points; ++i) {
            float a = 6.2831853f * float(i) / float(points);
            shape.LineTo(800 + 400 * std::cos(a), 800 + 400 * std::sin(a));
        }
        set.AddTessellation(shape, &red, 1, nullptr, pass.Config);
        GMvDisplayParams p = pass.Params();
        p.pFills = &red;
        p.FillCount = 1;
        p.pLines = &blue;
        p.LineCount = 1;
        set.Display(p, false);
        const bool drawn = points == 400;
        EXPECT_EQ(set.GetStrokeCount(), drawn ? 1u : 0u);
        // Overflowed, the set serves the shape whatever its anti-aliasing.
        EXPECT_EQ(set.IsOverflow(), !drawn);
        EXPECT_EQ(pass.Renderer->At(60, 40).b > 0.5f, drawn);  // on the outline
        EXPECT_EQ(pass.Renderer->At(40, 40).r > 0.5f, drawn);  // inside
    }
}

// Stroke meshes keep their anti-aliasing up to 65534 vertices, the largest
// count whose indices leave room below 65535. A wide translucent line goes
// through the tessellator and edge anti-aliasing; each of its butt-capped
// segments, apart from the others, comes out as 14 vertices, so 4681 of them
// make exactly 65534 and one more passes the limit.
TEST(GMvMeshSetTest, StrokeMeshVertexLimit)
{
    struct Case
    {
        int segments;
        bool antiAliased;
        int vertices;  // drawn
    };
    const Case cases[] = {{4681, true, 65534}, {4682, false, 4682 * 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments);
        Pass pass(GMvRenderConfig::RF_EdgeAA);
        GMvShapeWithStyles* shape = new GMvShapeWithStyles();
        GMvLineStyle line;
        line.SetWidth(100);
        line.SetColor(GColor(0x800000FF));
        line.SetFlags(UInt16((GMvLineStyle::Line_CapNone << 6) | (GMvLineStyle::Line_CapNone << 8)));
        shape->GetLineStyleArray().PushBack(line);
        for (int i = 0; i < c.segments; ++i)
            LineAcross(shape, (i % 70) * 300, (i / 70) * 300, 100);
        SetBoundsFromPaths(shape);
        GMvDisplayParams p = pass.Params();
        shape->Display(p, false, nullptr, nullptr);
        const RasterRenderer& r = *pass.Renderer;
        EXPECT_EQ(r.Draws, 1);
        EXPECT_EQ(r.GouraudFills > 0, c.antiAliased);
        EXPECT_EQ(r.LastDrawVertices, c.vertices);
        shape->Release();
    }
}

TEST(GMvMeshSetTest, CacheFollowsTheDisplayScale)
{
    Pass pass(0);
    GMvShapeWithStyles* shape = RedSquare();
    auto draws = [&](float scale) {
        int before = pass.Renderer->Draws;
        GMvDisplayParams p = pass.Params(GMatrix2D::Scaling(scale, scale));
        shape->Display(p, false, nullptr, nullptr);
        return pass.Renderer->Draws - before;
    };
    // Plain keys cover a factor of 4: 0.5 to 2 share one key, 5 another.
    EXPECT_EQ(GMvShapeBase::ScaleKey(1.0f, false), GMvShapeBase::ScaleKey(1.3f, false));
    EXPECT_NE(GMvShapeBase::ScaleKey(1.0f, false), GMvShapeBase::ScaleKey(5.0f, false));
    EXPECT_EQ(draws(1.0f), 1);
    EXPECT_EQ(draws(1e-7f), 0);  // too small to draw
    GMvDisplayParams faint = pass.Params();
    faint.Cxform.M[GCxform::A][GCxform::Mult] = 0.0005f;
    int before = pass.Renderer->Draws;
    shape->Display(faint, false, nullptr, nullptr);
    EXPECT_EQ(pass.Renderer->Draws, before);  // invisible
    shape->Release();
}

TEST(GMvMeshSetTest, StrokeKinds)
{
    struct Case
    {
        const char* name;
        UInt16 width;      // twips
        UInt32 color;
        float alpha;       // colour transform alpha
        bool lineStrips;
    };
    const Case cases[] = {
        {"hairline", 0, 0xFF0000FF, 1, true},
        {"thin opaque", 20, 0xFF0000FF, 1, false},
        {"wide translucent", 200, 0x800000FF, 1, false},
    };
    for (UInt32 flags : {0u, UInt32(GMvRenderConfig::RF_EdgeAA)})
    for (const Case& c : cases) {
        SCOPED_TRACE(flags);
        Pass pass(flags);
        GMvShapeWithStyles* shape = new GMvShapeWithStyles();
        GMvLineStyle line;
        line.SetWidth(c.width);
        line.SetColor(GColor(c.color));
        shape->GetLineStyleArray().PushBack(line);
        LineAcross(shape, 200, 610, 800);  // along the centres of pixel row 30
        SetBoundsFromPaths(shape);
        GMvDisplayParams p = pass.Params();
        shape->Display(p, false, nullptr, nullptr);
        const RasterRenderer& r = *pass.Renderer;
        EXPECT_EQ(r.LineStrips > 0, c.lineStrips) << c.name;
        if (!c.lineStrips) {
            // The stroke covers its centre line and fades out beyond its width.
            float halfPixels = float(c.width) / 40;
            EXPECT_GT(r.At(25, 30).a, 0.3f) << c.name;
            EXPECT_FLOAT_EQ(r.At(25, int(30 + halfPixels + 3)).a, 0.0f) << c.name;
            EXPECT_NEAR(r.At(25, 30).b / r.At(25, 30).a, 1.0f, 1e-3f) << c.name;
        }
        shape->Release();
    }
}

// Factor colours (an alpha addend) on a renderer with pixel-shader features
// but without the XY16iCF32 format turn a stroke's anti-aliasing off: it is
// then built as it is drawn, without a fringe, and covers what the same
// stroke covers with anti-aliasing off in the configuration.
TEST(GMvMeshSetTest, AStrokeThatCannotCarryFactorsIsBuiltWithoutAFringe)
{
    struct Case
    {
        const char* name;
        UInt16 width;  // twips
        UInt32 color;
    };
    const Case cases[] = {
        {"direct", 60, 0xFF0000FF},
        {"tessellated", 200, 0x800000FF},
    };
    const UInt32 caps = AllCaps | GRenderer::Cap_PixelShaders;
    const UInt32 withoutFactors = AllFormats & ~(1u << GRenderer::Vertex_XY16iCF32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int covered[2] = {0, 0};  // pixels the stroke touches
        for (UInt32 flags : {0u, UInt32(GMvRenderConfig::RF_EdgeAA)}) {
            Pass pass(flags, caps, withoutFactors);
            GMvShapeWithStyles* shape = new GMvShapeWithStyles();
            GMvLineStyle line;
            line.SetWidth(c.width);
            line.SetColor(GColor(c.color));
            shape->GetLineStyleArray().PushBack(line);
            LineAcross(shape, 200, 610, 800);
            SetBoundsFromPaths(shape);
            GMvDisplayParams p = pass.Params();
            p.Cxform.M[GCxform::A][GCxform::Add] = 1;
            shape->Display(p, false, nullptr, nullptr);
            const RasterRenderer& r = *pass.Renderer;
            EXPECT_EQ(r.GouraudFills, 0);
            for (const Rgba& px : r.Pixels)
                covered[flags != 0] += px.a > 0;
            shape->Release();
        }
        EXPECT_GT(covered[0], 0);
        EXPECT_EQ(covered[0], covered[1]);
    }
}

TEST(GMvMeshSetTest, DrawingContextDisplaysWhatWasDrawn)
{
    Pass pass(GMvRenderConfig::RF_EdgeAA);
    GPtr<GMvDrawingContext> dc = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext());
    dc->BeginSolidFill(0xFF00FF00);
    dc->MoveTo(200, 200);
    dc->LineTo(1000, 200);
    dc->LineTo(1000, 1000);
    dc->LineTo(200, 1000);
    GMvDisplayParams p = pass.Params();
    dc->Display(p, false);
    EXPECT_FLOAT_EQ(pass.Renderer->At(30, 30).g, 1.0f);
    EXPECT_FLOAT_EQ(pass.Renderer->At(5, 5).a, 0.0f);
    // Drawing more drops the cached tessellation: the new part appears.
    dc->BeginSolidFill(0xFF0000FF);
    dc->MoveTo(0, 0);
    dc->LineTo(200, 0);
    dc->LineTo(200, 200);
    dc->LineTo(0, 200);
    Pass second(GMvRenderConfig::RF_EdgeAA);
    GMvDisplayParams q = second.Params();
    dc->Display(q, false);
    EXPECT_FLOAT_EQ(second.Renderer->At(5, 5).b, 1.0f);
}

// A shape of strokes alone has nothing to fringe, yet its mesh set counts as
// anti-aliased: the next display draws it again instead of building anew.
TEST(GMvMeshSetTest, AShapeOfStrokesAloneIsTessellatedOnce)
{
    Pass pass(GMvRenderConfig::RF_EdgeAA);
    GMvTessellationStats stats;
    pass.Context.pStats = &stats;
    GPtr<GMvDrawingContext> dc = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext());
    dc->SetLineStyle(50, 0xFF0000FF, false, 0, 0, 0, 3.0f);
    dc->MoveTo(210, 210);
    dc->LineTo(1010, 210);
    dc->LineTo(1010, 1010);
    GMvDisplayParams p = pass.Params();
    dc->Display(p, false);
    const UInt32 first = stats.Triangles;
    EXPECT_GT(first, 0u);
    dc->Display(p, false);
    EXPECT_EQ(stats.Triangles, first);
    EXPECT_GT(pass.Renderer->At(30, 10).b, 0.5f);  // on the line
}

// A drawn gradient fill does not mark the shape textured (a loaded one is
// marked): on a renderer with or without textured Gouraud fills its stroke
// keeps its edge anti-aliasing, and either way its mesh set serves the next
// display: the shape is tessellated once.
TEST(GMvMeshSetTest, ADrawnGradientShapeKeepsItsAntiAliasedStrokeAndIsTessellatedOnce)
{
    for (UInt32 caps : {AllCaps, UInt32(GRenderer::Cap_FillGouraud)}) {
        Pass pass(GMvRenderConfig::RF_EdgeAA, caps);
        GPtr<GMvDrawingContext> dc = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext());
        dc->SetLineStyle(50, 0xFF0000FF, false, 0, 0, 0, 3.0f);
        GPtr<GMvGradientData> ramp =
            GPtr<GMvGradientData>::Adopt(new GMvGradientData(GMvFillStyle::Fill_LinearGradient, 2, false));
        ramp->GetRecord(0).Ratio = 0;
        ramp->GetRecord(0).Color = GColor(0xFF00FF00u);
        ramp->GetRecord(1).Ratio = 255;
        ramp->GetRecord(1).Color = GColor(0xFF00FF00u);
        dc->BeginFill()->SetGradientFill(GMvFillStyle::Fill_LinearGradient, ramp, GMatrix2D());
        dc->MoveTo(210, 210);
        dc->LineTo(1010, 210);
        dc->LineTo(1010, 1010);
        dc->LineTo(210, 1010);
        GMvTessellationStats stats;
        pass.Context.pStats = &stats;
        GMvDisplayParams p = pass.Params();
        dc->Display(p, false);
        const UInt32 tessellated = stats.Triangles;
        dc->Display(p, false);
        EXPECT_EQ(stats.Triangles, tessellated) << std::hex << caps;
        EXPECT_FALSE(dc->GetShape()->GetFlags() & GMvShapeBase::Flag_TexturedFill) << std::hex << caps;
        // Pixels the stroke covers in part: the fringe of anti-aliased edges.
        int partial = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float a = pass.Renderer->At(x, y).a;
                partial += a > 0.05f && a < 0.95f;
            }
        EXPECT_GT(partial, 0) << std::hex << caps;
    }
}
