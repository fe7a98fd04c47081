#pragma once
// Opens the files below a folder so that what is opened lies inside it when
// it is opened, whatever an earlier look at the folder said: a file or folder
// replaced by a symbolic link after its folder was read (content unpacked or
// synced into the game's folder while it runs) is judged where it leads
// then. Each name is opened in one call the kernel makes whole
// (OpenBeneath.h): links that stay inside the folder are followed, one that
// leads out fails, whatever is renamed meanwhile. Where that call refuses an
// absolute link (it refuses every one, one leading inside too), a name past
// its own kind of trouble (a socket, a file where a folder is asked) and
// where the kernel lacks the call, the name is walked instead: from the
// folder, one name at a time, following no link (openat with O_NOFOLLOW), so
// that nothing a link swapped in between a look and the open leads to is
// opened. A link met on the way is judged by the confinement rule
// (ConfinedNames.h: links followed, the file must lie in the folder); one
// that leads inside is followed by walking, the same way, the path it
// resolves to, one that leads out refuses the name (at most 40 links a name,
// as the system follows).
//
// The folder itself is held for one open alone (a game of a thousand folder
// locations would otherwise hold as many descriptors, past what a process is
// commonly let hold). Below a folder the game holds (HeldFolders.h: the
// game's folder) it is opened from that one, in the same call, by the way
// its real path took there: whatever folder lies at its place then (a sync
// that writes a new one) is read, and a link in its place, or in the place
// of a folder on that way, refuses every name (a folder whose real path led
// out of the game when it was resolved, by a link swapped in meanwhile, is
// opened by its name instead, its links followed while they stay in the
// game's folder; where the kernel lacks the call, walked to by its name
// following no link). The game's folder itself, renamed or replaced since, is
// read where it was held. Elsewhere (the engine's own media,
// a movie's folder) it is opened by its real path: the same folder as
// before (device and inode) is used as it is; another folder there is used
// in its place when the system says it lies at that very path; a link
// there, or a folder reached through a folder above it replaced by a link,
// refuses every name.
//
// Costs against opening the path as it stands: the folder's open and close,
// and when a symbolic link lies on the name's way, a second open of the name
// and a read of where it lies (a walk's openat and close for each folder on
// the way, where the walk stands in).

#include <sys/stat.h>
#include <sys/types.h>

#include <mutex>
#include <string>

#include <memory>

#include "Platform/Files/ConfinedNames.h"
#include "Platform/Files/HeldFolders.h"
#include "Platform/Files/OwnedDescriptor.h"

namespace qv::platform {

struct ConfinedFile {
    enum class Outcome {
        Opened,
        Missing,   // nothing there, or not to be opened (no permission, a loop of links)
        Outside,   // a symbolic link on the way leads out of the folder
        NotAFile,  // a folder, a pipe, a device... (a file, for a folder asked)
    };
    Outcome outcome = Outcome::Missing;
    OwnedDescriptor descriptor;  // read-only, when opened
    // The file's (or folder's), when opened; for NotAFile, what is there
    // (its st_mode says what it is), when it could be looked at.
    struct stat info {};
    std::string realPath;        // where it lies, no link on its way, when opened
};

// The bytes of a file opened: as many as its size when it was opened (fewer
// when it was cut since), read through its descriptor.
std::string readOpenedFile(const ConfinedFile& file);

class ConfinedFolder {
public:
    explicit ConfinedFolder(const std::string& folder);

    // relativePath: names joined by '/', as confineName gives them (no "."
    // or ".." name; one such is missing).
    ConfinedFile open(const std::string& relativePath) const;
    // The same for a folder below it, opened to read its names ("" the
    // folder itself).
    ConfinedFile openFolder(const std::string& relativePath) const;

    // The confinement rule for the folder's names.
    const FolderPlacement& placement() const { return folderPlacement; }

private:
    ConfinedFile opened(const std::string& relativePath, bool folderWanted) const;
    // The folder opened for one open (the guard held), or nothing with why
    // its names are refused.
    OwnedDescriptor openedFolder(ConfinedFile::Outcome& refusal) const;
    OwnedDescriptor openedByPath(ConfinedFile::Outcome& refusal) const;
    // The name opened from the folder in one call; false when the walk is
    // to decide (see above).
    bool openedBeneath(int top, const std::string& relativePath, bool folderWanted, ConfinedFile& file) const;
    ConfinedFile walked(int top, const std::string& relativePath, bool folderWanted) const;

    const std::string folder;
    const FolderPlacement folderPlacement;
    // The game's folder held above this one, and the way from it, when the
    // folder lies below one.
    std::shared_ptr<const HeldFolder> game;
    std::string belowGame;
    // Where it lies by that way, when it was found below the game's folder by
    // its name alone.
    std::string heldBelowPath;
    mutable std::mutex guard;
    mutable bool known = false;    // whether an open found the folder
    mutable std::string heldPath;  // the real path the folder was last opened by
    mutable struct stat heldInfo {};
    // The folder as it was when the placement resolved it: the first open
    // takes it when it is still that one.
    struct stat placedInfo {};
    bool placed = false;
};

}  // namespace qv::platform
