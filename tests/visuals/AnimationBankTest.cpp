// Animation banks: linking reads once and loads the skeleton; visuals borrow
// a bank's animations as new animation states, and give them back.

#include "VisualsTestEnvironment.h"

#include "Quivrance/Resource/Visual/AnimationBank.h"
#include "Quivrance/Resource/Visual/VisualManager.h"

#include "Quivrance/Core/ErrorReport.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qv::core::Handle;
using qv::resource::AnimationBank;
using qv::resource::AnimationBankManager;
using qv::resource::Visual;
using qv::resource::VisualManager;

Handle<Visual> makeVisual(const std::string& name) {
    return VisualManager::getInstance()->createVisual(qvtest::kCharacter, name, qvtest::scene());
}

bool hasState(const Handle<Visual>& visual, const char* name) {
    return visual->entity()->getAllAnimationStates()->hasAnimationState(name);
}

// OGRE links a bank's skeleton to the mesh's skeleton, which every visual of
// the demo character shares: each test starts and ends with none linked, so
// that what one test links is not seen by the next.
class AnimationBanks : public ::testing::Test {
protected:
    void SetUp() override { unlinkSharedSources(); }
    void TearDown() override { unlinkSharedSources(); }
    static void unlinkSharedSources() {
        Ogre::SkeletonPtr shared = Ogre::SkeletonManager::getSingleton().getByName("demoCharacter.skeleton", "General");
        if (shared) shared->removeAllLinkedSkeletonAnimationSources();
    }
};

TEST_F(AnimationBanks, LinkReadsOnceAndLoadsTheSkeleton) {
    AnimationBankManager* banks = AnimationBankManager::getInstance();
    // Unlinked, its skeleton unloaded: only the link below can read and load them.
    banks->unlink(qvtest::kJumpBank);
    ASSERT_FALSE(banks->isLinked(qvtest::kJumpBank));
    auto& skeletons = Ogre::SkeletonManager::getSingleton();
    if (Ogre::SkeletonPtr skeleton = skeletons.getByName("demoCharacterJump.skeleton", "General")) skeleton->unload();
    const int opened = qvtest::archive().opens[qvtest::kJumpBank];

    Handle<AnimationBank> first = banks->get(qvtest::kJumpBank);
    Handle<AnimationBank> second = banks->get(qvtest::kJumpBank);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(qvtest::archive().opens[qvtest::kJumpBank], opened + 1);
    EXPECT_EQ(first->skeletonName(), "demoCharacterJump.skeleton");
    EXPECT_TRUE(skeletons.getByName("demoCharacterJump.skeleton", "General")->isLoaded());
}

TEST_F(AnimationBanks, UnlinkOnlyWhenTheTableAloneHoldsIt) {
    AnimationBankManager* banks = AnimationBankManager::getInstance();
    qvtest::archive().add("unlinkBank", 17, "<animationBank><skeletonName>demoCharacterJump.skeleton</skeletonName></animationBank>");
    Handle<AnimationBank> held = banks->get("unlinkBank");
    banks->unlink("unlinkBank");
    EXPECT_TRUE(banks->isLinked("unlinkBank"));
    held.release();
    banks->unlink("unlinkBank");
    EXPECT_FALSE(banks->isLinked("unlinkBank"));
    banks->unlink("unlinkBank");  // a second unlink does nothing
}

TEST_F(AnimationBanks, VisualsBorrowAndReturnBankAnimations) {
    Handle<Visual> visual = makeVisual("bankBorrower");
    EXPECT_FALSE(hasState(visual, "Jump"));
    visual->addAnimationBank(qvtest::kJumpBank);
    EXPECT_TRUE(hasState(visual, "Jump"));
    EXPECT_TRUE(hasState(visual, "Walk"));
    EXPECT_EQ(visual->bankSkeletons().count("demoCharacterJump.skeleton"), 1u);

    // Setting the same bank again changes nothing.
    visual->setAnimationBank(qvtest::kJumpBank);
    visual->setAnimationBank(qvtest::kJumpBank);
    EXPECT_EQ(visual->entity()->getSkeleton()->getLinkedSkeletonAnimationSources().size(), 1u);

    // A bank of the mesh's own skeleton is not linked.
    visual->addAnimationBank(qvtest::kOwnSkeletonBank);
    EXPECT_EQ(visual->bankSkeletons().size(), 1u);

    visual->clearAnimationBank();
    EXPECT_FALSE(hasState(visual, "Jump"));
    EXPECT_TRUE(visual->bankSkeletons().empty());
}

TEST_F(AnimationBanks, BankChangesKeepSourcesNoBankAdded) {
    Handle<Visual> visual = makeVisual("bankKeeper");
    Ogre::SkeletonInstance* skeleton = visual->entity()->getSkeleton();
    // A source linked by other code (not a bank), at another scale.
    skeleton->addLinkedSkeletonAnimationSource("demoCharacterWave.skeleton", 0.5f);
    visual->entity()->refreshAvailableAnimationState();
    visual->setAnimationBank(qvtest::kJumpBank);
    auto names = [&] {
        std::vector<std::string> list;
        for (const auto& source : skeleton->getLinkedSkeletonAnimationSources()) list.push_back(source.skeletonName);
        return list;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"demoCharacterWave.skeleton", "demoCharacterJump.skeleton"}));
    EXPECT_TRUE(hasState(visual, "Jump"));
    EXPECT_TRUE(hasState(visual, "Wave"));
    visual->clearAnimationBank();
    EXPECT_EQ(names(), (std::vector<std::string>{"demoCharacterWave.skeleton"}));
    EXPECT_FALSE(hasState(visual, "Jump"));
    EXPECT_TRUE(hasState(visual, "Wave"));
}

