#include "Quivrance/Resource/ResourceModule.h"

#include <OGRE/OgreRoot.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "OgreChanges/AlphaSortListener.h"
#include "OgreChanges/GlslArraySizes.h"
#include "OgreChanges/RefusedScripts.h"
#include "OgreChanges/SearchOrderListener.h"
#include "OgreChanges/VertexBlendCheck.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Loader/Checks/CompositorLayerCheck.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/Checks/MaterialTextureCheck.h"
#include "Quivrance/Loader/Checks/MeshMaterialCheck.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "Quivrance/Loader/Checks/ScriptTextCheck.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/Package.h"
#include "Quivrance/Resource/PackageManager.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/CutScene/RTC.h"
#include "Quivrance/Resource/CutScene/RTCManager.h"
#include "Quivrance/Resource/Decor/Decor.h"
#include "Quivrance/Resource/Decor/DecorManager.h"
#include "Quivrance/Resource/Effects/PostFXManager.h"
#include "Quivrance/Resource/FMovies/FMovie.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#include "Quivrance/Resource/FMovies/SubtitlesManager.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"
#include "Quivrance/Resource/Physics/AbstractCollisionable.h"
#include "Quivrance/Resource/Physics/Collisional.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "Quivrance/Resource/Physics/Physical.h"
#include "Quivrance/Resource/Physics/PhysicalController.h"
#include "Quivrance/Resource/Sound/Dialog.h"
#include "Quivrance/Resource/Sound/PlayList.h"
#include "Quivrance/Resource/Sound/Sound.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "Quivrance/Resource/Splines/SplineManager.h"
#include "Quivrance/Resource/Ties/TieManager.h"
#include "Quivrance/Resource/Visual/AnimationBank.h"
#include "Quivrance/Resource/Visual/Animator.h"
#include "Quivrance/Resource/Visual/Visual.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "Quivrance/Resource/Video/PlayerManager.h"
#include "Quivrance/Resource/Video/Video.h"
#include "Quivrance/Resource/Video/VideoManager.h"

