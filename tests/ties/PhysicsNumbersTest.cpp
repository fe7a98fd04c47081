// Numbers the physics world and the ties cannot hold are argument errors
// that change nothing. NaN or an out-of-range gravity, impulse, velocity or
// place reached Bullet, and OGRE's assertion on the tied visual's NaN place
// ended the game at the next step.
#include <btBulletDynamicsCommon.h>

#include <OGRE/OgreSceneNode.h>

#include <cmath>

#include "Quivrance/Resource/Physics/AbstractCollisionable.h"
#include "TiesTestEnvironment.h"

using namespace tiestest;
using physicstest::run;

namespace {

// Before each test, registers a box collisional template "numbox" and a physical template
// "numball" of radius 0.5 in the test archive.
class PhysicsNumbersTest : public TiesTest {
protected:
    void SetUp() override {
        TiesTest::SetUp();
        physicstest::archive().add("numbox", 9,
                                   "<collisionalTemplate><shapeType>box</shapeType><x>1</x><y>1</y><z>1</z>"
                                   "</collisionalTemplate>");
        physicstest::archive().add("numball", 10, "<physicalTemplate><radius>0.5</radius></physicalTemplate>");
    }
};

// True only when all three components are finite, so NaN or an infinity in any one fails it.
bool finite(const Ogre::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(PhysicsNumbersTest, NumbersThePhysicsCannotHoldAreArgumentErrorsAndChangeNothing) {
    auto follower = makeVisual("numFollower", "cube", Ogre::Vector3(0, 0, 0));
    auto a = makeVisual("numA", "cube", Ogre::Vector3(0, 0, 0));
    auto b = makeVisual("numB", "cube", Ogre::Vector3(0, 2, 0));
    expose("f", follower);
    expose("a", a);
    expose("b", b);
    // A successful chunk that returns nothing yields an empty string. p is an enabled physical
    // tied to the follower, c is a collisional at (5, 0, 0), q is disabled with its controller
    // kept, and tv ties b to a.
    ASSERT_EQ(run("I = InteractionsManager"
                  " T.p = I.instantiatePhysicalFromTemplate('numball') T.p:enable()"
                  " T.c = I.instantiateCollisionalFromTemplate('numbox', '', '') T.c:setTranslationInWorld3f(5, 0, 0)"
                  " T.q = I.instantiatePhysicalFromTemplate('numball') T.ctl = T.q:disableAndGetController()"
                  " T.tp = TM.tiePhysicalVisual(T.p, T.f) T.tv = TM.tieVisualVisual(T.a, T.b, false)"),
              "");
    // What a refused call must leave as it was.
    const std::string state =
        "return I.getGravity(), I.getDeactivationTime(), v(T.c:getTranslationInWorld()),"
        " v(T.tp:getOffsetPos()), T.tv:getOffsetOrientAngle(), v(T.b:getTranslationInWorld())";
    struct Case {
        const char* call;
        // Matched as a substring, so most entries give only the parenthesised tail; a few give the
        // whole message to pin the argument number and function name.
        const char* error;  // "" when the call is taken
    } cases[] = {
        {"I.setGravity(0/0)", "bad argument #1 to 'setGravity' (number within 1e9 expected)"},
        {"I.setGravity(1e39)", "(number within 1e9 expected)"},
        {"I.setGravity(-1e10)", "(number within 1e9 expected)"},
        {"I.setDeactivationTime(0/0)", "(finite number from 0 expected)"},
        {"I.setDeactivationTime(-1)", "(finite number from 0 expected)"},
        {"T.p:applyForceImpulseInWorldAtPosRelative3f(0/0, 0, 0, 0, 0, 0)", "(finite number expected)"},
        {"T.p:applyForceImpulseInWorldAtPosRelative(Vector3.new(1, 0, 0), Vector3.new(0, 1e30, 0))",
         "(number within 1e9 expected)"},
        {"T.p:applyForceInWorldAtPosRelative3f(0, 1/0, 0, 0, 0, 0)", "(finite number expected)"},
        {"T.p:applyTorqueImpulseInWorld(Vector3.new(0, 0, 1e12))", "(number within 1e9 expected)"},
        {"T.ctl:setLinearVelocityInWorld3f(0/0, 0, 0)", "(finite number expected)"},
        {"T.ctl:setLinearVelocityInWorld3f(0, 0, 3e9)",
         "bad argument #3 to 'setLinearVelocityInWorld3f' (number within 1e9 expected)"},
        {"T.ctl:setAngularVelocityInWorld(Vector3.new(0, 2e9, 0))", "(number within 1e9 expected)"},
        {"T.c:translate3f(3e38, 0, 0) T.c:translate3f(3e38, 0, 0)", "(position within 1e18 expected)"},
        {"T.c:setTranslationInWorld(Vector3.new(2e18, 0, 0))", "(position within 1e18 expected)"},
        {"T.c:rotate3f(0, 1, 0, 0/0)", "(finite number expected)"},
        {"T.tp:setOffsetPos(Vector3.new(3e38, 0, 0))", "(position within 1e18 expected)"},
        {"T.tv:setOffsetOrient(Vector3.new(0, 1, 0), 0/0)",
         "bad argument #2 to 'setOffsetOrient' (finite number expected)"},
        {"T.tv:setOffsetOrient(Vector3.new(0, 1, 0), 1e300)", "(finite number expected)"},
        {"T.tv:setOffsetOrient(Vector3.new(1e30, 1e30, 0), 1)",
         "(position within 1e18 and scale within 1e12 expected)"},
        {"T.tv:setOffsetPos(Vector3.new(0, 3e38, 0))", "(position within 1e18 expected)"},
        // Numbers they can hold are taken.
        {"I.setGravity(9.81) I.setDeactivationTime(0)", ""},
        {"T.p:applyForceImpulseInWorldAtPosRelative3f(0, 1, 0, 0, 0.1, 0)", ""},
        {"T.ctl:setLinearVelocityInWorld3f(0, 0, -1)", ""},
        {"T.c:translate3f(1e17, 0, 0) T.c:translate3f(-1e17, 0, 0)", ""},
        {"T.tv:setOffsetOrient(Vector3.new(0, 1, 0), 1) T.tv:setOffsetPos(Vector3.new(0, 2, 0))", ""},
    };
    // The state is read again before every case, because the accepted cases at the end do change
    // gravity, velocities and offsets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string before = run(state);
        const std::string result = run(c.call);
        // An empty error text marks a call that must be taken, and the test then expects an empty
        // result.
        if (*c.error) {
            // rfind with start 0 only matches at the beginning, so this checks that the result
            // starts with "error: ".
            EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
            EXPECT_NE(result.find(c.error), std::string::npos) << result;
            // The refused call must leave every value in the snapshot exactly as it was, down to
            // the formatted digits.
            EXPECT_EQ(run(state), before);
        } else {
            EXPECT_EQ(result, "");
        }
    }
    // The world steps on with every place finite.
    run("T.q:enable()");
    frames(30);
    EXPECT_TRUE(finite(follower->node()->getPosition())) << follower->node()->getPosition();
    EXPECT_TRUE(finite(b->node()->_getDerivedPosition())) << b->node()->_getDerivedPosition();
    // In Lua NaN is the only value not equal to itself, so p.x == p.x is false exactly when x is
    // NaN.
    EXPECT_EQ(run("local p = T.q:getTranslationInWorld() return p.x == p.x and p.y == p.y"), "true");
}

}  // namespace
