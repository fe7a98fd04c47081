// OGRE value types in Lua: fields, constructors, arithmetic, text forms and
// errors, as scripts see them.

#include "BindingsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One table-driven case: a name used both for the generated test name and for printing, the Lua
// chunk, and the expected text.
struct Case {
    const char* name;
    const char* chunk;
    // The chunk's first result as text; "error~X" means a Lua error whose
    // message contains X.
    const char* expected;
};

// Lets gtest print a failing parameter by its case name rather than as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class LuaValues : public ::testing::TestWithParam<Case> {};

TEST_P(LuaValues, ScriptSeesExpectedResult) {
    const Case& c = GetParam();
    std::string result = qvtest::luaResult(c.chunk);
    std::string expected = c.expected;
    // Expected texts starting with "error~" match loosely: the result must begin with "error:" and
    // contain the text after the six-character marker. Any other expected text must equal the
    // result exactly.
    if (expected.rfind("error~", 0) == 0) {
        EXPECT_EQ(result.rfind("error:", 0), 0u) << result;
        EXPECT_NE(result.find(expected.substr(6)), std::string::npos) << result;
    } else {
        EXPECT_EQ(result, expected);
    }
}

// A Lua helper prepended to chunks. It formats a vector's three components with four decimals, so
// floating-point results compare as fixed text.
const char* const kF3 = "local function f3(v) return string.format('%.4f %.4f %.4f', v.x, v.y, v.z) end\n";

std::string withF3(const char* body) { return std::string(kF3) + body; }

// Chunks are kept as static strings so the parameter table can point at them.
const std::string kNormalise = withF3("local v = Vector3.new(3, 4, 0); local l = v:normalise(); return string.format('%.4f', l) .. ' ' .. f3(v)");
// For a zero vector, normalise returns 0 and leaves every component at 0.
const std::string kNormaliseZero = withF3("local v = Vector3.new(0, 0, 0); return v:normalise() .. ' ' .. f3(v)");
const std::string kCross = withF3("return f3(Vector3.new(1, 0, 0):crossProduct(Vector3.new(0, 1, 0)))");
const std::string kReflect = withF3("return f3(Vector3.new(1, -1, 0):reflect(Vector3.new(0, 1, 0)))");
const std::string kPerpendicular = withF3("return f3(Vector3.new(1, 0, 0):perpendicular())");
const std::string kRotate = withF3("local v = Vector3.new(1, 0, 0); v:rotate(Vector3.new(0, 0, 1), math.pi / 2); return f3(v)");
// With only two arguments, rotate leaves the vector unchanged instead of raising.
const std::string kRotateWrongCount = withF3("local v = Vector3.new(1, 0, 0); v:rotate(Vector3.new(0, 0, 1)); return f3(v)");
const std::string kAddSub = withF3("local a, b = Vector3.new(1, 2, 3), Vector3.new(1, 1, 1); return f3(a + b) .. ' ' .. f3(a - b)");
// Two numbers give the zero vector, and so does the colon form, which passes the class table as an
// extra first argument, making four arguments.
const std::string kNewCounts = withF3("return f3(Vector3.new()) .. '|' .. f3(Vector3.new(1, 2)) .. '|' .. f3(Vector3:new(1, 2, 3))");
// v[2] writes z from the string '7', so number keys are zero-based and numeric strings are
// converted. The expected result is 5, 0, 7.
const std::string kFieldWrite = withF3("local v = Vector3.new(); v.x = 5; v[2] = '7'; return f3(v)");
const std::string kBoxSize = withF3("local b = AxisAlignedBox.new(Vector3.new(0,0,0), Vector3.new(2,4,6)); return f3(b:getSize()) .. ' ' .. f3(b:getHalfSize()) .. ' ' .. f3(b:getCenter())");

