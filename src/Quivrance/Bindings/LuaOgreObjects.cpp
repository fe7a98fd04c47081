/*
 * Wraps OGRE object pointers as tagged Lua userdata that remember how to find their object again,
 * and checks them before each use. Each push stores, beside the raw pointer and class name, the
 * owner and key that locate the object: scene manager and object name, render target and z-order,
 * or material with technique, pass and unit indices. luaCheckObjectRef first tests the class
 * against the wanted one along a fixed table of base classes, then looks the object up again
 * through its owner and raises a Lua error if the pointer no longer matches. Unnamed scene nodes
 * have no key, so a listener instead clears a shared flag when OGRE destroys them.
 */
#include "Quivrance/Bindings/LuaOgreObjects.h"

#include <Ogre.h>
#include <Overlay/OgreOverlayManager.h>

#include <cstring>

#include "Quivrance/Core/LuaArgumentErrors.h"
#include "Quivrance/Core/LuaUserdata.h"
#include <unordered_map>

namespace qv::bindings {
namespace {

// Metatable given to object userdata whose class table does not exist (the
// OGRE classes were not registered): it only frees the reference.
const char* const kBareObjectMeta = "qv.bindings.OgreObject";

// Base classes of the bound classes, for the "is a" test of arguments.
const char* baseOf(const char* typeName) {
    // Only these links exist; a class missing here has no base and matches only itself. Example: a
    // Camera reaches MovableObject through Frustum in two steps.
    static const std::unordered_map<std::string, const char*> bases = {
        {"class Ogre::Frustum", "class Ogre::MovableObject"},
        {"class Ogre::Camera", "class Ogre::Frustum"},
        {"class Ogre::Light", "class Ogre::MovableObject"},
        {"class Ogre::Entity", "class Ogre::MovableObject"},
        {"class Ogre::SceneNode", "class Ogre::Node"},
    };
    auto it = bases.find(typeName);
    return it == bases.end() ? nullptr : it->second;
}

// Walks from the pushed class up its bases until one equals the wanted name or the chain ends;
// strcmp compares text, so equal names from different literals still match.
bool isA(const char* pushed, const char* wanted) {
    for (const char* t = pushed; t; t = baseOf(t))
        if (std::strcmp(t, wanted) == 0) return true;
    return false;
}

// One kind for every OGRE object reference: the reference itself records
// the object's class, checked against the wanted one by isA.
const char* const kObjectRefKind = "qv.bindings.OgreObjectRef";

LuaObjectRef* toRef(lua_State* L, int index) {
    return qv::core::luaToTaggedValue<LuaObjectRef>(L, index, kObjectRefKind);
}

// Runs as __gc, which Lua calls with the userdata at index 1; destroying the reference releases
// the material pointer and life flag it holds.
int collectRef(lua_State* L) {
    qv::core::luaDestroyTaggedValue<LuaObjectRef>(L, 1, kObjectRefKind);
    return 0;
}

// Leaves the new reference on top of the stack. Its metatable is the class table registered under
// the exact type name when one exists; otherwise a shared bare metatable, given only __gc on first
// creation, so the reference is still freed but has no methods.
LuaObjectRef* newRef(lua_State* L, void* object, const char* typeName) {
    auto* ref = qv::core::luaNewTaggedValue<LuaObjectRef>(L, kObjectRefKind);
    ref->object = object;
    ref->typeName = typeName;
    lua_getfield(L, LUA_REGISTRYINDEX, typeName);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        if (luaL_newmetatable(L, kBareObjectMeta)) {
            lua_pushcfunction(L, &collectRef);
            lua_setfield(L, -2, "__gc");
        }
    }
    lua_setmetatable(L, -2);
    return ref;
}

// Scene nodes without a name cannot be looked up again, so their destruction
// is observed instead. A node has one listener slot: ours forwards to the one
// that was there before.
class NodeLifeTracker : public Ogre::Node::Listener {
public:
    // One tracker for the whole process, so every tracked node shares the same listener object and
    // map.
    static NodeLifeTracker& instance() {
        static NodeLifeTracker tracker;
        return tracker;
    }

    // Returns the existing flag when the node is tracked and our listener is still installed;
    // otherwise records whatever listener the node had and takes its slot, so a second push of the
    // same node gets the same flag.
    std::shared_ptr<bool> track(Ogre::Node* node) {
        auto it = mNodes.find(node);
        if (it != mNodes.end() && node->getListener() == this) return it->second.alive;
        Entry entry{std::make_shared<bool>(true), node->getListener()};
        node->setListener(this);
        mNodes[node] = entry;
        return entry.alive;
    }

