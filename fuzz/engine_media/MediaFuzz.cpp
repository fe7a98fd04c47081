// Fuzz target: meshes and skeletons as the game meets them. Each input is a
// bundle of files (tools/MeshWriters/MediaBundle.h: an options byte, then
// named files) put in a resource location of their own. The first mesh is
// made a visual, through the engine's visual manager and so through every
// check the engine gives OGRE's loading (the file's bytes, its materials,
// its vertex buffers) before OGRE's serializers read it; the other meshes
// are there for its levels of detail to name. Every skeleton is an
// animation bank, added to the visual (its own skeleton is one the mesh
// names), or, in a bundle without a mesh, only linked. Then a few frames of
// each animation state of the entity, one by one and (option) all at once:
// skeletal, pose and morph animation done in software (option: normals as
// well), on the entity and its manual levels of detail; then the entity is
// drawn, animated, from distances that choose each of its levels. OGRE runs
// without a render system, on buffers in memory.
//
// Refusals are the engine's to make: whatever the engine throws for a file
// it refuses is taken as the game takes it; any signal, sanitizer report or
// OGRE assert (Debian's OGRE keeps them: they abort) is a find.
#include <Ogre.h>
#include <OgreTextureManager.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "Quivrance/Resource/Visual/AnimationBank.h"
#include "Quivrance/Resource/Visual/Visual.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "fuzz/common/ScratchStamps.h"
#include "tests/resource/MemoryArchive.h"
#include "tests/support/HeadlessBufferManager.h"
#include "tools/MeshWriters/MediaBundle.h"

namespace {

namespace fs = std::filesystem;

// The options byte (the seed writer, tools/MeshWriters/main.cpp, says the same).
const unsigned char kSoftware = 1, kNormals = 2, kAllAtOnce = 4, kNoLoop = 8;
// Bounds on one input's work: the files it may hold, the animation states played.
const std::size_t kMostFiles = 6;
const std::size_t kMostStates = 8;
const char* const kVisual = "fuzzVisual";
// No camera goes farther than this from the entity.
const float kFarthest = 1e6f;

// OGRE counts a frame once it has rendered it, and an entity applies its
// animation states to its skeleton once a frame counted: without a render
// system, the target counts its frames itself.
class FuzzRoot : public Ogre::Root {
public:
    using Ogre::Root::Root;
    void countFrame() { ++mNextFrame; }
};

FuzzRoot* fuzzRoot = nullptr;
std::string folder;
// The descriptions the visual and the banks are made from.
qvtest::MemoryArchive* archive = nullptr;
Ogre::SceneManager* scene = nullptr;
// The game's view of the entity: where it stands chooses its level of detail.
Ogre::Camera* camera = nullptr;
// With QV_MEDIA_FUZZ_TRACE set, what each run made and refused goes to the
// standard output: how a find is read.
const bool tracing = std::getenv("QV_MEDIA_FUZZ_TRACE") != nullptr;

void trace(const std::string& line) {
    if (tracing) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

void setUp() {
    // The data errors the checks say are not the fuzzer's to read; libFuzzer
    // and the sanitizers write to the error stream by other means.
    std::cerr.rdbuf(nullptr);
    folder = (fs::temp_directory_path() / ("qv-media-fuzz-" + std::to_string(::getpid()))).string();
    fs::create_directories(folder);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
    auto* logs = new Ogre::LogManager();
    logs->createLog("mediaFuzz", true, false, true);
    auto* root = fuzzRoot = new FuzzRoot("", "", "");
    // Buffers kept as the game's render system keeps them: OGRE's default
    // manager hands a later mesh a destroyed mesh's skinning copies.
    new qvtest::HeadlessBufferManager();
    new Ogre::DefaultTextureManager();
    Ogre::MaterialManager::getSingleton().initialise();
    scene = root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
    camera = scene->createCamera("fuzzCamera");
    scene->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::runChunk("config", "config = {}", L);
    lua_settop(L, 0);
    qv::resource::initialize();
    // Closed before the small-object allocator goes at exit, so that the
    // leak check sees what the runs left, not the engine's lifetime state.
    std::atexit([] { qv::core::LuaManager::getInstance()->release(); });
    archive = new qvtest::MemoryArchive();
    qv::resource::ArchiveManager::install(archive);
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder, "FileSystem", "General");
}

bool isMedia(const std::string& name, const char* extension) {
    const std::size_t length = std::strlen(extension);
    return name.size() > length && name.compare(name.size() - length, length, extension) == 0;
}

// Names that stay file names in the folder, and plain text in a description.
bool isPlainName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    });
}

