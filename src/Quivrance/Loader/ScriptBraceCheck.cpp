#include "Quivrance/Loader/ScriptBraceCheck.h"

#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <vector>

#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {

// Moves `at` past the comment or quoted text that starts there, counting
// its line ends; false when none starts there.
bool skipBraceFreeText(const std::string& text, std::size_t& at, int& line) {
    const auto countLineEnd = [&](std::size_t i) { line += text[i] == '\n'; };
    if (text.compare(at, 2, "//") == 0) {
        while (at < text.size() && text[at] != '\n') ++at;
        return true;  // the line end itself is counted by the caller
    }
    if (text.compare(at, 2, "/*") == 0) {
        at += 2;
        while (at < text.size() && text.compare(at, 2, "*/") != 0) countLineEnd(at++);
        at = std::min(at + 2, text.size());
        return true;
    }
    if (text[at] == '"') {
        ++at;
        while (at < text.size() && text[at] != '"') {
            if (text[at] == '\\' && at + 1 < text.size()) ++at;
            countLineEnd(at++);
        }
        at = std::min(at + 1, text.size());
        return true;
    }
    return false;
}

// Reads each script of the group being initialised before OGRE parses it.
class ScriptBraceWatch : public Ogre::ResourceGroupListener {
public:
    void resourceGroupScriptingStarted(const Ogre::String& group, size_t) override { mGroup = group; }
    void scriptParseStarted(const Ogre::String& name, bool&) override {
        Ogre::DataStreamPtr stream = openScript(name);
        if (!stream) return;
        const std::string problem = scriptBraceProblem(stream->getAsString());
        // Named as OGRE's compiler names it in its own errors.
        if (!problem.empty()) qv::core::reportDataError(stream->getName(), problem);
    }

private:
    // The script as OGRE opens it: from the group's first location that holds it.
    Ogre::DataStreamPtr openScript(const std::string& name) const {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceGroupExists(mGroup)) return Ogre::DataStreamPtr();
        for (const Ogre::ResourceGroupManager::ResourceLocation& location : groups.getResourceLocationList(mGroup))
            if (location.archive->exists(name)) return location.archive->open(name);
        return Ogre::DataStreamPtr();
    }

    std::string mGroup;
};

}  // namespace

std::string scriptBraceProblem(const std::string& text) {
    std::vector<int> openLines;  // of the braces not closed yet
    int line = 1;
    for (std::size_t at = 0; at < text.size();) {
        if (skipBraceFreeText(text, at, line)) continue;
        const char c = text[at++];
        if (c == '\n') {
            ++line;
        } else if (c == '{') {
            openLines.push_back(line);
        } else if (c == '}') {
            if (openLines.empty())
                return "line " + std::to_string(line) + ": this '}' closes no '{'; nothing after it is read";
            openLines.pop_back();
        }
    }
    if (openLines.empty()) return "";
    // The outermost: OGRE makes nothing from its object on. The '}' missing
    // may be any inside it (each '}' closes the innermost '{'), and the
    // script's layout is no sure guide to which: the message says so.
    return "line " + std::to_string(openLines.front()) +
           ": the object opened here is never closed (its own '}' or one inside it is missing); neither it nor "
           "any object after it is made";
}

void installScriptBraceCheck() {
    static ScriptBraceWatch watch;
    qv::ogre::listenToResourceGroups(watch);
}

}  // namespace qv::loader
