// Decors: descriptions, linking a .scene file under the decor's node with
// its lights, animations and static body, showing and hiding, animation
// time, unlinking and the Lua classes.

#include "DecorsTestEnvironment.h"

#include "Quivrance/Resource/Decor/Decor.h"
#include "Quivrance/Resource/Decor/DecorManager.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <Ogre.h>
#include <gtest/gtest.h>

namespace {

using qv::core::Handle;
using qv::resource::Decor;
using qv::resource::DecorDescription;
using qv::resource::DecorManager;
using qv::resource::InteractionsManager;

// A 10 x 10 floor quad at y = 0, kept with shadow buffers so its triangles
// can be read back for the collision mesh.
void makeFloorMesh() {
    // Every scene writer calls this, so the flag makes decorFloor.mesh once per process; later
    // calls find it already in the General group and return at once.
    static bool made = false;
    if (made) return;
    made = true;
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual("decorFloor.mesh", "General");
    auto* data = new Ogre::VertexData();
    data->vertexCount = 4;
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    // Four corners as x, y, z triples: x and z at plus or minus 5, y at 0, which gives the 10 x 10
    // quad.
    const float positions[] = {-5, 0, -5, 5, 0, -5, 5, 0, 5, -5, 0, 5};
    // The stride is 3 floats, 12 bytes, for 4 vertices, so the 48 bytes of positions fill the
    // buffer exactly; the final true asks for a shadow buffer.
    auto vertices = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        3 * sizeof(float), 4, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    vertices->writeData(0, sizeof(positions), positions);
    data->vertexBufferBinding->setBinding(0, vertices);
    mesh->sharedVertexData = data;
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = true;
    // Two triangles share the diagonal from vertex 0 to vertex 2 and together cover the whole
    // quad.
    const std::uint16_t indices[] = {0, 2, 1, 0, 3, 2};
    auto indexBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_16BIT, 6, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    indexBuffer->writeData(0, sizeof(indices), indices);
    sub->indexData->indexBuffer = indexBuffer;
    sub->indexData->indexCount = 6;
    // The bounds are set by hand and given 0.1 of thickness in y, since the quad itself is flat.
    mesh->_setBounds(Ogre::AxisAlignedBox(-5, -0.1f, -5, 5, 0.1f, 5));
    mesh->load();
}

// A scene of a floor entity with a lamp, a moving node with a 4 s animation
// and an ambient light; names carry the suffix so each decor owns its own.
std::string writeRoomScene(const std::string& suffix, bool withEntity = true) {
    makeFloorMesh();
    // Without the entity the floor node holds only the lamp; decorBare uses this to show that a
    // collideable decor with no entities gets no body.
    std::string entity = withEntity ? "<entity name='floor" + suffix + "' meshFile='decorFloor.mesh' static='true'/>" : "";
    std::string file = "room" + suffix + ".scene";
    // The floor node sits at y = 2, so its y = 0 quad ends up 2 units up: the body's low y in the
    // link test and floorAt's hit of 2 both follow from it. The mover travels 8 units in x over 4
    // s.
    qvtest::writeAsset(file, "<scene formatVersion='1.0'><nodes>"
                             "<node name='floorNode" + suffix + "'><position x='0' y='2' z='0'/>" + entity +
                             "<light name='lamp" + suffix + "'/></node>"
                             "<node name='mover" + suffix + "'><animations><animation name='move" + suffix +
                             "' length='4'><keyframe time='0'><translation x='0' y='0' z='0'/></keyframe>"
                             "<keyframe time='4'><translation x='8' y='0' z='0'/></keyframe></animation></animations></node>"
                             "</nodes><environment><colourAmbient r='0.2' g='0.3' b='0.4'/></environment></scene>");
    return file;
}

// The description goes into the test archive under the identifier, which is returned so it can be
// handed straight to get().
std::string addDecor(const std::string& identifier, const std::string& settings) {
    qvtest::archive().add(identifier, 8, "<decor>" + settings + "</decor>");
    return identifier;
}

// The environment is made sure of before every use, so each test works whichever one runs first.
DecorManager* decors() {
    qvtest::ensureDecorsEnvironment();
    return DecorManager::getInstance();
}

TEST(DecorDescriptions, SettingsAndTheirDefaults) {
    struct Case {
        const char* xml;
        const char* sceneName;
        bool collideable;
        int group;
        float friction;
        float bounce;
    };
    // Worked through: case 1 reads friction 0.5 as 0 and bounce 2.75 as 2. Case 2 falls back on
    // <group> when there is no <collisionGroup>. In case 3 " -2x" still gives -2 and wins over
    // <group>. In case 4 an unreadable collisionGroup gives 0, not <group>'s 5. In case 5 bounce
    // 1000000, on the range's edge, is kept. Case 6 has another root, so every default stands.
    const Case cases[] = {
        {"<decor><sceneName>a.scene</sceneName><collideable>true</collideable><collisionGroup>3</collisionGroup>"
         "<friction>0.5</friction><bounce>2.75</bounce></decor>",
         "a.scene", true, 3, 0, 2},
        {"<decor><collideable>True</collideable><group>4</group><friction>1</friction></decor>", "", false, 4, 1, 0},
        {"<decor><collideable>yes</collideable><group>4</group><collisionGroup> -2x</collisionGroup></decor>", "", false, -2, 0, 0},
        {"<decor><collisionGroup>abc</collisionGroup><group>5</group><sceneName/><friction></friction></decor>", "", false, 0, 0, 0},
        {"<decor><collisionGroup>99999999999999999999</collisionGroup><friction>-3000000</friction>"
         "<bounce>1000000</bounce></decor>", "", false, 0, 0, 1000000},
        {"<other><sceneName>a.scene</sceneName></other>", "", false, 0, 0, 0},
    };
    // The capture covers all six parses, so the expected text below must list the errors in case
    // order; cases 3, 4 and 6 add no line.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        DecorDescription d = DecorDescription::parse(c.xml, "decor test");
        EXPECT_EQ(d.sceneName, c.sceneName) << c.xml;
        EXPECT_EQ(d.collideable, c.collideable) << c.xml;
        EXPECT_EQ(d.collisionGroup, c.group) << c.xml;
        EXPECT_EQ(d.friction, c.friction) << c.xml;
        EXPECT_EQ(d.bounce, c.bounce) << c.xml;
    }
    // Switches other than true and false, and numbers the physics cannot
    // hold, are said, naming the description.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in decor test: collideable 'True' is neither true nor false; it reads as false\n"
              "Data error in decor test: collideable 'yes' is neither true nor false; it reads as false\n"
              "Data error in decor test: collisionGroup 99999999999999999999 is not within -1000000 to 1000000; it "
              "reads as 0\nData error in decor test: friction -3000000 is not within -1000000 to 1000000; it reads "
              "as 0\n");
}

