/*
 * Loads particle emitter templates from their XML descriptions, makes emitters from them, and
 * keeps a list of live emitters. That list is stopped, paused, counted and corrected for motion on
 * every frame. A template names an OGRE particle-system template and a compensation.
 * instanciateFromTemplate creates the system and its node, records each OGRE emitter's base speed
 * and direction, and leaves the emitter stopped. frameStarted passes the frame time to compensate,
 * which derives each emitter's velocity from its change of position. release drops the frame
 * listener before handing over to the base release.
 */
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/Checks/ParticleImageCheck.h"
#include "Quivrance/Loader/ParticleQuota.h"
#include "Quivrance/Loader/SceneAttributes.h"
#include "Quivrance/Loader/SceneValues.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DescriptionSource.h"
#include "Quivrance/Resource/Visual/UserObject.h"

#include <Ogre.h>
#include <tinyxml.h>

#include <stdexcept>

namespace qv::resource {

using qv::core::Handle;

namespace {

// The element's text when it exists and its first child is text.
const char* childText(TiXmlElement* parent, const char* name) {
    // A missing parent, a missing element, or an element whose first child is not text (empty, or
    // a nested element) all give null, which callers treat as no value.
    TiXmlElement* element = parent ? parent->FirstChildElement(name) : nullptr;
    TiXmlNode* first = element ? element->FirstChild() : nullptr;
    return first && first->ToText() ? first->Value() : nullptr;
}

void readTemplate(const std::string& where, const std::string& xml, ParticleEmitter::Template& emitterTemplate) {
    TiXmlDocument document;
    qv::core::parseXml(document, xml, where);
    // A root under another name gives null, so the template keeps an empty system name and no
    // compensation.
    TiXmlElement* root = document.FirstChildElement("particleEmitterTemplate");
    if (const char* name = childText(root, "particleEmitterName")) {
        emitterTemplate.setParticleSystemName(name);
        // Load the system's material now so the first emission does not stall.
        if (Ogre::ParticleSystem* system = Ogre::ParticleSystemManager::getSingleton().getTemplate(name)) {
            Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(
                system->getMaterialName(), system->getResourceGroupName());
            if (material) material->load();
        }
    }
    if (const char* text = childText(root, "compensation")) {
        // Only the leading number counts. Out of the range -kMaxCompensation to kMaxCompensation,
        // the error is reported and the template keeps 0, which compensate skips.
        const double compensation = qv::loader::parseLeadingReal(text);
        const double limit = ParticleEmitterManager::kMaxCompensation;
        const std::string problem = qv::loader::realProblem(compensation, -limit, limit);
        if (problem.empty())
            emitterTemplate.setCompensation(static_cast<float>(compensation));
        else
            qv::core::reportDataError(where,
                                      "compensation " + problem + "; the template has none");
    }
}

}  // namespace

ParticleEmitterManager::ParticleEmitterManager()
    : LinkedResourceManager(Figures{"Particle emitter templates", "Particle emitter"}) {
    // This is the scene manager the two-argument instanciateFromTemplate uses.
    mSceneManager = Ogre::Root::getSingleton().getSceneManager("default");
    // From here on, frameStarted runs each frame. mListening makes the destructor remove the
    // listener only if release has not already done so.
    Ogre::Root::getSingleton().addFrameListener(this);
    mListening = true;
}

ParticleEmitterManager::~ParticleEmitterManager() {
    if (mListening && Ogre::Root::getSingletonPtr()) Ogre::Root::getSingleton().removeFrameListener(this);
}

Handle<ParticleEmitter::Template> ParticleEmitterManager::createResource(const std::string& identifier) {
    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    Handle<ParticleEmitter::Template> emitterTemplate(new ParticleEmitter::Template());
    // The template is entered in the table before its description is read.
    table().enter(identifier, emitterTemplate);
    // The description is read only in the XML format; otherwise the template keeps an empty system
    // name and zero compensation.
    if (ArchiveManager::formatOf(ParticleEmitter::kTypeId) == FORMAT_XML) readTemplate(descriptionSource("particle emitter template", identifier, *stream), stream->readAll(),
                     *emitterTemplate);
    return emitterTemplate;
}

Handle<ParticleEmitter> ParticleEmitterManager::instanciateFromTemplate(const std::string& templateIdentifier,
                                                                        const std::string& name) {
    return instanciateFromTemplate(templateIdentifier, name, mSceneManager);
}

Handle<ParticleEmitter> ParticleEmitterManager::instanciateFromTemplate(const std::string& templateIdentifier,
                                                                        const std::string& name,
                                                                        Ogre::SceneManager* sceneManager) {
    // Scene manager names are unique, so a second request for a name returns the existing emitter,
    // even one made from another template.
    if (sceneManager->hasParticleSystem(name)) {
        Ogre::ParticleSystem* existing = sceneManager->getParticleSystem(name);
        ParticleEmitter* emitter = ParticleEmitter::ofParticleSystem(existing);
        // A system made by a .scene file has no emitter to hand out.
        if (!emitter)
            throw std::runtime_error("particle system " + name + " already exists and is not a particle emitter");
        return Handle<ParticleEmitter>(emitter);
    }

    Handle<ParticleEmitter::Template> emitterTemplate = linkTemplate(templateIdentifier);
    Handle<ParticleEmitter> emitter(new ParticleEmitter(emitterTemplate));
    ParticleEmitter& e = *emitter;
    e.mParticleSystem = sceneManager->createParticleSystem(name, emitterTemplate->particleSystemName());
    // The quota limit and the affector check run on the new system before anything reads its
    // emitters.
    qv::loader::limitParticleQuota(*e.mParticleSystem, "particle emitter template " + templateIdentifier);
    qv::loader::leaveOutAffectorsWithoutImage(*e.mParticleSystem, "particle emitter template " + templateIdentifier);
    // This user object is what ofParticleSystem reads back, and what the name check above relies
    // on.
    setEngineUserObject(e.mParticleSystem, EngineUserObject{ParticleEmitter::kTypeId, ParticleEmitter::typeName(), &e});

    // The node sits at the origin under the root with identity orientation, so the first
    // compensation step measures from there.
    e.mNode = sceneManager->getRootSceneNode()->createChildSceneNode(name, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    e.mNode->attachObject(e.mParticleSystem);
    e.mLastPosition = e.mNode->getPosition();

    e.mCompensation = static_cast<float>(emitterTemplate->compensation());
    unsigned short count = e.mParticleSystem->getNumEmitters();
    // The loop delay comes from the first OGRE emitter only; a system with no emitters gets 0.
    e.mLoopDelay = count ? e.mParticleSystem->getEmitter(0)->getRepeatDelay() : 0.0f;
    for (unsigned short i = 0; i < count; ++i) {
        Ogre::ParticleEmitter* ogreEmitter = e.mParticleSystem->getEmitter(i);
        e.mBaseSpeeds.push_back(ogreEmitter->getParticleVelocity());
        // Directions are stored at unit length so that compensate can scale them by the base
        // speed: speed 3 with direction (0,2,0) is kept as (0,1,0) and gives (0,3,0).
        e.mBaseDirections.push_back(ogreEmitter->getDirection().normalisedCopy());
    }

    // New emitters start stopped and empty until a script calls start or startLoop.
    e.stop();
    e.mParticleSystem->clear();
    // Once added, the emitter is reached by compensation and the all-emitter calls until its
    // destructor removes it.
    addEmitter(&e);
    return emitter;
}

void ParticleEmitterManager::pauseAll() {
    for (ParticleEmitter* emitter : mEmitters) {
        Ogre::ParticleSystem* system = emitter->particleSystem();
        if (!system) continue;
        // An emitter tied to a bone is only hidden. One hanging from its own node is detached, but
        // only while that node is its parent. resumeAll reverses each case.
        if (emitter->boneAttachmentPoint())
            system->setVisible(false);
        else if (system->getParentSceneNode() == emitter->node())
            emitter->node()->detachObject(system);
    }
}

void ParticleEmitterManager::resumeAll() {
    for (ParticleEmitter* emitter : mEmitters) {
        Ogre::ParticleSystem* system = emitter->particleSystem();
        if (!system) continue;
        if (emitter->boneAttachmentPoint())
            system->setVisible(true);
        else if (!system->isAttached() && emitter->node())
            emitter->node()->attachObject(system);
    }
}

void ParticleEmitterManager::stopAllParticleEmitters() {
    for (ParticleEmitter* emitter : mEmitters)
        if (emitter->particleSystem()) emitter->stop();
}

std::size_t ParticleEmitterManager::nbEmittedParticles() const {
    std::size_t total = 0;
    for (ParticleEmitter* emitter : mEmitters)
        if (emitter->particleSystem()) total += emitter->particleSystem()->getNumParticles();
    return total;
}

void ParticleEmitterManager::compensate(float dt) {
    // A frame longer than half a second counts as 1/30 s: after a 2 s stall, a move of 1 unit
    // reads as 30 units per second. A zero frame returns before any division.
    if (dt > 0.5f) dt = 1.0f / 30.0f;
    if (dt == 0.0f) return;
    for (ParticleEmitter* emitter : mEmitters) {
        // Emitters without compensation are skipped entirely, and their last position is not
        // updated.
        if (emitter->mCompensation == 0.0f || !emitter->mParticleSystem || !emitter->mNode) continue;
        Ogre::Vector3 position = emitter->compensationPosition();
        // Velocity is displacement over time: a move of (0.1,0,0) in 1/60 s gives (6,0,0).
        emitter->compensate((position - emitter->mLastPosition) / dt);
        emitter->mLastPosition = position;
    }
}

bool ParticleEmitterManager::frameStarted(const Ogre::FrameEvent& event) {
    compensate(event.timeSinceLastFrame);
    // Returning true lets OGRE go on rendering.
    return true;
}

bool ParticleEmitterManager::release() {
    // Clearing mListening stops the destructor from removing the listener a second time.
    if (mListening && Ogre::Root::getSingletonPtr()) Ogre::Root::getSingleton().removeFrameListener(this);
    mListening = false;
    return LinkedResourceManager::release();
}

}  // namespace qv::resource
