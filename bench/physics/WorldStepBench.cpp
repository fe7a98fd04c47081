// A pile of spheres on a floor: engine frames (world step, contacts gathered
// each sub-step, delivered to a Lua coroutine per sphere) against bare Bullet
// stepping a copy of the engine's own world, alternately.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "Quivrance/Resource/Physics/PhysicsModule.h"
#include "tests/resource/MemoryArchive.h"
#include "bench/common/PairedRuns.h"

namespace {

// Spliced into the Lua loop, which sets x = (i % 20) * 1.2 - 12 and y = 1 + floor(i / 20) * 1.2.
// Sphere 25 starts at (-6, 2.2); the 200 spheres stand in 11 rows, the first of 19 and the last of
// 1.
constexpr int kSpheres = 200;

// The static flag makes repeated calls no-ops. Bindings and the archive come before the chunk,
// because the chunk instantiates both templates by name and calls the bound classes.
void engineSetUp() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::bindings::registerOgreValueClasses(L);
    qv::resource::registerPhysicsLuaClasses();
    auto* archive = new qvtest::MemoryArchive();
    archive->add("floor", 9, "<collisionalTemplate><shapeType>box</shapeType><x>200</x><y>1</y><z>200</z>"
                             "<group>0</group></collisionalTemplate>");
    archive->add("ball", 10, "<physicalTemplate><radius>0.5</radius><group>1</group></physicalTemplate>");
    qv::resource::ArchiveManager::install(archive);
    // Groups 0 and 1 collide, as do spheres among themselves. Each coroutine is resumed once so it
    // waits at its yield; each later resume counts one contact into hits.
    qv::core::runChunk("setup", R"(
        local I = InteractionsManager
        I.declareCollision(I.getCollisionGroup(0), I.getCollisionGroup(1))
        I.setSelfCollision(I.getCollisionGroup(1), true)
        floor = I.instantiateCollisionalFromTemplate('floor', '', '') floor:enable()
        balls, hits = {}, 0
        for i = 1, )" + std::to_string(kSpheres) + R"( do
            local b = I.instantiatePhysicalFromTemplate('ball')
            local c = b:disableAndGetController()
            c:setTranslationInWorld3f((i % 20) * 1.2 - 12, 1 + math.floor(i / 20) * 1.2, 0)
            b:enable()
            local co = coroutine.create(function() while true do coroutine.yield() hits = hits + 1 end end)
            coroutine.resume(co)
            I.registerCollisionThread(co, b)
            balls[i] = b
        end
    )", L);
    // Empties whatever runChunk left on the main state's stack.
    lua_settop(L, 0);
}

// A bare Bullet world holding a copy of every body of the engine's world:
// same configuration, broadphase, gravity and solver, the same shapes
// (shared), masses, inertia, transforms, flags, activation, materials and
// collision filters. Only the engine's contact handling is missing.
struct BareWorld {
    // Members are built in declaration order: the configuration first, from poolSizes, then the
    // dispatcher and the world that take its address.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btAxisSweep3 broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    // Declared after world, so the bodies are freed before the world itself is destroyed.
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    // Sets both of Bullet's per-world pools, contact manifolds and collision algorithms, to 4096
    // entries.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 4096;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
        return info;
    }

    // The sweep-and-prune broadphase spans ±10000 on each axis with 1024 handles; the floor and
    // 200 spheres need 201. The copy is a snapshot of the engine's bodies as they stand when
    // constructed.
    explicit BareWorld(btDiscreteDynamicsWorld& engine)
        : configuration(poolSizes()),
          broadphase(btVector3(-10000, -10000, -10000), btVector3(10000, 10000, 10000), 1024) {
        world.setGravity(engine.getGravity());
        const btCollisionObjectArray& objects = engine.getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) {
            const btRigidBody* source = btRigidBody::upcast(objects[i]);
            // Collision objects that are not rigid bodies are skipped.
            if (!source)
                continue;
            const btScalar inverseMass = source->getInvMass();
            const btVector3 inverseInertia = source->getInvInertiaDiagLocal();
            // Turns inverse mass and inertia back into mass and inertia: inverse mass 0.5 gives
            // mass 2, and the floor's zero gives mass 0, which Bullet treats as static.
            auto invert = [](btScalar v) { return v != 0 ? 1 / v : btScalar(0); };
            // The shape is the engine's own object, shared rather than copied. With no motion
            // state, the body starts from m_startWorldTransform.
            btRigidBody::btRigidBodyConstructionInfo info(
                invert(inverseMass), nullptr, const_cast<btCollisionShape*>(source->getCollisionShape()),
                btVector3(invert(inverseInertia.x()), invert(inverseInertia.y()), invert(inverseInertia.z())));
            info.m_startWorldTransform = source->getWorldTransform();
            info.m_friction = source->getFriction();
            info.m_restitution = source->getRestitution();
            info.m_linearDamping = source->getLinearDamping();
            info.m_angularDamping = source->getAngularDamping();
            info.m_linearSleepingThreshold = source->getLinearSleepingThreshold();
            info.m_angularSleepingThreshold = source->getAngularSleepingThreshold();
            bodies.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody& body = *bodies.back();
            // Flags, velocities and activation state are set after construction, because the
            // construction info does not carry them. Forcing the state keeps sleeping bodies
            // asleep.
            body.setCollisionFlags(source->getCollisionFlags());
            body.setLinearVelocity(source->getLinearVelocity());
            body.setAngularVelocity(source->getAngularVelocity());
            body.forceActivationState(source->getActivationState());
            const btBroadphaseProxy* proxy = source->getBroadphaseHandle();
            // The group and mask are read from the engine body's broadphase handle, so every
            // copied body must already be in the engine's world.
            world.addRigidBody(&body, proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
        }
    }
    // Bodies leave the world before they are freed, since the world outlives the vector.
    ~BareWorld() {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
};

}  // namespace

// engineSetUp must come before BareWorld, which copies the world the setup filled. From then on,
// each side steps its own pile.
int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "engine physics frame against bare Bullet on a copy of the same world");
    engineSetUp();
    qv::resource::InteractionsManager& manager = *qv::resource::InteractionsManager::getInstance();
    BareWorld bare(*manager.world());
    // 30 frames of 1/60 s, half a simulated second per run.
    constexpr int framesPerRun = 30;
    runs.compare("200 spheres on a floor, world step",
                 [&] {
                     for (int i = 0; i < framesPerRun; ++i)
                         manager.update(1.0f / 60.0f);
                 },
                 [&] {
                     for (int i = 0; i < framesPerRun; ++i)
                         bare.world.stepSimulation(1.0f / 60.0f, 3, 1.0f / 60.0f);
                 },
                 qvbench::Clock::ThreadCpu);
    runs.note(std::to_string(framesPerRun) + " frames a run; the engine also delivers contacts to a coroutine per sphere");
    return runs.finish();
}
