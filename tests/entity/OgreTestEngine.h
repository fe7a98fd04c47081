#pragma once

#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreParticleSystemManager.h>
#include <OGRE/OgreTextureManager.h>

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Resource/ZipArchive.h"

// OGRE's root without render system (for archives read through OGRE), the
// Lua host with an empty config and the entity module, once per process.
inline void ensureOgreTestEngine()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    static Ogre::LogManager* logs = new Ogre::LogManager();
    logs->createLog("entityArchiveTests", true, false, true);
    static Ogre::Root* root = new Ogre::Root("", "", "");
    (void)root;
    // The demo's material scripts name textures: without a render system,
    // OGRE's headless texture manager lets them parse.
    static Ogre::TextureManager* textures = new Ogre::DefaultTextureManager();
    (void)textures;
    // Particle scripts (the demo level's sparks) need the particle plug-in,
    // the default material and the billboard renderer, which the engine's
    // start-up and Root::initialise would bring.
    root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Plugin_ParticleFX");
    Ogre::MaterialManager::getSingleton().initialise();
    Ogre::ParticleSystemManager::getSingleton()._initialise();
    qv::resource::installArchiveFactories();
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    luaL_dostring(L, "config = {}");
    qv::bindings::registerOgreValueClasses(L);
    qv::entity::initialize(); // the Declaration, Struct and ScriptFunction types
}
