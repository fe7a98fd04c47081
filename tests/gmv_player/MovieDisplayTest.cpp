// Movies on screen through a renderer that draws into memory: the display
// pass and its viewport, shapes, timeline masks, sprite masks, the drawing
// API; bounds and hit tests of sprites as tables of points.
#include "gmv_script/ScriptFixture.h"
#include "BoxGlyphText.h"
#include "support/RasterRenderer.h"

#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Player/GMvSpriteDrawing.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Script/GASMovieClipObject.h"
#include "Gmv/Shapes/GMvDrawingContext.h"
#include "tools/SwfWriter/SwfShapeWriter.h"

#include <algorithm>
#include <cmath>

using namespace qv::swf;
using qvtest::RasterRenderer;
using script::Script;

namespace {

const UInt32 AllCaps = GRenderer::Cap_FillGouraud | GRenderer::Cap_FillGouraudTex;

// A DefineShape3 polygon with one fill, points in pixels.
Bytes Polygon(uint16_t id, const std::vector<std::pair<int, int>>& points, const FillStyle& fill)
{
    ShapeRecords records(32, 1, 0);
    records.Fill1(1).MoveTo(points[0].first * 20, points[0].second * 20);
    for (size_t i = 1; i <= points.size(); ++i) {
        const auto& p = points[i % points.size()];
        records.LineTo(p.first * 20, p.second * 20);
    }
    Rect bounds{1 << 30, -(1 << 30), 1 << 30, -(1 << 30)};
    for (const auto& p : points) {
        bounds.xMin = std::min(bounds.xMin, p.first * 20);
        bounds.xMax = std::max(bounds.xMax, p.first * 20);
        bounds.yMin = std::min(bounds.yMin, p.second * 20);
        bounds.yMax = std::max(bounds.yMax, p.second * 20);
    }
    return tags::DefineShape(32, id, bounds, {fill}, {}, records);
}

Bytes Polygon(uint16_t id, const std::vector<std::pair<int, int>>& points, qv::swf::Rgba colour)
{
    return Polygon(id, points, FillStyle::Solid(colour.r, colour.g, colour.b, colour.a));
}

Bytes Box(uint16_t id, int x0, int y0, int x1, int y1, const FillStyle& fill)
{
    return Polygon(id, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, fill);
}

Bytes Box(uint16_t id, int x0, int y0, int x1, int y1, qv::swf::Rgba colour)
{
    return Box(id, x0, y0, x1, y1, FillStyle::Solid(colour.r, colour.g, colour.b, colour.a));
}

const qv::swf::Rgba Red{255, 0, 0, 255}, Blue{0, 0, 255, 255}, Green{0, 255, 0, 255};

class MovieDisplayTest : public ScriptTest
{
protected:
    // A 100 x 100 pixel movie; the caller adds tags of its one frame.
    static MovieWriter Frame()
    {
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
        return m;
    }
    GPtr<GMvMovieRoot> Open(MovieWriter& m)
    {
        m.ShowFrame().End();
        return StartMovie(m);
    }
    // Draws the root into a size x size buffer showing the whole movie.
    GPtr<RasterRenderer> Draw(GMvMovieRoot* root, int size = 100, UInt32 flags = 0, bool textures = false)
    {
        GPtr<RasterRenderer> renderer = GPtr<RasterRenderer>::Adopt(new RasterRenderer(size, size, AllCaps, 0x1E));
        renderer->AcceptsTextures = textures;
        GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(renderer, flags));
        root->GetStateBag()->SetState(GMvState::State_RenderConfig, config);
        root->SetViewport(GViewport(size, size, 0, 0, size, size));
        root->Display();
        return renderer;
    }
    static bool IsColour(const RasterRenderer& r, int x, int y, qv::swf::Rgba c)
    {
        qvtest::Rgba p = r.ColourAt(x, y);
        return p.a > 0.99f && std::fabs(p.r - c.r / 255.0f) < 0.01f && std::fabs(p.g - c.g / 255.0f) < 0.01f &&
               std::fabs(p.b - c.b / 255.0f) < 0.01f;
    }
    static bool IsEmpty(const RasterRenderer& r, int x, int y) { return r.At(x, y).a == 0; }
    // A green field "tf" of box glyphs one em (20 pixels) wide, 400 twips
    // high, its line's top 2 pixels in and its baseline 15.6 pixels lower.
    GPtr<GMvMovieRoot> OpenComposing()
    {
        const FontDesc font = qvtest::BoxGlyphFont("Composing", 1024);
        tags::EditTextDesc field = qvtest::BoxGlyphField({0, 2000, 0, 800}, true);
        field.fontHeight = 400;
        field.hasColor = true;
        field.g = 0xFF;
        MovieWriter m = Frame();
        m.Add(kDefineFont2, tags::DefineFontFull(1, font)).Add(kDefineEditText, tags::DefineEditText(2, field));
        m.Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "tf"));
        return Open(m);
    }
    // Its field, composing "aaa" (null when it is not there).
    static GMvEditTextCharacter* ComposingField(GMvMovieRoot* root)
    {
        GMvCharacter* ch = root ? root->GetLevel0Movie()->GetDisplayList().GetCharacter(0) : nullptr;
        if (!ch || ch->GetObjectType() != GMvCharacter::Object_TextField)
            return nullptr;
        GMvEditTextCharacter* tf = static_cast<GMvEditTextCharacter*>(ch);
        tf->CreateCompositionString();
        tf->SetCompositionStringText(u"aaa", 3);
        return tf;
    }
};

}  // namespace

TEST_F(MovieDisplayTest, ShapesAtTheirDepthsInTheViewport)
{
    MovieWriter m = Frame();
    m.Add(kDefineShape3, Box(1, 10, 10, 60, 60, Red)).Add(kDefineShape3, Box(2, 40, 40, 90, 90, Blue));
    Matrix shifted;
    shifted.translateX = 100;  // 5 pixels
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).Add(kPlaceObject2, tags::PlaceObject2(2, 2, &shifted));
    GPtr<GMvMovieRoot> root = Open(m);
    GPtr<RasterRenderer> r = Draw(root);
    EXPECT_EQ(r->Passes, 1);
    EXPECT_TRUE(IsColour(*r, 20, 20, Red));
    EXPECT_TRUE(IsColour(*r, 50, 50, Blue));  // the higher depth is drawn over
    EXPECT_TRUE(IsColour(*r, 44, 50, Red));   // the blue one moved 5 pixels right
    EXPECT_TRUE(IsColour(*r, 94, 85, Blue));
    EXPECT_TRUE(IsEmpty(*r, 5, 95));

    // Show all into a 200 x 200 viewport: everything twice as large.
    GPtr<RasterRenderer> big = Draw(root, 200);
    EXPECT_FLOAT_EQ(root->GetViewTransform().PixelScale, 2.0f);  // screen pixels per movie pixel
    EXPECT_TRUE(IsColour(*big, 30, 30, Red));
    EXPECT_TRUE(IsEmpty(*big, 15, 15));

    // Nothing, not even the background, while no level is visible.
    root->GetLevel0Movie()->SetVisible(false);
    EXPECT_EQ(Draw(root)->Passes, 0);
}

TEST_F(MovieDisplayTest, ViewportChangesNotifyTheStageOnce)
{
    MovieWriter m = Frame();
    GPtr<GMvMovieRoot> root = Open(m);
    // Until the host gives one, the viewport is the movie's own size.
    EXPECT_EQ(root->GetStageResizeCount(), 1u);
    EXPECT_EQ(root->GetVisibleFrameRect(), GRectF(0, 0, 100, 100));
    root->SetViewport(GViewport(200, 100, 0, 0, 200, 100));
    EXPECT_EQ(root->GetStageResizeCount(), 2u);
    root->SetViewport(GViewport(200, 100, 0, 0, 200, 100));
    EXPECT_EQ(root->GetStageResizeCount(), 2u);
    EXPECT_EQ(root->GetVisibleFrameRect(), GRectF(-50, 0, 150, 100));
    // Exact fit always shows the whole frame: going there changes what is
    // visible; later viewports, sizes and alignments change nothing of it.
    root->SetViewScaleMode(GMvViewTransform::ExactFit);
    EXPECT_EQ(root->GetStageResizeCount(), 3u);
    root->SetViewport(GViewport(200, 100, 0, 0, 200, 100));
    root->SetViewport(GViewport(300, 50, 0, 0, 300, 50));
    root->SetViewAlignment(5);
    root->SetViewScaleMode(GMvViewTransform::ExactFit);
    EXPECT_EQ(root->GetStageResizeCount(), 3u);
    EXPECT_EQ(root->GetVisibleFrameRect(), GRectF(0, 0, 100, 100));
}

