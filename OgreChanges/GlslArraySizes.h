#pragma once
#include <OGRE/OgreGpuProgramParams.h>
#include <OGRE/OgreRenderObjectListener.h>
#include <OGRE/OgreResource.h>

#include "OgreChanges/GlslProbeShaders.h"

#include <array>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ogre {
class GpuProgram;
class Pass;
class SceneManager;
}  // namespace Ogre

namespace qv::ogre {

// GL drivers report a uniform array trimmed to the elements a shader uses
// (`uniform vec4 a[8]` read only as a[0] is an array of 1), while OGRE's GL
// render system takes each array's size from the glsl source and asserts,
// when it first links a pass's programs together, that the driver agrees:
// an honest shader ended the game at its first draw.
//
// Before the first draw of each combination of a pass's glsl programs, its
// shaders are linked once more into a program of our own and the driver's sizes read back as OGRE reads them; each array the
// driver trims is given that size in the program's parameter definitions,
// so that OGRE's link agrees and uploads the elements the shader uses. A
// program linked with others where the driver keeps more of one array gets
// the largest size back once OGRE has linked: OGRE uploads the values of
// every element a link uses, and the driver takes no more than it keeps.
// The definitions are rebuilt from the source when a program is unloaded,
// and its combinations are then looked at again; the old ones, which the
// passes' parameters still share, get their declared sizes back, since
// OGRE carries the passes' values into the new parameters up to them.
//
// An array the driver keeps larger than OGRE read it (one the scripts'
// check could not size: GlslDeclaredArrays.h) is laid out anew to hold it,
// and the passes' parameters are given room for it as they are drawn.
//
// The shaders are OGRE's own, compiled, where its GL render system exports
// the glsl program's attach and detach, else compiled here from the same
// sources (GlslProbeShaders.h). Costs one link more per combination of
// programs that declare arrays and, where OGRE's shaders cannot be had, one
// compile more of each of its programs and of those they attach.
class GlslArraySizes : public Ogre::RenderObjectListener, public Ogre::Resource::Listener {
public:
    // `lookUp` finds the render system's symbols (dlsym).
    explicit GlslArraySizes(GlslProbeShaders::SymbolLookup lookUp);

    void notifyRenderSingleObject(Ogre::Renderable* renderable, const Ogre::Pass* pass,
                                  const Ogre::AutoParamDataSource* source, const Ogre::LightList* lights,
                                  bool suppressRenderStateChanges) override;
    void unloadingComplete(Ogre::Resource* resource) override;

    // Brings the pass's glsl programs in agreement with the driver, before
    // OGRE links them (the current GL context is the render system's).
    void agree(const Ogre::Pass& pass);

private:
    using Combination = GlslProbeShaders::Combination;
    struct Settled {
        Ogre::GpuProgram* program;
        std::string name;
        std::size_t size;
    };
    void probe(const Combination& programs);
    template <typename Call>
    static void forEachGlslParameters(const Ogre::Pass& pass, const Combination& programs, Call call);
    void restoreSettledSizes();

    // The size an array is declared with in the source, and the largest a
    // combination of programs gave it.
    struct ArraySizes {
        std::size_t declared;
        std::size_t largest;
    };
    // A program's definitions whose arrays were given other sizes. They are
    // held until the program is unloaded, to put the declared sizes back:
    // OGRE then carries each pass's values into the program's new
    // parameters up to the sizes of the old definitions.
    struct ProgramArrays {
        Ogre::GpuNamedConstantsPtr definitions;
        std::unordered_map<std::string, ArraySizes> arrays;
    };

    // Draws outside the scene run on the loading screen's thread, and
    // programs are unloaded wherever resources are.
    std::mutex mMutex;
    std::set<Combination> mAgreed;
    // Whether arrays grew at a draw (GlslDeclaredArrays.h), which the
    // parameters of the other passes of their programs must then fit.
    bool mGrownAtDraw = false;
    std::unordered_map<Ogre::GpuProgram*, ProgramArrays> mSizes;
    // Sizes to give back once OGRE has linked the combination just seen.
    std::vector<Settled> mAfterLink;
    GlslProbeShaders mShaders;
};

// The one listener: on a scene manager (adding it again changes nothing),
// and for a pass drawn outside a scene's rendering (manualRender).
void installGlslArraySizes(Ogre::SceneManager* sceneManager);
void agreeGlslArraySizes(const Ogre::Pass& pass);

}  // namespace qv::ogre