std::vector<qv::tools::BundledFile> mediaFiles(const qv::tools::MediaBundle& bundle) {
    std::vector<qv::tools::BundledFile> files;
    for (const qv::tools::BundledFile& file : bundle.files) {
        if (files.size() == kMostFiles) break;
        if (!isPlainName(file.name) || !(isMedia(file.name, ".mesh") || isMedia(file.name, ".skeleton"))) continue;
        if (std::any_of(files.begin(), files.end(), [&](const auto& kept) { return kept.name == file.name; }))
            continue;
        files.push_back(file);
    }
    return files;
}

// The folder holds the bundle's files alone, stamped for the run, and OGRE knows them.
void placeFiles(const std::vector<qv::tools::BundledFile>& files) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
    for (const qv::tools::BundledFile& file : files)
        std::ofstream(folder + "/" + file.name, std::ios::binary) << file.bytes;
    qvfuzz::stampRun(folder);
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.removeResourceLocation(folder, "General");
    groups.addResourceLocation(folder, "FileSystem", "General");
}

// One frame of the game: OGRE's frame start (the engine's animators), then
// what drawing the entity and its manual levels would update, the frame
// counted as drawn.
void frame(Ogre::Entity* entity) {
    Ogre::FrameEvent event;
    event.timeSinceLastEvent = event.timeSinceLastFrame = 1.0f / 30;
    fuzzRoot->_fireFrameStarted(event);
    if (entity) {
        entity->_updateAnimation();
        for (std::size_t level = 0; level < entity->getNumManualLodLevels(); ++level)
            entity->getManualLodLevel(level)->_updateAnimation();
        entity->getWorldBoundingBox(true);
    }
    fuzzRoot->countFrame();
    fuzzRoot->_fireFrameEnded(event);
}

// The times one state is stepped by: a start, small steps, then past its end.
std::vector<float> stepsFor(const Ogre::AnimationState& state) {
    const float length = state.getLength();
    return {0.0f, 0.1f, 0.4f, length * 0.5f, length + 0.25f};
}

std::vector<Ogre::AnimationState*> statesOf(Ogre::AnimationStateSet* set) {
    std::vector<Ogre::AnimationState*> states;
    if (!set) return states;
    for (const auto& entry : set->getAnimationStates()) {
        if (states.size() == kMostStates) break;
        states.push_back(entry.second);
    }
    return states;
}

// Each state alone, then (option) all at once; one frame at rest first.
template <class Frame>
void playStates(const std::vector<Ogre::AnimationState*>& states, unsigned char options, Frame&& frameOnce) {
    frameOnce();
    for (Ogre::AnimationState* state : states) {
        state->setLoop(!(options & kNoLoop));
        state->setEnabled(true);
        state->setWeight(1);
        for (float step : stepsFor(*state)) {
            state->addTime(step);
            frameOnce();
        }
        state->setEnabled(false);
    }
    if (!(options & kAllAtOnce) || states.empty()) return;
    for (Ogre::AnimationState* state : states) state->setEnabled(true);
    for (int i = 0; i < 3; ++i) {
        for (Ogre::AnimationState* state : states) state->addTime(0.3f);
        frameOnce();
    }
}

void placeCamera(Ogre::Entity* entity, float distance) {
    camera->getParentNode()->setPosition(entity->getParentNode()->_getDerivedPosition() +
                                         Ogre::Vector3(0, 0, distance));
    scene->getRootSceneNode()->_update(true, false);
}

