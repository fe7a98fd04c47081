#pragma once
// The real path of a file or folder: its symbolic links, "." and ".."
// resolved, as the C library's realpath and std::filesystem's
// weakly_canonical give it, shared by every caller that holds names to a
// folder (ConfinedNames.h), compares locations or knows a file by where it
// lies. The C library reads a link at every name of the path, each time: a
// start-up that places many files and locations below one game folder would
// read its folder's names again for each. While a RealPathMemory lives on a
// thread, the folders found on the way with no link are remembered there,
// and a path below them costs its new names alone (one lstat each); a name
// that is a link, or a path that is anything but plain, is resolved by the
// C library as before, so that a link leading out of a folder is followed
// out exactly as it was.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <unordered_map>

namespace qv::platform {

// realpath(3): the path resolved, absolute; empty when it leads nowhere
// (a name missing, a file where a folder is needed, a loop of links).
std::string realPath(const std::string& path);

// std::filesystem::weakly_canonical: the longest leading part of the path
// that is there, resolved, and the rest joined to it lexically normal;
// error set (and the path returned empty) as the library sets it.
std::filesystem::path weaklyRealPath(const std::filesystem::path& path, std::error_code& error);

// The folders found with no link on their way, by their real paths, for as
// long as it lives (a game's start-up), on the thread that made it; each is
// trusted only while a look at it finds it as it was (see above). A second
// one made while one lives adds nothing: the first remembers for both.
class RealPathMemory {
public:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
    };

    RealPathMemory();
    ~RealPathMemory();
    RealPathMemory(const RealPathMemory&) = delete;
    RealPathMemory& operator=(const RealPathMemory&) = delete;

    // The memory of the thread, or null when none lives.
    static RealPathMemory* current();
    // The folder as remembered, or null.
    const Identity* find(const std::string& folder) const;
    void add(const std::string& folder, Identity identity) { folders[folder] = identity; }
    // Forgets the folder and every folder remembered below it.
    void forget(const std::string& folder);

private:
    std::unordered_map<std::string, Identity> folders;
    bool installed = false;
};

}  // namespace qv::platform