TEST(Decors, LinkLoadsTheSceneOnceWithBodyLightsAndAnimations) {
    std::string id = addDecor("decorRoom", "<sceneName>" + writeRoomScene("A") +
                                               "</sceneName><collideable>true</collideable><collisionGroup>3</collisionGroup>"
                                               "<friction>2</friction><bounce>1</bounce>");
    Handle<Decor> decor = decors()->get(id);
    // A second get returns the object already linked, and the archive shows the description was
    // opened only once.
    EXPECT_EQ(decors()->get(id).get(), decor.get());
    EXPECT_EQ(qvtest::archive().opens[id], 1);
    // This count of 2 is taken while the test holds a single Handle, because the temporary from
    // the second get has already gone.
    EXPECT_EQ(decor->referenceCount(), 2u);

    Ogre::SceneManager* scene = qvtest::scene();
    // The decor's node is named after its identifier and hangs from the root node while the decor
    // is shown.
    EXPECT_EQ(decor->node()->getName(), id);
    EXPECT_EQ(decor->node()->getParent(), scene->getRootSceneNode());
    // Flag 1 is the bit that DecorManager.setVisible clears from the scene's mask in the Lua test.
    EXPECT_EQ(scene->getEntity("floorA")->getVisibilityFlags(), 1u);
    ASSERT_EQ(decor->lights().size(), 1u);
    EXPECT_EQ(decor->lights()[0]->getName(), "lampA");
    EXPECT_EQ(scene->getAmbientLight(), Ogre::ColourValue(0.2f, 0.3f, 0.4f));
    ASSERT_EQ(decor->animationStates().size(), 1u);
    Ogre::AnimationState* move = decor->animationStates()[0];
    // A freshly linked decor has its animation enabled, looping and at time 0.
    EXPECT_TRUE(move->getEnabled());
    EXPECT_TRUE(move->getLoop());
    EXPECT_EQ(move->getTimePosition(), 0.0f);

    btRigidBody* body = decor->getBody();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(decor->isInWorld());
    EXPECT_EQ(decor->getGroup(), InteractionsManager::getInstance()->getCollisionGroup(3));
    EXPECT_EQ(decor->getGroup()->members.count(body), 1u);
    EXPECT_EQ(body->getFriction(), 2.0f);
    EXPECT_EQ(body->getRestitution(), 1.0f);
    // The user pointer is the decor seen as an AbstractCollisionable, the type the physics side
    // deals in.
    EXPECT_EQ(body->getUserPointer(), static_cast<qv::resource::AbstractCollisionable*>(decor.get()));
    // The floor's triangles sit where the link put them: 2 units up.
    btVector3 low, high;
    // The floor node's offset of 2 is baked into the body. The 0.1 tolerance leaves room for the
    // gap between the box and the triangles.
    body->getAabb(low, high);
    EXPECT_NEAR(low.y(), 2.0f, 0.1f);
}