// A distance that chooses each level of detail the entity's mesh has, by
// what its strategy makes of the distance: past each level's value (a
// distance for the distance strategies) however far the bounds reach, and
// a ladder of distances for the levels that other strategies or versions
// measure otherwise. The first distance of each run of one level is kept.
std::vector<float> levelDistances(Ogre::Entity* entity) {
    const Ogre::MeshPtr& mesh = entity->getMesh();
    const Ogre::AxisAlignedBox& box = entity->getWorldBoundingBox(true);
    float reach = std::max(box.isFinite() ? box.getHalfSize().length() : 0.0f, entity->getBoundingRadius());
    if (!std::isfinite(reach) || reach > kFarthest) reach = kFarthest;
    std::vector<float> candidates;
    for (float distance = 0.5f; distance <= kFarthest; distance *= 1.25f) candidates.push_back(distance);
    for (unsigned short level = 1; level < mesh->getNumLodLevels(); ++level) {
        // The value a distance strategy compares is the squared distance.
        const Ogre::MeshLodUsage& usage = mesh->getLodLevel(level);
        for (float value : {usage.userValue, usage.value >= 0 ? std::sqrt(usage.value) : -1.0f})
            if (std::isfinite(value) && value >= 0 && value <= kFarthest) candidates.push_back(value + reach + 1);
    }
    std::sort(candidates.begin(), candidates.end());
    std::vector<float> distances{0.0f};
    placeCamera(entity, 0.0f);
    entity->_notifyCurrentCamera(camera);
    Ogre::ushort chosen = entity->getCurrentLodIndex();
    for (float distance : candidates) {
        placeCamera(entity, distance);
        entity->_notifyCurrentCamera(camera);
        if (entity->getCurrentLodIndex() == chosen) continue;
        chosen = entity->getCurrentLodIndex();
        distances.push_back(distance);
    }
    return distances;
}

class NothingQueued : public Ogre::RenderQueue::RenderableListener {
public:
    bool renderableQueued(Ogre::Renderable*, Ogre::uint8, Ogre::ushort, Ogre::Technique**, Ogre::RenderQueue*) override {
        return false;
    }
};

// The entity drawn from each distance, animated (its first animation state
// playing): what the game's frame does with it, so the level the distance
// chooses is the one updated, animated and queued.
void drawAtDistances(Ogre::Entity* entity, const std::vector<Ogre::AnimationState*>& states) {
    if (!entity->getParentNode()) return;
    // A queue of its own that takes nothing: without a render system no
    // material has a technique to queue a renderable with; what the entity
    // does before it queues them is what counts here.
    Ogre::RenderQueue queue;
    NothingQueued nothingQueued;
    queue.setRenderableListener(&nothingQueued);
    const std::vector<float> distances = levelDistances(entity);
    if (!states.empty()) states.front()->setEnabled(true);
    for (float distance : distances) {
        placeCamera(entity, distance);
        if (!states.empty()) states.front()->addTime(0.2f);
        entity->_notifyCurrentCamera(camera);
        trace("drawn at " + std::to_string(distance) + ": level " + std::to_string(entity->getCurrentLodIndex()));
        entity->_updateRenderQueue(&queue);
        queue.clear();
        fuzzRoot->countFrame();
    }
    if (!states.empty()) states.front()->setEnabled(false);
}

void playVisual(qv::resource::Visual& visual, unsigned char options) {
    Ogre::Entity* entity = visual.entity();
    const bool software = options & kSoftware, normals = options & kNormals;
    if (software) entity->addSoftwareAnimationRequest(normals);
    const std::vector<Ogre::AnimationState*> states = statesOf(entity->getAllAnimationStates());
    trace("visual " + entity->getMesh()->getName() + ": skeleton " +
          (entity->hasSkeleton() ? entity->getSkeleton()->getName() : std::string("none")) + ", " +
          std::to_string(entity->getNumManualLodLevels()) + " manual levels, " + std::to_string(states.size()) +
          " animations");
    playStates(states, options, [&] { frame(entity); });
    drawAtDistances(entity, states);
    if (software) entity->removeSoftwareAnimationRequest(normals);
}

