// OGRE scene classes in Lua: class tables and inheritance, arguments, OGRE's
// exceptions as Lua errors, and values kept past their object's destruction.

#include "BindingsTestSupport.h"

#include "Quivrance/Bindings/LuaOgreObjects.h"

#include <Ogre.h>
#include <gtest/gtest.h>

namespace {

using qvtest::luaResult;

// Prefix that fetches the scene manager "default" through the Root binding into the local sm.
const char* const kScene = "local sm = Root.getSingletonPtr():getSceneManager('default')\n";

std::string inScene(const std::string& body) { return std::string(kScene) + body; }

class OgreObjects : public ::testing::Test {
protected:
    // The camera is created only when missing, because the scene outlives each test.
    void SetUp() override {
        scene = qvtest::defaultScene();
        if (!scene->hasCamera("cam")) scene->createCamera("cam");
    }
    Ogre::SceneManager* scene = nullptr;
};

TEST_F(OgreObjects, TwoPushesAreDistinctValuesOfOneClassTable) {
    // Two fetches of one camera give unequal Lua values that share the metatable registered under
    // 'class Ogre::Camera'.
    EXPECT_EQ(luaResult(inScene("local a, b = sm:getCamera('cam'), sm:getCamera('cam')\n"
                                "return tostring(a ~= b) .. tostring(getmetatable(a) == getmetatable(b)) .. "
                                "tostring(getmetatable(a) == debug.getregistry()['class Ogre::Camera'])")),
              "truetruetrue");
}

TEST_F(OgreObjects, MethodsOfBaseClassesAreFound) {
    // getName and setFOVy are reached through the camera's base classes; a field of view of 0.5
    // reads back as 0.500.
    EXPECT_EQ(luaResult(inScene("local c = sm:getCamera('cam'); c:setFOVy(Radian.new(0.5))\n"
                                "return c:getName() .. ' ' .. string.format('%.3f', c:getFOVy():valueRadians())")),
              "cam 0.500");
    // A node from createSceneNode has no parent, so getParentSceneNode gives nil; translating by
    // (1,2,3) makes z equal 3.
    EXPECT_EQ(luaResult(inScene("local n = sm:createSceneNode(); n:translate(Vector3.new(1, 2, 3), 'TS_WORLD')\n"
                                "return n:getPosition().z .. tostring(n:getParentSceneNode())")),
              "3nil");
}

TEST_F(OgreObjects, CameraTextIsOgres) {
    // Only the first 13 characters, "Camera(Name='", are compared.
    EXPECT_EQ(luaResult(inScene("return tostring(sm:getCamera('cam')):sub(1, 13)")), "Camera(Name='");
}

TEST_F(OgreObjects, TransformSpaceIsCheckedExactly) {
    // 'ts_local' in lower case is refused as an invalid option, so transform space names must
    // match case exactly.
    EXPECT_NE(luaResult(inScene("sm:createSceneNode():translate(Vector3.new(), 'ts_local')")).find("invalid option"),
              std::string::npos);
}

TEST_F(OgreObjects, OgreExceptionsBecomeLuaErrors) {
    // getCamera on a missing name raises inside OGRE; the result must be a Lua error that still
    // carries the name.
    std::string result = luaResult(inScene("return sm:getCamera('no such camera')"));
    EXPECT_EQ(result.rfind("error:", 0), 0u) << result;
    EXPECT_NE(result.find("no such camera"), std::string::npos) << result;
}

// A value of the wrong kind is Lua's argument error, naming the class as
// scripts know it and numbering the arguments as Lua does: a colon call does
// not count its object, a dot call counts every argument.
TEST_F(OgreObjects, WrongKindsOfArgumentsAreArgumentErrorsNamingTheClass) {
    // Each message is matched as a substring. The third case stores a method in a table and calls
    // it with that table as self, so the error names the bad self rather than an argument number.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"n:attachObject(n)", "bad argument #1 to 'attachObject' (MovableObject expected, got userdata)"},
        {"n.attachObject(n, 5)", "bad argument #2 to 'attachObject' (MovableObject expected, got number)"},
        {"local t = {f = n.getPosition} t:f()", "calling 'f' on bad self (Node expected, got table)"},
        {"Vector3.new(1, 2, 3):dotProduct({})", "bad argument #1 to 'dotProduct' (Vector3 expected, got table)"},
        {"Vector3.dotProduct(Vector3.new(1, 2, 3), nil)", "bad argument #2 to 'dotProduct' (Vector3 expected, got nil)"},
    };
    for (const auto& c : cases) {
        const std::string result = luaResult(inScene("local n = sm:createSceneNode()\n" + std::string(c.call)));
        EXPECT_NE(result.find(c.error), std::string::npos) << c.call << ": " << result;
    }
}

