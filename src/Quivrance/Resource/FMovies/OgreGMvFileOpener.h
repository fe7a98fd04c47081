#pragma once
// The movie player's file opener (state type 10) over OGRE's resource groups:
// a URL is a resource name, opened in the engine's current default group and
// searched in the other groups when that one lacks it.
//
// A name that no group holds gives no file (the movie player's contract)
// instead of letting OGRE's file-not-found exception unwind through the movie
// player, which is not written for exceptions; OGRE's message goes to the
// movie player's log, so the load fails with the reason logged.

#include "Gmv/Loader/GMvStates.h"

namespace qv::resource {

class OgreGMvFileOpener : public GMvFileOpener {
public:
    GFile* OpenFile(const char* url) override;
    GFile* OpenFileEx(const char* url, GMvLog* log) override;
    // OGRE's modification time of the resource; 0 when no group holds it.
    SInt64 GetFileModifyTime(const char* url) override;
};

}  // namespace qv::resource
