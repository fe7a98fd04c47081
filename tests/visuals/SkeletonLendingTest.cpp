// A skeleton lends its animations to another (an animation bank added to a
// visual, a link in a skeleton file), and OGRE plays them on the other's
// bones by the handles their tracks name: a lender of more bones than the
// borrower ends the process at OGRE's bone lookup as soon as such an
// animation plays. Such a bank or link is said, naming the lender's file,
// and not used; the visual plays what it has.
#include "VisualsTestEnvironment.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "tests/support/IndexedTestFolder.h"

#include <Ogre.h>
#include <OgreSkeletonSerializer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

qvtest::IndexedTestFolder& linkedBonesFolder() {
    static qvtest::IndexedTestFolder folder("qv-linked-bones-");
    return folder;
}

std::string linkedBonesResource(const std::string& name) {
    return Ogre::ResourceGroupManager::getSingleton().openResource(name, "General")->getAsString();
}

// Three bones in a chain and the animation "Stretch", whose one track moves
// the third, written by OGRE's serializer: the demo character has two bones.
void writeWideSkeleton() {
    Ogre::SkeletonPtr wide = Ogre::SkeletonManager::getSingleton().create("linkedBonesSource.skeleton", "General", true);
    Ogre::Bone* parent = nullptr;
    for (unsigned short handle = 0; handle < 3; ++handle) {
        Ogre::Bone* bone = wide->createBone("Bone" + std::to_string(handle), handle);
        if (parent) parent->addChild(bone);
        parent = bone;
    }
    wide->setBindingPose();
    Ogre::NodeAnimationTrack* track = wide->createAnimation("Stretch", 1)->createNodeTrack(2, wide->getBone(2));
    track->createNodeKeyFrame(0);
    track->createNodeKeyFrame(1)->setTranslate(Ogre::Vector3(0, 1, 0));
    const std::string path = linkedBonesFolder().path() + "/linkedBonesWide.skeleton";
    Ogre::SkeletonSerializer().exportSkeleton(wide.get(), path);
    Ogre::SkeletonManager::getSingleton().remove(wide);
    linkedBonesFolder().reindex();
}

// A link to another skeleton, as OGRE's serializer writes it (little-endian).
std::string linkRecord(const std::string& skeleton) {
    std::string bytes;
    const std::uint16_t id = 0x5000;
    const std::uint32_t length = std::uint32_t(6 + skeleton.size() + 1 + 4);
    const float scale = 1;
    bytes.append(reinterpret_cast<const char*>(&id), 2).append(reinterpret_cast<const char*>(&length), 4);
    bytes += skeleton + "\n";
    return bytes.append(reinterpret_cast<const char*>(&scale), 4);
}

// The animations an entity has, each played for a few frames.
std::string playedStates(Ogre::Entity* entity) {
    std::ostringstream played;
    for (const auto& [name, state] : entity->getAllAnimationStates()->getAnimationStates()) {
        played << (played.tellp() > 0 ? ", " : "") << name;
        state->setEnabled(true);
        for (int frame = 0; frame < 3; ++frame) {
            state->addTime(0.3f);
            entity->_updateAnimation();
            qvtest::renderFrame();
        }
    }
    return played.str();
}

struct LinkedBonesCase {
    const char* name;
    std::string expected;  // the lines said, then what the entity plays
};

// In a process of its own: without the check OGRE's assert ends it.
void expectPlays(const LinkedBonesCase& c, void (*run)()) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qv::loader::installMediaStreamCheck();
            qv::core::forgetReportedLines();
            run();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Eq(c.expected))
        << c.name;
}

const std::string kWideProblem =
    "its animation 'Stretch' moves bone 2, but the skeleton 'demoCharacter.skeleton' has 2 bones";

TEST(SkeletonLending, ABankOfBonesTheVisualLacksIsSaidAndNotLinked) {
    qvtest::ensureVisualsEnvironment();
    writeWideSkeleton();
    qvtest::archive().add("linkedBonesWideBank", 17,
                          "<animationBank><skeletonName>linkedBonesWide.skeleton</skeletonName></animationBank>");
    const std::string said = "Data error in linkedBonesWide.skeleton: the animation bank 'linkedBonesWideBank': " +
                             kWideProblem + "; the bank is not linked to the visual 'linkedBonesVisual'\n";
    expectPlays({"add", said + "Idle, Walk\n"}, [] {
        auto visual = qv::resource::VisualManager::getInstance()->createVisual(qvtest::kCharacter, "linkedBonesVisual",
                                                                               qvtest::scene());
        visual->addAnimationBank("linkedBonesWideBank");
        std::cerr << playedStates(visual->entity()) << std::endl;
    });
    expectPlays({"set", said + "Idle, Jump, Walk\n"}, [] {
        auto visual = qv::resource::VisualManager::getInstance()->createVisual(qvtest::kCharacter, "linkedBonesVisual",
                                                                               qvtest::scene());
        visual->setAnimationBank(qvtest::kJumpBank);
        visual->setAnimationBank("linkedBonesWideBank");  // the jump stays
        std::cerr << playedStates(visual->entity()) << std::endl;
    });
}

// The demo character whose skeleton links the wide one: the link is left
// out when the mesh loads, and the skeleton keeps its own animations.
TEST(SkeletonLending, ASkeletonLinkOfBonesTheSkeletonLacksIsLeftOut) {
    qvtest::ensureVisualsEnvironment();
    writeWideSkeleton();
    const std::string own = "linkBonesOwn..skeleton";  // as long as the demo's own skeleton's name
    std::string mesh = linkedBonesResource("demoCharacter.mesh");
    mesh.replace(mesh.find("demoCharacter.skeleton"), own.size(), own);
    linkedBonesFolder().write("linkedBonesOwn.mesh", mesh);
    linkedBonesFolder().write(own, linkedBonesResource("demoCharacter.skeleton") + linkRecord("linkedBonesWide.skeleton"));
    const std::string said = "Data error in " + own + ": the link to skeleton 'linkedBonesWide.skeleton': its animation "
                             "'Stretch' moves bone 2, but the skeleton '" + own + "' has 2 bones; the link is left "
                             "out, the skeleton keeps its own animations\n";
    expectPlays({"file link", said + "Idle, Walk\n"}, [] {
        Ogre::MeshManager::getSingleton().load("linkedBonesOwn.mesh", "General");
        Ogre::Entity* entity = qvtest::scene()->createEntity("linkedBonesOwn.mesh");
        qvtest::scene()->getRootSceneNode()->createChildSceneNode()->attachObject(entity);
        std::cerr << playedStates(entity) << std::endl;
    });
}

}  // namespace
