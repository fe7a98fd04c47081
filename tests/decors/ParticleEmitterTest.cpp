// Particle emitters: templates linked once, emitters made from them, their
// emission switched and their start velocity corrected for their motion.

#include "DecorsTestEnvironment.h"

#include "Quivrance/Loader/ParticleQuota.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"

#include <Ogre.h>
#include <OgreImageCodec.h>
#include <OgreTagPoint.h>
#include <gtest/gtest.h>

#include <cmath>
#include <new>

namespace {

using qv::core::Handle;
using qv::resource::ParticleEmitter;
using qv::resource::ParticleEmitterManager;

ParticleEmitterManager* manager() {
    qvtest::ensureDecorsEnvironment();
    return ParticleEmitterManager::getInstance();
}

// A template over the test's particle system with the given compensation.
std::string addTemplate(const std::string& identifier, const std::string& compensation) {
    qvtest::archive().add(identifier, 15,
                          "<particleEmitterTemplate><particleEmitterName>" + std::string(qvtest::kSparks) +
                              "</particleEmitterName><compensation>" + compensation +
                              "</compensation></particleEmitterTemplate>");
    return identifier;
}

Ogre::ParticleEmitter* ogreEmitter(const Handle<ParticleEmitter>& emitter) {
    return emitter->particleSystem()->getEmitter(0);
}

// Advances the particle system as OGRE's frame would, in small steps.
void advance(const Handle<ParticleEmitter>& emitter, float seconds) {
    for (float t = 0; t < seconds - 1e-6f; t += 0.01f) emitter->particleSystem()->_update(0.01f);
}

TEST(ParticleEmitterTemplates, LinkReadsTheDescriptionOnce) {
    std::string id = addTemplate("sparksOnce", "  0.25xyz");
    auto first = manager()->linkTemplate(id);
    auto second = manager()->linkTemplate(id);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(qvtest::archive().opens[id], 1);
    EXPECT_EQ(first->particleSystemName(), qvtest::kSparks);
    EXPECT_EQ(first->compensation(), double(0.25f));
}

TEST(ParticleEmitterTemplates, DescriptionValuesAndErrors) {
    qvtest::archive().add("sparksNoValues", 15, "<particleEmitterTemplate><compensation>abc</compensation></particleEmitterTemplate>");
    auto bare = manager()->linkTemplate("sparksNoValues");
    EXPECT_EQ(bare->particleSystemName(), "");
    EXPECT_EQ(bare->compensation(), 0.0);

    // An identifier the archive lacks links nothing.
    EXPECT_THROW(manager()->linkTemplate("noSuchTemplate"), std::runtime_error);
    EXPECT_FALSE(manager()->isLinked("noSuchTemplate"));

    // An OGRE template nobody made: OGRE's exception, no emitter left behind.
    qvtest::archive().add("sparksUnknownSystem", 15,
                          "<particleEmitterTemplate><particleEmitterName>nope</particleEmitterName></particleEmitterTemplate>");
    std::size_t before = manager()->emitters().size();
    EXPECT_THROW(manager()->instanciateFromTemplate("sparksUnknownSystem", "unknownSystem"), Ogre::Exception);
    EXPECT_EQ(manager()->emitters().size(), before);
    EXPECT_FALSE(qvtest::scene()->hasParticleSystem("unknownSystem"));
}

TEST(ParticleEmitters, CreatedStoppedAndFoundAgainByName) {
    auto id = addTemplate("sparksCreate", "0");
    auto emitter = manager()->instanciateFromTemplate(id, "createdEmitter");
    auto again = manager()->instanciateFromTemplate(id, "createdEmitter");
    EXPECT_EQ(emitter.get(), again.get());
    EXPECT_EQ(ParticleEmitter::ofParticleSystem(qvtest::scene()->getParticleSystem("createdEmitter")), emitter.get());

    EXPECT_FALSE(emitter->isEmitting());
    EXPECT_EQ(emitter->getImpulseDuration(), 0.05f);
    EXPECT_EQ(emitter->loopDelay(), 0.25f);
    ASSERT_EQ(emitter->baseSpeeds().size(), 1u);
    EXPECT_EQ(emitter->baseSpeeds()[0], 5.0f);
    EXPECT_EQ(emitter->node()->getParentSceneNode(), qvtest::scene()->getRootSceneNode());
    advance(emitter, 0.2f);
    EXPECT_EQ(emitter->particleSystem()->getNumParticles(), 0u);

    // A particle system that no emitter made is refused, not handed out.
    Ogre::ParticleSystem* foreign = qvtest::scene()->createParticleSystem("foreignSystem", qvtest::kSparks);
    EXPECT_THROW(manager()->instanciateFromTemplate(id, "foreignSystem"), std::runtime_error);
    qvtest::scene()->destroyParticleSystem(foreign);
}

// A template "identifier" over a new particle system of OGRE, `systemName`,
// which the caller shapes.
Ogre::ParticleSystem* addSystemTemplate(const std::string& identifier, const std::string& systemName) {
    Ogre::ParticleSystem* system = Ogre::ParticleSystemManager::getSingleton().createTemplate(systemName, "General");
    system->setMaterialName("BaseWhiteNoLighting");
    qvtest::archive().add(identifier, 15,
                          "<particleEmitterTemplate><particleEmitterName>" + systemName +
                              "</particleEmitterName></particleEmitterTemplate>");
    return system;
}

// An emitter of the template; what the making writes on the error stream
// goes to `report`.
Handle<ParticleEmitter> instanciateReporting(const std::string& identifier, const std::string& name,
                                             std::string& report) {
    testing::internal::CaptureStderr();
    Handle<ParticleEmitter> emitter = manager()->instanciateFromTemplate(identifier, name);
    report = testing::internal::GetCapturedStderr();
    return emitter;
}

// A script asking for billions of particles would take the machine's memory
// at the first update; its emitters are held to the engine's limit instead.
TEST(ParticleEmitters, AnAbsurdQuotaIsHeldToTheLimitAndReported) {
    manager();
    Ogre::ParticleSystem* flood = addSystemTemplate("flood", "FloodSparks");
    flood->setParticleQuota(2000000000);
    flood->addEmitter("Point")->setEmissionRate(1000);
    std::string report;
    auto emitter = instanciateReporting("flood", "floodEmitter", report);
    EXPECT_EQ(emitter->particleSystem()->getParticleQuota(), qv::loader::kMaxParticleQuota);
    EXPECT_EQ(report, "Data error in particle emitter template flood: the particle system \"floodEmitter\" asks for "
                      "2000000000 particles; it is held to 100000\n");
    emitter->start();
    advance(emitter, 0.1f);
    EXPECT_GT(emitter->particleSystem()->getNumParticles(), 0u);
    // A quota within the limit is the script's own.
    auto sparks = manager()->instanciateFromTemplate(addTemplate("sparksQuota", "0"), "quotaEmitter");
    EXPECT_EQ(sparks->particleSystem()->getParticleQuota(), 500u);
}

// An emitter that emits copies of itself fills OGRE's pool of emitted
// emitters, each copy emitting in turn: with a pool of millions the first
// update never ends. The pool is held to the engine's limit.
TEST(ParticleEmitters, AnAbsurdEmittedEmitterQuotaIsHeldToTheLimitAndReported) {
    manager();
    Ogre::ParticleSystem* chain = addSystemTemplate("chain", "ChainSparks");
    chain->setEmittedEmitterQuota(2000000000);
    Ogre::ParticleEmitter* self = chain->addEmitter("Point");
    self->setName("Self");
    self->setEmittedEmitter("Self");
    self->setEmissionRate(100);
    Ogre::ParticleEmitter* source = chain->addEmitter("Point");
    source->setEmittedEmitter("Self");
    source->setEmissionRate(100);
    std::string report;
    auto emitter = instanciateReporting("chain", "chainEmitter", report);
    ASSERT_EQ(emitter->particleSystem()->getEmittedEmitterQuota(), qv::loader::kMaxEmittedEmitterQuota);
    EXPECT_EQ(report, "Data error in particle emitter template chain: the particle system \"chainEmitter\" asks for "
                      "2000000000 emitted emitters; it is held to 1000\n");
    emitter->start();
    advance(emitter, 0.1f);
    EXPECT_GT(emitter->particleSystem()->getNumParticles(), 0u);
}

// A colour-image affector reads its picture when the first particle is
// emitted, in the middle of a frame: one that cannot be read is found when
// the emitter is made and left out, and the particles still fly.
TEST(ParticleEmitters, AColourImageThatCannotBeReadLeavesItsAffectorOut) {
    manager();
    Ogre::ParticleSystem* tinted = addSystemTemplate("tinted", "TintedSparks");
    tinted->addEmitter("Point")->setEmissionRate(100);
    tinted->addAffector("LinearForce");
    tinted->addAffector("ColourImage")->setParameter("image", "nowhere.png");
    std::string report;
    auto emitter = instanciateReporting("tinted", "tintedEmitter", report);
    Ogre::ParticleSystem* system = emitter->particleSystem();
    ASSERT_EQ(system->getNumAffectors(), 1u);
    EXPECT_EQ(system->getAffector(0)->getType(), "LinearForce");
    EXPECT_EQ(report.rfind("Data error in particle emitter template tinted: the particle system \"tintedEmitter\" "
                           "colours its particles from \"nowhere.png\", which cannot be read (",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("); its ColourImage affector is left out\n"), std::string::npos) << report;
    emitter->start();
    advance(emitter, 0.1f);
    EXPECT_GT(system->getNumParticles(), 0u);
}

// A codec whose decoding lets a standard exception out, as an allocation
// the machine cannot make does.
class AllocationFailingCodec : public Ogre::ImageCodec {
public:
    using Ogre::ImageCodec::decode;
    void decode(const Ogre::DataStreamPtr&, const Ogre::Any&) const override { throw std::bad_alloc(); }
    Ogre::String getType() const override { return "qvfailing"; }
    Ogre::String magicNumberToFileExt(const char*, size_t) const override { return ""; }
};

// Let out of the first particle's frame, it ended the game.
TEST(ParticleEmitters, AColourImageWhoseDecodingThrowsAStandardExceptionLeavesItsAffectorOut) {
    manager();
    static AllocationFailingCodec codec;
    if (!Ogre::Codec::isCodecRegistered(codec.getType())) Ogre::Codec::registerCodec(&codec);
    qvtest::writeAsset("tint.qvfailing", "pixels");
    Ogre::ParticleSystem* tinted = addSystemTemplate("failingTint", "FailingTint");
    tinted->addEmitter("Point")->setEmissionRate(100);
    tinted->addAffector("ColourImage")->setParameter("image", "tint.qvfailing");
    std::string report;
    auto emitter = instanciateReporting("failingTint", "failingTintEmitter", report);
    EXPECT_EQ(emitter->particleSystem()->getNumAffectors(), 0u);
    EXPECT_EQ(report, "Data error in particle emitter template failingTint: the particle system "
                      "\"failingTintEmitter\" colours its particles from \"tint.qvfailing\", which cannot be read "
                      "(std::bad_alloc); its ColourImage affector is left out\n");
    emitter->start();
    EXPECT_NO_THROW(advance(emitter, 0.1f));
}

TEST(ParticleEmitters, ImpulseLoopStopAndClear) {
    auto emitter = manager()->instanciateFromTemplate(addTemplate("sparksEmit", "0"), "emittingEmitter");
    emitter->setImpulseDuration(0.5f);
    emitter->start();
    EXPECT_TRUE(emitter->isEmitting());
    advance(emitter, 0.4f);
    EXPECT_TRUE(emitter->isEmitting());
    std::size_t emitted = emitter->particleSystem()->getNumParticles();
    EXPECT_GT(emitted, 0u);
    advance(emitter, 0.2f);
    EXPECT_FALSE(emitter->isEmitting());  // the impulse ran out by itself
    advance(emitter, 0.5f);
    EXPECT_FALSE(emitter->isEmitting());  // and does not repeat

    // A second start restarts the impulse.
    emitter->start();
    EXPECT_TRUE(emitter->isEmitting());
    emitter->stop();
    EXPECT_FALSE(emitter->isEmitting());
    std::size_t live = emitter->particleSystem()->getNumParticles();
    EXPECT_GT(live, 0u);  // stop keeps live particles
    emitter->clear();
    EXPECT_EQ(emitter->particleSystem()->getNumParticles(), 0u);

    // A loop emits for the duration, pauses for the loop delay, starts again.
    emitter->setImpulseDuration(0.1f);
    emitter->start();
    emitter->startLoop();
    advance(emitter, 0.15f);
    EXPECT_FALSE(emitter->isEmitting());
    advance(emitter, 0.25f);
    EXPECT_TRUE(emitter->isEmitting());
    manager()->stopAllParticleEmitters();
    EXPECT_FALSE(emitter->isEmitting());
}

TEST(ParticleEmitters, CompensationAddsTheEmitterVelocity) {
    auto moving = manager()->instanciateFromTemplate(addTemplate("sparksCompensated", "1"), "movingEmitter");
    auto still = manager()->instanciateFromTemplate(addTemplate("sparksUncompensated", "0"), "stillEmitter");
    ASSERT_EQ(moving->compensation(), 1.0f);

    struct Case {
        float dt;
        Ogre::Vector3 expected;  // velocity vector of the particles at start
    };
    // 1 unit along x per frame on top of 5 units/s along y; 0.8 s counts as 1/30 s.
    const Case cases[] = {{0.1f, Ogre::Vector3(10, 5, 0)}, {0.8f, Ogre::Vector3(30, 5, 0)}};
    for (const Case& c : cases) {
        moving->setPosition(moving->getPosition() + Ogre::Vector3(1, 0, 0));
        still->setPosition(still->getPosition() + Ogre::Vector3(1, 0, 0));
        manager()->compensate(c.dt);
        Ogre::ParticleEmitter* e = ogreEmitter(moving);
        Ogre::Vector3 velocity = e->getDirection() * e->getParticleVelocity();
        EXPECT_NEAR(velocity.x, c.expected.x, 1e-3) << c.dt;
        EXPECT_NEAR(velocity.y, c.expected.y, 1e-3) << c.dt;
        EXPECT_NEAR(velocity.z, c.expected.z, 1e-3) << c.dt;
        EXPECT_EQ(ogreEmitter(still)->getParticleVelocity(), 5.0f);
        EXPECT_EQ(ogreEmitter(still)->getDirection(), Ogre::Vector3::UNIT_Y);
    }

    // Without own motion the base velocity comes back; a moving parent adds nothing.
    Ogre::SceneNode* parent = qvtest::scene()->getRootSceneNode()->createChildSceneNode();
    moving->node()->getParentSceneNode()->removeChild(moving->node());
    parent->addChild(moving->node());
    parent->translate(4, 0, 0);
    manager()->compensate(0.1f);
    EXPECT_NEAR(ogreEmitter(moving)->getParticleVelocity(), 5.0f, 1e-4);
    EXPECT_NEAR(ogreEmitter(moving)->getDirection().y, 1.0f, 1e-4);

    // A zero frame changes nothing.
    moving->setPosition(moving->getPosition() + Ogre::Vector3(0, 0, 3));
    manager()->compensate(0.0f);
    EXPECT_NEAR(ogreEmitter(moving)->getParticleVelocity(), 5.0f, 1e-4);

    // setDirection with a zero vector hands it on; the next compensation step
    // puts the base direction back.
    moving->setDirection(Ogre::Vector3::ZERO);
    EXPECT_EQ(ogreEmitter(moving)->getDirection(), Ogre::Vector3::ZERO);
    moving->setDirection(Ogre::Vector3(0, 0, 2));
    EXPECT_EQ(ogreEmitter(moving)->getDirection(), Ogre::Vector3::UNIT_Z);
}

TEST(ParticleEmitters, PauseDetachesAndResumeReattaches) {
    auto emitter = manager()->instanciateFromTemplate(addTemplate("sparksPause", "0"), "pausedEmitter");
    manager()->pauseAll();
    EXPECT_FALSE(emitter->particleSystem()->isAttached());
    manager()->pauseAll();  // pausing twice is harmless
    manager()->resumeAll();
    EXPECT_EQ(emitter->particleSystem()->getParentSceneNode(), emitter->node());
    manager()->resumeAll();
    EXPECT_EQ(emitter->particleSystem()->getParentSceneNode(), emitter->node());
}

TEST(ParticleEmitters, LastReferenceDestroysTheOgreObjectsAndFreesTheTemplate) {
    auto id = addTemplate("sparksLifetime", "0");
    {
        auto emitter = manager()->instanciateFromTemplate(id, "shortLivedEmitter");
        manager()->unlink(id);  // the emitter still holds the template
        EXPECT_TRUE(manager()->isLinked(id));
        manager()->unlinkAll();
        EXPECT_TRUE(manager()->isLinked(id));
    }
    EXPECT_FALSE(qvtest::scene()->hasParticleSystem("shortLivedEmitter"));
    EXPECT_FALSE(qvtest::scene()->hasSceneNode("shortLivedEmitter"));
    for (ParticleEmitter* e : manager()->emitters()) EXPECT_NE(e->particleSystem()->getName(), "shortLivedEmitter");
    manager()->unlinkAll();
    EXPECT_FALSE(manager()->isLinked(id));
}

TEST(ParticleEmitters, LuaClasses) {
    addTemplate("sparksLua", "0");
    EXPECT_EQ(qvtest::luaResult("luaEmitter = ParticleEmitterManager.instanciateFromTemplate('sparksLua', 'luaEmitter')\n"
                                "return string.format('%.9g', luaEmitter:getImpulseDuration())"),
              "0.0500000007");
    EXPECT_EQ(qvtest::luaResult("luaEmitter:setPosition(Vector3.new(1, 2, 3)) local p = luaEmitter:getPosition()\n"
                                "return p.x .. ',' .. p.y .. ',' .. p.z"),
              "1,2,3");
    EXPECT_EQ(qvtest::luaResult("luaEmitter:setImpulseDuration(1) luaEmitter:start() return tostring(luaEmitter:isEmitting())"),
              "true");
    EXPECT_EQ(qvtest::luaResult("ParticleEmitterManager.stopAllParticleEmitters() return tostring(luaEmitter:isEmitting())"),
              "false");
    EXPECT_EQ(qvtest::luaResult("return type(ParticleEmitterManager.nbEmittedParticles())"), "number");
    EXPECT_EQ(qvtest::luaResult("luaEmitter:setVisible(false, true) return tostring(luaEmitter:isVisible())"), "false");
    EXPECT_EQ(qvtest::luaResult("return ParticleEmitter.getPosition(Vector3.new(0, 0, 0))").rfind("error:", 0), 0u);
    qvtest::luaResult("luaEmitter = nil collectgarbage() collectgarbage()");
    EXPECT_FALSE(qvtest::scene()->hasParticleSystem("luaEmitter"));
}

}  // namespace

namespace {

TEST(ParticleEmitters, WiredToOgreFramesAndTheGamePause) {
    auto emitter = manager()->instanciateFromTemplate(addTemplate("sparksWired", "1"), "wiredEmitter");
    emitter->setPosition(Ogre::Vector3(0, 0, 0.5f));
    Ogre::FrameEvent event{0.25f, 0.25f};
    Ogre::Root::getSingleton()._fireFrameStarted(event);
    Ogre::Vector3 velocity = ogreEmitter(emitter)->getDirection() * ogreEmitter(emitter)->getParticleVelocity();
    EXPECT_NEAR(velocity.z, 2.0f, 1e-4);
    EXPECT_NEAR(velocity.y, 5.0f, 1e-4);

    qv::game::gameServices().pauseParticleEmitters();
    EXPECT_FALSE(emitter->particleSystem()->isAttached());
    qv::game::gameServices().resumeParticleEmitters();
    EXPECT_TRUE(emitter->particleSystem()->isAttached());

    qv::core::Statistics statistics;
    manager()->notify(statistics);
    EXPECT_EQ(statistics.child("Identifier").child("sparksWired").value(), 2u);
    EXPECT_GE(statistics.child("Quivrance").child("Particle emitter").value(), 1u);
}

TEST(ParticleEmitters, LuaPlacement) {
    addTemplate("sparksPlaced", "0");
    qvtest::luaResult("placed = ParticleEmitterManager.instanciateFromTemplate('sparksPlaced', 'placedEmitter')");
    struct Case {
        const char* chunk;
        const char* expected;
    };
    const Case cases[] = {
        {"placed:setRotationInWorld3f(0, 2, 0, math.pi / 2) local q = placed:getOrientation()"
         " return string.format('%.3f %.3f %.3f %.3f', q.w, q.x, q.y, q.z)", "0.707 0.000 0.707 0.000"},
        {"placed:setOrientation(Quaternion.new(1, 0, 0, 0)) placed:setUpInWorld(Vector3.new(1, 0, 0)) local q = placed:getOrientation()"
         " return string.format('%.3f %.3f %.3f %.3f', q.w, q.x, q.y, q.z)", "0.707 0.000 0.000 -0.707"},
        {"placed:setOrientation(Quaternion.new(1, 0, 0, 0)) placed:setRightInWorld3f(0, 0, -1) local q = placed:getOrientation()"
         " return string.format('%.3f %.3f %.3f %.3f', q.w, q.x, q.y, q.z)", "0.707 0.000 0.707 0.000"},
        {"placed:startLoop() return tostring(placed:isEmitting())", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(qvtest::luaResult(c.chunk), c.expected) << c.chunk;
    qvtest::luaResult("placed = nil collectgarbage() collectgarbage()");
}

}  // namespace

namespace {

// An emitter tied to a bone: the tag point's motion drives the compensation,
// and the pause hides the system instead of detaching it.
TEST(ParticleEmitters, BoneAttachmentPoint) {
    auto emitter = manager()->instanciateFromTemplate(addTemplate("sparksBone", "1"), "boneEmitter");
    Ogre::TagPoint tagPoint(1, nullptr);
    emitter->setBoneAttachmentPoint(&tagPoint);
    tagPoint.setPosition(0, 0, 1);
    manager()->compensate(0.5f);
    Ogre::Vector3 velocity = ogreEmitter(emitter)->getDirection() * ogreEmitter(emitter)->getParticleVelocity();
    EXPECT_NEAR(velocity.z, 2.0f, 1e-4);

    manager()->pauseAll();
    EXPECT_FALSE(emitter->particleSystem()->getVisible());
    EXPECT_TRUE(emitter->particleSystem()->isAttached());
    manager()->resumeAll();
    EXPECT_TRUE(emitter->particleSystem()->getVisible());
    emitter->setBoneAttachmentPoint(nullptr);
}

}  // namespace

namespace {

// OGRE ends the process on a particle speed that is not finite. A
// compensation that would make one is refused when the template is read; a
// jump too large for a float over one frame leaves the velocity as it was.
TEST(ParticleEmitters, CompensationsOgreCannotHoldAreRefusedAndHugeJumpsSkipped) {
    struct Case {
        const char* text;
        const char* report;  // "" when accepted
    };
    const Case cases[] = {
        {"1e300", "compensation 1e+300 is not within -100 to 100; the template has none"},
        {"-1e38", "compensation -1e+38 is not within -100 to 100; the template has none"},
        {"1e400", "compensation 1.79769e+308 is not within -100 to 100; the template has none"},
        {"-100", ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string id = "sparksAbsurd" + std::to_string(index++);
        testing::internal::CaptureStderr();
        auto emitter = manager()->instanciateFromTemplate(addTemplate(id, c.text), id + "Emitter");
        const std::string report = testing::internal::GetCapturedStderr();
        if (*c.report) {
            EXPECT_EQ(report, "Data error in particle emitter template " + id + ": " + c.report + "\n");
            EXPECT_EQ(emitter->compensation(), 0.0f) << c.text;
        } else {
            EXPECT_EQ(report, "") << c.text;
            EXPECT_EQ(emitter->compensation(), -100.0f);
        }
        // The emitter moves: nothing OGRE cannot hold reaches it.
        emitter->setPosition(Ogre::Vector3(5, 0, 0));
        manager()->compensate(0.01f);
        EXPECT_TRUE(std::isfinite(ogreEmitter(emitter)->getParticleVelocity())) << c.text;
    }

    auto jumper = manager()->instanciateFromTemplate(addTemplate("sparksJumper", "1"), "jumperEmitter");
    jumper->setPosition(Ogre::Vector3(1, 0, 0));
    manager()->compensate(0.1f);
    const Ogre::Real speed = ogreEmitter(jumper)->getParticleVelocity();
    const Ogre::Vector3 direction = ogreEmitter(jumper)->getDirection();
    jumper->setPosition(Ogre::Vector3(1e30f, 0, 0));
    manager()->compensate(0.001f);
    EXPECT_EQ(ogreEmitter(jumper)->getParticleVelocity(), speed);
    EXPECT_EQ(ogreEmitter(jumper)->getDirection(), direction);
}

}  // namespace
