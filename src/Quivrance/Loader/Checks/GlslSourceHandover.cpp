#include "Quivrance/Loader/Checks/GlslSourceHandover.h"

#include <OgreGpuProgram.h>
#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <memory>

#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Loader/Checks/ProgramFilesAtLoad.h"

namespace qv::loader {

namespace {

struct HeldFiles {
    std::string group;
    std::vector<GlslFileRead> files;
};

// Held on the thread that parses, and handed only to OGRE's readings there.
thread_local HeldFiles heldFiles;

bool foundWhereOgreLooksFirst(const std::string& name, const std::string& group) {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    try {
        return groups.resourceExists(group, name) ||
               (groups.resourceGroupExists(Ogre::RGN_DEFAULT) && groups.resourceExists(Ogre::RGN_DEFAULT, name));
    } catch (const Ogre::Exception&) {
        return false;
    }
}

// OGRE reading a held file for a program: the text the check read, as a
// stream of the same name.
Ogre::DataStreamPtr heldFile(const std::string& name, const std::string& group, Ogre::Resource* resource) {
    if (heldFiles.files.empty() || group != heldFiles.group || !dynamic_cast<Ogre::GpuProgram*>(resource))
        return Ogre::DataStreamPtr();
    const auto held = std::find_if(heldFiles.files.begin(), heldFiles.files.end(),
                                   [&](const GlslFileRead& file) { return file.name == name; });
    if (held == heldFiles.files.end()) return Ogre::DataStreamPtr();
    auto stream = std::make_shared<Ogre::MemoryDataStream>(held->streamName, held->text.size(), true, true);
    std::copy(held->text.begin(), held->text.end(), stream->getPtr());
    return stream;
}

}  // namespace

void holdGlslFilesForOgre(const std::string& group, std::vector<GlslFileRead> files) {
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const GlslFileRead& file) { return !foundWhereOgreLooksFirst(file.name, group); }),
                files.end());
    heldFiles.group = group;
    heldFiles.files.insert(heldFiles.files.end(), std::make_move_iterator(files.begin()),
                           std::make_move_iterator(files.end()));
}

void letGoOfGlslFiles() {
    heldFiles.files.clear();
    heldFiles.files.shrink_to_fit();
}

namespace {
// The engine's one lookup of streams OGRE reads in place of a file.
Ogre::DataStreamPtr heldOrStandInFile(const std::string& name, const std::string& group, Ogre::Resource* resource) {
    if (Ogre::DataStreamPtr held = heldFile(name, group, resource)) return held;
    return standInForUnfoundAsmSource(name, group, resource);
}
}  // namespace

void installGlslSourceHandover() { qv::ogre::setHeldStreamLookup(&heldOrStandInFile); }

}  // namespace qv::loader
