#pragma once
// The world data of the interactions manager, shared by its source files.
#include <array>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include <btBulletDynamicsCommon.h>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"

namespace qv::resource {

// What a contact gives the threads of one of the two objects.
struct CollisionRecord {
    AbstractCollisionable* self = nullptr;
    AbstractCollisionable* other = nullptr;
    float distance = 0.0f;
    btVector3 normal{0, 0, 0};
    btVector3 point{0, 0, 0};
};

struct InteractionsManager::Gathered {
    std::list<lua_State*> threads;
    CollisionRecord record;
};

struct InteractionsManager::World {
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btAxisSweep3> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::array<CollisionGroup, kGroupCount> groups;
    std::unordered_map<std::string, CollisionalTemplate> collisionalTemplates;
    std::unordered_map<std::string, PhysicalTemplate> physicalTemplates;
    std::map<btCollisionShape*, std::uint32_t> shapeUseCounts;
    std::map<AbstractCollisionable*, std::list<lua_State*>> collisionThreads;
    std::map<std::pair<AbstractCollisionable*, AbstractCollisionable*>, Gathered> gathered;
    unsigned short maxProxies = 1024;
    // The record being delivered; an object destroyed by a resumed thread
    // clears it so the remaining threads are not handed a dead object.
    Gathered* delivering = nullptr;
};

}  // namespace qv::resource
