#pragma once
#include <OGRE/OgreWorkQueue.h>
#include <OGRE/Threading/OgreDefaultWorkQueue.h>

namespace qv::ogre {

// OGRE's default work queue, whose start-up may fail without hanging the
// process. OGRE starts its worker threads when the first window is made; a
// thread that cannot be started (a limit on processes or on the address
// space) throws out of that start with the threads started before it left
// waiting, and the queue's destruction then waits for them for ever. Here
// those threads are stopped and joined at once, and the failure is said as
// "OGRE's worker threads cannot be started (1 of 8 started): REASON".
class StartedWorkQueue : public Ogre::DefaultWorkQueue {
public:
    explicit StartedWorkQueue(const Ogre::String& name);
    void startup(bool forceRestart = true) override;
};

// Root's work queue replaced by a StartedWorkQueue of the same settings.
void useStartedWorkQueue(Ogre::Root& root);

}  // namespace qv::ogre
