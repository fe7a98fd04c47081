// Collision threads: Lua coroutines parked on an object and resumed with
// the contacts that object made during the frame's physics step.
//
// Delivery leaves the thread's engine reference alone: that reference is the
// registration's, which unregistering, the object's end or the reset gives
// back; releasing it also at a delivery that the thread does not survive
// would give it back twice, and drop a reference another registration of
// the same thread holds. A thread that is neither suspended nor finished
// (it died of an error) gets the five values popped again, as a finished
// one does: left on its stack, they would pile up there at each collision.
#include <algorithm>

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/EndedEventThread.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Resource/Physics/AbstractCollisionable.h"
#include "Quivrance/Resource/Physics/InteractionsWorld.h"

namespace qv::resource {

namespace {
qv::core::LuaManager& luaManager() { return *qv::core::LuaManager::getInstance(); }
}  // namespace

void InteractionsManager::registerCollisionThread(lua_State* thread, AbstractCollisionable& object) {
    if (!thread) return;
    requireWorld().collisionThreads[&object].push_back(thread);
    luaManager().retainThread(thread);
}

void InteractionsManager::unregisterCollisionThread(lua_State* thread, AbstractCollisionable& object) {
    if (!data) return;
    auto found = data->collisionThreads.find(&object);
    if (found == data->collisionThreads.end()) return;
    // One release per registration removed, so a thread registered twice
    // is not kept alive for ever.
    const std::size_t before = found->second.size();
    found->second.remove(thread);
    const std::size_t removed = before - found->second.size();
    if (found->second.empty()) data->collisionThreads.erase(found);
    for (std::size_t i = 0; i < removed; ++i) luaManager().releaseThread(thread);
}

void InteractionsManager::unregisterAllCollisionThreads() {
    if (!data) return;
    while (!data->collisionThreads.empty()) {
        auto first = data->collisionThreads.begin();
        unregisterCollisionThread(first->second.front(), *first->first);
    }
    if (auto* lua = qv::core::LuaManager::peekInstance())
        if (lua_State* L = lua->getMainState()) lua_gc(L, LUA_GCCOLLECT, 0);
}

std::size_t InteractionsManager::collisionThreadCount(const AbstractCollisionable& object) const {
    if (!data) return 0;
    auto found = data->collisionThreads.find(const_cast<AbstractCollisionable*>(&object));
    return found == data->collisionThreads.end() ? 0 : found->second.size();
}

void InteractionsManager::forgetCollisionable(AbstractCollisionable& object) {
    if (!data) return;
    auto found = data->collisionThreads.find(&object);
    if (found != data->collisionThreads.end()) {
        // One release per registration.
        for (lua_State* thread : found->second) luaManager().releaseThread(thread);
        data->collisionThreads.erase(found);
    }
    for (auto it = data->gathered.begin(); it != data->gathered.end();) {
        if (it->first.first == &object || it->first.second == &object)
            it = data->gathered.erase(it);
        else
            ++it;
    }
    if (Gathered* delivering = data->delivering) {
        if (delivering->record.self == &object || delivering->record.other == &object) data->delivering = nullptr;
    }
}

// After every internal sub-step: one record per ordered pair and frame,
// with the contact of the first sub-step that found it.
void InteractionsManager::gatherCollisions() {
    if (!data) return;
    World& w = *data;
    btDispatcher& dispatcher = *w.dispatcher;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        const int points = manifold->getNumContacts();
        if (points == 0) continue;
        int chosen = 0;
        for (int p = 1; p < points; ++p)
            if (manifold->getContactPoint(p).getDistance() > manifold->getContactPoint(chosen).getDistance())
                chosen = p;
        AbstractCollisionable* a = AbstractCollisionable::fromUserPointer(manifold->getBody0()->getUserPointer());
        AbstractCollisionable* b = AbstractCollisionable::fromUserPointer(manifold->getBody1()->getUserPointer());
        if (!a || !b) continue;
        const auto ab = std::make_pair(a, b), ba = std::make_pair(b, a);
        const bool hasAB = w.gathered.count(ab) != 0, hasBA = w.gathered.count(ba) != 0;
        if (hasAB && hasBA) continue;
        const btManifoldPoint& point = manifold->getContactPoint(chosen);
        CollisionRecord record;
        record.distance = point.getDistance();
        record.normal = point.m_normalWorldOnB;
        record.point = point.getPositionWorldOnB();
        auto threadsA = w.collisionThreads.find(a);
        if (threadsA != w.collisionThreads.end() && !hasAB) {
            Gathered& gathered = w.gathered[ab];
            gathered.threads = threadsA->second;
            gathered.record = record;
            gathered.record.self = a;
            gathered.record.other = b;
        }
        auto threadsB = w.collisionThreads.find(b);
        if (threadsB != w.collisionThreads.end() && !hasBA) {
            Gathered& gathered = w.gathered[ba];
            gathered.threads = threadsB->second;
            gathered.record = record;
            gathered.record.self = b;
            gathered.record.other = a;
        }
    }
}

void InteractionsManager::dispatchCollision(Gathered& gathered) {
    qv::core::LuaManager& lua = luaManager();
    const std::list<lua_State*> copy = gathered.threads;
    data->delivering = &gathered;
    for (lua_State* thread : copy) {
        // Null once a resumed thread destroyed one of the two objects.
        if (!data || data->delivering != &gathered) break;
        // A later occurrence of a thread already handled.
        if (std::find(gathered.threads.begin(), gathered.threads.end(), thread) == gathered.threads.end()) continue;
        const CollisionRecord& record = gathered.record;
        // A thread unregistered since the step may be collected already.
        auto registered = data->collisionThreads.find(record.self);
        if (registered == data->collisionThreads.end() ||
            std::find(registered->second.begin(), registered->second.end(), thread) == registered->second.end()) {
            gathered.threads.remove(thread);
            continue;
        }
        lua_checkstack(thread, 8);
        luaPushCollisionable(thread, record.self);
        luaPushCollisionable(thread, record.other);
        lua_pushnumber(thread, record.distance);
        qv::bindings::luaPushValue(thread, Ogre::Vector3(record.normal.x(), record.normal.y(), record.normal.z()));
        qv::bindings::luaPushValue(thread, Ogre::Vector3(record.point.x(), record.point.y(), record.point.z()));
        lua.setCurrentState(thread);
        if (lua_status(thread) == LUA_YIELD) {
            const int result = lua_resume(thread, 5);
            if (result != 0 && result != LUA_YIELD) core::reportScriptErrorOnTop(thread, core::endedEventThread("a collision thread"));
        } else {
            lua_pop(thread, 5);
        }
        gathered.threads.remove(thread);
    }
    if (data) data->delivering = nullptr;
    lua.setCurrentState(lua.getMainState());
}

}  // namespace qv::resource
