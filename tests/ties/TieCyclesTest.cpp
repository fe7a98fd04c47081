// A tie whose leader already follows its follower, directly or through a
// chain of ties of any kind, is refused with a Lua error naming both: OGRE's
// scene nodes (or the motion states) would otherwise chase each other, and
// the next scene update recursed until the stack ran out.
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>

#include "Quivrance/Resource/Ties/TieManager.h"
#include "TiesTestEnvironment.h"

using namespace tiestest;
using physicstest::run;
using qv::resource::TieManager;

namespace {

class TieCyclesTest : public TiesTest {
protected:
    void SetUp() override {
        TiesTest::SetUp();
        physicstest::archive().add("cyclecrate", 9,
                                   "<collisionalTemplate><shapeType>box</shapeType><x>1</x><y>1</y><z>1</z>"
                                   "</collisionalTemplate>");
        run("T.c = InteractionsManager.instantiateCollisionalFromTemplate('cyclecrate', 'Owner', 'crate')");
    }
};

TEST_F(TieCyclesTest, ATieThatWouldCloseACycleIsALuaErrorNamingBothAndChangesNothing) {
    struct Case {
        const char* ties;  // made first, and accepted
        bool reset;        // a game reset forgets them before the closing tie
        const char* closing;
        const char* message;
    } cases[] = {
        {"TM.tieVisualVisual(T.a, T.b, false)", false, "TM.tieVisualVisual(T.b, T.a, true)",
         "TieManager.tieVisualVisual: visual 'a' cannot follow visual 'b', which already follows it"},
        {"TM.tieVisualVisual(T.a, T.b, false), TM.tieVisualVisual(T.b, T.r, false)", false,
         "TM.tieVisualVisual(T.r, T.a, false)", "visual 'a' cannot follow visual 'r'"},
        {"TM.tieVisualBoneVisual(T.r, 'hand', T.b, true, false)", false, "TM.tieVisualVisual(T.b, T.r, false)",
         "visual 'r' cannot follow visual 'b'"},
        {"TM.tieVisualCollisional(T.a, T.c)", false, "TM.tieCollisionalVisual(T.c, T.a)",
         "TieManager.tieCollisionalVisual: visual 'a' cannot follow collisional 'Owner.crate'"},
        {"TM.tieVisualCollisional(T.a, T.c), TM.tieCollisionalVisual(T.c, T.b)", false,
         // c already follows a: the invalid tie of a second tie on a follower
         "TM.tieVisualBoneCollisional(T.b, 'hand', T.c)", ""},
        {"TM.tieVisualCollisional(T.a, T.c), TM.tieCollisionalVisual(T.c, T.b)", false,
         "TM.tieVisualVisual(T.b, T.a, false)", "visual 'a' cannot follow visual 'b'"},
        {"TM.tieVisualVisual(T.a, T.b, false)", true, "TM.tieVisualVisual(T.b, T.a, false)",
         "visual 'a' cannot follow visual 'b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closing);
        auto a = makeVisual("a", "cube", Ogre::Vector3(0, 0, 0));
        auto b = makeVisual("b", "cube", Ogre::Vector3(0, 3, 0));
        auto r = makeVisual("r", "rigged", Ogre::Vector3(5, 0, 0));
        expose("a", a);
        expose("b", b);
        expose("r", r);
        // The row's ties are kept alive in T.made.
        ASSERT_EQ(run(std::string("T.made = {") + c.ties + "}"), "");
        if (c.reset) TieManager::getInstance()->clear();
        const std::string result = run(std::string("T.closing = ") + c.closing + " return T.closing:isCut()");
        if (*c.message) {
            ASSERT_EQ(result.rfind("error: ", 0), 0u) << result;
            EXPECT_NE(result.find(c.message), std::string::npos) << result;
            EXPECT_EQ(a->node()->getParent(), scene()->getRootSceneNode());
        } else {
            EXPECT_EQ(result, "false");
        }
        // The scene graph stays a tree: a frame's update ends.
        scene()->getRootSceneNode()->_update(true, false);
        run("for i, t in ipairs(T.made) do t:cut() end if T.closing then T.closing:cut() end"
            " T.made = nil T.closing = nil T.a = nil T.b = nil T.r = nil collectgarbage()");
    }
}

}  // namespace