TEST_F(MovieDisplayTest, AFrameAwayFromTheOriginIsSeenFromZeroWithItsSize)
{
    // A 100 x 100 pixel frame from (100, 100) pixels: the modes fit its size,
    // and the visible rectangle starts at the movie's (0, 0).
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({2000, 4000, 2000, 4000}).SetFrameRate(12 << 8).SetFrameCount(1);
    GPtr<GMvMovieRoot> root = Open(m);
    ASSERT_TRUE(root);
    for (int mode : {GMvViewTransform::NoScale, GMvViewTransform::ShowAll, GMvViewTransform::ExactFit,
                     GMvViewTransform::NoBorder}) {
        root->SetViewScaleMode(mode);
        root->SetViewAlignment(5);
        root->SetViewport(GViewport(100, 100, 0, 0, 100, 100));
        EXPECT_EQ(root->GetVisibleFrameRect(), GRectF(0, 0, 100, 100)) << mode;
    }
}

// A bitmap fill whose picture is missing leaves the renderer's fill as the
// shape before it set it: drawn, it would show that shape's picture or colour.
TEST_F(MovieDisplayTest, ABitmapFillWithoutItsPictureDrawsNothing)
{
    MovieWriter m = Frame();
    m.Add(kDefineBitsLossless, tags::DefineBitsLossless(9, 5, 1, 1, {0xFF, 0, 255, 0}));
    m.Add(kDefineShape3, Box(1, 10, 10, 40, 40, FillStyle::Bitmap(9)))
        .Add(kDefineShape3, Box(2, 60, 10, 90, 40, FillStyle::Bitmap(99)))  // no such picture
        .Add(kDefineShape3, Box(3, 10, 60, 40, 90, Red))
        .Add(kDefineShape3, Box(4, 60, 60, 90, 90, FillStyle::Bitmap(99)));
    for (uint16_t id = 1; id <= 4; ++id)
        m.Add(kPlaceObject2, tags::PlaceObject2(id, id));
    GPtr<GMvMovieRoot> root = Open(m);
    ASSERT_TRUE(root);
    for (UInt32 flags : {0u, UInt32(GMvRenderConfig::RF_EdgeAA)}) {
        GPtr<RasterRenderer> r = Draw(root, 100, flags, true);
        EXPECT_FALSE(IsEmpty(*r, 25, 25)) << "flags " << flags;
        EXPECT_TRUE(IsColour(*r, 25, 75, Red)) << "flags " << flags;
        EXPECT_TRUE(IsEmpty(*r, 75, 25)) << "flags " << flags;
        EXPECT_TRUE(IsEmpty(*r, 75, 75)) << "flags " << flags;
    }
}

TEST_F(MovieDisplayTest, ClipLayersMaskTheDepthsUpToTheirClipDepth)
{
    MovieWriter m = Frame();
    m.Add(kDefineShape3, Box(1, 0, 0, 50, 100, Green))   // the mask: left half
        .Add(kDefineShape3, Box(2, 0, 0, 100, 30, Red))  // masked
        .Add(kDefineShape3, Box(3, 0, 70, 100, 100, Blue));  // above the clip depth
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 1, nullptr, "", false, 2))
        .Add(kPlaceObject2, tags::PlaceObject2(2, 2))
        .Add(kPlaceObject2, tags::PlaceObject2(3, 3));
    GPtr<GMvMovieRoot> root = Open(m);
    GPtr<RasterRenderer> r = Draw(root, 100, GMvRenderConfig::RF_EdgeAA);
    EXPECT_TRUE(IsColour(*r, 20, 10, Red));
    EXPECT_TRUE(IsEmpty(*r, 80, 10));       // clipped away
    EXPECT_TRUE(IsEmpty(*r, 20, 50));       // the mask itself is not drawn
    EXPECT_TRUE(IsColour(*r, 80, 85, Blue));  // not masked
    EXPECT_GT(r->MaskSubmits, 0);
    EXPECT_EQ(r->MaskLevel, 0);  // masking off again after the list

    // Hit tests see through the mask layer only where it covers.
    GMvSprite* level0 = root->GetLevel0Movie();
    EXPECT_TRUE(level0->PointTestLocal(GPointF(400, 200), GMvCharacter::PointTest_Shape));
    EXPECT_FALSE(level0->PointTestLocal(GPointF(1600, 200), GMvCharacter::PointTest_Shape));
    EXPECT_TRUE(level0->PointTestLocal(GPointF(1600, 1700), GMvCharacter::PointTest_Shape));
}

TEST_F(MovieDisplayTest, AMaskClosedInsideAnotherIsTakenAwayOnce)
{
    // The root's clip layer (left half) masks a clip with a clip layer of
    // its own, a sprite (top half), over a red box; a blue band follows the
    // clip. Drawing the band first takes the inner mask's level away again
    // by drawing that sprite, whose own list must not do the same.
    MovieWriter m = Frame();
    m.Add(kDefineShape3, Box(1, 0, 0, 50, 100, Green))
        .Add(kDefineShape3, Box(2, 0, 0, 100, 50, Green))
        .Add(kDefineShape3, Box(3, 0, 0, 100, 100, Red))
        .Add(kDefineShape3, Box(4, 0, 60, 100, 100, Blue));
    TagList innerMask, clip;
    innerMask.Add(kPlaceObject2, tags::PlaceObject2(1, 2)).ShowFrame();
    clip.Add(kPlaceObject2, tags::PlaceObject2(1, 5, nullptr, "", false, 2))
        .Add(kPlaceObject2, tags::PlaceObject2(2, 3))
        .ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(5, 1, innerMask)).Add(kDefineSprite, tags::DefineSprite(6, 1, clip));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 1, nullptr, "", false, 3))
        .Add(kPlaceObject2, tags::PlaceObject2(2, 6))
        .Add(kPlaceObject2, tags::PlaceObject2(3, 4));
    GPtr<GMvMovieRoot> root = Open(m);
    GPtr<RasterRenderer> r = Draw(root);
    EXPECT_TRUE(IsColour(*r, 20, 20, Red));   // inside both masks
    EXPECT_TRUE(IsEmpty(*r, 80, 20));         // outside the outer one
    EXPECT_TRUE(IsEmpty(*r, 20, 55));         // outside the inner one
    EXPECT_TRUE(IsColour(*r, 20, 70, Blue));  // the band sees the outer mask only
    EXPECT_TRUE(IsEmpty(*r, 80, 70));
    EXPECT_EQ(r->MaskLevel, 0);
}

