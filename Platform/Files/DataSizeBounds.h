#pragma once
// The most bytes each kind of the game's data may have, judged on the file
// opened (its size by fstat, or a zip entry's stated size) before any of it
// is read: every reader of a kind (the engine's and the packer's) asks this
// one table, so that a kind has one rule however it is reached. Each bound
// lies well above the largest honest files of its kind (exported material
// libraries and scenes of tens of MB load whole), and below what reading,
// tokenising or parsing them would cost in memory and time: a sparse file of
// gigabytes, or a zip entry a kilobyte of which inflates to a megabyte, is
// refused naming the file, its size and the bound, not read.
//
// Pictures and sounds have bounds of their own, set where they are decoded;
// a movie's data is held to what its loader reads (kMovieDataBytes says
// it); a save's is the save format's (SaveLimits.h takes it from here).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Files/ConfinedFiles.h"

namespace qv::platform {

enum class DataKind {
    OgreScript,     // material, particle, compositor, overlay, font and program definitions
    ProgramSource,  // a GPU program's source (GLSL, HLSL, Cg)
    Scene,          // a .scene
    LanguageFile,   // a language's texts (Lua)
    LuaScript,      // the start script and what it loads
    Description,    // an XML description an index names
    Index,          // an index, and one it includes
    Save,
    Mesh,
    Skeleton,
    Font,      // a TrueType or OpenType font a font definition names
    ZipEntry,  // any entry of a zip, as it inflates
    Movie,     // a movie's data, as its loader reads it
};

constexpr std::uint64_t kMiB = 1u << 20;
// Exported material libraries run to tens of MB; OGRE's compiler holds
// several times a script's bytes in tokens and nodes.
constexpr std::uint64_t kOgreScriptBytes = 64 * kMiB;
// Generated sources run to hundreds of KB; the includes of one are bounded
// besides (GlslIncludes.h).
constexpr std::uint64_t kProgramSourceBytes = 16 * kMiB;
// Exported scenes run to tens of MB; TinyXML holds about three times the
// bytes.
constexpr std::uint64_t kSceneBytes = 128 * kMiB;
// A game's texts of one language run to a few MB.
constexpr std::uint64_t kLanguageFileBytes = 64 * kMiB;
constexpr std::uint64_t kLuaScriptBytes = 64 * kMiB;
// Descriptions run to KB (a cut-scene's keys to a few MB); an index of
// 100,000 entries to about 10 MB.
constexpr std::uint64_t kDescriptionBytes = 64 * kMiB;
constexpr std::uint64_t kIndexBytes = 64 * kMiB;
// A save text of 8 MiB and its first and closing lines.
constexpr std::uint64_t kSaveFileBytes = 8 * kMiB + 128;
// Meshes of millions of vertices run to a few hundred MB.
constexpr std::uint64_t kMeshBytes = 512 * kMiB;
constexpr std::uint64_t kSkeletonBytes = 256 * kMiB;
// OGRE reads a font whole before FreeType sees it; collections of CJK
// faces run to about 120 MB.
constexpr std::uint64_t kFontBytes = 256 * kMiB;
// Above every kind's a zip holds (a picture's 513 MiB, a mesh's 512 MiB).
constexpr std::uint64_t kZipEntryBytes = 1024 * kMiB;
// What the movie loader reads of a movie's data (the 32-bit offsets it
// keeps).
constexpr std::uint64_t kMovieDataBytes = 0x7FFFFFFF;

struct DataSizeBound {
    DataKind kind;
    const char* named;   // "an OGRE script": as the refusal says it
    std::uint64_t bytes; // the most a file of the kind may have
};

// Every kind's, in the order of DataKind.
const std::vector<DataSizeBound>& dataSizeBounds();
std::uint64_t sizeBoundOf(DataKind kind);

// "" when size is within the kind's bound, else "it has 67108865 bytes,
// more than the 67108864 an OGRE script may have" (the caller names the
// file before it).
std::string sizePastBoundText(std::uint64_t size, DataKind kind);

// The kind a resource's name says by its extension (scripts, programs'
// sources, scenes, meshes, skeletons, fonts), whatever its letter case; nothing
// for a name of another kind (pictures and sounds are bounded where they
// are decoded). Asked where a file is known by its name alone: the packer's
// check of each file it packs, and the game's of a file OGRE opens by its
// name for no resource; any other reader holds a file to the bound of the
// kind it reads it as.
std::optional<DataKind> resourceKindOf(const std::string& name);

// A file past its kind's bound, or one whose reading ran out of memory:
// what() names the file first ("texts_UK.lua: it has ...").
class DataFileRefused : public std::runtime_error {
public:
    DataFileRefused(const std::string& file, const std::string& reason);
    const std::string& reason() const { return why; }

private:
    std::string why;
};

// "the memory ran out while " + making ("reading it (4096 bytes) for OGRE's
// compiler"): how a reader says std::bad_alloc met while a file was read or
// made into what it holds, as that file's, not its caller's (the index's).
std::string memoryRanOutText(const std::string& making);
// The refusal of a file whose bytes (size of them, or its stated size) ran
// out of memory while they were read: "shown: the memory ran out while
// reading its 4096 bytes into memory".
DataFileRefused ranOutReading(const std::string& shown, std::uint64_t size);
// The refusal of a file whose text ran out of memory while it was parsed:
// "shown: the memory ran out while parsing its 4096 bytes of XML" (of
// `language`).
DataFileRefused ranOutParsing(const std::string& shown, std::uint64_t size, const std::string& language);

// The bytes of an opened file of that kind, refused (DataFileRefused naming
// `shown`) before any is read when its size is past the kind's bound, or
// when the memory runs out while they are read.
std::string readOpenedFile(const ConfinedFile& file, DataKind kind, const std::string& shown);

}  // namespace qv::platform
