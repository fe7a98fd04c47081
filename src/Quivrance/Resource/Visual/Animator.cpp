/*
 * Runs the animator's command programs each frame. Scripts open blocks with beginSequence or
 * beginParallel and add commands to the innermost open block; endBlock nests a closed block into
 * its parent or, at the outermost level, appends it to the queue. runAndAdvance starts, updates
 * and ends the front queued command until one is unfinished, then advances the states that
 * EnableCommand registered in an automatic mode. Commands find their OGRE states again by name at
 * each use, and every step checks isStopping, so orphaning or a kill from a Lua action ends the
 * update at once.
 */
#include "Quivrance/Resource/Visual/Animator.h"

#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Resource/Visual/Visual.h"

#include <Ogre.h>

#include <algorithm>

namespace qv::resource {

// ---------------------------------------------------------------- commands

class Animator::Command {
public:
    // A command is started once, updated each step until update returns true, then ended; the base
    // update finishes at once, so a command overriding only start or end acts within a single
    // step.
    virtual ~Command() = default;
    virtual void start() { started = true; }
    virtual bool update(double dt) { return true; }
    virtual void end() {}
    virtual void add(Command* child) {}
    // Stretches or squeezes what is left of the command to d seconds.
    virtual void setDuration(double d) {}
    // The seconds the command still has to run (0 for instant commands).
    virtual double duration() const { return 0; }

    // Set by start; blocks and the queue test it so start runs only once even when a command spans
    // frames.
    bool started = false;
};

namespace {

using Command = Animator::Command;
// SequenceCommand substitutes this for any step over half a second: a 2 s hitch advances its front
// child by about 0.033 s.
constexpr double kFrameCap = 1.0 / 30.0;

// A command's animation state, found again by name at each use: a bank change
// may remove the state from the entity while the command waits in a queue.
class StateRef {
public:
    StateRef(Ogre::AnimationStateSet* set, const std::string& name) : mSet(set), mName(name) {}
    // Null once the set no longer has the name; each command then skips its effect.
    Ogre::AnimationState* get() const {
        return mSet->hasAnimationState(mName) ? mSet->getAnimationState(mName) : nullptr;
    }

private:
    Ogre::AnimationStateSet* mSet;
    std::string mName;
};

// Blocks run their children; they stop at once when the animator's visual
// went away during a child's step (a Lua action may destroy it).
class BlockCommand : public Command {
public:
    explicit BlockCommand(const Animator& animator) : mAnimator(animator) {}
    // A block owns its children, so those not yet finished are deleted with it; this is how kill
    // and the destructor free nested programs.
    ~BlockCommand() override {
        for (Command* child : children) delete child;
    }
    void add(Command* child) override { children.push_back(child); }

    std::list<Command*> children;

protected:
    // True once the animator is orphaned or a kill moved commands into its killed list.
    bool stopped() const { return mAnimator.isStopping(); }

private:
    const Animator& mAnimator;
};

class SequenceCommand : public BlockCommand {
public:
    using BlockCommand::BlockCommand;

    bool update(double dt) override {
        if (dt > 0.5) dt = kFrameCap;
        while (!children.empty()) {
            Command* child = children.front();
            if (!child->started) child->start();
            // Tested after every call into a child, since start, update or end may run a Lua
            // action that destroys the visual or kills the program; returning false leaves the
            // remaining children untouched.
            if (stopped()) return false;
            bool done = child->update(dt);
            if (stopped()) return false;
            // An unfinished child holds back the rest; the next update resumes it with the next
            // step.
            if (!done) return false;
            child->end();
            if (stopped()) return false;
            // Finished children leave the list and are deleted, so the children and duration()
            // count only what is left.
            children.pop_front();
            delete child;
        }
        return true;
    }

    // The children run one after the other.
    double duration() const override {
        double sum = 0;
        for (Command* child : children) sum += child->duration();
        return sum;
    }
    void setDuration(double d) override {
        // Each child keeps its share: children of 1 s and 3 s set to 2 s become 0.5 s and 1.5 s; a
        // total of zero divides by 1, leaving every child at 0.
        const double b = duration() == 0 ? 1 : duration();
        for (Command* child : children) child->setDuration(child->duration() * d / b);
    }
};

class ParallelCommand : public BlockCommand {
public:
    using BlockCommand::BlockCommand;

