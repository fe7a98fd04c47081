// The runner's file opener: a movie may read the files in its own folder and
// the folders below it, nothing else. A movie is outside input, and its load
// and variables URLs must not reach the rest of the machine through the tool.
// The rule is the game's (Platform/Files/ConfinedNames.h), applied to what
// follows the movie's folder in the URL the loader builds.
#pragma once

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvStates.h"
#include "Platform/Files/ConfinedNames.h"

#include <string>

class GMvConfinedFileOpener : public GMvFileOpener
{
public:
    // The folder is the one that holds the given movie file; refusals go to
    // the log the caller passes, else to the given one.
    GMvConfinedFileOpener(const char* moviePath, GPtr<GMvLog> log);

    GFile* OpenFile(const char* url) override { return OpenFileEx(url, nullptr); }
    GFile* OpenFileEx(const char* url, GMvLog* log) override;
    SInt64 GetFileModifyTime(const char* url) override;

private:
    // Where the URL leads; path is the file to open when it is inside.
    qv::platform::Placement Place(const char* url, std::string* path) const;

    std::string Prefix;  // the movie's folder as the loader spells it, with its '/'; "" for the current one
    GPtr<GMvLog> Log;
};
