#include "OgreChanges/GlslProbeShaders.h"

#include "OgreChanges/GlProbeCalls.h"

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <OGRE/OgreException.h>
#include <OGRE/OgreGpuProgram.h>
#include <OGRE/OgreHighLevelGpuProgram.h>
#include <OGRE/OgreHighLevelGpuProgramManager.h>

#include <dlfcn.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace qv::ogre {

namespace {

// The member functions of OGRE's glsl program (Ogre::GLSL::GLSLProgram)
// that attach its shaders to a program object and detach them.
const char* const kAttachSymbol = "_ZN4Ogre4GLSL11GLSLProgram21attachToProgramObjectEj";
const char* const kDetachSymbol = "_ZN4Ogre4GLSL11GLSLProgram23detachFromProgramObjectEj";

// The shader OGRE's GL render system makes of a program of the type; 0
// for a type it does not link.
GLenum shaderStageOf(Ogre::GpuProgramType type) {
    switch (type) {
    case Ogre::GPT_VERTEX_PROGRAM: return GL_VERTEX_SHADER;
    case Ogre::GPT_GEOMETRY_PROGRAM: return GL_GEOMETRY_SHADER;
    case Ogre::GPT_FRAGMENT_PROGRAM: return GL_FRAGMENT_SHADER;
    default: return 0;
    }
}

}  // namespace

GlslProbeShaders::GlslProbeShaders(SymbolLookup lookUp) : mLookUp(lookUp) {}

void GlslProbeShaders::lookUpOgreCalls(const Ogre::GpuProgram& program) {
    if (mLookedUp) return;
    mLookedUp = true;
    // The plug-in that defines the program's class: its virtual table's module.
    Dl_info module{};
    if (!dladdr(*reinterpret_cast<void* const*>(&program), &module) || !module.dli_fname) return;
    void* plugin = dlopen(module.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!plugin) return;
    mAttach = reinterpret_cast<ProgramObjectCall>(mLookUp(plugin, kAttachSymbol));
    mDetach = reinterpret_cast<ProgramObjectCall>(mLookUp(plugin, kDetachSymbol));
    if (!mAttach || !mDetach) mAttach = mDetach = nullptr;
    dlclose(plugin);  // the plug-in stays: OGRE holds it
}

bool GlslProbeShaders::attach(const Combination& programs, unsigned programObject) {
    const auto first =
        std::find_if(programs.begin(), programs.end(), [](Ogre::GpuProgram* program) { return program != nullptr; });
    if (first == programs.end()) return false;
    lookUpOgreCalls(**first);
    return mAttach ? attachOgreShaders(programs, programObject) : attachOwnShaders(programs, programObject);
}

bool GlslProbeShaders::attachOgreShaders(const Combination& programs, unsigned programObject) {
    try {
        for (Ogre::GpuProgram* program : programs) {
            if (!program) continue;
            mAttach(program, programObject);
            mOgreAttached.push_back(program);
        }
    } catch (const Ogre::Exception&) {
        return false;  // not linked as OGRE links them
    }
    return true;
}

bool GlslProbeShaders::attachOwnShaders(const Combination& programs, unsigned programObject) {
    for (Ogre::GpuProgram* program : programs)
        if (program && !attachOwnShader(*program, programObject)) return false;
    return true;
}

bool GlslProbeShaders::attachOwnShader(Ogre::GpuProgram& program, unsigned programObject) {
    // GL attaches a shader once; a program attaching itself is not followed again.
    if (std::find(mOwnCompiled.begin(), mOwnCompiled.end(), &program) != mOwnCompiled.end()) return true;
    mOwnCompiled.push_back(&program);
    // First the programs it attaches, as OGRE attaches them: its glsl
    // programs by name, in any group.
    std::istringstream attached(program.getParameter("attach"));
    for (std::string name; attached >> name;) {
        const Ogre::HighLevelGpuProgramPtr child = Ogre::HighLevelGpuProgramManager::getSingleton().getByName(name);
        if (!child || child->getSyntaxCode() != "glsl") continue;
        if (!attachOwnShader(*child->_getBindingDelegate(), programObject)) return false;
    }
    const GLenum stage = shaderStageOf(program.getType());
    const std::string& source = program.getSource();
    if (!stage || source.empty()) return false;
    const GLuint shader = compiledGlShader(stage, source);
    if (!shader) return false;
    mOwnShaders.push_back(shader);
    glAttachShader(programObject, shader);
    return true;
}

void GlslProbeShaders::release(unsigned programObject) {
    for (Ogre::GpuProgram* program : mOgreAttached) mDetach(program, programObject);
    mOgreAttached.clear();
    for (GLuint shader : mOwnShaders) {
        // Detaching one never attached only sets an error, which the caller clears.
        glDetachShader(programObject, shader);
        glDeleteShader(shader);
    }
    mOwnShaders.clear();
    mOwnCompiled.clear();
}

}  // namespace qv::ogre
