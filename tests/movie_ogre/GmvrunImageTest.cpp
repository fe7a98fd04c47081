// gmvrun --image, run as the program: the picture of a movie's last frame
// at the stage size, and every kind of shape drawing through the movie
// renderer on OGRE's OpenGL context, read back at chosen pixels.
#include "tests/movie_ogre/MovieOgreRoot.h"

#include "tools/SwfWriter/SwfWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>

using namespace qv::swf;

namespace {

struct Pixel {
    int r, g, b;
};

Pixel PixelAt(const Ogre::Image& image, int x, int y) {
    const Ogre::ColourValue c = image.getColourAt(size_t(x), size_t(y), 0);
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

// Writes the movie, runs gmvrun for `frames` frames with --image and reads
// the picture back; the arguments may add --size.
::testing::AssertionResult RenderMovie(const std::string& name, const MovieWriter& movie, int frames,
                                       const std::string& extra, Ogre::Image* image) {
    const std::string swf = movieogre::scratchFile(name + ".swf"), png = movieogre::scratchFile(name + ".png");
    std::remove(png.c_str());
    if (!WriteFile(swf, movie.Build())) return ::testing::AssertionFailure() << "cannot write " << swf;
    int status = -1;
    const std::string output =
        movieogre::runGmvrun(swf + " --frames " + std::to_string(frames) + " --image " + png + " " + extra, &status);
    if (status != 0) return ::testing::AssertionFailure() << "gmvrun exit " << status << ": " << output;
    const bool read = movieogre::readPng(png, image);
    std::remove(png.c_str());
    std::remove(swf.c_str());
    if (!read) return ::testing::AssertionFailure() << "no picture: " << output;
    return ::testing::AssertionSuccess();
}

TEST(GmvrunImage, WritesTheLastFrameAtTheStageSize) {
    MovieWriter writer(Signature::Fws, 8);
    writer.SetFrameRect(Rect{0, 100 * 20, 0, 60 * 20}).SetFrameCount(2);
    writer.Add(kSetBackgroundColor, tags::SetBackgroundColor(10, 20, 30)).ShowFrame();
    writer.Add(kSetBackgroundColor, tags::SetBackgroundColor(200, 120, 40)).ShowFrame().End();

    // The first background of the movie is the one it keeps.
    struct Case { std::string size; int frames; unsigned width, height; } cases[] = {
        {"", 2, 100, 60},
        {"--size 40x30", 1, 40, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Ogre::Image png;
        ASSERT_TRUE(RenderMovie("stage", writer, c.frames, c.size, &png));
        EXPECT_EQ(png.getWidth(), c.width);
        EXPECT_EQ(png.getHeight(), c.height);
        for (const Pixel& p : {PixelAt(png, 0, 0), PixelAt(png, int(c.width / 2), int(c.height / 2))}) {
            EXPECT_EQ(p.r, 10);
            EXPECT_EQ(p.g, 20);
            EXPECT_EQ(p.b, 30);
        }
    }
    // The arguments are refused before the movie is looked at.
    int status = -1;
    const std::string refused = movieogre::runGmvrun(
        movieogre::scratchFile("absent.swf") + " --frames 1 --image x.png --size 0x10", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(refused.find("--size wants"), std::string::npos) << refused;

    // A picture that cannot be written (the codec throws from its plugin)
    // is a message, not a crash; so is a folder that is not there.
    const std::string swf = movieogre::scratchFile("stage.swf");
    ASSERT_TRUE(WriteFile(swf, writer.Build()));
    for (const std::string& png : {std::string("/proc/gmvrun-test.png"), movieogre::scratchFile("none/x.png")}) {
        const std::string out = movieogre::runGmvrun(swf + " --frames 1 --image " + png, &status);
        EXPECT_EQ(status, 2) << out;
        EXPECT_NE(out.find("gmvrun: cannot write the image '" + png + "'"), std::string::npos) << out;
    }
    std::remove(swf.c_str());
}

// The shapes movie: a 400 x 240 pixel stage of 80-pixel cells on white.
// Coordinates below are in pixels; the writer takes twips.
constexpr int T = 20;
const Rgba Red{255, 0, 0, 255}, Green{0, 255, 0, 255}, Blue{0, 0, 255, 255}, Black{0, 0, 0, 255},
    Magenta{255, 0, 255, 255};

Rect Box(int x0, int y0, int x1, int y1) { return Rect{x0 * T, x1 * T, y0 * T, y1 * T}; }

ShapeRecords Polygon(int tagType, std::initializer_list<std::pair<int, int>> points) {
    ShapeRecords records(tagType, 1, 0);
    records.Fill1(1).MoveTo(points.begin()->first * T, points.begin()->second * T);
    for (auto p = points.begin() + 1; p != points.end(); ++p) records.LineTo(p->first * T, p->second * T);
    records.LineTo(points.begin()->first * T, points.begin()->second * T);
    return records;
}

Bytes FilledBox(uint16_t id, int x0, int y0, int x1, int y1, const FillStyle& fill) {
    ShapeRecords records = Polygon(32, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    return tags::DefineShape(32, id, Box(x0, y0, x1, y1), {fill}, {}, records);
}

FillStyle Solid(const Rgba& c) { return FillStyle::Solid(c.r, c.g, c.b, c.a); }

// A scaling placed at (cx, cy) pixels. Gradient matrices map the gradient
// square of 32768 twips, bitmap matrices map a texel to one twip.
Matrix ScaleAt(double scale, int cx, int cy) {
    Matrix m;
    m.scaleX = m.scaleY = int32_t(std::lround(scale * 65536));
    m.translateX = cx * T;
    m.translateY = cy * T;
    return m;
}

// An open polyline stroked with one DefineShape4 line style.
Bytes Stroke(uint16_t id, std::initializer_list<std::pair<int, int>> points, uint16_t widthPixels,
             uint16_t flags) {
    LineStyle line;
    line.width = uint16_t(widthPixels * T);
    line.color = Black;
    line.flags = flags;
    ShapeRecords records(83, 0, 1);
    records.Line(1).MoveTo(points.begin()->first * T, points.begin()->second * T);
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -x0, y1 = -y0;
    for (const auto& p : points) {
        if (&p != points.begin()) records.LineTo(p.first * T, p.second * T);
        x0 = std::min(x0, p.first), y0 = std::min(y0, p.second);
        x1 = std::max(x1, p.first), y1 = std::max(y1, p.second);
    }
    const int half = widthPixels;  // generous: square caps and miters reach further than half the width
    const Rect outer = Box(x0 - half, y0 - half, x1 + half, y1 + half), edges = Box(x0, y0, x1, y1);
    return tags::DefineShape(83, id, outer, {}, {line}, records, &edges);
}

uint16_t CapFlags(int cap) { return uint16_t(cap << 6 | cap << 8); }  // start and end cap alike
uint16_t JoinFlags(int join) { return uint16_t(join << 4 | CapFlags(1)); }
enum { RoundCap = 0, NoCap = 1, SquareCap = 2, RoundJoin = 0, BevelJoin = 1, MiterJoin = 2 };

void Place(MovieWriter& m, uint16_t depth, uint16_t id, const Matrix* at = nullptr, uint16_t clipDepth = 0,
           int ratio = -1) {
    m.Add(kPlaceObject2, tags::PlaceObject2(depth, id, at, "", false, clipDepth, ratio));
}

// _root.<method>(args...) with integer arguments, its result dropped.
void CallOnRoot(ActionAssembler& a, const std::string& method, std::initializer_list<int> args) {
    for (auto i = args.end(); i != args.begin();) a.Push({ActionAssembler::Value::Int(*--i)});
    a.Push({ActionAssembler::Value::Int(int(args.size())), ActionAssembler::Value::Str("_root")})
        .Op(aGetVariable)
        .Push({ActionAssembler::Value::Str(method)})
        .Op(aCallMethod)
        .Op(aPop);
}

MovieWriter ShapesMovie() {
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect(Box(0, 0, 400, 240)).SetFrameRate(12 << 8).SetFrameCount(1);
    m.Add(kSetBackgroundColor, tags::SetBackgroundColor(255, 255, 255));

    // Row 0: a solid triangle, a linear and a radial gradient, a bitmap.
    ShapeRecords triangle = Polygon(32, {{10, 10}, {70, 10}, {10, 70}});
    m.Add(kDefineShape3, tags::DefineShape(32, 1, Box(10, 10, 70, 70), {Solid(Red)}, {}, triangle));
    const double gradientTo60 = 60.0 / (32768.0 / T);
    m.Add(kDefineShape3, FilledBox(2, 90, 10, 150, 70,
                                   FillStyle::Gradient(0x10, {{0, Red}, {255, Blue}}, ScaleAt(gradientTo60, 120, 40))));
    m.Add(kDefineShape3, FilledBox(3, 170, 10, 230, 70,
                                   FillStyle::Gradient(0x12, {{0, {255, 255, 255, 255}}, {255, Black}},
                                                       ScaleAt(gradientTo60, 200, 40))));
    // 2 x 2 texels (red, green / blue, yellow), each 30 pixels (600 twips), not smoothed.
    const Bytes texels = {0xFF, 255, 0, 0, 0xFF, 0, 255, 0, 0xFF, 0, 0, 255, 0xFF, 255, 255, 0};
    m.Add(kDefineBitsLossless, tags::DefineBitsLossless(4, 5, 2, 2, texels));
    m.Add(kDefineShape3, FilledBox(5, 250, 10, 310, 70, FillStyle::Bitmap(4, 0x43, ScaleAt(30 * T, 250, 10))));

    // Row 1: the caps, then the joins, of 20-pixel strokes; a mask.
    m.Add(kDefineShape4, Stroke(6, {{20, 95}, {50, 95}}, 20, CapFlags(RoundCap)));
    m.Add(kDefineShape4, Stroke(7, {{20, 120}, {50, 120}}, 20, CapFlags(NoCap)));
    m.Add(kDefineShape4, Stroke(8, {{20, 145}, {50, 145}}, 20, CapFlags(SquareCap)));
    m.Add(kDefineShape4, Stroke(9, {{100, 150}, {100, 100}, {150, 100}}, 20, JoinFlags(MiterJoin)));
    m.Add(kDefineShape4, Stroke(10, {{180, 150}, {180, 100}, {230, 100}}, 20, JoinFlags(BevelJoin)));
    m.Add(kDefineShape4, Stroke(11, {{260, 150}, {260, 100}, {310, 100}}, 20, JoinFlags(RoundJoin)));
    m.Add(kDefineShape3, FilledBox(12, 320, 80, 360, 160, Solid(Magenta)));  // the mask: the cell's left half
    m.Add(kDefineShape3, FilledBox(13, 330, 90, 390, 150, Solid(Green)));

    // Row 2: a morph from a red box on the left to a blue one on the right,
    // and a clip of a black box with a red inside under a scale-9 grid.
    ShapeRecords start = Polygon(46, {{10, 170}, {30, 170}, {30, 230}, {10, 230}});
    ShapeRecords end(46, 0, 0);
    end.MoveTo(50 * T, 170 * T).LineTo(70 * T, 170 * T).LineTo(70 * T, 230 * T).LineTo(50 * T, 230 * T)
        .LineTo(50 * T, 170 * T);
    m.Add(kDefineMorphShape, tags::DefineMorphShape(46, 14, Box(10, 170, 30, 230), Box(50, 170, 70, 230),
                                                    {{Solid(Red), Solid(Blue)}}, {}, start, end));
    m.Add(kDefineShape3, FilledBox(15, 0, 0, 40, 40, Solid(Black)));
    m.Add(kDefineShape3, FilledBox(16, 5, 5, 35, 35, Solid(Red)));
    TagList framed;
    framed.Add(kPlaceObject2, tags::PlaceObject2(1, 15)).Add(kPlaceObject2, tags::PlaceObject2(2, 16)).ShowFrame();
    m.Add(kDefineSprite, tags::DefineSprite(17, 1, framed));
    m.Add(kDefineScalingGrid, tags::DefineScalingGrid(17, Box(5, 5, 35, 35)));

    for (uint16_t id = 1; id <= 11; ++id) {
        if (id != 4) Place(m, id, id);
    }
    Place(m, 12, 12, nullptr, 13);
    Place(m, 13, 13);
    Place(m, 14, 14, nullptr, 0, 32768);
    Matrix grown = ScaleAt(1.5, 90, 170);
    Place(m, 17, 17, &grown);

    // The top-right cell: a path of the drawing methods, a straight edge
    // and a curve, filled green with a 4-pixel blue outline.
    ActionAssembler a;
    CallOnRoot(a, "lineStyle", {4, 0x0000FF, 100});
    CallOnRoot(a, "beginFill", {0x00FF00, 100});
    CallOnRoot(a, "moveTo", {330, 10});
    CallOnRoot(a, "lineTo", {390, 10});
    CallOnRoot(a, "curveTo", {390, 70, 330, 70});
    CallOnRoot(a, "lineTo", {330, 10});
    CallOnRoot(a, "endFill", {});
    a.End();
    m.Add(kDoAction, tags::DoAction(a.Finish()));
    m.ShowFrame().End();
    return m;
}

TEST(GmvrunImage, ShapesOfEveryKindAtChosenPixels) {
    Ogre::Image png;
    ASSERT_TRUE(RenderMovie("shapes", ShapesMovie(), 1, "", &png));
    ASSERT_EQ(png.getWidth(), 400u);
    ASSERT_EQ(png.getHeight(), 240u);

    // A linear ramp from red to blue over x 90..150 at pixel centres.
    auto ramp = [](int x) {
        const double t = (x + 0.5 - 90) / 60;
        return Pixel{int(std::lround(255 * (1 - t))), 0, int(std::lround(255 * t))};
    };
    // The radial gradient: white at (200, 40) to black at 30 pixels.
    auto radial = [](int x) {
        const int v = int(std::lround(255 * (1 - std::fabs(x + 0.5 - 200) / 30)));
        return Pixel{v, v, v};
    };
    const Pixel white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, black{0, 0, 0},
        yellow{255, 255, 0};
    struct Case {
        const char* what;
        int x, y;
        Pixel expected;
        int tolerance;
    };
    const Case cases[] = {
        {"triangle inside", 25, 25, red, 2},
        {"beyond the triangle's hypotenuse", 50, 50, white, 2},
        {"linear, left end", 92, 40, ramp(92), 10},
        {"linear, middle", 120, 40, ramp(120), 10},
        {"linear, right end", 147, 40, ramp(147), 10},
        {"linear gradient box edge", 152, 40, white, 2},
        {"radial, centre", 200, 40, radial(200), 10},
        {"radial, half way", 215, 40, radial(215), 10},
        {"radial, outside the last stop keeps its colour", 228, 12, black, 10},
        {"bitmap, top left texel", 265, 25, red, 2},
        {"bitmap, top right texel", 295, 25, green, 2},
        {"bitmap, bottom left texel", 265, 55, blue, 2},
        {"bitmap, bottom right texel", 295, 55, yellow, 2},
        {"round cap on the centre line", 57, 95, black, 2},
        {"round cap leaves the corner", 58, 87, white, 40},
        {"no cap ends at the end point", 57, 120, white, 2},
        {"square cap on the centre line", 57, 145, black, 2},
        {"square cap fills the corner", 58, 137, black, 2},
        {"miter join fills the outer corner", 91, 91, black, 2},
        {"bevel join cuts the outer corner", 171, 91, white, 2},
        {"bevel join is cut close to the corner", 173, 94, white, 40},
        {"round join leaves the outer corner", 251, 91, white, 2},
        {"round join covers beside the corner", 253, 94, black, 40},
        {"stroke body", 125, 100, black, 2},
        {"inside the mask", 340, 120, green, 2},
        {"masked away", 370, 120, white, 2},
        {"the mask itself is not drawn", 323, 85, white, 2},
        {"morph at ratio 0.5", 40, 200, {128, 0, 128}, 3},
        {"morph start position left", 20, 200, white, 2},
        {"morph end position left", 60, 200, white, 2},
        {"scale-9 keeps the left border 5 pixels", 96, 200, red, 2},
        {"scale-9 border", 92, 200, black, 2},
        {"scale-9 keeps the top border", 120, 176, red, 2},
        {"scale-9 keeps the right border", 143, 200, red, 2},
        {"scale-9 right edge at 1.5 times", 151, 200, white, 2},
        {"drawn fill", 345, 30, green, 2},
        {"drawn fill inside the curve", 370, 50, green, 2},
        {"drawn outline", 360, 9, blue, 2},
        {"beyond the drawn curve", 388, 68, white, 2},
    };
    for (const Case& c : cases) {
        const Pixel p = PixelAt(png, c.x, c.y);
        EXPECT_NEAR(p.r, c.expected.r, c.tolerance) << c.what << " at " << c.x << "," << c.y;
        EXPECT_NEAR(p.g, c.expected.g, c.tolerance) << c.what << " at " << c.x << "," << c.y;
        EXPECT_NEAR(p.b, c.expected.b, c.tolerance) << c.what << " at " << c.x << "," << c.y;
    }

    // Anti-aliased edges: along the triangle's hypotenuse (x + y = 80) the
    // pixels the edge halves are neither red nor white, and a slanted edge
    // has such pixels all along it.
    int partial = 0;
    for (int x = 15; x < 65; ++x) {
        const Pixel p = PixelAt(png, x, 79 - x);
        EXPECT_GE(p.r, 250) << x;
        if (p.g > 40 && p.g < 215) ++partial;
    }
    EXPECT_GE(partial, 45);
}

// Strokes drawn from their outline (translucent, wider than the threshold
// of the direct stroker) and by the direct stroker, with solid, gradient
// and bitmap line fills, at several widths and with every join and cap;
// and a fill whose vertex is shared by four wedges of three colours.
// A 400 x 200 pixel stage on white; coordinates in pixels.
Bytes LineShape(uint16_t id, std::initializer_list<std::pair<int, int>> points, const LineStyle& line)
{
    ShapeRecords records(83, 0, 1);
    records.Line(1).MoveTo(points.begin()->first * T, points.begin()->second * T);
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -x0, y1 = -y0;
    for (const auto& p : points) {
        if (&p != points.begin()) records.LineTo(p.first * T, p.second * T);
        x0 = std::min(x0, p.first), y0 = std::min(y0, p.second);
        x1 = std::max(x1, p.first), y1 = std::max(y1, p.second);
    }
    const int half = line.width / T;
    const Rect outer = Box(x0 - half, y0 - half, x1 + half, y1 + half), edges = Box(x0, y0, x1, y1);
    return tags::DefineShape(83, id, outer, {}, {line}, records, &edges);
}

LineStyle Line(int widthPixels, const Rgba& color, uint16_t flags)
{
    LineStyle line;
    line.width = uint16_t(widthPixels * T);
    line.color = color;
    line.flags = flags;
    return line;
}

MovieWriter StrokesMovie()
{
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect(Box(0, 0, 400, 200)).SetFrameRate(12 << 8).SetFrameCount(1);
    m.Add(kSetBackgroundColor, tags::SetBackgroundColor(255, 255, 255));
    const Rgba halfBlack{0, 0, 0, 128};

    // Row 0: 16-pixel lines with a translucent gradient (red to blue, half
    // alpha, over x 20..180) and with an opaque bitmap (one green texel a
    // pixel, repeated); a 2-pixel opaque gradient line (the direct stroker).
    LineStyle gradient = Line(16, Red, CapFlags(NoCap));
    gradient.hasFill = true;
    gradient.fill = FillStyle::Gradient(0x10, {{0, {255, 0, 0, 128}}, {255, {0, 0, 255, 128}}},
                                        ScaleAt(160.0 / (32768.0 / T), 100, 20));
    m.Add(kDefineShape4, LineShape(1, {{20, 20}, {180, 20}}, gradient));
    const Bytes green = {0xFF, 0, 255, 0};
    m.Add(kDefineBitsLossless, tags::DefineBitsLossless(2, 5, 1, 1, green));
    LineStyle bitmap = Line(16, Red, CapFlags(NoCap));
    bitmap.hasFill = true;
    bitmap.fill = FillStyle::Bitmap(2, 0x42, ScaleAt(T, 0, 0));
    m.Add(kDefineShape4, LineShape(3, {{220, 20}, {380, 20}}, bitmap));
    LineStyle thin = gradient;
    thin.width = 2 * T;
    thin.fill.stops = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
    m.Add(kDefineShape4, LineShape(4, {{20, 45}, {180, 45}}, thin));

    // Row 1: translucent 30-pixel corners with miter, bevel and round joins;
    // translucent 8-pixel lines with square and round caps.
    m.Add(kDefineShape4, LineShape(5, {{30, 150}, {30, 80}, {100, 80}}, Line(30, halfBlack, JoinFlags(MiterJoin))));
    m.Add(kDefineShape4, LineShape(6, {{150, 150}, {150, 80}, {220, 80}}, Line(30, halfBlack, JoinFlags(BevelJoin))));
    m.Add(kDefineShape4, LineShape(7, {{270, 150}, {270, 80}, {340, 80}}, Line(30, halfBlack, JoinFlags(RoundJoin))));
    m.Add(kDefineShape4, LineShape(8, {{60, 180}, {120, 180}}, Line(8, halfBlack, CapFlags(SquareCap))));
    m.Add(kDefineShape4, LineShape(9, {{160, 180}, {220, 180}}, Line(8, halfBlack, CapFlags(RoundCap))));

    // Four wedges round the vertex (360, 160): red, green, red, blue.
    ShapeRecords pie(32, 3, 0);
    const std::pair<int, int> c = {360, 160};
    const std::pair<int, int> corners[4] = {{330, 130}, {390, 130}, {390, 190}, {330, 190}};
    const uint32_t wedge[4] = {1, 2, 1, 3};
    for (int k = 0; k < 4; ++k) {
        const auto& a = corners[k];
        const auto& b = corners[(k + 1) % 4];
        pie.Fill1(wedge[k]).MoveTo(c.first * T, c.second * T).LineTo(a.first * T, a.second * T);
        pie.LineTo(b.first * T, b.second * T).LineTo(c.first * T, c.second * T);
    }
    m.Add(kDefineShape3, tags::DefineShape(32, 10, Box(330, 130, 390, 190), {Solid(Red), Solid(Green), Solid(Blue)}, {}, pie));

    for (uint16_t id : {1, 3, 4, 5, 6, 7, 8, 9, 10})
        Place(m, id, id);
    m.ShowFrame().End();
    return m;
}

TEST(GmvrunImage, StrokesOfEveryFillWidthJoinAndCap)
{
  // With the capabilities the renderer reports with its device, textured
  // lines are anti-aliased as well.
  for (const std::string caps : {"made", "device"}) {
    SCOPED_TRACE(caps);
    Ogre::Image png;
    ASSERT_TRUE(RenderMovie("strokes", StrokesMovie(), 1, "--renderer-caps " + caps, &png));
    const Pixel white{255, 255, 255}, grey{128, 128, 128}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    // The gradient at x, at half alpha over white.
    auto gradientAt = [](int x, int alpha) {
        const double t = (x + 0.5 - 20) / 160, k = alpha / 255.0;
        return Pixel{int(std::lround(255 * (1 - t) * k + 255 * (1 - k))), int(std::lround(255 * (1 - k))),
                     int(std::lround(255 * t * k + 255 * (1 - k)))};
    };
    struct Case {
        const char* what;
        int x, y;
        Pixel expected;
        int tolerance;
    };
    const Case cases[] = {
        {"translucent gradient line, left", 40, 20, gradientAt(40, 128), 12},
        {"translucent gradient line, middle", 100, 20, gradientAt(100, 128), 12},
        {"translucent gradient line, near its edge", 100, 26, gradientAt(100, 128), 12},
        {"beyond the gradient line", 100, 30, white, 2},
        {"bitmap line", 300, 20, green, 3},
        {"bitmap line, near its edge", 300, 26, green, 3},
        {"beyond the bitmap line", 300, 30, white, 2},
        {"thin opaque gradient line", 100, 45, gradientAt(100, 255), 40},
        {"translucent stroke body, once", 65, 80, grey, 3},
        {"translucent miter fills the corner", 17, 67, grey, 3},
        {"translucent bevel cuts the corner", 137, 67, white, 2},
        {"translucent round join leaves the corner", 257, 67, white, 2},
        {"translucent round join covers beside it", 262, 72, grey, 10},
        {"translucent joins overlap once", 30, 80, grey, 3},
        {"square cap reaches beyond the end", 122, 180, grey, 3},
        {"square cap ends at half the width", 126, 180, white, 2},
        {"round cap reaches beyond the end", 222, 180, grey, 10},
        {"round cap leaves its corner", 223, 184, white, 30},
        {"red wedge next to the shared vertex", 360, 156, red, 3},
        {"green wedge next to the shared vertex", 364, 160, green, 3},
        {"red wedge across the vertex", 360, 164, red, 3},
        {"blue wedge next to the shared vertex", 356, 160, blue, 3},
    };
    for (const Case& c : cases) {
        const Pixel p = PixelAt(png, c.x, c.y);
        EXPECT_NEAR(p.r, c.expected.r, c.tolerance) << c.what << " at " << c.x << "," << c.y;
        EXPECT_NEAR(p.g, c.expected.g, c.tolerance) << c.what << " at " << c.x << "," << c.y;
        EXPECT_NEAR(p.b, c.expected.b, c.tolerance) << c.what << " at " << c.x << "," << c.y;
    }
  }
}

// One glyph, "A": a box 500 units wide and 700 high on the baseline (1024 an em).
FontDesc BoxFont() {
    FontDesc font;
    font.name = "Boxes";
    font.glyphs.resize(1);
    font.glyphs[0].Box(0, -700, 500, 0);
    font.codes = {'A'};
    font.advances = {600};
    font.ascent = 800;
    font.descent = 200;
    return font;
}

// Static text: a box glyph in red on a white stage, small enough for the
// glyph textures and large enough to be drawn as a vector shape.
TEST(GmvrunImage, StaticTextGlyphsInTheirColourAtTheirPlace) {
    const FontDesc font = BoxFont();

    // The stage is 160 x 120 pixels; the baseline is at y 100, the pen at x 10.
    struct Case { uint16_t height; int insideX, insideY, besideX, aboveY; } cases[] = {
        {400, 15, 93, 30, 80},   // 20-pixel text: a 10 x 14 pixel box from the glyph textures
        {2000, 34, 66, 80, 25},  // 100-pixel text: a 49 x 68 pixel box drawn as a shape
    };
    const Pixel white{255, 255, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        tags::TextRecord run;
        run.hasFont = run.hasColor = run.hasX = run.hasY = true;
        run.fontId = 1;
        run.height = c.height;
        run.r = 255;
        run.x = 10 * T;
        run.y = 100 * T;
        run.glyphs = {{0, 600}};
        MovieWriter writer(Signature::Fws, 8);
        writer.SetFrameRect(Box(0, 0, 160, 120)).SetFrameCount(1);
        writer.Add(kSetBackgroundColor, tags::SetBackgroundColor(255, 255, 255))
            .Add(kDefineFont2, tags::DefineFontFull(1, font))
            .Add(kDefineText, tags::DefineText(2, Box(0, 0, 160, 120), Matrix(), {run}))
            .Add(kPlaceObject2, tags::PlaceObject2(1, 2))
            .ShowFrame()
            .End();
        Ogre::Image png;
        ASSERT_TRUE(RenderMovie("text", writer, 1, "", &png));
        const Pixel glyph = PixelAt(png, c.insideX, c.insideY);
        EXPECT_GE(glyph.r, 250);
        EXPECT_LE(glyph.g, 5);
        EXPECT_LE(glyph.b, 5);
        for (const Pixel& p : {PixelAt(png, c.besideX, c.insideY), PixelAt(png, c.insideX, c.aboveY)}) {
            EXPECT_EQ(p.r, white.r);
            EXPECT_EQ(p.g, white.g);
            EXPECT_EQ(p.b, white.b);
        }
    }
}

// The field of these movies: (20, 20) to (140, 100) on a 160 x 120 grey
// stage, bordered, red 20-pixel text in the box font (id 1), field id 2;
// `assets` adds tags before it.
MovieWriter FieldMovie(const std::string& text, bool html, const std::function<void(MovieWriter&)>& assets) {
    tags::EditTextDesc field;
    field.bounds = Box(20, 20, 140, 100);
    field.border = true;
    field.html = html;
    field.hasFont = true;
    field.fontId = 1;
    field.fontHeight = 20 * T;
    field.hasColor = true;
    field.r = 255;
    field.hasText = true;
    field.initialText = text;
    MovieWriter writer(Signature::Fws, 8);
    writer.SetFrameRect(Box(0, 0, 160, 120)).SetFrameCount(1);
    writer.Add(kSetBackgroundColor, tags::SetBackgroundColor(128, 128, 128))
        .Add(kDefineFont2, tags::DefineFontFull(1, BoxFont()));
    assets(writer);
    writer.Add(kDefineEditText, tags::DefineEditText(2, field))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 2))
        .ShowFrame()
        .End();
    return writer;
}

// A text field with a border, placed from DefineEditText: its white
// background and black outline over a grey stage, and its text in the
// field's colour at the top left of the text rectangle.
TEST(GmvrunImage, TextFieldBackgroundBorderAndText) {
    const MovieWriter writer = FieldMovie("A", false, [](MovieWriter&) {});
    Ogre::Image png;
    ASSERT_TRUE(RenderMovie("field", writer, 1, "", &png));

    // The glyph: 2 pixels in from the rectangle, its 14-pixel box above a
    // baseline 16 pixels (the ascent) below the text's top.
    const Pixel glyph = PixelAt(png, 26, 32);
    EXPECT_GE(glyph.r, 250);
    EXPECT_LE(glyph.g, 5);
    EXPECT_LE(glyph.b, 5);
    const Pixel inside = PixelAt(png, 100, 80), outside = PixelAt(png, 10, 10);
    EXPECT_EQ(inside.g, 255) << "white background";
    EXPECT_EQ(outside.g, 128) << "the stage around the field";
    int darkest = 255;
    for (int x = 19; x <= 21; ++x)
        darkest = std::min(darkest, PixelAt(png, x, 60).g);
    EXPECT_LE(darkest, 64) << "the black outline on the left edge";
}

// An HTML text field showing an exported image between two glyphs: the
// image's bottom row sits on the baseline, its left edge where the first
// glyph's advance ends, and it keeps its own colours (not the text's red).
TEST(GmvrunImage, TextFieldImageDrawnInsideTheLine) {
    Bytes blue;
    for (int i = 0; i < 10 * 10; ++i)
        blue.insert(blue.end(), {0xFF, 0, 0, 0xFF});  // pad, red, green, blue
    const MovieWriter writer = FieldMovie("A<img src='blue'>A", true, [&](MovieWriter& w) {
        w.Add(kDefineBitsLossless, tags::DefineBitsLossless(3, 5, 10, 10, blue))
            .Add(kExportAssets, tags::ExportAssets({{3, "blue"}}));
    });
    Ogre::Image png;
    ASSERT_TRUE(RenderMovie("fieldimage", writer, 1, "", &png));

    // The text starts at x 22; "A" advances 11.7 pixels, the image is 10
    // wide and 2 more pixels come after it. The baseline lies 15.6 pixels
    // (the font's ascent) below the text's top at y 22, so the image covers
    // y 28.6 to 38.6.
    const Pixel image = PixelAt(png, 38, 33);
    EXPECT_LE(image.r, 5);
    EXPECT_LE(image.g, 5);
    EXPECT_GE(image.b, 250);
    const Pixel second = PixelAt(png, 50, 32);
    EXPECT_GE(second.r, 250) << "the glyph after the image";
    EXPECT_LE(second.b, 5);
    for (const Pixel& p : {PixelAt(png, 38, 26), PixelAt(png, 38, 41)})
        EXPECT_EQ(p.b, 255) << "white above and below the image";
    EXPECT_EQ(PixelAt(png, 38, 26).r, 255);
}

}  // namespace

// A drawing-API bitmap fill: an exported 40 x 40 bitmap of four coloured
// quadrants, taken as a BitmapData and drawn into a square of the same size
// at (20, 20) pixels, clipped and without smoothing.
TEST(GmvrunImage, DrawnBitmapFillShowsTheExportedBitmap) {
    using V = ActionAssembler::Value;
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect(Box(0, 0, 100, 100)).SetFrameRate(12 << 8).SetFrameCount(1);
    m.Add(kSetBackgroundColor, tags::SetBackgroundColor(255, 255, 255));
    Bytes texels;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const Rgba c = y < 20 ? (x < 20 ? Red : Green) : (x < 20 ? Blue : Rgba{255, 255, 0, 255});
            texels.insert(texels.end(), {0xFF, c.r, c.g, c.b});
        }
    }
    m.Add(kDefineBitsLossless, tags::DefineBitsLossless(1, 5, 40, 40, texels));
    m.Add(kExportAssets, tags::ExportAssets({{1, "quadrants"}}));

