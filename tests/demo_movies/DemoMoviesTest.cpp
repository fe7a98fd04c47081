// The demo's movie maker: glyph outlines traced from cells, and the errors
// a description can make.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <tinyxml.h>

#include "tools/DemoMovies/DemoMovieBuilder.h"
#include "tools/DemoMovies/PixelFont.h"

namespace {

using qv::swf::GlyphOutline;

// Twice the signed area of a contour (shoelace), in square units.
long long doubleArea(const GlyphOutline::Contour& c) {
    // Sums x·y′ − x′·y over each step from one corner to the next, starting at the contour's start
    // point; segments hold only end points, so the last one must return to the start for the sum
    // to close. A 30 by 10 rectangle gives ±600, its sign set by the winding.
    long long sum = 0;
    int x = c.startX, y = c.startY;
    for (const auto& s : c.segments) {
        sum += (long long)x * s.y - (long long)s.x * y;
        x = s.x, y = s.y;
    }
    return sum;
}

// Each glyph's contours are closed, keep to the cells' edges with straight
// runs merged, and cover exactly the lit cells: holes wind against the
// outer contour, so the signed areas add up to the lit area.
TEST(PixelFont, TracedContoursCoverTheLitCellsWithHolesReversed) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        size_t contours;
        size_t corners;  // of all contours
        int litCells;
    } cases[] = {
        {"a bar", {"###"}, 1, 4, 3},
        {"a ring", {"###", "#.#", "###"}, 2, 8, 8},
        {"an L", {"#.", "##"}, 1, 6, 3},
        {"two separate cells", {"#.#"}, 2, 8, 2},
        {"cells touching at a corner", {"#.", ".#"}, 2, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cells are 10 units square here, so each lit cell adds 100 square units and the doubled
        // total expected below is 200 per lit cell.
        const GlyphOutline outline = qv::demomovies::traceCells(c.rows, 10);
        ASSERT_EQ(outline.contours.size(), c.contours);
        size_t corners = 0;
        long long area = 0;
        for (const auto& contour : outline.contours) {
            ASSERT_FALSE(contour.segments.empty());
            // The last corner equals the start point, so every contour is closed.
            EXPECT_EQ(contour.segments.back().x, contour.startX);
            EXPECT_EQ(contour.segments.back().y, contour.startY);
            // Each segment ends at a corner, so merged straight runs keep the count low: the
            // three-cell bar has 4 corners, not 8.
            corners += contour.segments.size();
            area += doubleArea(contour);
        }
        EXPECT_EQ(corners, c.corners);
        // For the ring, the outer contour's 900 less the hole's 100, wound the other way, leaves
        // 800, that is 8 lit cells of 100, doubled to 1600.
        EXPECT_EQ(area, 2LL * 100 * c.litCells);
    }
    // The bottom row rests on the baseline (y 0), rows grow upward.
    const GlyphOutline bar = qv::demomovies::traceCells({"#", "."}, 10);
    int lowest = -1000;
    for (const auto& s : bar.contours[0].segments) lowest = std::max(lowest, s.y);
    EXPECT_EQ(lowest, -10);
}

TEST(PixelFont, LowerCaseSharesTheCapitalsShapes) {
    const qv::swf::FontDesc font = qv::demomovies::pixelFont("Test");
    // Codes and glyphs are parallel vectors, so the index of a code gives its glyph; null when the
    // font has no such code.
    auto glyphOf = [&](uint16_t code) -> const GlyphOutline* {
        for (size_t i = 0; i < font.codes.size(); ++i)
            if (font.codes[i] == code) return &font.glyphs[i];
        return nullptr;
    };
    ASSERT_TRUE(glyphOf('a') && glyphOf('A') && glyphOf('0') && glyphOf('?'));
    // Only the count of contours is compared, not their points.
    EXPECT_EQ(glyphOf('a')->contours.size(), glyphOf('A')->contours.size());
    // Codes must rise in order, and there is one advance for each code.
    EXPECT_TRUE(std::is_sorted(font.codes.begin(), font.codes.end()));
    EXPECT_EQ(font.advances.size(), font.codes.size());
}

