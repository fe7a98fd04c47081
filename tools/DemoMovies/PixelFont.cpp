/*
 * Builds the pixel font as SWF glyph outlines. Each table entry gives a character and seven rows
 * of cells; pixelFont gathers the entries in a map keyed by character code, so codes come out
 * ascending, with each lower-case letter pointing at its capital's rows. traceCells then turns
 * each grid into contours: it collects the sides of lit cells that border dark cells as directed
 * edges, walks them into closed loops, drops corners that lie on straight runs, and writes each
 * loop as straight segments.
 */
#include "PixelFont.h"

#include <map>
#include <utility>

namespace qv::demomovies {

namespace {

// One character and its seven rows of cells, top row first.
struct GlyphRows {
    char code;
    const char* rows[7];
};

// clang-format off
const GlyphRows kGlyphs[] = {
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'\'', {"..#..", "..#..", ".....", ".....", ".....", ".....", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {',', {".....", ".....", ".....", ".....", "..#..", "..#..", ".#..."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
};
// clang-format on

using Point = std::pair<int, int>;

// One directed cell side, from corner to corner in font units.
struct Edge {
    Point from, to;
};

}  // namespace

qv::swf::GlyphOutline traceCells(const std::vector<std::string>& rows, int cell) {
    const int height = int(rows.size());
    // Cells outside the grid, including those past the end of a short row, count as dark, so
    // border cells always get their outer sides.
    auto lit = [&](int column, int row) {
        return row >= 0 && row < height && column >= 0 && column < int(rows[size_t(row)].size()) &&
               rows[size_t(row)][size_t(column)] == '#';
    };
    // Every cell side between a lit cell and a dark one, directed as the
    // writer's boxes are (along the top towards +x), so that outer contours
    // and holes come out with the filled side where the glyph reader wants it.
    std::multimap<Point, size_t> startingAt;
    std::vector<Edge> edges;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < int(rows[size_t(row)].size()); ++column) {
            if (!lit(column, row)) continue;
            const int x0 = column * cell, x1 = x0 + cell;
            // Rows are placed above the baseline, with y growing downwards: for height 7 and cell
            // 100, row 0 spans y -700..-600 and row 6 spans -100..0.
            const int y0 = (row - height) * cell, y1 = y0 + cell;
            // The four sides run in order around the cell (top towards +x, right towards +y,
            // bottom towards -x, left towards -y). A side is kept only where the neighbour is
            // dark, so sides shared by two lit cells never appear.
            if (!lit(column, row - 1)) edges.push_back({{x0, y0}, {x1, y0}});
            if (!lit(column + 1, row)) edges.push_back({{x1, y0}, {x1, y1}});
            if (!lit(column, row + 1)) edges.push_back({{x1, y1}, {x0, y1}});
            if (!lit(column - 1, row)) edges.push_back({{x0, y1}, {x0, y0}});
        }
    }
    // Sides are indexed by their start corner. A multimap is needed because two cells touching
    // only at a corner give that corner two sides leaving it.
    for (size_t i = 0; i < edges.size(); ++i) startingAt.emplace(edges[i].from, i);

    qv::swf::GlyphOutline outline;
    // Marks sides already walked, so each side ends up in one contour only.
    std::vector<bool> used(edges.size(), false);
    for (size_t first = 0; first < edges.size(); ++first) {
        if (used[first]) continue;
        // Every corner has as many sides leaving as arriving, so each walk
        // closes. Where two cells touch at a corner the walk turns towards
        // the filled side, so that each cell keeps a contour of its own.
        std::vector<Point> corners{edges[first].from};
        size_t current = first;
        while (true) {
            used[current] = true;
            const Point start = edges[current].from, end = edges[current].to;
            // The walk ends when it is back at the first corner; that corner is already in the
            // list and is not added again.
            if (end == edges[first].from) break;
            corners.push_back(end);
            // Direction of the side just walked, e.g. (100, 0) along a top side.
            const int dx = end.first - start.first, dy = end.second - start.second;
            size_t next = edges.size();
            auto [begin, stop] = startingAt.equal_range(end);
            for (auto it = begin; it != stop; ++it) {
                if (used[it->second]) continue;
                const Edge& candidate = edges[it->second];
                // A candidate leaving in direction (-dy, dx) turns towards the fill. Example:
                // arriving along a top side with (dx, dy) = (100, 0), the side going to end + (0,
                // 100) runs down the same cell's right side.
                const bool turnsToTheFill = candidate.to.first - end.first == -dy &&
                                            candidate.to.second - end.second == dx;
                // The first unused side is taken unless one that turns towards the fill is found,
                // which wins.
                if (next == edges.size() || turnsToTheFill) next = it->second;
            }
            // If no unused side leaves the end corner, the walk stops and the corners gathered so
            // far form the contour.
            if (next == edges.size()) break;
            current = next;
        }
        // Straight runs become one segment.
        std::vector<Point> kept;
        const size_t n = corners.size();
        for (size_t i = 0; i < n; ++i) {
            // Indices wrap, so the first and last corners are checked against each other too.
            // Example: corners (0,-700), (100,-700), (200,-700) share y, so the middle one is
            // dropped.
            const Point& before = corners[(i + n - 1) % n];
            const Point& here = corners[i];
            const Point& after = corners[(i + 1) % n];
            const bool straight = (before.first == here.first && here.first == after.first) ||
                                  (before.second == here.second && here.second == after.second);
            if (!straight) kept.push_back(here);
        }
        // A loop with fewer than three corners left encloses no area and is dropped.
        if (kept.size() < 3) continue;
        qv::swf::GlyphOutline::Contour contour;
        contour.startX = kept[0].first;
        contour.startY = kept[0].second;
        // Each segment ends at the next kept corner; i % size makes the last one return to
        // kept[0], closing the contour.
        for (size_t i = 1; i <= kept.size(); ++i) {
            const Point& p = kept[i % kept.size()];
            contour.segments.push_back({false, 0, 0, p.first, p.second});
        }
        outline.contours.push_back(contour);
    }
    return outline;
}

// The ordered map yields glyphs in ascending code order, as DefineFont2 takes them.
qv::swf::FontDesc pixelFont(const std::string& name) {
    std::map<uint16_t, const GlyphRows*> byCode;
    for (const GlyphRows& glyph : kGlyphs) {
        byCode[uint16_t(glyph.code)] = &glyph;
        // Example: 'a' gets the rows of 'A' ('A' - 'A' + 'a').
        if (glyph.code >= 'A' && glyph.code <= 'Z') byCode[uint16_t(glyph.code - 'A' + 'a')] = &glyph;
    }
    qv::swf::FontDesc font;
    font.name = name;
    // The glyphs span y -700..0, which lies within the 800 ascent.
    font.ascent = 800;
    font.descent = 200;
    for (const auto& [code, glyph] : byCode) {
        // With 100-unit cells, a five-cell row is 500 units wide, so the 600 advance leaves one
        // cell of space between glyphs.
        font.glyphs.push_back(traceCells(std::vector<std::string>(glyph->rows, glyph->rows + 7), 100));
        font.codes.push_back(code);
        font.advances.push_back(kPixelFontAdvance);
    }
    return font;
}

}  // namespace qv::demomovies
