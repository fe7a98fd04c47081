#pragma once
// Links decors (resource type 8 "Decor") by identifier: each description
// names a .scene file, loaded under a node of its own in the scene manager
// "default", optionally with one static collision body.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Resource/Decor/Decor.h"
#include "Quivrance/Resource/LinkedResourceManager.h"

#include <string>
#include <vector>

namespace Ogre {
class SceneManager;
}

namespace qv::resource {

// The settings of a decor description.
struct DecorDescription {
    std::string sceneName;
    bool collideable = false;
    int collisionGroup = 0;
    float friction = 0.0f;
    float bounce = 0.0f;

    // Missing elements keep the defaults; text that is not XML is a data
    // error naming source and the place of the XML error, and throws
    // std::runtime_error with the same words (the decor is not linked).
    static DecorDescription parse(const std::string& xml, const std::string& source);
};

class DecorManager : public LinkedResourceManager<DecorManager, Decor> {
public:
    DecorManager();

    // The linked decor, loaded and shown on the first request.
    qv::core::Handle<Decor> get(const std::string& identifier) { return getOrLink(identifier); }
    void unlinkAll() { unlinkUnreferenced(); }

    // Shows or hides every decor entity at once through visibility bit 0 of
    // the scene manager "default".
    void setVisible(bool visible);

    static void registerLuaClass();
    static ResourceType resourceType() { return registryOperations(TypeIds::Decor); }

private:
    qv::core::Handle<Decor> createResource(const std::string& identifier) override;
    void buildBody(Decor& decor, const DecorDescription& description, const std::vector<std::string>& entityNames);

    Ogre::SceneManager* mSceneManager = nullptr;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::DecorManager, "class qv::resource::DecorManager")
