/*
 * Holds the game's one table of byte bounds per kind of data and builds the refusals that cite it.
 * sizeBoundOf and sizePastBoundText look a kind's row up through boundOf, and resourceKindOf picks
 * a kind from a name's extension. readOpenedFile puts these together: it checks the opened file's
 * fstat size against its kind's bound before reading any byte. It then turns a std::bad_alloc met
 * while reading into a DataFileRefused that names the file.
 */
#include "Platform/Files/DataSizeBounds.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <new>
#include <stdexcept>

namespace qv::platform {

namespace {
std::string extensionOf(const std::string& name) {
    // The last '.' or '/' is taken, so a dot in a folder's name is not read as an extension:
    // "maps/Stone.Material" gives "material", "a.d/readme" gives "", and "file." gives "".
    const std::size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return "";
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}
}  // namespace

const std::vector<DataSizeBound>& dataSizeBounds() {
    // Built once, on the first call; every later call returns the same vector.
    static const std::vector<DataSizeBound> bounds = {
        {DataKind::OgreScript, "an OGRE script", kOgreScriptBytes},
        {DataKind::ProgramSource, "a GPU program's source", kProgramSourceBytes},
        {DataKind::Scene, "a scene", kSceneBytes},
        {DataKind::LanguageFile, "a language file", kLanguageFileBytes},
        {DataKind::LuaScript, "a Lua script", kLuaScriptBytes},
        {DataKind::Description, "a description", kDescriptionBytes},
        {DataKind::Index, "an index", kIndexBytes},
        {DataKind::Save, "a save", kSaveFileBytes},
        {DataKind::Mesh, "a mesh", kMeshBytes},
        {DataKind::Skeleton, "a skeleton", kSkeletonBytes},
        {DataKind::Font, "a font", kFontBytes},
        {DataKind::ZipEntry, "a zip entry", kZipEntryBytes},
        {DataKind::Movie, "a movie's data", kMovieDataBytes},
    };
    return bounds;
}

namespace {
// The table's row of a kind, found by its kind rather than its position, so
// that a row put in another order than the enumeration's cannot lend a kind
// another's bound.
const DataSizeBound& boundOf(DataKind kind) {
    for (const DataSizeBound& bound : dataSizeBounds())
        if (bound.kind == kind) return bound;
    // Reached only when a DataKind has no row in the table.
    throw std::logic_error("no size bound for a kind of data file");
}
}  // namespace

std::uint64_t sizeBoundOf(DataKind kind) { return boundOf(kind).bytes; }

std::string sizePastBoundText(std::uint64_t size, DataKind kind) {
    const DataSizeBound& bound = boundOf(kind);
    // A size equal to the bound passes: an OGRE script of 67108864 bytes is read, and one of
    // 67108865 is refused.
    if (size <= bound.bytes) return "";
    return "it has " + std::to_string(size) + " bytes, more than the " + std::to_string(bound.bytes) + " " +
           bound.named + " may have";
}

std::optional<DataKind> resourceKindOf(const std::string& name) {
    const std::string extension = extensionOf(name);
    // Compared against the lower-cased extension, so "GLSL" and "glsl" both give ProgramSource.
    static const char* const scripts[] = {"material", "particle", "compositor", "overlay", "fontdef", "program", "os"};
    static const char* const sources[] = {"glsl", "vert", "frag", "geom", "tesc", "tese", "comp",
                                          "glslv", "glslf", "glsles", "hlsl", "cg"};
    for (const char* script : scripts)
        if (extension == script) return DataKind::OgreScript;
    for (const char* source : sources)
        if (extension == source) return DataKind::ProgramSource;
    if (extension == "scene") return DataKind::Scene;
    if (extension == "mesh") return DataKind::Mesh;
    if (extension == "skeleton") return DataKind::Skeleton;
    if (extension == "ttf" || extension == "otf" || extension == "ttc") return DataKind::Font;
    // Pictures, sounds, other extensions and names without one fall here.
    return std::nullopt;
}

DataFileRefused::DataFileRefused(const std::string& file, const std::string& reason)
    : std::runtime_error(file + ": " + reason), why(reason) {}

std::string memoryRanOutText(const std::string& making) { return "the memory ran out while " + making; }

DataFileRefused ranOutReading(const std::string& shown, std::uint64_t size) {
    return DataFileRefused(shown, memoryRanOutText("reading its " + std::to_string(size) + " bytes into memory"));
}

DataFileRefused ranOutParsing(const std::string& shown, std::uint64_t size, const std::string& language) {
    return DataFileRefused(shown, memoryRanOutText("parsing its " + std::to_string(size) + " bytes of " + language));
}

std::string readOpenedFile(const ConfinedFile& file, DataKind kind, const std::string& shown) {
    // An st_size of zero or below is counted as 0, which lies within every bound.
    const std::uint64_t size = file.info.st_size > 0 ? std::uint64_t(file.info.st_size) : 0;
    // The bound is checked before any byte is read, so a sparse file of gigabytes costs no read.
    if (const std::string past = sizePastBoundText(size, kind); !past.empty()) throw DataFileRefused(shown, past);
    try {
        // This is the overload without a kind; only std::bad_alloc is reworded, and any other
        // exception reaches the caller unchanged.
        return readOpenedFile(file);
    } catch (const std::bad_alloc&) {
        throw ranOutReading(shown, size);
    }
}

}  // namespace qv::platform
