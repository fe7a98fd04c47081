#pragma once

#include "tests/support/HeadlessOgre.h"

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
    // The demo's material and particle scripts parse.
    qvtest::HeadlessOgreParts parts;
    parts.particles = true;
    qvtest::startHeadlessOgre("entityArchiveTests", parts);
    qv::resource::installArchiveFactories();
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    luaL_dostring(L, "config = {}");
    qv::bindings::registerOgreValueClasses(L);
    qv::entity::initialize(); // the Declaration, Struct and ScriptFunction types
}
