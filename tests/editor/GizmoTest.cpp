// The translation and rotation gizmos: their geometry, materials and how
// they hang under scene nodes, directly and from Lua.

#include "EditorTestSupport.h"

#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Game/EditorManager.h"
#include "Quivrance/Game/Gizmo.h"
#include "visuals/VisualsTestEnvironment.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using qv::core::Handle;
using qv::game::AbstractGizmo;
using qv::game::IDEManager;

// Goes through editortest::editor(), so every test gets its gizmos from the one process-wide
// manager, and earlier tests' attachments persist.
Handle<AbstractGizmo> gizmo(IDEManager::GizmoKind kind) { return editortest::editor().getGizmo(kind); }

TEST(Gizmo, BothAreMadeTogetherOnceWithTheirNamesAndMaterials) {
    // Asking only for the rotation gizmo must already have made both gizmos, with their manual
    // objects, scene nodes and materials under fixed names.
    Handle<AbstractGizmo> rotation = gizmo(IDEManager::GizmoKind::Rotation);
    Ogre::SceneManager* scene = qvtest::scene();
    ASSERT_TRUE(scene->hasManualObject("__translationGizmo"));
    ASSERT_TRUE(scene->hasManualObject("__rotationGizmo"));
    EXPECT_TRUE(scene->hasSceneNode("translationGizmo"));
    EXPECT_TRUE(scene->hasSceneNode("rotationGizmo"));
    EXPECT_EQ(rotation->manualObject()->getName(), "__rotationGizmo");
    EXPECT_EQ(rotation->sceneNode()->getName(), "rotationGizmo");
    // The same kind returns the same object, and the other kind a different one.
    EXPECT_EQ(gizmo(IDEManager::GizmoKind::Rotation).get(), rotation.get());
    EXPECT_NE(gizmo(IDEManager::GizmoKind::Translation).get(), rotation.get());
    // Made free-standing: the script decides where it hangs.
    EXPECT_EQ(rotation->sceneNode()->getParent(), nullptr);
    EXPECT_EQ(rotation->manualObject()->getRenderQueueGroup(), 101);
    EXPECT_FALSE(rotation->manualObject()->getCastShadows());

    auto& materials = Ogre::MaterialManager::getSingleton();
    Ogre::MaterialPtr translationMaterial = materials.getByName("__translationGizmoMaterial");
    Ogre::MaterialPtr rotationMaterial = materials.getByName("__rotationGizmoMaterial");
    ASSERT_TRUE(translationMaterial && rotationMaterial);
    Ogre::Pass* translationPass = translationMaterial->getTechnique(0)->getPass(0);
    Ogre::Pass* rotationPass = rotationMaterial->getTechnique(0)->getPass(0);
    // With depth checking off, both gizmos draw over scene geometry; translation bars show both
    // faces, while the rings cull clockwise faces.
    EXPECT_FALSE(translationPass->getDepthCheckEnabled());
    EXPECT_FALSE(rotationPass->getDepthCheckEnabled());
    EXPECT_EQ(translationPass->getCullingMode(), Ogre::CULL_NONE);
    EXPECT_EQ(rotationPass->getCullingMode(), Ogre::CULL_CLOCKWISE);
}

