#include "Quivrance/Resource/Effects/PostFXManager.h"

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"

#include <Ogre.h>
#include <OgreCompositor.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreCompositorManager.h>
#include <OgreCompositionPass.h>
#include <OgreCompositionTargetPass.h>
#include <OgreCompositionTechnique.h>
#include <OgreMaterialManager.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace qv::resource {
namespace {

Ogre::Viewport* requireViewport() {
    Ogre::Viewport* viewport = PostFXManager::mainViewport();
    if (!viewport) throw std::runtime_error("PostFXManager: the game window has no main viewport");
    return viewport;
}

int luaEnable(lua_State* L) {
    std::string name = qv::core::luaToString(L, 1);
    lua_settop(L, 0);
    PostFXManager::enable(name);
    return 0;
}

int luaDisable(lua_State* L) {
    std::string name = qv::core::luaToString(L, 1);
    lua_settop(L, 0);
    PostFXManager::disable(name);
    return 0;
}

// OGRE's own text of a failure: the description of its exceptions.
std::string ogreFailureText(const std::exception& failure) {
    if (const auto* ogre = dynamic_cast<const Ogre::Exception*>(&failure)) return ogre->getDescription();
    return failure.what();
}

// "compositor 'NAME' (FILE)": the compositor and the script that defines it.
std::string compositorDescription(const Ogre::Compositor& compositor) {
    std::string text = "compositor '" + compositor.getName() + "'";
    if (!compositor.getOrigin().empty()) text += " (" + compositor.getOrigin() + ")";
    return text;
}

// The render_quad passes of the technique, its targets' and its output's.
std::vector<const Ogre::CompositionPass*> quadPasses(Ogre::CompositionTechnique& technique) {
    std::vector<Ogre::CompositionTargetPass*> targets = technique.getTargetPasses();
    targets.push_back(technique.getOutputTargetPass());
    std::vector<const Ogre::CompositionPass*> quads;
    for (const Ogre::CompositionTargetPass* target : targets) {
        if (!target) continue;
        for (const Ogre::CompositionPass* pass : target->getPasses())
            if (pass->getType() == Ogre::CompositionPass::PT_RENDERQUAD) quads.push_back(pass);
    }
    return quads;
}

// The first texture a render_quad pass of the technique reads without the
// technique defining it (its own textures and its references to other
// compositors' count): "" when every input is defined. OGRE finds such an
// input only when the pass's material has a texture unit for it; without
// one it leaves the input out and renders on, saying nothing.
std::string undefinedInput(Ogre::CompositionTechnique& technique) {
    for (const Ogre::CompositionPass* pass : quadPasses(technique)) {
        for (std::size_t i = 0; i < pass->getNumInputs(); ++i) {
            const std::string& name = pass->getInput(i).name;
            if (!name.empty() && !technique.getTextureDefinition(name)) return name;
        }
    }
    return std::string();
}

// The first material of a render_quad pass of the technique that has no
// technique left once loaded: "" when there is none. OGRE chooses a
// compositor's technique by its materials as they stand before their
// load; a material whose assembler program's source no location holds
// gives way only as it loads (Loader/Checks/ProgramFilesAtLoad.h), and
// OGRE then skips the pass, leaving every frame black behind the layer.
std::string quadMaterialWithoutTechnique(Ogre::CompositionTechnique& technique) {
    for (const Ogre::CompositionPass* pass : quadPasses(technique)) {
        const Ogre::MaterialPtr& material = pass->getMaterial();
        if (!material) continue;
        material->load();
        if (material->getSupportedTechniques().empty()) return material->getName();
    }
    return std::string();
}

// Switches an instance of the chain on and compiles the chain at once, so
// that a texture OGRE cannot make, a pass that reads a texture the
// compositor does not define, or a quad material left without a technique,
// is found now and not by the next frame. A
// compositor that fails is taken out of the chain again, which is compiled
// without it, and the failure thrown naming it.
void switchCompositorOn(Ogre::CompositorChain& chain, Ogre::CompositorInstance* instance) {
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    // Compiling sets the default material scheme and puts the previous one
    // back only when it ends well.
    const std::string scheme = materials.getActiveScheme();
    try {
        instance->setEnabled(true);
        chain._compile();
        const std::string undefined = undefinedInput(*instance->getTechnique());
        if (!undefined.empty())
            throw std::runtime_error("a pass reads the texture '" + undefined + "', which the compositor does not define");
        const std::string unusable = quadMaterialWithoutTechnique(*instance->getTechnique());
        if (!unusable.empty())
            throw std::runtime_error("the material '" + unusable +
                                     "' of a render_quad pass has no technique left to draw");
    } catch (const std::exception& failure) {
        materials.setActiveScheme(scheme);
        const std::string message = "PostFXManager: " + compositorDescription(*instance->getCompositor()) +
                                    " cannot be enabled: " + ogreFailureText(failure);
        const auto& instances = chain.getCompositorInstances();
        const auto position = std::find(instances.begin(), instances.end(), instance) - instances.begin();
        chain.removeCompositor(std::size_t(position));
        chain._compile();
        throw std::runtime_error(message);
    }
}

}  // namespace

