#pragma once
// The kinds of file a game reads from its data, told by a file's path in
// the game's folder, so that what a traced run opened can be counted and
// said per kind.
#include <string>

namespace launchertrace {

enum class Kind {
    Index,        // the game's index and the indexes it includes
    Description,  // the XML descriptions of resources, .scene files among them
    LuaScript,    // the start script, script functions
    OgreScript,   // materials, particle systems, overlays, compositors, program declarations
    Program,      // GLSL sources and what they include
    Picture,
    Mesh,
    Skeleton,
    Sound,
    Video,
    Movie,        // a movie an overlay shows
    MovieFile,    // a file a movie loads (a movie, a variables file)
    Language,     // a language's texts file
    Zip,          // a zip location (the packed game's zips among them)
    PackageZip,   // the zip a package's link adds in the packed game
    Other,
};

const char* kindName(Kind kind);

// The kind of the file at `path` (relative to the game's folder, '/'
// between names).
Kind kindOf(const std::string& path);

}  // namespace launchertrace
