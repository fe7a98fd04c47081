// Visual templates and the visual manager: linking (mesh and materials loaded
// with the template), unlink rules, createVisual's name sharing and refusals,
// the frame-time rules and the visibility mask.

#include "VisualsTestEnvironment.h"

#include "Quivrance/Core/Statistics.h"
#include "Quivrance/Resource/Visual/Animator.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "tests/support/DeepXml.h"

#include <Ogre.h>
#include <gtest/gtest.h>

namespace {

using qv::core::Handle;
using qv::resource::Visual;
using qv::resource::VisualManager;

// Shared by every test below: the visuals environment, the archive and the linked templates
// outlive a single test, so tests that count opens or links first unlink what earlier runs may
// have left.
class Templates : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureVisualsEnvironment();
        // The environment must exist before the manager's instance is fetched; the fixture only
        // borrows the pointer.
        manager = VisualManager::getInstance();
    }
    VisualManager* manager = nullptr;
};

TEST_F(Templates, LinkingTwiceReadsTheDescriptionOnce) {
    qvtest::archive().add("onceTemplate", 3, "<visual><meshName>demoCharacter.mesh</meshName></visual>");
    // Without this unlink a template linked by an earlier run would not be read again, and the
    // open count below would not rise.
    manager->unlink("onceTemplate");  // linked by an earlier run of the test
    ASSERT_FALSE(manager->isLinked("onceTemplate"));
    // A snapshot, because opens accumulates over the whole process: only the difference is
    // checked.
    const int opened = qvtest::archive().opens["onceTemplate"];
    Handle<Visual::Template> first = manager->loadTemplate("onceTemplate");
    Handle<Visual::Template> second = manager->loadTemplate("onceTemplate");
    EXPECT_EQ(first.get(), second.get());
    // Two loads, one read: the second loadTemplate is served from the link.
    EXPECT_EQ(qvtest::archive().opens["onceTemplate"], opened + 1);
    EXPECT_EQ(first->meshName, "demoCharacter.mesh");
}

TEST_F(Templates, LinkLoadsTheMeshAndItsMaterials) {
    // Start from nothing loaded or linked, so only the link can have loaded them.
    manager->unlink("preloadTemplate");
    ASSERT_FALSE(manager->isLinked("preloadTemplate"));
    auto& meshes = Ogre::MeshManager::getSingleton();
    auto& materials = Ogre::MaterialManager::getSingleton();
    Ogre::MeshPtr mesh = meshes.getByName("demoCharacter.mesh", "General");
    // Unloading first means a loaded mesh afterwards can only come from the link.
    if (mesh) mesh->unload();
    ASSERT_TRUE(!mesh || !mesh->isLoaded());
    // RGN_AUTODETECT looks the material up in whichever group holds it.
    Ogre::MaterialPtr material = materials.getByName("Demo/Character", Ogre::RGN_AUTODETECT);
    ASSERT_TRUE(material);
    material->unload();
    ASSERT_FALSE(material->isLoaded());

    qvtest::archive().add("preloadTemplate", 3, "<visual><meshName>demoCharacter.mesh</meshName></visual>");
    // Kept so the check below can show the listener is the same one afterwards.
    Ogre::MeshSerializerListener* const before = meshes.getListener();
    manager->loadTemplate("preloadTemplate");
    EXPECT_TRUE(meshes.getByName("demoCharacter.mesh", "General")->isLoaded());
    EXPECT_TRUE(material->isLoaded());
    EXPECT_EQ(meshes.getListener(), before) << "the previous mesh listener is put back";
}

// A description that is not XML is said naming it and the line of the
// error; the template links without a mesh.
TEST_F(Templates, ADescriptionThatIsNotXmlIsADataErrorNamingItsLine) {
    qvtest::archive().add("tornVisual", 3, "<visual>\n<meshName>demoCharacter.mesh</meshname>\n</visual>");
    // The data error is written to stderr, so stderr is captured to read it.
    testing::internal::CaptureStderr();
    const std::string meshName = manager->loadTemplate("tornVisual")->meshName;
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Data error in visual tornVisual: line 2, column "), std::string::npos) << report;
    EXPECT_NE(report.find("; the template has no mesh\n"), std::string::npos) << report;
    EXPECT_EQ(meshName, "");
    EXPECT_TRUE(manager->isLinked("tornVisual"));
}

