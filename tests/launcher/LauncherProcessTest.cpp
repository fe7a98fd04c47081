// Runs the built launcher as a separate process on small scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "LauncherProcess.h"
#include "resource/DamagedZipEntries.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

using launchertest::Outcome;
using launchertest::runProgram;
using launchertest::unbuffered;

class LauncherProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_launcherXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        writeGame(".");
    }

    // A game whose "main" leaves the run loop after a few frames, so that a
    // launch that starts up ends on its own with exit code 0.
    void writeGame(const fs::path& folder) {
        write(folder / "index.xml",
              "<resources><quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance></resources>\n");
        write(folder / "main.lua",
              "return function()\n"
              "  print('main', __REVISION, __REPOSITORY, __REVISION_DATE, __BUILD_DATE,\n"
              "        select('#', LotCheckManager.setNumberOfPlayers(2, true)),\n"
              "        select('#', LotCheckManager.enableWiiboardLotcheck(true)))\n"
              "  GameManager.registerThread(GameManager.newThread(function()\n"
              "    for i = 1, 3 do GameManager.wait() end\n"
              "    GameManager.exit()\n"
              "  end), 'AtEachFrame')\n"
              "end\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative) << text;
    }

    Outcome launch(const std::vector<std::string>& args) { return runProgram(QV_LAUNCHER_BINARY, args, dir); }

    // The game run on the demo's character in media/, `visual`, on which
    // main.lua runs the Lua statement `setMaterial` (the material a script
    // of media/), for three frames, then prints "drawn" and ends.
    Outcome launchWithMaterialOnAVisual(const std::string& setMaterial) {
        const fs::path media = fs::path(QV_SOURCE_ROOT) / "demo" / "media";
        fs::create_directories(dir / "media");
        for (const char* file : {"demoCharacter.mesh", "demoCharacter.skeleton", "demoCharacter.visual.xml",
                                 "demoCharacter.material"})
            fs::copy_file(media / file, dir / "media" / file);
        write("index.xml",
              "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre><quivrance>"
              "<scriptFunction identifier=\"main\" path=\"main.lua\"/>"
              "<visual identifier=\"character\" path=\"media/demoCharacter.visual.xml\"/></quivrance></resources>\n");
        write("main.lua",
              "return function()\n"
              "  visual = VisualManager._instantiate('character', 'visual', Vector3.new(0, 0, -5), Vector3.new(0, 1, 0), 0)\n"
              "  " + setMaterial + "\n"
              "  GameManager.registerThread(GameManager.newThread(function()\n"
              "    for i = 1, 3 do GameManager.wait() end\n"
              "    print('drawn')\n"
              "    GameManager.exit()\n"
              "  end), 'AtEachFrame')\n"
              "end\n");
        write("start.lua", "");
        return launch({"start.lua"});
    }

    // line stands in errors, once.
    static void expectSaidOnce(const std::string& errors, const std::string& line) {
        const std::size_t at = errors.find(line);
        EXPECT_NE(at, std::string::npos) << errors;
        EXPECT_EQ(errors.find(line, at + line.size()), std::string::npos) << errors;
    }

    fs::path dir;
};

TEST_F(LauncherProcessTest, RunsPrefixLinesThenTheScriptWithTheLaunchGlobals) {
    write("conf/start.lua",
          "print('script', x, y, __CONFIG_DIR_PATH, __QVLAUNCHER_PATH, order)\n"
          "config.ogre_scenetype = 'ST_INTERIOR'\n");
    writeGame("conf");  // the archive path is relative to the script
    const Outcome outcome = launch({"conf/start.lua", "x=1", "y=2; order = 'prefix first'", unbuffered});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    const std::string binaryDir = fs::path(QV_LAUNCHER_BINARY).parent_path().string() + "/";
    EXPECT_NE(outcome.output.find("script\t1\t2\tconf/\t" + binaryDir + "\tprefix first\n"), std::string::npos)
        << outcome.output;
    // The game's main sees the version globals and LotCheckManager.
    EXPECT_NE(outcome.output.find("main\t7500\tQuivrance\t2009/10/19 16:34:34\t2009/10/20 15:40:33\t0\t0\n"),
              std::string::npos)
        << outcome.output;
}

TEST_F(LauncherProcessTest, WithoutArgumentsTheScriptIsQvlauncherLuaInTheWorkingDirectory) {
    write("qvlauncher.lua", std::string(unbuffered) + "; print('default script ran', __CONFIG_DIR_PATH == '')");
    const Outcome outcome = launch({});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("default script ran\ttrue"), std::string::npos) << outcome.output;

    fs::remove(dir / "qvlauncher.lua");
    const Outcome missing = launch({});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("Cannot open the start script \"qvlauncher.lua\""), std::string::npos)
        << missing.output;
}

TEST_F(LauncherProcessTest, HelpPrintsTheUsageAndStartsNothing) {
    for (const char* option : {"--help", "-h"}) {
        const Outcome outcome = launch({option});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_EQ(outcome.output.rfind("usage: QvLauncher [START_SCRIPT [LUA_LINE...]]\n", 0), 0u) << outcome.output;
        EXPECT_EQ(outcome.errors, "");
    }
}

// What the scripts print reaches a file or pipe a line at a time: a game
// that is killed keeps what it printed (the capture is a file).
TEST_F(LauncherProcessTest, PrintedLinesSurviveAKilledGame) {
    write("start.lua", "print('configured')\n");
    write("main.lua", "return function() print('main started') end\n");
    const Outcome outcome = runProgram(QV_LAUNCHER_BINARY, {"start.lua"}, dir, 3);
    EXPECT_TRUE(outcome.stillRunning) << outcome.output;
    // Error lines (another launcher holding the editor link's port) may come
    // between the two.
    const std::size_t configured = outcome.output.find("configured\n");
    EXPECT_NE(configured, std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("main started\n", configured), std::string::npos) << outcome.output;
}

TEST_F(LauncherProcessTest, AStartScriptThatIsAFolderIsRefusedWithAClearError) {
    fs::create_directories(dir / "folder.lua");
    const Outcome outcome = launch({"folder.lua"});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("Cannot open the start script \"folder.lua\": Is a directory"), std::string::npos)
        << outcome.output;
}

TEST_F(LauncherProcessTest, SyntaxErrorsInTheChunkOrTheScriptPrintLuasMessageAndExit1) {
    write("good.lua", "print('must not run')");
    write("bad.lua", "print('unfinished'");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"good.lua", "x = = 1"}, "[string \"__QVLAUNCHER_PATH="},
        {{"bad.lua"}, "[string \"bad.lua\"]:1: ')' expected"},
        {{"good.lua", "error('thrown by the prefix')"}, "thrown by the prefix"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = launch(c.args);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("must not run"), std::string::npos) << outcome.output;
    }
}

