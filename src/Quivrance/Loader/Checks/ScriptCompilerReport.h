#pragma once
// The one listener of OGRE's script compiler, for every script it compiles
// (materials, programs, compositors, particle systems, overlays): each
// error the compiler finds (a word it does not know, a value it cannot
// read, an object in the wrong place) is one data error naming the file and
// the line ("Data error in media/a.material: line 7: unexpected token: token
// "pas" is not recognized"), since the game writes no log and the object
// would otherwise be missing or white without a word. After parsing, the
// objects OGRE cannot take are left out (ParticleScriptCheck.h,
// OverlayScriptCheck.h), and the values past OGRE's limits
// (ScriptLimitsCheck.h; a program's default parameters are checked as it
// is built, ProgramDefaultsBuild.h), and so are the file names that leave
// the game's data (ScriptNamesCheck.h). OGRE's
// notes of deprecated words are not errors and stay unsaid. Then the
// objects are built one by one (ScriptObjectBuild.h): a name defined twice
// is not made again (DefinedTwiceCheck.h), nor an overlay object whose
// elements would copy templates past the bound (OverlayTemplateCopies.h),
// nor an overlay element OGRE cannot copy from its template
// (OverlayTemplateCheck.h), and a throw out of OGRE's building is a data
// error of the object.
//
// Before the compiler builds its tree, what it would throw or end the
// process on is taken out of the script, with a data error ("line 4: the
// value of $x holds a ':', which OGRE cannot put in its place; $x is not
// set"; ScriptTreeCheck.h), and the imports the script makes are checked
// (ScriptImportCheck.h).
//
// Braces that do not match are no compiler error: ScriptBraceCheck.h says them.
//
// OGRE's "base object not found" waits for the whole tree: it is not said of
// the template an overlay element copies (OverlayTemplateCheck.h). Where a
// material gives a layer a compositor's texture is noted, for the error of
// that layer drawn outside the compositor (CompositorLayerCheck.h).

#include <OgreScriptCompiler.h>

#include <string>
#include <vector>

#include "Quivrance/Loader/Checks/DefinedTwiceCheck.h"
#include "Quivrance/Loader/Checks/OverlayTemplateCopies.h"
#include "Quivrance/Loader/Checks/ParticleScriptCheck.h"
#include "Quivrance/Loader/Checks/ProgramDefaultsBuild.h"
#include "Quivrance/Loader/Checks/ScriptImportCheck.h"
#include "Quivrance/Loader/Checks/ScriptLimitsCheck.h"

namespace qv::loader {

// The data error's text for a compiler error: "line LINE: WHAT[: DETAIL]".
std::string scriptCompilerErrorText(Ogre::uint32 code, int line, const std::string& detail);

class ScriptCompilerReport : public Ogre::ScriptCompilerListener {
public:
    void handleError(Ogre::ScriptCompiler* compiler, Ogre::uint32 code, const Ogre::String& file, int line,
                     const Ogre::String& message) override;
    void preConversion(Ogre::ScriptCompiler* compiler, Ogre::ConcreteNodeListPtr nodes) override;
    Ogre::ConcreteNodeListPtr importFile(Ogre::ScriptCompiler* compiler, const Ogre::String& name) override;
    bool postConversion(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes) override;
    bool handleEvent(Ogre::ScriptCompiler* compiler, Ogre::ScriptCompilerEvent* event, void* result) override;

private:
    // The error said once a line ("line LINE: WHAT: DETAIL").
    void say(Ogre::uint32 code, const std::string& file, int line, const std::string& message);
    // Says the bases not found that are no template an overlay element copies.
    void sayBasesNotFound(const Ogre::AbstractNodeList* nodes);

    struct BaseNotFound {
        std::string file;
        int line = 0;
        std::string base;
    };
    std::vector<BaseNotFound> mBasesNotFound;  // held until the tree is whole
    ParticleScriptCheck mChecks;
    ScriptImportCheck mImports;
    DefinedTwiceCheck mNames;
    OverlayTemplateCopies mOverlayCopies;
    ProgramDefaultsBuild mProgramDefaults;
    std::string mLastFile;
    int mLastLine = 0;
};

// Sets the report as the listener of OGRE's script compilers (once), before
// any resource group is initialised, which compiles the scripts.
void installScriptCompilerReport();

}  // namespace qv::loader
