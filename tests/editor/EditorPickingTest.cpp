// The tool camera, picking by ray from viewport coordinates, placement of
// visuals by name, the cursor and the window size. The tool camera is
// process-wide: the first test sees the state before it was ever enabled.

#include "EditorTestSupport.h"

#include "Quivrance/Game/EditorManager.h"
#include "Quivrance/Game/EditorPicking.h"
#include "Quivrance/Resource/Visual/UserObject.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "tests/support/TestVertexData.h"
#include "visuals/VisualsTestEnvironment.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

using qv::core::Handle;
using qv::game::IDEManager;
using qv::resource::Visual;

const Ogre::Vector3 kGameCameraPosition(0, 1, 300);

// The game's own camera in viewport 0 of the window, looking down -Z at the origin.
Ogre::Camera* gameCamera() {
    Ogre::SceneManager* scene = qvtest::scene();
    if (!scene->hasCamera("editorTestGameCamera")) {
        Ogre::Camera* camera = scene->createCamera("editorTestGameCamera");
        scene->getRootSceneNode()->createChildSceneNode(kGameCameraPosition)->attachObject(camera);
        camera->setAspectRatio(4.0f / 3.0f);
        Ogre::RenderWindow* window = qvtest::window();
        if (window->getNumViewports() == 0)
            window->addViewport(camera, 0);
        else
            window->getViewport(0)->setCamera(camera);
    }
    return scene->getCamera("editorTestGameCamera");
}

Ogre::Viewport* viewport() { return qvtest::window()->getViewport(0); }

// A visual at the origin (the demo box: y from 0 to 2, z from -0.2 to 0.2) and a square "decor"
// entity at z = 5 in front of it, both centred on the line of sight.
class PickingTest : public ::testing::Test {
protected:
    void SetUp() override {
        editor = &editortest::editor();
        gameCamera();
        ASSERT_NE(editor->enableToolCamera(true), nullptr);
        visual = qv::resource::VisualManager::getInstance()->createVisual(qvtest::kCharacter, "editorVisual",
                                                                           qvtest::scene());
        decor = qvtest::scene()->createEntity("editorDecor", editortest::squareMesh());
        // What a decor's entities carry: another engine type than a visual.
        qv::resource::setEngineUserObject(decor, qv::resource::EngineUserObject{8, "Decor", this});
        decorNode = qvtest::scene()->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 1, 5));
        decorNode->attachObject(decor);
    }
    void TearDown() override {
        visual.release();
        qvtest::scene()->destroyEntity(decor);
        qvtest::scene()->destroySceneNode(decorNode);
    }

    IDEManager* editor = nullptr;
    Handle<Visual> visual;
    Ogre::Entity* decor = nullptr;
    Ogre::SceneNode* decorNode = nullptr;
};

TEST(ToolCamera, BeforeItExistsNothingIsPickedThenItSwitchesTheViewportBackAndForth) {
    IDEManager& editor = editortest::editor();
    Ogre::Camera* game = gameCamera();
    ASSERT_FALSE(qvtest::scene()->hasCamera("__ideManager__toolCam")) << "another test enabled the tool camera first";
    EXPECT_EQ(editor.pick(0.5f, 0.5f), nullptr);
    EXPECT_EQ(editor.getRevolveAroundPoint(0.5f, 0.5f), Ogre::Vector3::ZERO);
    EXPECT_EQ(editor.enableToolCamera(false), nullptr);  // already off: nothing happens
    EXPECT_FALSE(qvtest::scene()->hasCamera("__ideManager__toolCam"));

    EXPECT_EQ(editortest::lua("return IDEManager.enableToolCamera(true):getName()"), "__ideManager__toolCam");
    Ogre::Camera* tool = qvtest::scene()->getCamera("__ideManager__toolCam");
    EXPECT_EQ(viewport()->getCamera(), tool);
    // It starts where the game's camera was, with its aspect ratio.
    EXPECT_TRUE(tool->getDerivedPosition().positionEquals(kGameCameraPosition, 1e-4f));
    EXPECT_FLOAT_EQ(tool->getAspectRatio(), game->getAspectRatio());
    EXPECT_TRUE(tool->getVisible());

    Ogre::ManualObject* axis = qvtest::scene()->getManualObject("__ideManager__toolAxis");
    EXPECT_TRUE(axis->getUseIdentityProjection());
    EXPECT_EQ(axis->getSections().size(), 3u);
    EXPECT_EQ(axis->getParentSceneNode()->getParentSceneNode(), tool->getParentSceneNode());
    EXPECT_EQ(axis->getParentSceneNode()->getPosition(), Ogre::Vector3(-0.8f, -0.8f, 0));
    EXPECT_FALSE(axis->getParentSceneNode()->getInheritOrientation());
    const auto xBar = editortest::sectionVertices(axis, 0);
    ASSERT_EQ(xBar.size(), 6u);
    EXPECT_TRUE(xBar[3].position.positionEquals(Ogre::Vector3(0.1f, 0, 0), 1e-6f));
    EXPECT_EQ(xBar[3].colour, Ogre::ColourValue::Red);

    // A second switch-on makes no second camera.
    EXPECT_EQ(editor.enableToolCamera(true), tool);
    EXPECT_EQ(viewport()->getCamera(), tool);

    EXPECT_EQ(editortest::lua("return tostring(IDEManager.enableToolCamera(false))"), "nil");
    EXPECT_EQ(viewport()->getCamera(), game);
    EXPECT_FALSE(tool->getVisible());
    EXPECT_FALSE(axis->isVisible());

    EXPECT_EQ(editor.enableToolCamera(true), tool);
    EXPECT_EQ(viewport()->getCamera(), tool);
    EXPECT_TRUE(axis->isVisible());
}