TEST_F(MovieDisplayTest, HitTestsOfShapesAndBoundsAsATable)
{
    // A triangle whose bounds are much larger than it, inside a clip moved
    // by (20, 0) pixels.
    MovieWriter m = Frame();
    m.Add(kDefineShape3, Polygon(1, {{0, 0}, {40, 0}, {0, 40}}, Red));
    TagList clip;
    clip.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, clip));
    Matrix at;
    at.translateX = 400;
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 2, &at, "clip"));
    GPtr<GMvMovieRoot> root = Open(m);
    GMvSprite* level0 = root->GetLevel0Movie();
    GMvSprite* clipSprite = level0->GetDisplayList().GetCharacter(0)->ToSprite();
    ASSERT_TRUE(clipSprite);

    struct Case
    {
        float x, y;  // pixels in the root
        bool shape, bounds;
    };
    const Case cases[] = {
        {25, 5, true, true},     // inside the triangle
        {55, 30, false, true},   // inside the bounds, beyond the hypotenuse
        {60, 40, false, true},   // the bounds' corner (edges included)
        {15, 5, false, false},   // left of the clip
        {65, 5, false, false},   // right of the bounds
    };
    for (const Case& c : cases) {
        GPointF p(c.x * 20, c.y * 20);
        EXPECT_EQ(level0->PointTestLocal(p, GMvCharacter::PointTest_Shape), c.shape) << c.x << "," << c.y;
        EXPECT_EQ(level0->PointTestLocal(p, 0), c.bounds) << c.x << "," << c.y;
    }
    // hitTestDisable makes the whole subtree unhittable; invisibility
    // counts only when asked.
    clipSprite->SetASFlag(GMvASCharacter::Flag_HitTestDisable, true);
    EXPECT_FALSE(level0->PointTestLocal(GPointF(500, 100), GMvCharacter::PointTest_Shape));
    clipSprite->SetASFlag(GMvASCharacter::Flag_HitTestDisable, false);
    clipSprite->SetVisible(false);
    EXPECT_TRUE(level0->PointTestLocal(GPointF(500, 100), GMvCharacter::PointTest_Shape));
    EXPECT_FALSE(level0->PointTestLocal(GPointF(500, 100),
                                        GMvCharacter::PointTest_Shape | GMvCharacter::PointTest_VisibleOnly));

    // Bounds: the union of the children under the matrix.
    EXPECT_EQ(level0->GetBounds(GMatrix2D()), GRectF(400, 0, 1200, 800));
    EXPECT_EQ(level0->GetBounds(GMatrix2D::Scaling(2, 1)), GRectF(800, 0, 2400, 800));
}

TEST_F(MovieDisplayTest, ABoundsTestStillTestsADrawingByItsShape)
{
    // A clip at depth 1 draws the triangle (0,0) (40,0) (0,40) in pixels;
    // a shape child's bounds answer a bounds test, a drawing's outline does.
    MovieWriter m = Frame();
    Script s;
    s.CallMethodOn("_root", "createEmptyMovieClip", "d", 1).Op(0x17);
    s.CallMethodOn("d", "beginFill", 0xFF0000).Op(0x17);
    s.CallMethodOn("d", "moveTo", 0, 0).Op(0x17);
    s.CallMethodOn("d", "lineTo", 40, 0).Op(0x17);
    s.CallMethodOn("d", "lineTo", 0, 40).Op(0x17);
    s.CallMethodOn("d", "endFill").Op(0x17);
    m.Add(kDoAction, tags::DoAction(s.Finish()));
    Root = Open(m);
    ASSERT_TRUE(Root);
    GMvSprite* level0 = Root->GetLevel0Movie();
    for (UByte flags : {UByte(0), UByte(GMvCharacter::PointTest_Shape)}) {
        EXPECT_TRUE(level0->PointTestLocal(GPointF(5 * 20, 5 * 20), flags)) << int(flags);
        EXPECT_FALSE(level0->PointTestLocal(GPointF(30 * 20, 30 * 20), flags)) << int(flags);
    }
}

TEST_F(MovieDisplayTest, MovieClipHitTestTakesPointsWithTheirFlagsAndOtherClips)
{
    // The triangle of the table above, in a clip of its own inside "clip"
    // at (20, 0) pixels; the same again as "near" at (50, 30), overlapping
    // it, and an empty clip.
    MovieWriter m = Frame();
    m.Add(kDefineShape3, Polygon(1, {{0, 0}, {40, 0}, {0, 40}}, Red));
    TagList inner, clip;
    inner.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame();
    clip.Add(kPlaceObject2, tags::PlaceObject2(1, 2)).ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, inner)).Add(kDefineSprite, tags::DefineSprite(3, 1, clip));
    Matrix at, near;
    at.translateX = 400;
    near.translateX = 1000;
    near.translateY = 600;
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 3, &at, "clip"))
        .Add(kPlaceObject2, tags::PlaceObject2(2, 3, &near, "near"));
    Script s;
    s.CallMethodOn("_root", "createEmptyMovieClip", "empty", 3).Op(0x17);
    // A variable holding a clip stands for it: b = clip.getBounds("v").
    s.Push("v").GetVar("near").Op(0x1D).Push("b");
    script::CallOn(s, "clip", "getBounds", "v").Op(0x1D);
    m.Add(kDoAction, tags::DoAction(s.Finish()));
    Root = Open(m);
    ASSERT_TRUE(Root);
    GMvValue xMin;
    ASSERT_TRUE(Root->GetVariable(&xMin, "b.xMin"));
    EXPECT_EQ(xMin.Type, GMvValue::VT_Number);
    EXPECT_EQ(xMin.NValue, -30.0);  // clip at 20 pixels, near at 50
    GMvSprite* level0 = Root->GetLevel0Movie();
    GMvSprite* triangle = level0->GetDisplayList().GetCharacter(0)->ToSprite()->GetDisplayList().GetCharacter(0)->ToSprite();
    ASSERT_TRUE(triangle);

    auto hitTest = [&](std::vector<GMvValue> args) {
        GMvValue result;
        EXPECT_TRUE(Root->Invoke("clip.hitTest", &result, args.data(), unsigned(args.size())));
        return result.Type == GMvValue::VT_Boolean && result.BValue;
    };
    struct Case
    {
        double x, y;
        bool shape, visibleOnly;
        bool triangleVisible, gridAbove;
        bool hit;
    };
    const Case cases[] = {
        {25, 5, false, false, true, false, true},
        {55, 30, false, false, true, false, true},   // in the bounds only
        {55, 30, true, false, true, false, false},  // beyond the hypotenuse
        {25, 5, true, false, true, false, true},
        {65, 5, false, false, true, false, false},  // outside the bounds
        // A hidden triangle is hit unless only visible content counts; the
        // visible-only flag needs the shape test to matter...
        {25, 5, true, false, false, false, true},
        {25, 5, true, true, false, false, false},
        {25, 5, false, true, false, false, true},
        // ...except under a scale-9 grid, where the content answers at once.
        {25, 5, false, true, false, true, false},
        {25, 5, false, false, false, true, true},
        {65, 5, false, false, true, true, false},
    };
    const GRectF grid(0, 0, 400, 400);
    for (const Case& c : cases) {
        triangle->SetVisible(c.triangleVisible);
        level0->SetScale9Grid(c.gridAbove ? &grid : nullptr);
        EXPECT_EQ(hitTest({GMvValue(c.x), GMvValue(c.y), GMvValue(c.shape), GMvValue(c.visibleOnly)}), c.hit)
            << c.x << "," << c.y << " shape " << c.shape << " visible-only " << c.visibleOnly << " grid "
            << c.gridAbove;
    }
    level0->SetScale9Grid(nullptr);
    triangle->SetVisible(true);
    // Other clips: bounds that overlap hit; an empty clip's point never does.
    EXPECT_TRUE(hitTest({GMvValue("_root.near")}));
    EXPECT_FALSE(hitTest({GMvValue("_root.empty")}));
    EXPECT_FALSE(hitTest({GMvValue("_root.nothing")}));
    // A single argument that is no clip names a variable, quietly.
    EXPECT_TRUE(hitTest({GMvValue("v")}));
    EXPECT_FALSE(hitTest({GMvValue(7.0)}));
    EXPECT_FALSE(Log->Contains("neither string nor object")) << Log->All();
}

