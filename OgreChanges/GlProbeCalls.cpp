/*
 * GL helpers for probing how a driver sizes glsl uniform arrays: recognising OGRE's GL glsl
 * program class, compiling a throwaway shader, and listing a linked program's active uniforms as
 * OGRE names them.
 */
#include "OgreChanges/GlProbeCalls.h"

#ifndef GL_GLEXT_PROTOTYPES
// Makes glext.h declare the entry points as functions, since glCreateShader and the rest are
// called directly.
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <OGRE/OgreGpuProgram.h>

#include <cstring>
#include <typeinfo>

namespace qv::ogre {

bool isGlRenderSystemGlsl(Ogre::GpuProgram* program) {
    // The class's headers are absent, so the name of its dynamic type, as the Itanium ABI mangles
    // it, is compared; dynamic_cast<void*> yields the whole object's address, which is equal only
    // when the GpuProgram base starts it.
    return std::strcmp(typeid(*program).name(), "N4Ogre4GLSL11GLSLProgramE") == 0 &&
           dynamic_cast<void*>(program) == static_cast<void*>(program);
}

unsigned compiledGlShader(unsigned stage, const std::string& source) {
    const GLuint shader = glCreateShader(stage);
    if (!shader) return 0;
    // As OGRE hands it: up to its end.
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    glDeleteShader(shader);
    return 0;
}

std::vector<ActiveGlUniform> activeGlUniforms(unsigned linkedProgram) {
    std::vector<ActiveGlUniform> active;
    GLint linkedWell = GL_FALSE;
    glGetProgramiv(linkedProgram, GL_LINK_STATUS, &linkedWell);
    GLint uniforms = 0;
    if (linkedWell) glGetProgramiv(linkedProgram, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint index = 0; index < uniforms; ++index) {
        // OGRE reads names into 200 bytes.
        char uniform[200] = "";
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(linkedProgram, GLuint(index), sizeof uniform, nullptr, &size, &type, uniform);
        if (size < 1 || glGetUniformLocation(linkedProgram, uniform) < 0) continue;
        std::string name = uniform;
        const std::size_t bracket = name.find('[');
        if (bracket != std::string::npos) {
            // "lights[0]" becomes "lights", while "lights[0].colour" fails this compare and is
            // skipped.
            if (name.compare(bracket, std::string::npos, "[0]") != 0) continue;
            name.erase(bracket);
        }
        active.push_back({std::move(name), std::size_t(size)});
    }
    return active;
}

}  // namespace qv::ogre