    bool update(double dt) override {
        // Every unfinished child gets the same step; finished ones are ended, erased and deleted
        // in place while the iterator moves on.
        for (auto it = children.begin(); it != children.end();) {
            Command* child = *it;
            if (!child->started) child->start();
            if (stopped()) return false;
            bool done = child->update(dt);
            if (stopped()) return false;
            if (done) {
                child->end();
                if (stopped()) return false;
                it = children.erase(it);
                delete child;
            } else {
                ++it;
            }
        }
        // The block finishes only when no child is left.
        return children.empty();
    }

    // The children run side by side: the longest sets the pace, and each
    // keeps its share of it.
    double duration() const override {
        double longest = 0;
        for (Command* child : children) longest = std::max(longest, child->duration());
        return longest;
    }
    void setDuration(double d) override {
        // Scaled against the longest child: children of 1 s and 3 s set to 6 s become 2 s and 6 s.
        const double b = duration() == 0 ? 1 : duration();
        for (Command* child : children) child->setDuration(child->duration() * d / b);
    }
};

class EnableCommand : public Command {
public:
    EnableCommand(Animator::ActiveStates& active, StateRef state, int mode)
        : mActive(active), mState(std::move(state)), mMode(mode) {}

    void start() override {
        started = true;
        Ogre::AnimationState* state = mState.get();
        if (!state) return;
        state->setEnabled(true);
        // Only LOOP_MODE loops; AUTO_MODE leaves the state clamped at its end.
        state->setLoop(mMode == Animator::LOOP_MODE);
        // Bit 1 is set in both AUTO_MODE and LOOP_MODE, so either registers the state once for
        // per-update advancing; MANUAL_MODE only enables it, and its time changes only through
        // time-position blends.
        if ((mMode & 1) && std::find(mActive.begin(), mActive.end(), state) == mActive.end())
            mActive.push_back(state);
    }

private:
    Animator::ActiveStates& mActive;
    StateRef mState;
    int mMode;
};

class DisableCommand : public Command {
public:
    DisableCommand(Animator::ActiveStates& active, StateRef state)
        : mActive(active), mState(std::move(state)) {}

    // Acts in end: the inherited update finishes at once, so the state is disabled and dropped
    // from the active list in the step it starts.
    void end() override {
        Ogre::AnimationState* state = mState.get();
        if (!state) return;
        state->setEnabled(false);
        mActive.erase(std::remove(mActive.begin(), mActive.end(), state), mActive.end());
    }

private:
    Animator::ActiveStates& mActive;
    StateRef mState;
};

class WaitCommand : public Command {
public:
    explicit WaitCommand(double duration) : mDuration(duration) {}

    void start() override {
        started = true;
        mElapsed = 0;
    }
    bool update(double dt) override {
        mElapsed += dt;
        // Done on the step that reaches the duration: a 1 s wait stepped by 0.4 s ends on the
        // third update, at 1.2 s.
        return mElapsed >= mDuration;
    }
    void setDuration(double d) override {
        // The count restarts, so the new duration is measured from now, matching duration()
        // reporting the time left.
        mDuration = d;
        mElapsed = 0;
    }
    double duration() const override { return std::max(0.0, mDuration - mElapsed); }

private:
    double mDuration;
    double mElapsed = 0;
};

// A linear blend of one property of a state from its value at the start to
// a target; the target is set exactly at the end.
class BlendCommand : public Command {
public:
    BlendCommand(StateRef state, double target, double duration)
        : mState(std::move(state)), mTarget(target), mDuration(duration) {}

