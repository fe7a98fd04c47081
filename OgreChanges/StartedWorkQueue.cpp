#include "OgreChanges/StartedWorkQueue.h"

#include <OGRE/OgreRoot.h>

#include <new>
#include <stdexcept>
#include <string>

namespace qv::ogre {

StartedWorkQueue::StartedWorkQueue(const Ogre::String& name) : Ogre::DefaultWorkQueue(name) {}

void StartedWorkQueue::startup(bool forceRestart) {
    if (mIsRunning && !forceRestart) return;
    if (mIsRunning) shutdown();
    const std::size_t wanted = mWorkerThreadCount;
    std::string reason;
    try {
        // Room for every thread first: a thread started but not listed
        // could not be joined.
        mWorkers.reserve(wanted);
        Ogre::DefaultWorkQueue::startup(false);
        return;
    } catch (const std::bad_alloc&) {
        reason = "the memory ran out";
    } catch (const std::exception& error) {
        reason = error.what();
    }
    const std::size_t started = mWorkers.size();
    // OGRE's shut-down stops and joins the listed threads, but only of a
    // queue that says it runs.
    mIsRunning = true;
    shutdown();
    throw std::runtime_error("OGRE's worker threads cannot be started (" + std::to_string(started) + " of " +
                             std::to_string(wanted) + " started): " + reason);
}

void useStartedWorkQueue(Ogre::Root& root) {
    auto* queue = new StartedWorkQueue("Root");
    // As Root made its own.
    if (auto* made = dynamic_cast<Ogre::DefaultWorkQueueBase*>(root.getWorkQueue())) {
        queue->setWorkerThreadCount(made->getWorkerThreadCount());
        queue->setWorkersCanAccessRenderSystem(made->getWorkersCanAccessRenderSystem());
        queue->setResponseProcessingTimeLimit(made->getResponseProcessingTimeLimit());
    }
    root.setWorkQueue(queue);
}

}  // namespace qv::ogre