// A skeleton no mesh names: its animations on its own bones, as an entity
// of a mesh naming it would play them.
void playSkeleton(const std::string& name, unsigned char options) {
    Ogre::SkeletonPtr skeleton =
        Ogre::static_pointer_cast<Ogre::Skeleton>(Ogre::SkeletonManager::getSingleton().getResourceByName(name));
    if (!skeleton || !skeleton->isLoaded()) return;
    Ogre::AnimationStateSet states;
    skeleton->_initAnimationState(&states);
    std::vector<Ogre::Affine3> matrices(skeleton->getNumBones());
    trace("skeleton " + name + ": " + std::to_string(states.getAnimationStates().size()) + " animations");
    playStates(statesOf(&states), options, [&] {
        frame(nullptr);
        skeleton->setAnimationState(states);
        if (!matrices.empty()) skeleton->_getBoneMatrices(matrices.data());
    });
}

std::string bankIdentifier(std::size_t index) { return "fuzzBank" + std::to_string(index); }

void run(const std::vector<qv::tools::BundledFile>& files, unsigned char options) {
    std::string mesh;
    std::vector<std::string> skeletons;
    for (const qv::tools::BundledFile& file : files) {
        if (isMedia(file.name, ".skeleton"))
            skeletons.push_back(file.name);
        else if (mesh.empty())
            mesh = file.name;
    }
    archive->remove(kVisual);
    for (std::size_t i = 0; i < kMostFiles; ++i) archive->remove(bankIdentifier(i));
    if (!mesh.empty()) archive->add(kVisual, qv::resource::Visual::kTypeId, "<visual><meshName>" + mesh + "</meshName></visual>");
    for (std::size_t i = 0; i < skeletons.size(); ++i)
        archive->add(bankIdentifier(i), qv::resource::AnimationBank::kTypeId,
                     "<animationBank><skeletonName>" + skeletons[i] + "</skeletonName></animationBank>");

    if (!mesh.empty()) {
        qv::core::Handle<qv::resource::Visual> visual;
        try {
            visual = qv::resource::VisualManager::getInstance()->createVisual(kVisual, kVisual, scene);
        } catch (const std::exception& e) {
            // A mesh the engine refuses.
            trace(std::string("visual refused: ") + e.what());
        }
        if (!visual) return;
        for (std::size_t i = 0; i < skeletons.size(); ++i) {
            try {
                visual->addAnimationBank(bankIdentifier(i));
            } catch (const std::exception& e) {
                // A skeleton the engine refuses, or a mesh without one.
                trace(std::string("bank refused: ") + e.what());
            }
        }
        playVisual(*visual, options);
        return;
    }
    for (std::size_t i = 0; i < skeletons.size(); ++i) {
        try {
            qv::resource::AnimationBankManager::getInstance()->get(bankIdentifier(i));
        } catch (const std::exception& e) {
            trace(std::string("bank refused: ") + e.what());
            continue;
        }
        playSkeleton(skeletons[i], options);
    }
}

// Nothing of a run stays: the visual went with its handle; its template,
// the banks and what OGRE loaded go now. So do the spare copies of vertex
// buffers OGRE keeps for software animation, by the address of the buffer
// copied: the buffer manager without a render system does not track its
// buffers, so copies of buffers that are gone would stay, and a later
// run's buffer made at the same address would be given a copy of another
// size (a render system's manager drops them with their buffer).
void tearDownRun(std::size_t skeletons) {
    qv::resource::VisualManager::getInstance()->unlink(kVisual);
    for (std::size_t i = 0; i < skeletons; ++i) qv::resource::AnimationBankManager::getInstance()->unlink(bankIdentifier(i));
    Ogre::MeshManager::getSingleton().removeAll();
    Ogre::SkeletonManager::getSingleton().removeAll();
    qv::core::forgetReportedLines();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (setUp(), true);
    (void)ready;
    const qv::tools::MediaBundle bundle = qv::tools::unpackBundle(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<qv::tools::BundledFile> files = mediaFiles(bundle);
    placeFiles(files);
    run(files, bundle.options);
    tearDownRun(kMostFiles);
    return 0;
}