    void start() override {
        started = true;
        // The blend starts from the value when the command starts, not when it was built, so
        // earlier commands in a sequence take effect first.
        mStartValue = get();
        mElapsed = 0;
    }
    bool update(double dt) override {
        mElapsed += dt;
        if (mElapsed < mDuration) {
            // f is the elapsed fraction: a weight blend from 0 to 1 over 2 s reads 0.25 after 0.5
            // s; a zero duration skips straight to true and end sets the target.
            double f = mElapsed / mDuration;
            set((1 - f) * mStartValue + f * mTarget);
            return false;
        }
        return true;
    }
    void end() override { set(mTarget); }
    // The blend goes on from where it stands.
    void setDuration(double d) override {
        // Re-anchored at the current value, so the rest of the blend runs linearly from here over
        // d seconds.
        mStartValue = get();
        mDuration = d;
        mElapsed = 0;
    }
    double duration() const override { return std::max(0.0, mDuration - mElapsed); }

protected:
    virtual double get() const = 0;
    virtual void set(double value) = 0;
    StateRef mState;

private:
    double mTarget;
    double mDuration;
    double mStartValue = 0;
    double mElapsed = 0;
};

class WeightCommand : public BlendCommand {
public:
    using BlendCommand::BlendCommand;

protected:
    // A missing state reads as 0 and setting it does nothing.
    double get() const override {
        Ogre::AnimationState* state = mState.get();
        return state ? state->getWeight() : 0.0;
    }
    void set(double value) override {
        if (Ogre::AnimationState* state = mState.get()) state->setWeight(Ogre::Real(value));
    }
};

class TimePositionCommand : public BlendCommand {
public:
    using BlendCommand::BlendCommand;

protected:
    double get() const override {
        Ogre::AnimationState* state = mState.get();
        return state ? state->getTimePosition() : 0.0;
    }
    void set(double value) override {
        if (Ogre::AnimationState* state = mState.get()) state->setTimePosition(Ogre::Real(value));
    }
};

class ActionCommand : public Command {
public:
    ActionCommand(lua_State* L, int reference) : mState(L), mReference(reference) {}
    ~ActionCommand() override {
        // The registry reference is released only while the Lua manager and its main state still
        // exist.
        if (auto* manager = qv::core::LuaManager::peekInstance()) {
            if (manager->getMainState()) luaL_unref(manager->getMainState(), LUA_REGISTRYINDEX, mReference);
        }
    }

