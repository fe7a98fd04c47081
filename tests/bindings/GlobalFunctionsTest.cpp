// Global functions over OGRE: in-place vector arithmetic and the lights of the
// scene manager "default", addressed by index in name order.

#include "BindingsTestSupport.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using qvtest::luaResult;

TEST(GlobalFunctions, VectorOperationsWriteIntoTheirFirstArgument) {
    // Passing v as the destination and as both operands shows that the sum lands in the first
    // argument: (1,2,3)+(1,2,3) gives 2, 4, 6, joined as "246".
    EXPECT_EQ(luaResult("local v = Vector3.new(1, 2, 3); Vector3_add(v, v, v); return v.x .. v.y .. v.z"), "246");
    // Y cross Z is (1,0,0), so the output's x is 1.
    EXPECT_EQ(luaResult("local o = Vector3.new(); Vector3_crossProduct(o, Vector3.new(0,1,0), Vector3.new(0,0,1)); return o.x"), "1");
    // (1,2,3) times 2 is (2,4,6); subtracting (1,1,1) in place leaves (1,3,5), joined as "135".
    EXPECT_EQ(luaResult("local o = Vector3.new(); Vector3_times(o, Vector3.new(1,2,3), 2); Vector3_sub(o, o, Vector3.new(1,1,1)); return o.x .. o.y .. o.z"), "135");
    EXPECT_EQ(luaResult("local o = Vector3.new(5,5,5); Vector3_setZero(o); Vector3_set3f(o, 0, 7, 0); return o.y"), "7");
    // The first constructor argument is w, so the target has y = 1. Halfway from the identity, w
    // and y both come out as the square root of one half, about 0.7071.
    EXPECT_EQ(luaResult("local q = Quaternion.new(); Quaternion_slerp(q, 0.5, Quaternion.new(), Quaternion.new(0, 0, 1, 0), true)\n"
                        "return string.format('%.4f %.4f', q.w, q.y)"),
              "0.7071 0.7071");
}

class Lights : public ::testing::Test {
protected:
    // Runs once for the suite and creates spot lights b, a and c in that order. The tests then
    // show that indices follow sorted names (a=0, b=1, c=2) and not creation order.
    static void SetUpTestSuite() {
        Ogre::SceneManager* scene = qvtest::defaultScene();
        for (const char* name : {"b", "a", "c"}) {
            Ogre::Light* light = scene->createLight(name);
            light->setType(Ogre::Light::LT_SPOTLIGHT);
        }
    }
};

TEST_F(Lights, IndicesFollowNameOrder) {
    EXPECT_EQ(luaResult("return SceneManager_GetLightName(0) .. SceneManager_GetLightName(2) .. SceneManager_GetLightCount()"), "ac3");
    // Index 3 is one past the last light, so it gives an empty name and false rather than an
    // error.
    EXPECT_EQ(luaResult("return '[' .. SceneManager_GetLightName(3) .. ']' .. tostring(SceneManager_GetLightVisible(3))"), "[]false");
    // Out-of-range indices 3 and -1 are ignored, so light 0 stays visible.
    EXPECT_EQ(luaResult("SceneManager_SetLightVisible(3, false); SceneManager_SetLightVisible(-1, false); return SceneManager_GetLightVisible(0)"), "true");
}

TEST_F(Lights, SpotAngleSetsOuterAndClearsInner) {
    // Index 1 is light b. The angle reads back as 30, and OGRE then reports b's inner angle as
    // zero.
    EXPECT_EQ(luaResult("SceneManager_SetLightSpotAngle(1, 30); return string.format('%.3f', SceneManager_GetLightSpotAngle(1))"), "30.000");
    EXPECT_FLOAT_EQ(qvtest::defaultScene()->getLight("b")->getSpotlightInnerAngle().valueRadians(), 0.0f);
}

TEST_F(Lights, ColoursAreCopiedInPlace) {
    EXPECT_EQ(luaResult("SceneManager_SetLightColour(2, ColourValue.new(1, 0, 0, 1))\n"
                        "local c = ColourValue.new(0, 0, 0, 0); SceneManager_GetLightColour(2, c); return tostring(c)"),
              "ColourValue(1, 0, 0, 1)");
    // Index 9 names no light, so the output colour keeps the values it was created with.
    EXPECT_EQ(luaResult("local c = ColourValue.new(0.5, 0.5, 0.5, 0.5); SceneManager_GetLightColour(9, c); return tostring(c)"),
              "ColourValue(0.5, 0.5, 0.5, 0.5)");
    EXPECT_EQ(luaResult("SceneManager_SetAmbientLight(ColourValue.new(0.25, 0, 0, 1)); local c = ColourValue.new()\n"
                        "SceneManager_GetAmbientLight(c); return c.r"),
              "0.25");
}

// Fog is inert: setting it from Lua leaves every fog value the scene manager
// "default" was created with, whatever the mode text.
TEST(GlobalFunctions, SetFogChangesNothing) {
    Ogre::SceneManager* scene = qvtest::defaultScene();
    // The fog values are captured before any Lua call, so each mode text below can be compared
    // against them.
    const Ogre::FogMode mode = scene->getFogMode();
    const Ogre::ColourValue colour = scene->getFogColour();
    const float density = scene->getFogDensity(), start = scene->getFogStart(), end = scene->getFogEnd();
    for (const char* text : {"exp", "exp2", "linear", "none", "bogus"}) {
        EXPECT_EQ(luaResult(std::string("SceneManager_SetFog('") + text +
                            "', ColourValue.new(1, 0, 0, 1), 0.5, 10, 20)\n"
                            "return SceneManager_GetFogMode()"),
                  "none")
            << text;
        EXPECT_EQ(scene->getFogMode(), mode);
        EXPECT_EQ(scene->getFogColour(), colour);
        EXPECT_EQ(scene->getFogDensity(), density);
        EXPECT_EQ(scene->getFogStart(), start);
        EXPECT_EQ(scene->getFogEnd(), end);
    }
    char created[64];
    // The expected text uses the same %g format as the Lua side, so both render the created values
    // identically.
    std::snprintf(created, sizeof created, "%g %g %g %g", colour.r, density, start, end);
    EXPECT_EQ(luaResult("local c = ColourValue.new(0, 0, 0, 0); SceneManager_GetFogColour(c)\n"
                        "return string.format('%g %g %g %g', c.r, SceneManager_GetFogDensity(),\n"
                        "                     SceneManager_GetFogStart(), SceneManager_GetFogEnd())"),
              created)
        << "the getters read the fog the scene manager was created with";
    // rfind(..., 0) == 0 checks for the prefix "error: ". Passing the number 3 as the colour must
    // still fail argument checking, even though the call otherwise has no effect.
    EXPECT_EQ(luaResult("SceneManager_SetFog('exp', 3, 0.5, 10, 20)").rfind("error: ", 0), 0u)
        << "a colour that is not a colour is still an error";
}

}  // namespace