// Worked numbers behind some cases: (2,3,4)-(1,1,1) squared is 1+4+9=14; the absolute dot product
// is 1+2+3=6; reflecting (1,-1,0) about y gives (1,1,0); the angle between x and y, about 1.5708,
// is within 1.6 but not within 1.5; 0x00FF00FF read as RGBA gives r=0, g=1, b=0, a=1; and (3,4,12)
// has length 13.
const Case kCases[] = {
    {"VectorFieldByName", "return Vector3.new(1, 2, 3).y", "2"},
    {"VectorFieldByNumberKey", "return Vector3.new(1, 2, 3)[1]", "2"},
    {"VectorUnknownKeyIsNil", "return Vector3.new(1, 2, 3).w", "nil"},
    {"VectorMethodThroughReader", "return type(Vector3.new(1, 2, 3).length)", "function"},
    {"VectorWriteUnknownField", "local v = Vector3.new(); v.w = 1", "error~no field Ogre::Vector3::w"},
    {"VectorBadKeyKind", "return Vector3.new()[true]", "error~Ogre::Vector3 invalid field"},
    {"VectorFieldWrites", kFieldWrite.c_str(), "5.0000 0.0000 7.0000"},
    {"VectorNewArgumentCounts", kNewCounts.c_str(), "0.0000 0.0000 0.0000|0.0000 0.0000 0.0000|0.0000 0.0000 0.0000"},
    {"VectorFixedText", "return tostring(Vector3.new(1, 2, 3))", "Vector{\"x\"=number,\"y\"=number,\"z\"=number,}"},
    {"VectorNormalise", kNormalise.c_str(), "5.0000 0.6000 0.8000 0.0000"},
    {"VectorNormaliseZero", kNormaliseZero.c_str(), "0 0.0000 0.0000 0.0000"},
    {"VectorLength", "return Vector3.new(3, 4, 12):length()", "13"},
    {"VectorSquaredDistance", "return Vector3.new(1, 1, 1):squaredDistance(Vector3.new(2, 3, 4))", "14"},
    {"VectorAbsDot", "return Vector3.new(1, -2, 3):absDotProduct(Vector3.new(-1, 1, 1))", "6"},
    {"VectorIsZeroLength", "return Vector3.new(1e-7, 0, 0):isZeroLength()", "true"},
    {"VectorCross", kCross.c_str(), "0.0000 0.0000 1.0000"},
    {"VectorReflect", kReflect.c_str(), "1.0000 1.0000 0.0000"},
    {"VectorPerpendicularFallsBackToY", kPerpendicular.c_str(), "0.0000 0.0000 1.0000"},
    {"VectorRotate", kRotate.c_str(), "0.0000 1.0000 0.0000"},
    {"VectorRotateNeedsThreeArguments", kRotateWrongCount.c_str(), "1.0000 0.0000 0.0000"},
    {"VectorDirectionEquals",
     "return tostring(Vector3.new(1,0,0):directionEquals(Vector3.new(0,1,0), Radian.new(1.6))) .. "
     "tostring(Vector3.new(1,0,0):directionEquals(Vector3.new(0,1,0), Radian.new(1.5)))",
     "truefalse"},
    {"VectorAddSub", kAddSub.c_str(), "2.0000 3.0000 4.0000 0.0000 1.0000 2.0000"},
    {"VectorEqualityIsByValue", "local a = Vector3.new(1,2,3); local b = Vector3.new(1,2,3); return tostring(a == b) .. tostring(rawequal(a, b))", "truefalse"},
    {"VectorDoublePrecision", "return string.format('%.12f', Vector3.new(0.1, 0, 0).x)", "0.100000000000"},
    {"VectorWrongArgumentType", "return Vector3.new(1,2,3):dotProduct(5)", "error~Vector3 expected"},
    {"QuaternionThreeNumbersIsIdentity", "local q = Quaternion.new(1, 2, 3); return q.w .. q.x .. q.y .. q.z", "1000"},
    {"QuaternionFirstComponentIsW", "return Quaternion.new(4, 3, 2, 1).w", "4"},
    {"QuaternionNoNumberKeys", "return Quaternion.new(4, 3, 2, 1)[0]", "nil"},
    {"QuaternionText", "return tostring(Quaternion.new(1, 0.5, 0, 0))", "Quaternion(1, 0.5, 0, 0)"},
    {"QuaternionWriteUnknownField", "local q = Quaternion.new(); q.r = 1", "error~no field Ogre::Quaternion::r"},
    {"ColourThreeNumbersAlphaZero", "return ColourValue.new(1, 1, 1).a", "0"},
    {"ColourSetAsRGBA", "local c = ColourValue.new(); c:setAsRGBA(0x00FF00FF); return c.r .. c.g .. c.b .. c[3]", "0101"},
    {"ColourText", "return tostring(ColourValue.new(1, 0.5, 0, 1))", "ColourValue(1, 0.5, 0, 1)"},
    {"ColourConstants", "return tostring(ColourValue.Red)", "ColourValue(1, 0, 0, 1)"},
    // Vectors are plain Lua values (checked where they reach OGRE); a colour
    // is OGRE's own, in single precision.
    {"VectorFieldsHoldAnyNumber", "local v = Vector3.new(0/0, 1e300, 0) return tostring(v.x ~= v.x) .. v.y",
     "true1e+300"},
    {"ColourFieldRefusesNaN", "local c = ColourValue.new() c.g = 0/0", "error~(finite number expected)"},
    {"ColourNewRefusesBeyondFloat", "return ColourValue.new(1e39, 0, 0, 1)", "error~(finite number expected)"},
    {"ColourMisspeltOwnerInErrors", "local c = ColourValue.new(); c.q = 1", "error~no field Ogre::ColourValye::q"},
    {"BoxReversedCornersIsInfinite", "return tostring(AxisAlignedBox.new(Vector3.new(1,1,1), Vector3.new(0,0,0)))", "AxisAlignedBox(infinite)"},
    {"BoxFiniteText", "return tostring(AxisAlignedBox.new(Vector3.new(0,0,0), Vector3.new(1,2,3)))",
     "AxisAlignedBox(min=Vector3(0, 0, 0), max=Vector3(1, 2, 3))"},
    {"BoxSizes", kBoxSize.c_str(), "2.0000 4.0000 6.0000 1.0000 2.0000 3.0000 1.0000 2.0000 3.0000"},
    {"BoxInfiniteSize", "return AxisAlignedBox.new(Vector3.new(1,1,1), Vector3.new(0,0,0)):getSize().x == math.huge", "true"},
    {"RadianToDegrees", "return Radian.new(math.pi):valueDegrees()", "180"},
    {"DegreeToRadians", "return string.format('%.6f', Degree.new(180):valueRadians())", "3.141593"},
    {"AngleArithmetic", "return (Radian.new(3) - Radian.new(1)):valueRadians() .. (Degree.new(1) + Degree.new(2)):valueDegrees()", "23"},
    {"RadianNeverEqualsDegree", "return tostring(Radian.new(math.pi) == Degree.new(180)) .. tostring(Radian.new(1) == Radian.new(1))", "falsetrue"},
    {"MatrixNewIsZero", "return Matrix3.new():GetColumn(1).y", "0"},
    {"MatrixBadColumn", "return Matrix3.new():GetColumn(3)", "error~out of range"},
    {"CloneCopiesValue", "local v = Vector3.new(1,2,3); local c = getmetatable(v).__clone(v); c.x = 9; return v.x .. c.x", "19"},
};

// Names each instance after its case, so a failure names the case and not just its index.
INSTANTIATE_TEST_SUITE_P(All, LuaValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LuaValuesRegistry, ClassTablesAreRegisteredUnderOgreTypeNames) {
    // Each entry is "global|registry key". The test splits at the bar, then checks that the
    // registry holds the global's own table under the type name and that the table's __typename
    // equals that name.
    for (const char* pair : {"Vector3|class Ogre::Vector3", "Quaternion|class Ogre::Quaternion",
                             "AxisAlignedBox|class Ogre::AxisAlignedBox", "ColourValue|class Ogre::ColourValue",
                             "Radian|class Ogre::Radian", "Degree|class Ogre::Degree", "Matrix3|class Ogre::Matrix3"}) {
        std::string text = pair;
        std::string global = text.substr(0, text.find('|')), typeName = text.substr(text.find('|') + 1);
        EXPECT_EQ(qvtest::luaResult("return debug.getregistry()['" + typeName + "'] == " + global), "true") << global;
        EXPECT_EQ(qvtest::luaResult("return " + global + ".__typename"), typeName);
    }
}

}  // namespace
