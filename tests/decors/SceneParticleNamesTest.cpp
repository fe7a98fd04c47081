// A .scene's particle systems share the scene manager's names: a second of
// a name is said at its line with the first's, and the first is kept.
#include "DecorsTestEnvironment.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/DotSceneLoader.h"

namespace {

TEST(SceneParticleNames, ASecondParticleSystemOfANameIsSaidAndTheFirstKept) {
    qvtest::ensureDecorsEnvironment();
    // Lines 2 and 3: the second's template does not matter, it is not made.
    qvtest::writeAsset("puffs.scene", std::string("<scene><nodes><node name=\"chimney\">\n") +
                                          "<particleSystem name=\"puff\" file=\"" + qvtest::kSparks + "\"/>\n" +
                                          "<particleSystem name=\"puff\" file=\"NoSuchTemplate\"/>\n" +
                                          "<light name=\"afterPuffs\"/>\n</node></nodes></scene>");
    Ogre::SceneManager* scene = qvtest::scene();
    Ogre::SceneNode* decor = scene->getRootSceneNode()->createChildSceneNode();
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    qv::loader::DotSceneLoader loader(1);
    loader.loadScene("puffs.scene", "General", scene, decor, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in puffs.scene: line 3: particle system 'puff' is defined twice, first in puffs.scene at "
              "line 2; the first is kept, this one is not made\n");
    qv::core::forgetReportedLines();
    EXPECT_EQ(scene->getParticleSystem("puff")->getParentSceneNode(), scene->getSceneNode("chimney"));
    EXPECT_TRUE(scene->hasLight("afterPuffs"));
    qv::loader::DotSceneLoader::destroyNodeContents(scene, decor);
    scene->destroySceneNode(decor);
}

}  // namespace
