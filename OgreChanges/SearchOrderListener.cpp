/*
 * Gives OGRE one process-wide loading listener that wraps an inner one. An open asks the inner
 * listener first, unless an UnheardOpenings scope lives on the thread, then the held-stream
 * lookup, then the engine's search order. A resource that no location holds is reported. Each
 * opened stream first passes scriptReadBefore, then reaches the inner listener and then the check.
 * The three hooks are plain function pointers, null until set.
 */
#include "OgreChanges/SearchOrderListener.h"

#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/ScriptsReadOnce.h"

namespace qv::ogre {

namespace {
bool anyLocation(const std::string&, const Ogre::ResourceGroupManager::ResourceLocation&, const std::string&) {
    return true;
}
OpenedStreamCheck openedStreamCheck = nullptr;
HeldStreamLookup heldStreamLookup = nullptr;
UnfoundFileReport unfoundFileReport = nullptr;
// UnheardOpenings scopes alive on this thread; while any lives, the inner listener hears no open.
thread_local int unheardOpenings = 0;
}  // namespace

void setOpenedStreamCheck(OpenedStreamCheck check) { openedStreamCheck = check; }

void setHeldStreamLookup(HeldStreamLookup lookup) { heldStreamLookup = lookup; }

void setUnfoundFileReport(UnfoundFileReport report) { unfoundFileReport = report; }

UnheardOpenings::UnheardOpenings() { ++unheardOpenings; }
UnheardOpenings::~UnheardOpenings() { --unheardOpenings; }

Ogre::DataStreamPtr SearchOrderListener::resourceLoading(const Ogre::String& name, const Ogre::String& group,
                                                         Ogre::Resource* resource) {
    if (inner && unheardOpenings == 0) {
        // A stream the inner listener gives wins over the lookup and the search.
        if (Ogre::DataStreamPtr given = inner->resourceLoading(name, group, resource)) return given;
    }
    if (heldStreamLookup) {
        if (Ogre::DataStreamPtr held = heldStreamLookup(name, group, resource)) {
            // The inner listener hears of the held stream as it would of one OGRE opened.
            if (inner && unheardOpenings == 0) inner->resourceStreamOpened(name, group, resource, held);
            return held;
        }
    }
    // The engine's own search is already choosing the group of this open.
    if (engineSearchRunning()) return Ogre::DataStreamPtr();
    Ogre::DataStreamPtr found = openInSearchOrder(name, group, resource);
    // anyLocation admits every location, so the report comes only when no group's archive has the
    // name; a name some archive has that still opened to null goes unreported.
    if (!found && resource && unfoundFileReport && !locateResourceWhere(name, group, anyLocation))
        unfoundFileReport(name, group, resource);
    return found;
}

void SearchOrderListener::resourceStreamOpened(const Ogre::String& name, const Ogre::String& group,
                                               Ogre::Resource* resource, Ogre::DataStreamPtr& stream) {
    // A script file parsed already through another location: nothing to hear
    // or check.
    if (!resource && scriptReadBefore(stream)) return;
    if (inner && unheardOpenings == 0) inner->resourceStreamOpened(name, group, resource, stream);
    // Runs after the inner listener, which takes the stream by reference and so may have replaced
    // it.
    if (openedStreamCheck && stream) openedStreamCheck(name, stream, resource);
}

bool SearchOrderListener::resourceCollision(Ogre::Resource* resource, Ogre::ResourceManager* manager) {
    // OGRE's own answer without a listener: the new resource replaces the old.
    return inner ? inner->resourceCollision(resource, manager) : true;
}

namespace {
// OGRE keeps a plain pointer: the listener lives as long as the process.
SearchOrderListener& installedListener() {
    static SearchOrderListener* listener = new SearchOrderListener(nullptr);
    return *listener;
}
}  // namespace

void installLoadingListener(Ogre::ResourceLoadingListener* inner) {
    SearchOrderListener& listener = installedListener();
    // Installing again keeps the one listener object and changes only its inner listener.
    listener.setInnerListener(inner);
    Ogre::ResourceGroupManager::getSingleton().setLoadingListener(&listener);
}

// Sets the listener again on the manager of the moment, keeping the inner listener it had.
void installSearchOrder() { installLoadingListener(installedListener().innerListener()); }

}  // namespace qv::ogre
