// Every Lua name of the classes "Visual" and "Camera" reaches its operation:
// one row per name, a chunk that calls it and reads the effect back, and a
// check that no registered name is missing from the table.

#include "VisualsTestEnvironment.h"

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/Visual/UserObject.h"
#include "Quivrance/Resource/Visual/Visual.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using qv::resource::Visual;

// One table entry per registered Lua name. The chunk is appended after the helpers and the setup
// and runs as one piece, and its returned text must equal expected exactly. Each callback runs
// only when it is non-null: the Visual rows use check and the Camera rows use sceneCheck.
struct Row {
    // This must match a registered name exactly, because tableNames compares it with the registry.
    // It must also be unique within its table, because it becomes the gtest parameter name.
    const char* method;
    const char* chunk;      // `v` (Visual) or `c` (Camera) is set; the result is compared as text
    // Compared as a whole string, so numbers must be written the way r, f2, f3 or q4 format them,
    // for example "1.000 2.000 3.000".
    const char* expected;
    std::function<bool(Visual&)> check = nullptr;  // optional, on the visual `v`
    std::function<bool()> sceneCheck = nullptr;     // optional, on anything else
};

// The Lua Camera exposes no scale getter among its rows, so the camera scale rows read the result
// back through the engine. This reads the default camera's OGRE scene node directly.
Ogre::Vector3 defaultCameraScale() {
    return qv::resource::CameraManager::getInstance()->getDefaultCamera()->cameraNode()->getScale();
}

// gtest finds this PrintTo overload through argument-dependent lookup and uses it when it prints a
// failing parameter. Without it, gtest would dump the struct's bytes instead of just the method
// name.
void PrintTo(const Row& row, std::ostream* out) { *out << row.method; }

// r formats to three decimals and turns '-0.000' into '0.000'. A rotation by pi/2 leaves
// components such as -1e-17, which would otherwise print as '-0.000' and fail a text comparison.
// f3 and f2 join components with spaces, and q4 prints a quaternion in w x y z order. The helpers
// are locals, so every chunk redefines them.
const char* const kHelpers =
    "local function r(x) local s = string.format('%.3f', x); if s == '-0.000' then s = '0.000' end; return s end\n"
    "local function f3(v) return r(v.x) .. ' ' .. r(v.y) .. ' ' .. r(v.z) end\n"
    "local function f2(v) return r(v.x) .. ' ' .. r(v.y) end\n"
    "local function q4(q) return r(q.w) .. ' ' .. r(q.x) .. ' ' .. r(q.y) .. ' ' .. r(q.z) end\n";

// Shared by the Visual rows ('luaVisualN') and the refusal runs ('refusedPlaceN'). The counter
// only grows, so every visual created in one process gets a distinct entity name. That matters
// because entities are looked up and checked for removal by name.
int gVisualCounter = 0;

// Helpers, setup and chunk are concatenated into one chunk rather than run separately. This keeps
// the locals declared in the setup (v, c, name) visible to the row's code.
std::string runRow(const Row& row, const std::string& setup) {
    return qvtest::luaResult(std::string(kHelpers) + setup + row.chunk);
}

// Uses indices 0, 0, 0, the same ones the texture rows pass to the Lua getters and setters, so a
// check reads the unit those rows changed.
Ogre::TextureUnitState* unitOf(Visual& v) { return v.textureUnit(0, 0, 0); }

// ---------------------------------------------------------------- Visual

