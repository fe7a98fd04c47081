#pragma once
// Animation banks: named OGRE skeletons whose animations visuals borrow by
// linking the skeleton to their own skeleton instance. The manager links banks
// by identifier from their XML descriptions and loads their skeletons.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/LinkedResourceManager.h"

#include <string>

namespace qv::resource {

class AnimationBank : public qv::core::ReferenceCounted<AnimationBank>, public ResourceAlloc {
public:
    static constexpr TypeId kTypeId = TypeIds::AnimationBank;

    std::string skeletonName() const { return mSkeletonName; }
    void setSkeletonName(const std::string& name) { mSkeletonName = name; }

private:
    std::string mSkeletonName;
};

class AnimationBankManager : public LinkedResourceManager<AnimationBankManager, AnimationBank> {
public:
    AnimationBankManager() : LinkedResourceManager(Figures{"Animation banks"}) {}

    qv::core::Handle<AnimationBank> get(const std::string& identifier) { return getOrLink(identifier); }
    void unlinkAll() { unlinkUnreferenced(); }

    static void registerLuaClass();
    // Resource type 17 "AnimationBank" with this manager's operations.
    static ResourceType resourceType() { return registryOperations(TypeIds::AnimationBank); }

private:
    qv::core::Handle<AnimationBank> createResource(const std::string& identifier) override;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::AnimationBank, "class qv::resource::AnimationBank")
QV_LUA_TYPENAME(qv::resource::AnimationBankManager, "class qv::resource::AnimationBankManager")
