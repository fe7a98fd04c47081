// Visual placement, orientation, attachment and material operations on real
// OGRE nodes and entities.

#include "VisualsTestEnvironment.h"

#include "Quivrance/Resource/Visual/VisualManager.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using qv::core::Handle;
using qv::resource::Visual;
using qv::resource::VisualManager;

// Quarter turns leave components such as -4e-8 where 0 is expected, so every placement check
// compares within this tolerance rather than exactly.
constexpr float kTolerance = 1e-4f;

// Each visual is built from the kCharacter template in the one scene every test shares, so each
// test passes a name of its own.
Handle<Visual> makeVisual(const std::string& name) {
    return VisualManager::getInstance()->createVisual(qvtest::kCharacter, name, qvtest::scene());
}

::testing::AssertionResult near(const Ogre::Vector3& actual, const Ogre::Vector3& expected) {
    // positionEquals compares each component within kTolerance. On failure, both vectors are
    // printed so a wrong axis or sign shows at once.
    if (actual.positionEquals(expected, kTolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ")";
}

// One placement check: prepare puts the node in a starting state, operation is the call under
// test, and read takes the vector that near compares with expected.
struct PlacementCase {
    const char* name;
    std::function<void(Visual&)> prepare;  // node state before the operation
    std::function<void(Visual&)> operation;
    std::function<Ogre::Vector3(Visual&)> read;
    Ogre::Vector3 expected;
};

// gtest prints a parameter's bytes unless a PrintTo is found, and std::function members give
// nothing readable, so a failing case shows by its name.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

// A quarter turn about Y maps local -Z onto world -X. For (0,0,-10): x' = x·cos90 + z·sin90 = -10
// and z' = 0, giving (-10,0,0).
const Ogre::Quaternion kQuarterTurnY(Ogre::Degree(90), Ogre::Vector3::UNIT_Y);

// Worked expectations: ScaleMultiplies gives (2,2,2)×(1,3,0.5) = (2,6,1). SetRotationInWorld's
// axis (0,5,0) must become unit Y, or the turn would not be a clean quarter, so the direction ends
// at (-1,0,0). RotateAddsToOrientation stacks two quarter turns about Y into a half turn, so the
// direction reads (0,0,1). The "InWorld" and plain variants differ only in whether the prepared
// orientation bends the result.
const PlacementCase kPlacements[] = {
    {"SetTranslationOnTurnedNodeMovesAlongItsAxes", [](Visual& v) { v.setOrientation(kQuarterTurnY); },
     [](Visual& v) { v.setTranslation({0, 0, -10}); }, [](Visual& v) { return v.getPosition(); }, {-10, 0, 0}},
    {"GetTranslationUndoesSetTranslation", [](Visual& v) { v.setOrientation(kQuarterTurnY); },
     [](Visual& v) { v.setTranslation({1, 2, 3}); }, [](Visual& v) { return v.getTranslation(); }, {1, 2, 3}},
    {"SetTranslationInWorldIgnoresOrientation", [](Visual& v) { v.setOrientation(kQuarterTurnY); },
     [](Visual& v) { v.setTranslationInWorld({0, 0, -10}); }, [](Visual& v) { return v.getPosition(); }, {0, 0, -10}},
    {"TranslateIsLocal", [](Visual& v) { v.setOrientation(kQuarterTurnY); }, [](Visual& v) { v.translate({0, 0, -1}); },
     [](Visual& v) { return v.getPosition(); }, {-1, 0, 0}},
    {"TranslateInWorldIsWorld", [](Visual& v) { v.setOrientation(kQuarterTurnY); },
     [](Visual& v) { v.translateInWorld({0, 0, -1}); }, [](Visual& v) { return v.getPosition(); }, {0, 0, -1}},
    {"ScaleMultiplies", [](Visual& v) { v.setScale({2, 2, 2}); }, [](Visual& v) { v.scale({1, 3, 0.5}); },
     [](Visual& v) { return v.getScale(); }, {2, 6, 1}},
    {"SetRotationInWorldNormalisesTheAxis", [](Visual& v) {},
     [](Visual& v) { v.setRotationInWorld({0, 5, 0}, Ogre::Math::HALF_PI); }, [](Visual& v) { return v.getDirection(); },
     {-1, 0, 0}},
    {"RotateAddsToOrientation", [](Visual& v) { v.setRotation({0, 1, 0}, Ogre::Math::HALF_PI); },
     [](Visual& v) { v.rotate({0, 1, 0}, Ogre::Math::HALF_PI); }, [](Visual& v) { return v.getDirection(); },
     {0, 0, 1}},
    {"SetDirectionLooksAlong", [](Visual& v) {}, [](Visual& v) { v.setDirection({3, 0, 0}); },
     [](Visual& v) { return v.getDirection(); }, {1, 0, 0}},
    {"DirectionWithUp", [](Visual& v) {}, [](Visual& v) { v.setDirectionWithUp({1, 0, 0}, {0, 1, 0}); },
     [](Visual& v) { return v.getDirection(); }, {1, 0, 0}},
    {"DirectionWithUpRevertedSight", [](Visual& v) { v.useRevertedSight(true); },
     [](Visual& v) { v.setDirectionWithUp({1, 0, 0}, {0, 1, 0}); }, [](Visual& v) { return v.getDirection(); },
     {-1, 0, 0}},
    {"SetUpInWorldTurnsByShortestArc", [](Visual& v) {}, [](Visual& v) { v.setUpInWorld({1, 0, 0}); },
     [](Visual& v) { return v.getUp(); }, {1, 0, 0}},
    {"SetRightInWorld", [](Visual& v) {}, [](Visual& v) { v.setRightInWorld({0, 0, 1}); },
     [](Visual& v) { return v.getRight(); }, {0, 0, 1}},
    {"SetOrientationInWorld", [](Visual& v) { v.setRotation({1, 0, 0}, 1); },
     [](Visual& v) { v.setOrientationInWorld(kQuarterTurnY); }, [](Visual& v) { return v.getDirection(); },
     {-1, 0, 0}},
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// Each case gets a fresh visual, so no orientation or scale from an earlier case carries over into
// its expected value.
TEST_P(Placement, OperationGivesExpectedNodeState) {
    const PlacementCase& c = GetParam();
    Handle<Visual> visual = makeVisual(std::string("placement") + c.name);
    c.prepare(*visual);
    c.operation(*visual);
    EXPECT_TRUE(near(c.read(*visual), c.expected));
}

// The generator makes each case's name its test name, so names in kPlacements must stay unique
// identifiers, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Visual, Placement, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// Save returns the slot index, starting at 0: slot 0 holds the origin and slot 1 holds (4,5,6).
// Indices 5 and unsigned(-1) name no slot, and restoring them leaves the position at (7,7,7).
TEST(VisualPlacement, SavedPlacementsAreRestoredByIndexOnly) {
    Handle<Visual> visual = makeVisual("savedPlacements");
    EXPECT_EQ(visual->saveTranslationAndRotation(), 0u);
    visual->setPosition({4, 5, 6});
    EXPECT_EQ(visual->saveTranslationAndRotation(), 1u);
    visual->setPosition({7, 7, 7});
    for (unsigned index : {5u, unsigned(-1)}) visual->restoreTranslationAndRotation(index);
    EXPECT_TRUE(near(visual->getPosition(), {7, 7, 7}));
    visual->restoreTranslationAndRotation(0);
    EXPECT_TRUE(near(visual->getPosition(), {0, 0, 0}));
    visual->restoreTranslationAndRotation(1);
    EXPECT_TRUE(near(visual->getPosition(), {4, 5, 6}));
}

// Once the entity hangs under another node, setPosition moves that holder while the visual's own
// node stays at the origin. Releasing the visual destroys its entity, but the holder node survives
// and the test destroys it itself.
TEST(VisualAttachment, HolderNodeFollowsTheEntity) {
    Handle<Visual> visual = makeVisual("heldElsewhere");
    Ogre::SceneNode* other = qvtest::scene()->getRootSceneNode()->createChildSceneNode("otherHolder");
    visual->entity()->detachFromParent();
    other->attachObject(visual->entity());
    visual->setPosition({1, 1, 1});
    EXPECT_TRUE(near(other->getPosition(), {1, 1, 1}));
    EXPECT_TRUE(near(visual->node()->getPosition(), {0, 0, 0}));
    // Hiding a visual held elsewhere hides its entity only.
    visual->setVisible(false, false);
    EXPECT_FALSE(visual->entity()->getVisible());
    EXPECT_TRUE(qvtest::scene()->hasSceneNode("otherHolder"));
    visual.release();
    EXPECT_FALSE(qvtest::scene()->hasEntity("heldElsewhere"));
    EXPECT_EQ(other->numAttachedObjects(), 0u);
    qvtest::scene()->destroySceneNode(other);
}

// The camera hangs on the visual's node, so hiding with the second argument false still hides it.
// The test detaches and destroys the camera before the visual goes.
TEST(VisualAttachment, AttachObjectAndVisibilityCascade) {
    Handle<Visual> visual = makeVisual("attachHost");
    Ogre::Camera* attached = qvtest::scene()->createCamera("attachedCamera");
    visual->attachObject(attached);
    EXPECT_EQ(attached->getParentSceneNode(), visual->node());
    visual->setVisible(false, false);
    EXPECT_FALSE(attached->getVisible());
    EXPECT_FALSE(visual->isVisible());
    visual->setVisible(true, true);
    EXPECT_TRUE(visual->isVisible());
    visual->node()->detachObject(attached);
    qvtest::scene()->destroyCamera(attached);
}

// The entity is destroyed behind the visual's back, and hasOgreObjects must notice this. Release
// must then remove the node without touching the dangling entity.
TEST(VisualAttachment, VisualSurvivesItsSceneBeingCleared) {
    Handle<Visual> visual = makeVisual("clearedUnder");
    Ogre::Entity* entity = visual->entity();
    qvtest::scene()->destroyEntity(entity);
    EXPECT_FALSE(visual->hasOgreObjects());
    visual.release();  // must not touch the destroyed entity
    EXPECT_FALSE(qvtest::scene()->hasSceneNode("clearedUnder"));
}

// The material lives in OGRE's "General" group across tests, and every visual of it shares its
// texture units, so SetUp resets the blend of unit 0 each time.
class VisualMaterials : public ::testing::Test {
protected:
    void SetUp() override {
        auto& materials = Ogre::MaterialManager::getSingleton();
        material = materials.getByName("VisualTest/Blend", "General");
        // Only the first test finds no material. Later tests reuse it, which keeps create from
        // failing on a duplicate name.
        if (!material) {
            material = materials.create("VisualTest/Blend", "General");
            if (material->getNumTechniques() == 0) material->createTechnique();
            Ogre::Technique* t = material->getTechnique(0);
            Ogre::Pass* pass = t->getNumPasses() ? t->getPass(0) : t->createPass();
            pass->createTextureUnitState();
            material->load();
        }
        // The tests change the material itself (every visual of it shares
        // its units): each starts from the same blend.
        material->getTechnique(0)->getPass(0)->getTextureUnitState(0)->setColourOperationEx(
            Ogre::LBX_BLEND_MANUAL, Ogre::LBS_MANUAL, Ogre::LBS_CURRENT, Ogre::ColourValue(0.1f, 0.2f, 0.3f),
            Ogre::ColourValue(0.4f, 0.5f, 0.6f), 0.25f);
        // setMaterialByName runs after the reset, so the visual sees colours (0.1,0.2,0.3) and
        // (0.4,0.5,0.6) with factor 0.25.
        visual = makeVisual("materialVisual");
        visual->setMaterialByName(0, "VisualTest/Blend");
    }
    Ogre::MaterialPtr material;
    Handle<Visual> visual;
};

TEST_F(VisualMaterials, ManualColourReplacesOneColourKeepingTheRest) {
    // The call replaces colour 1 only; colour 2 and the factor keep their SetUp values. Changing
    // the factor afterwards must not reset colour 1 nor the blend operation.
    visual->setColourBlendManual(1, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(visual->getColourBlendManual(1, 0, 0, 0), Ogre::ColourValue(1, 0, 0, 1));
    EXPECT_EQ(visual->getColourBlendManual(2, 0, 0, 0), Ogre::ColourValue(0.4f, 0.5f, 0.6f));
    EXPECT_FLOAT_EQ(float(visual->getColourBlendFactor(0, 0, 0)), 0.25f);
    visual->setColourBlendFactor(0, 0, 0, 0.75);
    EXPECT_FLOAT_EQ(float(visual->getColourBlendFactor(0, 0, 0)), 0.75f);
    EXPECT_EQ(visual->getColourBlendManual(1, 0, 0, 0), Ogre::ColourValue(1, 0, 0, 1));
    EXPECT_EQ(visual->textureUnit(0, 0, 0)->getColourBlendMode().operation, Ogre::LBX_BLEND_MANUAL);
}

// The material made in SetUp has exactly one technique, one pass and one unit. Any index past
// these throws std::out_of_range, and an unknown material name throws std::runtime_error.
TEST_F(VisualMaterials, CountsAndOutOfRangeIndices) {
    EXPECT_EQ(visual->getNumSubMaterials(), 1u);
    EXPECT_EQ(visual->getNumPasses(0), 1u);
    EXPECT_EQ(visual->getNumTextureUnitStates(0, 0), 1u);
    EXPECT_THROW(visual->getNumPasses(99), std::out_of_range);
    EXPECT_THROW(visual->getNumTextureUnitStates(0, 3), std::out_of_range);
    EXPECT_THROW(visual->textureUnit(0, 0, 9), std::out_of_range);
    EXPECT_THROW(visual->setMaterialByName(0, "No/Such/Material"), std::runtime_error);
}

}  // namespace
