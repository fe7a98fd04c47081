#include "Quivrance/Resource/FMovies/FMoviesManager.h"

#include <OGRE/OgreRoot.h>
#include <OGRE/OgreRenderTarget.h>

#include <cfloat>
#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Kernel/GAllocator.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/D3D9/GRendererD3D9.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Ogre/GMvOgreRenderSystemAdapterGL.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/CutScene/RTCManager.h"
#include "Quivrance/Resource/DescriptionSource.h"
#include "Quivrance/Resource/FMovies/FMovieEventsHandler.h"
#include "Quivrance/Resource/FMovies/FMovieInput.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesLog.h"
#include "Quivrance/Resource/FMovies/FMoviesRenderQueueListener.h"
#include "Quivrance/Resource/FMovies/FMoviesTranslator.h"
#include "Quivrance/Resource/FMovies/OgreGMvFileOpener.h"
#include "Quivrance/Resource/Video/Video.h"

namespace qv::resource {

namespace {
const char* const kGameWindow = "Quivrance/Game";
const char* const kSubtitles = "subtitles";
const char* const kTRCOverlay = "TRCOverlay";
const char* const kWithoutItsMovie = ", so overlays made from it show nothing and take no variables";

// Whether the current archive has the identifier (false before one is installed).
bool archiveContains(const std::string& identifier) {
    return ArchiveManager::current() && ArchiveManager::contains(identifier);
}
}  // namespace

class _FMoviesManager_private {
public:
    std::unique_ptr<GMvLoader> loader;
    GPtr<FMoviesLog> log;  // the loader's log, also held by the loader
    std::unique_ptr<AbstractGMvOgreRenderSystemAdapter> adapter;
    std::unique_ptr<FMoviesRenderQueueListener> queueListener;
    Ogre::RenderTarget* window = nullptr;
    int lastHeight = 0;
    int lastWidth = 0;
    std::list<FMovieOverlay*> overlays;
    std::unique_ptr<FMovieEventsHandler> eventsHandler;
    float aspectRatio = 1.0f;
    // Passed to every advance as the movie player takes it.
    unsigned frameCatchUpCount = 2;
    std::list<FMovieOverlay*> pausedOverlays;
    qv::core::Handle<FMovieOverlay> trcOverlay;
    bool paused = false;

