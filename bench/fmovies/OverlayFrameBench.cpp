// The engine's frame (its main loop's runFrame) with 1, 4 and 16 visible
// full-window movie overlays against the same frame and scene without any,
// alternately; prints the ratio of wall time (the software rasteriser draws
// on threads of its own). Needs an X display.
//
//   overlay_frame_bench [--reps N]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <OGRE/OgreEntity.h>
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

// A HUD-like movie: twelve translucent boxes along the edges of a 640 x 480
// stage, and a counter variable its script changes every frame.
Bytes hudMovie() {
    constexpr int T = 20;
    MovieWriter movie(Signature::Fws, 8);
    movie.SetFrameRect(Rect{0, 640 * T, 0, 480 * T}).SetFrameRate(30 << 8).SetFrameCount(2);
    for (int i = 0; i < 12; ++i) {
        const int x = (i % 6) * 100 + 20, y = i < 6 ? 20 : 400;
        ShapeRecords records(32, 1, 0);
        records.Fill1(1).MoveTo(x * T, y * T).LineTo((x + 80) * T, y * T).LineTo((x + 80) * T, (y + 60) * T)
            .LineTo(x * T, (y + 60) * T).LineTo(x * T, y * T);
        const FillStyle fill = FillStyle::Solid(uint8_t(40 * (i % 6)), uint8_t(200 - 15 * i), 180, 160);
        movie.Add(kDefineShape3, tags::DefineShape(32, uint16_t(i + 1), Rect{x * T, (x + 80) * T, y * T, (y + 60) * T},
                                                   {fill}, {}, records));
        movie.Add(kPlaceObject2, tags::PlaceObject2(uint16_t(i + 1), uint16_t(i + 1)));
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

// The same grid of cubes as the game-loop benchmark, in front of the default camera.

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
            runs.compareTimed(std::to_string(count) + (count == 1 ? " overlay" : " overlays") + ", wall time",
                              withOverlays, frames);
        }
        runs.note(std::to_string(framesPerRun) +
                  " frames a run, 640 x 480; 64 cubes; each overlay a full-window movie of 12 translucent boxes "
                  "whose script runs every frame; the reference draws the same scene without overlays");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fflush(stdout);
    std::_Exit(0);  // the engine's modules are never shut down
}