TEST(Gizmo, TranslationBarsRunAlongTheirAxesUpToNineTenths) {
    Ogre::ManualObject* object = gizmo(IDEManager::GizmoKind::Translation)->manualObject();
    ASSERT_EQ(object->getSections().size(), 3u);
    struct Bar {
        Ogre::Vector3 along;
        Ogre::ColourValue colour;
    };
    // Section order is X, Z, Y, so the section index picks the expected axis and colour.
    const Bar bars[] = {{Ogre::Vector3::UNIT_X, Ogre::ColourValue::Red},
                        {Ogre::Vector3::UNIT_Z, Ogre::ColourValue::Blue},
                        {Ogre::Vector3::UNIT_Y, Ogre::ColourValue::Green}};
    for (unsigned section = 0; section < 3; ++section) {
        SCOPED_TRACE(section);
        EXPECT_EQ(object->getSections()[section]->getRenderOperation()->operationType,
                  Ogre::RenderOperation::OT_TRIANGLE_STRIP);
        auto vertices = editortest::sectionVertices(object, section);
        // t from 0 to 0.9 in steps of 0.1 gives ten places, and the strip has two vertices at each
        // place.
        ASSERT_EQ(vertices.size(), 20u);  // t = 0 .. 0.9, two vertices each
        float furthest = 0;
        for (const auto& v : vertices) {
            EXPECT_EQ(v.colour, bars[section].colour);
            // furthest keeps the largest projection on the bar's axis; it must come out at 0.9,
            // the bar's length.
            furthest = std::max(furthest, v.position.dotProduct(bars[section].along));
            // Across the bar: at most its width of 0.1.
            EXPECT_LE((v.position - bars[section].along * v.position.dotProduct(bars[section].along)).length(), 0.1001f);
        }
        EXPECT_NEAR(furthest, 0.9f, 1e-5f);
    }
}

TEST(Gizmo, RotationRingsHaveRadiusOneAboutTheirAxes) {
    Ogre::ManualObject* object = gizmo(IDEManager::GizmoKind::Rotation)->manualObject();
    ASSERT_EQ(object->getSections().size(), 3u);
    struct Ring {
        Ogre::Vector3 axis;
        Ogre::ColourValue colour;
    };
    // The rings come in Z, Y, X order, unlike the bars.
    const Ring rings[] = {{Ogre::Vector3::UNIT_Z, Ogre::ColourValue::Blue},
                          {Ogre::Vector3::UNIT_Y, Ogre::ColourValue::Green},
                          {Ogre::Vector3::UNIT_X, Ogre::ColourValue::Red}};
    for (unsigned section = 0; section < 3; ++section) {
        SCOPED_TRACE(section);
        auto vertices = editortest::sectionVertices(object, section);
        // Steps of pi/32 around the whole circle.
        ASSERT_GE(vertices.size(), 128u);
        // 64 steps of pi/32 give 128 vertices at two per step; the upper bound leaves room for one
        // more pair.
        ASSERT_LE(vertices.size(), 130u);
        for (size_t i = 0; i < vertices.size(); ++i) {
            const Ogre::Vector3& p = vertices[i].position;
            const float height = p.dotProduct(rings[section].axis);
            EXPECT_NEAR((p - rings[section].axis * height).length(), 1.0f, 1e-5f);
            // Even vertices lie in the plane through the origin and odd ones 0.1 along the axis,
            // so each ring is a band of radius 1 and height 0.1.
            EXPECT_NEAR(height, i % 2 == 0 ? 0.0f : 0.1f, 1e-6f);
            EXPECT_EQ(vertices[i].colour, rings[section].colour);
        }
    }
}

TEST(Gizmo, AttachingToASecondNodeMovesItAndDetachTwiceIsHarmless) {
    Handle<AbstractGizmo> translation = gizmo(IDEManager::GizmoKind::Translation);
    Ogre::SceneNode* first = qvtest::scene()->getRootSceneNode()->createChildSceneNode();
    Ogre::SceneNode* second = qvtest::scene()->getRootSceneNode()->createChildSceneNode();

    // The second attach moves the gizmo rather than adding it twice: the first node is left with
    // no children.
    translation->attach(first, 1, false);
    EXPECT_EQ(translation->sceneNode()->getParent(), first);
    translation->attach(second, 1, false);
    EXPECT_EQ(translation->sceneNode()->getParent(), second);
    EXPECT_EQ(first->numChildren(), 0u);
    EXPECT_EQ(translation->parentNode(), second);

    translation->detach();
    EXPECT_EQ(translation->sceneNode()->getParent(), nullptr);
    EXPECT_EQ(translation->parentNode(), nullptr);
    // A second detach, with no parent left, must not fail or change the former parent.
    translation->detach();
    EXPECT_EQ(second->numChildren(), 0u);
    qvtest::scene()->destroySceneNode(first);

    // A script may destroy the node the gizmo hangs under: detaching later is safe.
    translation->attach(second, 1, false);
    // The parent is destroyed while the gizmo still hangs under it; a later detach must still end
    // with no parent recorded.
    qvtest::scene()->destroySceneNode(second);
    translation->detach();
    EXPECT_EQ(translation->sceneNode()->getParent(), nullptr);
    EXPECT_EQ(translation->parentNode(), nullptr);
}

