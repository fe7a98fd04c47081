#pragma once
// Opens the files below a folder so that what is opened lies inside it when
// it is opened, whatever an earlier look at the folder said: a file or folder
// replaced by a symbolic link after its folder was read (content unpacked or
// synced into the game's folder while it runs) is judged where it leads
// then. The walk goes from the folder, held open, one name at a time, and
// follows no link (openat with O_NOFOLLOW): nothing a link swapped in between
// a look and the open leads to is opened. A link met on the way is judged by
// the confinement rule (ConfinedNames.h: links followed, the file must lie in
// the folder); one that leads inside is followed by walking, the same way,
// the path it resolves to, one that leads out refuses the name (at most 40
// links a name, as the system follows).
//
// The folder itself is opened by its real path at each open, and held for
// that open alone (a game of a thousand folder locations would otherwise
// hold as many descriptors, past what a process is commonly let hold): the
// same folder as before (device and inode), it is used as it is; another
// folder there (a sync that writes a new one) is used in its place when the
// system says it lies at that very path; a link there, or a folder reached
// through a folder above it replaced by a link, refuses every name.
//
// Costs against opening the path as it stands: an open, a stat and a close
// of the folder an open, and an openat and a close for each folder on the
// way below it.

#include <sys/stat.h>
#include <sys/types.h>

#include <mutex>
#include <string>

#include "Platform/Files/ConfinedNames.h"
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
    struct stat info {};         // the file's (or folder's), when opened
    std::string realPath;        // where it lies, no link on its way, when opened
};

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

    const std::string folder;
    const FolderPlacement folderPlacement;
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