TEST(Decors, HidingAndShowing) {
    Handle<Decor> decor = decors()->get(addDecor("decorShown", "<sceneName>" + writeRoomScene("B") +
                                                                   "</sceneName><collideable>true</collideable>"));
    Ogre::AnimationState* move = decor->animationStates().at(0);
    // A quarter second on the 4 s animation, so its time becomes 0.25.
    decor->advanceAnimations(1.0f / 4);
    // Showing a decor that is already shown neither resets nor stops the animation, unlike the
    // show at the end of this test, which restarts it at 0.
    decor->setVisible(true);  // already shown: the animation keeps running
    EXPECT_NEAR(move->getTimePosition(), 0.25f, 1e-6);

    // Hiding detaches the node from the root, dims the lights, stops and unweights the animation,
    // and takes the body out of the world and out of its group.
    decor->setVisible(false);
    EXPECT_EQ(decor->node()->getParent(), nullptr);
    EXPECT_FALSE(decor->lights()[0]->getVisible());
    EXPECT_FALSE(move->getEnabled());
    EXPECT_FALSE(move->getLoop());
    EXPECT_EQ(move->getWeight(), 0.0f);
    EXPECT_FALSE(decor->isInWorld());
    EXPECT_EQ(decor->getGroup()->members.count(decor->getBody()), 0u);
    decor->setVisible(false);  // hiding a hidden decor does nothing
    EXPECT_EQ(decor->node()->getParent(), nullptr);

    // While hidden the time still runs, and an ended animation starts over.
    decor->advanceAnimations(0.5f);
    decor->advanceAnimations(0.5f);
    EXPECT_NEAR(move->getTimePosition(), 1.25f, 1e-5);
    // Six more half seconds would reach 4.25, but with looping off while hidden the time stops at
    // the length, 4.
    for (int i = 0; i < 6; ++i) decor->advanceAnimations(0.5f);
    EXPECT_EQ(move->getTimePosition(), 4.0f);  // clamped at the end
    // A further advance from the end starts the animation over at 0 rather than holding it there.
    decor->advanceAnimations(0.5f);
    EXPECT_EQ(move->getTimePosition(), 0.0f);

    // Moving the time to 1.0 first shows that showing the decor puts the animation back to 0.
    move->setTimePosition(1.0f);
    decor->setVisible(true);
    EXPECT_EQ(decor->node()->getParent(), qvtest::scene()->getRootSceneNode());
    EXPECT_TRUE(decor->lights()[0]->getVisible());
    EXPECT_TRUE(move->getEnabled());
    EXPECT_TRUE(move->getLoop());
    EXPECT_EQ(move->getTimePosition(), 0.0f);
    EXPECT_TRUE(decor->isInWorld());
    EXPECT_EQ(decor->getGroup()->members.count(decor->getBody()), 1u);

    // OGRE's frames reach the decor.
    Ogre::FrameEvent event{0.25f, 0.25f};
    // A frame fired through Root moves the animation from 0 to 0.25, so the decor gets OGRE's
    // frames.
    Ogre::Root::getSingleton()._fireFrameStarted(event);
    EXPECT_NEAR(move->getTimePosition(), 0.25f, 1e-6);
    move->setTimePosition(0);

    // Frames over 0.5 s count as 1/30 s; 0.5 s itself counts in full.
    decor->advanceAnimations(0.6f);
    EXPECT_NEAR(move->getTimePosition(), 1.0f / 30, 1e-6);
    decor->advanceAnimations(0.5f);
    EXPECT_NEAR(move->getTimePosition(), 1.0f / 30 + 0.5f, 1e-6);
}

