#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"

#include <set>
#include <utility>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/CompositorLayerCheck.h"
#include "Quivrance/Loader/Checks/GlslSourceCheck.h"
#include "Quivrance/Loader/Checks/GlslSourceHandover.h"
#include "Quivrance/Loader/Checks/OverlayScriptCheck.h"
#include "Quivrance/Loader/Checks/ProgramFilesAtLoad.h"
#include "Quivrance/Loader/Checks/OverlayTemplateCheck.h"
#include "Quivrance/Loader/Checks/ScriptLimitsCheck.h"
#include "Quivrance/Loader/Checks/ScriptObjectBuild.h"
#include "Quivrance/Loader/Checks/ScriptNamesCheck.h"
#include "Quivrance/Loader/Checks/ScriptTreeCheck.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

std::string scriptCompilerErrorText(Ogre::uint32 code, int line, const std::string& detail) {
    // OGRE gives -1 where it does not know the line.
    return (line < 0 ? std::string() : "line " + std::to_string(line) + ": ") +
           Ogre::ScriptCompiler::formatErrorCode(code) + (detail.empty() ? "" : ": " + detail);
}

void ScriptCompilerReport::handleError(Ogre::ScriptCompiler*, Ogre::uint32 code, const Ogre::String& ogreFile,
                                       int line, const Ogre::String& message) {
    if (code == Ogre::ScriptCompiler::CE_DEPRECATEDSYMBOL) return;
    // Said by the stream's own name (ScriptFileNames.h). A refused import
    // is known by its importer's name as imported (a script imported within
    // a circle back to itself carries the name OGRE was handed), or as said.
    const std::string& file = scriptFileSaid(ogreFile);
    if (mImports.repeatsRefusal(code, ogreFile, line, message) || mImports.repeatsRefusal(code, file, line, message))
        return;
    // Whether a base not found is a template OGRE copies is seen in the tree.
    if (code == Ogre::ScriptCompiler::CE_OBJECTBASENOTFOUND) {
        mBasesNotFound.push_back({file, line, message});
        return;
    }
    say(code, file, line, message);
}

void ScriptCompilerReport::say(Ogre::uint32 code, const std::string& file, int line, const std::string& message) {
    // OGRE may find one mistake twice (a word its parser and then its
    // translator do not know): the first error of a line says it.
    if (file == mLastFile && line == mLastLine) return;
    mLastFile = file;
    mLastLine = line;
    qv::core::reportDataError(file, scriptCompilerErrorText(code, line, message));
}

void ScriptCompilerReport::sayBasesNotFound(const Ogre::AbstractNodeList* nodes) {
    if (mBasesNotFound.empty()) return;
    const std::set<TemplateCopyPlace> copies = nodes ? templateCopyPlaces(*nodes) : std::set<TemplateCopyPlace>();
    for (const BaseNotFound& missing : std::exchange(mBasesNotFound, {}))
        if (!copies.count({missing.file, missing.line, missing.base}))
            say(Ogre::ScriptCompiler::CE_OBJECTBASENOTFOUND, missing.file, missing.line, missing.base);
}

void ScriptCompilerReport::preConversion(Ogre::ScriptCompiler* compiler, Ogre::ConcreteNodeListPtr nodes) {
    sayBasesNotFound(nullptr);  // a compilation that never reached its tree
    if (!nodes) return;
    const ScriptTreeSets sets = leaveOutWhatOgreCannotRead(*nodes);
    mImports.begin(*nodes, compiler->getResourceGroup());
    // The nodes of a script it imports would carry its name (ScriptFileNames.h).
    if (!scriptCompiledAs().empty() && mImports.imports(scriptCompiledAs())) nameScriptNodesAsSaid(*nodes);
    leaveOutRunawayExpansions(*nodes, sets, mImports.importedOutlines());
    keepANodeBesideImports(*nodes);
}

Ogre::ConcreteNodeListPtr ScriptCompilerReport::importFile(Ogre::ScriptCompiler*, const Ogre::String& name) {
    return mImports.importFile(name);
}

namespace {
// OGRE's material translator says that a material has no name and then
// makes it all the same, under the empty name, which its resource manager
// refuses by throwing out of the resource set-up: the launch ended blaming
// the game's index. Such a material is said and left out instead (the
// other named objects' translators stop at the missing name themselves).
void leaveOutUnnamedMaterials(Ogre::AbstractNodeList& nodes) {
    for (auto node = nodes.begin(); node != nodes.end();) {
        const auto* object = (*node)->type == Ogre::ANT_OBJECT
                                 ? static_cast<const Ogre::ObjectAbstractNode*>(node->get())
                                 : nullptr;
        if (object && !object->abstract && object->cls == "material" && object->name.empty()) {
            qv::core::reportDataError(scriptFileSaid(object->file),
                                      scriptCompilerErrorText(Ogre::ScriptCompiler::CE_OBJECTNAMEEXPECTED,
                                                              int(object->line), "the material is not made"));
            node = nodes.erase(node);
        } else {
            ++node;
        }
    }
}
}  // namespace

bool ScriptCompilerReport::postConversion(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes) {
    sayBasesNotFound(nodes.get());
    if (nodes) leaveOutUnnamedMaterials(*nodes);
    if (nodes) leaveOutNamesOutsideTheGame(*nodes);
    leaveOutOverlaysOgreCannotMake(nodes);
    leaveOutValuesPastOgresLimits(nodes);
    if (!mChecks.postConversion(compiler, nodes)) return false;
    // Last, OGRE's translators build the objects one by one: a name taken
    // is not defined again, and a throw is the object's data error.
    if (nodes) {
        const std::string group = compiler->getResourceGroup();
        mOverlayCopies.beginScript(*nodes);
        buildObjectsOneByOne(
            *compiler, *nodes,
            [&](Ogre::ObjectAbstractNode& object) {
                letGoOfGlslFiles();  // of an object refused after its source was read
                if (!mNames.admit(object, group) || !mOverlayCopies.admit(object) ||
                    !leaveOutCopiesOgreCannotMake(object) ||
                    !programSourceOgreCanPrepare(object, group))
                    return false;
                leaveOutProgramParametersOgreCannotSet(object, group, referredProgramLayouts());  // its programs are made by now
                mProgramDefaults.holdBack(object);
                noteCompositorLayers(object);
                return true;
            },
            [&](Ogre::ObjectAbstractNode& object) {
                keepOriginAsSaid(object, group);
                mProgramDefaults.setHeldBack(*compiler, object);
                letGoOfGlslFiles();
            });
        letGoOfGlslFiles();  // of the last object, whose building threw
    }
    return true;
}

bool ScriptCompilerReport::handleEvent(Ogre::ScriptCompiler*, Ogre::ScriptCompilerEvent* event, void* result) {
    return event && mProgramDefaults.answersProgramCreation(*event, result);
}

void installScriptCompilerReport() {
    static ScriptCompilerReport report;
    Ogre::ScriptCompilerManager* compilers = Ogre::ScriptCompilerManager::getSingletonPtr();
    if (compilers && !compilers->getListener()) compilers->setListener(&report);
    installGlslSourceHandover();
    installProgramFilesAtLoad();
}

}  // namespace qv::loader
