#pragma once
#include <OGRE/OgreLog.h>

#include <string>

namespace qv::core {

// The game writes no log: the default log "ogreDefaultLog" is created without
// file and debugger output and this listener is its only one. It drops every
// message but the errors of OGRE's script compiler (a material, particle,
// compositor or overlay script the game's author got wrong): those become
// one data error each, naming the file and line, since the game would
// otherwise show a white or missing object without a word. OGRE logs them
// only while its compiler has no listener of its own: once the resource
// layer has installed one (Loader/Checks/ScriptCompilerReport.h), that listener
// reports them in the same words.
class QuivranceLogListener : public Ogre::LogListener {
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool maskDebug,
                       const Ogre::String& logName, bool& skipThisMessage) override;

    // The one process-wide listener that the core configuration attaches.
    static QuivranceLogListener& instance();

    // When message is an error of OGRE's script compiler ("Error:
    // ScriptCompiler - WHAT in FILE(LINE)[: DETAIL]"), sets file and the
    // data error's text ("line LINE: WHAT[: DETAIL]") and returns true.
    static bool readScriptCompilerError(const std::string& message, std::string& file, std::string& text);
};

}  // namespace qv::core