TEST(DemoMovieBuilder, DescriptionErrorsNameTheirPlace) {
    struct Case {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<film width='8' height='8'/>", "not <movie>"},
        {"<movie height='8'/>", "attribute \"width\": missing"},
        {"<movie width='8' height='8'><circle/></movie>", "<circle> line 1: unknown element"},
        {"<movie width='8' height='8'><rect x='1' y='1' width='2' height='2' color='red'/></movie>", "is not #rrggbb"},
        {"<movie width='8' height='8'><rect x='1' y='one' width='2' height='2'/></movie>", "\"one\" is not a number"},
        {"<movie width='8' height='8'><button x='0' y='0' width='2' height='2'/></movie>", "names the game's function"},
        {"<movie width='8' height='8'><button x='0' y='0' width='2' height='2' call='m' label='~'/></movie>",
         "no glyph for '~'"},
        {"<movie width='8' height='8'><image width='2' height='2'/></movie>", "an image is known by its name"},
        {"<movie width='8' height='8'><areabutton x='0' y='0' width='8' height='8' areaX='4' areaY='0' "
         "areaWidth='5' areaHeight='2' call='m' name='b'/></movie>",
         "the hit area lies inside the button"},
        {"<movie width='8' height='8'><areabutton x='0' y='0' width='8' height='8' areaX='0' areaY='0' "
         "areaWidth='2' areaHeight='2' call='m'/></movie>",
         "an area button is known by its name"},
        {"<movie width='8' height='8'><image name='i' width='2.5' height='2'/></movie>", "1-256 whole pixels"},
        {"<movie width='8' height='8'><picture image='i' x='0' y='0' width='2' height='2'/>"
         "<image name='i' width='2' height='2'/></movie>",
         "a picture shows an <image> named before it"},
        // A misspelt attribute would be ignored and its default taken.
        {"<movie width='8' height='8'>\n<rect x='1' y='1' width='2' height='2' colour='#ff0000'/></movie>",
         "<rect> line 2, attribute \"colour\": <rect> has no such attribute"},
        {"<movie width='8' height='8' fps='30'/>", "<movie> line 1, attribute \"fps\": <movie> has no such attribute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        TiXmlDocument document;
        document.Parse(c.xml);
        // The XML itself parses, so every error below comes from the builder's own checks.
        ASSERT_TRUE(document.RootElement());
        try {
            qv::demomovies::buildMovie(*document.RootElement());
            // Reached only when buildMovie returned; any other exception type leaves the test as
            // an error. Messages are matched as substrings, so each case gives only the part that
            // names the fault or its place.
            ADD_FAILURE() << "no error";
        } catch (const qv::demomovies::DescriptionError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// A file that is no XML is refused with the place of its error.
TEST(DemoMovieBuilder, AFileThatIsNoXmlIsRefusedWithTheLineOfItsError) {
    const std::string path = ::testing::TempDir() + "/broken.movie.xml";
    {
        std::ofstream file(path);
        file << "<movie width='8' height='8'>\n  <rect x='1' y='1' width='2' height='2'>\n</movie>\n";
    }
    try {
        qv::demomovies::buildMovieFile(path);
        ADD_FAILURE() << "no error";
    } catch (const qv::demomovies::DescriptionError& error) {
        // The parser's message is prefixed with the path and reports both line and column.
        EXPECT_NE(std::string(error.what()).find(path + ": line 3, column "), std::string::npos) << error.what();
    }
    // No assertion precedes this, so the file is removed whether or not the error came.
    std::remove(path.c_str());
}

// Every other refusal of a file names the file as well as the element.
TEST(DemoMovieBuilder, AnUnknownAttributeInAFileIsRefusedNamingTheFile) {
    const std::string path = ::testing::TempDir() + "/colour.movie.xml";
    {
        std::ofstream file(path);
        file << "<movie width='8' height='8' rate='12'>\n  <rect x='1' y='1' width='2' height='2' colour='#ff0000'/>\n"
                "</movie>\n";
    }
    try {
        qv::demomovies::buildMovieFile(path);
        ADD_FAILURE() << "no error";
    } catch (const qv::demomovies::DescriptionError& error) {
        // The same element, line and attribute text that buildMovie gives, with the file's path in
        // front.
        EXPECT_NE(std::string(error.what()).find(path + ": <rect> line 2, attribute \"colour\": <rect> has no such "
                                                        "attribute"),
                  std::string::npos)
            << error.what();
    }
    std::remove(path.c_str());
}

}  // namespace
