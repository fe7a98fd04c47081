#include "tests/support/OgreTestLog.h"

#include <OgreLogManager.h>

#include <mutex>

namespace qvtest {
namespace {

// The engine's worker threads log too, and OGRE may log while the program
// ends: the lines are never freed.
std::mutex keptLinesLock;
std::vector<std::string>& keptLines = *new std::vector<std::string>();

class KeepingListener : public Ogre::LogListener {
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                       bool&) override {
        std::lock_guard<std::mutex> hold(keptLinesLock);
        keptLines.push_back(message);
    }
};

}  // namespace

void startOgreTestLog(const std::string& logName) {
    static KeepingListener listener;
    static Ogre::Log* listened = nullptr;
    Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr();
    if (!logs) {
        // Lives as long as the program: OGRE's singletons log until exit.
        logs = new Ogre::LogManager();
        logs->createLog(logName, true, false, true);
    }
    Ogre::Log* log = logs->getDefaultLog();
    if (log && log != listened) {
        log->addListener(&listener);
        listened = log;
    }
}

std::vector<std::string> takeOgreLogLines() {
    std::vector<std::string> lines;
    std::lock_guard<std::mutex> hold(keptLinesLock);
    lines.swap(keptLines);
    return lines;
}

}  // namespace qvtest
