#pragma once
#include <array>
#include <vector>

namespace Ogre {
class GpuProgram;
}

namespace qv::ogre {

// The shaders of a combination of glsl programs (vertex, geometry,
// fragment: OGRE's order) attached to a program object of our own, to be
// linked as OGRE links them (GlslArraySizes.h).
//
// OGRE's GL render system exports its glsl program's attach and detach,
// which attach the shaders OGRE compiled (and those each program attaches
// by its "attach" parameter); they are found by their symbols in the
// plug-in that defines the program's class, which Debian's OGRE does not
// install the headers of. Where the plug-in does not export them (another
// build of OGRE), each program's source as OGRE handed it to GL (OGRE's
// preprocessing and includes applied: the source a loaded program keeps)
// is compiled into a shader of our own, and so is the source of each
// program it attaches, already compiled by OGRE too: nothing is compiled
// that OGRE did not compile. That costs, beside the link, one compile of
// each of the combination's programs and of those they attach, each time
// a combination is probed.
class GlslProbeShaders {
public:
    // dlsym's form: the plug-in's module and a symbol's name.
    using SymbolLookup = void* (*)(void* module, const char* symbol);
    using Combination = std::array<Ogre::GpuProgram*, 3>;

    // `lookUp` finds OGRE's symbols (dlsym); a lookup that finds none
    // takes the shaders compiled here.
    explicit GlslProbeShaders(SymbolLookup lookUp);

    // Attaches the shaders of the programs (null for a stage OGRE does not
    // link) to the program object; false when one is not (then the program
    // object is not linked as OGRE links it). What was attached stays
    // until release().
    bool attach(const Combination& programs, unsigned programObject);
    // Detaches what attach() attached and deletes the shaders compiled here.
    void release(unsigned programObject);

private:
    using ProgramObjectCall = void (*)(Ogre::GpuProgram* self, unsigned programObject);
    void lookUpOgreCalls(const Ogre::GpuProgram& program);
    bool attachOgreShaders(const Combination& programs, unsigned programObject);
    bool attachOwnShaders(const Combination& programs, unsigned programObject);
    bool attachOwnShader(Ogre::GpuProgram& program, unsigned programObject);

    SymbolLookup mLookUp;
    bool mLookedUp = false;
    // OGRE's attach and detach, when found.
    ProgramObjectCall mAttach = nullptr;
    ProgramObjectCall mDetach = nullptr;
    std::vector<Ogre::GpuProgram*> mOgreAttached;
    std::vector<Ogre::GpuProgram*> mOwnCompiled;  // whose source a shader below holds
    std::vector<unsigned> mOwnShaders;
};

}  // namespace qv::ogre
