// A movie's ExternalInterface.call reaching the Lua coroutines registered
// for its view: the handler of the movie manager on a real movie and real
// coroutines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Player/GMvExternalInterface.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/FMovies/FMovieLuaThreads.h"
#include "support/LuaChunkResult.h"
#include "support/ScratchDirectory.h"
#include "fmovies/CallingMovie.h"

namespace {

using namespace qv::swf;
using qv::resource::FMovieLuaThreads;

// The movie is loaded from a scratch file with handler's external interface as the loader's
// ExternalInterface state, so the movie's calls go to handler. Lua scripts get the globals
// register and unregister, which act on this fixture's root.
class MovieCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GMv_RegisterRuntime();
        L = qv::core::LuaManager::getInstance()->getMainState();
        handler = std::make_unique<FMovieLuaThreads>();
        GPtr<GMvFileOpener> opener = GPtr<GMvFileOpener>::Adopt(new GMvFileOpener());
        GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
        GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
        loader = std::make_unique<GMvLoader>(opener, zlib, jpeg);
        // Set before the movie is created and instanced below, so the root made from this loader's
        // definition sends its calls to handler.
        loader->SetState(GMvState::State_ExternalInterface, handler->externalInterface());
        const std::string path = folder.path() + "/calls.swf";
        ASSERT_TRUE(WriteFile(path, fmoviestest::callingMovie()));
        GPtr<GMvMovieDefImpl> def =
            GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie(path.c_str(), GMvLoader::LoadWaitCompletion));
        ASSERT_TRUE(def);
        root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
        ASSERT_TRUE(root);
        // Runs the first frame with no elapsed time, before any test calls Invoke on the root.
        root->Advance(0);
        // Scripts register coroutines through the test's own functions.
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &luaRegister, 1);
        lua_setglobal(L, "register");
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &luaUnregister, 1);
        lua_setglobal(L, "unregister");
        // The main Lua state is shared by all tests, so the log table is emptied for each one.
        ASSERT_EQ(lua("calls = {}"), "");
    }
    void TearDown() override {
        handler.reset();
        root = nullptr;
        loader.reset();
    }

    static MovieCallsTest* self(lua_State* L) {
        return static_cast<MovieCallsTest*>(lua_touserdata(L, lua_upvalueindex(1)));
    }
    static int luaRegister(lua_State* L) {
        // Argument 1 is taken as a thread without a type check; every script here passes a
        // coroutine.
        self(L)->handler->registerThread(lua_tothread(L, 1), self(L)->root);
        return 0;
    }
    static int luaUnregister(lua_State* L) {
        self(L)->handler->unregisterThread(lua_tothread(L, 1), self(L)->root);
        return 0;
    }

    std::string lua(const std::string& chunk) { return qvtest::luaChunkValue(L, chunk); }
    // The answer of the movie's ask(x).
    std::string ask(const char* x) {
        GMvValue argument(x), result;
        // Gives "(no answer)" when Invoke fails or returns a non-string, so each test compares a
        // single string either way.
        if (!root->Invoke("ask", &result, &argument, 1) || result.Type != GMvValue::VT_String) return "(no answer)";
        return result.pString;
    }
    void ping() { EXPECT_TRUE(root->Invoke("ping", nullptr, nullptr, 0)); }

    // Declared first among the data members, so it is built before the loader and root and
    // destroyed after them.
    qvtest::ScratchDirectory folder{"qv_fmovie_calls_"};
    lua_State* L = nullptr;
    std::unique_ptr<FMovieLuaThreads> handler;
    std::unique_ptr<GMvLoader> loader;
    GPtr<GMvMovieRoot> root;
};

// A listener that logs every call it gets as "name(arg,...)" and waits for the next.
const char* kListener = R"lua(
    function listener(tag)
        local co = coroutine.create(function()
            while true do
                local call = { coroutine.yield() }
                local text = tag .. ":" .. tostring(call[1]) .. "("
                for i = 2, 6 do text = text .. tostring(call[i]) .. (i < 6 and "," or "") end
                table.insert(calls, text .. ")")
            end
        end)
        coroutine.resume(co)
        return co
    end
)lua";