// Sources no bank added are linked again in the order they had (the first
// source of an animation's name is the one OGRE plays), not by name.
TEST_F(AnimationBanks, BankChangesKeepTheOrderOfTheOtherSources) {
    Handle<Visual> visual = makeVisual("bankOrder");
    Ogre::SkeletonInstance* skeleton = visual->entity()->getSkeleton();
    skeleton->addLinkedSkeletonAnimationSource("demoCharacterWave.skeleton");
    skeleton->addLinkedSkeletonAnimationSource("demoCharacterJump.skeleton");
    visual->entity()->refreshAvailableAnimationState();
    visual->clearAnimationBank();
    std::vector<std::string> names;
    for (const auto& source : skeleton->getLinkedSkeletonAnimationSources()) names.push_back(source.skeletonName);
    EXPECT_EQ(names, (std::vector<std::string>{"demoCharacterWave.skeleton", "demoCharacterJump.skeleton"}));
}

TEST_F(AnimationBanks, BankHandleTakenFromLuaIsReleasedWhenDropped) {
    AnimationBankManager* banks = AnimationBankManager::getInstance();
    qvtest::archive().add("luaBank", 17, "<animationBank><skeletonName>demoCharacterJump.skeleton</skeletonName></animationBank>");
    EXPECT_EQ(qvtest::luaResult("heldBank = AnimationBankManager.get('luaBank'); return heldBank:referenceCount()"), "2");
    banks->unlinkAll();
    EXPECT_TRUE(banks->isLinked("luaBank"));
    qvtest::luaResult("heldBank = nil; collectgarbage('collect')");
    banks->unlinkAll();
    EXPECT_FALSE(banks->isLinked("luaBank"));
}

// A description that is not XML is said naming it and the line of the
// error (it linked without a word); the bank links without a skeleton.
TEST_F(AnimationBanks, ADescriptionThatIsNotXmlIsADataErrorNamingItsLine) {
    qvtest::archive().add("tornBank", 17,
                          "<animationBank>\n<skeletonName>demoCharacterJump.skeleton</skeletonname>\n</animationBank>");
    testing::internal::CaptureStderr();
    const std::string skeleton = AnimationBankManager::getInstance()->get("tornBank")->skeletonName();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Data error in animation bank tornBank: line 2, column "), std::string::npos) << report;
    EXPECT_NE(report.find("; the bank has no skeleton\n"), std::string::npos) << report;
    EXPECT_EQ(skeleton, "");
    // A visual given the bank says so, rather than OGRE's "resource name must not be empty".
    Handle<Visual> visual = makeVisual("tornBankTaker");
    for (const char* operation : {"addAnimationBank", "setAnimationBank"}) {
        try {
            if (std::string(operation) == "addAnimationBank")
                visual->addAnimationBank("tornBank");
            else
                visual->setAnimationBank("tornBank");
            ADD_FAILURE() << operation << " took a bank without a skeleton";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Visual::" + std::string(operation) + ": the bank 'tornBank' names no skeleton");
        }
    }
    EXPECT_TRUE(visual->bankSkeletons().empty());
}

TEST_F(AnimationBanks, MissingDescriptionAndMeshWithoutSkeleton) {
    EXPECT_THROW(AnimationBankManager::getInstance()->get("no such bank"), std::exception);
    EXPECT_FALSE(AnimationBankManager::getInstance()->isLinked("no such bank"));
    Handle<Visual> visual = makeVisual("bankMissing");
    EXPECT_THROW(visual->addAnimationBank("no such bank"), std::exception);
    EXPECT_TRUE(visual->bankSkeletons().empty());
}

// A bank whose description names no skeleton (an empty element, or a text
// TinyXML cannot read) is said when it links, naming the description, and a
// visual given it raises an error naming the bank, links nothing and goes on.
TEST_F(AnimationBanks, ABankNamingNoSkeletonIsSaidAndLendsNothing) {
    qvtest::archive().add("noSkeletonBank", 17, "<animationBank><skeletonName></skeletonName></animationBank>");
    qvtest::archive().add("unreadableBank", 17,
                          "<animationBank><skeletonName>demoCharacterJump.skeleton</skeletonName");
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    EXPECT_EQ(AnimationBankManager::getInstance()->get("noSkeletonBank")->skeletonName(), "");
    EXPECT_EQ(AnimationBankManager::getInstance()->get("unreadableBank")->skeletonName(), "");
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string first = "Data error in animation bank noSkeletonBank: <animationBank><skeletonName> is missing "
                              "or empty; the bank has no skeleton\n";
    EXPECT_EQ(said.substr(0, first.size()), first) << said;
    const std::string second = said.substr(std::min(first.size(), said.size()));
    EXPECT_EQ(second, "Data error in animation bank unreadableBank: Error reading end tag; the bank has no skeleton\n");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;

    Handle<Visual> visual = makeVisual("bankOfNoSkeleton");
    for (const std::string bank : {"noSkeletonBank", "unreadableBank"}) {
        const std::string named = ": the bank '" + bank + "' names no skeleton";
        try {
            visual->addAnimationBank(bank);
            ADD_FAILURE() << bank << " added";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Visual::addAnimationBank" + named);
        }
        try {
            visual->setAnimationBank(bank);
            ADD_FAILURE() << bank << " set";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Visual::setAnimationBank" + named);
        }
    }
    EXPECT_TRUE(visual->bankSkeletons().empty());
    EXPECT_TRUE(visual->entity()->getSkeleton()->getLinkedSkeletonAnimationSources().empty());
    visual->addAnimationBank(qvtest::kJumpBank);
    EXPECT_TRUE(hasState(visual, "Jump"));
}

}  // namespace
