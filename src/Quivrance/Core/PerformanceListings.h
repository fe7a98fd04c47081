#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The text of the performance manager's reports, kept apart from OGRE so the
// layout can be checked on its own.
namespace qv::core {

struct TimingMarker {
    std::string name;
    std::uint32_t microseconds = 0;
};

struct LoadedResourceFigure {
    std::string name;
    std::size_t bytes = 0;
};

struct MeshFigure {
    std::string name;
    std::uint32_t triangles = 0;
};

struct TextureFigure {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t bytes = 0;
};

// Each marker: name in a field of nameWidth, a blank, milliseconds in 4, "ms".
std::string markerReport(const std::vector<TimingMarker>& markers, std::size_t nameWidth);

// A listing line: the name left-aligned in 50 characters, the number
// right-aligned in 8, then the suffix, both fields padded with fill.
std::string listingLine(const std::string& name, char fill, std::uint64_t number, const std::string& suffix);

// The fill of the next line of a list that already holds lineCount lines:
// "." for an even count, " " for an odd one, so lines alternate.
char listingFill(std::size_t lineCount);

// One line per resource, "<size in whole kilobytes> Kb", fills alternating.
std::vector<std::string> loadedResourcesLines(const std::vector<LoadedResourceFigure>& resources);

// Meshes by triangle count (then line text) with " tris", the total line,
// then textures by size in bytes (then line text) as "<width>x<height>".
std::vector<std::string> loadedResourcesInfoLines(const std::vector<MeshFigure>& meshes,
                                                  const std::vector<TextureFigure>& textures);

}  // namespace qv::core