    void nodeUpdated(const Ogre::Node* node) override {
        if (auto* previous = previousOf(node)) previous->nodeUpdated(node);
    }
    void nodeDestroyed(const Ogre::Node* node) override {
        auto it = mNodes.find(const_cast<Ogre::Node*>(node));
        if (it == mNodes.end()) return;
        // The entry is copied first because erase destroys it; the flag is cleared before
        // forwarding, so every reference holding it sees the node as dead.
        Entry entry = it->second;
        mNodes.erase(it);
        *entry.alive = false;
        if (entry.previous) entry.previous->nodeDestroyed(node);
    }
    void nodeAttached(const Ogre::Node* node) override {
        if (auto* previous = previousOf(node)) previous->nodeAttached(node);
    }
    void nodeDetached(const Ogre::Node* node) override {
        if (auto* previous = previousOf(node)) previous->nodeDetached(node);
    }

private:
    struct Entry {
        std::shared_ptr<bool> alive;
        Ogre::Node::Listener* previous;
    };
    // A node not in the map yields no previous listener, so forwarding stops there.
    Ogre::Node::Listener* previousOf(const Ogre::Node* node) {
        auto it = mNodes.find(const_cast<Ogre::Node*>(node));
        return it == mNodes.end() ? nullptr : it->second.previous;
    }
    std::unordered_map<Ogre::Node*, Entry> mNodes;
};

// Holds only while Root exists and its managers map still gives the stored name the same pointer,
// so a destroyed manager, or another one now under that name, counts as gone.
bool sceneManagerAlive(const LuaObjectRef& ref) {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root || !ref.sceneManager) return false;
    const auto& managers = root->getSceneManagers();
    auto it = managers.find(ref.sceneManagerName);
    return it != managers.end() && it->second == ref.sceneManager;
}

// Indices are range-checked first, so a material that lost techniques or passes yields null
// instead of an out-of-range access.
Ogre::Technique* techniqueOf(const LuaObjectRef& ref) {
    if (!ref.material || ref.technique >= ref.material->getNumTechniques()) return nullptr;
    return ref.material->getTechnique(ref.technique);
}
Ogre::Pass* passOf(const LuaObjectRef& ref) {
    Ogre::Technique* t = techniqueOf(ref);
    return t && ref.pass < t->getNumPasses() ? t->getPass(ref.pass) : nullptr;
}

// Finds the object again from what the push stored and compares pointers. MovableObject and Node
// use isA so subclasses such as Camera or SceneNode take those branches; the other classes compare
// the exact name.
bool alive(const LuaObjectRef& ref) {
    const std::string type = ref.typeName;
    if (isA(ref.typeName, "class Ogre::MovableObject")) {
        return sceneManagerAlive(ref) && ref.sceneManager->hasMovableObject(ref.name, ref.movableType) &&
               ref.sceneManager->getMovableObject(ref.name, ref.movableType) == ref.object;
    }
    if (isA(ref.typeName, "class Ogre::Node")) {
        if (!sceneManagerAlive(ref)) return false;
        // Tracked nodes rely on the listener flag; untracked ones are looked up again by name.
        if (ref.alive) return *ref.alive;
        return ref.sceneManager->hasSceneNode(ref.name) && ref.sceneManager->getSceneNode(ref.name) == ref.object;
    }
    if (type == "class Ogre::SceneManager") return sceneManagerAlive(ref);
    if (type == "class Ogre::Root") return Ogre::Root::getSingletonPtr() == ref.object;
    if (type == "class Ogre::Timer") {
        Ogre::Root* root = Ogre::Root::getSingletonPtr();
        return root && root->getTimer() == ref.object;
    }
    if (type == "class Ogre::Viewport") {
        Ogre::Root* root = Ogre::Root::getSingletonPtr();
        Ogre::RenderSystem* rs = root ? root->getRenderSystem() : nullptr;
        Ogre::RenderTarget* target = rs ? rs->getRenderTarget(ref.targetName) : nullptr;
        return target && target->hasViewportWithZOrder(ref.zOrder) &&
               target->getViewportByZOrder(ref.zOrder) == ref.object;
    }
    if (type == "class Ogre::OverlayManager") return Ogre::OverlayManager::getSingletonPtr() == ref.object;
    // The reference holds a MaterialPtr, so the material stays referenced; this only rejects a
    // handle lookup that found nothing.
    if (type == "class Ogre::Material") return bool(ref.material);
    if (type == "class Ogre::Technique") return techniqueOf(ref) == ref.object;
    if (type == "class Ogre::Pass") return passOf(ref) == ref.object;
    if (type == "class Ogre::TextureUnitState") {
        Ogre::Pass* p = passOf(ref);
        return p && ref.unit < p->getNumTextureUnitStates() && p->getTextureUnitState(ref.unit) == ref.object;
    }
    return true;  // frame statistics, overlays: nothing to look up
}

// Fetches the manager's counted pointer by handle, giving the reference its own hold on the
// material.
Ogre::MaterialPtr materialPtr(Ogre::Material* material) {
    return Ogre::static_pointer_cast<Ogre::Material>(
        Ogre::MaterialManager::getSingleton().getByHandle(material->getHandle()));
}

}  // namespace

int luaCollectObjectRef(lua_State* L) { return collectRef(L); }

