#pragma once
// The movie player's file opener (state type 10) over OGRE's resource groups:
// a URL is a resource name, opened in the engine's current default group and
// searched in the other groups when that one lacks it.
//
// A name that no group holds gives no file (the movie player's contract)
// instead of letting OGRE's file-not-found exception unwind through the movie
// player, which is not written for exceptions; OGRE's message goes to the
// log given to OpenFileEx (the loader's, unless it opens quietly), so the load
// fails with the reason logged. OpenFile has no log and says nothing.
//
// A movie chooses the names it loads: they stay within the game's data
// (Platform/Files/ConfinedNames.h). A name spelled to leave the folder it is
// looked for in, or a file that a symbolic link leads out of its location,
// is refused, said once on the error stream; OGRE's own media folders, which
// the engine registers as locations, are not searched.

#include "Gmv/Loader/GMvStates.h"

#include <string>

namespace qv::resource {

class OgreGMvFileOpener : public GMvFileOpener {
public:
    GFile* OpenFile(const char* url) override;
    GFile* OpenFileEx(const char* url, GMvLog* log) override;
    // OGRE's modification time of the resource; 0 when no group holds it
    // (or the name is refused).
    SInt64 GetFileModifyTime(const char* url) override;

    // The line a refused name is reported with.
    static std::string refusalLine(const std::string& url);
};

}  // namespace qv::resource