TEST_F(PickingTest, ADecorInFrontHidesTheVisualFromPickButGivesTheRevolvePoint) {
    EXPECT_EQ(editor->pick(0.5f, 0.5f), nullptr);
    EXPECT_TRUE(editor->getRevolveAroundPoint(0.5f, 0.5f).positionEquals(Ogre::Vector3(0, 1, 5), 1e-3f));
    const auto& hits = IDEManager::lastHits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].entity, decor);
    EXPECT_EQ(hits[1].entity, visual->entity());
    EXPECT_LT(hits[0].distance, hits[1].distance);
    EXPECT_EQ(editortest::lua("return tostring(IDEManager.pick(0.5, 0.5))"), "nil");
}

TEST_F(PickingTest, OnlyFrontFacesAreHit) {
    // Turned away from the camera the square shows its back: the ray passes.
    decorNode->setOrientation(Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_Y));
    EXPECT_EQ(editor->pick(0.5f, 0.5f), visual->entity());
    // The demo box's front face is at z = 0.2 while its bounds reach 0.5:
    // the hit is on the triangles, not on the box around them.
    EXPECT_TRUE(editor->getRevolveAroundPoint(0.5f, 0.5f).positionEquals(Ogre::Vector3(0, 1, 0.2f), 1e-3f))
        << editor->getRevolveAroundPoint(0.5f, 0.5f);
    ASSERT_EQ(IDEManager::lastHits().size(), 1u);
}

TEST_F(PickingTest, AVisualAloneIsPickedAndEmptySpaceGivesNilAndZero) {
    decorNode->setPosition(50, 1, 5);
    EXPECT_EQ(editor->pick(0.5f, 0.5f), visual->entity());
    EXPECT_EQ(editortest::lua("return IDEManager.pick(0.5, 0.5):getName()"), "editorVisual");
    // Moving the visual moves what is hit: the mesh decides, at its new place.
    visual->node()->setPosition(0, 100, 0);
    EXPECT_EQ(editor->pick(0.5f, 0.5f), nullptr);
    EXPECT_TRUE(IDEManager::lastHits().empty());
    EXPECT_EQ(editor->getRevolveAroundPoint(0.02f, 0.02f), Ogre::Vector3::ZERO);
    EXPECT_EQ(editortest::lua("local v = IDEManager.getRevolveAroundPoint(0.02, 0.02) return v.x + v.y + v.z"), "0");
}

TEST_F(PickingTest, ByNameOnlyVisualsAreFoundAndPlaced) {
    EXPECT_EQ(editortest::lua("return IDEManager.pickByName('editorVisual'):getName()"), "editorVisual");
    EXPECT_EQ(editortest::lua("return tostring(IDEManager.pickByName('editorDecor'))"), "nil");
    EXPECT_EQ(editortest::lua("return tostring(IDEManager.pickByName('nobody'))"), "nil");

    EXPECT_EQ(editortest::lua("IDEManager.setVisualTransformationByName('editorVisual', Vector3.new(1, 2, 3),"
                              " Vector3.new(0, 1, 0), math.pi / 2) return 'ok'"),
              "ok");
    EXPECT_TRUE(visual->node()->getPosition().positionEquals(Ogre::Vector3(1, 2, 3), 1e-5f));
    EXPECT_TRUE(visual->getDirection().positionEquals(Ogre::Vector3(-1, 0, 0), 1e-4f)) << visual->getDirection();

    // Not a visual, or no such entity: nothing moves.
    editortest::lua("IDEManager.setVisualTransformationByName('editorDecor', Vector3.new(9, 9, 9),"
                    " Vector3.new(0, 1, 0), 1)");
    editortest::lua("IDEManager.setVisualTransformationByName('nobody', Vector3.new(9, 9, 9), Vector3.new(0, 1, 0), 1)");
    EXPECT_EQ(decorNode->getPosition(), Ogre::Vector3(0, 1, 5));
    EXPECT_TRUE(visual->node()->getPosition().positionEquals(Ogre::Vector3(1, 2, 3), 1e-5f));
}

