// The guard that fails a script which never gives control back.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "Quivrance/Core/ScriptLoopGuard.h"

using qv::core::ScriptLoopGuard;

namespace {

class ScriptLoopGuardTest : public LuaManagerFixture {
protected:
    void SetUp() override {
        LuaManagerFixture::SetUp();
        ScriptLoopGuard::setInstructionLimit(kLimit);
        ScriptLoopGuard::newFrame();
    }
    void TearDown() override {
        ScriptLoopGuard::setInstructionLimit(ScriptLoopGuard::kDefaultInstructionLimit);
        ScriptLoopGuard::newFrame();
        LuaManagerFixture::TearDown();
    }
    // The error of a chunk run in the main state ("" when it ran through).
    std::string errorOf(const std::string& code) {
        const int top = lua_gettop(L);
        std::string error;
        if (qv::core::runChunk("loop", code, L)) error = qv::core::luaToString(L, -1);
        lua_settop(L, top);
        return error;
    }
    static constexpr std::uint64_t kLimit = 200000;
};

TEST_F(ScriptLoopGuardTest, EndlessLoopsFailWithTheirPlaceWhereverTheyRun) {
    const struct {
        const char* name;
        const char* code;
    } loops[] = {
        {"main chunk", "while true do end"},
        {"coroutine", "local co = coroutine.create(function() while true do end end)\n"
                      "local ok, why = coroutine.resume(co) error(why, 0)"},
        // Catching the error does not let the loop go on.
        {"caught and retried", "while true do pcall(function() while true do end end) end"},
    };
    for (const auto& loop : loops) {
        ScriptLoopGuard::newFrame();
        const std::string error = errorOf(loop.code);
        EXPECT_NE(error.find("without giving control back to the game (an endless loop?)"), std::string::npos)
            << loop.name << ": " << error;
        EXPECT_EQ(error.find("loop\"]:"), std::string("[string \"").size()) << loop.name << ": " << error;
    }
}

TEST_F(ScriptLoopGuardTest, TheCountStartsAfreshEachFrameAndForTheOtherScripts) {
    // Each run is under the limit; together they are far over it.
    const std::string work = "local n = 0 for i = 1, 20000 do n = n + i end";
    for (int frame = 0; frame < 20; ++frame) {
        ScriptLoopGuard::newFrame();
        ASSERT_EQ(errorOf(work), "") << "frame " << frame;
    }
    // After one script overran, another coroutine of the same frame runs.
    ScriptLoopGuard::newFrame();
    ASSERT_NE(errorOf("local co = coroutine.create(function() while true do end end)\n"
                      "local ok, why = coroutine.resume(co) error(why, 0)"),
              "");
    EXPECT_EQ(errorOf("local co = coroutine.create(function() " + work + " end)\n"
                      "local ok, why = coroutine.resume(co) assert(ok, why)"),
              "");
    // The main state overran: from the next frame it runs normally again.
    EXPECT_NE(errorOf("while true do end"), "");
    ScriptLoopGuard::newFrame();
    EXPECT_EQ(errorOf(work), "");

    ScriptLoopGuard::setInstructionLimit(0);  // switched off
    EXPECT_EQ(errorOf("for i = 1, 1000000 do end"), "");
}

}  // namespace
