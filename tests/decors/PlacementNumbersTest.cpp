// Places and parameters decors, particle emitters and splines cannot hold
// are argument errors that change nothing: a decor moved twice by 3e38 or
// an emitter placed at 3e38 reached infinity in OGRE's bounding boxes (its
// assertion ended the process), and a spline interpolated at NaN answered a
// NaN vector.

#include "DecorsTestEnvironment.h"

#include <Ogre.h>
#include <gtest/gtest.h>

namespace {

TEST(PlacementNumbers, PlacesAndParametersOgreCannotHoldAreArgumentErrorsAndChangeNothing) {
    qvtest::ensureDecorsEnvironment();
    qvtest::writeAsset("numbersRoom.scene",
                       "<scene formatVersion='1.0'><nodes><node name='numbersChild'><position x='0' y='1' z='0'/>"
                       "</node></nodes></scene>");
    qvtest::archive().add("numbersDecor", 8, "<decor><sceneName>numbersRoom.scene</sceneName></decor>");
    qvtest::archive().add("numbersSparks", 15,
                          "<particleEmitterTemplate><particleEmitterName>" + std::string(qvtest::kSparks) +
                              "</particleEmitterName></particleEmitterTemplate>");
    qvtest::archive().add("numbersPath", 13, "<spline><vertex x='0' y='0' z='0'/><vertex x='4' y='0' z='0'/></spline>");
    ASSERT_EQ(qvtest::luaResult("nd = DecorManager.get('numbersDecor')"
                                " ne = ParticleEmitterManager.instanciateFromTemplate('numbersSparks', 'numbersEmitter')"
                                " ns = SplineManager.get('numbersPath')"
                                " function nv(x) return string.format('%g %g %g', x.x, x.y, x.z) end"
                                " return 'made'"),
              "made");
    const std::string state = "return nv(nd:getPosition()) .. '|' .. nv(ne:getPosition())";
    struct Case {
        const char* call;
        const char* error;  // "" when the call is taken
    } cases[] = {
        {"nd:translate3f(3e38, 0, 0) nd:translate3f(3e38, 0, 0)",
         "(position within 1e18 and scale within 1e12 expected)"},
        {"nd:setTranslationInWorld(Vector3.new(0, 2e18, 0))", "(position within 1e18 and scale within 1e12 expected)"},
        {"nd:translateInWorld3f(0/0, 0, 0)", "bad argument #1 to 'translateInWorld3f' (finite number expected)"},
        {"ne:setPosition(Vector3.new(3e38, 0, 0))", "(position within 1e18 and scale within 1e12 expected)"},
        {"ne:setUpInWorld3f(0, 0/0, 0)", "(finite number expected)"},
        {"ne:setOrientation(Quaternion.new(0, 0, 0, 0))", "(non-zero Quaternion expected)"},
        {"return ns:interpolate(0/0)", "bad argument #1 to 'interpolate' (number expected)"},
        // What they can hold is taken; a spline's parameter is clamped.
        {"nd:translate3f(1, 2, 3) ne:setPosition(Vector3.new(0, 5, 0))", ""},
        {"local p = ns:interpolate(1/0) assert(p.x == 4)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string before = qvtest::luaResult(state);
        const std::string result = qvtest::luaResult(c.call);
        if (*c.error) {
            EXPECT_NE(result.find(c.error), std::string::npos) << result;
            EXPECT_EQ(qvtest::luaResult(state), before);
        } else {
            EXPECT_EQ(result.rfind("error", 0), std::string::npos) << result;
        }
        // A frame's update of the scene graph and its bounding boxes ends.
        qvtest::scene()->getRootSceneNode()->_update(true, false);
    }
    EXPECT_EQ(qvtest::luaResult(state), "1 2 3|0 5 0");
    qvtest::luaResult("nd = nil ne = nil ns = nil collectgarbage()");
}

}  // namespace