// A mesh of one triangle facing +Z on shared vertices, drawn by one sub-mesh
// with the given indices; a fourth vertex, unused, is last in the buffer.
Ogre::MeshPtr triangleMesh(const std::string& name, Ogre::VertexData* vertices,
                           const std::vector<std::uint16_t>& indices) {
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, Ogre::RGN_DEFAULT);
    mesh->sharedVertexData = vertices;
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = true;
    sub->indexData->indexBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_16BIT, indices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    sub->indexData->indexBuffer->writeData(0, indices.size() * sizeof(std::uint16_t), indices.data());
    sub->indexData->indexCount = indices.size();
    mesh->_setBounds(Ogre::AxisAlignedBox(-5, -5, -1, 5, 5, 1));
    mesh->load();
    return mesh;
}

// A sub-mesh without vertex data, or whose indices pass its vertices, or
// whose positions are fewer than three floats or of a type OGRE does not
// know, cannot be picked, said
// as a data error naming the mesh; positions of four floats are picked by
// their x, y and z. Read as it stood, the positions of two floats were read
// past the buffer at the last vertex (the next vertex's first float taken
// as z before it), the triangles with good indices were still hit, the
// unknown type escaped as an OGRE exception, and four floats were refused.
// A vertex that is no place (NaN, infinite, beyond the bound of numbers
// read from game data) leaves out only the triangles on it, said once: the
// far one was picked, far from anything drawn near the ray, and the NaN
// one passed in silence.
TEST(EditorPicking, ASubMeshIsPickedOnlyWhereItsBuffersCanBeRead) {
    editortest::editor();
    const std::vector<float> corners = {-1, -1, 0, 1, -1, 0, 0, 1, 0, 5, 5, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::string cannot = "; the editor cannot pick it";
    const std::string notOn = "; the editor does not pick the triangles on such vertices";
    struct Case {
        const char* name;
        Ogre::VertexData* vertices;
        std::vector<std::uint16_t> indices;
        bool picked;
        std::string said;  // after "sub-mesh 0 "; empty: nothing said
    } cases[] = {
        {"editorTwoFloats", qvtest::twoFloatPositionData(corners), {0, 1, 2}, false,
         "has positions of 2 floats, fewer than 3" + cannot},
        {"editorUnknownType", qvtest::unknownTypePositionData(corners), {0, 1, 2}, false,
         "has positions that are not floats (type 200)" + cannot},
        {"editorIndexPast", qvtest::positionData(corners), {0, 1, 2, 0, 1, 65535}, false,
         "has index 65535, past its 4 vertices" + cannot},
        {"editorNoVertices", nullptr, {0, 1, 2}, false, "has no vertex data" + cannot},
        {"editorFourFloats", qvtest::fourFloatPositionData(corners), {0, 1, 2}, true, ""},
        {"editorNaNCorner", qvtest::positionData({-1, -1, 0, 1, -1, 0, nan, 1, 0, 5, 5, 0}), {0, 1, 2}, false,
         "on the shared vertices has vertex 2 whose position (nan, 1, 0) is not a number" + notOn},
        {"editorFarCorner", qvtest::positionData({-1, -1, 0, 1, -1, 0, 0, 1e30f, 0, 5, 5, 0}), {0, 1, 2}, false,
         "on the shared vertices has vertex 2 whose position (0, 1e+30, 0) is beyond ±1e+15" + notOn},
        {"editorTwoBadCorners", qvtest::positionData({-1, -1, 0, 1, -1, 0, 0, 1, 0, inf, 1e30f, 0, 0, nan, 0}),
         {0, 1, 3, 0, 1, 2, 0, 4, 1}, true,
         "on the shared vertices has 2 vertices that cannot be used, the first vertex 3 whose position (inf, 1e+30, "
         "0) is beyond ±1e+15" + notOn},
    };
    Ogre::SceneNode* node = qvtest::scene()->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(-50, 0, 0));
    const Ogre::Ray ray(Ogre::Vector3(-50, 0, 10), Ogre::Vector3::NEGATIVE_UNIT_Z);
    for (const Case& c : cases) {
        Ogre::MeshPtr mesh = triangleMesh(c.name, c.vertices, c.indices);
        Ogre::Entity* entity = qvtest::scene()->createEntity(mesh);
        node->attachObject(entity);
        double distance = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(qv::game::intersectEntityMesh(entity, ray, distance), c.picked) << c.name;
        // A second pick says nothing more.
        qv::game::intersectEntityMesh(entity, ray, distance);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.said.empty() ? std::string()
                                 : std::string("Data error in ") + c.name + ": sub-mesh 0 " + c.said + "\n")
            << c.name;
        if (c.picked) {
            EXPECT_NEAR(distance, 10.0, 1e-4) << c.name;
        }
        qvtest::scene()->destroyEntity(entity);
        Ogre::MeshManager::getSingleton().remove(mesh);
    }
    qvtest::scene()->destroySceneNode(node);
}