// Decors never change fog: fog set by anything else outlives showing,
// hiding and destroying a decor whose scene brought fog of its own.
TEST(Decors, FogStaysAsAnythingElseSetIt) {
    const std::string scene = "foggy.scene";
    qvtest::writeAsset(scene, "<scene formatVersion='1.0'><nodes/><environment>"
                              "<fog mode='linear' linearStart='1' linearEnd='9'/></environment></scene>");
    Ogre::SceneManager* manager = qvtest::scene();
    // Exponential fog is set outside any decor, with colour, density 0.02 and range 3 to 7; the
    // scene's own linear fog from 1 to 9 must never replace it.
    manager->setFog(Ogre::FOG_EXP, Ogre::ColourValue(0.5f, 0.25f, 0.125f), 0.02f, 3, 7);
    {
        Handle<Decor> decor = decors()->get(addDecor("decorFoggy", "<sceneName>" + scene + "</sceneName>"));
        decor->setVisible(false);
        EXPECT_EQ(manager->getFogMode(), Ogre::FOG_EXP);
        decor->setVisible(true);
        EXPECT_EQ(manager->getFogMode(), Ogre::FOG_EXP);
    }
    // The block's Handle is gone by this point, so unlink can destroy the decor.
    decors()->unlink("decorFoggy");
    EXPECT_FALSE(decors()->isLinked("decorFoggy"));
    EXPECT_EQ(manager->getFogMode(), Ogre::FOG_EXP);
    EXPECT_EQ(manager->getFogColour(), Ogre::ColourValue(0.5f, 0.25f, 0.125f));
    EXPECT_FLOAT_EQ(manager->getFogDensity(), 0.02f);
    EXPECT_FLOAT_EQ(manager->getFogStart(), 3);
    EXPECT_FLOAT_EQ(manager->getFogEnd(), 7);
    // Fog is cleared again so that tests run later start without it.
    manager->setFog(Ogre::FOG_NONE, Ogre::ColourValue::White, 0.001f, 0, 1);
}

TEST(Decors, FailuresLinkNothing) {
    // From C++ a missing description throws, and nothing is left linked under that name.
    EXPECT_THROW(decors()->get("decorNotInArchive"), std::runtime_error);
    EXPECT_FALSE(decors()->isLinked("decorNotInArchive"));

    // Descriptions the game's data gets wrong: a data error naming the file
    // and what is wrong, the same words for the script, and the half-built
    // decor is gone.
    struct Refusal {
        const char* identifier;
        const char* description;
        const char* problem;
    };
    // Each of these makes a data error: an XML parse failure, given with its line and column; no
    // <sceneName>; a root that is not <decor>; and a scene file missing from the data.
    const Refusal refusals[] = {
        {"decorMismatchedTag", "<decor>\n<sceneName>a.scene</scenename>\n</decor>",
         "line 2, column 19: Error reading end tag"},
        {"decorNoScene", "<decor></decor>", "it names no .scene file (<decor><sceneName>)"},
        {"decorOtherRoot", "<other><sceneName>a.scene</sceneName></other>", "it names no .scene file (<decor><sceneName>)"},
        {"decorMissingScene", "<decor><sceneName>nowhere.scene</sceneName></decor>",
         "its scene file nowhere.scene is not in the game's data"},
    };
    for (const Refusal& r : refusals) {
        qvtest::archive().add(r.identifier, 8, r.description);
        // The same words go to stderr, after "Data error in ", and into the Lua error.
        const std::string words = std::string("decor ") + r.identifier + ": " + r.problem + "; the decor is not linked";
        testing::internal::CaptureStderr();
        // luaResult hands back the error text, starting "error:" and naming the chunk "test",
        // instead of throwing.
        const std::string error = qvtest::luaResult(std::string("DecorManager.get('") + r.identifier + "')");
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(report, "Data error in " + words + "\n");
        EXPECT_EQ(error, "error: [string \"test\"]:1: " + words);
        EXPECT_FALSE(decors()->isLinked(r.identifier));
        // No scene node of the identifier's name stays behind, so the half-built decor was
        // removed.
        EXPECT_FALSE(qvtest::scene()->hasSceneNode(r.identifier));
    }

    // Collideable without entities, or with a group that does not exist: no body.
    Handle<Decor> bare = decors()->get(addDecor("decorBare", "<sceneName>" + writeRoomScene("C", false) +
                                                                 "</sceneName><collideable>true</collideable>"));
    EXPECT_EQ(bare->getBody(), nullptr);
    EXPECT_EQ(bare->getGroup(), nullptr);
    // Collision group 16 gives this decor no body.
    Handle<Decor> outside = decors()->get(addDecor("decorGroup16", "<sceneName>" + writeRoomScene("D") +
                                                                       "</sceneName><collideable>true</collideable><collisionGroup>16</collisionGroup>"));
    EXPECT_EQ(outside->getBody(), nullptr);
}