TEST_F(Templates, UnknownIdentifierLinksNothing) {
    // Refused by an exception, and the identifier is not left half linked.
    EXPECT_THROW(manager->loadTemplate("no such template"), std::exception);
    EXPECT_FALSE(manager->isLinked("no such template"));
}

// A mesh the game's data does not have is said naming the description that
// asked for it, in the script's line; the template stays linked with its
// mesh name, as when OGRE refuses the mesh.
TEST_F(Templates, AMeshNotInTheGamesDataIsAnErrorNamingTheDescription) {
    qvtest::archive().add("misspeltMesh", 3, "<visual><meshName>demoCharacterr.mesh</meshName></visual>");
    // The chunk is run under the name "test", so its error carries the prefix [string "test"]:1
    // before the visual's message.
    const std::string result = qvtest::luaResult(
        "VisualManager._instantiate('misspeltMesh', 'misspelt', Vector3.new(), Vector3.new(0, 1, 0), 0)");
    EXPECT_EQ(result, "error: [string \"test\"]:1: visual misspeltMesh: its mesh demoCharacterr.mesh is not in the "
                      "game's data");
    // Linked even though its mesh is missing; only the instantiation failed.
    EXPECT_TRUE(manager->isLinked("misspeltMesh"));
}

// A mesh OGRE already holds, with no file behind it (its prefab cube, or
// one a script made through the mesh manager), is the game's to use.
TEST_F(Templates, AMeshOgreHoldsInMemoryIsUsedWithoutAFile) {
    // Precondition: OGRE holds this mesh in memory with no file behind it.
    ASSERT_TRUE(Ogre::MeshManager::getSingleton().resourceExists("Prefab_Cube"));
    qvtest::archive().add("prefabCube", 3, "<visual><meshName>Prefab_Cube</meshName></visual>");
    EXPECT_EQ(qvtest::luaResult("local v = VisualManager._instantiate('prefabCube', 'prefabCubeOne', Vector3.new(),"
                                " Vector3.new(0, 1, 0), 0) return v ~= nil"),
              "true");
    EXPECT_EQ(manager->loadTemplate("prefabCube")->meshName, "Prefab_Cube");
    // Collected, the visual leaves the scene: tests after this one find it empty.
    qvtest::luaResult("collectgarbage('collect')");
    EXPECT_FALSE(qvtest::scene()->hasEntity("prefabCubeOne"));
}

// Nested beyond the XML reader's bound, a description is refused naming it
// instead of TinyXML recursing until the stack runs out.
TEST_F(Templates, DescriptionsNestedBeyondTheBoundAreRefusedNamingThem) {
    // One over-deep text serves both cases; each is filed under its own identifier and type.
    const std::string deep = qvtest::deeplyNestedXml();
    const struct {
        const char* identifier;
        qv::resource::TypeId type;
        const char* call;
        const char* named;
    } cases[] = {
        {"deepVisual", 3, "VisualManager._instantiate('deepVisual', 'deepOne', Vector3.new(), Vector3.new(0, 1, 0), 0)",
         "visual deepVisual"},
        {"deepBank", 17, "AnimationBankManager.get('deepBank')", "animation bank deepBank"},
    };
    for (const auto& c : cases) {
        qvtest::archive().add(c.identifier, c.type, deep);
        const std::string result = qvtest::luaResult(c.call);
        // Searched, not compared, since the result also holds the Lua chunk prefix.
        EXPECT_NE(result.find(qvtest::tooDeepRefusal(c.named)), std::string::npos) << result;
    }
}