// A game made wrongly ends the launch with exit code 1 and says what is
// wrong, instead of crashing in the render system, running out of memory or
// hanging.
TEST_F(LauncherProcessTest, ABadConfigurationOrAnEndlessMainEndsTheLaunchWithAClearError) {
    struct Case {
        std::string startScript;
        std::string message;
        std::string mainScript = "";  // the game's own main.lua when empty
    } cases[] = {
        {"config.window_width = -5", "config.window_width is -5: it must be a whole number from 1 to 16384\n"},
        {"config.window_height = 1e12", "config.window_height is 1000000000000: it must be a whole number"},
        {"config.saveSlotNumber = 1e9", "config.saveSlotNumber is 1000000000: it must be a whole number from 0 to"},
        {"config.tickFrequency = 0", "config.tickFrequency is 0: it must be a whole number from 1 to 10000\n"},
        {"config.expectedFPS = 0", "config.expectedFPS is 0: it must be a whole number from 1 to 10000\n"},
        {"config.shadows = true config.shadowIntensisty = 2",
         "config.shadowIntensisty is 2: it must be a number from 0 to 1\n"},
        {"config.ConsoleAspectRatio = -1", "config.ConsoleAspectRatio is -1: it must be a number from 1e-06 to"},
        {"", "[string \"main\"]:1: the script ran 1000000000 Lua instructions without giving control back to the "
             "game (an endless loop?)\n",
         "return function() while true do end end"},
        {"config.playIntro = 'no'", "config.playIntro is a string (\"no\"): it must be true or false\n"},
        {"config.bullet_gravity = 5", "config.bullet_gravity is a number (5): it must be a table {x, y, z}\n"},
        {"config.bullet_gravity = {0, 'down', 0}", "config.bullet_gravity[2] is a string (\"down\"): it must be a "
                                                  "number from"},
        {"", "Script error in script function \"main\": [string \"main\"]:1: ')' expected near 'end' (not loaded; "
             "the game cannot start without it)\n",
         "return function() print('x' end"},
        {"config.archive_path = 'nosuch.xml'",
         "config.archive_path: the game's index cannot be opened (Cannot open file: nosuch.xml); it is read from "
         "the start script's folder unless config.archive_relative is false; its path: nosuch.xml\n"},
    };
    for (const Case& c : cases) {
        writeGame(".");
        if (!c.mainScript.empty()) write("main.lua", c.mainScript);
        write("start.lua", c.startScript);
        const Outcome outcome = launch({"start.lua"});
        EXPECT_EQ(outcome.exitCode, 1) << c.startScript << "\n" << outcome.output;
        EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << c.startScript << "\n" << outcome.errors;
        EXPECT_EQ(outcome.errors.find(".cpp"), std::string::npos) << c.startScript << "\n" << outcome.errors;
    }
}

// Every key the launcher and the engine read is checked once the start
// script has run, before any game script: a value of the wrong kind ends the
// launch with one line naming the key (never Lua's panic text), and the
// game's main never runs (it would write this file).
TEST_F(LauncherProcessTest, AConfigurationErrorEndsTheLaunchBeforeTheGameRuns) {
    const struct {
        std::string startScript;
        std::string message;
    } cases[] = {
        {"config.window_width = '800px'",
         "config.window_width is a string (\"800px\"): it must be a whole number from 1 to 16384\n"},
        {"config.archive_type = 'Zip'", "config.archive_type is a string (\"Zip\"): it must be one of "
                                        "\"FileSystemWithXMLFat\", \"DataManager\", \"BinarizedArchive\"\n"},
        {"config.gcSteps = 'x'", "config.gcSteps is a string (\"x\"): it must be a number\n"},
        {"config.expectedFPS = 'fast'",
         "config.expectedFPS is a string (\"fast\"): it must be a whole number from 1 to 10000\n"},
        {"config.frameCatchUpCount = {}", "config.frameCatchUpCount is a table: it must be a number\n"},
        {"config.GMV_maxCurvePixelError = 'fine'",
         "config.GMV_maxCurvePixelError is a string (\"fine\"): it must be a number\n"},
        // Keys of parts of the engine that come up once the game runs.
        {"config.bullet_gravity = -10", "config.bullet_gravity is a number (-10): it must be a table {x, y, z}\n"},
        {"config.archiveType = 'Zip' config.createGroupOnLoading = 1",
         "config.createGroupOnLoading is a number (1): it must be true or false\n"},
        // Keys the shut-down reads again: not said a second time.
        {"config.log_config = 'yes'", "config.log_config is a string (\"yes\"): it must be true or false\n"},
        {"setmetatable(config, { __index = function(t, k) error('no ' .. k, 0) end })",
         "config.AnamorphoseMode cannot be read: no AnamorphoseMode\n"},
        {"setmetatable(config, { __index = function() error({}) end })",
         "config.AnamorphoseMode cannot be read: (an error value of type table)\n"},
        // Before the editor link opens: the number 0 is no plain ask for
        // every address.
        {"config.IDEConnectionAddress = 0",
         "config.IDEConnectionAddress is a number (0): it must be \"0.0.0.0\" or \"*\" (every address of this "
         "machine), an IPv4 address in four decimal numbers (127.0.0.1) or a host name\n"},
    };
    for (const auto& c : cases) {
        writeGame(".");
        write("main.lua", "return function() io.open('main-ran', 'w'):close() end\n");
        write("start.lua", c.startScript);
        const Outcome outcome = launch({"start.lua"});
        EXPECT_EQ(outcome.exitCode, 1) << c.startScript << "\n" << outcome.output;
        // One line, the key's.
        EXPECT_EQ(outcome.errors, c.message) << c.startScript;
        EXPECT_FALSE(fs::exists(dir / "main-ran")) << c.startScript;
        fs::remove(dir / "main-ran");
    }
}

