#pragma once
#include <OGRE/OgreLog.h>

namespace qv::core {

// The game writes no log: the default log "ogreDefaultLog" is created without
// file and debugger output and this listener, its only one, drops everything.
class QuivranceLogListener : public Ogre::LogListener {
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool maskDebug,
                       const Ogre::String& logName, bool& skipThisMessage) override {}

    // The one process-wide listener that the core configuration attaches.
    static QuivranceLogListener& instance();
};

}  // namespace qv::core
