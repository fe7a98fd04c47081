// A pile of spheres on a floor: one engine frame (world step, contacts
// gathered each sub-step, delivered to a Lua coroutine per sphere) against
// the same scene stepped by bare Bullet with no contact handling.
#include <benchmark/benchmark.h>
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

namespace {

constexpr int kSpheres = 200;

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
    lua_settop(L, 0);
}

void BM_EngineFrame(benchmark::State& state) {
    engineSetUp();
    qv::resource::InteractionsManager& manager = *qv::resource::InteractionsManager::getInstance();
    for (auto _ : state) manager.update(1.0f / 60.0f);
}
BENCHMARK(BM_EngineFrame);

void BM_BareBulletFrame(benchmark::State& state) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btAxisSweep3 broadphase(btVector3(-10000, -10000, -10000), btVector3(10000, 10000, 10000), 1024);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -10, 0));
    btBoxShape floorShape(btVector3(100, 0.5f, 100));
    btSphereShape ballShape(0.5f);
    btRigidBody floor(0, nullptr, &floorShape);
    floor.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
    floor.setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(&floor, 1, 2);
    std::vector<std::unique_ptr<btRigidBody>> balls;
    btVector3 inertia;
    ballShape.calculateLocalInertia(1, inertia);
    for (int i = 1; i <= kSpheres; ++i) {
        balls.push_back(std::make_unique<btRigidBody>(1, nullptr, &ballShape, inertia));
        balls.back()->getWorldTransform().setOrigin(btVector3((i % 20) * 1.2f - 12, 1 + (i / 20) * 1.2f, 0));
        balls.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(balls.back().get(), 2, 3);
    }
    for (auto _ : state) world.stepSimulation(1.0f / 60.0f, 3, 1.0f / 60.0f);
    for (auto& ball : balls) world.removeRigidBody(ball.get());
    world.removeRigidBody(&floor);
}
BENCHMARK(BM_BareBulletFrame);

}  // namespace

BENCHMARK_MAIN();
