// Splines: control points read from their descriptions, the control
// polygon's length, interpolation on OGRE's curve, the nearest-point search,
// linking rules, the debug drawing and the Lua classes.

#include "DecorsTestEnvironment.h"

#include "Quivrance/Resource/Splines/Spline.h"
#include "Quivrance/Resource/Splines/SplineManager.h"

#include <Ogre.h>
#include <gtest/gtest.h>

namespace {

using qv::core::Handle;
using qv::resource::Spline;
using qv::resource::SplineManager;

SplineManager* splines() {
    qvtest::ensureDecorsEnvironment();
    return SplineManager::getInstance();
}

Handle<Spline> splineOf(const std::string& identifier, const std::string& body) {
    qvtest::archive().add(identifier, 13, "<spline>" + body + "</spline>");
    return splines()->get(identifier);
}

// A cubic Hermite segment with OGRE's tangent rule for open splines:
// half the chord to the neighbours, half the first/last edge at the ends.
Ogre::Vector3 hermite(const Ogre::Vector3& p0, const Ogre::Vector3& m0, const Ogre::Vector3& p1,
                      const Ogre::Vector3& m1, float t) {
    float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * m1;
}

void expectNear(const Ogre::Vector3& actual, const Ogre::Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

const char* const kCorner = "<vertex x='0' y='0' z='0'/><vertex x='10' y='0' z='0'/><vertex x='10' y='10' z='0'/>";

TEST(Splines, ControlPointsAndLength) {
    auto polygon = splineOf("splineLength", "<vertex x='0' y='0' z='0'/><vertex x='3' y='4' z='0'/><point x='3' y='4' z='12'/>");
    // 5 + 12: the sum of the straight edges.
    EXPECT_DOUBLE_EQ(polygon->length(), 17.0);
    ASSERT_EQ(polygon->pointCount(), 3u);  // the sibling named "point" counts too

    auto precise = splineOf("splinePrecision", "<vertex x='0.1' y=' -2.5e1abc' z='junk'/>");
    ASSERT_EQ(precise->pointCount(), 1u);
    EXPECT_NEAR(double(precise->controlPoints()[0].x), 0.100000001490116, 1e-15);
    EXPECT_NE(double(precise->controlPoints()[0].x), 0.1);
    EXPECT_EQ(precise->controlPoints()[0].y, -25.0f);
    EXPECT_EQ(precise->controlPoints()[0].z, 0.0f);

    // A point without all three coordinates is skipped, not read as zeros.
    auto partial = splineOf("splinePartial", "<vertex x='1' y='1' z='1'/><vertex x='5' y='5'/><vertex x='1' y='1' z='2'/>");
    EXPECT_EQ(partial->pointCount(), 2u);
    EXPECT_DOUBLE_EQ(partial->length(), 1.0);

    auto empty = splineOf("splineEmpty", "<other/>");
    EXPECT_EQ(empty->pointCount(), 0u);
    EXPECT_EQ(empty->length(), 0.0);
    EXPECT_EQ(empty->interpolate(0.5), Ogre::Vector3::ZERO);
    EXPECT_EQ(empty->getNearestPointOnSpline(Ogre::Vector3(1, 2, 3)), Ogre::Vector3::ZERO);
    EXPECT_EQ(empty->getNearestInterpolationParameter(Ogre::Vector3(1, 2, 3)), 0.0);

    qvtest::archive().add("splineBroken", 13, "<spline><vertex x='1' y='2' z='3'");
    EXPECT_EQ(splines()->get("splineBroken")->pointCount(), 0u);
    EXPECT_THROW(splines()->get("splineMissing"), std::runtime_error);
    EXPECT_FALSE(splines()->isLinked("splineMissing"));
}

// A description that is not XML is said naming it and the line of the
// error; the points TinyXML read before the error stay.
TEST(Splines, ADescriptionThatIsNotXmlIsADataErrorNamingItsLine) {
    qvtest::archive().add("splineTorn", 13,
                          "<spline>\n<vertex x='0' y='0' z='0'/>\n<vertex x='1' y='0' z='0'/>\n<vertex x='2' y='0' "
                          "z='0'>\n</spline>");
    testing::internal::CaptureStderr();
    const std::size_t points = splines()->get("splineTorn")->pointCount();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Data error in spline splineTorn: line "), std::string::npos) << report;
    EXPECT_NE(report.find("; the spline keeps the points before it\n"), std::string::npos) << report;
    EXPECT_GE(points, 2u);
}

TEST(Splines, InterpolationFollowsTheHermiteCurve) {
    auto corner = splineOf("splineCorner", kCorner);
    const Ogre::Vector3 p0(0, 0, 0), p1(10, 0, 0), p2(10, 10, 0);
    const Ogre::Vector3 m0 = 0.5f * (p1 - p0), m1 = 0.5f * (p2 - p0), m2 = 0.5f * (p2 - p1);
    expectNear(corner->interpolate(0.25), hermite(p0, m0, p1, m1, 0.5f));
    expectNear(corner->interpolate(0.8), hermite(p1, m1, p2, m2, 0.6f));
    expectNear(corner->interpolate(0.5), p1);
    expectNear(corner->interpolate(-1), p0);
    expectNear(corner->interpolate(2), p2);

    auto single = splineOf("splineSingle", "<vertex x='1' y='2' z='3'/>");
    expectNear(single->interpolate(0.7), Ogre::Vector3(1, 2, 3));
    EXPECT_EQ(single->getNearestInterpolationParameter(Ogre::Vector3(9, 9, 9)), 0.0);
}

TEST(Splines, NearestPointSearch) {
    auto corner = splineOf("splineNearest", kCorner);
    // On a control point: that point, and its index over (n - 1).
    expectNear(corner->getNearestPointOnSpline(Ogre::Vector3(10, 0, 0)), Ogre::Vector3(10, 0, 0));
    EXPECT_DOUBLE_EQ(corner->getNearestInterpolationParameter(Ogre::Vector3(10, 10, 0)), 1.0);

    struct Case {
        const char* what;
        unsigned segment;
        float local;    // where the probe lies on the curve
        double expected;  // the parameter the sampled search lands on
    };
    const double step = double(0.1f);
    const Case cases[] = {
        {"forward from point 0", 0, float(3 * step), 3 * step / 2},
        {"backward from point 1", 0, float(1 - 2 * step), (1 - 2 * step) / 2},
        {"forward from point 1", 1, float(4 * step), (1 + 4 * step) / 2},
    };
    const Ogre::Vector3 p0(0, 0, 0), p1(10, 0, 0), p2(10, 10, 0);
    const Ogre::Vector3 m0 = 0.5f * (p1 - p0), m1 = 0.5f * (p2 - p0), m2 = 0.5f * (p2 - p1);
    for (const Case& c : cases) {
        Ogre::Vector3 probe = c.segment == 0 ? hermite(p0, m0, p1, m1, c.local) : hermite(p1, m1, p2, m2, c.local);
        // Slightly off the curve, so the search has a unique best sample.
        probe.z += 0.01f;
        double parameter = corner->getNearestInterpolationParameter(probe);
        EXPECT_NEAR(parameter, c.expected, 1e-6) << c.what;
        Ogre::Vector3 point = corner->getNearestPointOnSpline(probe);
        expectNear(point, corner->interpolate(parameter), 1e-3f);
        EXPECT_NEAR(point.distance(probe), 0.01f, 1e-3) << c.what;
    }
}

TEST(Splines, LinkUnlinkAndStatistics) {
    qvtest::archive().add("splineLinked", 13, std::string("<spline>") + kCorner + "</spline>");
    qvtest::archive().opens["splineLinked"] = 0;
    Handle<Spline> held = splines()->get("splineLinked");
    EXPECT_EQ(splines()->get("splineLinked").get(), held.get());
    EXPECT_EQ(qvtest::archive().opens["splineLinked"], 1);
    splines()->unlinkAll();
    splines()->unlink("splineLinked");
    EXPECT_TRUE(splines()->isLinked("splineLinked"));

    qv::core::Statistics statistics;
    splines()->notify(statistics);
    EXPECT_EQ(statistics.child("Identifier").child("splineLinked").value(), 2u);
    EXPECT_EQ(statistics.child("Quivrance").child("Splines").value(), splines()->linkedIdentifiers().size());

    held.release();
    splines()->unlink("splineLinked");
    EXPECT_FALSE(splines()->isLinked("splineLinked"));
}

TEST(Splines, DebugDrawingIsMadeOnceAndRemoved) {
    splineOf("splineDrawn", kCorner);
    splines()->setDebugVisible(true);
    std::size_t made = splines()->debugObjects().size();
    EXPECT_EQ(made, splines()->linkedIdentifiers().size());
    Ogre::ManualObject* drawn = qvtest::scene()->getManualObject("__SplineDebugsplineDrawn");
    EXPECT_EQ(drawn->getParentSceneNode(), qvtest::scene()->getSceneNode("__Spline_Node"));
    EXPECT_EQ(drawn->getSections().at(0)->getRenderOperation()->vertexData->vertexCount, 3u);
    splines()->setDebugVisible(true);
    EXPECT_EQ(splines()->debugObjects().size(), made);
    splines()->setDebugVisible(false);
    EXPECT_TRUE(splines()->debugObjects().empty());
    EXPECT_FALSE(qvtest::scene()->hasManualObject("__SplineDebugsplineDrawn"));
    EXPECT_EQ(qvtest::scene()->getSceneNode("__Spline_Node")->numAttachedObjects(), 0u);
}

TEST(Splines, LuaClasses) {
    qvtest::archive().add("splineLua", 13, "<spline><vertex x='0' y='0' z='0'/><vertex x='3' y='4' z='0'/><vertex x='3' y='4' z='12'/></spline>");
    EXPECT_EQ(qvtest::luaResult("luaSpline = SplineManager.get('splineLua') return luaSpline:length()"), "17");
    EXPECT_EQ(qvtest::luaResult("local p = luaSpline:interpolate(2) return p.x .. ',' .. p.y .. ',' .. p.z"), "3,4,12");
    EXPECT_EQ(qvtest::luaResult("local p = luaSpline:getNearestPointOnSpline(Vector3.new(3, 4, 0)) return p.x .. ',' .. p.y .. ',' .. p.z"),
              "3,4,0");
    EXPECT_EQ(qvtest::luaResult("return luaSpline:getNearestInterpolationParameter(Vector3.new(3, 4, 0))"), "0.5");
    EXPECT_EQ(qvtest::luaResult("return luaSpline:referenceCount()"), "2");
    EXPECT_EQ(qvtest::luaResult("SplineManager.setVisible(true) SplineManager.setVisible(false) return 'ok'"), "ok");
    EXPECT_EQ(qvtest::luaResult("return luaSpline.length(42)").rfind("error:", 0), 0u);
    qvtest::luaResult("luaSpline = nil collectgarbage() collectgarbage()");
    splines()->unlink("splineLua");
    EXPECT_FALSE(splines()->isLinked("splineLua"));
}

}  // namespace

namespace {

// A coordinate beyond a float would make the control polygon infinite, which
// OGRE refuses (ending the process) when the debug drawing sizes its box.
TEST(Splines, CoordinatesOgreCannotHoldAreSkippedWithADataError) {
    testing::internal::CaptureStderr();
    auto spline = splineOf("splineHuge",
                           "<vertex x='1' y='0' z='0'/><vertex x='1e39' y='0' z='0'/><vertex x='2' y='-1e400' z='0'/>"
                           "<vertex x='3' y='0' z='1e16'/><vertex x='1' y='0' z='1e15'/><vertex x='4' y='0'/>");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report,
              "Data error in spline splineHuge: control point 1 (1e+39, 0, 0) is beyond ±1e+15; it is skipped\n"
              "Data error in spline splineHuge: control point 2 (2, -1.79769e+308, 0) is beyond ±1e+15; it is "
              "skipped\n"
              "Data error in spline splineHuge: control point 3 (3, 0, 1e+16) is beyond ±1e+15; it is skipped\n"
              "Data error in spline splineHuge: control point 5 lacks x, y or z; it is skipped\n");
    splines()->setDebugVisible(true);
    // What a frame computes of the drawing: its box in the world.
    const Ogre::AxisAlignedBox box =
        qvtest::scene()->getManualObject("__SplineDebugsplineHuge")->getWorldBoundingBox(true);
    EXPECT_EQ(box.getMaximum(), Ogre::Vector3(1, 0, 1e15f));
    splines()->setDebugVisible(false);

