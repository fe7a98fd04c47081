#include "OgreChanges/ResourceGroups.h"

#include <OGRE/OgreException.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <algorithm>
#include <set>
#include <vector>

namespace qv::ogre {

namespace {
const char* const generalGroup = "General";

// The groups ensureIndexGroup made, in the order it made them.
std::vector<std::string>& groupsMade() {
    static std::vector<std::string> made;
    return made;
}

std::string& currentDefaultGroup() {
    static std::string group = generalGroup;
    return group;
}

void requireGroup(Ogre::ResourceGroupManager& groups, const std::string& group, const std::string& name) {
    if (!groups.resourceGroupExists(group)) {
        OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND,
                    "Cannot locate a resource group called '" + group + "' for resource '" + name + "'",
                    "ResourceGroupManager::openResource");
    }
}

// Opens the name in one group when the group holds it: OGRE's indexes first
// (its open consults and informs the loading listener), then every location
// whose archive says it has the file, which finds what OGRE's indexes miss
// (entries below the top folder of a flat zip, names in another case).
// With a filter, only the locations it admits are read, and OGRE's indexes,
// which do not say which location holds a name, are passed over.
Ogre::DataStreamPtr openInGroup(Ogre::ResourceGroupManager& groups, const std::string& name,
                                const std::string& group, Ogre::Resource* resource, const LocationFilter* filter) {
    requireGroup(groups, group, name);
    if (!filter && groups.resourceExists(group, name)) {
        if (Ogre::DataStreamPtr stream = groups.openResource(name, group, resource, false)) return stream;
    }
    for (const Ogre::ResourceGroupManager::ResourceLocation& location : groups.getResourceLocationList(group)) {
        if (!location.archive->exists(name)) continue;
        if (filter && !(*filter)(group, location, name)) continue;
        Ogre::DataStreamPtr stream = location.archive->open(name);
        if (!stream) continue;
        if (Ogre::ResourceLoadingListener* listener = groups.getLoadingListener()) {
            listener->resourceStreamOpened(name, group, resource, stream);
        }
        return stream;
    }
    return Ogre::DataStreamPtr();
}

// Counts the engine searches running on this thread: their own opens go
// through OGRE, whose loading listener must not search a second time.
thread_local int runningSearches = 0;

class SearchRunning {
public:
    SearchRunning() { ++runningSearches; }
    ~SearchRunning() { --runningSearches; }
    SearchRunning(const SearchRunning&) = delete;
    SearchRunning& operator=(const SearchRunning&) = delete;
};

// "General" first when other groups may be searched, then the requested
// group, where a find in an orphan group is reported. Groups that do not
// exist throw, or with skipMissingGroups are passed over. Null when neither
// holds the name.
Ogre::DataStreamPtr openInPreferredGroups(Ogre::ResourceGroupManager& groups, const std::string& name,
                                          const std::string& group, bool searchOtherGroups, bool skipMissingGroups,
                                          Ogre::Resource* resource, const LocationFilter* filter) {
    auto skipped = [&](const std::string& candidate) {
        return skipMissingGroups && !groups.resourceGroupExists(candidate);
    };
    if (searchOtherGroups && !skipped(generalGroup)) {
        if (Ogre::DataStreamPtr stream = openInGroup(groups, name, generalGroup, resource, filter)) return stream;
    }
    if (skipped(group)) return Ogre::DataStreamPtr();
    Ogre::DataStreamPtr stream = openInGroup(groups, name, group, resource, filter);
    if (stream && isOrphanGroup(group)) {
        Ogre::LogManager::getSingleton().logMessage("[WARNING] File opened in orphans : " + name, Ogre::LML_CRITICAL);
    }
    return stream;
}

// Whether any location of the group has the name.
bool groupHolds(Ogre::ResourceGroupManager& groups, const std::string& group, const std::string& name,
                const LocationFilter* filter) {
    if (!filter && groups.resourceExists(group, name)) return true;
    for (const Ogre::ResourceGroupManager::ResourceLocation& location : groups.getResourceLocationList(group)) {
        if (location.archive->exists(name) && (!filter || (*filter)(group, location, name))) return true;
    }
    return false;
}

// The first group, in OGRE's order of groups, that holds the name; the
// resource being loaded moves into it. Empty when no group holds it.
std::string adoptingGroup(Ogre::ResourceGroupManager& groups, const std::string& name, Ogre::Resource* resource,
                          const LocationFilter* filter) {
    for (const std::string& other : groupsInSearchOrder()) {
        if (!groupHolds(groups, other, name, filter)) continue;
        if (resource && resource->getGroup() != other) resource->changeGroupOwnership(other);
        return other;
    }
    return std::string();
}
}  // namespace

const std::string& defaultResourceGroup() { return currentDefaultGroup(); }

void setDefaultResourceGroup(const std::string& group) { currentDefaultGroup() = group; }

DefaultResourceGroupScope::DefaultResourceGroupScope(const std::string& group)
    : previous(currentDefaultGroup()) {
    currentDefaultGroup() = group;
}

DefaultResourceGroupScope::~DefaultResourceGroupScope() { currentDefaultGroup() = previous; }

void ensureResourceGroup(const std::string& group) {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists(group)) groups.createResourceGroup(group, true);
}