const Row kVisualRows[] = {
    {"getBoundingBox", "return tostring(v:getBoundingBox()):sub(1, 19)", "AxisAlignedBox(min="},
    {"animator", "return r(v:animator():durationOf('Walk'))", "1.000"},
    {"setAnimationBank", "v:setAnimationBank('demoCharacterJump'); return r(v:animator():durationOf('Jump'))", "0.800"},
    {"addAnimationBank", "v:addAnimationBank('demoCharacterJump'); return r(v:animator():durationOf('Jump'))", "0.800"},
    {"clearAnimationBank", "v:addAnimationBank('demoCharacterJump'); v:clearAnimationBank(); return r(v:animator():durationOf('Jump'))", "0.000"},
    {"useRevertedSight", "v:useRevertedSight(true); v:setDirectionWithUp(Vector3.new(1,0,0), Vector3.new(0,1,0)); return f3(v:getDirection())", "-1.000 0.000 0.000"},
    {"setVisible", "v:setVisible(false); return tostring(v:isVisible())", "false"},
    {"isVisible", "return tostring(v:isVisible())", "true"},
    {"setMaterialByName", "v:setMaterialByName(0, 'LuaTest/Blend'); return v:getNumTextureUnitStates(0, 0)", "1"},
    {"attachObject", "local l = Root.getSingletonPtr():getSceneManager('default'):createCamera('attached' .. name); v:attachObject(l); return tostring(l:getParentSceneNode() ~= nil)", "true"},
    {"setAutoTracking", "local n = Root.getSingletonPtr():getSceneManager('default'):createSceneNode(); v:setAutoTracking(true, n, Vector3.new(0,0,-1), Vector3.new(0,0,0)); return 'ok'", "ok",
     [](Visual& v) { return v.node()->getAutoTrackTarget() != nullptr; }},
    {"showBoundingBox", "v:showBoundingBox(true); return 'ok'", "ok", [](Visual& v) { return v.node()->getShowBoundingBox(); }},
    {"setLightMask", "v:setLightMask(5); return 'ok'", "ok", [](Visual& v) { return v.entity()->getLightMask() == 5u; }},
    {"setPosition", "v:setPosition(Vector3.new(1,2,3)); return f3(v:getPosition())", "1.000 2.000 3.000"},
    {"getPosition", "return f3(v:getPosition())", "0.000 0.000 0.000"},
    {"getTranslation", "v:setRotation(Vector3.new(0,1,0), math.pi/2); v:setPosition(Vector3.new(-10,0,0)); return f3(v:getTranslation())", "0.000 0.000 -10.000"},
    {"getTranslationInWorld", "v:setPosition(Vector3.new(4,0,0)); return f3(v:getTranslationInWorld())", "4.000 0.000 0.000"},
    {"setTranslation", "v:setRotation(Vector3.new(0,1,0), math.pi/2); v:setTranslation(Vector3.new(0,0,-10)); return f3(v:getPosition())", "-10.000 0.000 0.000"},
    {"setTranslation3f", "v:setRotation(Vector3.new(0,1,0), math.pi/2); v:setTranslation3f(0,0,-10); return f3(v:getPosition())", "-10.000 0.000 0.000"},
    {"setTranslationInWorld", "v:setRotation(Vector3.new(0,1,0), math.pi/2); v:setTranslationInWorld(Vector3.new(0,0,-10)); return f3(v:getPosition())", "0.000 0.000 -10.000"},
    {"setTranslationInWorld3f", "v:setRotation(Vector3.new(0,1,0), math.pi/2); v:setTranslationInWorld3f(0,0,-10); return f3(v:getPosition())", "0.000 0.000 -10.000"},
    {"translate", "v:setRotation(Vector3.new(0,1,0), math.pi/2); v:translate(Vector3.new(0,0,-1)); return f3(v:getPosition())", "-1.000 0.000 0.000"},
    {"translate3f", "v:setRotation(Vector3.new(0,1,0), math.pi/2); v:translate3f(0,0,-1); return f3(v:getPosition())", "-1.000 0.000 0.000"},
    {"translateInWorld", "v:setRotation(Vector3.new(0,1,0), math.pi/2); v:translateInWorld(Vector3.new(0,0,-1)); return f3(v:getPosition())", "0.000 0.000 -1.000"},
    {"translateInWorld3f", "v:setRotation(Vector3.new(0,1,0), math.pi/2); v:translateInWorld3f(0,0,-1); return f3(v:getPosition())", "0.000 0.000 -1.000"},
    {"setScale", "v:setScale(Vector3.new(2,3,4)); return f3(v:getScale())", "2.000 3.000 4.000"},
    {"setScale3f", "v:setScale3f(2,3,4); return f3(v:getScale())", "2.000 3.000 4.000"},
    {"scale", "v:setScale3f(2,2,2); v:scale(Vector3.new(1,2,3)); return f3(v:getScale())", "2.000 4.000 6.000"},
    {"scale3f", "v:setScale3f(2,2,2); v:scale3f(1,2,3); return f3(v:getScale())", "2.000 4.000 6.000"},
    {"getScale", "return f3(v:getScale())", "1.000 1.000 1.000"},
    {"getRotationAxisInWorld", "v:setRotationInWorld(Vector3.new(0,2,0), 1); return f3(v:getRotationAxisInWorld())", "0.000 1.000 0.000"},
    {"getRotationAngleInWorld", "v:setRotationInWorld(Vector3.new(0,2,0), 1); return r(v:getRotationAngleInWorld())", "1.000"},
    {"setRotation", "v:setRotation(Vector3.new(0,1,0), math.pi/2); return f3(v:getDirection())", "-1.000 0.000 0.000"},
    {"setRotation3f", "v:setRotation3f(0,1,0, math.pi/2); return f3(v:getDirection())", "-1.000 0.000 0.000"},
    {"setRotationInWorld", "v:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); return f3(v:getDirection())", "-1.000 0.000 0.000"},
    {"setRotationInWorld3f", "v:setRotationInWorld3f(0,1,0, math.pi/2); return f3(v:getDirection())", "-1.000 0.000 0.000"},
    {"yaw", "v:yaw(math.pi/2); return f3(v:getDirection())", "-1.000 0.000 0.000"},
    {"pitch", "v:pitch(math.pi/2); return f3(v:getDirection())", "0.000 1.000 0.000"},
    {"roll", "v:roll(math.pi/2); return f3(v:getUp())", "-1.000 0.000 0.000"},
    {"rotate", "v:rotate(Vector3.new(0,1,0), math.pi/2); v:rotate(Vector3.new(0,1,0), math.pi/2); return f3(v:getDirection())", "0.000 0.000 1.000"},
    {"rotate3f", "v:rotate3f(0,1,0, math.pi/2); return f3(v:getDirection())", "-1.000 0.000 0.000"},
    {"rotateInWorld", "v:rotateInWorld(Vector3.new(0,1,0), math.pi/2); return f3(v:getDirection())", "-1.000 0.000 0.000"},
    {"rotateInWorld3f", "v:rotateInWorld3f(0,1,0, math.pi/2); return f3(v:getDirection())", "-1.000 0.000 0.000"},
    {"setDirection3f", "v:setDirection3f(2,0,0); return f3(v:getDirection())", "1.000 0.000 0.000"},
    {"setDirectionInWorld3f", "v:setDirectionInWorld3f(0,0,3); return f3(v:getDirection())", "0.000 0.000 1.000"},
    {"setDirection", "v:setDirection(Vector3.new(2,0,0)); return f3(v:getDirection())", "1.000 0.000 0.000"},
    {"setDirectionInWorld", "v:setDirectionInWorld(Vector3.new(0,0,3)); return f3(v:getDirection())", "0.000 0.000 1.000"},
    {"setDirectionWithUp", "v:setDirectionWithUp(Vector3.new(1,0,0), Vector3.new(0,1,0)); return f3(v:getDirection())", "1.000 0.000 0.000"},
    {"saveTranslationAndRotation", "return v:saveTranslationAndRotation()", "1"},
    {"restoreTranslationAndRotation", "v:setPosition(Vector3.new(5,5,5)); v:restoreTranslationAndRotation(0); return f3(v:getPosition())", "0.000 0.000 0.000"},
    {"setUpInWorld", "v:setUpInWorld(Vector3.new(1,0,0)); return f3(v:getUp())", "1.000 0.000 0.000"},
    {"setUpInWorld3f", "v:setUpInWorld3f(1,0,0); return f3(v:getUp())", "1.000 0.000 0.000"},
    {"setRightInWorld", "v:setRightInWorld(Vector3.new(0,0,1)); return f3(v:getRight())", "0.000 0.000 1.000"},
    {"setRightInWorld3f", "v:setRightInWorld3f(0,0,1); return f3(v:getRight())", "0.000 0.000 1.000"},
    {"getDirection", "return f3(v:getDirection())", "0.000 0.000 -1.000"},
    {"getUp", "return f3(v:getUp())", "0.000 1.000 0.000"},
    {"getRight", "return f3(v:getRight())", "1.000 0.000 0.000"},
    {"getOrientation", "v:setRotation(Vector3.new(0,1,0), math.pi); return q4(v:getOrientation())", "0.000 0.000 1.000 0.000"},
    {"getOrientationInWorld", "v:setRotation(Vector3.new(0,1,0), math.pi); return q4(v:getOrientationInWorld())", "0.000 0.000 1.000 0.000"},
    {"setOrientation", "v:setOrientation(Quaternion.new(0, 0, 1, 0)); return f3(v:getDirection())", "0.000 0.000 1.000"},
    {"setOrientationInWorld", "v:setOrientationInWorld(Quaternion.new(0, 0, 1, 0)); return f3(v:getDirection())", "0.000 0.000 1.000"},
    {"getNumSubMaterials", "return v:getNumSubMaterials()", "1"},
    {"setCastShadows", "v:setCastShadows(true); return 'ok'", "ok", [](Visual& v) { return v.entity()->getCastShadows(); }},
    {"getNumPasses", "return v:getNumPasses(0)", "1"},
    {"getNumTextureUnitStates", "v:setMaterialByName(0, 'LuaTest/Blend'); return v:getNumTextureUnitStates(0, 0)", "1"},
    {"getTextureUScroll", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setTextureUScroll(0, 0, 0, 0.25); return r(v:getTextureUScroll(0, 0, 0))", "0.250"},
    {"setTextureUScroll", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setTextureUScroll(0, 0, 0, 0.5); return 'ok'", "ok",
     [](Visual& v) { return unitOf(v)->getTextureUScroll() == 0.5f; }},
    {"getTextureVScroll", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setTextureVScroll(0, 0, 0, 0.25); return r(v:getTextureVScroll(0, 0, 0))", "0.250"},
    {"setTextureVScroll", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setTextureVScroll(0, 0, 0, 0.5); return 'ok'", "ok",
     [](Visual& v) { return unitOf(v)->getTextureVScroll() == 0.5f; }},
    {"getTextureUScale", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setTextureUScale(0, 0, 0, 2); return r(v:getTextureUScale(0, 0, 0))", "2.000"},
    {"setTextureUScale", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setTextureUScale(0, 0, 0, 3); return 'ok'", "ok",
     [](Visual& v) { return unitOf(v)->getTextureUScale() == 3.0f; }},
    {"getTextureVScale", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setTextureVScale(0, 0, 0, 2); return r(v:getTextureVScale(0, 0, 0))", "2.000"},
    {"setTextureVScale", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setTextureVScale(0, 0, 0, 3); return 'ok'", "ok",
     [](Visual& v) { return unitOf(v)->getTextureVScale() == 3.0f; }},
    {"setColourBlendFactor", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setColourBlendFactor(0, 0, 0, 0.75); return r(v:getColourBlendFactor(0, 0, 0))", "0.750"},
    {"getColourBlendFactor", "v:setMaterialByName(0, 'LuaTest/Blend'); return r(v:getColourBlendFactor(0, 0, 0))", "0.250"},
    {"setColourBlendManual1", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setColourBlendManual1(0, 0, 0, 1, 0, 0); return tostring(v:getColourBlendManual1(0, 0, 0))", "ColourValue(1, 0, 0, 1)"},
    {"setColourBlendManual2", "v:setMaterialByName(0, 'LuaTest/Blend'); v:setColourBlendManual2(0, 0, 0, 0, 1, 0); return tostring(v:getColourBlendManual2(0, 0, 0))", "ColourValue(0, 1, 0, 1)"},
    {"getColourBlendManual1", "v:setMaterialByName(0, 'LuaTest/Blend'); return tostring(v:getColourBlendManual1(0, 0, 0))", "ColourValue(0.1, 0.2, 0.3, 1)"},
    {"getColourBlendManual2", "v:setMaterialByName(0, 'LuaTest/Blend'); return tostring(v:getColourBlendManual2(0, 0, 0))", "ColourValue(0.4, 0.5, 0.6, 1)"},
};

// Each parameter is one Row from kVisualRows, so the fixture's SetUp runs once per Lua name.
class VisualLuaNames : public ::testing::TestWithParam<Row> {
protected:
    // Every row starts from the same material state (rows change it).
    void SetUp() override {
        // The material lives in OGRE's manager across rows. It is created by the first row only,
        // while the resets from the unit lookup onward run for every row.
        auto& materials = Ogre::MaterialManager::getSingleton();
        Ogre::MaterialPtr material = materials.getByName("LuaTest/Blend", "General");
        if (!material) {
            material = materials.create("LuaTest/Blend", "General");
            // The technique, pass and unit are added only if missing, leaving exactly one texture
            // unit. The rows expect getNumTextureUnitStates(0, 0) to return "1".
            if (material->getNumTechniques() == 0) material->createTechnique();
            Ogre::Technique* t = material->getTechnique(0);
            if (t->getNumPasses() == 0) t->createPass();
            t->getPass(0)->createTextureUnitState();
        }
        // These values are the ones the getter rows read back. For example, the 0.25f factor is
        // the "0.250" expected by getColourBlendFactor, and the first colour with its default
        // alpha of 1 prints as "ColourValue(0.1, 0.2, 0.3, 1)". Changing a value here means
        // changing those expected strings too.
        Ogre::TextureUnitState* unit = material->getTechnique(0)->getPass(0)->getTextureUnitState(0);
        unit->setTextureScroll(0, 0);
        unit->setTextureScale(1, 1);
        unit->setColourOperationEx(Ogre::LBX_BLEND_MANUAL, Ogre::LBS_MANUAL, Ogre::LBS_CURRENT,
                                                            Ogre::ColourValue(0.1f, 0.2f, 0.3f),
                                   Ogre::ColourValue(0.4f, 0.5f, 0.6f), 0.25f);
    }
};

// One run per Visual row: make a fresh visual, run the chunk, optionally inspect the C++ object,
// then drop the visual and confirm that its entity left the scene.
TEST_P(VisualLuaNames, NameReachesItsOperation) {
    const Row& row = GetParam();
    // The name is also visible to the chunk as the local name. The attachObject row uses it to
    // give its created camera a distinct name as well.
    std::string name = "luaVisual" + std::to_string(++gVisualCounter);
    // The global luaVisualKept holds a handle after the chunk's locals go out of scope. It keeps
    // the visual and its entity alive until the C++ check below has looked the entity up by name.
    std::string setup = "local name = '" + name +
                        "'\nlocal v = VisualManager._instantiate('demoCharacter', name, Vector3.new(0,0,0), "
                        "Vector3.new(0,1,0), 0)\nluaVisualKept = v\n";
    EXPECT_EQ(runRow(row, setup), row.expected);
    if (row.check) {
        // Reaches the Visual through the engine user object stored on its entity. The static_cast
        // assumes that object is the Visual behind this entity.
        Ogre::Entity* entity = qvtest::scene()->getEntity(name);
        auto* visual = static_cast<Visual*>(qv::resource::engineUserObject(entity)->object);
        EXPECT_TRUE(row.check(*visual)) << row.method;
    }
    // Clearing the only remaining handle and forcing a full collection should destroy the visual.
    // The next line asserts that this also removed its entity from the scene.
    qvtest::luaResult("luaVisualKept = nil; collectgarbage('collect')");
    EXPECT_FALSE(qvtest::scene()->hasEntity(name)) << "the visual goes with its last handle";
}

// The test name comes from the row's method, so a single row runs with a filter such as
// All/VisualLuaNames.NameReachesItsOperation/setPosition.
INSTANTIATE_TEST_SUITE_P(All, VisualLuaNames, ::testing::ValuesIn(kVisualRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.method); });

// ---------------------------------------------------------------- Camera

const Row kCameraRows[] = {
    {"setAutoTracking", "local n = Root.getSingletonPtr():getSceneManager('default'):createSceneNode(); c:setAutoTracking(true, n, Vector3.new(0,0,-1), Vector3.new(0,0,0)); local on = c:getPosition(); c:setAutoTracking(false, n, Vector3.new(0,0,-1), Vector3.new(0,0,0)); return 'ok'", "ok"},
    {"setPosition", "c:setPosition(Vector3.new(1,2,3)); return f3(c:getPosition())", "1.000 2.000 3.000"},
    {"lookAt", "c:lookAt(Vector3.new(10,0,0)); return f3(c:getDirection())", "1.000 0.000 0.000"},
    {"setNearClipDistance", "c:setNearClipDistance(0.5); return r(c:nearClipDistance())", "0.500"},
    {"setFarClipDistance", "c:setFarClipDistance(900); return r(c:farClipDistance())", "900.000"},
    {"nearClipDistance", "c:setNearClipDistance(2); return r(c:nearClipDistance())", "2.000"},
    {"farClipDistance", "c:setFarClipDistance(800); return r(c:farClipDistance())", "800.000"},
    {"getFOVy", "c:setFOVy(0.8); return r(c:getFOVy())", "0.800"},
    {"setFOVy", "c:setFOVy(0.6); return r(c:getFOVy())", "0.600"},
    {"getAspectRatio", "return r(c:getAspectRatio())", "1.333"},
    {"getPosition", "return f3(c:getPosition())", "0.000 0.000 0.000"},
    {"getTranslation", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); c:setPosition(Vector3.new(-10,0,0)); return f3(c:getTranslation())", "0.000 0.000 -10.000"},
    {"getTranslationInWorld", "c:setPosition(Vector3.new(3,0,0)); return f3(c:getTranslationInWorld())", "3.000 0.000 0.000"},
    {"setTranslation", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); c:setTranslation(Vector3.new(0,0,-10)); return f3(c:getPosition())", "-10.000 0.000 0.000"},
    {"setTranslation3f", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); c:setTranslation3f(0,0,-10); return f3(c:getPosition())", "-10.000 0.000 0.000"},
    {"setTranslationInWorld", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); c:setTranslationInWorld(Vector3.new(0,0,-10)); return f3(c:getPosition())", "0.000 0.000 -10.000"},
    {"setTranslationInWorld3f", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); c:setTranslationInWorld3f(0,0,-10); return f3(c:getPosition())", "0.000 0.000 -10.000"},
    {"translate", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); c:translate(Vector3.new(0,0,-1)); return f3(c:getPosition())", "-1.000 0.000 0.000"},
    {"translate3f", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); c:translate3f(0,0,-1); return f3(c:getPosition())", "-1.000 0.000 0.000"},
    {"translateInWorld", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); c:translateInWorld(Vector3.new(0,0,-1)); return f3(c:getPosition())", "0.000 0.000 -1.000"},
    {"translateInWorld3f", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); c:translateInWorld3f(0,0,-1); return f3(c:getPosition())", "0.000 0.000 -1.000"},
    {"setScale", "c:setScale(Vector3.new(2,3,4)); return 'ok'", "ok", nullptr,
     [] { return defaultCameraScale() == Ogre::Vector3(2, 3, 4); }},
    {"setScale3f", "c:setScale3f(2,3,4); return 'ok'", "ok", nullptr,
     [] { return defaultCameraScale() == Ogre::Vector3(2, 3, 4); }},
    {"scale", "c:setScale3f(2,2,2); c:scale(Vector3.new(2,1,3)); return 'ok'", "ok", nullptr,
     [] { return defaultCameraScale() == Ogre::Vector3(4, 2, 6); }},
    {"scale3f", "c:setScale3f(2,2,2); c:scale3f(2,1,3); return 'ok'", "ok", nullptr,
     [] { return defaultCameraScale() == Ogre::Vector3(4, 2, 6); }},
    {"getOffsetTranslation", "c:setOffsetTranslation(Vector3.new(0,1,0)); return f3(c:getOffsetTranslation())", "0.000 1.000 0.000"},
    {"getOffsetRotationAxis", "c:setOffsetRotation(Vector3.new(0,3,0), 1); return f3(c:getOffsetRotationAxis())", "0.000 1.000 0.000"},
    {"getOffsetRotationAngle", "c:setOffsetRotation(Vector3.new(0,3,0), 1); return r(c:getOffsetRotationAngle())", "1.000"},
    {"setOffsetTranslation", "c:setOffsetTranslation(Vector3.new(1,2,3)); return f3(c:getOffsetTranslation())", "1.000 2.000 3.000"},
    {"setOffsetTranslation3f", "c:setOffsetTranslation3f(1,2,3); return f3(c:getOffsetTranslation())", "1.000 2.000 3.000"},
    {"setOffsetRotation", "c:setOffsetRotation(Vector3.new(0,1,0), math.pi/2); return f3(c:getDirection())", "-1.000 0.000 0.000"},
    {"setOffsetRotation3f", "c:setOffsetRotation3f(0,5,0, math.pi/2); return f3(c:getDirection())", "-1.000 0.000 0.000"},
    {"getRotationAxisInWorld", "c:setRotationInWorld(Vector3.new(1,0,0), 0.5); return f3(c:getRotationAxisInWorld())", "1.000 0.000 0.000"},
    {"getRotationAngleInWorld", "c:setRotationInWorld(Vector3.new(1,0,0), 0.5); return r(c:getRotationAngleInWorld())", "0.500"},
    {"setRotationInWorld", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi/2); return f3(c:getDirection())", "-1.000 0.000 0.000"},
    {"setRotationInWorld3f", "c:setRotationInWorld3f(0,1,0, math.pi/2); return f3(c:getDirection())", "-1.000 0.000 0.000"},
    {"getDirection", "return f3(c:getDirection())", "0.000 0.000 -1.000"},
    {"getUp", "return f3(c:getUp())", "0.000 1.000 0.000"},
    {"getRight", "return f3(c:getRight())", "1.000 0.000 0.000"},
    {"yaw", "c:yaw(math.pi/2); return f3(c:getDirection())", "-1.000 0.000 0.000"},
    {"pitch", "c:pitch(math.pi/2); return f3(c:getDirection())", "0.000 1.000 0.000"},
    {"roll", "c:roll(math.pi/2); return f3(c:getUp())", "-1.000 0.000 0.000"},
    {"rotate", "c:rotate(Vector3.new(0,1,0), math.pi/2); return f3(c:getDirection())", "-1.000 0.000 0.000"},
    {"rotate3f", "c:rotate3f(0,1,0, math.pi/2); return f3(c:getDirection())", "-1.000 0.000 0.000"},
    {"rotateInWorld", "c:rotateInWorld(Vector3.new(0,1,0), math.pi/2); return f3(c:getDirection())", "-1.000 0.000 0.000"},
    {"rotateInWorld3f", "c:rotateInWorld3f(0,1,0, math.pi/2); return f3(c:getDirection())", "-1.000 0.000 0.000"},
    // OGRE starts the ray on the near plane.
    {"screenToWorld_Origin", "c:setNearClipDistance(1); c:setPosition(Vector3.new(0,0,5)); return f3(c:screenToWorld_Origin(0.5, 0.5))", "0.000 0.000 4.000"},
    {"screenToWorld_Direction", "return f3(c:screenToWorld_Direction(0.5, 0.5))", "0.000 0.000 -1.000"},
    {"worldToScreen", "return f2(c:worldToScreen(Vector3.new(0,0,-10)))", "0.500 0.500"},
    {"worldToScreen3f", "return f2(c:worldToScreen3f(0,0,-10))", "0.500 0.500"},
    {"isVisible", "local v = VisualManager._instantiate('demoCharacter', 'seenByCamera', Vector3.new(0,0,-10), Vector3.new(0,1,0), 0)\n"
                  "local seen = c:isVisible(v); c:yaw(math.pi); local behind = c:isVisible(v); v = nil; collectgarbage('collect')\n"
                  "return tostring(seen) .. tostring(behind)", "truefalse"},
    {"getOrientation", "c:setRotationInWorld(Vector3.new(0,1,0), math.pi); return q4(c:getOrientation())", "0.000 0.000 1.000 0.000"},
    {"setOrientation", "c:setOrientation(Quaternion.new(0, 0, 1, 0)); return f3(c:getDirection())", "0.000 0.000 1.000"},
};

// There is no SetUp: every Camera row acts on the single default camera, so its reset happens in
// the Lua setup of each run instead.
class CameraLuaNames : public ::testing::TestWithParam<Row> {};

TEST_P(CameraLuaNames, NameReachesItsOperation) {
    const Row& row = GetParam();
    // Puts the shared default camera back to position 0, the no-argument orientation, unit scale,
    // zero offsets and clip distances 0.1 and 1000 before each row. Without this, a yaw or
    // setPosition left by an earlier row would change later results such as getDirection's "0.000
    // 0.000 -1.000". The field of view is not reset here; the rows that read it set it first.
    const char* setup =
        "local c = CameraManager.getDefaultCamera()\n"
        "c:setPosition(Vector3.new(0,0,0)); c:setOrientation(Quaternion.new()); c:setScale3f(1,1,1)\n"
        "c:setOffsetTranslation3f(0,0,0); c:setOffsetRotation3f(0,1,0,0)\n"
        "c:setNearClipDistance(0.1); c:setFarClipDistance(1000)\n";
    // The setup is a fixed string, so camera rows share no name counter and create nothing that
    // needs collecting afterwards.
    EXPECT_EQ(runRow(row, setup), row.expected);
    // Only the four scale rows carry a sceneCheck, comparing the node scale exactly, for example
    // (2, 2, 2) scaled by (2, 1, 3) gives (4, 2, 6).
    if (row.sceneCheck) {
        EXPECT_TRUE(row.sceneCheck()) << row.method;
    }
}

// Same naming as the Visual suite, so each camera row appears as
// All/CameraLuaNames.NameReachesItsOperation/<method>.
INSTANTIATE_TEST_SUITE_P(All, CameraLuaNames, ::testing::ValuesIn(kCameraRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.method); });

// ---------------------------------------------------------------- non-finite numbers

// Runs call on a visual v placed at (1, 2, 3) and the default camera c at
// (4, 5, 6), unturned and unscaled, then draws a frame: "refused" when the
// call failed with an error errorPattern matches (else the error), then v's
// and c's places and the change of c's field of view.
std::string refusalAndPlaces(const std::string& call, const char* errorPattern) {
    // The call runs inside pcall, so an error does not end the chunk and the places can still be
    // read afterwards. If the call succeeds, err is nil and tostring gives 'nil', which fails the
    // match, so the result starts with "nil" rather than "refused". The pattern is spliced inside
    // single quotes, so it must contain none. The field of view is reported as a difference
    // because nothing here resets it.
    const std::string chunk =
        std::string(kHelpers) + "local v = VisualManager._instantiate('demoCharacter', 'refusedPlace" +
        std::to_string(++gVisualCounter) + "', Vector3.new(1,2,3), Vector3.new(0,1,0), 0)\n" +
        "local c = CameraManager.getDefaultCamera()\n"
        "c:setPosition(Vector3.new(4,5,6)); c:setOrientation(Quaternion.new()); c:setScale3f(1, 1, 1)\n"
        "local fov = c:getFOVy()\n"
        "local ok, err = pcall(function() " + call + " end)\n"
        "return (tostring(err):match('" + errorPattern + "') and 'refused' or tostring(err)) .. "
        "' | ' .. f3(v:getPosition()) .. ' | ' .. f3(c:getPosition()) .. ' | ' .. q4(c:getOrientation()) .. "
        "' | ' .. r(c:getFOVy() - fov)";
    // The visual v is local to this chunk, so after it returns, only garbage collection removes
    // it. The tests call collectgarbage once their loops are done.
    const std::string result = qvtest::luaResult(chunk);
    // Drawing a frame after the call means an unrefused bad value reaches OGRE's scene update
    // inside this test. The result text was already captured before rendering.
    qvtest::renderFrame();
    return result;
}

// These are the places set before the call: v at (1, 2, 3), c at (4, 5, 6), the orientation
// printed as w 1, x 0, y 0, z 0, and a field-of-view change of 0. A refused call must leave all of
// them as they were.
const char* const kRefusedAndUnchanged =
    "refused | 1.000 2.000 3.000 | 4.000 5.000 6.000 | 1.000 0.000 0.000 0.000 | 0.000";

// NaN or infinite positions, scales, angles and orientations (also doubles
// that only overflow as floats) once reached OGRE's assertions and ended the
// process; each is now a Lua argument error and leaves the object as it was.
TEST(LuaNonFiniteArguments, AreArgumentErrorsAndChangeNothing) {
    // In Lua, 1/0 is infinity and 0/0 is NaN, while 1e39 is a finite double above the largest
    // float, about 3.4e38. Each string gets its own refusalAndPlaces run with a fresh visual and a
    // repositioned camera.
    const char* const calls[] = {
        "v:setPosition(Vector3.new(1/0, 0, 0))",
        "v:translate(Vector3.new(0, 1e39, 0))",
        "v:setScale3f(1, 0/0, 1)",
        "v:setOrientation(Quaternion.new(0/0, 0, 0, 1))",
        "v:yaw(1/0)",
        "v:rotate3f(0, 1, 0, 0/0)",
        "c:setPosition(Vector3.new(0/0, 0, 0))",
        "c:translate3f(0, -1/0, 0)",
        "c:setFOVy(0/0)",
        "c:setNearClipDistance(1/0)",
        "c:setRotationInWorld3f(0, 1, 0, 1/0)",
        "c:setOffsetRotation(Vector3.new(0, 1, 0), 0/0)",
    };
    // In the Lua pattern, %w+ stands for one word between "finite" and "expected". Any other error
    // text, or a call that succeeds, is returned as-is and fails the comparison.
    for (const char* call : calls)
        EXPECT_EQ(refusalAndPlaces(call, "finite %w+ expected"), kRefusedAndUnchanged) << call;
    // Collects the visuals left by each run's local v, so later tests start without them.
    qvtest::luaResult("collectgarbage('collect')");
}

// Finite numbers OGRE cannot hold either: a zero orientation, a field of
// view outside (0, pi), a scale or translation whose result overflows a
// float. Each once ended the process in OGRE's bounding-box assertion when
// the scene next updated; each is now an argument error that changes nothing.
TEST(LuaHugeFiniteArguments, AreArgumentErrorsAndChangeNothing) {
    // Each string is one pcall body, so when it holds two calls and the first raises an error, the
    // second never runs.
    const char* const calls[] = {
        "c:setOrientation(Quaternion.new(0, 0, 0, 0))",
        "c:setScale(Vector3.new(1e38, 1e38, 1e38))",
        "c:translate(Vector3.new(3e38, 0, 0)) c:translate(Vector3.new(3e38, 0, 0))",
        "c:setFOVy(1e30)",
        "c:setFOVy(-1)",
        "v:scale3f(1e30, 1e30, 1e30) v:scale3f(1e30, 1e30, 1e30)",
        "v:setOrientation(Quaternion.new(0, 0, 0, 0))",
        "v:translateInWorld3f(3e38, 0, 0) v:translateInWorld3f(3e38, 0, 0)",
        // A negative far distance turns the frustum's box inside out.
        "c:setFarClipDistance(-50)",
        "VisualManager._instantiate('demoCharacter', 'farAway', Vector3.new(3e38, 0, 0), Vector3.new(0, 1, 0), 0)",
    };
    // The pattern matches Lua's standard argument-error prefix "bad argument #N" followed by any
    // text ending in "expected". An error of another shape comes back verbatim in the result.
    for (const char* call : calls)
        EXPECT_EQ(refusalAndPlaces(call, "bad argument #%d+ .*expected"), kRefusedAndUnchanged) << call;
    // Collects the visuals the loop created, including any made by the instantiate call.
    qvtest::luaResult("collectgarbage('collect')");
}

// ---------------------------------------------------------------- completeness

std::set<std::string> registeredNames(const char* typeName) {
    lua_State* L = qvtest::lua();
    std::set<std::string> names;
    lua_getfield(L, LUA_REGISTRYINDEX, typeName);
    lua_pushnil(L);
    // lua_next pushes a key and a value. Popping only the value leaves the key on the stack for
    // the next step. The string type is checked before lua_tostring because converting a number
    // key in place would break the traversal.
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
            std::string name = lua_tostring(L, -2);
            if (name.rfind("__", 0) != 0) names.insert(name);
        }
        lua_pop(L, 1);
    }
    // Removes the table pushed by lua_getfield, so the stack is as it was on entry.
    lua_pop(L, 1);
    return names;
}

// Duplicate method names collapse in the set, so the comparison below works on distinct names.
template <size_t N> std::set<std::string> tableNames(const Row (&rows)[N]) {
    std::set<std::string> names;
    for (const Row& row : rows) names.insert(row.method);
    return names;
}

// Set equality fails in both directions: a registered name with no row, or a row whose name is not
// registered.
TEST(LuaNames, EveryRegisteredMethodHasARow) {
    EXPECT_EQ(registeredNames(qv::core::luaTypeName<Visual>()), tableNames(kVisualRows));
    EXPECT_EQ(registeredNames(qv::core::luaTypeName<qv::resource::Camera>()), tableNames(kCameraRows));
    // Pins the Visual count separately from the table, so a name dropped from both the
    // registration and the table still fails this test.
    EXPECT_EQ(registeredNames(qv::core::luaTypeName<Visual>()).size(), 79u);
    // The visual goes with its last handle: the tests after this one find the scene as it was.
    EXPECT_EQ(qvtest::luaResult("local v = VisualManager._instantiate('demoCharacter', 'printed', Vector3.new(0,0,0), "
                                "Vector3.new(0,1,0), 0); local printed = tostring(v); v = nil; "
                                "collectgarbage('collect'); return printed"),
              "Visual");
    // Confirms the collection removed the 'printed' entity, leaving no visual behind for the tests
    // that run later.
    EXPECT_FALSE(qvtest::scene()->hasEntity("printed"));
}

}  // namespace