    void start() override {
        started = true;
        // Pushes the referenced value from the main state's registry and calls it with no
        // arguments and no results.
        lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
        lua_rawgeti(L, LUA_REGISTRYINDEX, mReference);
        // A failing action is reported and the animation goes on.
        if (lua_pcall(L, 0, 0, 0) != 0) qv::core::reportScriptErrorOnTop(L, "an animation action");
    }

private:
    lua_State* mState;
    int mReference;
};

}  // namespace

// ---------------------------------------------------------------- animator

Animator::Animator(Visual* visual) : mVisual(visual), mToken(std::make_shared<Token>(Token{this})) {}

Animator::~Animator() {
    // An animator going away changes the visual manager's flat walk.
    scheduleChanged();
    // Lua values holding the token read null from now on.
    mToken->animator = nullptr;
    // Open blocks are not yet part of their parent, so each is deleted in turn; closed children go
    // with their block.
    while (!mOpenBlocks.empty()) {
        delete mOpenBlocks.back();
        mOpenBlocks.pop_back();
    }
    for (Command* command : mQueue) delete command;
    mQueue.clear();
    for (Command* command : mKilled) delete command;
    mKilled.clear();
    mActiveStates.clear();
}

void Animator::orphan() {
    // The queue is kept for the destructor; only the running update is told to stop.
    mOrphaned = true;
    scheduleChanged();
    mToken->animator = nullptr;
    mVisual = nullptr;
}

void Animator::runAndAdvance(double dt) {
    // An inert animator skips both the commands and the state advance.
    if (mPaused || mOrphaned) return;
    mUpdating = true;
    // Commands and states share the scaled step: at speed 2, a 16 ms frame advances both by 32 ms.
    double a = mSpeedFactor * dt;
    const bool hadCommands = !mQueue.empty();
    // As in a sequence, only the front command runs, and the queue moves on only when it finishes
    // within this step.
    while (!mQueue.empty()) {
        Command* command = mQueue.front();
        if (!command->started) command->start();
        if (isStopping()) break;
        bool done = command->update(a);
        if (isStopping() || !done) break;
        command->end();
        if (isStopping()) break;
        mQueue.pop_front();
        delete command;
    }
    // An action may orphan the animator mid-update; its states are then left as they are.
    if (!mOrphaned) advanceStates(a);
    mUpdating = false;
    // Deleted only now, since the command that called kill may have been running.
    for (Command* command : mKilled) delete command;
    mKilled.clear();
    // Idle from now on: the flat walk takes over its states.
    if (hadCommands && mQueue.empty()) scheduleChanged();
}

void Animator::beginSequence() { mOpenBlocks.push_back(new SequenceCommand(*this)); }
void Animator::beginParallel() { mOpenBlocks.push_back(new ParallelCommand(*this)); }

bool Animator::endBlock() {
    if (mOpenBlocks.empty()) return false;
    Command* block = mOpenBlocks.back();
    mOpenBlocks.pop_back();
    if (!mOpenBlocks.empty()) {
        mOpenBlocks.back()->add(block);
    } else {
        // Only a closed outermost block runs; nested ones wait inside their parent.
        mQueue.push_back(block);
        scheduleChanged();
    }
    return true;
}

bool Animator::addCommand(Command* command) {
    if (mOpenBlocks.empty()) {
        // Without an open block the command is deleted, so the caller never keeps ownership.
        delete command;
        return false;
    }
    mOpenBlocks.back()->add(command);
    return true;
}

Ogre::AnimationState* Animator::findState(const std::string& animation) const {
    if (!mVisual || !mVisual->entity()) return nullptr;
    Ogre::AnimationStateSet* states = mVisual->entity()->getAllAnimationStates();
    if (!states || !states->hasAnimationState(animation)) return nullptr;
    return states->getAnimationState(animation);
}

bool Animator::enable(const std::string& animation, int mode) {
    if (mOpenBlocks.empty()) return false;
    // The state is looked up here only to decide whether to add anything; the command keeps the
    // set and name and finds the state again when it runs.
    if (findState(animation)) addCommand(new EnableCommand(mActiveStates, StateRef(mVisual->entity()->getAllAnimationStates(), animation), mode));
    return true;
}

bool Animator::disable(const std::string& animation) {
    if (mOpenBlocks.empty()) return false;
    if (findState(animation)) addCommand(new DisableCommand(mActiveStates, StateRef(mVisual->entity()->getAllAnimationStates(), animation)));
    return true;
}

bool Animator::setWeight(const std::string& animation, double target, double duration) {
    if (mOpenBlocks.empty()) return false;
    if (findState(animation)) addCommand(new WeightCommand(StateRef(mVisual->entity()->getAllAnimationStates(), animation), target, duration));
    return true;
}

bool Animator::setTimePosition(const std::string& animation, double target, double duration) {
    if (mOpenBlocks.empty()) return false;
    if (findState(animation))
        addCommand(new TimePositionCommand(StateRef(mVisual->entity()->getAllAnimationStates(), animation), target, duration));
    return true;
}

bool Animator::wait(double duration) { return addCommand(new WaitCommand(duration)); }

bool Animator::action(lua_State* L) {
    if (mOpenBlocks.empty()) return false;
    // A nil is popped and accepted as doing nothing, so no registry reference is taken for it.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return true;
    }
    // luaL_ref pops the value; the action command's destructor releases the reference, whether or
    // not it ran.
    int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    return addCommand(new ActionCommand(L, reference));
}

void Animator::forgetMissingStates() {
    Ogre::AnimationStateSet* states = mVisual && mVisual->entity() ? mVisual->entity()->getAllAnimationStates() : nullptr;
    // Compared by pointer against the entity's current states: any state not found, or every one
    // when there is no entity, is dropped.
    auto missing = std::remove_if(mActiveStates.begin(), mActiveStates.end(), [&](Ogre::AnimationState* state) {
        if (!states) return true;
        for (const auto& entry : states->getAnimationStates())
            if (entry.second == state) return false;
        return true;
    });
    mActiveStates.erase(missing, mActiveStates.end());
    scheduleChanged();
}

