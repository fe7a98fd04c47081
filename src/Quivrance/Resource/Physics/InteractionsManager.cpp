/*
 * Owns one Bullet dynamics world built from configuration keys, along with its collision groups,
 * ray tests, object membership, statistics and teardown. update steps the world. Bullet then calls
 * tickCallback after each internal sub-step, which gathers contacts into the world's gathered map,
 * and once the step is done update drains that map one record at a time into dispatchCollision.
 * Each manager takes a fresh world id that bodies keep. release tears down everything and resets
 * data, after which most calls return early and requireWorld throws.
 */
#include "Quivrance/Resource/Physics/InteractionsManager.h"

#include <stdexcept>

#include "Quivrance/Core/ConfigKeys.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/MadeAhead.h"
#include "Quivrance/Core/Statistics.h"
#include "Quivrance/Resource/Physics/AbstractCollisionable.h"
#include "Quivrance/Resource/Physics/CollisionMeshBuilder.h"
#include "Quivrance/Resource/Physics/InteractionsWorld.h"

namespace qv::resource {

namespace {

btVector3 toBullet(const Ogre::Vector3& v) { return btVector3(v.x, v.y, v.z); }
Ogre::Vector3 toOgre(const btVector3& v) { return Ogre::Vector3(v.x(), v.y(), v.z()); }

// The world's vectors as their keys' ranges allow (the world box's upper
// corner above its lower one on every axis, so that it has a size).
btVector3 configVector(const char* key) {
    const std::array<float, 3> value = qv::core::configVector(key);
    return btVector3(value[0], value[1], value[2]);
}

// The pools' keys, and a pool's size when its key is not set: the
// configuration made ahead has those sizes.
constexpr const char* kManifoldPoolKey = "bullet_defaultMaxPersistentManifoldPoolSize";
constexpr const char* kAlgorithmPoolKey = "bullet_defaultMaxCollisionAlgorithmPoolSize";

// The key's engine default, truncated to int; it must match the sizes the prepared configuration
// was built with.
int defaultPoolSize(const char* key) { return int(qv::core::engineConfigKey(key).numberDefault); }

btDefaultCollisionConstructionInfo constructionInfo(int manifoldPoolSize, int algorithmPoolSize) {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = manifoldPoolSize;
    info.m_defaultMaxCollisionAlgorithmPoolSize = algorithmPoolSize;
    return info;
}

// A function-local static, so every manager shares one prepared slot; its disposer deletes a
// configuration that nobody took.
qv::core::MadeAhead<btDefaultCollisionConfiguration*>& defaultConfigurationAhead() {
    static qv::core::MadeAhead<btDefaultCollisionConfiguration*> ahead(
        [](btDefaultCollisionConfiguration*& made) { delete made; });
    return ahead;
}

// The configuration made ahead when the sizes are its own, else a new one.
std::unique_ptr<btDefaultCollisionConfiguration> collisionConfiguration(int manifoldPoolSize,
                                                                        int algorithmPoolSize) {
    // take empties the slot, so at most one world reuses the prepared configuration;
    // value_or(nullptr) covers a slot that was never started or is already taken.
    std::unique_ptr<btDefaultCollisionConfiguration> ahead(
        defaultConfigurationAhead().take().value_or(nullptr));
    // When either configured pool size differs from its default, the prepared configuration is
    // deleted as ahead leaves scope and a new one is built with the configured sizes.
    if (ahead && manifoldPoolSize == defaultPoolSize(kManifoldPoolKey) &&
        algorithmPoolSize == defaultPoolSize(kAlgorithmPoolKey))
        return ahead;
    return std::make_unique<btDefaultCollisionConfiguration>(
        constructionInfo(manifoldPoolSize, algorithmPoolSize));
}

}  // namespace

void InteractionsManager::prepareCollisionConfiguration() {
    // This only pays off if it runs before the constructor; otherwise the constructor builds its
    // own configuration.
    defaultConfigurationAhead().start([] {
        return new btDefaultCollisionConfiguration(
            constructionInfo(defaultPoolSize(kManifoldPoolKey), defaultPoolSize(kAlgorithmPoolKey)));
    });
}

InteractionsManager::InteractionsManager() : data(std::make_unique<World>()) {
    // Ids start at 1 and each manager takes the next one, so a body's stored id matches only the
    // manager that made it.
    static std::uint32_t lastWorldId = 0;
    mWorldId = ++lastWorldId;
    World& w = *data;

    // This Bullet makes its own stack; the key is still read (and checked).
    qv::core::configWholeNumber("bullet_defaultStackAllocatorSize");
    const int manifoldPoolSize = qv::core::configWholeNumber("bullet_defaultMaxPersistentManifoldPoolSize");
    const int algorithmPoolSize = qv::core::configWholeNumber("bullet_defaultMaxCollisionAlgorithmPoolSize");
    w.configuration = collisionConfiguration(manifoldPoolSize, algorithmPoolSize);
    w.dispatcher = std::make_unique<btCollisionDispatcher>(w.configuration.get());

    const btVector3 aabbMin = configVector("bullet_worldAabbMin");
    const btVector3 aabbMax = configVector("bullet_worldAabbMax");
    // The 16-bit broadphase counts two edges a handle, plus sentinels, in 16
    // bits: the key's range keeps it from wrapping its counts.
    w.maxProxies = static_cast<unsigned short>(qv::core::configWholeNumber("bullet_maxProxies"));
    // With a null pair cache, btAxisSweep3 makes its own overlapping pair cache.
    w.broadphase = std::make_unique<btAxisSweep3>(aabbMin, aabbMax, w.maxProxies, nullptr);

    w.solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    w.world = std::make_unique<btDiscreteDynamicsWorld>(w.dispatcher.get(), w.broadphase.get(), w.solver.get(),
                                                        w.configuration.get());
    w.world->setGravity(configVector("bullet_gravity"));
    // No user info is passed, so tickCallback finds the manager through peekInstance.
    w.world->setInternalTickCallback(&InteractionsManager::tickCallback, nullptr);

    // Group i gets the single bit 1 << i (group 3 has 8), and every mask starts at 0, so no group
    // collides with anything until a declaration.
    for (int i = 0; i < kGroupCount; ++i) {
        w.groups[i].group = static_cast<std::uint16_t>(1u << i);
        w.groups[i].mask = 0;
    }
}

InteractionsManager::~InteractionsManager() {
    if (data) release();
}

InteractionsManager* InteractionsManager::ofWorld(std::uint32_t id) {
    InteractionsManager* manager = peekInstance();
    // Null when there is no manager, when it was released, or when the id belongs to an earlier
    // world.
    return manager && manager->data && manager->mWorldId == id ? manager : nullptr;
}

InteractionsManager::World& InteractionsManager::requireWorld() const {
    if (!data) throw std::runtime_error("the physics world was released");
    return *data;
}

btDiscreteDynamicsWorld* InteractionsManager::world() const { return data ? data->world.get() : nullptr; }

void InteractionsManager::update(float dt) {
    mLastSubSteps = 0;
    // The sub-step count is reset first so it reads 0 after a skipped call; !(dt > 0) also rejects
    // NaN.
    if (mPaused || !(dt > 0.0f) || !data) return;
    // Bullet banks time in fixed steps: a dt of twice kFixedTimeStep gives two sub-steps (up to
    // kMaxSubSteps) and two tick callbacks, and a dt under one step may give 0.
    mLastSubSteps = data->world->stepSimulation(dt, kMaxSubSteps, kFixedTimeStep);
    // Without a sub-step no tick callback ran, so nothing new was gathered.
    if (mLastSubSteps == 0) return;
    // Each record leaves the map before its threads run, so whatever they
    // do to the map (destroying objects included) cannot upset the walk.
    while (data && !data->gathered.empty()) {
        auto first = data->gathered.begin();
        Gathered gathered = std::move(first->second);
        data->gathered.erase(first);
        dispatchCollision(gathered);
    }
}

// Gravity is along y only: setGravity(9.8) sets (0, -9.8, 0) and getGravity then returns 9.8. Any
// x or z given by bullet_gravity is lost.
void InteractionsManager::setGravity(float g) { requireWorld().world->setGravity(btVector3(0, -g, 0)); }

float InteractionsManager::getGravity() const { return -requireWorld().world->getGravity().y(); }

// gDeactivationTime is Bullet's global, so this affects every world, not only this one.
void InteractionsManager::setDeactivationTime(float seconds) { gDeactivationTime = seconds; }

float InteractionsManager::getDeactivationTime() { return gDeactivationTime; }

// ---- groups -----------------------------------------------------------------

CollisionGroup* InteractionsManager::getCollisionGroup(int index) {
    // Cast to unsigned, a negative index becomes huge, so -1 and kGroupCount both fail the same
    // comparison.
    if (static_cast<unsigned>(index) >= unsigned(kGroupCount)) return nullptr;
    return &requireWorld().groups[index];
}

// The broadphase only weighs a pair when the two boxes start to overlap, so
// a new filter on a proxy would leave pairs already overlapping as they were
// (still colliding after removeCollision, never colliding after a
// declaration). Each member goes out and back in with the new filter.
void InteractionsManager::refreshMembers(CollisionGroup& group) {
    btDiscreteDynamicsWorld& world = *requireWorld().world;
    for (btCollisionObject* member : group.members) {
        // Members outside the world are skipped; they take the group's current filter when
        // addCollisionable adds them.
        if (!member->getBroadphaseHandle()) continue;
        btRigidBody* body = btRigidBody::upcast(member);
        if (!body) continue;
        // The activation state, DISABLE_DEACTIVATION as addCollisionable set it, is restored after
        // the body goes back in.
        const int activation = body->getActivationState();
        world.removeRigidBody(body);
        world.addRigidBody(body, group.group, group.mask);
        body->forceActivationState(activation);
    }
}

void InteractionsManager::setSelfCollision(CollisionGroup& group, bool collide) {
    if (collide)
        group.mask |= group.group;
    else
        group.mask &= static_cast<std::uint16_t>(~group.group);
    refreshMembers(group);
}

// Bullet lets a pair collide only when each object's group bit is in the other's mask, so both
// masks change. With bits 1 and 4, a.mask gains 4 and b.mask gains 1.
void InteractionsManager::declareCollision(CollisionGroup& a, CollisionGroup& b) {
    a.mask |= b.group;
    b.mask |= a.group;
    refreshMembers(a);
    refreshMembers(b);
}

// Clears the bits: removing a pair that was never declared leaves it apart
// (flipping them would make it collide).
void InteractionsManager::removeCollision(CollisionGroup& a, CollisionGroup& b) {
    a.mask &= static_cast<std::uint16_t>(~b.group);
    b.mask &= static_cast<std::uint16_t>(~a.group);
    refreshMembers(a);
    refreshMembers(b);
}

// Afterwards no group collides with any other group, nor with itself.
void InteractionsManager::clearCollisionMasks() {
    for (CollisionGroup& group : requireWorld().groups) {
        group.mask = 0;
        refreshMembers(group);
    }
}

// ---- ray test ---------------------------------------------------------------

InteractionsManager::RayHit InteractionsManager::rayCollisionTest(const Ogre::Vector3& from, const Ogre::Vector3& to,
                                                                  const CollisionGroup& group) {
    RayHit result;
    const btVector3 start = toBullet(from), end = toBullet(to);
    btCollisionWorld::ClosestRayResultCallback callback(start, end);
    callback.m_closestHitFraction = 1.0f;
    // The ray is filtered as a member of the group would be, so it hits only objects the group
    // collides with.
    callback.m_collisionFilterGroup = group.group;
    callback.m_collisionFilterMask = group.mask;
    requireWorld().world->rayTest(start, end, callback);
    if (!callback.hasHit()) return result;
    result.hit = true;
    result.point = toOgre(callback.m_hitPointWorld);
    btVector3 normal = callback.m_hitNormalWorld;
    // A near-zero normal is left as it is rather than divided by its tiny length.
    if (normal.length2() > 1e-8f) normal.normalize();
    result.normal = toOgre(normal);
    result.object = AbstractCollisionable::fromUserPointer(callback.m_collisionObject->getUserPointer());
    return result;
}

// ---- objects in the world ---------------------------------------------------

void InteractionsManager::addCollisionable(AbstractCollisionable& object) {
    World& w = requireWorld();
    btRigidBody* body = object.getBody();
    // A body that already has a broadphase handle is in the world, so enabling twice does nothing.
    if (!body || body->getBroadphaseHandle()) return;
    CollisionGroup* group = object.getGroup();
    if (!group) throw std::runtime_error("a collision object without a collision group cannot join the world");
    // The sweep-and-prune broadphase has a fixed number of handles; one more
    // would corrupt it.
    if (w.broadphase->getNumHandles() >= w.maxProxies) {
        throw std::runtime_error("the physics world is full: bullet_maxProxies (" + std::to_string(w.maxProxies) +
                                 ") objects are already in it");
    }
    // A body that never sleeps keeps being tested for contacts while it stands still.
    body->setActivationState(DISABLE_DEACTIVATION);
    // The member set lets refreshMembers re-add each body when the group's filter changes.
    group->members.insert(body);
    w.world->addRigidBody(body, group->group, group->mask);
}

void InteractionsManager::removeCollisionable(AbstractCollisionable& object) {
    if (!data) return;
    btRigidBody* body = object.getBody();
    // A body not in the world is left alone, so disabling twice does nothing.
    if (!body || !body->getBroadphaseHandle()) return;
    data->world->removeRigidBody(body);
    if (CollisionGroup* group = object.getGroup()) group->members.erase(body);
}

// ---- statistics and release -------------------------------------------------

void InteractionsManager::notify(qv::core::Statistics& statistics) {
    if (!data) return;
    World& w = *data;
    qv::core::Statistics::Entry& root = statistics.child("Quivrance");
    // Objects alive per template: its shape's uses beyond the template's own.
    auto objects = [this](btCollisionShape* shape) {
        // With three uses, two objects are alive; the guard keeps a zero count from wrapping the
        // unsigned subtraction.
        const std::uint32_t uses = shapeUseCount(shape);
        return uses > 0 ? uses - 1 : 0;
    };
    std::uint32_t collisionals = 0, physicals = 0;
    for (const auto& entry : w.collisionalTemplates) collisionals += objects(entry.second.shape);
    for (const auto& entry : w.physicalTemplates) physicals += objects(entry.second.shape);
    root.child("Collisional templates").setValue(std::uint32_t(w.collisionalTemplates.size()));
    root.child("Collisionals").setValue(collisionals);
    root.child("Physical templates").setValue(std::uint32_t(w.physicalTemplates.size()));
    root.child("Physicals").setValue(physicals);
    root.child("Active bullet objects").setValue(std::uint32_t(w.world->getNumCollisionObjects()));
    qv::core::Statistics::Entry& identifiers = statistics.child("Identifier");
    // These are raw use counts, including the template's own. A collisional and a physical
    // template with the same identifier share one entry, and the physical one is written last.
    for (const auto& entry : w.collisionalTemplates)
        identifiers.child(entry.first).setValue(shapeUseCount(entry.second.shape));
    for (const auto& entry : w.physicalTemplates)
        identifiers.child(entry.first).setValue(shapeUseCount(entry.second.shape));
}

bool InteractionsManager::release() {
    if (!data) return true;
    // Thread references are given back first, while the map still names the objects they were
    // registered on.
    unregisterAllCollisionThreads();
    World& w = *data;
    // Objects that outlive the world must find their bodies outside it.
    for (int i = w.world->getNumConstraints() - 1; i >= 0; --i) w.world->removeConstraint(w.world->getConstraint(i));
    btCollisionObjectArray& objects = w.world->getCollisionObjectArray();
    while (objects.size() > 0) w.world->removeCollisionObject(objects[objects.size() - 1]);
    for (auto& entry : w.collisionalTemplates) {
        if (entry.second.shape) {
            // With the count forced to 1, this single call releases the shape as its last use.
            // Live objects still counted uses, but their destructors find ofWorld null and skip
            // releaseShape.
            w.shapeUseCounts[entry.second.shape] = 1;
            releaseShape(entry.second.shape);
        }
    }
    for (auto& entry : w.physicalTemplates) {
        if (entry.second.shape) {
            w.shapeUseCounts[entry.second.shape] = 1;
            releaseShape(entry.second.shape);
        }
    }
    w.collisionalTemplates.clear();
    w.physicalTemplates.clear();
    for (CollisionGroup& group : w.groups) group.members.clear();
    // The world goes first because it uses the solver, broadphase, dispatcher and configuration;
    // the dispatcher, in turn, goes before the configuration it was built on.
    w.world.reset();
    w.solver.reset();
    w.broadphase.reset();
    w.dispatcher.reset();
    w.configuration.reset();
    // Once data is null, ofWorld returns null for this id and requireWorld throws.
    data.reset();
    return true;
}

void InteractionsManager::tickCallback(btDynamicsWorld*, float) {
    if (InteractionsManager* manager = peekInstance()) manager->gatherCollisions();
}

}  // namespace qv::resource
