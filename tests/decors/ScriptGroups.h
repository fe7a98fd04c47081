#pragma once
// Scripts set up as the game sets up its resource groups: each test group
// gets locations of its own (folders, or zip files for packed data) holding
// the scripts, and is initialised, which makes OGRE parse them, with the
// engine's checks of scripts installed.

#include <string>
#include <utility>
#include <vector>

namespace qvtest {

struct ScriptLocation {
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    bool packed = false;                                     // a zip file rather than a folder
};

struct ScriptGroupRun {
    std::string errors;                // what was said on the error stream
    std::vector<std::string> ogreLog;  // OGRE's log lines meanwhile
};

// Makes the group with the locations, in that order, and initialises it;
// without the engine's checks, OGRE alone parses the scripts (its compiler
// and its loading of files as they are, the engine's put back after).
ScriptGroupRun initialiseScriptGroup(const std::string& group, const std::vector<ScriptLocation>& locations,
                                     bool engineChecks = true);
// The same without the engine's checks: OGRE alone, to compare with what
// the engine makes.
ScriptGroupRun initialiseScriptGroupByOgreAlone(const std::string& group, const std::vector<ScriptLocation>& locations);

// The folder the locations of the group are made in.
std::string scriptGroupFolder(const std::string& group);

// The errors with the scripts named by their file names alone, whether
// OGRE's archives named them so or by their locations' paths (the game's
// archives, once a test has installed them).
std::string withBareScriptNames(std::string errors, const std::string& group);

// The text with each '@' replaced by the run's mark, so that the objects
// of one run have names of their own; and back, the mark replaced by '@'.
std::string withMark(std::string text, const std::string& mark);
std::string withoutMark(std::string text, const std::string& mark);

// Whether OGRE made the material in the group.
bool materialMade(const std::string& name, const std::string& group);

// Whether the material was made with the pass of the tests' Base (ambient 0.25 0.5 0.75).
bool madeFromBase(const std::string& name, const std::string& group);

}  // namespace qvtest