TEST(Decors, UnlinkWaitsForOtherHoldersAndDestroysEverything) {
    std::string id = addDecor("decorUnlinked", "<sceneName>" + writeRoomScene("E") + "</sceneName><collideable>true</collideable>");
    Handle<Decor> held = decors()->get(id);
    qv::resource::CollisionGroup* group = held->getGroup();
    btRigidBody* body = held->getBody();
    // While the test holds a Handle, neither unlinkAll nor unlink removes the decor.
    decors()->unlinkAll();
    decors()->unlink(id);
    EXPECT_TRUE(decors()->isLinked(id));

    qv::core::Statistics statistics;
    decors()->notify(statistics);
    // The statistics list each decor by identifier with its holder count, 2 here as in the link
    // test.
    EXPECT_EQ(statistics.child("Identifier").child(id).value(), 2u);

    // Once the last test Handle is released, unlinkAll destroys everything the scene brought:
    // child nodes, entity, light and animation, and the body leaves the group.
    held.release();
    decors()->unlinkAll();
    EXPECT_FALSE(decors()->isLinked(id));
    Ogre::SceneManager* scene = qvtest::scene();
    EXPECT_FALSE(scene->hasSceneNode(id));
    EXPECT_FALSE(scene->hasSceneNode("floorNodeE"));
    EXPECT_FALSE(scene->hasEntity("floorE"));
    EXPECT_FALSE(scene->hasLight("lampE"));
    EXPECT_FALSE(scene->hasAnimation("moveE"));
    // The group pointer was taken before the unlink and is still used here, so the group outlives
    // the decor.
    EXPECT_EQ(group->members.count(body), 0u);
}

