#include "Quivrance/Resource/Effects/PostFXManager.h"

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"

#include <Ogre.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreCompositorManager.h>

#include <stdexcept>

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
        if (!instance->getEnabled()) instance->setEnabled(true);
        return;
    }
    if (!compositors.addCompositor(viewport, compositorName, -1))
        throw std::runtime_error("PostFXManager: compositor '" + compositorName + "' has no supported technique");
    compositors.setCompositorEnabled(viewport, compositorName, true);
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
    for (Ogre::CompositorInstance* instance : chain->getCompositorInstances()) {
        // A disabled instance has no targets, and an effect without one of the
        // three names keeps working from its own camera: neither stops the
        // camera switch.
        if (!instance->getEnabled()) continue;
        Ogre::CompositionTechnique* technique = instance->getTechnique();
        for (const char* name : {"Scene", "rt0", "hblur"}) {
            if (!technique || !technique->getTextureDefinition(name)) continue;
            Ogre::RenderTarget* target = instance->getRenderTarget(name);
            if (target && target->getNumViewports() > 0) target->getViewport(0)->setCamera(camera);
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
