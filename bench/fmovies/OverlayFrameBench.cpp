// The engine's frame (its main loop's runFrame) with 1, 4 and 16 visible
// full-window movie overlays, alternately against two references: the same
// frame and scene without any overlay, and the same frame with each overlay's
// boxes drawn as plain OGRE geometry instead (one ManualObject per overlay in
// the overlay render queue, same colours and blending), so that the second
// ratio measures the movie path against drawing the same pixels directly.
// Prints the ratios of wall time (the software rasteriser draws on threads of
// its own). Needs an X display.
//
//   overlay_frame_bench [--reps N] [--filter TEXT] [--side ours|reference]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <OGRE/OgreEntity.h>
#include <OGRE/OgreManualObject.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>

#include "Quivrance/Core/Core.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Game/GameHooks.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "bench/common/BenchGame.h"
#include "bench/common/BenchScene.h"
#include "bench/common/PairedRuns.h"
#include "tools/SwfWriter/SwfWriter.h"

namespace {

using namespace qv::swf;

constexpr int kStageWidth = 640, kStageHeight = 480;

// The boxes of the HUD: twelve translucent 80 x 60 boxes along the edges of
// the stage, in stage pixels.
struct HudBox {
    int x, y, width, height;
    uint8_t red, green, blue, alpha;
};
std::vector<HudBox> hudBoxes() {
    std::vector<HudBox> boxes;
    for (int i = 0; i < 12; ++i)
        boxes.push_back({(i % 6) * 100 + 20, i < 6 ? 20 : 400, 80, 60, uint8_t(40 * (i % 6)), uint8_t(200 - 15 * i),
                         180, 160});
    return boxes;
}

// A HUD-like movie: the boxes, and a counter variable its script changes
// every frame.
Bytes hudMovie() {
    constexpr int T = 20;
    MovieWriter movie(Signature::Fws, 8);
    movie.SetFrameRect(Rect{0, kStageWidth * T, 0, kStageHeight * T}).SetFrameRate(30 << 8).SetFrameCount(2);
    uint16_t id = 0;
    for (const HudBox& b : hudBoxes()) {
        ++id;
        const int x0 = b.x * T, x1 = (b.x + b.width) * T, y0 = b.y * T, y1 = (b.y + b.height) * T;
        ShapeRecords records(32, 1, 0);
        records.Fill1(1).MoveTo(x0, y0).LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).LineTo(x0, y0);
        const FillStyle fill = FillStyle::Solid(b.red, b.green, b.blue, b.alpha);
        movie.Add(kDefineShape3, tags::DefineShape(32, id, Rect{x0, x1, y0, y1}, {fill}, {}, records));
        movie.Add(kPlaceObject2, tags::PlaceObject2(id, id));
    }
    ActionAssembler count;
    count.Push({ActionAssembler::Value::Str("n"), ActionAssembler::Value::Str("n")}).Op(aGetVariable)
        .Push({ActionAssembler::Value::Int(1)}).Op(aAdd2).Op(aSetVariable);
    movie.Add(kDoAction, tags::DoAction(count.End().Finish())).ShowFrame();
    movie.Add(kDoAction, tags::DoAction(count.Finish())).ShowFrame().End();
    return movie.Build();
}

std::string writeArchive() {
    const std::string dir = qvbench::writeBenchGame("return function() end\n");
    if (dir.empty()) return "";
    std::ofstream(dir + "/index.xml") << "<resources><ogre><FileSystem type=\"flat\">.</FileSystem></ogre><quivrance>"
                                         "<scriptFunction identifier=\"main\" path=\"main.lua\"/>"
                                         "<fMovieOverlay identifier=\"hud\" path=\"hud.xml\"/>"
                                         "</quivrance></resources>\n";
    std::ofstream(dir + "/hud.xml") << "<fMovieOverlay><flashMovieName>hud.swf</flashMovieName></fMovieOverlay>\n";
    const Bytes movie = hudMovie();
    std::ofstream(dir + "/hud.swf", std::ios::binary).write(reinterpret_cast<const char*>(movie.data()),
                                                           std::streamsize(movie.size()));
    return dir + "/index.xml";
}

