#pragma once
// The one rule for the file names a movie chooses (the movies it loads or
// imports, its variables files, style sheets and external images), shared by
// the game's movie file opener and the movie runner's, and for the names the
// game's data files choose (textures, meshes, scenes...), which the game's
// archives hold to their folder or package. A movie or a data file is
// outside input: what it names must stay within the data it came with,
// whatever the spelling.
//
// A name is relative to a folder it may not leave. By its spelling alone,
// refused are: an empty name (or one that names the folder itself), a drive
// ("C:", "C:x") or a URL scheme ("file:/", "http://"), an absolute path ('/'
// or '\' first), and a ".." that climbs above the folder. Another colon is a
// character of a name ("Level:1.zip"), which the system reads as such. '\'
// separates folders as '/' does (the game's data is authored on Windows, and
// its file-system locations read it so). Names are not URL-decoded: "%2e%2e"
// is a folder of that name. Then, on disk, the file with its symbolic links
// followed must lie inside the folder (with its own links followed).

#include <string>
#include <string_view>

namespace qv::platform {

enum class NameSpelling {
    Relative,   // accepted
    Empty,
    Scheme,     // a drive letter or a URL scheme
    Absolute,
    ClimbsOut,  // a ".." above the folder
};

struct ConfinedName {
    NameSpelling spelling = NameSpelling::Empty;
    // Folders joined by '/', without "." parts and with the ".." resolved;
    // empty when refused.
    std::string path;

    explicit operator bool() const { return spelling == NameSpelling::Relative; }
    // Spelled to leave the folder: refused, but not empty (see spelledToLeave).
    bool leaves() const { return spelling != NameSpelling::Relative && spelling != NameSpelling::Empty; }
};

ConfinedName confineName(std::string_view name);

// Whether the name is spelled to leave its folder: a drive or scheme, an
// absolute path or a ".." above it. An empty name (or ".") leaves nothing:
// it names no file, which its reader says in its own words.
bool spelledToLeave(std::string_view name);

enum class Placement {
    Inside,
    Outside,  // a symbolic link on the way leads out of the folder
    Missing,  // nothing there, and what would hold it lies inside
};

// Where folder + "/" + relativePath lies, links followed. relativePath is a
// path that confineName accepted (or gave).
Placement placeInFolder(const std::string& folder, const std::string& relativePath);

// The same for a folder that places many names (an archive's): its own path
// is resolved once, when it is there, so that a name costs the resolution
// of its own path alone.
class FolderPlacement {
public:
    explicit FolderPlacement(const std::string& folder);
    Placement place(const std::string& relativePath) const;
    // The folder's real path, as the placement resolved it (resolved now
    // when it was not there); empty while it is not there.
    std::string realFolder() const;

private:
    std::string folder;
    std::string root;  // resolved; empty while the folder is not there
};

}  // namespace qv::platform