TEST(Gizmo, WorldAlignedGizmoUnderATurnedNodeKeepsWorldAxesAndScales) {
    Handle<AbstractGizmo> translation = gizmo(IDEManager::GizmoKind::Translation);
    Ogre::SceneNode* turned = qvtest::scene()->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(5, 0, 0));
    turned->setOrientation(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y));

    // World-aligned at scale 2 under a node at (5, 0, 0) turned 90 degrees about Y: the point
    // (0.9, 0, 0) scales to 1.8 and stays on world X, giving (6.8, 0, 0).
    translation->attach(turned, 2, true);
    Ogre::SceneNode* node = translation->sceneNode();
    // The red bar's far end, (0.9, 0, 0) in the gizmo, lands 1.8 along world X.
    EXPECT_TRUE((node->convertLocalToWorldPosition(Ogre::Vector3(0.9f, 0, 0)))
                    .positionEquals(Ogre::Vector3(6.8f, 0, 0), 1e-4f));
    EXPECT_TRUE(node->_getDerivedScale().positionEquals(Ogre::Vector3(2, 2, 2), 1e-6f));

    // Not world-aligned: the bars turn with the node.
    translation->attach(turned, 2, false);
    EXPECT_TRUE((node->convertLocalToWorldPosition(Ogre::Vector3(0.9f, 0, 0)))
                    .positionEquals(Ogre::Vector3(5, 0, -1.8f), 1e-4f));
    translation->detach();
    qvtest::scene()->destroySceneNode(turned);
}

TEST(Gizmo, LuaScriptsAttachAndDetachThroughHandles) {
    // Any node a script holds will do: here the cursor's.
    EXPECT_EQ(editortest::lua("local g = IDEManager.getGizmo('ROTATION_GIZMO')\n"
                              "g:attachToSceneNode(IDEManager.getCursor():getParentSceneNode(), 3, false)\n"
                              "return 'ok'"),
              "ok");
    Handle<AbstractGizmo> rotation = gizmo(IDEManager::GizmoKind::Rotation);
    EXPECT_EQ(rotation->parentNode(), editortest::editor().getCursor()->getParentSceneNode());
    // The scale of 3 passed from Lua shows up as the gizmo node's own scale.
    EXPECT_TRUE(rotation->sceneNode()->getScale().positionEquals(Ogre::Vector3(3, 3, 3)));
    EXPECT_EQ(editortest::lua("IDEManager.getGizmo('ROTATION_GIZMO'):detach() return 'ok'"), "ok");
    EXPECT_EQ(rotation->parentNode(), nullptr);
    // Collecting the script's handles leaves the process-wide gizmo alive.
    editortest::lua("collectgarbage('collect')");
    // After collection the gizmo is still counted by this test's handle and at least one other
    // holder, so it outlives the script's handles.
    EXPECT_GE(rotation->referenceCount(), 2u);
}

TEST(Gizmo, BadArgumentsAreLuaErrors) {
    const char* const cases[][2] = {
        {"return IDEManager.getGizmo('SCALE_GIZMO')", "invalid option 'SCALE_GIZMO'"},
        {"return IDEManager.getGizmo()", "bad argument #1"},
        {"local g = IDEManager.getGizmo('TRANSLATION_GIZMO') g.detach(42)", "expected"},
        {"local g = IDEManager.getGizmo('TRANSLATION_GIZMO') g:attachToSceneNode(7, 1, false)", "error"},
    };
    // Each case must fail as a Lua error: a text beginning "error: " that contains the expected
    // fragment.
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        const std::string result = editortest::lua(c[0]);
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
        EXPECT_NE(result.find(c[1]), std::string::npos) << result;
    }
    // The failed attachToSceneNode with a number left the translation gizmo under no node.
    EXPECT_EQ(gizmo(IDEManager::GizmoKind::Translation)->parentNode(), nullptr);
}

}  // namespace
