#pragma once
// Visuals made by hand in a scene without render system (cube meshes, one
// with a two-bone skeleton), the tie classes registered, Lua helpers.
#include <string>

#include <OGRE/OgreVector.h>

#include "PhysicsTestEnvironment.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/Visual/Visual.h"

namespace Ogre {
class SceneManager;
}

namespace tiestest {

Ogre::SceneManager* scene();
Ogre::SceneManager* otherScene();

// "cube" has no skeleton; "rigged" has bones "root" and "hand" (hand 2 units
// above root along +Y).
qv::core::Handle<qv::resource::Visual> makeVisual(const std::string& name, const std::string& mesh,
                                                  const Ogre::Vector3& position,
                                                  Ogre::SceneManager* in = nullptr);
// Stores the visual as T[name] in Lua.
void expose(const std::string& name, const qv::core::Handle<qv::resource::Visual>& visual);

class TiesTest : public physicstest::PhysicsTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Formats used by the chunks: v(vector) "x y z", with three decimals.
constexpr const char* kLuaHelpers =
    "function v(x) return string.format('%.3f %.3f %.3f', x.x + 0, x.y + 0, x.z + 0) end ";

}  // namespace tiestest
