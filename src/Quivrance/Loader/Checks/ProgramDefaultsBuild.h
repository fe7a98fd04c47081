#pragma once
// OGRE's translator makes a program and, in the same step, sets its
// default_params into the parameters it lays out from the program's source
// there and then; a value past that layout ends the process (the assert of
// _writeRawConstants) before anything can look at it. So a program object
// is built by OGRE's translator in two steps: first without its
// default_params (OGRE makes the program and sets its custom parameters),
// then its default parameters are made as OGRE makes them (reading the
// program then, where OGRE would have), checked (ScriptLimitsCheck.h), and
// set by OGRE's translator into the program's default parameters, through
// a stand-in that answers OGRE's event of a program about to be made.
// Nothing is made, read or removed in OGRE that OGRE alone would not make,
// read or remove.

#include <OgreGpuProgram.h>
#include <OgreScriptCompiler.h>

namespace qv::loader {

class ProgramDefaultsBuild {
public:
    // Takes the default_params out of the program object about to be built
    // (OGRE sets the last of them), until setHeldBack.
    void holdBack(Ogre::ObjectAbstractNode& object);

    // Once OGRE has built the object: checks the default parameters held
    // back and has OGRE's translator set those left on the program it made.
    void setHeldBack(Ogre::ScriptCompiler& compiler, const Ogre::ObjectAbstractNode& object);

    // The script compiler listener's event: while the held parameters are
    // set, the program OGRE's translator is about to make is the one made.
    bool answersProgramCreation(const Ogre::ScriptCompilerEvent& event, void* program) const;

private:
    Ogre::AbstractNodePtr mHeld;
    Ogre::GpuProgram* mSettingOn = nullptr;
};

}  // namespace qv::loader