    bool isListed(FMovieOverlay* overlay) const {
        return std::find(overlays.begin(), overlays.end(), overlay) != overlays.end();
    }
};

// ---- set-up and release -------------------------------------------------------------------------

FMoviesManager::FMoviesManager()
    : LinkedResourceManager({"FMovie Overlay templates", "FMovie Overlays", true}),
      d(std::make_unique<_FMoviesManager_private>()) {
    GMv_RegisterRuntime();
    GPtr<GMvFileOpener> opener = GPtr<GMvFileOpener>::Adopt(new OgreGMvFileOpener());
    GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
    d->loader = std::make_unique<GMvLoader>(opener, zlib, jpeg);

    d->eventsHandler = makeFMovieEventsHandler();
    d->log = GPtr<FMoviesLog>::Adopt(new FMoviesLog());
    d->loader->SetState(GMvState::State_Log, d->log.GetPtr());
    if (GMvState* external = d->eventsHandler->externalInterface())
        d->loader->SetState(GMvState::State_ExternalInterface, external);
    if (GMvState* events = d->eventsHandler->userEventHandler())
        d->loader->SetState(GMvState::State_UserEventHandler, events);
    d->loader->SetState(GMvState::State_Translator, GPtr<GMvState>::Adopt(new FMoviesTranslator()));
    // Movies load before the renderer has its device (it gets it at the first
    // draw) and must survive the device's loss: their images stay decoded and
    // become textures when they are drawn.
    d->loader->SetState(GMvState::State_ImageCreator, GPtr<GMvState>::Adopt(new GMvImageCreator(true)));

    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (root && GMvOgreRenderSystemAdapterGL::Supports(root->getRenderSystem()))
        d->adapter = std::make_unique<GMvOgreRenderSystemAdapterGL>(kGameWindow, &qv::core::renderLock());
    if (d->adapter) {
        GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(d->adapter->getRenderConfig());
        // The tessellator splits curves until they stray less than this: the
        // render configuration holds it to [1e-6, 1e6] (NaN to the least),
        // as a tolerance of nothing would split them without end.
        // A double past float's range has no float: it is held to float's
        // largest first, which the render configuration then holds.
        const double curveError = qv::core::configNumber("GMV_maxCurvePixelError");
        config->SetMaxCurvePixelError(
            static_cast<float>(std::clamp(curveError, double(-FLT_MAX), double(FLT_MAX))));
        d->loader->SetState(GMvState::State_RenderConfig, config);
    }

    if (root) {
        d->queueListener = std::make_unique<FMoviesRenderQueueListener>(*this);
        if (root->hasSceneManager("default")) root->getSceneManager("default")->addRenderQueueListener(d->queueListener.get());
        RTCManager::getInstance();
        if (root->hasSceneManager(FMoviesRenderQueueListener::kOverlayScene))
            root->getSceneManager(FMoviesRenderQueueListener::kOverlayScene)
                ->addRenderQueueListener(d->queueListener.get());
        d->window = root->getRenderTarget(kGameWindow);
    }
    // Frames a movie may play at once beyond the first, each frame of the
    // game. The count is an int, taken as the movie player's unsigned count:
    // a negative one sets no limit, and every frame owed plays (at most a
    // second's worth, since the frame time is capped at 1 s).
    d->frameCatchUpCount = static_cast<unsigned>(qv::core::configWholeNumber("frameCatchUpCount"));
    createTRCOverlay();
}

FMoviesManager::~FMoviesManager() { release(); }

bool FMoviesManager::available() {
    FMoviesManager* manager = peekInstance();
    return manager && manager->d;
}

void FMoviesManager::requireAvailable(const char* call) {
    if (!available()) throw std::runtime_error(std::string(call) + ": the movie manager has been released");
}

bool FMoviesManager::release() {
    if (!d) return true;
    d->eventsHandler->unregisterAllFMovieThreads();
    LinkedResourceManager::release();
    d->trcOverlay.release();
    if (d->queueListener) {
        if (Ogre::Root* root = Ogre::Root::getSingletonPtr()) {
            for (const char* scene : {"default", FMoviesRenderQueueListener::kOverlayScene})
                if (root->hasSceneManager(scene))
                    root->getSceneManager(scene)->removeRenderQueueListener(d->queueListener.get());
        }
    }
    // Overlays that scripts still hold outlive the manager: they no longer
    // reach it, and draw nothing.
    d->overlays.clear();
    d->pausedOverlays.clear();
    d->queueListener.reset();
    d->adapter.reset();
    d->eventsHandler.reset();
    d->loader.reset();
    d.reset();
    return true;
}

// ---- templates and overlays ---------------------------------------------------------------------

qv::core::Handle<FMovieOverlayTemplate> FMoviesManager::createResource(const std::string& identifier) {
    // Opened first: an identifier the archive cannot open links nothing.
    qv::core::Handle<qv::core::Stream> description = ArchiveManager::fopen(identifier);
    qv::core::Handle<FMovieOverlayTemplate> overlayTemplate(new FMovieOverlayTemplate());
    // Linked before loading: a template whose movie fails to load stays linked.
    table().enter(identifier, overlayTemplate);
    if (ArchiveManager::formatOf(TypeIds::FMovieOverlay) != 1) return overlayTemplate;
    // A template that gives no movie leaves the game without the overlay,
    // its variables unset: that is said once, naming the description.
    const std::string source = descriptionSource("movie overlay", identifier, *description);
    const std::string name = FMovieOverlayTemplate::movieNameOf(description->readAll(), source);
    if (name.empty()) {
        qv::core::reportDataError(source, "no <flashMovieName> in <fMovieOverlay> names a movie file" +
                                              std::string(kWithoutItsMovie));
        return overlayTemplate;
    }
    const std::string fileName = FMovieOverlayTemplate::chooseMovieFile(name);
    overlayTemplate->setFileName(fileName);
    if (!d || !d->loader) return overlayTemplate;
    FMoviesLog::KeptErrors errors(*d->log);
    overlayTemplate->setMovieDef(GPtr<GMvMovieDefImpl>::Adopt(d->loader->CreateMovie(fileName.c_str(), 0)));
    // The player's reasons, in the description's terms.
    const bool loaded = overlayTemplate->movieDef() != nullptr;
    const std::string failure = "<flashMovieName> " + name + " gives no movie" + kWithoutItsMovie;
    if (!loaded && errors.lines().empty()) qv::core::reportDataError(source, failure);
    for (const std::string& error : errors.lines())
        qv::core::reportDataError(source, loaded ? "movie " + fileName + ": " + error : failure + ": " + error);
    return overlayTemplate;
}

void FMoviesManager::unlinkUnreferenced() {
    LinkedResourceManager::unlinkUnreferenced();
    if (d && d->adapter) d->adapter->onTemplatesUnlinked();
}

qv::core::Handle<FMovieOverlay> FMoviesManager::instanciateFMovieOverlayFromTemplate(std::string identifier) {
    return getInstance()->instantiate(identifier, true);
}

qv::core::Handle<FMovieOverlay> FMoviesManager::instantiate(const std::string& identifier, bool hidden) {
    if (!d) requireAvailable("FMoviesManager.instanciateFMovieOverlayFromTemplate");
    qv::core::Handle<FMovieOverlayTemplate> overlayTemplate = getOrLink(identifier);
    qv::core::Handle<FMovieOverlay> overlay(new FMovieOverlay(overlayTemplate));
    if (GMvMovieDefImpl* def = overlayTemplate->movieDef())
        overlay->attachView(GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true)));
    overlay->setFractions(overlayTemplate->x, overlayTemplate->y, overlayTemplate->width, overlayTemplate->height);
    if (GMvMovieRoot* view = overlay->view()) {
        view->Advance(0, d->frameCatchUpCount);
        view->SetBackgroundAlpha(0);
        overlay->fitToWindow(d->lastWidth, d->lastHeight, d->aspectRatio);
        if (hidden) view->SetVisible(false);
    }
    if (hidden) d->overlays.push_back(overlay.get());
    return overlay;
}