TEST_F(MovieCallsTest, ACallResumesTheRegisteredCoroutineWithItsArgumentsAndTheMovieGetsNothingBack) {
    ASSERT_EQ(lua(kListener), "");
    ASSERT_EQ(lua("first = listener('a') register(first)"), "");
    // Lua values for the call's true, 2.5, "x", undefined and null: undefined and null are nil.
    EXPECT_EQ(ask("x"), "answered x undefined");
    // The five argument slots after the name are filled from the call's arguments, and the missing
    // ones print as nil.
    EXPECT_EQ(lua("return table.concat(calls, ' ')"), "a:asked(x,2.5,true,nil,nil)");
    // threadCount counts registrations of root; here there is one.
    EXPECT_EQ(handler->threadCount(root), 1u) << "a coroutine that yields again stays registered";
    // A view nobody registered for: the call does nothing.
    handler->unregisterThreads(root);
    EXPECT_EQ(ask("y"), "answered y undefined");
    EXPECT_EQ(lua("return #calls"), "1");
}

// ExternalInterface.call with more arguments than a Lua call takes (about
// 8000) unregistered the listener in silence.
TEST_F(MovieCallsTest, ACallWithMoreArgumentsThanLuaTakesIsRefusedAndTheListenerStays) {
    ASSERT_EQ(lua(kListener), "");
    ASSERT_EQ(lua("first = listener('a') register(first)"), "");
    // 9000 arguments, above the 7900 limit the report names.
    std::vector<GMvValue> arguments(9000, GMvValue(1.0));
    testing::internal::CaptureStderr();
    // The handler's callback is called directly with the 9000 values, with no movie code involved.
    handler->callback(root, "many", arguments.data(), unsigned(arguments.size()));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("[FMovies] the movie's call \"many\" with 9000 arguments is not delivered to its Lua "
                          "listener (at most 7900)"),
              std::string::npos)
        << report;
    EXPECT_EQ(handler->threadCount(root), 1u);
    ping();
    // ping has no arguments, so all five slots after the name print nil; the listener kept working
    // after the refused call.
    EXPECT_EQ(lua("return table.concat(calls, ' ')"), "a:ping(nil,nil,nil,nil,nil)");
}

TEST_F(MovieCallsTest, EveryRegistrationIsResumedAndEndedOrFailedCoroutinesGo) {
    ASSERT_EQ(lua(kListener), "");
    ASSERT_EQ(lua(R"(
        twice = listener('twice') register(twice) register(twice)
        once = coroutine.create(function() local name = coroutine.yield() table.insert(calls, 'once:' .. name) end)
        coroutine.resume(once) register(once) register(once)
        failing = coroutine.create(function() coroutine.yield() error('broken') end)
        coroutine.resume(failing) register(failing)
        notStarted = coroutine.create(function() table.insert(calls, 'never') end) register(notStarted)
        last = listener('last') register(last)
    )"), "");
    // Seven registrations: twice and once two each, then failing, notStarted and last one each.
    ASSERT_EQ(handler->threadCount(root), 7u);
    ping();
    // The ended coroutine goes with both its registrations, the failed and
    // the never started ones too; the others of the call still run.
    EXPECT_EQ(lua("return table.concat(calls, ' ')"),
              "twice:ping(nil,nil,nil,nil,nil) twice:ping(nil,nil,nil,nil,nil) once:ping last:ping(nil,nil,nil,nil,nil)");
    // Three are left: both registrations of twice and the one of last.
    EXPECT_EQ(handler->threadCount(root), 3u);
    EXPECT_EQ(lua("return coroutine.status(failing)"), "dead");
    // Unregistering takes every registration of the thread.
    ASSERT_EQ(lua("unregister(twice) calls = {}"), "");
    ping();
    EXPECT_EQ(lua("return table.concat(calls, ' ')"), "last:ping(nil,nil,nil,nil,nil)");
}

TEST_F(MovieCallsTest, CoroutinesRegisteredDuringACallWaitAndUnregisteredOnesAreSkipped) {
    ASSERT_EQ(lua(kListener), "");
    ASSERT_EQ(lua(R"(
        late = listener('late')
        second = listener('second')
        first = coroutine.create(function()
            while true do
                coroutine.yield()
                table.insert(calls, 'first')
                register(late)
                unregister(second)
            end
        end)
        coroutine.resume(first) register(first) register(second)
    )"), "");
    ping();
    // late was registered and second unregistered while first was handling this call: late was not
    // resumed for this call and second was skipped.
    EXPECT_EQ(lua("return table.concat(calls, ' ')"), "first");
    ASSERT_EQ(lua("calls = {}"), "");
    ping();
    // On the next call first runs again, then late, which is now registered; second stays gone.
    // first's second run registers late once more and unregisters second again.
    EXPECT_EQ(lua("return table.concat(calls, ' ')"), "first late:ping(nil,nil,nil,nil,nil)");
}

}  // namespace
