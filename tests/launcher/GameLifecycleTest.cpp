// The game's life as the built launcher lives it: a reset started from the
// struct "main", the editor link pumped by the game loop, and the way out
// (a normal exit and a failing start-up both leave quietly).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LauncherProcess.h"
#include "editorlink/LinkTestSupport.h"

namespace fs = std::filesystem;

namespace {

using launchertest::Outcome;
using launchertest::unbuffered;

class GameLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_lifecycleXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // A port pair of the test's own: the default one may be taken by
        // another launcher on the machine, which the error stream would show.
        port = linktest::freePortPair();
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative) << text;
    }

    // A start script with the editor port and the given config lines, and an
    // index listing the given quivrance entries.
    void writeGame(const std::string& configLines, const std::string& entries) {
        write("start.lua", std::string(unbuffered) + "\nconfig.IDEConnectionPort = " + std::to_string(port) + "\n" +
                               configLines + "\n");
        write("index.xml", "<resources><quivrance>" + entries + "</quivrance></resources>\n");
    }

    Outcome launch(int timeoutSeconds = 30) {
        return launchertest::runProgram(QV_LAUNCHER_BINARY, {"start.lua"}, dir, timeoutSeconds);
    }

    fs::path dir;
    int port = 0;
};

// A script function kept by the struct "main" sets a global; a script
// function linked afresh reads it. Before and after a reset both must run in
// the same (new) globals layer.
TEST_F(GameLifecycleTest, AfterAResetTheMainStructsFunctionsRunInTheNewGlobalsLayer) {
    writeGame("config.useMainStructure = true",
              "<declaration identifier=\"Game\" path=\"Game.xsd\"/>"
              "<structure identifier=\"main\" path=\"main.xml\"/>"
              "<scriptFunction identifier=\"start\" path=\"start.fn.lua\"/>"
              "<scriptFunction identifier=\"report\" path=\"report.fn.lua\"/>");
    write("Game.xsd",
          "<xs:schema><xs:complexType><xs:all>"
          "<xs:element name=\"onLink\" type=\"scriptFunction:ID\"/>"
          "</xs:all></xs:complexType></xs:schema>\n");
    write("main.xml", "<Game><onLink>start</onLink></Game>\n");
    write("start.fn.lua", "return function(game)\n  startedBy = 'start'\n  ScriptManager.call('report')\nend\n");
    write("report.fn.lua",
          "return function()\n"
          "  if GameManager.resetString() == '' then\n"
          "    print('before reset: ' .. tostring(startedBy))\n"
          "    GameManager.resetGame('again')\n"
          "  else\n"
          "    print('after reset: ' .. tostring(startedBy))\n"
          "    GameManager.exit()\n"
          "  end\n"
          "end\n");
    const Outcome outcome = launch();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("before reset: start\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("after reset: start\n"), std::string::npos) << outcome.output;
}

// With the default archive (not the editor's), what the game queues for the
// editor still reaches it: the loop pumps the link every frame.
TEST_F(GameLifecycleTest, ConsoleMessagesReachALoopbackEditorWithTheDefaultArchive) {
    writeGame("", "<scriptFunction identifier=\"main\" path=\"main.lua\"/>");
    write("main.lua",
          "return function()\n"
          "  IDEManager.sendMessage('hello editor')\n"
          "  local waited = 0\n"
          "  GameManager.registerThread(GameManager.newThread(function()\n"
          "    while waited < 5 do waited = waited + GameManager.wait() end\n"
          "    GameManager.exit()\n"
          "  end), 'AtEachFrame')\n"
          "end\n");
    Outcome outcome;
    std::atomic<bool> ended{false};
    std::thread game([&] {
        outcome = launch(60);
        ended = true;
    });
    // The editor connects once the game listens, on both connections; a
    // loaded machine may take long to start the game, which ends by itself.
    int fromGame = -1, toGame = -1;
    while (fromGame < 0 && !ended) {
        fromGame = linktest::connectTo(port);
        if (fromGame < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fromGame < 0) game.join();
    ASSERT_GE(fromGame, 0) << outcome.output;
    toGame = linktest::connectTo(port + 1);
    ASSERT_GE(toGame, 0);
    std::string message;
    for (int attempt = 0; attempt < 10 && message.empty(); ++attempt) linktest::readMessage(fromGame, message);
    EXPECT_EQ(message, "[CONSOLE]hello editor\n");
    linktest::closeSocket(fromGame);
    linktest::closeSocket(toGame);
    game.join();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

// Every module is shut down and the sound device closed on the way out,
// whether the game ends normally or its start fails: nothing but the
// failure's own message reaches the error stream.
TEST_F(GameLifecycleTest, ExitsShutEveryModuleDownWithoutAWord) {
    struct Case {
        const char* name;
        const char* main;
        int exitCode;
        const char* errors;
    } cases[] = {
        {"GameManager.exit",
         "return function()\n"
         "  GameManager.registerThread(GameManager.newThread(function()\n"
         "    for i = 1, 3 do GameManager.wait() end\n"
         "    GameManager.exit()\n"
         "  end), 'AtEachFrame')\n"
         "end\n",
         0, ""},
        {"main fails", "return function() error('no way in') end\n", 1, "no way in"},
    };
    writeGame("", "<scriptFunction identifier=\"main\" path=\"main.lua\"/>");
    for (const Case& c : cases) {
        write("main.lua", c.main);
        const Outcome outcome = launch();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << "\n" << outcome.output;
        if (*c.errors) {
            EXPECT_NE(outcome.errors.find(c.errors), std::string::npos) << c.name << "\n" << outcome.errors;
            // The message is all there is: one line.
            EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << c.name << "\n" << outcome.errors;
        } else {
            EXPECT_EQ(outcome.errors, "") << c.name;
        }
    }
}

}  // namespace