// Through the script's pick, a mesh in front that cannot be read is passed
// by, with its data error, and the visual behind it is picked; it was a Lua
// error, OGRE's exception for the unknown position type.
TEST_F(PickingTest, AMeshInFrontThatCannotBeReadIsPassedBy) {
    decorNode->setPosition(50, 1, 5);
    Ogre::MeshPtr mesh = triangleMesh("editorPickUnknownType",
                                      qvtest::unknownTypePositionData({-1, -1, 0, 1, -1, 0, 0, 1, 0, 5, 5, 0}),
                                      {0, 1, 2});
    Ogre::Entity* entity = qvtest::scene()->createEntity(mesh);
    Ogre::SceneNode* node = qvtest::scene()->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 1, 5));
    node->attachObject(entity);
    testing::internal::CaptureStderr();
    EXPECT_EQ(editortest::lua("return IDEManager.pick(0.5, 0.5):getName()"), "editorVisual");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in editorPickUnknownType: sub-mesh 0 has positions that are not floats (type 200); the "
              "editor cannot pick it\n");
    qvtest::scene()->destroyEntity(entity);
    qvtest::scene()->destroySceneNode(node);
    Ogre::MeshManager::getSingleton().remove(mesh);
}

TEST(EditorScreen, CursorIsAScreenSpaceRedArrowMadeOnceAndSizesAreTheWindows) {
    IDEManager& editor = editortest::editor();
    Ogre::ManualObject* cursor = editor.getCursor();
    EXPECT_EQ(editor.getCursor(), cursor);
    EXPECT_EQ(cursor->getName(), "__ideManager__cursor");
    EXPECT_TRUE(cursor->getUseIdentityProjection());
    EXPECT_TRUE(cursor->getUseIdentityView());
    EXPECT_EQ(cursor->getRenderQueueGroup(), 101);
    EXPECT_EQ(cursor->getParentSceneNode()->getParentSceneNode(), qvtest::scene()->getRootSceneNode());
    ASSERT_EQ(cursor->getSections().size(), 1u);
    EXPECT_EQ(cursor->getSections()[0]->getRenderOperation()->operationType, Ogre::RenderOperation::OT_TRIANGLE_FAN);
    const auto vertices = editortest::sectionVertices(cursor, 0);
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_EQ(vertices[0].position, Ogre::Vector3::ZERO);
    EXPECT_EQ(vertices[0].colour, Ogre::ColourValue(1, 0, 0, 1));
    EXPECT_TRUE(vertices[3].position.positionEquals(Ogre::Vector3(0.1f, -0.05f, 0), 1e-6f));
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("__ideManager__cursorMaterial");
    ASSERT_TRUE(material);
    EXPECT_FALSE(material->getTechnique(0)->getPass(0)->getDepthCheckEnabled());

    EXPECT_EQ(editortest::lua("return IDEManager.getCursor():getName()"), "__ideManager__cursor");
    EXPECT_EQ(editortest::lua("return IDEManager.getWidth() .. 'x' .. IDEManager.getHeight()"), "160x120");
}

TEST(EditorScreen, BadPickingArgumentsAreLuaErrors) {
    editortest::editor();
    const char* const cases[][2] = {
        {"return IDEManager.pick('left', 0)", "number expected"},
        {"return IDEManager.getRevolveAroundPoint(0.5)", "number expected"},
        {"return IDEManager.pickByName()", "string expected"},
        {"IDEManager.setVisualTransformationByName('v', 1, 2, 3)", "Vector3 expected"},
        {"IDEManager.setVisualTransformationByName('v', Vector3.new(0, 0, 0), Vector3.new(0, 1, 0))", "number expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        const std::string result = editortest::lua(c[0]);
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
        EXPECT_NE(result.find(c[1]), std::string::npos) << result;
    }
}

}  // namespace
