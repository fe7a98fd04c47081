// The runner's file opener: a movie may read the files in its own folder and
// the folders below it, nothing else. A movie is outside input, and its load
// and variables URLs must not reach the rest of the machine through the tool.
#pragma once

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvStates.h"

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

    // True when the path, with links and ".." resolved, lies inside the folder.
    bool IsInside(const char* url) const;
    // True when the path does not exist but its folder lies inside the
    // movie's: a file that is missing rather than out of reach.
    bool IsMissingInside(const char* url) const;

private:
    std::string Folder;  // resolved, with a trailing '/'
    GPtr<GMvLog> Log;
};
