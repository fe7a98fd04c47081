/*
 * Builds the shared ties test world once per process: the "default" and "tiesOther" scene
 * managers, the Visual and TieManager Lua classes, a "cube" mesh and a "rigged" mesh bound to a
 * two-bone skeleton. scene() and otherScene() make sure that world exists before returning a
 * manager. makeVisual hangs a new entity on a new child of a scene's root and wraps both in a
 * Visual, and expose puts the handle into the Lua table T. TiesTest::SetUp gives each test a fresh
 * T, the alias TM and the helper v(), and TearDown forces a full Lua collection after the base
 * teardown.
 */
#include "TiesTestEnvironment.h"

#include <OGRE/OgreBone.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreSkeleton.h>
#include <OGRE/OgreSkeletonManager.h>

#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/Ties/TieManager.h"

using qv::core::Handle;
using qv::resource::Visual;

namespace tiestest {

namespace {

void ensureTiesEnvironment() {
    // The flag is set before any work, so later calls return at once and the second scene manager,
    // the meshes and the skeleton are made only once.
    static bool ready = false;
    if (ready) return;
    ready = true;
    physicstest::ensureEnvironment();
    Ogre::Root& root = Ogre::Root::getSingleton();
    // "default": the emitter manager places its emitters' nodes there.
    if (!root.hasSceneManager("default"))
        root.createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
    root.createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "tiesOther");
    Visual::registerLuaClass();
    qv::resource::TieManager::registerLuaClass();

    physicstest::makeMesh("cube", {}, {physicstest::cube(1.0f, false)});
    // The skeleton is built by hand: "hand" is a child of "root" placed 2 units up +Y.
    // setBindingPose records that pose before the "rigged" mesh is bound to the skeleton.
    Ogre::SkeletonPtr skeleton = Ogre::SkeletonManager::getSingleton().create("rigged.skeleton", "General", true);
    Ogre::Bone* rootBone = skeleton->createBone("root");
    Ogre::Bone* hand = skeleton->createBone("hand");
    rootBone->addChild(hand);
    hand->setPosition(0, 2, 0);
    skeleton->setBindingPose();
    Ogre::MeshPtr rigged = physicstest::makeMesh("rigged", {}, {physicstest::cube(0.5f, false)});
    rigged->_notifySkeleton(skeleton);
}

}  // namespace

Ogre::SceneManager* scene() {
    ensureTiesEnvironment();
    return Ogre::Root::getSingleton().getSceneManager("default");
}

Ogre::SceneManager* otherScene() {
    ensureTiesEnvironment();
    return Ogre::Root::getSingleton().getSceneManager("tiesOther");
}

Handle<Visual> makeVisual(const std::string& name, const std::string& mesh, const Ogre::Vector3& position,
                          Ogre::SceneManager* in) {
    Ogre::SceneManager* manager = in ? in : scene();
    Handle<Visual> visual(new Visual(Handle<Visual::Template>(new Visual::Template())));
    Ogre::Entity* entity = manager->createEntity(name, mesh);
    // The name is used for both the entity and the node, so it can be live only once per scene
    // manager at a time; tests reuse a name only after the earlier visual has been collected.
    Ogre::SceneNode* node = manager->getRootSceneNode()->createChildSceneNode(name, position);
    node->attachObject(entity);
    visual->setEntity(manager, entity);
    visual->setNode(node);
    return visual;
}

// Pushes T, then the handle; lua_setfield pops the handle into T[name], and the final pop removes
// T, leaving the stack as it was.
void expose(const std::string& name, const Handle<Visual>& visual) {
    lua_State* L = physicstest::lua();
    lua_getglobal(L, "T");
    qv::core::luaPushHandle(visual, L);
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 1);
}

void TiesTest::SetUp() {
    physicstest::PhysicsTest::SetUp();
    ensureTiesEnvironment();
    // Each test starts with an empty T, so handles from an earlier test can't be reached from Lua.
    physicstest::run(std::string("T = {} TM = TieManager ") + kLuaHelpers);
}

void TiesTest::TearDown() {
    physicstest::PhysicsTest::TearDown();
    // The collection runs after the base teardown and frees the ties and visuals still referenced
    // only from Lua.
    lua_gc(physicstest::lua(), LUA_GCCOLLECT, 0);
}

}  // namespace tiestest
