#pragma once
#include <OGRE/OgreGpuProgramParams.h>

#include <string>
#include <vector>

namespace Ogre {
class GpuProgram;
}

namespace qv::ogre {

// OGRE's GL render system takes the size of a glsl uniform array from the
// text between its brackets read as a plain number: `a[N]` with a constant
// N, `a[2*4]`, `a[ 8 ]`, a name and its bracket apart, or a size a macro
// gives are read too small (0, 2...), and OGRE's link then asserts that
// the driver agrees, ending the game at the first draw of an honest shader.
//
// The driver tells the size each array is declared with: the program's
// source, as OGRE compiled it, is compiled once more into a shader of our
// own whose main runs the program's own and then reads the last element
// of each array the source declares, so that the driver keeps the whole of
// each; linked alone (with the programs it attaches), its active uniforms
// give the sizes. Each array OGRE read smaller is given that size in the
// program's definitions, laid out past OGRE's buffers, before a pass's
// parameters are laid out from them: a value set on any element reaches
// the shader. Looked at once for each program's definitions: where the
// scripts' check lays the program out, and at the first draw of a program
// OGRE built them for anew (reloaded, its passes' parameters laid out again
// by OGRE: the values those held for such an array are not carried over).

// A uniform array the source declares: its name, its type's word and the
// text between its brackets.
struct DeclaredGlslArray {
    std::string name;
    std::string type;
    std::string size;
    // The name and a plain decimal number between brackets right after it
    // (`a[8]`), which OGRE reads as the driver does: nothing to ask.
    bool sizeReadAsWritten = false;
};

// The uniform arrays of one dimension, of a plain type, that `source`
// declares outside blocks; comments and directives are passed over.
std::vector<DeclaredGlslArray> declaredGlslArrays(const std::string& source);

// The source of the probe's shader; empty when there is nothing to read.
std::string glslArrayProbeSource(const std::string& source, const std::vector<DeclaredGlslArray>& arrays,
                                 bool fragment);

// Gives the program's arrays the sizes its source declares where OGRE read
// them smaller (once per definitions, a GL context current), and gives
// `laidOut`, made from its definitions, room for them; whether any grew.
bool giveGlslArraysTheirDeclaredSizes(Ogre::GpuProgram& program, Ogre::GpuProgramParameters& laidOut);

// Lays the program's array out anew, `size` elements long, where its
// definition holds fewer (the driver keeps more of it than OGRE read).
void growGlslArray(const Ogre::GpuProgram& program, const std::string& name, std::size_t size);

// Gives parameters made from the program's definitions before its arrays
// grew room for them.
void fitGlslParametersToDefinitions(const Ogre::GpuProgram& program, Ogre::GpuProgramParameters& laidOut);

}  // namespace qv::ogre
