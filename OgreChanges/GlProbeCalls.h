#pragma once
// The GL calls the probes of glsl arrays share (GlslArraySizes.h,
// GlslDeclaredArrays.h), on the current context.

#include <cstddef>
#include <string>
#include <vector>

namespace Ogre {
class GpuProgram;
}

namespace qv::ogre {

// Whether OGRE's GL render system links the program as glsl (its class
// Ogre::GLSL::GLSLProgram, whose headers Debian does not install); its
// members are called on its address, which must start the object.
bool isGlRenderSystemGlsl(Ogre::GpuProgram* program);

// A shader of the stage (GL_VERTEX_SHADER...) compiled from the source; 0
// when it does not compile (nothing is left then).
unsigned compiledGlShader(unsigned stage, const std::string& source);

// A uniform the linked program keeps, named as OGRE reads it: an array by
// its element 0's name without "[0]". Other elements, members of arrays of
// structures and the uniforms GL gives no location are left out.
struct ActiveGlUniform {
    std::string name;
    std::size_t size;
};
std::vector<ActiveGlUniform> activeGlUniforms(unsigned linkedProgram);

}  // namespace qv::ogre