TEST_F(MovieDisplayTest, SpriteMasksAndTheCharacterUnderTheMouse)
{
    MovieWriter m = Frame();
    m.Add(kDefineShape3, Box(1, 0, 0, 100, 100, Red)).Add(kDefineShape3, Box(2, 0, 0, 30, 30, Green));
    TagList content, maskClip;
    content.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame();
    maskClip.Add(kPlaceObject2, tags::PlaceObject2(1, 2)).ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(3, 1, content)).Add(kDefineSprite, tags::DefineSprite(4, 1, maskClip));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 3, nullptr, "content"))
        .Add(kPlaceObject2, tags::PlaceObject2(2, 4, nullptr, "mask"));
    // content.setMask is the movie-clip side's; the sprite operation is used directly.
    GPtr<GMvMovieRoot> root = Open(m);
    GMvSprite* level0 = root->GetLevel0Movie();
    GMvSprite* content0 = level0->GetDisplayList().GetCharacter(0)->ToSprite();
    GMvSprite* mask = level0->GetDisplayList().GetCharacter(1)->ToSprite();
    content0->SetMask(mask);
    mask->SetVisible(false);
    EXPECT_EQ(content0->GetMask(), mask);
    EXPECT_EQ(mask->GetMaskOwner(), content0);
    EXPECT_TRUE(mask->IsUsedAsMask());

    GPtr<RasterRenderer> r = Draw(root);
    EXPECT_TRUE(IsColour(*r, 10, 10, Red));
    EXPECT_TRUE(IsEmpty(*r, 50, 50));  // outside the mask
    EXPECT_TRUE(content0->PointTestLocal(GPointF(200, 200), GMvCharacter::PointTest_Shape));
    EXPECT_FALSE(content0->PointTestLocal(GPointF(1000, 1000), GMvCharacter::PointTest_Shape));

    // The mouse: shapes answer their sprite when testing everything; the
    // mask never takes the mouse.
    EXPECT_EQ(level0->GetTopMostMouseEntity(GPointF(200, 200), true, nullptr), content0);
    EXPECT_EQ(level0->GetTopMostMouseEntity(GPointF(1000, 1000), true, nullptr), nullptr);
    EXPECT_EQ(mask->GetTopMostMouseEntity(GPointF(200, 200), true, nullptr), nullptr);
    // Without test-all only buttons take it.
    EXPECT_EQ(level0->GetTopMostMouseEntity(GPointF(200, 200), false, nullptr), nullptr);

    // Removing the mask restores both.
    content0->SetMask(nullptr);
    EXPECT_FALSE(mask->IsUsedAsMask());
    EXPECT_EQ(mask->GetMaskOwner(), nullptr);
    EXPECT_TRUE(content0->PointTestLocal(GPointF(1000, 1000), GMvCharacter::PointTest_Shape));
}

TEST_F(MovieDisplayTest, DrawingMethods)
{
    Script s;
    s.CallMethodOn("_root", "beginFill", 0xFF0000, 50).Op(0x17);
    s.CallMethodOn("_root", "moveTo", 10, 10).Op(0x17);
    s.CallMethodOn("_root", "lineTo", 50, 10).Op(0x17);
    s.CallMethodOn("_root", "lineTo", 50, 50).Op(0x17);
    s.CallMethodOn("_root", "lineTo", 10, 50).Op(0x17);
    s.CallMethodOn("_root", "endFill").Op(0x17);
    // A hairline: thickness 0, black and opaque by default.
    s.CallMethodOn("_root", "lineStyle", 0).Op(0x17);
    s.CallMethodOn("_root", "moveTo", 60, 80).Op(0x17);
    s.CallMethodOn("_root", "lineTo", 90, 80).Op(0x17);
    Root = Start(s);
    GMvSprite* level0 = Root->GetLevel0Movie();
    GMvDrawingContext* dc = level0->GetDrawingContext();
    ASSERT_TRUE(dc);
    const GMvFillStyleArray& fills = dc->GetShape()->GetFillStyleArray();
    ASSERT_GE(fills.GetSize(), 1u);
    EXPECT_EQ(fills[0].GetColor().Raw, 0x7FFF0000u);  // alpha 127.5 truncated
    const GMvLineStyleArray& lines = dc->GetShape()->GetLineStyleArray();
    ASSERT_EQ(lines.GetSize(), 1u);
    EXPECT_EQ(lines[0].GetWidth(), 1);
    EXPECT_EQ(lines[0].GetColor().Raw, 0xFF000000u);

    GPtr<RasterRenderer> r = Draw(Root, 100, GMvRenderConfig::RF_EdgeAA);
    EXPECT_NEAR(r->At(30, 30).a, 0.5f, 0.01f);
    EXPECT_NEAR(r->ColourAt(30, 30).r, 1.0f, 0.01f);
    // The line of one twip fades over a pixel on either side.
    EXPECT_GT(r->At(75, 79).a, 0.1f);
    EXPECT_GT(r->At(75, 80).a, 0.1f);
    EXPECT_TRUE(IsEmpty(*r, 75, 82));
    EXPECT_EQ(level0->GetBounds(GMatrix2D()), GRectF(200, 200, 1800, 1600));
    EXPECT_TRUE(level0->PointTestLocal(GPointF(600, 600), GMvCharacter::PointTest_Shape));
    EXPECT_FALSE(level0->PointTestLocal(GPointF(1100, 1100), GMvCharacter::PointTest_Shape));
    // On the line; beside it, outside the bounds (which leave out widths).
    EXPECT_TRUE(level0->PointTestLocal(GPointF(1500, 1600), GMvCharacter::PointTest_Shape));
    EXPECT_FALSE(level0->PointTestLocal(GPointF(1500, 1605), GMvCharacter::PointTest_Shape));

    // clear empties the drawing.
    Script c;
    c.CallMethodOn("_root", "clear").Op(0x17);
    Root = Start(c);
    EXPECT_TRUE(IsEmpty(*Draw(Root), 30, 30));
}

TEST_F(MovieDisplayTest, GradientArgumentsThatDoNotMatchDrawNoGradient)
{
    struct Case
    {
        const char* name;
        int colours, alphas;
        bool gradient;
    };
    for (const Case& c : {Case{"matching", 2, 2, true}, Case{"two colours, three alphas", 2, 3, false}}) {
        Script s;
        auto array = [&](int n, int value) {
            for (int i = 0; i < n; ++i)
                s.Push(value + i);
            s.Push(n).Op(0x42);  // InitArray
        };
        // beginGradientFill("linear", colours, alphas, ratios, {matrixType: "box", w: 100, h: 100})
        s.Push("h", 100, "w", 100, "matrixType", "box", 3).Op(0x43);  // InitObject
        array(2, 0);        // ratios
        array(c.alphas, 100);
        array(c.colours, 0xFF);
        s.Push("linear", 5, "_root").Op(0x1C).Push("beginGradientFill").Op(0x52).Op(0x17);
        s.CallMethodOn("_root", "moveTo", 0, 0).Op(0x17);
        s.CallMethodOn("_root", "lineTo", 100, 0).Op(0x17);
        s.CallMethodOn("_root", "lineTo", 100, 100).Op(0x17);
        s.CallMethodOn("_root", "lineTo", 0, 100).Op(0x17);
        Root = Start(s);
        GMvDrawingContext* dc = Root->GetLevel0Movie()->GetDrawingContext();
        ASSERT_TRUE(dc) << c.name;
        const GMvFillStyleArray& fills = dc->GetShape()->GetFillStyleArray();
        ASSERT_EQ(fills.GetSize(), 1u) << c.name;
        EXPECT_EQ(fills[0].IsGradient(), c.gradient) << c.name;
        if (c.gradient) {
            // The box's square is 1638.4 pixels: w = 100 scales it by 100 / 1638.4,
            // centred at (50, 50) pixels.
            EXPECT_NEAR(fills[0].GetMatrix().M[0][0], 100 / 1638.4f, 1e-5f);
            EXPECT_NEAR(fills[0].GetMatrix().M[0][2], 1000, 1e-3f);
            EXPECT_EQ(fills[0].GetGradientData()->GetRecordCount(), 2u);
        }
    }
}