// Runs call on a node n placed at (1, 2, 3) and the camera c turned to the
// identity; gives the part of the error that errorPattern matches, then the
// node's position and the camera's w after the call.
std::string refusalAndPlaces(const std::string& call, const char* errorPattern) {
    // pcall keeps the failure inside the chunk, so the placement can still be read afterwards.
    // match gives nil, printed as "nil", when the error text does not fit the pattern.
    return luaResult(inScene(
        "local n, c = sm:createSceneNode(), sm:getCamera('cam')\n"
        "n:setPosition(Vector3.new(1, 2, 3)); c:setOrientation(Quaternion.new(1, 0, 0, 0))\n"
        "local ok, err = pcall(function() " + call + " end)\n"
        "local p, q = n:getPosition(), c:getOrientation()\n"
        "return tostring(tostring(err):match('" + errorPattern + "')) .. string.format(' %g %g %g %g', p.x, p.y, p.z, q.w)"));
}

// Non-finite numbers reached OGRE's assertions and ended the process.
TEST_F(OgreObjects, NonFiniteNumbersAreArgumentErrorsAndChangeNothing) {
    // Each call carries a NaN, an infinity, or 1e39, which lies beyond the largest finite float,
    // in a vector, scale, quaternion, angle or camera setting.
    const char* const calls[] = {
        "n:setPosition(Vector3.new(0/0, 0, 0))",
        "n:setPosition(Vector3.new(1e39, 0, 0))",
        "n:translate(Vector3.new(0, 1/0, 0), 'TS_WORLD')",
        "n:scale(1, 0/0, 1)",
        "n:setOrientation(0/0, 0, 0, 1)",
        "n:yaw(Radian.new(1/0), 'TS_LOCAL')",
        "n:rotate(Vector3.new(0, 1, 0), Radian.new(0/0), 'TS_LOCAL')",
        "n:setDirection(Vector3.new(-1/0, 0, 0), 'TS_LOCAL', Vector3.new(0, 0, -1))",
        "c:setFOVy(Radian.new(0/0))",
        "c:setNearClipDistance(0/0)",
        "c:setAspectRatio(1/0)",
        "c:setOrientation(Quaternion.new(0/0, 0, 0, 1))",
        "c:lookAt(Vector3.new(0, 0/0, 0))",
    };
    for (const char* call : calls) {
        // The pattern matches text such as "finite number expected", so the result must contain "
        // expected" followed by the untouched position 1 2 3 and w 1.
        const std::string result = refusalAndPlaces(call, "finite %w+ expected");
        EXPECT_NE(result.find(" expected 1 2 3 1"), std::string::npos) << call << ": " << result;
    }
}

// Finite numbers OGRE cannot hold (a zero rotation, a field of view out of
// its range, a scale or translation whose result overflows) reached OGRE's
// bounding-box assertion at the next update.
TEST_F(OgreObjects, PlacesOgreCannotHoldAreArgumentErrorsAndChangeNothing) {
    // Two scales of 1e30 multiply to 1e60, and two translations of 3e38 sum past the float maximum
    // of about 3.4e38. The one-call cases are a zero quaternion, a field of view of 1e30 or 0, and
    // a camera position of 3e38.
    const char* const calls[] = {
        "n:scale(1e30, 1e30, 1e30) n:scale(1e30, 1e30, 1e30)",
        "n:setOrientation(0, 0, 0, 0)",
        "n:translate(Vector3.new(3e38, 0, 0), 'TS_WORLD') n:translate(Vector3.new(3e38, 0, 0), 'TS_WORLD')",
        "c:setOrientation(Quaternion.new(0, 0, 0, 0))",
        "c:setFOVy(Radian.new(1e30))",
        "c:setFOVy(Radian.new(0))",
        "c:setPosition(Vector3.new(3e38, 0, 0))",
    };
    for (const char* call : calls) {
        // The pattern captures the whole parenthesised reason, so the result must contain "
        // expected)" followed by the untouched placement.
        const std::string result = refusalAndPlaces(call, "%(.* expected%)");
        EXPECT_NE(result.find(" expected) 1 2 3 1"), std::string::npos) << call << ": " << result;
    }
}

