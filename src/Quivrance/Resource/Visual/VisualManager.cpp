/*
 * Loads visual templates from their descriptions, builds visuals from them in OGRE's scene, and
 * advances every visual's animator once per frame. createResource reads the template's mesh name
 * and loads that mesh with this manager installed as OGRE's mesh-serializer listener, so
 * processMaterialName checks and loads each material as the mesh names it. createVisual makes the
 * entity and node, tags the entity with an EngineUserObject and appends the visual's animator to
 * mAnimators. advance, run from frameStarted, walks that list. Because what the animators run may
 * add or remove visuals, removals during a walk only null their slot, and orphaned animators are
 * deleted only after the walk.
 */
#include "Quivrance/Resource/Visual/VisualManager.h"

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/Checks/MeshMaterialCheck.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DescriptionSource.h"
#include "Quivrance/Resource/MeshAvailability.h"
#include "Quivrance/Resource/Visual/Animator.h"
#include "Quivrance/Resource/Visual/UserObject.h"

#include <Ogre.h>
#include <tinyxml.h>

#include <algorithm>
#include <stdexcept>

namespace qv::resource {

using qv::core::Handle;

namespace {

// One bit serves as both the visibility flag and the light mask of every visual's entity.
// setVisible toggles the same bit in the scene manager's mask, so all visuals hide or show
// together.
constexpr std::uint32_t kVisualFlag = 2;

// The text of <visual><meshName>; empty when missing or without text.
std::string readMeshName(const std::string& xml, const std::string& source) {
    TiXmlDocument document;
    qv::core::parseXml(document, xml, source);
    // On a parse error the template keeps an empty mesh name, and createResource then loads no
    // mesh.
    if (document.Error()) {
        qv::core::reportDataError(source, qv::core::xmlErrorText(document) + "; the template has no mesh");
        return std::string();
    }
    // Only the first <visual> root and its first <meshName> child are read.
    TiXmlElement* root = document.FirstChildElement("visual");
    TiXmlElement* element = root ? root->FirstChildElement("meshName") : nullptr;
    const char* text = element ? element->GetText() : nullptr;
    return text ? std::string(text) : std::string();
}

// Puts the previous mesh-serializer listener back however the load ends.
class ListenerSwap {
public:
    explicit ListenerSwap(Ogre::MeshSerializerListener* listener)
        : mPrevious(Ogre::MeshManager::getSingleton().getListener()) {
        Ogre::MeshManager::getSingleton().setListener(listener);
    }
    // Also runs during stack unwinding, so a mesh load that throws still restores the listener.
    ~ListenerSwap() { Ogre::MeshManager::getSingleton().setListener(mPrevious); }

private:
    Ogre::MeshSerializerListener* mPrevious;
};

int luaSetVisible(lua_State* L) {
    // Argument 1 is read before the stack is cleared.
    bool visible = lua_toboolean(L, 1);
    lua_settop(L, 0);
    VisualManager::getInstance()->setVisible(visible);
    return 0;
}

int luaInstantiate(lua_State* L) {
    std::string identifier = qv::core::luaToString(L, 1);
    std::string name = qv::core::luaToString(L, 2);
    // Arguments in order: identifier, name, position, rotation axis, then angle at 5.
    Ogre::Vector3 position = qv::bindings::luaToOgrePosition(L, 3);
    Ogre::Vector3 axis = qv::bindings::luaToOgreVector3(L, 4);
    double angle = qv::core::luaCheckedFloat(L, 5);
    lua_settop(L, 0);
    qv::core::luaPushHandle(VisualManager::getInstance()->instantiate(identifier, name, position, axis, angle), L);
    return 1;
}

}  // namespace

VisualManager::VisualManager() : LinkedResourceManager(Figures{"Visual templates", "Visuals"}) {
    // Relies on a scene manager named "default" existing by this time. Registering as a frame
    // listener makes frameStarted run each frame until release removes it.
    mSceneManager = Ogre::Root::getSingleton().getSceneManager("default");
    Ogre::Root::getSingleton().addFrameListener(this);
}

// Animators orphaned after the last advance are deleted here.
VisualManager::~VisualManager() { deleteOrphans(); }

Handle<Visual::Template> VisualManager::createResource(const std::string& identifier) {
    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    Handle<Visual::Template> visualTemplate(new Visual::Template());
    // Linked before its mesh loads: a mesh OGRE refuses leaves the template
    // linked with its mesh name.
    table().enter(identifier, visualTemplate);
    // For any other format, the template is linked with an empty mesh name.
    if (ArchiveManager::formatOf(Visual::kTypeId) == FORMAT_XML) {
        const std::string source = descriptionSource("visual", identifier, *stream);
        std::string meshName = readMeshName(stream->readAll(), source);
        if (!meshName.empty()) {
            visualTemplate->meshName = meshName;
            // Said in the game's words, naming the description that asked,
            // rather than as OGRE's lookup in its resource groups.
            if (!meshIsAvailable(meshName))
                throw std::runtime_error(source + ": its mesh " + meshName + " is not in the game's data");
            // While the mesh loads, OGRE calls processMaterialName on this manager for each
            // material name.
            ListenerSwap swap(this);
            Ogre::MeshManager::getSingleton().load(meshName, Ogre::RGN_AUTODETECT);
        }
    }
    return visualTemplate;
}

void VisualManager::processMaterialName(Ogre::Mesh* mesh, Ogre::String* name) {
    qv::loader::checkMeshMaterial(*mesh, *name);
    // getByName gives a null pointer for an unknown name, and nothing then loads. load(false)
    // loads in the foreground, so the material is ready before the entity is made.
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(*name, Ogre::RGN_AUTODETECT);
    if (material) material->load(false);
}

Handle<Visual> VisualManager::createVisual(const std::string& templateIdentifier, const std::string& name,
                                           Ogre::SceneManager* sceneManager) {
    // A name already in use returns the existing visual, marked as shared, without using
    // templateIdentifier.
    if (sceneManager->hasEntity(name)) {
        const EngineUserObject* user = engineUserObject(sceneManager->getEntity(name));
        // The entity must carry a user object of the visual type with a non-null object. Any other
        // entity of that name is an error.
        if (!user || user->typeId != Visual::kTypeId || !user->object)
            throw std::runtime_error("VisualManager::createVisual: an entity named '" + name +
                                     "' exists and is not a visual");
        auto* visual = static_cast<Visual*>(user->object);
        visual->setSharedByName(true);
        return Handle<Visual>(visual);
    }

    Handle<Visual::Template> visualTemplate = loadTemplate(templateIdentifier);
    // The handle owns the half-built visual: when OGRE refuses the entity or
    // the node, releasing it removes what was already made.
    Handle<Visual> visual(new Visual(visualTemplate));
    Ogre::Entity* entity = sceneManager->createEntity(name, visualTemplate->meshName);
    visual->setEntity(sceneManager, entity);
    entity->setCastShadows(false);
    // Cumulative blending adds the animation states' effects on the skeleton instead of averaging
    // them by weight.
    if (entity->hasSkeleton()) entity->getSkeleton()->setBlendMode(Ogre::ANIMBLEND_CUMULATIVE);
    // The user object points back at the visual; the name lookup above depends on it.
    setEngineUserObject(entity, EngineUserObject{Visual::kTypeId, Visual::typeName(), visual.get()});
    entity->setVisibilityFlags(kVisualFlag);
    entity->setLightMask(kVisualFlag);

    Ogre::SceneNode* node = sceneManager->getRootSceneNode()->createChildSceneNode(
        name, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    visual->setNode(node);
    node->attachObject(entity);
    // Appending to the walked list and flagging the schedule go together; removeAnimator does the
    // same on removal.
    mAnimators.push_back(visual->animator());
    Animator::scheduleChanged();
    return visual;
}

Handle<Visual> VisualManager::instantiate(const std::string& templateIdentifier, const std::string& name,
                                          const Ogre::Vector3& position, const Ogre::Vector3& axis, double angle) {
    Handle<Visual> visual = createVisual(templateIdentifier, name, mSceneManager);
    Ogre::Node* holder = visual->holderNode();
    // Placement uses the holder node, even for a visual shared by name. Its local position is
    // zeroed, then it is moved by position in world space.
    holder->setPosition(Ogre::Vector3::ZERO);
    holder->translate(position, Ogre::Node::TS_WORLD);
    visual->setRotationInWorld(axis, angle);
    // The starting placement becomes the visual's first saved one.
    visual->saveTranslationAndRotation();
    return visual;
}

void VisualManager::unlinkAll() {
    // Animators are killed before templates are unlinked.
    forEachAnimator([](Animator& animator) { animator.kill(); });
    unlinkUnreferenced();
}

template <class F>
void VisualManager::forEachAnimator(F&& apply, size_t from) {
    // What the animators run (Lua actions, released handles) may create or
    // destroy visuals meanwhile: removed entries are nulled and dropped after
    // the walk, appended ones are reached in this same walk.
    const bool nested = mAdvancing;
    mAdvancing = true;
    // The size is read again on each pass, so animators appended mid-walk are reached.
    for (size_t i = from; i < mAnimators.size(); ++i) {
        // The animators lie apart in memory: ask for the next ones early.
        if (i + 4 < mAnimators.size())
            __builtin_prefetch(mAnimators[i + 4]);
        if (Animator* animator = mAnimators[i]) apply(*animator);
    }
    mAdvancing = nested;
    if (!nested && mAnimatorRemoved) {
        mAnimatorRemoved = false;
        mAnimators.erase(std::remove(mAnimators.begin(), mAnimators.end(), nullptr), mAnimators.end());
    }
}

void VisualManager::setVisible(bool visible) {
    std::uint32_t mask = mSceneManager->getVisibilityMask();
    mSceneManager->setVisibilityMask(visible ? (mask | kVisualFlag) : (mask & ~kVisualFlag));
}

bool VisualManager::frameStarted(const Ogre::FrameEvent& event) {
    advance(event.timeSinceLastFrame);
    return true;
}

void VisualManager::advance(double t) {
    // A paused or near-zero step skips everything, including orphan deletion. A step over half a
    // second becomes one thirtieth: a 2.0 s stall advances 0.0333 s.
    if (mPaused || t < 1e-9) return;
    if (t > 0.5) t = 1.0 / 30.0;
    // The flat walk first; where an animator's commands changed the list
    // or any animator, the rest goes one by one. An advance from inside an
    // animator's update goes one by one throughout.
    size_t from = 0;
    // The schedule runs from the start and returns the index where the one-by-one walk resumes. A
    // nested advance skips it, leaving from at 0.
    if (!mAdvancing) {
        mAdvancing = true;
        from = mSchedule.run(mAnimators, t);
        mAdvancing = false;
    }
    forEachAnimator([t](Animator& animator) { animator.update(t); }, from);
    // Orphans die only here, after the walk, so no animator is deleted while its own update is
    // still running.
    deleteOrphans();
}

void VisualManager::removeAnimator(Animator* animator) {
    if (!animator) return;
    auto found = std::find(mAnimators.begin(), mAnimators.end(), animator);
    if (found == mAnimators.end()) return;
    Animator::scheduleChanged();
    // Erasing mid-walk would shift later animators below the walk's index and skip one. Nulling
    // keeps positions, and forEachAnimator compacts afterwards.
    if (mAdvancing) {
        *found = nullptr;
        mAnimatorRemoved = true;
    } else {
        mAnimators.erase(found);
    }
}

void VisualManager::adoptOrphanedAnimator(Animator* animator) { mOrphans.push_back(animator); }

void VisualManager::deleteOrphans() {
    std::vector<Animator*> orphans;
    // Swapping first means that animators orphaned while these are deleted go into a fresh
    // mOrphans, not into the vector being iterated.
    orphans.swap(mOrphans);
    for (Animator* animator : orphans) delete animator;
}

size_t VisualManager::animatorCount() const {
    // Slots nulled during a walk are not counted.
    return size_t(std::count_if(mAnimators.begin(), mAnimators.end(), [](Animator* a) { return a != nullptr; }));
}

bool VisualManager::release() {
    // Root may already be gone at release; the frame listener is removed only if it still exists.
    if (Ogre::Root* root = Ogre::Root::getSingletonPtr()) root->removeFrameListener(this);
    return LinkedResourceManager::release();
}

void VisualManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<VisualManager>(), "VisualManager");
    registrar.method<&luaSetVisible>("setVisible");
    registrar.method<&luaInstantiate>("_instantiate");
    registrar.publish();
}

}  // namespace qv::resource
