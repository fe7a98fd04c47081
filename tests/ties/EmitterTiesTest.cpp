// Particle emitters tied to a visual's node or to a bone of its skeleton.
#include <OGRE/OgreControllerManager.h>
#include <OGRE/OgreParticleSystem.h>
#include <OGRE/OgreParticleSystemManager.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreTagPoint.h>

#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"
#include "Quivrance/Resource/Ties/TieManager.h"
#include "TiesTestEnvironment.h"

using namespace tiestest;
using physicstest::run;
using qv::core::Handle;
using qv::resource::ParticleEmitter;
using qv::resource::ParticleEmitterManager;

namespace {

class EmitterTiesTest : public TiesTest {
protected:
    void SetUp() override {
        TiesTest::SetUp();
        auto& systems = Ogre::ParticleSystemManager::getSingleton();
        // Root::initialise would register the billboard renderer; no render system here.
        static bool renderers = (systems._initialise(),
                                 Ogre::ControllerManager::getSingletonPtr() || new Ogre::ControllerManager(), true);
        (void)renderers;
        // A system without emitters: only its placement matters here.
        if (!systems.getTemplate("tiesPuff")) systems.createTemplate("tiesPuff", "General");
        physicstest::archive().add(
            "puff", 15, "<particleEmitterTemplate><particleEmitterName>tiesPuff</particleEmitterName></particleEmitterTemplate>");
    }
    Handle<ParticleEmitter> makeEmitter(const std::string& name, const Ogre::Vector3& position) {
        Handle<ParticleEmitter> emitter =
            ParticleEmitterManager::getInstance()->instanciateFromTemplate("puff", name, scene());
        emitter->node()->setPosition(position);
        lua_State* L = physicstest::lua();
        lua_getglobal(L, "T");
        qv::core::luaPushHandle(emitter, L);
        lua_setfield(L, -2, name.c_str());
        lua_pop(L, 1);
        return emitter;
    }
    // An emitter "e" tied to the bone "hand" of the rig "r" as T.t, at the bone.
    Handle<ParticleEmitter> tieToTheHand(const Handle<qv::resource::Visual>& rig) {
        expose("r", rig);
        Handle<ParticleEmitter> emitter = makeEmitter("e", Ogre::Vector3(0, 0, 0));
        run("T.t = TM.tieVisualBoneParticleEmitter(T.r, 'hand', T.e, true, true)");
        return emitter;
    }
};

void expectNear(const Ogre::Vector3& actual, const Ogre::Vector3& expected) {
    EXPECT_LT(actual.distance(expected), 1e-4f) << actual << " != " << expected;
}

TEST_F(EmitterTiesTest, AnEmitterFollowsAVisualAndIsCutWhenItGoes) {
    auto visual = makeVisual("v", "cube", Ogre::Vector3(1, 0, 0));
    expose("v", visual);
    auto emitter = makeEmitter("e", Ogre::Vector3(0, 3, 0));
    run("T.t = TM.tieVisualParticleEmitter(T.v, T.e, true)");
    EXPECT_EQ(emitter->node()->getParent(), visual->node());
    visual->node()->translate(2, 0, 0);
    scene()->getRootSceneNode()->_update(true, false);
    expectNear(emitter->node()->_getDerivedPosition(), Ogre::Vector3(2, 3, 0));

    emitter.release();
    EXPECT_EQ(run("T.e = nil collectgarbage() return T.t:isCut()"), "true");
    EXPECT_EQ(visual->node()->numChildren(), 0u);
}

TEST_F(EmitterTiesTest, AnEmitterOnABoneRecordsItsTagPointUntilCut) {
    auto rig = makeVisual("rig", "rigged", Ogre::Vector3(0, 0, 5));
    auto emitter = tieToTheHand(rig);
    ASSERT_NE(emitter->boneAttachmentPoint(), nullptr);
    EXPECT_EQ(emitter->particleSystem()->getParentNode(), emitter->boneAttachmentPoint());
    expectNear(emitter->boneAttachmentPoint()->_getDerivedPosition(), Ogre::Vector3(0, 2, 5));

    // The leader goes: the system is back on the emitter's node, on the spot.
    rig.release();
    EXPECT_EQ(run("T.r = nil collectgarbage() return T.t:isCut()"), "true");
    EXPECT_EQ(emitter->boneAttachmentPoint(), nullptr);
    EXPECT_EQ(emitter->particleSystem()->getParentNode(), emitter->node());
    expectNear(emitter->node()->_getDerivedPosition(), Ogre::Vector3(0, 2, 5));
}

// The leader's entity goes before the tie is cut (its tag point with it):
// cutting still forgets the tag point, which the emitter must not keep.
TEST_F(EmitterTiesTest, CuttingABoneTieOfALeaderWithoutItsEntityForgetsTheTagPoint) {
    auto rig = makeVisual("rig", "rigged", Ogre::Vector3(0, 0, 5));
    auto emitter = tieToTheHand(rig);
    ASSERT_NE(emitter->boneAttachmentPoint(), nullptr);
    scene()->destroyEntity(rig->entity());
    ASSERT_FALSE(rig->hasOgreObjects());
    EXPECT_EQ(run("T.t:cut() return T.t:isCut()"), "true");
    EXPECT_EQ(emitter->boneAttachmentPoint(), nullptr);
}

}  // namespace