// Exporters name root nodes alike: a second decor's objects join the node of
// that name the first decor made, yet belong with the second decor. They are
// hidden and shown with it, go when it is unlinked (so that linking it again
// meets none of its own names), and outlive the first decor's unlinking.
TEST(Decors, ObjectsThatJoinAnotherDecorsNodeGoWithTheirOwnDecor) {
    makeFloorMesh();
    const auto scene = [](const std::string& suffix) {
        std::string file = "sharedRoot" + suffix + ".scene";
        qvtest::writeAsset(file, "<scene formatVersion='1.0'><nodes><node name='sharedRootNode'>"
                                 "<entity name='sharedEntity" + suffix + "' meshFile='decorFloor.mesh'/>"
                                 "<light name='sharedLamp" + suffix + "'/><camera name='sharedCamera" + suffix + "'/>"
                                 "</node></nodes></scene>");
        return file;
    };
    const std::string first = addDecor("decorSharedFirst", "<sceneName>" + scene("1") + "</sceneName>");
    const std::string second = addDecor("decorSharedSecond", "<sceneName>" + scene("2") + "</sceneName>");
    Ogre::SceneManager* sm = qvtest::scene();
    const auto secondsObjectsExist = [sm]() {
        return std::vector<bool>{sm->hasEntity("sharedEntity2"), sm->hasLight("sharedLamp2"),
                                 sm->hasCamera("sharedCamera2")};
    };
    const std::vector<bool> all{true, true, true}, none{false, false, false};

    Handle<Decor> a = decors()->get(first);
    testing::internal::CaptureStderr();
    Handle<Decor> b = decors()->get(second);
    const std::string linked = testing::internal::GetCapturedStderr();
    // The second scene's root node has the same name as the first's, which is said on stderr; the
    // second decor's objects then hang from the node the first decor made.
    EXPECT_NE(linked.find("node 'sharedRootNode' is defined twice"), std::string::npos) << linked;
    Ogre::SceneNode* shared = sm->getSceneNode("sharedRootNode");
    EXPECT_EQ(sm->getEntity("sharedEntity2")->getParentSceneNode(), shared);

    // Hiding b hides only its own objects on the shared node; a's entity stays visible, so the
    // shared node is not what gets hidden.
    b->setVisible(false);
    EXPECT_FALSE(sm->getEntity("sharedEntity2")->getVisible());
    EXPECT_FALSE(sm->getLight("sharedLamp2")->getVisible());
    EXPECT_TRUE(sm->getEntity("sharedEntity1")->getVisible());
    b->setVisible(true);
    EXPECT_TRUE(sm->getEntity("sharedEntity2")->getVisible());
    EXPECT_TRUE(sm->getLight("sharedLamp2")->getVisible());

    // The Handle has to be released first, or unlink would leave the decor linked.
    b.release();
    decors()->unlink(second);
    EXPECT_EQ(secondsObjectsExist(), none);
    EXPECT_TRUE(sm->hasEntity("sharedEntity1"));
    EXPECT_TRUE(sm->hasLight("sharedLamp1"));

    // Linked again, none of its own objects is said to be defined twice.
    testing::internal::CaptureStderr();
    b = decors()->get(second);
    const std::string relinked = testing::internal::GetCapturedStderr();
    EXPECT_EQ(relinked.find("sharedEntity2"), std::string::npos) << relinked;
    EXPECT_EQ(relinked.find("sharedLamp2"), std::string::npos) << relinked;
    EXPECT_EQ(secondsObjectsExist(), all);

    // The first decor goes first: the second's objects come back to its own node.
    a.release();
    decors()->unlink(first);
    EXPECT_FALSE(sm->hasEntity("sharedEntity1"));
    EXPECT_EQ(secondsObjectsExist(), all);
    EXPECT_EQ(sm->getEntity("sharedEntity2")->getParentSceneNode(), b->node());
    b.release();
    decors()->unlink(second);
    EXPECT_EQ(secondsObjectsExist(), none);
}

// Showing a decor shows its node and everything below it, and so also the
// objects a hidden decor's scene joined to one of its nodes: those stay
// hidden until their own decor is shown, in whichever order the two are
// hidden and shown.
TEST(Decors, ShowingADecorLeavesAHiddenDecorsJoinedObjectsHidden) {
    makeFloorMesh();
    const auto scene = [](const std::string& suffix) {
        std::string file = "joinedShown" + suffix + ".scene";
        qvtest::writeAsset(file, "<scene formatVersion='1.0'><nodes><node name='joinedShownNode'>"
                                 "<entity name='joinedShownEntity" + suffix + "' meshFile='decorFloor.mesh'/>"
                                 "<light name='joinedShownLamp" + suffix + "'/></node></nodes></scene>");
        return file;
    };
    const std::string first = addDecor("decorJoinedShownFirst", "<sceneName>" + scene("1") + "</sceneName>");
    const std::string second = addDecor("decorJoinedShownSecond", "<sceneName>" + scene("2") + "</sceneName>");
    Ogre::SceneManager* sm = qvtest::scene();
    Handle<Decor> a = decors()->get(first);
    testing::internal::CaptureStderr();
    Handle<Decor> b = decors()->get(second);
    // The "defined twice" warning is captured and thrown away so it does not reach the output.
    testing::internal::GetCapturedStderr();
    const auto seconds = [sm]() {
        return std::vector<bool>{sm->getEntity("joinedShownEntity2")->getVisible(),
                                 sm->getLight("joinedShownLamp2")->getVisible()};
    };
    const auto firsts = [sm]() {
        return std::vector<bool>{sm->getEntity("joinedShownEntity1")->getVisible(),
                                 sm->getLight("joinedShownLamp1")->getVisible()};
    };
    const std::vector<bool> shown{true, true}, hidden{false, false};

    // In the first order b is hidden before a and a is shown again; in the second, a is hidden
    // before b. Both times b's objects stay hidden until b itself is shown.
    b->setVisible(false);
    a->setVisible(false);
    a->setVisible(true);
    EXPECT_EQ(firsts(), shown);
    EXPECT_EQ(seconds(), hidden);
    b->setVisible(true);
    EXPECT_EQ(seconds(), shown);

    a->setVisible(false);
    b->setVisible(false);
    a->setVisible(true);
    EXPECT_EQ(seconds(), hidden);
    b->setVisible(true);
    EXPECT_EQ(seconds(), shown);
    EXPECT_EQ(firsts(), shown);

    b.release();
    a.release();
    decors()->unlink(second);
    decors()->unlink(first);
}

