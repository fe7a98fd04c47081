#pragma once
#include <filesystem>
#include <set>
#include <vector>

namespace qv::tools {

// The plain game parses a script file once however many names lead to it
// (OgreChanges/ScriptsReadOnce.h): a symbolic link to a script beside the
// script itself is one script, which the packed game, whose zip entries are
// files of their own, would parse twice. The packed zips hold the script
// under its own name, or, when no location lists the file itself, under the
// first link's.
class ScriptsParsedOnce {
public:
    // Every file the folder locations list, as paths on disk.
    explicit ScriptsParsedOnce(const std::vector<std::filesystem::path>& listed);

    // Whether the listed file goes into the packed zips; asked in the order
    // they are packed.
    bool packs(const std::filesystem::path& onDisk);

private:
    std::set<std::filesystem::path> scripts;  // listed by their own name, links in their folders followed
    std::set<std::filesystem::path> linked;   // those only links lead to, packed under the first link's name
};

}  // namespace qv::tools