void FMoviesManager::forgetOverlay(FMovieOverlay* overlay) {
    if (!d) return;
    d->overlays.remove(overlay);
    d->pausedOverlays.remove(overlay);
}

const std::list<FMovieOverlay*>& FMoviesManager::overlays() const {
    if (!d) requireAvailable("FMoviesManager.overlays");
    return d->overlays;
}

AbstractGMvOgreRenderSystemAdapter* FMoviesManager::adapter() const { return d ? d->adapter.get() : nullptr; }

void FMoviesManager::createTRCOverlay() {
    if (!d) return;
    d->trcOverlay.release();
    if (archiveContains(kTRCOverlay)) d->trcOverlay = instantiate(kTRCOverlay, false);
}

bool FMoviesManager::hasTRCOverlay() const { return d && d->trcOverlay; }

FMovieEventsHandler* FMoviesManager::eventsHandler() const { return d ? d->eventsHandler.get() : nullptr; }

void FMoviesManager::unregisterFMovieThreads(GMvMovieRoot* view) {
    if (d && d->eventsHandler) d->eventsHandler->unregisterFMovieThreads(view);
}

// ---- frames -------------------------------------------------------------------------------------

void FMoviesManager::update(float frameTime) {
    if (!d || d->paused) return;
    const float delta = frameTime > 1.0f ? 1.0f : frameTime;
    const unsigned catchUp = d->frameCatchUpCount;
    // The live list is walked, so that an overlay a movie's call into Lua
    // makes meanwhile is reached in this frame. That call may also release
    // any overlay: the one advancing is held until the next is known (an
    // overlay leaves the list only when destroyed, or when a reset empties
    // the list, which ends the walk).
    for (auto at = d->overlays.begin(); d && at != d->overlays.end();) {
        qv::core::Handle<FMovieOverlay> held(*at);
        advanceOverlay(*held, delta, catchUp);
        if (!d || !d->isListed(held.get())) break;
        ++at;
    }
}

void FMoviesManager::advanceOverlay(FMovieOverlay& overlay, float delta, unsigned catchUp) {
    GMvMovieRoot* view = overlay.view();
    if (overlay.isPaused() || overlay.isStalled() || !view) return;
    GASGlobalContext* scripts = view->GetGlobalContext();
    const unsigned abortsBefore = scripts ? scripts->TimeLimitAborts : 0;
    view->Advance(delta, catchUp);
    if (scripts && scripts->TimeLimitAborts != abortsBefore) {
        // Its scripts would run to the limit again in the frames after.
        overlay.setStalled();
        core::reportOnce("[FMovies] an overlay's scripts ran longer than " + std::to_string(scripts->ScriptTimeLimitMs) +
                         " ms: the overlay is no longer advanced, so that the game keeps its frame rate");
    }
}

void FMoviesManager::pauseAll() {
    if (!d) return;
    for (FMovieOverlay* overlay : d->overlays) {
        if (overlay->isPausable()) overlay->setPaused(true);
        d->pausedOverlays.push_back(overlay);
    }
}

void FMoviesManager::resumeAll() {
    if (!d) return;
    for (FMovieOverlay* overlay : d->pausedOverlays) overlay->setPaused(false);
    d->pausedOverlays.clear();
}

void FMoviesManager::setPaused(bool paused) {
    if (!d) requireAvailable(paused ? "FMoviesManager.pause" : "FMoviesManager.resume");
    d->paused = paused;
}