Ogre::Viewport* PostFXManager::mainViewport() {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::RenderSystem* rs = root ? root->getRenderSystem() : nullptr;
    Ogre::RenderTarget* window = rs ? rs->getRenderTarget(kGameWindowName) : nullptr;
    if (!window || window->getNumViewports() == 0) return nullptr;
    return window->getViewport(0);
}

void PostFXManager::enable(const std::string& compositorName) {
    Ogre::Viewport* viewport = requireViewport();
    auto& compositors = Ogre::CompositorManager::getSingleton();
    Ogre::CompositorChain* chain = compositors.getCompositorChain(viewport);
    for (Ogre::CompositorInstance* instance : chain->getCompositorInstances()) {
        if (instance->getCompositor()->getName() != compositorName) continue;
        // Already in the chain: switch that instance on rather than adding a
        // second copy of the same effect.
        if (!instance->getEnabled()) switchCompositorOn(*chain, instance);
        return;
    }
    if (!compositors.getByName(compositorName))
        throw std::runtime_error("PostFXManager: no compositor is named '" + compositorName + "'");
    Ogre::CompositorInstance* instance = compositors.addCompositor(viewport, compositorName, -1);
    if (!instance)
        throw std::runtime_error("PostFXManager: compositor '" + compositorName + "' has no supported technique");
    switchCompositorOn(*chain, instance);
}

void PostFXManager::disable(const std::string& compositorName) {
    Ogre::Viewport* viewport = mainViewport();
    if (!viewport) return;
    auto& compositors = Ogre::CompositorManager::getSingleton();
    if (!compositors.hasCompositorChain(viewport)) return;
    compositors.setCompositorEnabled(viewport, compositorName, false);
    compositors.removeCompositor(viewport, compositorName);
}

void PostFXManager::setCamera(Ogre::Camera* camera) {
    Ogre::Viewport* viewport = mainViewport();
    auto* compositors = Ogre::CompositorManager::getSingletonPtr();
    if (!viewport || !compositors || !compositors->hasCompositorChain(viewport)) return;
    Ogre::CompositorChain* chain = compositors->getCompositorChain(viewport);
    // Every effect must have the three targets: OGRE's error for one that
    // lacks any of them (or is switched off, without targets) reaches the
    // caller, naming the compositor and the target.
    for (Ogre::CompositorInstance* instance : chain->getCompositorInstances()) {
        for (const char* name : {"Scene", "rt0", "hblur"}) {
            try {
                instance->getRenderTarget(name)->getViewport(0)->setCamera(camera);
            } catch (const Ogre::Exception& failure) {
                throw std::runtime_error("PostFXManager: " + compositorDescription(*instance->getCompositor()) +
                                         ", render target '" + name + "': " + failure.getDescription());
            }
        }
    }
}

void PostFXManager::removeAll() {
    Ogre::Viewport* viewport = mainViewport();
    auto* compositors = Ogre::CompositorManager::getSingletonPtr();
    if (!viewport || !compositors || !compositors->hasCompositorChain(viewport)) return;
    compositors->getCompositorChain(viewport)->removeAllCompositors();
}

void PostFXManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<PostFXManager>(), "PostFXManager");
    registrar.method<&luaEnable>("enable");
    registrar.method<&luaDisable>("disable");
    registrar.publish();
}

}  // namespace qv::resource
