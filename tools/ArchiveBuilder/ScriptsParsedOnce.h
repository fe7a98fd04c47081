#pragma once
#include <filesystem>
#include <set>

namespace qv::tools {

// The plain game parses a script file once however many names lead to it
// (OgreChanges/ScriptsReadOnce.h): by the first name it meets it by, a
// symbolic link or the script itself, the later names passing unparsed.
// The packed game, whose zip entries are files of their own, would parse
// each name, so the packed zips hold the script once, under that first name.
class ScriptsParsedOnce {
public:
    // Whether a listed file goes into the packed zips; asked in the order
    // they are packed, which is the order the game parses them in.
    bool packs(const std::filesystem::path& onDisk);

private:
    std::set<std::filesystem::path> met;  // the scripts met, links followed
};

}  // namespace qv::tools
