/*
 * Maps struct field types to functions that push an engine object onto the Lua stack, with one
 * separate factory for visual fields, which also take a position, an axis and an angle.
 * installEngineObjectFactories fills these tables. Until it, or a setter, has run for a type,
 * pushing that type throws. Each push call leaves exactly one value above the stack's old top,
 * whatever the factory pushed.
 */
#include "Quivrance/Entity/EngineObjectFactories.h"

#include <map>
#include <stdexcept>

#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Entity/StructFieldType.h"
#include "Quivrance/Resource/CutScene/RTCManager.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#include "Quivrance/Resource/Physics/PhysicsModule.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"
#include "Quivrance/Resource/Sound/Sound.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "Quivrance/Resource/Visual/VisualManager.h"

namespace qv {
namespace entity {

namespace {

std::map<int, EngineObjectFactory>& factories()
{
    // A function-local static is built on its first call, so setters work even when called during
    // other static initialization.
    static std::map<int, EngineObjectFactory> table;
    return table;
}

VisualFactory& visualFactory()
{
    static VisualFactory factory;
    return factory;
}

} // namespace

void setEngineObjectFactory(int fieldType, EngineObjectFactory factory)
{
    // Setting a type again replaces its factory; an empty function stays in the map but counts as
    // missing below.
    factories()[fieldType] = std::move(factory);
}

void setVisualFactory(VisualFactory factory) { visualFactory() = std::move(factory); }

void pushEngineObject(lua_State* L, int fieldType, const std::string& identifier, const std::string& fieldPath)
{
    auto found = factories().find(fieldType);
    if (found == factories().end() || !found->second) {
        throw std::runtime_error("no engine object factory for struct field type " +
                                 std::to_string(fieldType) + " (identifier " + identifier + ")");
    }
    int top = lua_gettop(L);
    found->second(L, identifier, fieldPath);
    // Trims or pads to one value: a factory that pushes nothing yields nil, and extra values are
    // dropped.
    lua_settop(L, top + 1);
}

void pushVisual(lua_State* L, const std::string& templateIdentifier, const std::string& fieldPath,
                const Ogre::Vector3& position, const Ogre::Vector3& axis, float angle)
{
    // An empty std::function means no visual factory was installed.
    if (!visualFactory()) {
        throw std::runtime_error("no visual factory for struct visual field (template " + templateIdentifier +
                                 ")");
    }
    int top = lua_gettop(L);
    visualFactory()(L, templateIdentifier, fieldPath, position, axis, angle);
    lua_settop(L, top + 1);
}

void installEngineObjectFactories()
{
    setVisualFactory([](lua_State* L, const std::string& templateIdentifier, const std::string& fieldPath,
                        const Ogre::Vector3& position, const Ogre::Vector3& axis, float angle) {
        // The instantiated visual is pushed as a handle; the field path and placement are passed
        // on unchanged.
        core::luaPushHandle(
            resource::VisualManager::getInstance()->instantiate(templateIdentifier, fieldPath, position, axis, angle),
            L);
    });
    // Sound fields make a 2D sound from the template; the device opens on first use.
    setEngineObjectFactory(FieldSound, [](lua_State* L, const std::string& identifier, const std::string&) {
        core::luaPushHandle(resource::SoundManager::getInstance()->instanciateSoundFromTemplate(identifier), L);
    });
    // Movie-overlay fields make a new overlay of the template (hidden until shown).
    setEngineObjectFactory(FieldMovieOverlay, [](lua_State* L, const std::string& identifier, const std::string&) {
        core::luaPushHandle(resource::FMoviesManager::instanciateFMovieOverlayFromTemplate(identifier), L);
    });
    // Collision and physical objects, named after the field and its owner.
    setEngineObjectFactory(FieldCollisional, &resource::pushCollisionalForField);
    setEngineObjectFactory(FieldPhysical, &resource::pushPhysicalForField);
    // Cut-scene fields hold the linked cut-scene itself (one per identifier).
    setEngineObjectFactory(FieldRtc, [](lua_State* L, const std::string& identifier, const std::string&) {
        core::luaPushHandle(resource::RTCManager::getInstance()->get(identifier), L);
    });
    // Particle emitter fields: a new emitter named after the field's path.
    setEngineObjectFactory(FieldParticleEmitter, [](lua_State* L, const std::string& identifier,
                                                    const std::string& fieldPath) {
        // The field path is passed on here; the sound, movie-overlay and cut-scene factories
        // ignore it.
        core::luaPushHandle(resource::ParticleEmitterManager::getInstance()->instanciateFromTemplate(identifier, fieldPath), L);
    });
}

} // namespace entity
} // namespace qv