// An object without a manager leaves sceneManager null, which alive then reports as dead.
void luaPushObject(lua_State* L, Ogre::MovableObject* object, const char* typeName) {
    LuaObjectRef* ref = newRef(L, object, typeName);
    ref->sceneManager = object->_getManager();
    if (ref->sceneManager) ref->sceneManagerName = ref->sceneManager->getName();
    ref->name = object->getName();
    ref->movableType = object->getMovableType();
}

void luaPushObject(lua_State* L, Ogre::SceneNode* node, const char* typeName) {
    LuaObjectRef* ref = newRef(L, node, typeName);
    ref->sceneManager = node->getCreator();
    if (ref->sceneManager) ref->sceneManagerName = ref->sceneManager->getName();
    ref->name = node->getName();
    // Tracking is needed only when the name cannot find this node back: an empty name, no creator,
    // or a name now resolving to a different node.
    if (ref->name.empty() || !ref->sceneManager || !ref->sceneManager->hasSceneNode(ref->name) ||
        ref->sceneManager->getSceneNode(ref->name) != node)
        ref->alive = NodeLifeTracker::instance().track(node);
}

void luaPushObject(lua_State* L, Ogre::SceneManager* manager, const char* typeName) {
    LuaObjectRef* ref = newRef(L, manager, typeName);
    ref->sceneManager = manager;
    ref->sceneManagerName = manager->getName();
}

void luaPushObject(lua_State* L, Ogre::Root* root, const char* typeName) { newRef(L, root, typeName); }
void luaPushObject(lua_State* L, Ogre::Timer* timer, const char* typeName) { newRef(L, timer, typeName); }

void luaPushObject(lua_State* L, Ogre::Viewport* viewport, const char* typeName) {
    LuaObjectRef* ref = newRef(L, viewport, typeName);
    // Without a target the name stays empty, and alive cannot find the viewport.
    if (viewport->getTarget()) ref->targetName = viewport->getTarget()->getName();
    ref->zOrder = viewport->getZOrder();
}

void luaPushObject(lua_State* L, Ogre::OverlayManager* manager, const char* typeName) {
    newRef(L, manager, typeName);
}
void luaPushObject(lua_State* L, Ogre::Overlay* overlay, const char* typeName) { newRef(L, overlay, typeName); }
void luaPushObject(lua_State* L, Ogre::OverlayElement* element, const char* typeName) {
    newRef(L, element, typeName);
}

void luaPushObject(lua_State* L, Ogre::Material* material, const char* typeName) {
    LuaObjectRef* ref = newRef(L, material, typeName);
    ref->material = materialPtr(material);
}

void luaPushObject(lua_State* L, Ogre::Technique* technique, const char* typeName) {
    LuaObjectRef* ref = newRef(L, technique, typeName);
    Ogre::Material* material = technique->getParent();
    ref->material = materialPtr(material);
    // alive looks the technique up again at this index and compares pointers, so a technique moved
    // to another index counts as destroyed.
    for (unsigned short i = 0; i < material->getNumTechniques(); ++i)
        if (material->getTechnique(i) == technique) ref->technique = i;
}

void luaPushObject(lua_State* L, Ogre::Pass* pass, const char* typeName) {
    LuaObjectRef* ref = newRef(L, pass, typeName);
    Ogre::Technique* technique = pass->getParent();
    Ogre::Material* material = technique->getParent();
    ref->material = materialPtr(material);
    for (unsigned short i = 0; i < material->getNumTechniques(); ++i)
        if (material->getTechnique(i) == technique) ref->technique = i;
    ref->pass = pass->getIndex();
}

void luaPushObject(lua_State* L, Ogre::TextureUnitState* unit, const char* typeName) {
    LuaObjectRef* ref = newRef(L, unit, typeName);
    Ogre::Pass* pass = unit->getParent();
    Ogre::Technique* technique = pass->getParent();
    Ogre::Material* material = technique->getParent();
    ref->material = materialPtr(material);
    for (unsigned short i = 0; i < material->getNumTechniques(); ++i)
        if (material->getTechnique(i) == technique) ref->technique = i;
    ref->pass = pass->getIndex();
    // Pass and unit indices are stored the same way, and alive re-checks each level through
    // passOf.
    ref->unit = pass->getTextureUnitStateIndex(unit);
}

void luaPushObject(lua_State* L, Ogre::RenderTarget::FrameStats* stats, const char* typeName) {
    newRef(L, stats, typeName);
}

LuaObjectRef& luaCheckObjectRef(lua_State* L, int index, const char* typeName) {
    LuaObjectRef* ref = toRef(L, index);
    // The class test accepts subclasses through isA, so a Camera passes where MovableObject is
    // wanted.
    if (!ref || !ref->typeName || !isA(ref->typeName, typeName)) qv::core::luaArgumentTypeError(L, index, typeName);
    // luaL_error does not return, so a reference whose object is gone never reaches the caller.
    if (!alive(*ref)) luaL_error(L, "%s used after OGRE destroyed it", ref->typeName);
    return *ref;
}

}  // namespace qv::bindings