TEST_F(Templates, UnlinkIsRefusedWhileAVisualLives) {
    qvtest::archive().add("unlinkTemplate", 3, "<visual><meshName>demoCharacter.mesh</meshName></visual>");
    Handle<Visual> visual = manager->createVisual("unlinkTemplate", "unlinkVisual", qvtest::scene());
    // Refused while the visual holds the template, so it stays linked.
    manager->unlink("unlinkTemplate");
    EXPECT_TRUE(manager->isLinked("unlinkTemplate"));
    // Dropping the last handle removes the entity and the scene node named after the visual, after
    // which unlink succeeds.
    visual.release();
    EXPECT_FALSE(qvtest::scene()->hasEntity("unlinkVisual"));
    EXPECT_FALSE(qvtest::scene()->hasSceneNode("unlinkVisual"));
    manager->unlink("unlinkTemplate");
    EXPECT_FALSE(manager->isLinked("unlinkTemplate"));
}

TEST_F(Templates, StatisticsCountTemplatesAndVisuals) {
    qvtest::archive().add("statsUsed", 3, "<visual><meshName>demoCharacter.mesh</meshName></visual>");
    qvtest::archive().add("statsUnused", 3, "<visual><meshName>demoCharacter.mesh</meshName></visual>");
    // Drops templates no visual holds, so statsUnused starts unlinked whatever earlier tests did.
    manager->unlinkUnreferenced();
    manager->loadTemplate("statsUnused");
    // Taken before the three visuals exist, so the visual total below can be compared as a
    // difference.
    qv::core::Statistics before;
    manager->notify(before);
    std::vector<Handle<Visual>> visuals;
    for (int i = 0; i < 3; ++i)
        visuals.push_back(manager->createVisual("statsUsed", "stats" + std::to_string(i), qvtest::scene()));
    qv::core::Statistics statistics;
    manager->notify(statistics);
    // One for the link plus one per visual: 1 + 3 = 4; statsUnused, with no visual, stays at 1.
    EXPECT_EQ(statistics.child("Identifier").child("statsUsed").ownValue(), 4u);
    EXPECT_EQ(statistics.child("Identifier").child("statsUnused").ownValue(), 1u);
    // Visuals of other templates that scripts still hold count too.
    EXPECT_EQ(statistics.child("Quivrance").child("Visuals").ownValue(),
              before.child("Quivrance").child("Visuals").ownValue() + 3u);
    // The template total is the number of linked identifiers.
    EXPECT_EQ(statistics.child("Quivrance").child("Visual templates").ownValue(), manager->linkedIdentifiers().size());
}

TEST_F(Templates, SameNameGivesTheSameVisualAndMarksItShared) {
    Handle<Visual> first = manager->createVisual(qvtest::kCharacter, "sharedVisual", qvtest::scene());
    // The name already names a visual, so this identifier is never read and never linked.
    Handle<Visual> second = manager->createVisual("whatever, not read", "sharedVisual", qvtest::scene());
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(second->sharedByName());
    EXPECT_FALSE(manager->isLinked("whatever, not read"));
}

TEST_F(Templates, EntityThatIsNotAVisualIsRefused) {
    Ogre::Entity* foreign = qvtest::scene()->createEntity("foreignEntity", "demoCharacter.mesh");
    // An entity of the name that the manager did not make is refused rather than adopted.
    EXPECT_THROW(manager->createVisual(qvtest::kCharacter, "foreignEntity", qvtest::scene()), std::runtime_error);
    // Removed so the name is free for later tests.
    qvtest::scene()->destroyEntity(foreign);
}

TEST_F(Templates, FailedCreationLeavesNothingBehind) {
    // Recorded to prove a failed creation leaves no animator registered.
    size_t before = manager->animatorCount();
    // No mesh name: OGRE refuses the entity.
    EXPECT_THROW(manager->createVisual(qvtest::kBrokenTemplate, "brokenVisual", qvtest::scene()), std::exception);
    EXPECT_FALSE(qvtest::scene()->hasEntity("brokenVisual"));
    // A node of the name exists already: the entity made first is removed again.
    Ogre::SceneNode* squatter = qvtest::scene()->getRootSceneNode()->createChildSceneNode("squattedName");
    EXPECT_THROW(manager->createVisual(qvtest::kCharacter, "squattedName", qvtest::scene()), std::exception);
    EXPECT_FALSE(qvtest::scene()->hasEntity("squattedName"));
    EXPECT_EQ(manager->animatorCount(), before);
    qvtest::scene()->destroySceneNode(squatter);
}