// A negative far distance or aspect ratio turned OGRE's frustum box inside
// out, and its assertion ended the process at the next culling test.
TEST_F(OgreObjects, FrustumDistancesAndRatiosOgreCannotHoldAreArgumentErrorsAndChangeNothing) {
    const struct {
        const char* call;
        const char* error;  // "" when the call is taken
    } cases[] = {
        {"c:setFarClipDistance(-50)", "bad argument #1 to 'setFarClipDistance' (finite number from 0 expected)"},
        {"c:setFarClipDistance(0/0)", "(finite number from 0 expected)"},
        {"c:setAspectRatio(-1)", "bad argument #1 to 'setAspectRatio' (positive finite number expected)"},
        {"c:setAspectRatio(0)", "(positive finite number expected)"},
        {"c:setAspectRatio(1e-300)", "(positive finite number expected)"},
        {"c:setFarClipDistance(0) c:setFarClipDistance(300) c:setAspectRatio(0.5)", ""},
    };
    // Far distance and aspect ratio are read before and after each call, to show that a refused
    // call changes neither.
    const std::string state = "return c:getFarClipDistance() .. ' ' .. c:getAspectRatio()";
    for (const auto& c : cases) {
        const std::string before = luaResult(inScene("local c = sm:getCamera('cam')\n" + state));
        // isVisible makes the camera run a culling test against a unit box after the call, so an
        // accepted bad value would surface here.
        const std::string result = luaResult(inScene(
            "local c = sm:getCamera('cam')\n" + std::string(c.call) +
            "\nreturn c:isVisible(AxisAlignedBox.new(Vector3.new(-1, -1, -1), Vector3.new(1, 1, 1)))"));
        const std::string after = luaResult(inScene("local c = sm:getCamera('cam')\n" + state));
        // Refused calls must leave the state as it was read before. The accepted chain shows that
        // a far distance of 0 is allowed and ends at far 300 and ratio 0.5.
        if (*c.error) {
            EXPECT_NE(result.find(c.error), std::string::npos) << c.call << ": " << result;
            EXPECT_EQ(after, before) << c.call;
        } else {
            EXPECT_EQ(after, "300 0.5") << c.call << ": " << result;
        }
    }
}

TEST_F(OgreObjects, ValuesOfDestroyedObjectsRaiseInsteadOfDangling) {
    // Objects are pushed from C++ and stored as globals, so the Lua values outlive the chunks that
    // use them.
    lua_State* L = qvtest::bindingsLua();
    scene->createCamera("doomed");
    Ogre::SceneNode* unnamed = scene->createSceneNode();
    Ogre::SceneNode* named = scene->createSceneNode("doomedNode");
    qv::bindings::luaPush(L, scene->getCamera("doomed"));
    lua_setglobal(L, "doomedCamera");
    qv::bindings::luaPush(L, unnamed);
    lua_setglobal(L, "doomedUnnamed");
    qv::bindings::luaPush(L, named);
    lua_setglobal(L, "doomedNamed");
    // Checked before destruction, so the later errors can only come from the destruction and not
    // from a bad push.
    ASSERT_EQ(luaResult("return doomedCamera:getName()"), "doomed");

    // The camera, the unnamed node and the named node are destroyed from C++. Each Lua value must
    // then raise with this message rather than reach the destroyed object.
    scene->destroyCamera("doomed");
    scene->destroySceneNode(unnamed);
    scene->destroySceneNode(named);
    for (const char* chunk : {"return doomedCamera:getName()", "return doomedUnnamed:getPosition()",
                              "return doomedNamed:getPosition()"}) {
        std::string result = luaResult(chunk);
        EXPECT_NE(result.find("used after OGRE destroyed it"), std::string::npos) << chunk << " -> " << result;
    }
}

// A script could call a reference's finaliser itself, as often as it liked:
// the second call freed the reference's name again and aborted the process.
TEST_F(OgreObjects, AFinaliserCalledTwiceFreesOnceAndLeavesAnUnusableValue) {
    // The 64-character name lets the final check confirm that the camera still reports its full
    // name after the finaliser has run twice.
    const std::string longName(64, 'n');
    if (!scene->hasCamera(longName)) scene->createCamera(longName);
    const std::string result = luaResult(inScene(
        "local c = sm:getCamera('" + longName + "')\n"
        "local gc = getmetatable(c).__gc; gc(c); gc(c)\n"
        "local ok, err = pcall(function() return c:getName() end)\n"
        "return tostring(ok) .. ' ' .. tostring(err):match('MovableObject expected') .. ' ' .. "
        "sm:getCamera('" + longName + "'):getName():len()"));
    // ok is false, the error names MovableObject as the expected type, and the camera still
    // answers with a name of length 64.
    EXPECT_EQ(result, "false MovableObject expected 64");
}