TEST_F(MovieDisplayTest, ClipsWithButtonHandlersTakeTheMouse)
{
    MovieWriter m = Frame();
    m.Add(kDefineShape3, Box(1, 0, 0, 40, 40, Red));
    TagList clip;
    clip.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, clip));
    Matrix at;
    at.translateX = 200;
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "plain"))
        .Add(kPlaceObject2, tags::PlaceObject2(2, 2, &at, "button"));
    // button.onPress = function () {};
    Script s;
    s.GetVar("button").Push("onPress").Function("", {}, [](Script&) {}).Op(0x4F);
    m.Add(kDoAction, tags::DoAction(s.Finish()));
    GPtr<GMvMovieRoot> root = Open(m);
    GMvSprite* level0 = root->GetLevel0Movie();
    GMvSprite* plain = level0->GetDisplayList().GetCharacter(0)->ToSprite();
    GMvSprite* button = level0->GetDisplayList().GetCharacter(1)->ToSprite();
    ASSERT_TRUE(button && plain);
    EXPECT_TRUE(button->ActsAsButton());
    EXPECT_FALSE(plain->ActsAsButton());
    EXPECT_FALSE(level0->ActsAsButton());  // a level movie never does

    struct Case
    {
        float x, y;
        GMvCharacter* all;     // with test-all
        GMvCharacter* button;  // buttons only
    };
    const Case cases[] = {
        {20, 20, button, button},  // the button lies above the plain clip
        {5, 5, plain, nullptr},
        {45, 30, button, button},
        {70, 70, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        GPointF p(c.x * 20, c.y * 20);
        EXPECT_EQ(level0->GetTopMostMouseEntity(p, true, nullptr), c.all) << c.x << "," << c.y;
        EXPECT_EQ(level0->GetTopMostMouseEntity(p, false, nullptr), c.button) << c.x << "," << c.y;
    }
    // Disabled, or ignored, the button takes nothing.
    EXPECT_EQ(level0->GetTopMostMouseEntity(GPointF(900, 900), false, button), nullptr);
    button->SetASFlag(GMvASCharacter::Flag_Enabled, false);
    EXPECT_EQ(level0->GetTopMostMouseEntity(GPointF(900, 900), false, nullptr), nullptr);
    button->SetASFlag(GMvASCharacter::Flag_Enabled, true);

    // With a hit area, the button takes the mouse over that clip (even an
    // invisible one) and no longer over its own shapes.
    plain->SetVisible(false);
    button->SetHitArea(plain);
    EXPECT_EQ(plain->GetHitAreaOwner(), button);
    struct AreaCase
    {
        float x, y;
        GMvCharacter* expected;
    };
    const AreaCase areaCases[] = {
        {5, 5, button},     // over the hit area only
        {45, 30, nullptr},  // over the button's own shape
        {70, 70, nullptr},
    };
    for (const AreaCase& c : areaCases)
        EXPECT_EQ(level0->GetTopMostMouseEntity(GPointF(c.x * 20, c.y * 20), false, nullptr), c.expected)
            << c.x << "," << c.y;
    button->SetHitArea(nullptr);
    EXPECT_EQ(plain->GetHitAreaOwner(), nullptr);
    EXPECT_EQ(level0->GetTopMostMouseEntity(GPointF(900, 600), false, nullptr), button);
}

TEST_F(MovieDisplayTest, AButtonClipShowsTheHandUnlessItsUseHandCursorMemberSaysNo)
{
    MovieWriter m = Frame();
    TagList clip;
    clip.ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, clip));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "plain"))
        .Add(kPlaceObject2, tags::PlaceObject2(2, 2, nullptr, "button"));
    // button.onPress = function () {}; MovieClip.prototype.useHandCursor = false;
    Script s;
    s.GetVar("button").Push("onPress").Function("", {}, [](Script&) {}).Op(0x4F);
    s.GetVar("MovieClip").GetMember("prototype").Push("useHandCursor", false).Op(0x4F);
    m.Add(kDoAction, tags::DoAction(s.Finish()));
    Root = Open(m);
    ASSERT_TRUE(Root);
    GMvSprite* level0 = Root->GetLevel0Movie();
    GMvSprite* plain = level0->GetDisplayList().GetCharacter(0)->ToSprite();
    GMvSprite* button = level0->GetDisplayList().GetCharacter(1)->ToSprite();
    ASSERT_TRUE(button && plain);
    // The prototype's false is the clip's member: no hand.
    EXPECT_FALSE(button->IsUsingHandCursor());
    // The clip's own value comes before the prototype's.
    EXPECT_TRUE(Root->SetVariable("button.useHandCursor", GMvValue(true)));
    EXPECT_TRUE(button->IsUsingHandCursor());
    // A clip that is no button never shows the hand.
    EXPECT_TRUE(Root->SetVariable("MovieClip.prototype.useHandCursor", GMvValue(true)));
    EXPECT_FALSE(plain->IsUsingHandCursor());
}

TEST_F(MovieDisplayTest, ADrawingTakesTheMouseForAButtonOnly)
{
    // Four clips, each only drawn, side by side in a 20-pixel band: plain
    // (0..20); btn with onPress (30..50); owner with onPress and its child
    // area as its hit area (60..80); outer with onPress holding the plain
    // child inner (drawn at 0..20 a row below).
    Script s;
    auto square = [&s](const std::string& clip, int x0, int y0) {
        s.CallMethodOn(clip, "beginFill", 0xFF0000, 100).Op(0x17);
        s.CallMethodOn(clip, "moveTo", x0, y0).Op(0x17);
        s.CallMethodOn(clip, "lineTo", x0 + 20, y0).Op(0x17);
        s.CallMethodOn(clip, "lineTo", x0 + 20, y0 + 20).Op(0x17);
        s.CallMethodOn(clip, "lineTo", x0, y0 + 20).Op(0x17);
        s.CallMethodOn(clip, "endFill").Op(0x17);
    };
    auto onPress = [&s](const std::string& clip) {
        s.GetVar(clip).Push("onPress").Function("", {}, [](Script&) {}).Op(0x4F);
    };
    const char* clips[] = {"plain", "btn", "owner", "outer"};
    for (int i = 0; i < 4; ++i)
        s.CallMethodOn("_root", "createEmptyMovieClip", clips[i], i + 1).Op(0x17);
    s.CallMethodOn("owner", "createEmptyMovieClip", "area", 1).Op(0x17);
    s.CallMethodOn("outer", "createEmptyMovieClip", "inner", 1).Op(0x17);
    square("plain", 0, 0);
    square("btn", 30, 0);
    square("owner.area", 60, 0);
    square("outer.inner", 0, 40);
    onPress("btn");
    onPress("owner");
    onPress("outer");
    s.GetVar("owner").Push("hitArea").GetVar("owner.area").Op(0x4F);
    Root = Start(s);
    ASSERT_TRUE(Root);
    GMvSprite* level0 = Root->GetLevel0Movie();
    auto clip = [level0](int scriptDepth) { return level0->GetCharacterAtScriptDepth(scriptDepth); };

    struct Case
    {
        const char* what;
        float x, y;
        GMvCharacter* all;     // with test-all
        GMvCharacter* button;  // buttons only
    };
    const Case cases[] = {
        {"a plain clip's drawing", 10, 10, nullptr, nullptr},
        {"a button clip's drawing", 40, 10, clip(2), clip(2)},
        {"a drawn hit area", 70, 10, clip(3), clip(3)},
        // As a shape there would: the button above takes it, but a search
        // for any character does not stop at a drawing.
        {"a plain clip's drawing inside a button clip", 10, 50, nullptr, clip(4)},
        {"beside every drawing", 90, 90, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        GPointF p(c.x * 20, c.y * 20);
        EXPECT_EQ(level0->GetTopMostMouseEntity(p, true, nullptr), c.all) << c.what;
        EXPECT_EQ(level0->GetTopMostMouseEntity(p, false, nullptr), c.button) << c.what;
    }
}

TEST_F(MovieDisplayTest, TheHostsDisplayCallbackRunsAfterItsClipIsDrawn)
{
    MovieWriter m = Frame();
    m.Add(kDefineShape3, Box(1, 0, 0, 20, 20, Red));
    TagList box;
    box.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame().End();
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, box));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "shown"));
    m.Add(kPlaceObject2, tags::PlaceObject2(2, 2, nullptr, "hidden"));
    Root = Open(m);
    ASSERT_TRUE(Root);
    ASSERT_TRUE(Root->SetVariable("hidden._visible", GMvValue(false)));
    int shown = 0, hidden = 0;
    const GMvDisplayCallback count = [](void* counter) { ++*static_cast<int*>(counter); };
    EXPECT_TRUE(Root->AttachDisplayCallback("_root.shown", count, &shown));
    EXPECT_TRUE(Root->AttachDisplayCallback("hidden", count, &hidden));
    EXPECT_FALSE(Root->AttachDisplayCallback("_root.nothing", count, &shown));
    Root->SetVariable("number", GMvValue(1.0));
    EXPECT_FALSE(Root->AttachDisplayCallback("number", count, &shown));
    Draw(Root);
    Draw(Root);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(hidden, 0);
}