    ASSERT_EQ(spline->pointCount(), 2u);
    EXPECT_EQ(spline->controlPoints()[1], Ogre::Vector3(1, 0, 1e15f));
}

// Reading is linear in the points: OGRE's curve would recompute every
// tangent at each point added; here they are computed once, at first use.
// OGRE counts points in 16 bits; a longer spline keeps every point.
TEST(Splines, ALongSplineIsReadWholeWithItsTangentsComputedOnce) {
    const std::size_t count = 70000;
    std::string body;
    for (std::size_t i = 0; i < count; ++i) body += "<vertex x='" + std::to_string(i) + "' y='0' z='0'/>";
    auto spline = splineOf("splineLong", body);
    ASSERT_EQ(spline->pointCount(), count);
    EXPECT_EQ(spline->controlPoints()[65536].x, 65536.0f);
    EXPECT_DOUBLE_EQ(spline->length(), double(count - 1));
    EXPECT_EQ(spline->tangentComputations(), 0u);

    expectNear(spline->interpolate(1.0), Ogre::Vector3(float(count - 1), 0, 0));
    expectNear(spline->getNearestPointOnSpline(Ogre::Vector3(69000, 3, 0)), Ogre::Vector3(69000, 0, 0));
    spline->interpolate(0.5);
    EXPECT_EQ(spline->tangentComputations(), 1u);
    // A point added later makes the next use compute them again, once.
    spline->addPoint(Ogre::Vector3(float(count), 0, 0));
    expectNear(spline->interpolate(1.0), Ogre::Vector3(float(count), 0, 0));
    spline->interpolate(0.25);
    EXPECT_EQ(spline->tangentComputations(), 2u);
}

}  // namespace
