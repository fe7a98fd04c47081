#pragma once
// Animation banks: named OGRE skeletons whose animations visuals borrow by
// linking the skeleton to their own skeleton instance. The manager links banks
// by identifier from their XML descriptions and loads their skeletons.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/Resource.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace qv::resource {

class AnimationBank : public qv::core::ReferenceCounted<AnimationBank>, public ResourceAlloc {
public:
    static constexpr std::uint16_t kTypeId = 17;

    std::string skeletonName() const { return mSkeletonName; }
    void setSkeletonName(const std::string& name) { mSkeletonName = name; }

private:
    std::string mSkeletonName;
};

class AnimationBankManager : public qv::core::Manager<AnimationBankManager> {
public:
    qv::core::Handle<AnimationBank> get(const std::string& identifier);
    void unlink(const std::string& identifier);
    void unlinkAll();
    std::vector<std::string> linkedIdentifiers() const;
    bool isLinked(const std::string& identifier) const { return mBanks.count(identifier) != 0; }

    void notify(qv::core::Statistics& statistics) override;
    bool release() override;

    static void registerLuaClass();
    // Resource type 17 "AnimationBank" with this manager's operations.
    static ResourceType resourceType();

private:
    std::unordered_map<std::string, qv::core::Handle<AnimationBank>> mBanks;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::AnimationBank, "class qv::resource::AnimationBank")
QV_LUA_TYPENAME(qv::resource::AnimationBankManager, "class qv::resource::AnimationBankManager")