TEST_F(MovieDisplayTest, ButtonHandlersAreNotedAsScriptsSetAndDeleteThem)
{
    MovieWriter m = Frame();
    TagList empty;
    empty.ShowFrame().End();
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, empty)).Add(kExportAssets, tags::ExportAssets({{2, "box"}}));
    Script s;
    // function Btn() {}  Btn.prototype.onRelease = function () {};
    s.Function("Btn", {}, [](Script&) {});
    s.GetVar("Btn").Push("prototype").Op(0x4E).Push("onRelease").Function("", {}, [](Script&) {}).Op(0x4F);
    // Object.registerClass("box", Btn); attachMovie("box", "classy", 1);
    s.GetVar("Btn").Push("box", 2).GetVar("Object").Push("registerClass").Op(0x52).Op(0x17);
    CallOn(s, "_root", "attachMovie", "box", "classy", 1).Op(0x17);
    // Object.registerClass("box", null); attachMovie("box", "plain", 2); plain.onPress = ...
    s.Push(nullptr, "box", 2).GetVar("Object").Push("registerClass").Op(0x52).Op(0x17);
    CallOn(s, "_root", "attachMovie", "box", "plain", 2).Op(0x17);
    s.GetVar("plain").Push("onPress").Function("", {}, [](Script&) {}).Op(0x4F);
    s.GetVar("_root").Push("onPress").Function("", {}, [](Script&) {}).Op(0x4F);
    m.Add(kDoAction, tags::DoAction(s.Finish()));
    Root = Open(m);
    ASSERT_TRUE(Root);
    GMvSprite* level0 = Root->GetLevel0Movie();
    GMvSprite* classy = level0->GetCharacterAtScriptDepth(1)->ToSprite();
    GMvSprite* plain = level0->GetCharacterAtScriptDepth(2)->ToSprite();
    ASSERT_TRUE(classy && plain) << Log->All();
    EXPECT_TRUE(classy->ActsAsButton());
    EXPECT_TRUE(plain->ActsAsButton());
    EXPECT_FALSE(level0->ActsAsButton());
    // A clip that is its own _root notes nothing.
    EXPECT_FALSE(static_cast<GASMovieClipObject*>(level0->GetASObject())->HasButtonHandlers());
    // Deleting the handler takes it back; the class's onRelease is not the clip's own.
    GASEnvironment* env = level0->GetASEnvironment();
    EXPECT_TRUE(plain->DeleteMember(env->GetSC(), env->CreateString("onPress")));
    EXPECT_FALSE(plain->ActsAsButton());
    EXPECT_FALSE(classy->DeleteMember(env->GetSC(), env->CreateString("onRelease")));
    EXPECT_TRUE(classy->ActsAsButton());

    // A movie loaded into a clip becomes a button by its handlers, even
    // while it locks its root and so is its own _root.
    for (bool lockRoot : {false, true}) {
        GPtr<GMvSprite> loaded = GPtr<GMvSprite>::Adopt(new GMvSprite(
            Root->GetMovieDef()->GetDataDef(), Root->GetMovieDef(), Root, plain, GMvCharacterDef::CharId_EmptyMovieClip, true));
        loaded->SetLockRoot(lockRoot);
        GASObject* object = loaded->GetASObject();
        ASSERT_TRUE(object);
        object->SetMember(env, env->CreateString("onPress"), GASValue(true), 0);
        EXPECT_TRUE(static_cast<GASMovieClipObject*>(object)->HasButtonHandlers()) << lockRoot;
    }

    // The MovieClip constructor, called as a method, answers a MovieClip
    // object it is called on, and nothing for a clip.
    ClearLog();
    Script c;
    c.Push("o").New("MovieClip").Op(0x1D);
    c.GetVar("o").Push("make").GetVar("MovieClip").Op(0x4F);
    c.GetVar("_root").Push("make").GetVar("MovieClip").Op(0x4F);
    c.CallMethodOn("o", "make").GetVar("o").Op(0x66).Trace();
    c.CallMethodOn("_root", "make").Op(0x44).Trace();
    EXPECT_EQ(Run(c), "true|undefined");
}

TEST_F(MovieDisplayTest, ScriptsGiveAClipAHitAreaThatFollowsItsPath)
{
    // "box" is a 20-pixel square clip; "framed" holds one and, 40 pixels to
    // the right, a box named "hitArea".
    MovieWriter m = Frame();
    m.Add(kDefineShape3, Box(1, 0, 0, 20, 20, Red));
    TagList box;
    box.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame().End();
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, box));
    Matrix right;
    right.translateX = 40 * 20;
    TagList withChild;
    withChild.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).Add(kPlaceObject2, tags::PlaceObject2(2, 2, &right, "hitArea"));
    withChild.ShowFrame().End();
    m.Add(kDefineSprite, tags::DefineSprite(3, 1, withChild));
    m.Add(kExportAssets, tags::ExportAssets({{2, "box"}, {3, "framed"}}));
    Script s;
    CallOn(s, "_root", "attachMovie", "box", "area", 1).Op(0x17);
    CallOn(s, "_root", "attachMovie", "box", "button", 2).Op(0x17);
    CallOn(s, "_root", "attachMovie", "framed", "framed", 3).Op(0x17);
    s.GetVar("button").Push("_x", 50).Op(0x4F);
    s.GetVar("framed").Push("_y", 50).Op(0x4F);
    s.GetVar("area").Push("_visible", false).Op(0x4F);
    s.GetVar("button").Push("onPress").Function("", {}, [](Script&) {}).Op(0x4F);
    s.GetVar("button").Push("hitArea").GetVar("area").Op(0x4F);
    Path(s, "button.hitArea");
    s.Trace();
    Path(s, "framed.hitArea");
    s.Trace();
    // Removed and attached again at the same path, the area is the button's still.
    s.Push("recreate").Function("", {}, [](Script& f) {
        CallOn(f, "_root.area", "removeMovieClip").Op(0x17);
        CallOn(f, "_root", "attachMovie", "box", "area", 4).Op(0x17);
        Path(f, "_root.area");
        f.Push("_visible", false).Op(0x4F);
    }).Op(0x1D);
    // Anything but a clip clears the hit area and is kept as a plain member.
    s.Push("clear").Function("", {}, [](Script& f) {
        Path(f, "_root.button");
        f.Push("hitArea", 5).Op(0x4F);
        Path(f, "_root.button.hitArea");
        f.Trace();
    }).Op(0x1D);
    m.Add(kDoAction, tags::DoAction(s.Finish()));
    Root = Open(m);
    ASSERT_TRUE(Root);
    EXPECT_EQ(Traces(), "_level0.area|_level0.framed.hitArea");

    GMvSprite* level0 = Root->GetLevel0Movie();
    GMvSprite* button = level0->GetCharacterAtScriptDepth(2)->ToSprite();
    GMvSprite* framed = level0->GetCharacterAtScriptDepth(3)->ToSprite();
    ASSERT_TRUE(button && framed);
    ASSERT_TRUE(framed->GetHitArea());
    EXPECT_EQ(framed->GetHitArea()->GetParent(), framed);
    auto entityAt = [&](float x, float y) { return level0->GetTopMostMouseEntity(GPointF(x * 20, y * 20), false, nullptr); };
    // Over the invisible area the button takes the mouse; over its own square it does not.
    EXPECT_EQ(entityAt(10, 10), button);
    EXPECT_EQ(entityAt(60, 10), nullptr);
    EXPECT_EQ(Root->GetHitAreaOwners().size(), 2u);

    ASSERT_TRUE(Root->Invoke("recreate", nullptr, nullptr, 0));
    GMvSprite* area = level0->GetCharacterAtScriptDepth(4)->ToSprite();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->GetHitAreaOwner(), button);
    EXPECT_EQ(entityAt(10, 10), button);

    ClearLog();
    ASSERT_TRUE(Root->Invoke("clear", nullptr, nullptr, 0));
    EXPECT_EQ(Traces(), "5");
    EXPECT_EQ(button->GetHitArea(), nullptr);
    EXPECT_EQ(area->GetHitAreaOwner(), nullptr);
    EXPECT_EQ(entityAt(10, 10), nullptr);
    EXPECT_EQ(entityAt(60, 10), button);
    EXPECT_EQ(Root->GetHitAreaOwners().size(), 1u);
}

