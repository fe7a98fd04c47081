/*
 * Listens to OGRE's script compiler. Each compile error is reported once as a data error naming
 * the file and line. Each script's node tree is trimmed by the loader's checks before and after
 * conversion, with mImports serving imported files and mChecks giving the result after conversion.
 * Installing sets one shared instance as the listener.
 */
#include "Quivrance/Loader/ScriptCompilerReport.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/OverlayScriptCheck.h"
#include "Quivrance/Loader/ScriptNamesCheck.h"
#include "Quivrance/Loader/ScriptTreeCheck.h"

namespace qv::loader {

std::string scriptCompilerErrorText(Ogre::uint32 code, int line, const std::string& detail) {
    // OGRE gives -1 where it does not know the line.
    return (line < 0 ? std::string() : "line " + std::to_string(line) + ": ") +
           Ogre::ScriptCompiler::formatErrorCode(code) + (detail.empty() ? "" : ": " + detail);
}

void ScriptCompilerReport::handleError(Ogre::ScriptCompiler*, Ogre::uint32 code, const Ogre::String& file, int line,
                                       const Ogre::String& message) {
    if (code == Ogre::ScriptCompiler::CE_DEPRECATEDSYMBOL) return;
    if (mImports.repeatsRefusal(code, file, line, message)) return;
    // OGRE may find one mistake twice (a word its parser and then its
    // translator do not know): the first error of a line says it.
    if (file == mLastFile && line == mLastLine) return;
    mLastFile = file;
    mLastLine = line;
    qv::core::reportDataError(file, scriptCompilerErrorText(code, line, message));
}

void ScriptCompilerReport::preConversion(Ogre::ScriptCompiler* compiler, Ogre::ConcreteNodeListPtr nodes) {
    if (!nodes) return;
    // Order matters: unreadable nodes go first, and runaway expansions are judged against the
    // outlines gathered by mImports.begin.
    leaveOutWhatOgreCannotRead(*nodes);
    mImports.begin(*nodes, compiler->getResourceGroup());
    leaveOutRunawayExpansions(*nodes, mImports.importedOutlines());
    keepANodeBesideImports(*nodes);
}

Ogre::ConcreteNodeListPtr ScriptCompilerReport::importFile(Ogre::ScriptCompiler*, const Ogre::String& name) {
    return mImports.importFile(name);
}

bool ScriptCompilerReport::postConversion(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes) {
    if (nodes) leaveOutNamesOutsideTheGame(*nodes);
    leaveOutOverlaysOgreCannotMake(nodes);
    return mChecks.postConversion(compiler, nodes);
}

void installScriptCompilerReport() {
    static ScriptCompilerReport report;
    Ogre::ScriptCompilerManager* compilers = Ogre::ScriptCompilerManager::getSingletonPtr();
    // A listener already set is kept, and this report then stays out.
    if (compilers && !compilers->getListener()) compilers->setListener(&report);
}

}  // namespace qv::loader