void Animator::dropEndedStates() {
    // Looping states are kept, as they never end.
    mActiveStates.erase(std::remove_if(mActiveStates.begin(), mActiveStates.end(),
                                       [](Ogre::AnimationState* state) { return !state->getLoop() && state->hasEnded(); }),
                        mActiveStates.end());
    scheduleChanged();
}

// The queued blocks run one after the other: what is left of them is spread
// over total seconds, each keeping its share.
void Animator::rush(double total) {
    double sum = 0;
    for (Command* command : mQueue) sum += command->duration();
    // Blocks of 2 s and 6 s rushed to 4 s become 1 s and 3 s; when all are instant the divisor 1
    // leaves them at zero.
    double b = sum == 0 ? 1 : sum;
    for (Command* command : mQueue) command->setDuration(command->duration() * total / b);
}

void Animator::kill() {
    // Emptying a non-empty queue changes what an update does.
    if (!mQueue.empty()) scheduleChanged();
    // A Lua action may kill the program that is running it: the commands
    // queued now leave the queue at once (a program the action ends after
    // the kill runs from the next update) and are deleted once the update
    // is over, the running one being among them.
    if (mUpdating) {
        // splice moves the nodes without copying, emptying the queue and making isStopping true
        // for the rest of the update.
        mKilled.splice(mKilled.end(), mQueue);
        return;
    }
    // Outside an update nothing is running, so the queue is deleted at once.
    for (Command* command : mQueue) delete command;
    mQueue.clear();
}

double Animator::durationOf(const std::string& animation) const {
    Ogre::AnimationState* state = findState(animation);
    // An unknown animation reads as zero length; hasEnded reads it as ended and getEnabled as
    // disabled.
    return state ? state->getLength() : 0.0;
}

double Animator::getWeight(const std::string& animation) const {
    Ogre::AnimationState* state = findState(animation);
    return state ? state->getWeight() : 0.0;
}

double Animator::getTimePosition(const std::string& animation) const {
    Ogre::AnimationState* state = findState(animation);
    return state ? state->getTimePosition() : 0.0;
}

bool Animator::hasEnded(const std::string& animation) const {
    Ogre::AnimationState* state = findState(animation);
    return state ? state->hasEnded() : true;
}

bool Animator::getEnabled(const std::string& animation) const {
    Ogre::AnimationState* state = findState(animation);
    return state && state->getEnabled();
}

void Animator::setBlendMaskEntry(const std::string& animation, const std::string& bone, float weight) {
    Ogre::AnimationState* state = findState(animation);
    Ogre::Entity* entity = mVisual ? mVisual->entity() : nullptr;
    if (!state || !entity || !entity->hasSkeleton()) return;
    Ogre::SkeletonInstance* skeleton = entity->getSkeleton();
    if (!skeleton->hasBone(bone)) return;
    // The mask is created on first use with every bone at full weight, so masking one bone leaves
    // the others unchanged.
    if (!state->hasBlendMask()) state->createBlendMask(skeleton->getNumBones(), 1.0f);
    // Entries are indexed by the bone's handle in this entity's skeleton instance.
    state->setBlendMaskEntry(skeleton->getBone(bone)->getHandle(), weight);
}

void Animator::resetBlendMask(const std::string& animation, float weight) {
    Ogre::AnimationState* state = findState(animation);
    Ogre::Entity* entity = mVisual ? mVisual->entity() : nullptr;
    if (!state || !entity || !entity->hasSkeleton()) return;
    // Any old mask is replaced so every bone gets the same weight.
    if (state->hasBlendMask()) state->destroyBlendMask();
    state->createBlendMask(entity->getSkeleton()->getNumBones(), weight);
}

// Weight 0 leaves the bone out of this animation; weight 1 gives it full influence.
void Animator::maskBone(const std::string& animation, const std::string& bone) { setBlendMaskEntry(animation, bone, 0.0f); }
void Animator::unmaskBone(const std::string& animation, const std::string& bone) { setBlendMaskEntry(animation, bone, 1.0f); }
void Animator::maskAllBones(const std::string& animation) { resetBlendMask(animation, 0.0f); }
void Animator::unmaskAllBones(const std::string& animation) { resetBlendMask(animation, 1.0f); }

}  // namespace qv::resource
