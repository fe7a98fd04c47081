#pragma once
// Plays the skeletal animations of one visual's entity: scripts build small
// programs of commands (enable, wait, weight and time blends, Lua actions)
// grouped in sequences and parallel blocks, and the animator runs them over
// the following frames, besides advancing the states enabled in an automatic
// mode.

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"

#include <OgreAnimationState.h>
#include <OgrePrerequisites.h>

#include <cstdint>
#include <deque>
#include <list>
#include <vector>
#include <memory>
#include <string>

namespace qv::resource {

class Visual;

class Animator {
public:
    class Command;

    enum Mode { MANUAL_MODE = 0, AUTO_MODE = 1, LOOP_MODE = 3 };

    explicit Animator(Visual* visual);
    ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    // Runs the queued commands, then advances the active states. An idle
    // animator (nothing queued, nothing pending) only advances its states.
    void update(double dt) {
        if (isIdle())
            advanceStates(mSpeedFactor * dt);
        else
            runAndAdvance(dt);
    }
    // Nothing queued or pending: an update only advances the active states
    // by the speed factor times the step.
    bool isIdle() const { return mQueue.empty() && mKilled.empty() && !mPaused && !mOrphaned; }
    // Paused or orphaned: an update does nothing.
    bool isInert() const { return mPaused || mOrphaned; }

    // Counts every change of what any animator's update would do, besides
    // running its commands: its queue filling or emptying, its active
    // states while idle, pause, speed, orphaning, animators coming and
    // going. The visual manager's flat walk is rebuilt when it moved.
    static std::uint64_t scheduleVersion() { return sScheduleVersion; }
    static void scheduleChanged() { ++sScheduleVersion; }

    void beginSequence();
    void beginParallel();
    // Closes the innermost open block; false when none is open.
    bool endBlock();
    bool hasOpenBlock() const { return !mOpenBlocks.empty(); }

    // Commands are added to the innermost open block; they return false when
    // no block is open. An unknown animation adds nothing (and returns true).
    bool enable(const std::string& animation, int mode);
    bool disable(const std::string& animation);
    bool setWeight(const std::string& animation, double target, double duration);
    bool setTimePosition(const std::string& animation, double target, double duration);
    bool wait(double duration);
    // Pops the value on top of L into a registry reference run later on the
    // main Lua state.
    bool action(lua_State* L);

    // Drops the active states that the entity no longer has (its animation
    // sources changed).
    void forgetMissingStates();
    // Drops the clamped active states that reached their end.
    void dropEndedStates();

    void rush(double total);
    void kill();
    void pause() {
        mPaused = true;
        scheduleChanged();
    }
    void resume() {
        mPaused = false;
        scheduleChanged();
    }
    bool isPaused() const { return mPaused; }
    double speedFactor() const { return mSpeedFactor; }
    void setSpeedFactor(double factor) {
        mSpeedFactor = factor;
        scheduleChanged();
    }

    double durationOf(const std::string& animation) const;
    double getWeight(const std::string& animation) const;
    double getTimePosition(const std::string& animation) const;
    bool hasEnded(const std::string& animation) const;
    bool getEnabled(const std::string& animation) const;

    void maskBone(const std::string& animation, const std::string& bone);
    void unmaskBone(const std::string& animation, const std::string& bone);
    void maskAllBones(const std::string& animation);
    void unmaskAllBones(const std::string& animation);

    size_t queuedCommandCount() const { return mQueue.size(); }
    // The enabled looping or clamped states advanced each update, in the
    // order they were enabled.
    using ActiveStates = std::vector<Ogre::AnimationState*>;
    const ActiveStates& activeStates() const { return mActiveStates; }
    Visual* visual() const { return mVisual; }

    // Set while update runs; the visual then hands the animator to the visual
    // manager instead of deleting it (an action may drop the last handle).
    bool isUpdating() const { return mUpdating; }
    // The visual is gone: every further step of the running update stops.
    void orphan();
    bool isOrphaned() const { return mOrphaned; }
    // The running update must stop at once: the visual is gone, or a Lua
    // action killed the program it is part of.
    bool isStopping() const { return mOrphaned || !mKilled.empty(); }

    // What a Lua value of the animator holds: it reads null once the
    // animator's visual is destroyed.
    struct Token {
        Animator* animator;
    };
    std::weak_ptr<Token> token() const { return mToken; }

    static void registerLuaClass();

private:
    Ogre::AnimationState* findState(const std::string& animation) const;
    void setBlendMaskEntry(const std::string& animation, const std::string& bone, float weight);
    void resetBlendMask(const std::string& animation, float weight);
    bool addCommand(Command* command);
    void runAndAdvance(double dt);
    // Adds the time to every active state, dropping those that ended (a
    // looping state never ends: no need to ask). Inline: every visual runs
    // it every frame.
    void advanceStates(double time) {
        const Ogre::Real step = Ogre::Real(time);
        auto kept = mActiveStates.begin();
        for (Ogre::AnimationState* state : mActiveStates) {
            state->addTime(step);
            if (state->getLoop() || !state->hasEnded())
                *kept++ = state;
        }
        if (kept != mActiveStates.end()) {
            mActiveStates.erase(kept, mActiveStates.end());
            scheduleChanged();
        }
    }
    static inline std::uint64_t sScheduleVersion = 0;

    Visual* mVisual;
    std::deque<Command*> mOpenBlocks;
    std::list<Command*> mQueue;
    ActiveStates mActiveStates;
    bool mPaused = false;
    double mSpeedFactor = 1.0;
    bool mUpdating = false;
    bool mOrphaned = false;
    // The commands a kill() from inside update took out of the queue: the
    // running one is among them, so they are deleted once the update is over.
    std::list<Command*> mKilled;
    std::shared_ptr<Token> mToken;
};

// Pushes a Lua value of the animator (nil for null); it takes no reference.
void luaPushAnimator(lua_State* L, Animator* animator);

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Animator, "class qv::resource::Animator")
