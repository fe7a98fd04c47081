#include "Quivrance/Loader/ScriptCompilerReport.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/OverlayScriptCheck.h"
#include "Quivrance/Loader/ScriptTextCheck.h"

#include <vector>

namespace qv::loader {

namespace {

// Takes the "set" statements whose value OGRE cannot put in place of the
// variable out of the tree, wherever they are, each with a data error.
void leaveOutUnusableVariables(Ogre::ConcreteNodeList& nodes) {
    std::vector<Ogre::ConcreteNodeList*> lists = {&nodes};
    while (!lists.empty()) {
        Ogre::ConcreteNodeList& list = *lists.back();
        lists.pop_back();
        for (auto node = list.begin(); node != list.end();) {
            const Ogre::ConcreteNode& statement = **node;
            if (statement.type == Ogre::CNT_VARIABLE_ASSIGN && statement.children.size() == 2) {
                const ScriptStatement variable{statement.children.front()->token, statement.children.back()->token,
                                               int(statement.line)};
                const std::string problem = variableValueProblem(variable);
                if (!problem.empty()) {
                    qv::core::reportDataError(statement.file, problem + "; " + variable.name + " is not set");
                    node = list.erase(node);
                    continue;
                }
            }
            lists.push_back(&(*node)->children);
            ++node;
        }
    }
}

}  // namespace

std::string scriptCompilerErrorText(Ogre::uint32 code, int line, const std::string& detail) {
    return "line " + std::to_string(line) + ": " + Ogre::ScriptCompiler::formatErrorCode(code) +
           (detail.empty() ? "" : ": " + detail);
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
    leaveOutUnusableVariables(*nodes);
    mImports.begin(*nodes, compiler->getResourceGroup());
}

Ogre::ConcreteNodeListPtr ScriptCompilerReport::importFile(Ogre::ScriptCompiler*, const Ogre::String& name) {
    return mImports.importFile(name);
}

bool ScriptCompilerReport::postConversion(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes) {
    leaveOutOverlaysOgreCannotMake(nodes);
    return mChecks.postConversion(compiler, nodes);
}

void installScriptCompilerReport() {
    static ScriptCompilerReport report;
    Ogre::ScriptCompilerManager* compilers = Ogre::ScriptCompilerManager::getSingletonPtr();
    if (compilers && !compilers->getListener()) compilers->setListener(&report);
}

}  // namespace qv::loader