bool FMoviesManager::isPaused() const {
    if (!d) requireAvailable("FMoviesManager.isPaused");
    return d->paused;
}

void FMoviesManager::reset() {
    if (!d) return;
    d->overlays.clear();
    d->pausedOverlays.clear();
    unlinkUnreferenced();
    d->eventsHandler->unregisterAllFMovieThreads();
}

// ---- drawing ------------------------------------------------------------------------------------

void FMoviesManager::drawOverlays(bool subtitlesOnly) {
    if (!d || !d->adapter) return;
    // A manager made before the game window opened finds it at its first draw.
    if (!d->window) d->window = Ogre::Root::getSingleton().getRenderTarget(kGameWindow);
    if (!d->window) return;
    qv::core::Handle<FMovieOverlayTemplate> subtitles;
    if (subtitlesOnly) {
        if (!archiveContains(kSubtitles)) return;
        subtitles = getTemplate(kSubtitles);
    }
    auto drawn = [&](FMovieOverlay* overlay) {
        return !subtitlesOnly || overlay->overlayTemplate() == subtitles;
    };

    // Whichever drawing sees the new size first fits every overlay to it and
    // hands their videos again: when the cut-scene's overlay scene comes
    // first, the main scene's drawing finds the size already stored.
    const int width = int(d->window->getWidth()), height = int(d->window->getHeight());
    if (width != d->lastWidth || height != d->lastHeight) {
        d->lastWidth = width;
        d->lastHeight = height;
        d->adapter->attach();
        for (FMovieOverlay* overlay : d->overlays) {
            overlay->fitToWindow(width, height, d->aspectRatio);
            for (const auto& entry : overlay->videos())
                d->adapter->useOgreTexture(entry.first, entry.second.video->getTexture());
        }
    }

    d->overlays.sort([](const FMovieOverlay* a, const FMovieOverlay* b) { return a->getZOrder() < b->getZOrder(); });
    // No pass when no movie is shown: the pass only brackets the movies'
    // drawing (OGRE's viewport and texture units set again around it, the
    // GL state saved and restored), which nothing would need.
    const bool anyShown = std::any_of(d->overlays.begin(), d->overlays.end(), [&](FMovieOverlay* overlay) {
        return drawn(overlay) && overlay->view() && overlay->view()->GetVisible();
    });
    if (!anyShown) return;
    d->adapter->beginDisplay();
    for (FMovieOverlay* overlay : d->overlays)
        if (drawn(overlay) && overlay->view()) overlay->view()->Display();
    d->adapter->endDisplay();
}

bool FMoviesManager::hitTest(float x, float y) {
    if (!d) requireAvailable("FMoviesManager.hitTest");
    for (FMovieOverlay* overlay : d->overlays) {
        GMvMovieRoot* view = overlay->view();
        if (!view) continue;
        const GViewport& viewport = view->GetViewport();
        const float px = float(viewport.BufferWidth) * x - float(viewport.Left);
        const float py = (1.0f - y) * float(viewport.BufferHeight) - float(viewport.Top);
        if (hitTestShapes(view, px, py)) return true;
    }
    return false;
}

FMoviesManager::RenderStatistics FMoviesManager::takeRenderStatistics() {
    if (!d) requireAvailable("FMoviesManager.statistics");
    RenderStatistics figures;
    auto* adapter = d ? dynamic_cast<GMvOgreRenderSystemAdapterGL*>(d->adapter.get()) : nullptr;
    GRenderer* renderer = adapter ? adapter->getRenderer() : nullptr;
    GRenderer::Stats stats;
    if (renderer && renderer->GetRenderStats(&stats, true)) {
        figures.lines = stats.Lines;
        figures.primitives = stats.Primitives;
        figures.masks = stats.Masks;
        figures.triangles = stats.Triangles;
    }
    return figures;
}

// ---- statistics ---------------------------------------------------------------------------------

std::uint64_t FMoviesManager::memoryInUse(const GAllocatorStats& stats) {
    return stats.BlockBytesAllocated - std::min(stats.BlockBytesAllocated, stats.BlockBytesFreed);
}

void FMoviesManager::notify(qv::core::Statistics& statistics) {
    LinkedResourceManager::notify(statistics);
    if (const GAllocatorStats* memory = GMemory::GetAllocator()->GetStats())
        statistics.child("Memory").child("Tessamire") = qv::core::Statistics::bytes(memoryInUse(*memory));
    statistics.child("Quivrance").child("Movie overlays") = qv::core::Statistics::Entry(
        std::uint32_t(d ? d->overlays.size() : 0), qv::core::Statistics::UNIT_NUMBER, true);
}

}  // namespace qv::resource