    ActionAssembler a;
    // bd = flash.display.BitmapData.loadBitmap("quadrants");
    a.Push({V::Str("bd"), V::Str("quadrants"), V::Int(1), V::Str("flash")}).Op(aGetVariable);
    a.Push({V::Str("display")}).Op(aGetMember).Push({V::Str("BitmapData")}).Op(aGetMember);
    a.Push({V::Str("loadBitmap")}).Op(aCallMethod).Op(aSetVariable);
    // mx = new flash.geom.Matrix(1, 0, 0, 1, 20, 20);
    a.Push({V::Str("mx"), V::Int(20), V::Int(20), V::Int(1), V::Int(0), V::Int(0), V::Int(1), V::Int(6)});
    a.Push({V::Str("flash")}).Op(aGetVariable).Push({V::Str("geom")}).Op(aGetMember);
    a.Push({V::Str("Matrix")}).Op(0x53).Op(aSetVariable);
    // _root.beginBitmapFill(bd, mx, false, false);
    a.Push({V::Bool(false), V::Bool(false), V::Str("mx")}).Op(aGetVariable).Push({V::Str("bd")}).Op(aGetVariable);
    a.Push({V::Int(4), V::Str("_root")}).Op(aGetVariable).Push({V::Str("beginBitmapFill")}).Op(aCallMethod).Op(aPop);
    CallOnRoot(a, "moveTo", {20, 20});
    CallOnRoot(a, "lineTo", {60, 20});
    CallOnRoot(a, "lineTo", {60, 60});
    CallOnRoot(a, "lineTo", {20, 60});
    CallOnRoot(a, "lineTo", {20, 20});
    CallOnRoot(a, "endFill", {});
    a.End();
    m.Add(kDoAction, tags::DoAction(a.Finish()));
    m.ShowFrame().End();

    Ogre::Image png;
    ASSERT_TRUE(RenderMovie("bitmapfill", m, 1, "", &png));
    const Pixel white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
    const struct {
        int x, y;
        Pixel expected;
    } cases[] = {
        {30, 30, red}, {50, 30, green}, {30, 50, blue}, {50, 50, yellow}, {10, 10, white}, {70, 70, white},
    };
    for (const auto& c : cases) {
        const Pixel p = PixelAt(png, c.x, c.y);
        EXPECT_NEAR(p.r, c.expected.r, 2) << c.x << "," << c.y;
        EXPECT_NEAR(p.g, c.expected.g, 2) << c.x << "," << c.y;
        EXPECT_NEAR(p.b, c.expected.b, 2) << c.x << "," << c.y;
    }
}
