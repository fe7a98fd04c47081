#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <OGRE/OgreVector.h>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/Physics/CollisionGroup.h"
#include "Quivrance/Resource/Physics/PhysicsTemplates.h"
#include "Quivrance/Resource/Resource.h"

class btCollisionShape;
class btDiscreteDynamicsWorld;
class btDynamicsWorld;

namespace qv::resource {

class AbstractCollisionable;
class Collisional;
class Physical;

// Owns the game's one Bullet dynamics world and what scripts use to make
// objects interact in it: the sixteen collision groups and their masks, the
// collisional and physical templates, ray tests and the collision threads
// woken by contacts. Stepped once per frame by the game loop.
class InteractionsManager : public qv::core::Manager<InteractionsManager> {
public:
    using CollisionGroup = qv::resource::CollisionGroup;
    static constexpr int kGroupCount = 16;
    static constexpr float kFixedTimeStep = 1.0f / 60.0f;
    static constexpr int kMaxSubSteps = 3;

    // Builds the world from the `config` keys (a present non-number integer
    // key raises the Lua error of the integer getter).
    InteractionsManager();
    ~InteractionsManager() override;
    // Starts building a collision configuration of the default pool sizes
    // on a thread of its own (its pools are megabytes of memory to touch);
    // the next manager whose keys ask for those sizes takes it instead of
    // building one.
    static void prepareCollisionConfiguration();

    void notify(qv::core::Statistics& statistics) override;
    // Unregisters every collision thread, frees the templates' shapes and
    // the world; objects still alive are left outside any world.
    bool release() override;

    // ---- the world ----
    // One frame: nothing while paused or for dt <= 0; otherwise fixed
    // sub-steps of 1/60 s (at most three), then the gathered contacts are
    // handed to their Lua threads.
    void update(float dt);
    void setPaused(bool paused) { mPaused = paused; }
    bool isPaused() const { return mPaused; }
    btDiscreteDynamicsWorld* world() const;
    // Each world gets a new id; objects remember theirs, so one that outlives
    // its world never touches the next one.
    std::uint32_t worldId() const { return mWorldId; }
    // The manager when it still holds the world of that id, else null.
    static InteractionsManager* ofWorld(std::uint32_t id);
    // Number of internal sub-steps run by the last update (tests, statistics).
    int lastSubStepCount() const { return mLastSubSteps; }

    void setGravity(float g);
    float getGravity() const;
    static void setDeactivationTime(float seconds);
    static float getDeactivationTime();

    // ---- groups ----
    // Null outside 0..15.
    CollisionGroup* getCollisionGroup(int index);
    void setSelfCollision(CollisionGroup& group, bool collide);
    void declareCollision(CollisionGroup& a, CollisionGroup& b);
    void removeCollision(CollisionGroup& a, CollisionGroup& b);
    // The game reset clears every group's mask.
    void clearCollisionMasks();

    struct RayHit {
        bool hit = false;
        Ogre::Vector3 point = Ogre::Vector3::ZERO;
        Ogre::Vector3 normal = Ogre::Vector3::ZERO;
        AbstractCollisionable* object = nullptr;
    };
    RayHit rayCollisionTest(const Ogre::Vector3& from, const Ogre::Vector3& to, const CollisionGroup& group);

    // ---- objects ----
    static qv::core::Handle<Collisional> instantiateCollisionalFromTemplate(const std::string& identifier,
                                                                           const std::string& parentStructName,
                                                                           const std::string& parentFieldName);
    static qv::core::Handle<Physical> instantiatePhysicalFromTemplate(const std::string& identifier);
    // Puts the object's body into the world with its group's filter; refused
    // with std::runtime_error when the broadphase has no free handle left.
    void addCollisionable(AbstractCollisionable& object);
    void removeCollisionable(AbstractCollisionable& object);
    // Called by an object's destructor: drops its collision threads and any
    // contact gathered for it this frame.
    void forgetCollisionable(AbstractCollisionable& object);

    // ---- templates ----
    CollisionalTemplate& getCollisionalTemplate(const std::string& identifier);
    PhysicalTemplate& getPhysicalTemplate(const std::string& identifier);
    void unlinkCollisionalTemplate(const std::string& identifier);
    void unlinkPhysicalTemplate(const std::string& identifier);
    void unlinkUnreferenced();
    std::vector<std::string> linkedCollisionalTemplateIdentifiers() const;
    std::vector<std::string> linkedPhysicalTemplateIdentifiers() const;
    void addShapeUse(btCollisionShape* shape);
    void releaseShape(btCollisionShape* shape);
    std::uint32_t shapeUseCount(btCollisionShape* shape) const;
    static ResourceType collisionalResourceType();
    static ResourceType physicalResourceType();

    // ---- collision threads ----
    void registerCollisionThread(lua_State* thread, AbstractCollisionable& object);
    void unregisterCollisionThread(lua_State* thread, AbstractCollisionable& object);
    void unregisterAllCollisionThreads();
    std::size_t collisionThreadCount(const AbstractCollisionable& object) const;

    // The class table `InteractionsManager` and the collision groups' metatable.
    static void registerLuaClass();

private:
    struct World;
    struct Gathered;

    static void tickCallback(btDynamicsWorld* world, float timeStep);
    void gatherCollisions();
    void dispatchCollision(Gathered& gathered);
    void refreshMembers(CollisionGroup& group);
    World& requireWorld() const;
    template <class Table>
    void unlinkTemplate(Table& table, const std::string& identifier);

    std::unique_ptr<World> data;
    bool mPaused = false;
    std::uint32_t mWorldId = 0;
    int mLastSubSteps = 0;
};

// Pushes the group as a one-pointer userdata with the groups' metatable, or
// nil for null; the group of argument index (null for anything else).
void luaPushCollisionGroup(lua_State* L, CollisionGroup* group);
CollisionGroup* luaToCollisionGroup(lua_State* L, int index);

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::InteractionsManager, "class qv::resource::InteractionsManager")