TEST_F(OgreObjects, SetVisibleWithoutCascadeLeavesChildren) {
    // Parent and child each hold one light, so the effect of the cascade flag shows on the child's
    // light.
    Ogre::SceneNode* parent = scene->getRootSceneNode()->createChildSceneNode("visParent");
    Ogre::SceneNode* child = parent->createChildSceneNode("visChild");
    Ogre::Light* own = scene->createLight("visOwn");
    Ogre::Light* childs = scene->createLight("visChildLight");
    parent->attachObject(own);
    child->attachObject(childs);
    luaResult("local sm = Root.getSingletonPtr():getSceneManager('default'); "
              "sm:getLight('visOwn'):getParentSceneNode():setVisible(false)");
    EXPECT_FALSE(own->getVisible());
    EXPECT_TRUE(childs->getVisible());
    // Passing true as the second argument carries the change to the child's light as well.
    luaResult("local sm = Root.getSingletonPtr():getSceneManager('default'); "
              "sm:getLight('visOwn'):getParentSceneNode():setVisible(false, true)");
    EXPECT_FALSE(childs->getVisible());
    // Destroying the lights keeps the light count of the shared scene at what other tests expect.
    scene->destroyLight(own);
    scene->destroyLight(childs);
}

TEST_F(OgreObjects, OverlaysArriveWithoutMethods) {
    // A missing overlay comes back as nil. A created overlay arrives as a value, but calling show
    // on it fails, so pcall's first result is false.
    EXPECT_EQ(luaResult("return tostring(OverlayManager.getSingletonPtr():getByName('none'))"), "nil");
    EXPECT_EQ(luaResult("local o = OverlayManager.getSingletonPtr():create('luaOverlay')\n"
                        "return tostring(o ~= nil) .. tostring(pcall(function() return o:show() end))"),
              "truefalse");
}

TEST_F(OgreObjects, FrameStatisticsFields) {
    // Static, so the pushed pointer stays valid for as long as the global can reach it.
    static Ogre::RenderTarget::FrameStats stats{};
    stats.avgFPS = 42;
    stats.batchCount = 7;
    lua_State* L = qvtest::bindingsLua();
    qv::bindings::luaPush(L, &stats);
    lua_setglobal(L, "stats");
    // Known fields read through and an unknown field is nil; the class table holds no field values
    // of its own.
    EXPECT_EQ(luaResult("return stats.avgFPS .. ' ' .. stats.batchCount .. ' ' .. tostring(stats.other)"), "42 7 nil");
    EXPECT_EQ(luaResult("return RenderWindowFrameStats.avgFPS"), "nil");
}

TEST_F(OgreObjects, MaterialChainReachesTextureUnit) {
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("bindingsMaterial", "General");
    // The technique and pass are created only when missing, so the chain below always finds
    // technique 0 and pass 0.
    if (material->getNumTechniques() == 0) material->createTechnique();
    Ogre::Pass* pass = material->getTechnique(0)->getNumPasses() ? material->getTechnique(0)->getPass(0)
                                                                   : material->getTechnique(0)->createPass();
    Ogre::TextureUnitState* unit = pass->createTextureUnitState();
    lua_State* L = qvtest::bindingsLua();
    qv::bindings::luaPush(L, material.get());
    lua_setglobal(L, "material");
    // A chunk that returns nothing yields empty text, so an empty result means both calls
    // succeeded.
    EXPECT_EQ(luaResult("local p = material:getTechnique(0):getPass(0); p:setDiffuse(0.5, 0.25, 1, 1)\n"
                        "p:getTextureUnitState(0):setAlphaOperation(0.3)"),
              "");
    EXPECT_FLOAT_EQ(pass->getDiffuse().g, 0.25f);
    // setAlphaOperation with one number sets a manual source whose alpha argument is that number.
    EXPECT_EQ(unit->getAlphaBlendMode().source1, Ogre::LBS_MANUAL);
    EXPECT_FLOAT_EQ(unit->getAlphaBlendMode().alphaArg1, 0.3f);
    // Technique index 5 does not exist and is reported as out of range instead of crashing.
    EXPECT_NE(luaResult("return material:getTechnique(5)").find("out of range"), std::string::npos);
}

}  // namespace
