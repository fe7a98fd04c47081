#pragma once
#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreResource.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <functional>
#include <string>

namespace qv::ogre {

// OGRE's default group name is a constant, and its strict resource management
// never looks beyond the group it is given. The engine keeps its own current
// default group ("General", or the identifier of the package being linked) and
// passes it explicitly wherever a resource is opened or created.
const std::string& defaultResourceGroup();
void setDefaultResourceGroup(const std::string& group);

// Sets the default group for a scope and puts the previous one back when the
// scope ends, also when it ends by an exception.
class DefaultResourceGroupScope {
public:
    explicit DefaultResourceGroupScope(const std::string& group);
    ~DefaultResourceGroupScope();
    DefaultResourceGroupScope(const DefaultResourceGroupScope&) = delete;
    DefaultResourceGroupScope& operator=(const DefaultResourceGroupScope&) = delete;

private:
    std::string previous;
};

// Creates the group in OGRE's global pool unless it exists. Every engine group
// lives in the global pool so that OGRE's own lookups by name find them.
void ensureResourceGroup(const std::string& group);
// The same for the group of an index file's own locations (named after the
// index: its folders, and with the editor's archive its zips too), which is
// searched, and its scripts parsed, right after "General" and before the
// groups of zips and OGRE's other own, in the order made
// (groupsInSearchOrder).
void ensureIndexGroup(const std::string& group);

// The groups in the order a name is looked for among them: "General"
// (openResource searches it first too), then the groups of the index files'
// own locations in the order they were made (an index's own before those
// of the indexes it includes, as if each include stood there), then the
// others (zips, OGRE's own, packages') in OGRE's order, that of their names.
// OGRE's order alone would follow how the index's path was spelt, not the
// index; a packed game holds the folders' files in zips of the group
// "General", so that it finds them, and parses their scripts, before those
// of its other zips whatever their names, as the plain game does.
Ogre::StringVector groupsInSearchOrder();

// The first group in that order whose index holds the name, as OGRE's
// findGroupContainingResource answers by its own order of names: the group
// a file is read from wherever the game looks for one by name alone (sounds,
// videos, scene and camera files). Throws OGRE's item-not-found exception,
// with OGRE's text, when none does.
std::string findGroupHolding(const std::string& name);

// Initialises every group not yet initialised, in that order: a name that
// two groups' scripts define is kept as the group searched first defines it.
void initialiseGroupsInSearchOrder();

// The engine's resource search: with searchOtherGroups, "General" first, then
// the requested group, then the first group holding the name in
// groupsInSearchOrder, opened as a request to that group alone; without it,
// the requested group only. Files opened from the orphan groups are
// reported, however they were found. OGRE's
// loading listener is asked first and told of the stream, as OGRE does.
// Throws OGRE's item-identity exception for a missing group and its
// file-not-found exception when nothing holds the name.
Ogre::DataStreamPtr openResource(const std::string& name, const std::string& group,
                                 bool searchOtherGroups, Ogre::Resource* resourceBeingLoaded = nullptr);

// Whether an open may read the name from a location (of the group): asked
// for each location that holds the name.
using LocationFilter = std::function<bool(const std::string& group,
                                          const Ogre::ResourceGroupManager::ResourceLocation& location,
                                          const std::string& name)>;

// openResource searching the other groups, over the locations the filter
// admits only: OGRE's indexes, which do not say which location holds a name,
// and the loading listener, whose stream does not say where it comes from,
// are passed over.
Ogre::DataStreamPtr openResourceWhere(const std::string& name, const std::string& group,
                                      const LocationFilter& admits);

// The archive that openResourceWhere would read the name from, in the same
// order of groups, without opening it; null when no admitted location holds it.
Ogre::Archive* locateResourceWhere(const std::string& name, const std::string& group, const LocationFilter& admits);

// The same order for the files OGRE opens itself (meshes, textures,
// skeletons...), asked by the engine's loading listener: "General" first,
// then the requested group, then the first group that holds the name (the
// resource being loaded moves into it), with the orphan report for the group
// it is opened from; a group that does not exist is passed over and nothing
// is thrown for a name no group holds: null then, and OGRE's own errors
// follow.
Ogre::DataStreamPtr openInSearchOrder(const std::string& name, const std::string& group,
                                      Ogre::Resource* resourceBeingLoaded);

// Whether one of the two searches above runs on this thread: the files it
// opens through OGRE reach the loading listener, which must not search again.
bool engineSearchRunning();

// Whether a group of that name is one of the groups of files that no package
// claimed; opening a file there means the data layout is incomplete.
bool isOrphanGroup(const std::string& group);

// Puts the listener on the list of OGRE's resource group manager of the
// moment, once however often it is called (a manager made anew, as tests
// make it, gets it again); nothing while there is no manager. Not from
// inside a resource group event: the list may be walked then.
void listenToResourceGroups(Ogre::ResourceGroupListener& listener);

}  // namespace qv::ogre