namespace {

// Logs what the display of a movie hands the renderer: user data pushed and
// popped, and the colour of every solid fill.
class UserDataLog : public RasterRenderer
{
public:
    UserDataLog() : RasterRenderer(100, 100, AllCaps, 0x1E) {}
    void PushUserData(const UserData* data) override
    {
        std::string entry = "push";
        if (data->Flags & UserData::Data_String)
            entry += std::string(" '") + data->pString + "'";
        if (data->Flags & UserData::Data_Float)
            entry += " " + std::to_string(*data->pFloat).substr(0, 4);
        Log.push_back(entry);
    }
    void PopUserData() override { Log.push_back("pop"); }
    void FillStyleColor(GColor c) override
    {
        RasterRenderer::FillStyleColor(c);
        const UInt32 rgb = c.Raw & 0xFFFFFF;
        Log.push_back(rgb == 0xFF0000 ? "red" : rgb == 0x0000FF ? "blue" : rgb == 0x00FF00 ? "green" : "other");
    }
    std::vector<std::string> Log;
};

}  // namespace

TEST_F(MovieDisplayTest, RendererDataAndTheDisplayCallbackFrameAClipsChildren)
{
    MovieWriter m = Frame();
    m.Add(kDefineShape3, Box(1, 0, 0, 40, 40, Red))
        .Add(kDefineShape3, Box(2, 20, 20, 60, 60, Blue))
        .Add(kDefineShape3, Box(3, 70, 70, 90, 90, Green));
    TagList clip;
    clip.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).Add(kPlaceObject2, tags::PlaceObject2(2, 2)).ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(4, 2, clip));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 4, nullptr, "clip")).Add(kPlaceObject2, tags::PlaceObject2(2, 3));
    // clip.rendererString = "glow"; clip.rendererFloat = 0.5;
    Script s;
    s.GetVar("clip").Push("rendererString", "glow").Op(0x4F);
    s.GetVar("clip").Push("rendererFloat", 0.5).Op(0x4F);
    m.Add(kDoAction, tags::DoAction(s.Finish()));
    GPtr<GMvMovieRoot> root = Open(m);
    GMvSprite* level0 = root->GetLevel0Movie();
    GMvSprite* clipSprite = level0->GetDisplayList().GetCharacter(0)->ToSprite();
    ASSERT_TRUE(clipSprite);
    ASSERT_TRUE(clipSprite->GetRendererUserData());
    EXPECT_EQ(level0->GetRendererUserData(), nullptr) << "a clip no script gave data pushes nothing";

    struct Seen
    {
        UserDataLog* Renderer = nullptr;
        const char* Name = "";
    };
    Seen clipSeen{nullptr, "clip callback"}, rootSeen{nullptr, "root callback"};
    auto callback = [](void* argument) {
        Seen* seen = static_cast<Seen*>(argument);
        seen->Renderer->Log.push_back(seen->Name);
    };
    clipSprite->SetDisplayCallback(callback, &clipSeen);
    level0->SetDisplayCallback(callback, &rootSeen);

    GPtr<UserDataLog> renderer = GPtr<UserDataLog>::Adopt(new UserDataLog());
    clipSeen.Renderer = rootSeen.Renderer = renderer;
    GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(renderer, 0));
    root->GetStateBag()->SetState(GMvState::State_RenderConfig, config);
    root->SetViewport(GViewport(100, 100, 0, 0, 100, 100));
    root->Display();
    const std::vector<std::string> expected = {"push 'glow' 0.50", "red", "blue", "pop", "clip callback", "green",
                                               "root callback"};
    EXPECT_EQ(renderer->Log, expected);
    EXPECT_TRUE(IsColour(*renderer, 50, 50, Blue)) << "the data changes nothing drawn";

    // The clip's data follow the script; a hidden clip shows nothing and calls nothing.
    ASSERT_TRUE(root->SetVariable("_root.clip.rendererString", GMvValue("dim")));
    clipSprite->SetVisible(false);
    renderer->Log.clear();
    root->Display();
    EXPECT_EQ(renderer->Log, (std::vector<std::string>{"green", "root callback"}));
    clipSprite->SetVisible(true);
    renderer->Log.clear();
    root->Display();
    EXPECT_EQ(renderer->Log.front(), "push 'dim' 0.50");
}

TEST_F(MovieDisplayTest, AFocusRectangleOffTheFrameIsDrawnOnlyWithCullingOff)
{
    MovieWriter m = Frame();
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 400, 0, 400}, 255, 0, 0));
    std::vector<ButtonRecord> records(1);
    records[0].states = ButtonRecord::Up | ButtonRecord::Over | ButtonRecord::Down | ButtonRecord::HitTest;
    records[0].characterId = 1;
    Matrix away;
    away.translateX = -6000;  // 300 pixels left of the frame
    m.Add(kDefineButton2, tags::DefineButton2(10, records, {})).Add(kPlaceObject2, tags::PlaceObject2(1, 10, &away));
    GPtr<GMvMovieRoot> root = Open(m);
    ASSERT_TRUE(root);
    GMvASCharacter* button = root->GetLevel0Movie()->GetDisplayList().GetCharacter(0)->ToASCharacter();
    ASSERT_TRUE(button && button->GetObjectType() == GMvCharacter::Object_Button);
    const int culled = Draw(root)->Triangles, all = Draw(root, 100, GMvRenderConfig::RF_NoCulling)->Triangles;
    root->SetFocusTo(button);
    ASSERT_TRUE(root->IsFocusRectShown());
    EXPECT_EQ(Draw(root)->Triangles, culled) << "culled: no rectangle";
    EXPECT_EQ(Draw(root, 100, GMvRenderConfig::RF_NoCulling)->Triangles, all + 8) << "the rectangle's four bars";
}

// Three clips each scaled by 1e16 %: the innermost one's world matrix
// overflows, and its corners and its text's scale are not numbers. Its
// focus rectangle and its text are drawn all the same, with nothing
// undefined on the way (the sanitized build checks the conversions).
TEST_F(MovieDisplayTest, AClipWhoseWorldMatrixIsNotANumberStillDraws)
{
    MovieWriter m = Frame();
    m.Add(kDefineFont2, tags::DefineFontFull(1, qvtest::BoxGlyphFont("Boxes", 1024)));
    Script s;
    std::string path = "_root";
    for (const char* name : {"p", "q", "c"}) {
        s.CallMethodOn(path, "createEmptyMovieClip", name, 1).Op(0x17);
        path += std::string(".") + name;
        s.GetVar(path).Push("_xscale", 1e16).Op(0x4F);
        s.GetVar(path).Push("_yscale", 1e16).Op(0x4F);
    }
    s.CallMethodOn(path, "beginFill", 0xFF0000).Op(0x17);
    s.CallMethodOn(path, "lineTo", 0, 10).Op(0x17);
    s.CallMethodOn(path, "lineTo", 10, 10).Op(0x17);
    s.CallMethodOn(path, "lineTo", 10, 0).Op(0x17);
    s.CallMethodOn(path, "endFill").Op(0x17);
    s.CallMethodOn(path, "createTextField", "t", 2, 0, 0, 100, 20).Op(0x17);
    s.GetVar(path + ".t").Push("embedFonts", true).Op(0x4F);
    s.Push("format").New("TextFormat", "Boxes", 20).Op(0x1D);
    s.GetVar("format").Push(1).GetVar(path + ".t").Push("setNewTextFormat").Op(0x52).Op(0x17);
    s.GetVar(path + ".t").Push("text", "aaa").Op(0x4F);
    m.Add(kDoAction, tags::DoAction(s.Finish()));
    GPtr<GMvMovieRoot> root = Open(m);
    ASSERT_TRUE(root);
    GMvASCharacter* clip = root->FindCharacterByPath("_level0.p.q.c");
    ASSERT_TRUE(clip);
    ASSERT_FALSE(std::isfinite(clip->GetWorldMatrix().M[0][0])) << "the world matrix overflows";
    const int unfocused = Draw(root, 100, GMvRenderConfig::RF_NoCulling)->Triangles;
    root->SetFocusTo(clip);
    ASSERT_TRUE(root->IsFocusRectShown());
    EXPECT_EQ(Draw(root, 100, GMvRenderConfig::RF_NoCulling)->Triangles, unfocused + 8) << "the four bars";
}