// A hidden decor that goes gives the objects a shown decor's scene joined to
// its node back to that decor shown, as they are drawn again.
TEST(Decors, AHiddenDecorThatGoesGivesAShownDecorItsJoinedObjectsShown) {
    makeFloorMesh();
    const auto scene = [](const std::string& suffix) {
        std::string file = "joinedBack" + suffix + ".scene";
        qvtest::writeAsset(file, "<scene formatVersion='1.0'><nodes><node name='joinedBackNode'>"
                                 "<entity name='joinedBackEntity" + suffix + "' meshFile='decorFloor.mesh'/>"
                                 "<light name='joinedBackLamp" + suffix + "'/></node></nodes></scene>");
        return file;
    };
    const std::string first = addDecor("decorJoinedBackFirst", "<sceneName>" + scene("1") + "</sceneName>");
    const std::string second = addDecor("decorJoinedBackSecond", "<sceneName>" + scene("2") + "</sceneName>");
    Ogre::SceneManager* sm = qvtest::scene();
    Handle<Decor> a = decors()->get(first);
    testing::internal::CaptureStderr();
    Handle<Decor> b = decors()->get(second);
    testing::internal::GetCapturedStderr();

    // a is hidden when it goes, yet b's objects come back to b's node and are visible.
    a->setVisible(false);
    a.release();
    decors()->unlink(first);
    EXPECT_EQ(sm->getEntity("joinedBackEntity2")->getParentSceneNode(), b->node());
    EXPECT_TRUE(sm->getEntity("joinedBackEntity2")->getVisible());
    EXPECT_TRUE(sm->getLight("joinedBackLamp2")->getVisible());

    b.release();
    decors()->unlink(second);
}

// A decor's collision body follows its node: moved through the decor at
// once, moved or scaled through its scene node from the next frame on. Rays
// find the floor where the decor now stands.
TEST(Decors, TheCollisionBodyFollowsTheNode) {
    Handle<Decor> decor = decors()->get(addDecor("decorMoved", "<sceneName>" + writeRoomScene("M") +
                                                                   "</sceneName><collideable>true</collideable>"
                                                                   "<collisionGroup>3</collisionGroup>"));
    // Group 5 is declared to collide with group 3. floorAt casts a ray at x from y = 20 down to y
    // = -20 and returns the hit's y, or miss.
    qvtest::luaResult("I = InteractionsManager I.declareCollision(I.getCollisionGroup(5), I.getCollisionGroup(3))"
                      "function floorAt(x) local hit, p = I.rayCollisionTest(Vector3.new(x, 20, 0),"
                      " Vector3.new(x, -20, 0), I.getCollisionGroup(5))"
                      " return hit and string.format('%g', p.y) or 'miss' end");
    // The floor spans x from -5 to 5 at y = 2, so x = 0 hits at 2 and x = 12 misses.
    EXPECT_EQ(qvtest::luaResult("return floorAt(0)"), "2");
    EXPECT_EQ(qvtest::luaResult("return floorAt(12)"), "miss");

    // Moved to (10, 5, 0) through the decor, the body moves at once: the floor now spans x 5 to 15
    // at y = 5 + 2 = 7.
    EXPECT_EQ(qvtest::luaResult("movedDecor = DecorManager.get('decorMoved') movedDecor:setPosition(Vector3.new(10, 5, 0))"
                                "return floorAt(12) .. ',' .. floorAt(0)"),
              "7,miss");

    // After the move and scale the floor spans x -20 to 0 at y = 2. These changes are made on the
    // node, so they reach the body only when the frame is started.
    decor->node()->setPosition(-10, 0, 0);
    decor->node()->setScale(2, 1, 2);
    decor->frameStarted(Ogre::FrameEvent{0.0f, 0.0f});
    EXPECT_EQ(qvtest::luaResult("return floorAt(-18) .. ',' .. floorAt(-2) .. ',' .. floorAt(12)"), "2,2,miss");

    // The Lua global holds the decor too, so it is cleared and collected before the unlink.
    qvtest::luaResult("movedDecor = nil collectgarbage()");
    decor = Handle<Decor>();
    decors()->unlink("decorMoved");
}

