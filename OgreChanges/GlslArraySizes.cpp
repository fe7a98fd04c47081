#include "OgreChanges/GlslArraySizes.h"

#include "OgreChanges/GlProbeCalls.h"
#include "OgreChanges/GlslDeclaredArrays.h"

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <OGRE/OgreGpuProgram.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreRenderOperation.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreStringConverter.h>

#include <dlfcn.h>

#include <algorithm>

namespace qv::ogre {

namespace {

// The program OGRE binds for a stage of the pass; null for none.
Ogre::GpuProgram* boundProgram(const Ogre::Pass& pass, Ogre::GpuProgramType stage) {
    return pass.hasGpuProgram(stage) ? pass.getGpuProgram(stage)->_getBindingDelegate() : nullptr;
}

// The primitives of a geometry program's operation types, as OGRE gives
// them to the older extension.
GLenum glInputPrimitive(const std::string& type) {
    const bool adjacent = type.find("adj") != std::string::npos;
    if (type.find("point") != std::string::npos) return GL_POINTS;
    if (type.find("line") != std::string::npos) return adjacent ? GL_LINES_ADJACENCY : GL_LINES;
    return adjacent ? GL_TRIANGLES_ADJACENCY : GL_TRIANGLES;
}

GLenum glOutputPrimitive(const std::string& type) {
    if (type.find("point") != std::string::npos) return GL_POINTS;
    if (type.find("line") != std::string::npos) return GL_LINE_STRIP;
    return GL_TRIANGLE_STRIP;
}

void clearGlErrors() {
    for (int guard = 0; guard < 64 && glGetError() != GL_NO_ERROR; ++guard) {
    }
}

// OGRE hands a program's definitions out by reference; the pointer that
// its parameters share keeps them alive.
struct ProgramDefinitions : Ogre::GpuProgram {
    static const Ogre::GpuNamedConstantsPtr& of(const Ogre::GpuProgram& program) {
        return program.*(&ProgramDefinitions::mConstantDefs);
    }
};

}  // namespace

void GlslArraySizes::notifyRenderSingleObject(Ogre::Renderable*, const Ogre::Pass* pass,
                                              const Ogre::AutoParamDataSource*, const Ogre::LightList*, bool) {
    if (pass) agree(*pass);
}

void GlslArraySizes::agree(const Ogre::Pass& pass) {
    const std::lock_guard<std::mutex> lock(mMutex);
    // OGRE has linked what the last draw bound by now.
    if (!mAfterLink.empty()) restoreSettledSizes();
    if (!pass.isProgrammable()) return;
    const Combination bound = {boundProgram(pass, Ogre::GPT_VERTEX_PROGRAM),
                               boundProgram(pass, Ogre::GPT_GEOMETRY_PROGRAM),
                               boundProgram(pass, Ogre::GPT_FRAGMENT_PROGRAM)};
    if (bound == Combination{}) return;
    // Parameters OGRE laid out anew for a reloaded program before one of
    // its passes grew its arrays at a draw get room for them.
    if (mGrownAtDraw) forEachGlslParameters(pass, bound, &fitGlslParametersToDefinitions);
    if (mAgreed.count(bound)) return;
    // The stages OGRE links as glsl, once each is loaded (a program that
    // does not compile links nothing).
    Combination linked{};
    for (std::size_t stage = 0; stage < bound.size(); ++stage) {
        Ogre::GpuProgram* program = bound[stage];
        if (!program || !isGlRenderSystemGlsl(program)) continue;
        if (!program->isLoaded()) return;  // looked at again when it is
        if (!program->hasCompileError()) linked[stage] = program;
    }
    mAgreed.insert(bound);
    for (Ogre::GpuProgram* program : bound)
        if (program) program->addListener(this);
    // Arrays OGRE read too small where the scripts' check did not lay the
    // program out (reloaded, or referred to by code).
    forEachGlslParameters(pass, linked, [this](Ogre::GpuProgram& program, Ogre::GpuProgramParameters& parameters) {
        if (giveGlslArraysTheirDeclaredSizes(program, parameters)) mGrownAtDraw = true;
    });
    // Only arrays can disagree: those OGRE read (of no element where it
    // misread the size), and those of the sources the check of declared
    // sizes does not probe (attached, of a geometry program), which OGRE may
    // have read as one element.
    const bool arrays = linked[1] || std::any_of(linked.begin(), linked.end(), [](Ogre::GpuProgram* program) {
        if (!program) return false;
        if (!program->getParameter("attach").empty()) return true;
        for (const auto& entry : program->getConstantDefinitions().map)
            if (entry.second.arraySize != 1) return true;
        return false;
    });
    if (arrays) probe(linked);
    if (mGrownAtDraw) forEachGlslParameters(pass, bound, &fitGlslParametersToDefinitions);
}

GlslArraySizes::GlslArraySizes(GlslProbeShaders::SymbolLookup lookUp) : mShaders(lookUp) {}

template <typename Call>
void GlslArraySizes::forEachGlslParameters(const Ogre::Pass& pass, const Combination& programs, Call call) {
    // The geometry stage's arrays are taken as OGRE reads them.
    if (programs[0] && pass.getVertexProgramParameters()) call(*programs[0], *pass.getVertexProgramParameters());
    if (programs[2] && pass.getFragmentProgramParameters()) call(*programs[2], *pass.getFragmentProgramParameters());
}

void GlslArraySizes::probe(const Combination& programs) {
    clearGlErrors();
    const GLuint linked = glCreateProgram();
    if (!linked) return;
    const bool attached = mShaders.attach(programs, linked);
    Ogre::GpuProgram* geometry = programs[1];
    // The older extension's entry point, which the core libraries do not export.
    static const auto glProgramParameteriEXT =
        reinterpret_cast<PFNGLPROGRAMPARAMETERIEXTPROC>(dlsym(RTLD_DEFAULT, "glProgramParameteriEXT"));
    if (geometry && glProgramParameteriEXT) {
        // As OGRE links a geometry shader of the older extension.
        glProgramParameteriEXT(linked, GL_GEOMETRY_INPUT_TYPE_EXT,
                               GLint(glInputPrimitive(geometry->getParameter("input_operation_type"))));
        glProgramParameteriEXT(linked, GL_GEOMETRY_OUTPUT_TYPE_EXT,
                               GLint(glOutputPrimitive(geometry->getParameter("output_operation_type"))));
        glProgramParameteriEXT(linked, GL_GEOMETRY_VERTICES_OUT_EXT,
                               Ogre::StringConverter::parseInt(geometry->getParameter("max_output_vertices")));
    }
    if (attached) glLinkProgram(linked);
    for (const auto& [name, size] : attached ? activeGlUniforms(linked) : std::vector<ActiveGlUniform>()) {
        // The definition OGRE compares: the first stage's that has the name.
        for (Ogre::GpuProgram* program : programs) {
            if (!program) continue;
            const auto& definitions = program->getConstantDefinitions().map;
            const auto found = definitions.find(name);
            if (found == definitions.end()) continue;
            // The definitions are the program's own, built from its source
            // (OGRE hands them out read-only).
            auto& definition = const_cast<Ogre::GpuConstantDefinition&>(found->second);
            ProgramArrays& programArrays = mSizes[program];
            if (programArrays.definitions.get() != &program->getConstantDefinitions()) {
                // Built anew (at first, or by OGRE unheard of): sizes as declared.
                programArrays.definitions = ProgramDefinitions::of(*program);
                programArrays.arrays.clear();
            }
            ArraySizes& sizes =
                programArrays.arrays.try_emplace(name, ArraySizes{definition.arraySize, 0}).first->second;
            if (size > sizes.declared) {
                // Read smaller from the source than the driver keeps it, where
                // the source could not be probed alone (an attached program's
                // array, a geometry program's): laid out anew to hold it.
                growGlslArray(*program, name, size);
                sizes.declared = size;
                mGrownAtDraw = true;
            }
            if (definition.arraySize != size) {
                definition.arraySize = size;
                if (sizes.largest > size) mAfterLink.push_back({program, name, sizes.largest});
            }
            sizes.largest = std::max(sizes.largest, size);
            break;
        }
    }
    mShaders.release(linked);
    glDeleteProgram(linked);
    clearGlErrors();
}

void GlslArraySizes::restoreSettledSizes() {
    for (const Settled& settled : mAfterLink) {
        const auto& definitions = settled.program->getConstantDefinitions().map;
        const auto found = definitions.find(settled.name);
        if (found != definitions.end())
            const_cast<Ogre::GpuConstantDefinition&>(found->second).arraySize =
                std::max(found->second.arraySize, settled.size);
    }
    mAfterLink.clear();
}

void GlslArraySizes::unloadingComplete(Ogre::Resource* resource) {
    const std::lock_guard<std::mutex> lock(mMutex);
    // Its definitions are built anew from the source at its next load.
    for (auto combination = mAgreed.begin(); combination != mAgreed.end();) {
        if (std::find(combination->begin(), combination->end(), resource) != combination->end())
            combination = mAgreed.erase(combination);
        else
            ++combination;
    }
    for (auto program = mSizes.begin(); program != mSizes.end();) {
        if (static_cast<Ogre::Resource*>(program->first) != resource) {
            ++program;
            continue;
        }
        // The passes' parameters still share the old definitions: their
        // values are carried whole into the new ones.
        for (const auto& [name, sizes] : program->second.arrays) {
            const auto found = program->second.definitions->map.find(name);
            if (found != program->second.definitions->map.end()) found->second.arraySize = sizes.declared;
        }
        program = mSizes.erase(program);
    }
    mAfterLink.erase(std::remove_if(mAfterLink.begin(), mAfterLink.end(),
                                    [resource](const Settled& settled) {
                                        return static_cast<Ogre::Resource*>(settled.program) == resource;
                                    }),
                     mAfterLink.end());
}

namespace {
GlslArraySizes& glslArraySizes() {
    static GlslArraySizes sizes(&dlsym);
    return sizes;
}
}  // namespace

void installGlslArraySizes(Ogre::SceneManager* sceneManager) {
    if (!sceneManager) return;
    sceneManager->removeRenderObjectListener(&glslArraySizes());
    sceneManager->addRenderObjectListener(&glslArraySizes());
}

void agreeGlslArraySizes(const Ogre::Pass& pass) { glslArraySizes().agree(pass); }

}  // namespace qv::ogre
