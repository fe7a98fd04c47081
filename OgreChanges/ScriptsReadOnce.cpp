#include "OgreChanges/ScriptsReadOnce.h"

#include <OGRE/OgreResourceGroupManager.h>

#include <set>
#include <string>

#include "OgreChanges/OpenedFileStream.h"
#include "OgreChanges/ResourceGroups.h"
#include "Platform/Files/RealPaths.h"

namespace qv::ogre {

namespace {

// OGRE says when it starts parsing each script; the first stream opened
// after it is that script's (the checks' reading ahead of imports comes
// later, within the listener).
class ScriptParses : public Ogre::ResourceGroupListener {
public:
    void scriptParseStarted(const Ogre::String&, bool&) override { awaitingScript = true; }
    void scriptParseEnded(const Ogre::String&, bool) override { awaitingScript = false; }

    int passes = 0;  // the ScriptsReadOnce alive
    bool awaitingScript = false;
    std::set<std::string> parsed;  // the script files parsed in the pass, links followed
};

ScriptParses& scriptParses() {
    // OGRE keeps a plain pointer: the listener lives as long as the process.
    static ScriptParses* parses = new ScriptParses();
    return *parses;
}

// The file on disk a stream reads, links followed, and for a zip entry the
// entry's name after it; empty for a stream of no file (memory), which
// locations do not share.
std::string fileOnDisk(const Ogre::DataStreamPtr& stream) {
    if (const auto* opened = dynamic_cast<const OpenedFileStream*>(stream.get())) return opened->realPath();
    if (dynamic_cast<const Ogre::FileStreamDataStream*>(stream.get())) return qv::platform::realPath(stream->getName());
    const auto* part = dynamic_cast<const StreamOfFilePart*>(stream.get());
    if (!part || part->partName().empty()) return std::string();
    const std::string file = qv::platform::realPath(part->fileOnDisk());
    // A zip's entry names end no path on disk: a newline keeps the two apart.
    return file.empty() ? std::string() : file + "\n" + part->partName();
}

}  // namespace

ScriptsReadOnce::ScriptsReadOnce() {
    ScriptParses& parses = scriptParses();
    if (parses.passes++ == 0) {
        parses.parsed.clear();
        parses.awaitingScript = false;
        listenToResourceGroups(parses);
    }
}

ScriptsReadOnce::~ScriptsReadOnce() {
    ScriptParses& parses = scriptParses();
    if (--parses.passes > 0) return;
    parses.parsed.clear();
    if (Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr())
        groups->removeResourceGroupListener(&parses);
}

bool scriptReadBefore(Ogre::DataStreamPtr& stream) {
    ScriptParses& parses = scriptParses();
    if (parses.passes == 0 || !parses.awaitingScript || !stream) return false;
    parses.awaitingScript = false;
    const std::string file = fileOnDisk(stream);
    if (file.empty() || parses.parsed.insert(file).second) return false;
    static char nothing = 0;
    stream = Ogre::DataStreamPtr(OGRE_NEW Ogre::MemoryDataStream(stream->getName(), &nothing, 0, false, true));
    return true;
}

}  // namespace qv::ogre
