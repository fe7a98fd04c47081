#pragma once
// Links particle emitter templates by identifier (resource type 15
// "ParticleEmitter"), makes emitters from them, keeps the live emitters and
// corrects their particles' start velocity for the emitters' motion every
// frame. Emitters are hidden or detached while the game is paused.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Resource/LinkedResourceManager.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"

#include <OgreFrameListener.h>

#include <list>
#include <string>

namespace Ogre {
class SceneManager;
}

namespace qv::resource {

class ParticleEmitterManager : public LinkedResourceManager<ParticleEmitterManager, ParticleEmitter::Template>,
                               public Ogre::FrameListener {
public:
    // A template's compensation is a share of the emitter's own velocity
    // (0 none, 1 all of it); one beyond this is refused when the template
    // is read, since the particles' start speed would pass a float's range.
    static constexpr double kMaxCompensation = 100;

    ParticleEmitterManager();
    ~ParticleEmitterManager() override;

    // Links the template when needed and returns it; the description is read
    // only on the first request.
    qv::core::Handle<ParticleEmitter::Template> linkTemplate(const std::string& identifier) {
        return getOrLink(identifier);
    }
    // Templates that live emitters still hold stay linked.
    void unlinkAll() { unlinkUnreferenced(); }

    // A new emitter named `name` in the scene manager "default", made from
    // the template; when a particle system of that name exists already, its
    // emitter is returned instead.
    qv::core::Handle<ParticleEmitter> instanciateFromTemplate(const std::string& templateIdentifier,
                                                              const std::string& name);
    // The same in another scene manager (cut-scenes use the overlay scene).
    qv::core::Handle<ParticleEmitter> instanciateFromTemplate(const std::string& templateIdentifier,
                                                              const std::string& name,
                                                              Ogre::SceneManager* sceneManager);

    // Game pause and resume.
    void pauseAll();
    void resumeAll();
    void stopAllParticleEmitters();
    // Live particles of every emitter's particle system.
    std::size_t nbEmittedParticles() const;
    const std::list<ParticleEmitter*>& emitters() const { return mEmitters; }

    // The compensation step of one frame of dt seconds (frameStarted's body).
    void compensate(float dt);

    bool frameStarted(const Ogre::FrameEvent& event) override;

    // Stops listening to frames, then unlinks every template; live emitters stay.
    bool release() override;

    static void registerLuaClass();
    // Resource type 15 "ParticleEmitter" (no get: its resources are templates).
    static ResourceType resourceType() { return registryOperations(TypeIds::ParticleEmitter, false); }

private:
    friend class ParticleEmitter;
    void addEmitter(ParticleEmitter* emitter) { mEmitters.push_back(emitter); }
    void removeEmitter(ParticleEmitter* emitter) { mEmitters.remove(emitter); }
    qv::core::Handle<ParticleEmitter::Template> createResource(const std::string& identifier) override;

    Ogre::SceneManager* mSceneManager = nullptr;
    std::list<ParticleEmitter*> mEmitters;  // plain pointers: emitters add and remove themselves
    bool mListening = false;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::ParticleEmitterManager, "class qv::resource::ParticleEmitterManager")
