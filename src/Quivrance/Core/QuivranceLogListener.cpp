#include "Quivrance/Core/QuivranceLogListener.h"

#include <regex>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::core {

QuivranceLogListener& QuivranceLogListener::instance() {
    static QuivranceLogListener listener;
    return listener;
}

void QuivranceLogListener::messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool, const Ogre::String&,
                                         bool&) {
    if (level < Ogre::LML_CRITICAL) return;
    std::string file, text;
    if (readScriptCompilerError(message, file, text)) reportDataError(file, text);
}

bool QuivranceLogListener::readScriptCompilerError(const std::string& message, std::string& file, std::string& text) {
    // OGRE's descriptions of compiler errors hold no " in "; the first one
    // starts the place, and the first "(LINE)" that ends the message or
    // precedes ": DETAIL" ends the file's name.
    static const std::regex form(R"re(^Error: ScriptCompiler - (.+?) in (.+?)\((\d+)\)(: [\s\S]*)?$)re");
    // Compiler errors are short; the bound keeps the matching cheap whatever
    // else reaches the log.
    const std::string head = message.substr(0, 4096);
    std::smatch match;
    if (!std::regex_match(head, match, form)) return false;
    file = match[2].str();
    text = "line " + match[3].str() + ": " + match[1].str() + match[4].str();
    return true;
}

}  // namespace qv::core