// The same boxes as plain OGRE geometry: one ManualObject per overlay, in
// window coordinates (identity view and projection) in the overlay render
// queue, with vertex colours blended over the scene as the movie blends them.
class PlainBoxes {
public:
    explicit PlainBoxes(Ogre::SceneManager* scene) : mScene(scene) {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(
            "OverlayFrameBench/PlainBoxes", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        pass->setDepthCheckEnabled(false);
        pass->setDepthWriteEnabled(false);
        pass->setCullingMode(Ogre::CULL_NONE);
        pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
        pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
        mMaterial = material->getName();
    }

    void add() {
        Ogre::ManualObject* boxes = mScene->createManualObject();
        boxes->setUseIdentityProjection(true);
        boxes->setUseIdentityView(true);
        boxes->setRenderQueueGroup(Ogre::RENDER_QUEUE_OVERLAY);
        boxes->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
        boxes->begin(mMaterial, Ogre::RenderOperation::OT_TRIANGLE_LIST);
        auto ndcX = [](int x) { return 2.0f * float(x) / kStageWidth - 1.0f; };
        auto ndcY = [](int y) { return 1.0f - 2.0f * float(y) / kStageHeight; };
        uint32_t first = 0;
        for (const HudBox& b : hudBoxes()) {
            const Ogre::ColourValue colour(b.red / 255.0f, b.green / 255.0f, b.blue / 255.0f, b.alpha / 255.0f);
            for (const auto& corner : {std::pair{b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height},
                                       {b.x, b.y + b.height}}) {
                boxes->position(ndcX(corner.first), ndcY(corner.second), 0.0f);
                boxes->colour(colour);
            }
            boxes->quad(first, first + 1, first + 2, first + 3);
            first += 4;
        }
        boxes->end();
        mScene->getRootSceneNode()->attachObject(boxes);
        mObjects.push_back(boxes);
    }

    void clear() {
        for (Ogre::ManualObject* boxes : mObjects) mScene->destroyManualObject(boxes);
        mObjects.clear();
    }

private:
    Ogre::SceneManager* mScene;
    Ogre::String mMaterial;
    std::vector<Ogre::ManualObject*> mObjects;
};

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "engine frame with movie overlays against the same frame without");
    try {
        qv::core::initialize();
        qv::core::configure("config.window_width = 640\nconfig.window_height = 480\n"
                            "config.expectedFPS = 100000\nconfig.criticalFPS = 100000\n"
                            "config.archive_relative = false\nconfig.archive_path = '" + writeArchive() + "'\n",
                            "");
        qv::resource::initialize();
        qv::entity::initialize();
        qv::core::Manager<qv::core::LuaManager>::getInstance()->pushGlobals();
        qv::game::registerLuaClasses();
        qv::game::GameManager* game = qv::core::Manager<qv::game::GameManager>::getInstance();
        game->startUp();
        qvbench::buildCubeWall();

        constexpr int framesPerRun = 10;
        std::vector<qv::core::Handle<qv::resource::FMovieOverlay>> overlays;
        auto frames = [&] {
            const double start = qvbench::PairedRuns::now(qvbench::Clock::Wall);
            for (int i = 0; i < framesPerRun; ++i) game->runFrame();
            return qvbench::PairedRuns::now(qvbench::Clock::Wall) - start;
        };
        PlainBoxes plain(Ogre::Root::getSingleton().getSceneManager("default"));
        for (int count : {1, 4, 16}) {
            auto withOverlays = [&, count] {
                for (int i = 0; i < count; ++i) {
                    overlays.push_back(qv::resource::FMoviesManager::instanciateFMovieOverlayFromTemplate("hud"));
                    overlays.back()->setVisible(true);
                }
                const double seconds = frames();
                overlays.clear();
                return seconds;
            };
            auto withPlainBoxes = [&, count] {
                for (int i = 0; i < count; ++i) plain.add();
                const double seconds = frames();
                plain.clear();
                return seconds;
            };
            const std::string overlaysName = std::to_string(count) + (count == 1 ? " overlay" : " overlays");
            runs.compareTimed(overlaysName + " against none, wall time", withOverlays, frames);
            runs.compareTimed(overlaysName + " against plain boxes, wall time", withOverlays, withPlainBoxes);
        }
        runs.note(std::to_string(framesPerRun) +
                  " frames a run, 640 x 480; 64 cubes; each overlay a full-window movie of 12 translucent boxes "
                  "whose script runs every frame. References: the same scene without overlays; the same scene "
                  "with each overlay's boxes as one OGRE ManualObject in the overlay queue");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fflush(stdout);
    std::_Exit(0);  // the engine's modules are never shut down
}