TEST_F(MovieDisplayTest, ATextFieldCallsItsDisplayCallbackWhenItIsDrawn)
{
    MovieWriter m = Frame();
    // _root.createTextField("tf", 1, 0, 0, 50, 20); tf.border = true; tf.text = "hi";
    Script s;
    script::CallOn(s, "_root", "createTextField", "tf", 1, 0, 0, 50, 20).Op(0x17);
    s.GetVar("tf").Push("border", true).Op(0x4F).GetVar("tf").Push("text", "hi").Op(0x4F);
    m.Add(kDoAction, tags::DoAction(s.Finish()));
    GPtr<GMvMovieRoot> root = Open(m);
    ASSERT_TRUE(root);
    GMvASCharacter* field = root->GetLevel0Movie()->GetDisplayList().GetCharacter(0)->ToASCharacter();
    ASSERT_TRUE(field && field->GetObjectType() == GMvCharacter::Object_TextField);
    int calls = 0;
    field->SetDisplayCallback([](void* argument) { ++*static_cast<int*>(argument); }, &calls);
    Draw(root);
    EXPECT_EQ(calls, 1);
    field->SetVisible(false);
    Draw(root);
    EXPECT_EQ(calls, 1) << "a hidden field draws nothing and calls nothing";
}

TEST_F(MovieDisplayTest, TextOutsideTheFrameIsDrawnOnlyWithCullingOff)
{
    MovieWriter m = Frame();
    // _root.createTextField("tf", 1, -300, 0, 50, 20); tf.border = true; tf.text = "hi";
    Script s;
    script::CallOn(s, "_root", "createTextField", "tf", 1, -300, 0, 50, 20).Op(0x17);
    s.GetVar("tf").Push("border", true).Op(0x4F).GetVar("tf").Push("text", "hi").Op(0x4F);
    m.Add(kDoAction, tags::DoAction(s.Finish()));
    GPtr<GMvMovieRoot> root = Open(m);
    ASSERT_TRUE(root);
    EXPECT_EQ(Draw(root)->LineStrips, 0) << "culled: the border is not drawn";
    EXPECT_GT(Draw(root, 100, GMvRenderConfig::RF_NoCulling)->LineStrips, 0) << "the border is drawn off screen";
}

TEST_F(MovieDisplayTest, FontStateChangesReachEveryNestedCharacter)
{
    const FontDesc font = qvtest::BoxGlyphFont("Nested");
    tags::EditTextDesc field = qvtest::BoxGlyphField({0, 2000, 0, 600}, false);
    field.hasText = true;
    field.initialText = "a";
    MovieWriter m = Frame();
    m.Add(kDefineFont2, tags::DefineFontFull(1, font)).Add(kDefineEditText, tags::DefineEditText(2, field));
    m.Add(kDefineShape3, Box(3, 0, 0, 10, 10, Red));
    TagList inner, outer;
    inner.Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "tf")).Add(kPlaceObject2, tags::PlaceObject2(2, 3));
    inner.ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(4, 1, inner));
    outer.Add(kPlaceObject2, tags::PlaceObject2(1, 4, nullptr, "inner")).ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(5, 1, outer));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 5, nullptr, "outer"));
    GPtr<GMvMovieRoot> root = Open(m);
    GMvSprite* level0 = root->GetLevel0Movie();
    GMvSprite* outerClip = level0->GetDisplayList().GetCharacter(0)->ToSprite();
    ASSERT_TRUE(outerClip);
    GMvSprite* innerClip = outerClip->GetDisplayList().GetCharacter(0)->ToSprite();
    ASSERT_TRUE(innerClip);
    GMvCharacter* text = innerClip->GetDisplayList().GetCharacter(0);
    ASSERT_TRUE(text && text->GetObjectType() == GMvCharacter::Object_TextField);

    level0->SetFontStateChangeBits(0x5);
    for (GMvCharacter* ch : {static_cast<GMvCharacter*>(level0), static_cast<GMvCharacter*>(outerClip),
                             static_cast<GMvCharacter*>(innerClip), text})
        EXPECT_EQ(ch->GetFontStateChangeBits(), 0x5);
    // The text field formats again and takes the two low bits away; clips keep theirs.
    // (Each level of nesting waits out the frame its children were placed in.)
    for (int frame = 0; frame < 3; ++frame)
        root->Advance(0.1f, 0);
    EXPECT_EQ(text->GetFontStateChangeBits(), 0x4);
    EXPECT_EQ(innerClip->GetFontStateChangeBits(), 0x5);
}

TEST_F(MovieDisplayTest, CompositionClausesAreUnderlinedUnderTheirGlyphs)
{
    // Glyphs are boxes above the baseline, so any ink below it is an underline.
    GPtr<GMvMovieRoot> root = OpenComposing();
    GMvEditTextCharacter* tf = ComposingField(root);
    ASSERT_TRUE(tf);

    // The columns with ink in the rows below the baseline (the line's top is
    // 2 pixels in, its baseline 15.6 pixels lower).
    auto underlined = [&]() {
        GPtr<RasterRenderer> r = Draw(root);
        std::vector<int> columns;
        for (int x = 0; x < 100; ++x)
            for (int y = 19; y < 24; ++y)
                if (IsColour(*r, x, y, Green)) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    };
    EXPECT_TRUE(underlined().empty()) << "no clause, no underline";
    // The second character is one clause, thick (style 1): only its glyph's
    // columns (22 to 42 pixels) are underlined.
    tf->HighlightCompositionStringText(1, 1, 1);
    std::vector<int> columns = underlined();
    ASSERT_FALSE(columns.empty());
    EXPECT_GE(columns.front(), 21);
    EXPECT_LE(columns.back(), 42);
    EXPECT_GE(columns.size(), 18u) << "a solid line";
    // A dotted clause over the third character: dashes, not a solid line.
    tf->HighlightCompositionStringText(2, 1, 0);
    columns = underlined();
    const size_t dotted = std::count_if(columns.begin(), columns.end(), [](int x) { return x >= 42; });
    EXPECT_GT(dotted, 4u);
    EXPECT_LT(dotted, 16u);
    // Committed text keeps no underline.
    tf->CommitCompositionString(nullptr, -1);
    EXPECT_TRUE(underlined().empty());
}

TEST_F(MovieDisplayTest, UnderlinesAreShapesWithSoftEdgesWhenTheHostAsksForThem)
{
    GPtr<GMvMovieRoot> root = OpenComposing();
    GMvEditTextCharacter* tf = ComposingField(root);
    ASSERT_TRUE(tf);
    tf->HighlightCompositionStringText(0, 3, 1);
    // Ink below the baseline (the underline's rows), full and partial.
    auto ink = [&](UInt32 flags, int* full, int* partial) {
        GPtr<RasterRenderer> r = Draw(root, 100, flags);
        *full = *partial = 0;
        for (int x = 0; x < 100; ++x)
            for (int y = 18; y < 26; ++y) {
                const float a = r->At(x, y).a;
                *full += a > 0.99f;
                *partial += a > 0.01f && a <= 0.99f;
            }
    };
    int full = 0, partial = 0;
    ink(0, &full, &partial);
    EXPECT_GT(full, 40) << "a solid line under the three glyphs";
    EXPECT_EQ(partial, 0) << "hard edges";
    ink(GMvRenderConfig::RF_EdgeAA, &full, &partial);
    EXPECT_GT(full, 40);
    EXPECT_GT(partial, 40) << "edges anti-aliased as any shape's";
}
