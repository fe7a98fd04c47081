// The runner's file opener: a movie may read the files in its own folder and
// the folders below it, nothing else. A movie is outside input, and its load
// and variables URLs must not reach the rest of the machine through the tool.
// The rule is the game's (Platform/Files/ConfinedNames.h), applied to what
// follows the movie's folder in the URL the loader builds; a file is opened
// once, where its name leads at the open (Platform/Files/ConfinedFiles.h),
// and read through that descriptor, so that a link swapped in after a look
// at the name is not followed out.
#pragma once

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvStates.h"
#include "Platform/Files/ConfinedFiles.h"
#include "Platform/Files/ConfinedNames.h"

#include <memory>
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
    // The URL's name below the movie's folder, opened: nothing opened (an
    // Outside outcome) when it is spelled to leave; path is the file's.
    qv::platform::ConfinedFile Opened(const char* url, std::string* path) const;

    std::string Prefix;  // the movie's folder as the loader spells it, with its '/'; "" for the current one
    std::unique_ptr<const qv::platform::ConfinedFolder> Folder;  // the movie's folder, which names are held to
    GPtr<GMvLog> Log;
};