// A text key holding another kind reads as "" (as a text of no characters):
// that is said, and the game runs.
TEST_F(LauncherProcessTest, ATextKeyOfAnotherKindIsSaidAndReadsAsEmpty) {
    write("start.lua", "config.saveFile_path = true\n");
    const Outcome outcome = launch({"start.lua"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    expectSaidOnce(outcome.errors, "config.saveFile_path is a boolean (true): it must be a string (it reads as \"\")\n");
}

// A `config` that is no table is read as holding no key: that is said once,
// and the game runs on the defaults.
TEST_F(LauncherProcessTest, AConfigThatIsNoTableIsSaidOnceAndTheGameRunsOnTheDefaults) {
    write("start.lua", "config = 5\n");
    const Outcome outcome = launch({"start.lua"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.errors, "config is a number (5): it must be a table (every key takes its default)\n");
}

// A misspelt key would otherwise be silently ignored: it is said once, and
// the game runs with the default.
TEST_F(LauncherProcessTest, AConfigurationKeyTheEngineDoesNotReadIsSaidOnce) {
    write("start.lua", "config.window_widht = 800\nconfig.playIntro = false\n");
    const Outcome outcome = launch({"start.lua"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    // Said once, and of that key only.
    expectSaidOnce(outcome.errors, "config.window_widht is not a key the engine reads; it has no effect\n");
    EXPECT_EQ(outcome.errors.find("config.playIntro"), std::string::npos) << outcome.errors;
}

// A particle script in the game's folder that nothing uses is compiled at
// start-up; a value OGRE would end the process on leaves that particle
// system out, said on the error stream, and the game runs.
TEST_F(LauncherProcessTest, AParticleScriptOgreCannotTakeIsReportedAndTheGameRuns) {
    write("index.xml",
          "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre><quivrance>"
          "<scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance></resources>\n");
    write("media/hostile.particle", "particle_system Hostile\n{\n    particle_width nan\n}\n");
    write("start.lua", "");
    const Outcome outcome = launch({"start.lua"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.errors.find("Data error in ./media/hostile.particle: particle_system 'Hostile', line 3: particle_width "
                                  "nan is not a number; the particle system is not made\n"),
              std::string::npos)
        << outcome.errors;
}

// Every error OGRE's compiler finds in a material, compositor, particle or
// overlay script of the game is one data error naming the file and the
// line; so is a brace that does not match, which OGRE's parser passes over
// in silence while it loses the objects after it.
TEST_F(LauncherProcessTest, ScriptMistakesOfEveryKindNameTheirFileAndLine) {
    write("index.xml",
          "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre><quivrance>"
          "<scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance></resources>\n");
    write("media/typo.material", "material Typo\n{\n    technique\n    {\n        pas\n        {\n        }\n    }\n}\n");
    write("media/typo.compositor", "compositor Typo\n{\n    technique\n    {\n        target_outpt\n        {\n        }\n    }\n}\n");
    write("media/typo.particle", "particle_system Typo\n{\n    emitter Nowhere\n    {\n    }\n}\n");
    write("media/typo.overlay", "overlay Typo\n{\n    zorder 100\n    overlay_element TypoPanel Panl\n    {\n    }\n}\n"
                                "overlay Typo2\n{\n    overlay_element Fine Panel\n    {\n        colr 1 1 1\n    }\n}\n");
    write("media/unclosed.material",
          "material Open\n{\n    technique\n    {\n    }\n\nmaterial Orb/Player\n{\n}\n");
    write("media/stray.material", "material Closed\n{\n}\n}\nmaterial Lost\n{\n}\n");
    write("start.lua", "");
    const Outcome outcome = launch({"start.lua"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    for (const char* line : {
             "Data error in ./media/typo.material: line 5: ",
             "Data error in ./media/typo.compositor: line 5: ",
             "Data error in ./media/typo.particle: particle_system 'Typo', line 3: emitter type 'Nowhere' is not "
             "one OGRE makes; the particle system is not made\n",
             "Data error in ./media/typo.overlay: overlay 'Typo', line 4: element type 'Panl' is not one OGRE makes; "
             "the overlay is not made\n",
             "Data error in ./media/typo.overlay: line 12: ",
             "Data error in ./media/unclosed.material: line 2: the object opened here is never closed (its own '}' "
             "or one inside it is missing); neither it nor any object after it is made\n",
             "Data error in ./media/stray.material: line 4: this '}' closes no '{'; nothing after it is read\n",
         })
        EXPECT_NE(outcome.errors.find(line), std::string::npos) << line << "\n" << outcome.errors;
    // One mistake, one line, though OGRE's parser and translator both find
    // the unknown word.
    for (const std::string file : {"typo.material", "typo.compositor"}) {
        const std::string where = "Data error in ./media/" + file;
        EXPECT_EQ(outcome.errors.find(where, outcome.errors.find(where) + 1), std::string::npos) << outcome.errors;
    }
}

// A name defined twice in the game's scripts (a font, a particle system, an
// overlay element: OGRE crashed on the first and ended the launch on the
// others, blaming the index) and a value OGRE's building throws on are each
// one line naming the file, and the game runs.
TEST_F(LauncherProcessTest, NamesDefinedTwiceAndValuesOgreThrowsOnAreOneLineEachAndTheGameRuns) {
    write("index.xml",
          "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre><quivrance>"
          "<scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance></resources>\n");
    for (const std::string file : {"a", "b"}) {
        write("media/" + file + ".fontdef", "font Title\n{\n    type image\n    source " + file + ".png\n}\n");
        write("media/" + file + ".overlay",
              "overlay Hud/" + file + "\n{\n    container Panel(Hud/Title)\n    {\n    }\n}\n");
    }
    write("media/sparks.particle", "particle_system Sparks\n{\n}\n\nparticle_system Sparks\n{\n}\n");
    write("media/tiled.overlay",
          "overlay Tiled\n{\n    container Panel(Tiled/Panel)\n    {\n        tiling 100 1 1\n    }\n}\n");
    write("start.lua", "");
    const Outcome outcome = launch({"start.lua"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output << outcome.errors;
    // OGRE reads the files of a folder in the order the folder lists them.
    const auto expectDefinedTwice = [&](const std::string& what, const std::string& a, const std::string& b,
                                        int line) {
        const auto said = [&](const std::string& second, const std::string& first) {
            return "Data error in ./media/" + second + ": line " + std::to_string(line) + ": " + what +
                   " is defined twice, first in ./media/" + first + " at line " + std::to_string(line) +
                   "; the first is kept, this one is not made\n";
        };
        const bool either = outcome.errors.find(said(b, a)) != std::string::npos ||
                            outcome.errors.find(said(a, b)) != std::string::npos;
        EXPECT_TRUE(either) << said(b, a) << outcome.errors;
    };
    expectDefinedTwice("font 'Title'", "a.fontdef", "b.fontdef", 1);
    expectDefinedTwice("overlay element 'Hud/Title'", "a.overlay", "b.overlay", 3);
    expectSaidOnce(outcome.errors, "Data error in ./media/sparks.particle: line 5: particle_system 'Sparks' is "
                                   "defined twice, first in ./media/sparks.particle at line 1; the first is kept, "
                                   "this one is not made\n");
    expectSaidOnce(outcome.errors, "Data error in ./media/tiled.overlay: line 1: overlay 'Tiled': out of bounds "
                                   "(OGRE's setTiling); OGRE made it only as far as that\n");
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 4) << outcome.errors;
}

// A newcomer's mistakes each give one line naming what is wrong, and the
// game runs on: a location folder a build step makes, not made; an overlay
// whose movie name has a typo; a frame thread that calls a misspelt function.
TEST_F(LauncherProcessTest, AGamesMistakesAreEachOneLineNamingTheirPlace) {
    write("index.xml",
          "<resources>\n<ogre>\n<FileSystem type=\"flat\">generated/movies</FileSystem>\n</ogre>\n<quivrance>\n"
          "<scriptFunction identifier=\"main\" path=\"main.lua\"/>\n"
          "<fMovieOverlay identifier=\"hud\" path=\"hud.fmovie.xml\"/>\n</quivrance>\n</resources>\n");
    write("hud.fmovie.xml", "<fMovieOverlay><flashMovieName>hud.sfw</flashMovieName></fMovieOverlay>\n");
    write("main.lua",
          "return function()\n"
          "  hud = FMoviesManager.instanciateFMovieOverlayFromTemplate('hud')\n"
          "  print('score set', hud:setVariableString('score', '1'))\n"
          "  GameManager.registerThread(GameManager.newThread(function()\n"
          "    while true do GameManager.wait() showScroe() end\n"
          "  end), 'AtEachFrame')\n"
          "  GameManager.registerThread(GameManager.newThread(function()\n"
          "    for i = 1, 3 do GameManager.wait() end\n"
          "    GameManager.exit()\n"
          "  end), 'AtEachFrame')\n"
          "end\n");
    write("start.lua", "");
    const Outcome outcome = launch({"start.lua"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("score set\tfalse"), std::string::npos) << outcome.output;
    expectSaidOnce(outcome.errors, "Data error in index.xml: line 3: the location folder \"generated/movies\" does "
                                   "not exist; nothing is read from it\n");
    expectSaidOnce(outcome.errors, "Data error in ./hud.fmovie.xml (movie overlay hud): <flashMovieName> hud.sfw gives "
                                   "no movie, so overlays made from it show nothing and take no variables: Cannot "
                                   "locate resource hud.sfw in resource group General or any other group.\n");
    expectSaidOnce(outcome.errors, "Script error in an AtEachFrame thread (the thread has ended: the events it was "
                                   "registered for wake nothing now): [string \"main\"]:5: attempt to call global "
                                   "'showScroe' (a nil value)\n");
    EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 3) << outcome.errors;
}

// A layer that shows a compositor's texture, on a visual where no compositor
// runs, is drawn blank and said once; the game runs (OGRE threw out of the
// first frame: the launch ended with exit 1, naming neither the material
// nor its file).
TEST_F(LauncherProcessTest, ACompositorLayerOnAVisualIsDrawnBlankAndTheGameRuns) {
    write("media/glow.material", "material Glow\n{\n    technique\n    {\n        pass\n        {\n"
                                 "            texture_unit\n            {\n"
                                 "                content_type compositor Blur rt0\n            }\n        }\n    }\n}\n");
    // The compositor is the game's, run on no viewport.
    write("media/blur.compositor", "compositor Blur\n{\n    technique\n    {\n"
                                   "        texture rt0 target_width target_height PF_R8G8B8\n"
                                   "        target_output\n        {\n            input previous\n        }\n    }\n}\n");
    const Outcome outcome = launchWithMaterialOnAVisual("visual:setMaterialByName(0, 'Glow')");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output << outcome.errors;
    EXPECT_NE(outcome.output.find("drawn"), std::string::npos) << outcome.output;
    expectSaidOnce(outcome.errors, "Data error in ./media/glow.material: line 9: material 'Glow': the layer shows the "
                                   "texture 'rt0' of compositor 'Blur', which the viewport it is drawn in does not "
                                   "run; the layer is drawn blank\n");
}

// An assembler program whose source is in no location, on a material with
// a fallback set on a visual inside pcall: said once as the first frame
// loads the material, which draws with its fallback; the game runs (OGRE's
// FileNotFoundException ended the first frame: exit 1, naming neither the
// material nor the visual).
TEST_F(LauncherProcessTest, AnAssemblerProgramWithoutItsSourceGivesWayAndTheGameRuns) {
    write("media/vpa.material", "vertex_program VPa asm\n{\n    source missing.vp\n    syntax arbvp1\n}\n"
                                "material Shaded\n{\n    technique\n    {\n        pass\n        {\n"
                                "            vertex_program_ref VPa\n            {\n            }\n        }\n    }\n"
                                "    technique\n    {\n        pass\n        {\n            diffuse 1 0 0\n"
                                "        }\n    }\n}\n");
    const Outcome outcome =
        launchWithMaterialOnAVisual("print(pcall(function() visual:setMaterialByName(0, 'Shaded') end))");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output << outcome.errors;
    EXPECT_NE(outcome.output.find("drawn"), std::string::npos) << outcome.output;
    expectSaidOnce(outcome.errors, "Data error in ./media/vpa.material: line 3: the source missing.vp is not in the "
                                   "game's data; vertex_program 'VPa' of ./media/vpa.material compiles nothing\n");
}

// Pictures of a recursive location replaced by symbolic links out of the
// game while it runs (a file, and the folder of another, after the
// location's folders were read at start-up), then named by materials set on
// a visual: nothing outside the game is read, each layer is drawn blank,
// said as lying outside the game's data, and the game runs on (the outside
// pictures were drawn, unsaid).
TEST_F(LauncherProcessTest, PicturesSwappedForLinksOutWhileTheGameRunsAreNotReadFromOutside) {
    const fs::path game = dir / "game", outside = dir / "outside";
    const fs::path demo = fs::path(QV_SOURCE_ROOT) / "demo" / "media";
    fs::create_directories(game / "media" / "sub");
    fs::create_directories(outside / "sub");
    for (const char* file : {"demoCharacter.mesh", "demoCharacter.skeleton", "demoCharacter.visual.xml",
                             "demoCharacter.material"})
        fs::copy_file(demo / file, game / "media" / file);
    // A picture of one pixel.
    const std::string picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde\0\0\0\x0cIDAT"
                              "x\x9c\x63`\xf8\xcf\0\0\x02\x02\x01\0{\x09\x81x\0\0\0\0IEND\xae\x42`\x82",
                              69);
    for (const fs::path& file : {game / "media" / "tex.png", game / "media" / "sub" / "deep.png",
                                 outside / "tex.png", outside / "sub" / "deep.png"})
        std::ofstream(file, std::ios::binary) << picture;
    const auto material = [](const std::string& name, const std::string& texture) {
        return "material " + name + "\n{\n    technique\n    {\n        pass\n        {\n            texture_unit\n"
               "            {\n                texture " + texture + "\n            }\n        }\n    }\n}\n";
    };
    write("game/media/swapped.material", material("Flat", "tex.png") + material("Deep", "deep.png"));
    write("game/index.xml",
          "<resources><ogre><FileSystem type=\"recursive\">media</FileSystem></ogre><quivrance>"
          "<scriptFunction identifier=\"main\" path=\"main.lua\"/>"
          "<visual identifier=\"character\" path=\"media/demoCharacter.visual.xml\"/></quivrance></resources>\n");
    write("game/main.lua",
          "return function()\n"
          "  visual = VisualManager._instantiate('character', 'visual', Vector3.new(0, 0, -5), Vector3.new(0, 1, 0), 0)\n"
          "  print('ready')\n"
          "  GameManager.registerThread(GameManager.newThread(function()\n"
          "    while not io.open('swapped') do GameManager.wait() end\n"
          "    visual:setMaterialByName(0, 'Flat')\n"
          "    visual:setMaterialByName(0, 'Deep')\n"
          "    for i = 1, 3 do GameManager.wait() end\n"
          "    print('drawn')\n"
          "    GameManager.exit()\n"
          "  end), 'AtEachFrame')\n"
          "end\n");
    write("game/start.lua", std::string(unbuffered) + "\n");
    bool swapped = false;
    const Outcome outcome = runProgram(QV_LAUNCHER_BINARY, {"start.lua"}, game, 30, [&](const std::string& output) {
        if (swapped || output.find("ready\n") == std::string::npos) return false;
        fs::rename(game / "media" / "tex.png", dir / "tex-before.png");
        fs::create_symlink(outside / "tex.png", game / "media" / "tex.png");
        fs::rename(game / "media" / "sub", dir / "sub-before");
        fs::create_directory_symlink(outside / "sub", game / "media" / "sub");
        std::ofstream(game / "swapped") << "";
        swapped = true;
        return false;
    });
    EXPECT_TRUE(swapped) << outcome.output << outcome.errors;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output << outcome.errors;
    EXPECT_NE(outcome.output.find("drawn"), std::string::npos) << outcome.output;
    for (const char* said : {"material 'Flat': texture 'tex.png' lies outside the game's data; the layer is drawn "
                             "blank\n",
                             "material 'Deep': texture 'deep.png' lies outside the game's data; the layer is drawn "
                             "blank\n"})
        EXPECT_NE(outcome.errors.find(said), std::string::npos) << said << outcome.errors;
}

// An index that opened but names a zip or an include that is not there (a
// packed game copied without its zip), or includes itself, ends the launch
// with one line naming what is wrong, not the index as one that cannot be
// opened.
TEST_F(LauncherProcessTest, AnIndexThatLacksItsZipOrAnIncludeSaysWhatIsMissing) {
    const std::string main = "<quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance>";
    // A zip as zip tools write it ended the launch with zziplib's "Unknown
    // error", which does not say that the game reads scrambled zips only.
    write("m.txt", "x");
    ASSERT_EQ(runProgram(std::string(QV_PROGRAMS_DIR) + "/ArchiveBuilder", {"zip", "ordinary.zip", ".", "m.txt"}, dir)
                  .exitCode,
              0);
    const std::string ordinaryZip = launchertest::readFile(dir / "ordinary.zip");
    ASSERT_EQ(runProgram(std::string(QV_PROGRAMS_DIR) + "/ArchiveBuilder", {"scramble", "ordinary.zip", "whole.zip"}, dir)
                  .exitCode,
              0);
    // An interrupted copy of a packed game's zip.
    const std::string cutZip = launchertest::readFile(dir / "whole.zip").substr(0, 100);
    const struct {
        std::string index, zip, said;
        mode_t levels = 0;  // a FIFO or a folder made under the name levels.xml
    } cases[] = {
        {"<resources><ogre><Zip type=\"flat\">General.zip</Zip></ogre>" + main + "</resources>", "",
         "index.xml: line 1: the Zip location \"General.zip\" does not exist; the game cannot start without it\n"},
        {"<resources><ogre><Zip type=\"flat\">General.zip</Zip></ogre>" + main + "</resources>", "not a zip",
         "index.xml: line 1: the Zip location \"General.zip\" cannot be read (./General.zip - error whilst opening "
         "archive: it is not a zip: its 9 bytes neither begin nor end as a zip does, scrambled or not); the game "
         "cannot start without it\n"},
        {"<resources><ogre><Zip type=\"flat\">General.zip</Zip></ogre>" + main + "</resources>", cutZip,
         "index.xml: line 1: the Zip location \"General.zip\" cannot be read (./General.zip - error whilst opening "
         "archive: it is cut at byte 100: it begins as a scrambled zip but ends before the directory that closes a "
         "zip, as an interrupted copy or download leaves it); the game cannot start without it\n"},
        {"<resources><ogre><Zip type=\"flat\">General.zip</Zip></ogre>" + main + "</resources>", ordinaryZip,
         "index.xml: line 1: the Zip location \"General.zip\" cannot be read (./General.zip - error whilst opening "
         "archive: it is an ordinary zip, not a scrambled one: the game reads zips whose every byte is scrambled, "
         "which \"ArchiveBuilder scramble ./General.zip OUT.zip\" makes of it); the game cannot start without it\n"},
        // An index kept in a zip the game cannot read is the include's, not
        // the game's index.
        {"<resources>\n<include>General.zip</include>" + main + "</resources>", ordinaryZip,
         "index.xml: line 2: the include \"General.zip\" cannot be read (./General.zip - error whilst opening "
         "archive: it is an ordinary zip, not a scrambled one: the game reads zips whose every byte is scrambled, "
         "which \"ArchiveBuilder scramble ./General.zip OUT.zip\" makes of it); the game cannot start without it\n"},
        {"<resources>\n<include>levels.xml</include>" + main + "</resources>", "",
         "index.xml: line 2: the include \"levels.xml\" does not exist; the game cannot start without it\n"},
        // Something else under its name is said as what it is.
        {"<resources>\n<include>levels.xml</include>" + main + "</resources>", "",
         "index.xml: line 2: the include \"levels.xml\" is a FIFO, not a file; the game cannot start without it\n",
         S_IFIFO},
        {"<resources>\n<include>levels.xml</include>" + main + "</resources>", "",
         "index.xml: line 2: the include \"levels.xml\" is a folder, not a file; the game cannot start without "
         "it\n",
         S_IFDIR},
        {"<resources><include>INDEX.xml</include>" + main + "</resources>", "",
         "index file includes itself: ./INDEX.xml\n"},
    };
    for (const auto& c : cases) {
        writeGame(".");
        write("index.xml", c.index);
        fs::remove(dir / "General.zip");
        if (!c.zip.empty()) write("General.zip", c.zip);
        fs::remove(dir / "levels.xml");
        if (c.levels == S_IFIFO) {
            ASSERT_EQ(::mkfifo((dir / "levels.xml").c_str(), 0644), 0);
        }
        if (c.levels == S_IFDIR) fs::create_directory(dir / "levels.xml");
        write("start.lua", "config.packedQuivrenceResources = true");
        const Outcome outcome = launch({"start.lua"});
        EXPECT_EQ(outcome.exitCode, 1) << c.said << outcome.output;
        EXPECT_EQ(outcome.errors.compare(0, c.said.size(), c.said), 0) << outcome.errors;
        EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << outcome.errors;
    }
}

// The packer's game reads what the plain game reads, launched both ways: the
// game's main lies in an include kept in a scrambled zip, and its texts in
// the root index's localisation file and in an included index's.
TEST_F(LauncherProcessTest, APackedGameRunsAsItsPlainGame) {
    const std::string tools = QV_PROGRAMS_DIR;
    write("index.xml", "<resources><include>code.qvx</include><include>part/part.xml</include>"
                       "<localization>texts.lua</localization></resources>\n");
    write("part/part.xml", "<resources><localization>words.lua</localization></resources>\n");
    write("texts_UK.lua", "_LK = { TXT_ROOT = 'root text' } _LKVariables = {}\n");
    write("part/words_UK.lua", "_LK = { TXT_PART = 'part text' } _LKVariables = {}\n");
    write("code/code.xml", "<resources><quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/>"
                           "</quivrance></resources>");
    write("code/main.lua", "return function()\n"
                           "  print('texts', LocalizationManager.translate('TXT_ROOT'),"
                           " LocalizationManager.translate('TXT_PART'))\n"
                           "  GameManager.exit()\n"
                           "end\n");
    fs::remove(dir / "main.lua");
    ASSERT_EQ(runProgram(tools + "/ArchiveBuilder", {"zip", "--scramble", "code.qvx", "code", "code/code.xml",
                                                     "code/main.lua"}, dir).exitCode, 0);
    fs::remove_all(dir / "code");
    write("start.lua", unbuffered);
    const Outcome packing = runProgram(tools + "/ArchiveBuilder", {"pack", "index.xml", "packed"}, dir);
    ASSERT_EQ(packing.exitCode, 0) << packing.output;
    write("packed/start.lua", std::string(unbuffered) + "\nconfig.packedQuivrenceResources = true\n");
    for (const char* start : {"start.lua", "packed/start.lua"}) {
        SCOPED_TRACE(start);
        const Outcome outcome = launch({start});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("texts\troot text\tpart text\n"), std::string::npos) << outcome.output;
    }
}

// A language file that the index names and that cannot be read ended the
// launch as "config.archive_path: the game's index cannot be opened
// (Cannot open localization file ...)": the index had been read, and the
// line sent the game's maker to the wrong key. It is a data error of the
// index at its line; the game runs with its texts' keys, and another
// language's file is still found beside the missing one.
TEST_F(LauncherProcessTest, ALanguageFileThatCannotBeReadIsADataErrorOfTheIndexAndTheGameRuns) {
    const fs::path outside = fs::path(dir.string() + "-outside.lua");
    std::ofstream(outside) << "_LK = { HELLO = 'from outside the game' }";
    const std::string where = "Data error in index.xml: line 3: the <localization> file \"./texts_UK.lua\" ";
    const std::string outcomeText = "; the game runs on without its texts, each shown as its key\n";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string said;
    } cases[] = {
        {"missing", [] {}, where + "cannot be opened: No such file or directory" + outcomeText},
        {"no Lua", [&] { write("texts_UK.lua", "these are no texts\n"); },
         where + "does not run as Lua: [string \"./texts_UK.lua\"]:1: '=' expected near 'are'" + outcomeText},
        {"failing", [&] { write("texts_UK.lua", "_LK = { HELLO = 'Hello' }\nerror('unfinished')\n"); },
         where + "does not run as Lua: [string \"./texts_UK.lua\"]:2: unfinished" + outcomeText},
        {"linked out", [&] { fs::create_symlink(outside, dir / "texts_UK.lua"); },
         where + "cannot be opened: it lies outside its folder (a symbolic link leads out of it)" + outcomeText},
        // A FIFO held the launch at its open for ever, before main ran.
        {"a FIFO", [&] { ::mkfifo((dir / "texts_UK.lua").c_str(), 0644); },
         where + "cannot be opened: it is a FIFO, not a file: language files are read from files only" + outcomeText},
        {"a folder", [&] { fs::create_directory(dir / "texts_UK.lua"); },
         where + "cannot be opened: it is a folder, not a file: language files are read from files only" +
             outcomeText},
    };
    for (const auto& c : cases) {
        write("index.xml",
              "<resources>\n<quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance>\n"
              "<localization>texts.lua</localization>\n</resources>\n");
        write("texts_FR.lua", "_LK = { HELLO = 'Bonjour' }\n");
        write("main.lua",
              "return function()\n"
              "  print('untranslated', LocalizationManager.translate('HELLO'))\n"
              "  LocalizationManager.setCurrentLanguage('FR')\n"
              "  print('in French', LocalizationManager.translate('HELLO'))\n"
              "  GameManager.registerThread(GameManager.newThread(function()\n"
              "    GameManager.wait() GameManager.exit()\n"
              "  end), 'AtEachFrame')\n"
              "end\n");
        write("start.lua", "");
        fs::remove(dir / "texts_UK.lua");
        c.make();
        const Outcome outcome = launch({"start.lua"});
        EXPECT_EQ(outcome.exitCode, 0) << c.what << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("untranslated\tHELLO\n"), std::string::npos) << c.what << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("in French\tBonjour\n"), std::string::npos) << c.what << "\n" << outcome.output;
        EXPECT_EQ(outcome.errors, c.said) << c.what;
    }
    fs::remove(outside);
}

// OGRE's walk of a recursive folder location followed links to folders:
// two that lead back up into it ("loop -> .." beside "loop2 -> ../sub")
// gave it some 2^40 paths to list, and the launch never reached main. Each
// file is listed once, by its own path.
TEST_F(LauncherProcessTest, LinksLeadingBackIntoARecursiveLocationListEachFileOnce) {
    write("index.xml", "<resources><ogre><FileSystem type=\"recursive\">media</FileSystem></ogre>"
                       "<quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance></resources>\n");
    write("media/sub/deep.material", "material Deep\n{\n}\n");
    fs::create_directory_symlink("..", dir / "media/sub/loop");
    fs::create_directory_symlink("../sub", dir / "media/sub/loop2");
    write("start.lua", unbuffered);
    const Outcome outcome = launch({"start.lua"});
    EXPECT_FALSE(outcome.stillRunning);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("main\t"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.errors, "");
}

// A language file that switches to its own language, or two that switch to
// each other, loaded each other without end: each load runs in a coroutine
// of its own, where Lua's count of nested C calls starts again, and the
// launch ended in SIGSEGV before main. The switch back is refused where the
// file calls it, a data error of the index; the game runs on in its
// language without those texts.
TEST_F(LauncherProcessTest, ALanguageFileThatLoadsItselfAgainIsADataErrorOfTheIndexAndTheGameRuns) {
    const std::string where = "Data error in index.xml: line 3: the <localization> file \"./texts_UK.lua\" would "
                              "load itself again without end: [string \"./texts_UK.lua\"]:2: ";
    const std::string refused = "LocalizationManager.setCurrentLanguage(\"UK\") would load \"./texts_UK.lua\" again "
                                "while that file loads; the game runs on without its texts, each shown as its key\n";
    const struct {
        const char* what;
        std::string uk, fr, said;
    } cases[] = {
        {"itself", "_LK = { HELLO = 'Hello' }\nLocalizationManager.setCurrentLanguage('UK')\n", "", where + refused},
        {"each other", "_LK = { HELLO = 'Hello' }\nLocalizationManager.setCurrentLanguage('FR')\n",
         "LocalizationManager.setCurrentLanguage('UK')\n_LK = { HELLO = 'Bonjour' }\n",
         where + "[string \"./texts_FR.lua\"]:1: " + refused},
    };
    for (const auto& c : cases) {
        write("index.xml",
              "<resources>\n<quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance>\n"
              "<localization>texts.lua</localization>\n</resources>\n");
        write("texts_UK.lua", c.uk);
        write("texts_FR.lua", c.fr);
        write("main.lua", "return function()\n"
                          "  print('texts', LocalizationManager.currentLanguage(), LocalizationManager.translate('HELLO'))\n"
                          "  GameManager.exit()\n"
                          "end\n");
        write("start.lua", unbuffered);
        const Outcome outcome = launch({"start.lua"});
        EXPECT_EQ(outcome.exitCode, 0) << c.what << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("texts\tUK\tHELLO\n"), std::string::npos) << c.what << "\n" << outcome.output;
        EXPECT_EQ(outcome.errors, c.said) << c.what;
    }
}

// Without a sound device the launch ends; its last line says how to launch
// on such a machine.
TEST_F(LauncherProcessTest, WithoutASoundDeviceTheLaunchSaysHowToRunWithoutOne) {
    write("start.lua", "");
    const char* const before = std::getenv("ALSOFT_DRIVERS");
    const std::string kept = before ? before : "";
    setenv("ALSOFT_DRIVERS", "no-such-output", 1);
    const Outcome outcome = launch({"start.lua"});
    if (before)
        setenv("ALSOFT_DRIVERS", kept.c_str(), 1);
    else
        unsetenv("ALSOFT_DRIVERS");
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    const std::string hint = " (on a machine without a sound device, ALSOFT_DRIVERS=null in the environment plays to "
                             "no device)\n";
    ASSERT_GE(outcome.errors.size(), hint.size()) << outcome.errors;
    EXPECT_EQ(outcome.errors.compare(outcome.errors.size() - hint.size(), hint.size(), hint), 0) << outcome.errors;
    EXPECT_EQ(outcome.output.find("main"), std::string::npos) << "the game does not start\n" << outcome.output;
}

// Scripts that OGRE's parser throws on, that nest deep enough to overflow
// its compiler's stack, or that import each other (a recursion without end)
// are data errors naming them, and the game runs; a script of the same name
// in a second location is checked too.
TEST_F(LauncherProcessTest, ScriptsOgreCannotReadOrWouldCrashOnAreLeftOutAndTheGameRuns) {
    write("index.xml",
          "<resources><ogre><FileSystem type=\"flat\">media</FileSystem><FileSystem type=\"flat\">media2</FileSystem>"
          "</ogre><quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance></resources>\n");
    write("media/lastset.material", "material Fine\n{\n}\n\nset $x\n");
    std::string deep = "material Deep\n{\n";
    for (int level = 0; level < 30000; ++level) deep += "technique\n{\n";
    for (int level = 0; level <= 30000; ++level) deep += "}\n";
    write("media/deep.material", deep);
    write("media/a.material", "import * from \"b.material\"\nmaterial A\n{\n}\n");
    write("media/b.material", "import * from \"a.material\"\nmaterial B\n{\n}\n");
    write("media/twice.material", "material Once\n{\n}\n");
    write("media2/twice.material", "material Twice\n{\n");
    // An import whose name leaves the location: nothing is opened, so Base is not found.
    write("media/inside.material", "import * from \"../outside/base.material\"\nmaterial Inside : Base\n{\n}\n");
    write("outside/base.material", "material Base\n{\n    technique\n    {\n    }\n}\n");
    write("start.lua", "");
    const Outcome outcome = launch({"start.lua"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    for (const char* line : {
             "Data error in ./media/lastset.material: line 5: 'set' needs a variable and its value (set $name "
             "value); the script is not read\n",
             "Data error in ./media/deep.material: line 514: objects nest deeper than 256 levels; the script is not "
             "read\n",
             "Data error in a.material: line 1: the imports of b.material come back to it: b.material -> a.material "
             "-> b.material; nothing is imported\n",
             "Data error in ./media2/twice.material: line 2: the object opened here is never closed",
             "Data error in ./media/inside.material: line 1: the imported script's name '../outside/base.material' "
             "climbs above its location with \"..\": files are found by their path below a location of the game's "
             "index, not from the folder of the file that names them; write that path (the bare name when the "
             "file's folder is a location); nothing is imported\n",
             "Data error in ./media/inside.material: line 2: base object not found: Base\n",
         })
        EXPECT_NE(outcome.errors.find(line), std::string::npos) << line << "\n" << outcome.errors;
}

// One file of a <Zip> location damaged (a flipped bit, stored or deflated),
// of each kind the game reads from zips: said naming the entry and its zip,
// and the game goes on without it, as for any other bad file of its kind (a
// script left out, a mesh or skeleton not loaded, a sound template refused
// where the script asks for it, a movie read no further). A damaged script
// ended the launch blaming the game's index and config.archive_relative; a
// deflated one that inflated short reached OGRE unsaid.
TEST_F(LauncherProcessTest, ADamagedEntryOfAZipIsSaidAsItselfAndTheGameGoesOn) {
    const fs::path media = fs::path(QV_SOURCE_ROOT) / "demo" / "media";
    const fs::path generated = fs::path(QV_SOURCE_ROOT) / "demo" / "generated";
    const std::vector<std::pair<std::string, fs::path>> files = {
        {"demoCharacter.material", media / "demoCharacter.material"},
        {"demoCharacter.mesh", media / "demoCharacter.mesh"},
        {"demoCharacter.skeleton", media / "demoCharacter.skeleton"},
        {"demoThud.ogg", generated / "media" / "demoThud.ogg"},
        {"menu.swf", generated / "movies" / "menu.swf"},
    };
    write("index.xml", "<resources><ogre><Zip>zips/media.zip</Zip></ogre><quivrance>"
                       "<scriptFunction identifier=\"main\" path=\"main.lua\"/>"
                       "<visual identifier=\"character\" path=\"character.visual.xml\"/>"
                       "<soundTemplate identifier=\"thud\" path=\"thud.sound.xml\"/>"
                       "<fMovieOverlay identifier=\"menu\" path=\"menu.fmovie.xml\"/>"
                       "</quivrance></resources>\n");
    write("character.visual.xml", "<visual><meshName>demoCharacter.mesh</meshName></visual>");
    write("thud.sound.xml", "<soundTemplate><soundName>demoThud.ogg</soundName></soundTemplate>");
    write("menu.fmovie.xml", "<fMovieOverlay><flashMovieName>menu.swf</flashMovieName></fMovieOverlay>");
    // Each use in a pcall whose refusal is written out: the game goes on.
    write("main.lua", "return function()\n"
                      "  GameManager.registerThread(GameManager.newThread(function()\n"
                      "    for i = 1, 3 do GameManager.wait() end\n"
                      "    print('went on')\n"
                      "    GameManager.exit()\n"
                      "  end), 'AtEachFrame')\n"
                      "  for _, use in ipairs({\n"
                      "    function() return VisualManager._instantiate('character', 'v', Vector3.new(0, 0, -5),"
                      " Vector3.new(0, 1, 0), 0) end,\n"
                      "    function() return SoundManager.instanciateSoundFromTemplate('thud') end,\n"
                      "    function() return FMoviesManager.instanciateFMovieOverlayFromTemplate('menu') end}) do\n"
                      "    local ok, why = pcall(use)\n"
                      "    if not ok then io.stderr:write('refused: ', tostring(why), '\\n') end\n"
                      "  end\n"
                      "end\n");
    write("start.lua", unbuffered);
    for (const bool deflated : {false, true}) {
        for (const auto& file : files) {
            const std::string& damaged = file.first;
            SCOPED_TRACE(damaged + (deflated ? ", deflated" : ", stored"));
            qv::tools::ZipWriter zip;
            for (const auto& [name, path] : files) zip.add(name, launchertest::readFile(path), deflated);
            std::string bytes = zip.bytes();
            qvtest::flipBitOfEntry(bytes, damaged, 20);
            write("zips/media.zip", qv::tools::scrambleBytes(bytes));
            const Outcome outcome = launch({"start.lua"});
            EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
            EXPECT_NE(outcome.output.find("went on\n"), std::string::npos) << outcome.output;
            // A stored entry's flipped bit is a CRC mismatch; a deflated
            // one's is found wherever its inflating ends.
            const std::string said =
                std::string(damaged == "demoCharacter.material" ? "Data error in demoCharacter.material: " : "") +
                "./zips/media.zip: entry '" + damaged + "' is damaged: " + (deflated ? "" : "CRC mismatch");
            EXPECT_NE(outcome.errors.find(said), std::string::npos) << said << "\n" << outcome.errors;
        }
    }
}

TEST_F(LauncherProcessTest, IntroVideosThatCannotBeOpenedAreReportedAndLeftOut) {
    write("start.lua", "config.playIntro = true; config.videoPath = 'nowhere'");
    const Outcome outcome = launch({"start.lua"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.errors.find("Data error in nowhere/Fullscreen/4_3/VID_002_Tamsel_4_3.bik: it is not there, or "
                                  "cannot be read; the intro goes on without it\n"),
              std::string::npos)
        << outcome.errors;
}

TEST_F(LauncherProcessTest, ALauncherDirectoryWithQuotesAndBackslashesReadsBackExactly) {
    const fs::path odd = dir / "odd \"quoted\" back\\slash";
    fs::create_directories(odd);
    fs::create_symlink(QV_LAUNCHER_BINARY, odd / "QvLauncher");
    write("s.lua", std::string(unbuffered) + "; print('path=[' .. __QVLAUNCHER_PATH .. ']')");
    const Outcome outcome = runProgram((odd / "QvLauncher").string(), {"s.lua"}, dir);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("path=[" + odd.string() + "/]"), std::string::npos) << outcome.output;
}

// The error that ends the launch is one line of bounded length, whatever
// the script made of it: its line ends and escape sequences are written
// escaped, an error value that is not a text says what it was, and a path
// of megabytes is cut.
TEST_F(LauncherProcessTest, TheClosingRefusalIsOneEscapedLineOfBoundedLength) {
    const struct {
        std::vector<std::string> args;
        std::string startScript;
        std::string line;  // the whole error stream
    } cases[] = {
        {{"start.lua"},
         "error('first\\nsecond\\27[31m red')",
         "[string \"start.lua\"]:1: first\\nsecond\\x1B[31m red\n"},
        {{"start.lua"}, "error({})", "error in start.lua: (an error value of type table)\n"},
        {{"start.lua"}, "error('before\\0after')", "[string \"start.lua\"]:1: before\\x00after\n"},
        {{"start.lua"}, "error(nil)", "error in start.lua: (an error value of type nil)\n"},
        {{"start.lua", "error(true)"}, "", "error in the command line's Lua lines: (an error value of type boolean)\n"},
        // A path of megabytes is refused by its length, before the archive's
        // readers walk it (its folders, or a line that quotes it twice).
        {{"start.lua"},
         "config.archive_path = string.rep('a/', 4 * 2^20)",
         "config.archive_path: the game's index is a path of 8388608 bytes, longer than any path the system opens "
         "(4095 bytes); it is read from the start script's folder unless config.archive_relative is false\n"},
        // A path the system could open, of thousands of bytes, is said once,
        // after the reason, within the line's bound.
        {{"start.lua"},
         "config.archive_path = string.rep('c', 3000)",
         "config.archive_path: the game's index cannot be opened (error whilst opening archive: Unable to read zip "
         "file); it is read from the start script's folder unless config.archive_relative is false; its path: " +
             std::string(3000, 'c') + "\n"},
    };
    for (const auto& c : cases) {
        write("start.lua", c.startScript);
        const Outcome outcome = launch(c.args);
        EXPECT_EQ(outcome.exitCode, 1) << c.startScript;
        EXPECT_EQ(outcome.errors, c.line) << c.startScript;
    }

    write("start.lua", "error(string.rep('x', 5000))");
    const Outcome outcome = launch({"start.lua"});
    EXPECT_EQ(outcome.exitCode, 1);
    const std::string full = "[string \"start.lua\"]:1: " + std::string(5000, 'x');
    EXPECT_EQ(outcome.errors, full.substr(0, 4096) + " [... " + std::to_string(full.size()) + " bytes in all]\n");

    // An error the game's main raises with no text still ends the launch
    // with a line that says where and what it was.
    write("start.lua", "");
    write("main.lua", "return function() error({}) end");
    const Outcome mainFailed = launch({"start.lua"});
    EXPECT_EQ(mainFailed.exitCode, 1);
    EXPECT_EQ(mainFailed.errors, "error in the script function main: (an error value of type table)\n");
}

// A metatable the start script gives the globals, whether one that fails
// on every name it is asked for or a "strict globals" helper that refuses
// unknown names, never ends the launch in Lua's panic: where the engine only
// looks for a global that may be absent (_LKVariables of a localisation
// file), the launch goes on; where it reads one it cannot do without
// (config, which the script removed), the launch ends with one line naming
// it and the function that failed.
TEST_F(LauncherProcessTest, AMetatableOnTheGlobalsNeverEndsTheLaunchInLuasPanic) {
    write("index.xml",
          "<resources><quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance>"
          "<localization>Texts.lua</localization></resources>\n");
    write("Texts_UK.lua", "_LK = { HELLO = 'hi' }\n");
    write("main.lua",
          "return function() print('main', LocalizationManager.translate('HELLO')) GameManager.exit() end\n");
    const struct {
        std::string metatable;
        std::string message;  // what the function says of config
    } forms[] = {
        {"setmetatable(_G, { __index = function() error('x') end })", "[string \"start.lua\"]:1: x"},
        {"setmetatable(_G, { __index = function(_, name) error('undeclared global ' .. name, 2) end })",
         "undeclared global config"},
    };
    for (const auto& form : forms) {
        write("start.lua", form.metatable);
        const Outcome optional = launch({"start.lua", unbuffered});
        EXPECT_EQ(optional.exitCode, 0) << form.metatable << "\n" << optional.output;
        EXPECT_NE(optional.output.find("main\thi\n"), std::string::npos) << optional.output;
        EXPECT_EQ(optional.errors, "") << form.metatable;

        write("start.lua", "config = nil " + form.metatable);
        const Outcome required = launch({"start.lua"});
        EXPECT_EQ(required.exitCode, 1) << form.metatable;
        EXPECT_EQ(required.errors, "the global config cannot be read: " + form.message +
                                       " (the globals' __index function at [string \"start.lua\"]:1 fails)\n");
    }
}

// A "strict globals" helper as games write them refuses to read or assign
// a name nobody declared. Given to the layer of globals a script runs in,
// by the start script or by the game's main script, it leaves the engine's
// own globals defined (its classes, the version globals, its tables after a
// reset of the game), and the game runs, resets and ends as without it.
// Where the engine must read a global the script took away, the launch ends
// with one line naming it.
TEST_F(LauncherProcessTest, AStrictGlobalsHelperNeverEndsTheLaunchInLuasPanic) {
    const std::string helper =
        "local type, error, tostring, rawset = type, error, tostring, rawset\n"
        "local env, declared = getfenv(1), {}\n"
        "local mt = getmetatable(env) or {}\n"
        "local lower = mt.__index\n"
        "mt.__index = function(t, name)\n"
        "  local value = type(lower) == 'table' and lower[name] or nil\n"
        "  if value == nil then error(\"undeclared global '\" .. tostring(name) .. \"'\", 2) end\n"
        "  return value\n"
        "end\n"
        "mt.__newindex = function(t, name, value)\n"
        "  if not declared[name] then error(\"assignment to undeclared global '\" .. tostring(name) .. \"'\", 2) end\n"
        "  rawset(t, name, value)\n"
        "end\n"
        "setmetatable(env, mt)\n";
    const std::string game =
        "return function()\n"
        "  local round = tonumber(GameManager.resetString()) or 0\n"
        "  print('main', round, __REVISION, type(Vector3))\n"
        "  GameManager.registerThread(GameManager.newThread(function()\n"
        "    GameManager.wait()\n"
        "    if round == 0 then GameManager.resetGame('1') else GameManager.exit() end\n"
        "  end), 'AtEachFrame')\n"
        "end\n";
    for (const bool inStartScript : {true, false}) {
        write("start.lua", std::string(unbuffered) + "\n" + (inStartScript ? helper : ""));
        write("main.lua", (inStartScript ? "" : helper) + game);
        const Outcome outcome = launch({"start.lua"});
        EXPECT_EQ(outcome.exitCode, 0) << inStartScript << "\n" << outcome.errors;
        const std::size_t first = outcome.output.find("main\t0\t7500\ttable\n");
        EXPECT_NE(first, std::string::npos) << inStartScript << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("main\t1\t7500\ttable\n", first), std::string::npos)
            << inStartScript << "\n" << outcome.output;
    }

    write("main.lua", "return function() print('main') GameManager.exit() end\n");
    const struct {
        std::string startScript;
        std::string line;  // the whole error stream
    } taken[] = {
        // The globals below the start script's layer cut off: the game's
        // module finds no coroutine.yield, and the game's main no print.
        {"local error = error\n"
         "setmetatable(getfenv(1), { __index = function(_, name) error('undeclared global ' .. name, 2) end })",
         "[string \"main\"]:1: undeclared global print\n"},
        {"__CONFIG_DIR_PATH = nil\n"
         "setmetatable(_G, { __index = function(_, name) error('undeclared global ' .. name, 2) end })",
         "the global __CONFIG_DIR_PATH cannot be read: undeclared global __CONFIG_DIR_PATH (the globals' __index "
         "function at [string \"start.lua\"]:2 fails)\n"},
    };
    for (const auto& c : taken) {
        write("start.lua", c.startScript);
        const Outcome outcome = launch({"start.lua"});
        EXPECT_EQ(outcome.exitCode, 1) << c.startScript;
        EXPECT_EQ(outcome.errors, c.line) << c.startScript;
    }
}

// The game's scripts see the engine's table of the threads it holds under
// its name, and may remove or replace that name or give their globals a
// metatable that fails on every name: that changes what they see, not the
// threads the engine holds, which are neither collected while it resumes
// them nor counted through the scripts' metamethods.
TEST_F(LauncherProcessTest, TheThreadsTheEngineHoldsStayHeldWhateverTheScriptsDoToTheirNames) {
    const char* const takenAway[] = {
        "rawset(_G, '__threadsTable__', nil) setmetatable(_G, { __index = function() error('x') end })",
        "__threadsTable__ = 5",
    };
    write("start.lua", unbuffered);
    for (const char* takeAway : takenAway) {
        // In the game's loop a thread takes the name away and registers a
        // thread that nothing but the engine holds; another thread ends in
        // an error.
        write("main.lua",
              "local print, collectgarbage, error, GM = print, collectgarbage, error, GameManager\n"
              "local function registerHeldByTheEngineAlone()\n"
              "  GM.registerThread(GM.newThread(function()\n"
              "    for i = 1, 4 do collectgarbage() GM.wait() end\n"
              "    print('done') GM.exit()\n"
              "  end), 'AtEachFrame')\n"
              "end\n"
              "return function()\n"
              "  local failing = GM.newThread(function() GM.wait() GM.wait() error('ends') end)\n"
              "  GM.registerThread(failing, 'AtEachFrame')\n"
              "  print('seen', __threadsTable__[failing])\n"
              "  GM.registerThread(GM.newThread(function()\n"
              "    GM.wait()\n"
              "    " + std::string(takeAway) + "\n"
              "    registerHeldByTheEngineAlone()\n"
              "  end), 'AtEachFrame')\n"
              "end\n");
        const Outcome outcome = runProgram(QV_LAUNCHER_BINARY, {"start.lua"}, dir, 15);
        EXPECT_EQ(outcome.exitCode, 0) << takeAway << "\n" << outcome.output;
        EXPECT_EQ(outcome.output.find("seen\t1\n"), 0u) << takeAway << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("done\n"), std::string::npos) << takeAway << "\n" << outcome.output;
        EXPECT_EQ(outcome.errors,
                  "Script error in an AtEachFrame thread (the thread has ended: the events it was registered for wake "
                  "nothing now): [string \"main\"]:9: ends\n")
            << takeAway;
    }
}

TEST_F(LauncherProcessTest, TheDemoStartScriptRuns) {
    const fs::path demo = fs::path(QV_SOURCE_ROOT) / "demo";
    ASSERT_TRUE(fs::exists(demo / "qvlauncher.lua"));
    // The demo's directory is the source tree's: run it from a copy.
    fs::copy(demo, dir / "demo", fs::copy_options::recursive);
    // It leaves on its own after the game time a prefix line gives it.
    const Outcome outcome = runProgram(QV_LAUNCHER_BINARY,
                                       {"qvlauncher.lua", unbuffered, "demo_verbose = true", "demoSeconds = 1"},
                                       dir / "demo");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("demo: configuration directory ''"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("demo:\tgame loop started, leaving after 1 s"), std::string::npos) << outcome.output;
}

// A recording of the demo gives scripts that work end to end: their first
// copy was OGRE's shadow-volume program, recorded by its bare name, so the
// script stopped there. OGRE's own media are named in a comment instead.
TEST_F(LauncherProcessTest, TheScriptsOfARecordingOfTheDemoCopyItsDataAndRemoveIt) {
    const fs::path demo = dir / "demo";
    fs::copy(fs::path(QV_SOURCE_ROOT) / "demo", demo, fs::copy_options::recursive);
    ASSERT_TRUE(fs::exists(demo / "generated/media")) << "the demo's media are made by the build";
    const Outcome outcome = runProgram(
        QV_LAUNCHER_BINARY, {"qvlauncher.lua", "config.recordFilesOpened = true", "demoSeconds = 1"}, demo, 60);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const std::string script = launchertest::readFile(demo / "reorganise_datas.sh");
    EXPECT_NE(script.find("# ShadowVolumeExtude.program: OGRE's own media, not the game's data: not copied\n"),
              std::string::npos)
        << script.substr(0, 2000);
    const auto run = [&](const std::string& name) {
        return std::system(("cd '" + demo.string() + "' && timeout 60 sh " + name + " >/dev/null 2>>script-errors.txt")
                               .c_str());
    };
    ASSERT_EQ(run("reorganise_datas.sh"), 0) << launchertest::readFile(demo / "script-errors.txt");
    // Every file a folder's list names was copied into it.
    std::size_t copied = 0;
    for (const auto& entry : fs::directory_iterator(demo / "ReorganizedArchive")) {
        std::istringstream list(launchertest::readFile(entry.path() / "zipList.txt"));
        for (std::string name; std::getline(list, name); ++copied)
            EXPECT_TRUE(fs::is_regular_file(entry.path() / name)) << entry.path() << ": " << name;
    }
    EXPECT_GT(copied, 10u);
    EXPECT_TRUE(fs::is_regular_file(demo / "ReorganizedArchive/General/main.lua") ||
                fs::is_regular_file(demo / "ReorganizedArchive/General/main.ScriptFunction"));
    ASSERT_EQ(run("cleanfiles.sh"), 0) << launchertest::readFile(demo / "script-errors.txt");
    EXPECT_FALSE(fs::exists(demo / "generated/media/demoBox.mesh"));
}

}  // namespace