namespace qv::resource {

namespace {
short initialized = 0;
int globalsDepth = 0;  // the resource layer's place among the globals layers

// The resource types of this layer, in registration order. A manager not
// built yet has no row; its issue adds the row here, in this order:
// "Visual" 3, "Package" 5, "Spline" 13, "Decor" 8, "Collisional" 9,
// "Physical" 10, "FMovieOverlay" 14, "RTC" 11, "ParticleEmitter" 15,
// "AnimationBank" 17, "MusicPlayList" 18, "Sound" 16, "Dialog" 19, "Video" 20.
struct TypeRow {
    const char* name;
    ResourceType (*operations)();
};

const TypeRow typeRows[] = {
    {"Visual", &VisualManager::resourceType},
    {"Package", &PackageManager::resourceType},
    {"Spline", &SplineManager::resourceType},
    {"Decor", &DecorManager::resourceType},
    {"Collisional", &InteractionsManager::collisionalResourceType},
    {"Physical", &InteractionsManager::physicalResourceType},
    {"FMovieOverlay", &FMoviesManager::resourceType},
    {"RTC", &RTCManager::resourceType},
    {"ParticleEmitter", &ParticleEmitterManager::resourceType},
    {"AnimationBank", &AnimationBankManager::resourceType},
    {"MusicPlayList", &SoundManager::playListResourceType},
    {"Sound", &SoundManager::soundResourceType},
    {"Dialog", &SoundManager::dialogResourceType},
    {"Video", &VideoManager::resourceType},
};

// The Lua classes of this layer, in registration order; later issues add
// theirs (Visual, VisualManager, Animator, Camera, ..., SubtitlesManager).
void (*const luaClassRegistrars[])() = {
    &ArchiveManager::registerLuaClass,
    &Resource::registerLuaClass,
    &Visual::registerLuaClass,
    &VisualManager::registerLuaClass,
    &Package::registerLuaClass,  // Package and PackageManager
    &Animator::registerLuaClass,
    &Camera::registerLuaClass,
    &CameraManager::registerLuaClass,
    &RTC::registerLuaClass,
    &RTCManager::registerLuaClass,
    &InteractionsManager::registerLuaClass,
    &AbstractCollisionable::registerLuaClass,
    &Decor::registerLuaClass,  // after its base class
    &DecorManager::registerLuaClass,
    &Collisional::registerLuaClass,
    &Physical::registerLuaClass,
    &PhysicalController::registerLuaClass,
    &SplineManager::registerLuaClass,  // SplineManager and Spline
    &FMovie::registerLuaClass,
    &FMovieOverlay::registerLuaClass,  // after its base class
    &FMoviesManager::registerLuaClass,
    &ParticleEmitterManager::registerLuaClass,
    &ParticleEmitter::registerLuaClass,
    &AnimationBankManager::registerLuaClass,
    &PlayerManager::registerLuaClass,
    &PostFXManager::registerLuaClass,
    &SoundManager::registerLuaClass,
    &Sound::registerLuaClass,
    &Dialog::registerLuaClass,
    &PlayList::registerLuaClass,
    &Video::registerLuaClass,
    &VideoManager::registerLuaClass,
    &TieManager::registerLuaClass,  // TieManager and Tie; installs the tie cutter
    &SubtitlesManager::registerLuaClass,
};

void installOgreChanges() {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root) return;
    installArchiveFactories();
    qv::ogre::installSearchOrder();
    qv::ogre::installVertexBlendCheck();
    qv::loader::installMediaStreamCheck();
    qv::loader::installMaterialTextureCheck();
    qv::loader::installMeshMaterialCheck();
    // Before any resource group is initialised, which compiles the scripts.
    qv::loader::installScriptCompilerReport();
    qv::ogre::installRefusedScripts(&qv::core::reportDataError);
    // After the media's check: the scripts' takes its place, and runs it.
    qv::loader::installScriptTextCheck();
    if (root->hasSceneManager("default")) {
        qv::ogre::installAlphaSort(root->getSceneManager("default"));
        qv::ogre::installGlslArraySizes(root->getSceneManager("default"));
    }
    for (const auto& scene : root->getSceneManagers()) qv::loader::installCompositorLayerCheck(*scene.second);
}
}  // namespace

void initialize() {
    if (initialized) throw std::runtime_error("qv::resource already initialized");
    initialized = 1;

    for (const TypeRow& row : typeRows) Resource::registerType(row.operations(), row.name);

    qv::core::LuaManager::getInstance()->pushGlobals();
    globalsDepth = qv::core::LuaManager::getInstance()->globalsDepth();
    for (auto registrar : luaClassRegistrars) registrar();

    std::atexit(&checkShutDown);
    installOgreChanges();
    // Created last: no step above may take it.
    qv::core::renderLock();
}

bool isInitialized() { return initialized != 0; }

namespace {
template <class M>
void releaseManager() {
    if (M* manager = M::peekInstance()) manager->release();
}
}  // namespace

void shutDown() {
    if (!initialized) return;
    if (auto* lua = qv::core::LuaManager::peekInstance()) lua->popGlobalsTo(globalsDepth - 1);
    // Cut-scenes hold visuals, emitters and cameras; decors hold bodies of
    // the physics world; sounds, play lists and dialogs need the device.
    // The subtitles overlay goes before the movie manager, whose listener
    // hangs on the cut-scene overlay scene.
    SubtitlesManager::shutDown();
    releaseManager<FMoviesManager>();
    releaseManager<RTCManager>();
    releaseManager<PlayerManager>();
    releaseManager<VideoManager>();
    releaseManager<ParticleEmitterManager>();
    releaseManager<DecorManager>();
    releaseManager<VisualManager>();
    releaseManager<AnimationBankManager>();
    releaseManager<SplineManager>();
    releaseManager<CameraManager>();
    releaseManager<TieManager>();
    releaseManager<InteractionsManager>();
    releaseManager<SoundManager>();
    releaseManager<PackageManager>();
    releaseManager<ArchiveManager>();
    initialized = 0;
}

void checkShutDown() {
    if (initialized) std::cerr << "qv::resource not shut down at end" << std::endl;
}

}  // namespace qv::resource
