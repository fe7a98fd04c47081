/*
 * Gathers the visual resources' registration into two calls: one pairs each manager's resource
 * type with a name in Resource's registry, the other has each class, cameras and post-processing
 * included, register itself with Lua.
 */
#include "Quivrance/Resource/Visual/VisualModule.h"

#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/Effects/PostFXManager.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/Visual/AnimationBank.h"
#include "Quivrance/Resource/Visual/Animator.h"
#include "Quivrance/Resource/Visual/Visual.h"
#include "Quivrance/Resource/Visual/VisualManager.h"

namespace qv::resource {

void registerVisualResourceTypes() {
    // Each manager supplies its own type and operations through resourceType(); the string is only
    // the name registered beside it.
    Resource::registerType(VisualManager::resourceType(), "Visual");
    Resource::registerType(AnimationBankManager::resourceType(), "AnimationBank");
}

void registerVisualLuaClasses() {
    VisualManager::registerLuaClass();
    Visual::registerLuaClass();
    Animator::registerLuaClass();
    AnimationBankManager::registerLuaClass();
    CameraManager::registerLuaClass();
    Camera::registerLuaClass();
    PostFXManager::registerLuaClass();
}

}  // namespace qv::resource
