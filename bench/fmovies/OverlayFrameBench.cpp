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
#include <functional>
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
// Half the width of the band the movie renderer's edge anti-aliasing draws
// along a shape's outline, in pixels: the band runs from this far inside the
// outline, at full colour, to this far outside, at none.
constexpr float kEdgeFringe = 0.5f;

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
// With a fringe, each box also gets the band the movie's edge anti-aliasing
// draws around it: the box inset by the fringe at full colour, fading to
// nothing at the box outset by it.
class PlainBoxes {
public:
    PlainBoxes(Ogre::SceneManager* scene, float fringe) : mScene(scene), mFringe(fringe) {
        const std::string name = "OverlayFrameBench/PlainBoxes";
        Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
        if (materials.resourceExists(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME)) {
            mMaterial = name;
            return;
        }
        Ogre::MaterialPtr material = materials.create(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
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
        uint32_t first = 0;
        auto corners = [&](const HudBox& b, float inset, const Ogre::ColourValue& colour) {
            const float x0 = float(b.x) + inset, x1 = float(b.x + b.width) - inset;
            const float y0 = float(b.y) + inset, y1 = float(b.y + b.height) - inset;
            for (const auto& corner : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
                boxes->position(2.0f * corner.first / kStageWidth - 1.0f, 1.0f - 2.0f * corner.second / kStageHeight,
                                0.0f);
                boxes->colour(colour);
            }
        };
        for (const HudBox& b : hudBoxes()) {
            const Ogre::ColourValue colour(b.red / 255.0f, b.green / 255.0f, b.blue / 255.0f, b.alpha / 255.0f);
            corners(b, mFringe, colour);
            boxes->quad(first, first + 1, first + 2, first + 3);
            if (mFringe > 0) {
                corners(b, -mFringe, Ogre::ColourValue(colour.r, colour.g, colour.b, 0.0f));
                for (uint32_t k = 0; k < 4; ++k)
                    boxes->quad(first + 4 + k, first + 4 + (k + 1) % 4, first + (k + 1) % 4, first + k);
            }
            first += mFringe > 0 ? 8 : 4;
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
    float mFringe;
    Ogre::String mMaterial;
    std::vector<Ogre::ManualObject*> mObjects;
};

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "engine frame with movie overlays against the same frame without them, and with their boxes as OGRE geometry");
    try {
        qv::core::initialize();
        qv::core::configure("config.window_width = 640\nconfig.window_height = 480\n"
                            "config.expectedFPS = 10000\nconfig.criticalFPS = 10000\n"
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
        // Each run also takes the CPU time of all threads (the rasteriser's
        // included), steadier than wall time on a loaded machine.
        double lastCpu = 0;
        auto frames = [&] {
            const double start = qvbench::PairedRuns::now(qvbench::Clock::Wall);
            const double startCpu = qvbench::PairedRuns::now(qvbench::Clock::ProcessCpu);
            for (int i = 0; i < framesPerRun; ++i) game->runFrame();
            lastCpu = qvbench::PairedRuns::now(qvbench::Clock::ProcessCpu) - startCpu;
            return qvbench::PairedRuns::now(qvbench::Clock::Wall) - start;
        };
        auto compare = [&](const std::string& name, const std::function<double()>& ours,
                           const std::function<double()>& reference) {
            std::vector<double> oursCpu, referenceCpu;
            const qvbench::RowResult row = runs.compareTimed(
                name, [&] { const double wall = ours(); oursCpu.push_back(lastCpu); return wall; },
                [&] { const double wall = reference(); referenceCpu.push_back(lastCpu); return wall; });
            if (row.ratios.empty() || oursCpu.size() != referenceCpu.size() || oursCpu.size() < 2) return;
            std::vector<double> ratios;  // the warm-up runs first, left out
            for (size_t i = 1; i < oursCpu.size(); ++i) ratios.push_back(oursCpu[i] / referenceCpu[i]);
            char line[160];
            std::snprintf(line, sizeof line, "  process CPU time: ratio %.3f [%.3f-%.3f]", qvbench::quantile(ratios, 0.5),
                          qvbench::quantile(ratios, 0.25), qvbench::quantile(ratios, 0.75));
            runs.note(line);
        };
        PlainBoxes plain(Ogre::Root::getSingleton().getSceneManager("default"), kEdgeFringe);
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
            compare(overlaysName + " against none, wall time", withOverlays, frames);
            compare(overlaysName + " against plain boxes, wall time", withOverlays, withPlainBoxes);
        }
        runs.note(std::to_string(framesPerRun) +
                  " frames a run, 640 x 480; 64 cubes; each overlay a full-window movie of 12 translucent boxes "
                  "whose script runs every frame. References: the same scene without overlays; the same scene "
                  "with each overlay's boxes (and the band its edge anti-aliasing draws) as one OGRE ManualObject "
                  "in the overlay queue");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fflush(stdout);
    std::_Exit(0);  // the engine's modules are never shut down
}