TEST_F(Templates, FrameTimeIsFlooredAndCapped) {
    Handle<Visual> visual = manager->createVisual(qvtest::kCharacter, "frameTimeVisual", qvtest::scene());
    Ogre::AnimationState* walk = visual->entity()->getAnimationState("Idle");
    auto* animator = visual->animator();
    // Idle is enabled in auto mode inside a sequence block, so advance moves its time position.
    animator->beginSequence();
    animator->enable("Idle", qv::resource::Animator::AUTO_MODE);
    animator->endBlock();
    struct Step {
        double frame;
        double advance;
    };
    // A frame of 5e-10 moves nothing; 0.7 is cut to 1/30; 0.5 passes whole, so the cap lies above
    // 0.5 and below 0.7.
    for (Step step : {Step{5e-10, 0.0}, Step{0.7, 1.0 / 30.0}, Step{0.5, 0.5}}) {
        double before = walk->getTimePosition();
        manager->advance(step.frame);
        EXPECT_NEAR(walk->getTimePosition() - before, step.advance, 1e-5) << step.frame;
    }
    // While paused, advance leaves the time position unchanged; unpausing afterwards keeps later
    // tests advancing.
    manager->setPaused(true);
    double before = walk->getTimePosition();
    manager->advance(0.1);
    EXPECT_EQ(walk->getTimePosition(), before);
    manager->setPaused(false);
}

TEST_F(Templates, SetVisibleTogglesOnlyTheVisualBit) {
    Ogre::SceneManager* scene = qvtest::scene();
    // All bits set, so the check sees only what setVisible changes.
    scene->setVisibilityMask(0xFFFFFFFF);
    // Called twice to show it clears the bit rather than toggling it: the second call leaves
    // 0xFFFFFFFD as the first did.
    manager->setVisible(false);
    manager->setVisible(false);
    // All bits but the one of value 2, the bit visual entities carry as their visibility flags.
    EXPECT_EQ(scene->getVisibilityMask(), 0xFFFFFFFDu);
    manager->setVisible(true);
    EXPECT_EQ(scene->getVisibilityMask(), 0xFFFFFFFFu);
}

TEST_F(Templates, InstantiatePlacesAndSavesEntryZero) {
    // The axis (0, 2, 0) is not of unit length; it is read back below as UNIT_Y.
    Handle<Visual> visual = manager->instantiate(qvtest::kCharacter, "placedVisual", Ogre::Vector3(1, 2, 3),
                                                 Ogre::Vector3(0, 2, 0), Ogre::Math::HALF_PI);
    EXPECT_TRUE(visual->getTranslationInWorld().positionEquals(Ogre::Vector3(1, 2, 3), 1e-5f));
    visual->translate(Ogre::Vector3(5, 0, 0));
    visual->yaw(1);
    // Returns 1, so instantiate had already saved its placement as entry 0.
    EXPECT_EQ(visual->saveTranslationAndRotation(), 1u);
    // Entry 0 undoes both the translate and the yaw made after placement.
    visual->restoreTranslationAndRotation(0);
    EXPECT_TRUE(visual->getPosition().positionEquals(Ogre::Vector3(1, 2, 3), 1e-5f));
    EXPECT_NEAR(visual->getRotationAngleInWorld(), Ogre::Math::HALF_PI, 1e-5);
    EXPECT_TRUE(visual->getRotationAxisInWorld().positionEquals(Ogre::Vector3::UNIT_Y, 1e-5f));
    // Flag 2, the bit setVisible clears and sets.
    EXPECT_EQ(visual->entity()->getVisibilityFlags(), 2u);
    // Visuals blend their animations cumulatively, and cast no shadows.
    EXPECT_EQ(visual->entity()->getSkeleton()->getBlendMode(), Ogre::ANIMBLEND_CUMULATIVE);
    EXPECT_FALSE(visual->entity()->getCastShadows());
}

}  // namespace