TEST(Decors, LuaClasses) {
    addDecor("decorLua", "<sceneName>" + writeRoomScene("F") + "</sceneName>");
    struct Case {
        const char* chunk;
        const char* expected;
    };
    // The chunks share the global luaDecor and run in this order: the position of 4,5,6 plus the
    // floor node's offset of 2 gives 4,7,6; moving to 1,2,3 and translating by 1 in x gives 2,2,3.
    const Case cases[] = {
        {"luaDecor = DecorManager.get('decorLua') return luaDecor:getCollisionableType()", "CT_DECOR"},
        {"return tostring(luaDecor:getGroup())", "nil"},
        {"luaDecor:setPosition(Vector3.new(4, 5, 6)) local p = luaDecor:getParentSceneNode():getPosition() return p.x .. ',' .. p.y .. ',' .. p.z", "4,5,6"},
        {"local p = luaDecor:getMeshTranslationInWorld('floorNodeF') return p.x .. ',' .. p.y .. ',' .. p.z", "4,7,6"},
        {"luaDecor:setTranslationInWorld3f(1, 2, 3) local p = luaDecor:getTranslationInWorld() return p.x .. ',' .. p.y .. ',' .. p.z", "1,2,3"},
        {"luaDecor:translate(Vector3.new(1, 0, 0)) local p = luaDecor:getPosition() return p.x .. ',' .. p.y .. ',' .. p.z", "2,2,3"},
        {"luaDecor:setPosition(Vector3.new(0, 0, 0)) local p = luaDecor:getMeshTranslationInWorld('floorNodeF') return p.y", "2"},
        {"return luaDecor:getMeshRotationAngleInWorld('floorNodeF')", "0"},
        {"return luaDecor:referenceCount()", "2"},
    };
    for (const Case& c : cases) EXPECT_EQ(qvtest::luaResult(c.chunk), c.expected) << c.chunk;
    // A child name the decor does not have gives a Lua error, not a result.
    EXPECT_EQ(qvtest::luaResult("return luaDecor:getMeshTranslationInWorld('noSuchChild')").rfind("error:", 0), 0u);

    Ogre::SceneManager* scene = qvtest::scene();
    scene->setVisibilityMask(0xF0F3);
    // Hiding twice clears bit 0 only once, 0xF0F3 to 0xF0F2, and showing sets it again; the full
    // mask is put back afterwards.
    qvtest::luaResult("DecorManager.setVisible(false) DecorManager.setVisible(false)");
    EXPECT_EQ(scene->getVisibilityMask(), 0xF0F2u);
    qvtest::luaResult("DecorManager.setVisible(true)");
    EXPECT_EQ(scene->getVisibilityMask(), 0xF0F3u);
    scene->setVisibilityMask(0xFFFFFFFF);

    // The physics side hands decors to Lua as decor handles too.
    lua_State* L = qvtest::lua();
    // A decor pushed from the physics side compares equal to the handle Lua already holds.
    qv::resource::luaPushCollisionable(L, decors()->get("decorLua").get());
    lua_setglobal(L, "fromPhysics");
    EXPECT_EQ(qvtest::luaResult("return fromPhysics:getCollisionableType() .. tostring(fromPhysics == luaDecor)"), "CT_DECORtrue");
    // Both Lua holders are dropped and collected before the unlink, so the decor is really
    // removed.
    qvtest::luaResult("luaDecor = nil fromPhysics = nil collectgarbage() collectgarbage()");
    decors()->unlink("decorLua");
    EXPECT_FALSE(decors()->isLinked("decorLua"));
}

}  // namespace
