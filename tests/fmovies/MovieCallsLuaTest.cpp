// Movie calls into Lua as scripts set them up: FMoviesManager.registerFMovieThread
// and unregisterFMovieThread on an overlay, a movie function invoked from Lua
// whose ExternalInterface.call resumes the registered coroutine.
#include "fmovies/CallingMovie.h"
#include "fmovies/FMoviesTestEnvironment.h"
#include "fmovies/ProbeMovie.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"

using fmoviestest::luaValue;
using fmoviestest::runLua;

namespace {

class MovieCallsLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        fmoviestest::addMovieFile("caller.swf", fmoviestest::callingMovie());
        fmoviestest::addOverlayTemplate("caller", "caller.swf");
        ASSERT_EQ(runLua(R"lua(
            caller = FMoviesManager.instanciateFMovieOverlayFromTemplate('caller')
            calls = {}
            listener = coroutine.create(function()
                while true do
                    local call = { coroutine.yield() }
                    local text = tostring(call[1]) .. "("
                    for i = 2, 6 do text = text .. tostring(call[i]) .. (i < 6 and "," or "") end
                    table.insert(calls, text .. ")")
                end
            end)
            coroutine.resume(listener)
        )lua"), "");
    }
    void TearDown() override {
        runLua("caller = nil listener = nil collectgarbage()");
        qv::resource::FMoviesManager::getInstance()->unlinkUnreferenced();
    }
};

TEST_F(MovieCallsLuaTest, TheMoviesCallResumesTheRegisteredCoroutineAndTheScriptGetsTheResult) {
    ASSERT_EQ(runLua("FMoviesManager.registerFMovieThread(listener, caller)"), "");
    // invoke's result is what the movie's function returned; the call to
    // the host got nothing back (undefined).
    EXPECT_EQ(luaValue("return caller:invoke('ask', 'x')"), "answered x undefined");
    EXPECT_EQ(luaValue("return table.concat(calls, ' ')"), "asked(x,2.5,true,nil,nil)");
    // Unregistered, it is not resumed any more.
    ASSERT_EQ(runLua("FMoviesManager.unregisterFMovieThread(listener, caller)"), "");
    EXPECT_EQ(luaValue("return caller:invoke('ask', 'y')"), "answered y undefined");
    EXPECT_EQ(luaValue("return #calls"), "1");
}

// An overlay whose script never ends stalled the game for the whole time
// limit in every frame that ran it; after the first time-out it is no
// longer advanced, with one message.
TEST_F(MovieCallsLuaTest, AnOverlayWhoseScriptsRunPastTheTimeLimitIsStoppedOnce) {
    qv::swf::ActionAssembler endless;
    const auto loop = endless.NewLabel();
    endless.Bind(loop).Jump(loop);
    qv::swf::MovieWriter movie(qv::swf::Signature::Fws, 8);
    movie.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(uint16_t(12 << 8)).SetFrameCount(2);
    // The endless frame comes second: the overlay's first frame runs as it is made.
    movie.ShowFrame().Add(qv::swf::kDoAction, qv::swf::tags::DoAction(endless.End().Finish())).ShowFrame().End();
    fmoviestest::addMovieFile("endless.swf", movie.Build());
    fmoviestest::addOverlayTemplate("endless", "endless.swf");
    ASSERT_EQ(runLua("endless = FMoviesManager.instanciateFMovieOverlayFromTemplate('endless')"), "");
    lua_State* L = fmoviestest::lua();
    lua_getglobal(L, "endless");
    qv::core::Handle<qv::resource::FMovieOverlay> overlay = qv::core::luaCheckHandle<qv::resource::FMovieOverlay>(L, -1);
    lua_pop(L, 1);
    ASSERT_TRUE(overlay->view());
    overlay->view()->GetGlobalContext()->ScriptTimeLimitMs = 200;
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 12; ++frame) qv::resource::FMoviesManager::getInstance()->update(0.1f);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(overlay->isStalled());
    EXPECT_LT(seconds, 0.8) << "the time limit was reached more than once";
    const std::string message = "an overlay's scripts ran longer than 200 ms: the overlay is no longer advanced";
    EXPECT_NE(report.find(message), std::string::npos) << report;
    overlay = nullptr;
    runLua("endless = nil collectgarbage()");
}

