/*
 * Connects the physics objects to the resource and Lua systems, and gives the struct system
 * factories that build an object from a named template and push its handle.
 */
#include "Quivrance/Resource/Physics/PhysicsModule.h"

#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/Physics/AbstractCollisionable.h"
#include "Quivrance/Resource/Physics/Collisional.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "Quivrance/Resource/Physics/Physical.h"
#include "Quivrance/Resource/Physics/PhysicalController.h"
#include "Quivrance/Resource/Resource.h"

namespace qv::resource {

// The numeric type ids come from InteractionsManager, which also builds the objects of those types
// from their templates.
void registerPhysicsResourceTypes() {
    Resource::registerType(InteractionsManager::collisionalResourceType(), "Collisional");
    Resource::registerType(InteractionsManager::physicalResourceType(), "Physical");
}

void registerPhysicsLuaClasses() {
    InteractionsManager::registerLuaClass();
    AbstractCollisionable::registerLuaClass();
    Collisional::registerLuaClass();
    Physical::registerLuaClass();
    PhysicalController::registerLuaClass();
}

// The part before the last dot may itself hold dots: "ship.hull.body" gives struct "ship.hull" and
// field "body", while "body" alone gives an empty struct name.
void pushCollisionalForField(lua_State* L, const std::string& identifier, const std::string& fieldPath) {
    const std::size_t dot = fieldPath.rfind('.');
    const std::string structName = dot == std::string::npos ? std::string() : fieldPath.substr(0, dot);
    const std::string fieldName = dot == std::string::npos ? fieldPath : fieldPath.substr(dot + 1);
    qv::core::luaPushHandle(InteractionsManager::instantiateCollisionalFromTemplate(identifier, structName, fieldName),
                            L);
}

void pushPhysicalForField(lua_State* L, const std::string& identifier, const std::string&) {
    qv::core::luaPushHandle(InteractionsManager::instantiatePhysicalFromTemplate(identifier), L);
}

}  // namespace qv::resource
