#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "tools/ArchiveBuilder/PackageLayers.h"

namespace qv::tools {

// The plain game parses a script file once however many names lead to it
// (OgreChanges/ScriptsReadOnce.h): by the first name it meets it by, a
// symbolic link or the script itself, the later names passing unparsed. It
// still opens the script by each name (an import names it). The packed game,
// whose zip entries are files of their own, would parse each name, so the
// packed zips hold the script's bytes under that first name, and its later
// names as entries repeating those bytes (PackageLayers::addName), which
// the game parses once as well.
class ScriptsParsedOnce {
public:
    struct Met {
        PackageLayers::Placed placed;  // where its bytes went
        std::string shown;             // its first name, as messages show it
    };

    // The script a listed file is, when it was met before by another name;
    // null for another file. Asked in the order the files are packed, which
    // is the order the game parses them in.
    const Met* metBefore(const std::filesystem::path& onDisk) const;
    // Notes where a file's bytes went.
    void note(const std::filesystem::path& onDisk, const Met& met);

private:
    // The scripts met, links followed.
    std::map<std::filesystem::path, Met> scripts;
};

}  // namespace qv::tools