// An overlay made while the manager advances the others (here by a movie's
// call into Lua) is advanced in that same frame: the walk goes on along the
// live list, to its end.
TEST_F(MovieCallsLuaTest, AnOverlayMadeDuringTheWalkIsAdvancedInTheSameFrame) {
    using namespace qv::swf;
    ActionAssembler spawn;
    spawn.PushString("spawn").Push({ActionAssembler::Value::Int(1)});
    spawn.PushString("flash").Op(aGetVariable).PushString("external").Op(aGetMember);
    spawn.PushString("ExternalInterface").Op(aGetMember).PushString("call").Op(aCallMethod).Op(aPop).Op(aStop);
    MovieWriter movie(Signature::Fws, 8);
    movie.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(uint16_t(30 << 8)).SetFrameCount(2);
    movie.ShowFrame().Add(kDoAction, tags::DoAction(spawn.End().Finish())).ShowFrame().End();
    fmoviestest::addMovieFile("spawner.swf", movie.Build());
    fmoviestest::addOverlayTemplate("spawner", "spawner.swf");
    fmoviestest::addMovieFile("probe.swf", fmoviestest::probeMovie());
    fmoviestest::addOverlayTemplate("probe", "probe.swf");
    ASSERT_EQ(runLua(R"lua(
        spawner = FMoviesManager.instanciateFMovieOverlayFromTemplate('spawner')
        maker = coroutine.create(function()
            while true do
                coroutine.yield()
                spawned = FMoviesManager.instanciateFMovieOverlayFromTemplate('probe')
            end
        end)
        coroutine.resume(maker)
        FMoviesManager.registerFMovieThread(maker, spawner)
    )lua"), "");
    qv::resource::FMoviesManager::getInstance()->update(0.04f);
    // The probe's second frame sets stage = 2; made, it had run its first.
    EXPECT_EQ(luaValue("return spawned:getVariableDouble('stage')"), "2");
    runLua("spawner = nil spawned = nil maker = nil collectgarbage()");
}

TEST_F(MovieCallsLuaTest, AListenerThatFailsIsReportedAndLetGo) {
    ASSERT_EQ(runLua("failing = coroutine.create(function() coroutine.yield() error('no such choice') end)"
                     " coroutine.resume(failing)"
                     " FMoviesManager.registerFMovieThread(failing, caller)"), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(luaValue("return caller:invoke('ask', 'x')"), "answered x undefined");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Script error in a movie listener thread of the overlay of caller.swf (the thread has "
                          "ended: the events it was registered for wake nothing now): "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(": no such choice\n"), std::string::npos) << report;
    EXPECT_EQ(luaValue("return coroutine.status(failing)"), "dead");
    runLua("failing = nil");
}

// A listener that makes its movie call the game back while it handles a
// call is running when that second call comes: it is let go, said once.
TEST_F(MovieCallsLuaTest, AListenerThatMakesItsMovieCallBackIsLetGoWithOneMessage) {
    ASSERT_EQ(runLua(R"lua(
        echo = coroutine.create(function()
            while true do
                local call = { coroutine.yield() }
                table.insert(calls, call[1])
                caller:invoke('ask', 'again')
            end
        end)
        coroutine.resume(echo)
        FMoviesManager.registerFMovieThread(echo, caller)
    )lua"), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(luaValue("return caller:invoke('ask', 'x')"), "answered x undefined");
    EXPECT_EQ(luaValue("return caller:invoke('ask', 'y')"), "answered y undefined");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(luaValue("return table.concat(calls, ' ')"), "asked") << "resumed after it was let go";
    const std::string message = " made its movie call the game while it handled a call (\"asked\"): it is "
                                "unregistered and gets no more calls\n";
    const std::size_t at = report.find(message);
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_EQ(report.find("[FMovies] a Lua listener of the overlay of "), 0u) << report;
    EXPECT_NE(report.find("caller.swf"), std::string::npos) << report;
    EXPECT_EQ(report.size(), at + message.size()) << "said more than once: " << report;
    runLua("echo = nil");
}

TEST_F(MovieCallsLuaTest, EachRegistrationKeepsTheCoroutineUntilTheOverlayGoes) {
    ASSERT_EQ(runLua("FMoviesManager.registerFMovieThread(listener, caller)"
                     " FMoviesManager.registerFMovieThread(listener, caller)"), "");
    EXPECT_EQ(luaValue("return __threadsTable__[listener]"), "2");
    ASSERT_EQ(runLua("caller:invoke('ping', '')"), "");
    EXPECT_EQ(luaValue("return #calls"), "2") << "resumed once per registration";
    // The overlay's last handle goes: its coroutines are let go.
    ASSERT_EQ(runLua("caller = nil collectgarbage()"), "");
    EXPECT_EQ(luaValue("return __threadsTable__[listener] == nil"), "true");
}

TEST_F(MovieCallsLuaTest, ArgumentsAreChecked) {
    // A userdata of another class, with a metatable of its own.
    lua_State* L = fmoviestest::lua();
    lua_newuserdata(L, 4);
    luaL_newmetatable(L, "MovieCallsLuaTest.stranger");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "stranger");
    struct Case {
        const char* code;
        const char* error;  // "" when none
    } cases[] = {
        {"FMoviesManager.registerFMovieThread(nil, caller)", "thread expected, got nil"},
        {"FMoviesManager.registerFMovieThread(listener, stranger)", "FMovie expected, got userdata"},
        {"FMoviesManager.unregisterFMovieThread(listener, stranger)", "FMovie expected, got userdata"},
        {"FMoviesManager.registerFMovieThread(listener, nil)", ""},
        {"FMoviesManager.registerFMovieThread(listener, 'caller')", ""},
    };
    for (const Case& c : cases) {
        const std::string error = runLua(c.code);
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << c.code << ": " << error;
        else
            EXPECT_EQ(error, "") << c.code;
    }
    EXPECT_EQ(luaValue("return __threadsTable__[listener] == nil"), "true") << "nothing was registered";
}

}  // namespace
