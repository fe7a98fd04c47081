/*
 * Remembers, for each thread, the script OGRE last announced for parsing, so that an archive's
 * open of that name can be answered with a report and an empty stream instead of an exception. The
 * listener sets the name when a parse starts and clears it when the parse or the group's scripting
 * ends; takeAnnouncedScript takes it, and without installRefusedScripts no report exists and
 * refusedScriptReadEmpty gives null.
 */
#include "OgreChanges/RefusedScripts.h"

#include <OGRE/OgreResourceGroupManager.h>

#include <atomic>

#include "OgreChanges/ResourceGroups.h"

namespace qv::ogre {

namespace {

// The script OGRE announced on this thread and has not opened yet.
thread_local std::string scriptAnnouncedForParse;
std::atomic<RefusedScriptReport> refusedScriptReport{nullptr};

class ScriptParseAnnouncements : public Ogre::ResourceGroupListener {
public:
    void scriptParseStarted(const Ogre::String& name, bool& skip) override {
        // A skipped parse opens nothing, so no name is kept for it.
        scriptAnnouncedForParse = skip ? std::string() : name;
    }
    void scriptParseEnded(const Ogre::String&, bool) override { scriptAnnouncedForParse.clear(); }
    void resourceGroupScriptingEnded(const Ogre::String&) override { scriptAnnouncedForParse.clear(); }
};

}  // namespace

void installRefusedScripts(RefusedScriptReport report) {
    static ScriptParseAnnouncements announcements;
    refusedScriptReport = report;
    listenToResourceGroups(announcements);
}

bool takeAnnouncedScript(const std::string& filename) {
    // The empty check keeps an empty filename from matching when nothing was announced.
    if (scriptAnnouncedForParse.empty() || filename != scriptAnnouncedForParse) return false;
    scriptAnnouncedForParse.clear();
    return true;
}

Ogre::DataStreamPtr refusedScriptReadEmpty(const std::string& file, const std::string& reason) {
    // Read once, so the check and the call use the same pointer.
    const RefusedScriptReport report = refusedScriptReport;
    if (!report) return nullptr;
    report(file, reason + "; the script is not read");
    return std::make_shared<Ogre::MemoryDataStream>(file, 0);
}

}  // namespace qv::ogre
