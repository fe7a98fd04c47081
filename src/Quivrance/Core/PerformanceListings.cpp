/*
 * Formats the performance reports as plain strings. listingLine pads one name-and-number line, and
 * listingFill picks its fill from how many lines came before. The two resource listers build on
 * these, and the second sorts each section before appending it. No OGRE type appears here; callers
 * pass in the figures.
 */
#include "Quivrance/Core/PerformanceListings.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <utility>

namespace qv::core {

std::string markerReport(const std::vector<TimingMarker>& markers, std::size_t nameWidth) {
    std::ostringstream report;
    // Milliseconds are truncated: 2500 microseconds print as "   2ms".
    for (const TimingMarker& marker : markers)
        report << std::left << std::setw(static_cast<int>(nameWidth)) << marker.name << ' ' << std::right
               << std::setw(4) << marker.microseconds / 1000 << "ms" << '\n';
    return report.str();
}

std::string listingLine(const std::string& name, char fill, std::uint64_t number, const std::string& suffix) {
    // The fill stays set for both fields: name "a" with fill '.' and number 12 give "a", 49 dots,
    // six dots, "12", then the suffix.
    std::ostringstream line;
    line << std::setfill(fill) << std::left << std::setw(50) << name << std::right << std::setw(8) << number
         << suffix;
    return line.str();
}

char listingFill(std::size_t lineCount) {
    return lineCount % 2 == 0 ? '.' : ' ';
}

std::vector<std::string> loadedResourcesLines(const std::vector<LoadedResourceFigure>& resources) {
    std::vector<std::string> lines;
    // The fill is read before each push, so the first line gets '.' and the second ' '; bytes
    // shift down 10 bits, so 5000 bytes list as 4 Kb.
    for (const LoadedResourceFigure& resource : resources)
        lines.push_back(listingLine(resource.name, listingFill(lines.size()), resource.bytes >> 10, " Kb"));
    return lines;
}

namespace {

// Sorted by figure, then by line text, and appended in that order.
template <class Figure>
void appendSorted(std::vector<std::pair<Figure, std::string>>& pairs, std::vector<std::string>& lines) {
    // Pairs compare by figure, then by text, both ascending.
    std::stable_sort(pairs.begin(), pairs.end());
    for (auto& pair : pairs)
        lines.push_back(std::move(pair.second));
}

}  // namespace

std::vector<std::string> loadedResourcesInfoLines(const std::vector<MeshFigure>& meshes,
                                                  const std::vector<TextureFigure>& textures) {
    std::vector<std::string> lines;

    // Every line of a step is built before any is appended: one fill per step.
    std::vector<std::pair<std::uint32_t, std::string>> meshLines;
    std::uint64_t totalTriangles = 0;
    // The list is still empty here, so every mesh line is dotted.
    const char meshFill = listingFill(lines.size());
    for (const MeshFigure& mesh : meshes) {
        meshLines.emplace_back(mesh.triangles, listingLine(mesh.name, meshFill, mesh.triangles, " tris"));
        totalTriangles += mesh.triangles;
    }
    appendSorted(meshLines, lines);

    std::ostringstream total;
    total << "-------------- total:" << ' ' << totalTriangles << ' ' << "tris -----------------";
    lines.push_back(total.str());

    std::vector<std::pair<std::size_t, std::string>> textureLines;
    // Counted after the meshes and the total line: with two meshes, three lines precede, so the
    // textures take ' '.
    const char textureFill = listingFill(lines.size());
    for (const TextureFigure& texture : textures) {
        std::string line = listingLine(texture.name, textureFill, texture.width, "x");
        // The height is appended unpadded after the padded width and "x".
        line += std::to_string(texture.height);
        textureLines.emplace_back(texture.bytes, std::move(line));
    }
    appendSorted(textureLines, lines);
    return lines;
}

}  // namespace qv::core