void ensureIndexGroup(const std::string& group) {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (groups.resourceGroupExists(group)) return;
    groups.createResourceGroup(group, true);
    std::vector<std::string>& made = groupsMade();
    // A group destroyed and made again takes its new place.
    made.erase(std::remove(made.begin(), made.end(), group), made.end());
    made.push_back(group);
}

Ogre::StringVector groupsInSearchOrder() {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    const Ogre::StringVector existing = groups.getResourceGroups();
    std::vector<std::string>& made = groupsMade();
    // Groups destroyed since are forgotten.
    const std::set<std::string> exists(existing.begin(), existing.end());
    made.erase(std::remove_if(made.begin(), made.end(), [&](const std::string& group) { return !exists.count(group); }),
               made.end());
    // "General" first, as every search with other groups begins: it holds
    // a zip named General.zip, and in a packed game the folders' files.
    Ogre::StringVector order;
    if (exists.count(generalGroup)) order.push_back(generalGroup);
    order.insert(order.end(), made.begin(), made.end());
    const std::set<std::string> ordered(order.begin(), order.end());
    for (const std::string& group : existing)
        if (!ordered.count(group)) order.push_back(group);
    return order;
}

std::string findGroupHolding(const std::string& name) {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const std::string& group : groupsInSearchOrder())
        if (groups.resourceExists(group, name)) return group;
    OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND,
                "Unable to derive resource group for " + name + " automatically since the resource was not found.",
                "ResourceGroupManager::findGroupContainingResource");
}

void initialiseGroupsInSearchOrder() {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const std::string& group : groupsInSearchOrder())
        if (!groups.isResourceGroupInitialised(group)) groups.initialiseResourceGroup(group);
}

bool isOrphanGroup(const std::string& group) {
    return group == "orphans" || group == "orphans1" || group == "orphans2";
}

namespace {
// openResource, over the locations the filter admits when there is one.
Ogre::DataStreamPtr openFiltered(const std::string& name, const std::string& group, bool searchOtherGroups,
                                 Ogre::Resource* resourceBeingLoaded, const LocationFilter* filter) {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    SearchRunning running;
    // A listener's stream does not say where it comes from.
    if (Ogre::ResourceLoadingListener* listener = filter ? nullptr : groups.getLoadingListener()) {
        Ogre::DataStreamPtr given = listener->resourceLoading(name, group, resourceBeingLoaded);
        if (given) return given;
    }
    if (Ogre::DataStreamPtr stream =
            openInPreferredGroups(groups, name, group, searchOtherGroups, false, resourceBeingLoaded, filter)) {
        return stream;
    }
    if (searchOtherGroups) {
        // Opened as a request to that group alone, so that a file found in
        // an orphan group this way is reported too.
        const std::string other = adoptingGroup(groups, name, resourceBeingLoaded, filter);
        if (!other.empty()) return openFiltered(name, other, false, resourceBeingLoaded, filter);
        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND,
                    "Cannot locate resource " + name + " in resource group " + group + " or any other group.",
                    "ResourceGroupManager::openResource");
    }
    OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND,
                "Cannot locate resource " + name + " in resource group " + group + ".",
                "ResourceGroupManager::openResource");
}
}  // namespace

Ogre::DataStreamPtr openResource(const std::string& name, const std::string& group,
                                 bool searchOtherGroups, Ogre::Resource* resourceBeingLoaded) {
    return openFiltered(name, group, searchOtherGroups, resourceBeingLoaded, nullptr);
}

Ogre::DataStreamPtr openResourceWhere(const std::string& name, const std::string& group,
                                      const LocationFilter& admits) {
    return openFiltered(name, group, true, nullptr, &admits);
}

Ogre::Archive* locateResourceWhere(const std::string& name, const std::string& group, const LocationFilter& admits) {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    std::vector<std::string> order = {generalGroup, group};
    const Ogre::StringVector others = groupsInSearchOrder();
    order.insert(order.end(), others.begin(), others.end());
    for (const std::string& candidate : order) {
        if (!groups.resourceGroupExists(candidate)) continue;
        for (const Ogre::ResourceGroupManager::ResourceLocation& location : groups.getResourceLocationList(candidate)) {
            if (location.archive->exists(name) && admits(candidate, location, name)) return location.archive;
        }
    }
    return nullptr;
}

Ogre::DataStreamPtr openInSearchOrder(const std::string& name, const std::string& group,
                                      Ogre::Resource* resourceBeingLoaded) {
    SearchRunning running;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (Ogre::DataStreamPtr stream =
            openInPreferredGroups(groups, name, group, true, true, resourceBeingLoaded, nullptr)) {
        return stream;
    }
    const std::string other = adoptingGroup(groups, name, resourceBeingLoaded, nullptr);
    if (other.empty()) return Ogre::DataStreamPtr();
    return openInPreferredGroups(groups, name, other, false, true, resourceBeingLoaded, nullptr);
}

bool engineSearchRunning() { return runningSearches > 0; }

void listenToResourceGroups(Ogre::ResourceGroupListener& listener) {
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!groups) return;
    // Taken off first, so that it is on the manager's list once.
    groups->removeResourceGroupListener(&listener);
    groups->addResourceGroupListener(&listener);
}

}  // namespace qv::ogre
