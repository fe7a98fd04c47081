#include "Quivrance/Resource/Visual/AnimatorSchedule.h"

#include "Quivrance/Resource/Visual/Animator.h"

#include <OgreAnimationState.h>

#include <algorithm>

namespace qv::resource {

void AnimatorSchedule::rebuild(const std::vector<Animator*>& animators) {
    mSteps.clear();
    for (std::size_t i = 0; i < animators.size(); ++i) {
        const Animator* animator = animators[i];
        // A paused or orphaned animator's update does nothing.
        if (!animator || animator->isInert())
            continue;
        const auto index = static_cast<std::uint32_t>(i);
        if (!animator->isIdle()) {
            mSteps.push_back(Step{nullptr, 0.0, index});
            continue;
        }
        for (Ogre::AnimationState* state : animator->activeStates())
            mSteps.push_back(Step{state, animator->speedFactor(), index});
    }
    mBuiltAt = Animator::scheduleVersion();
    mBuilt = true;
}

std::size_t AnimatorSchedule::run(const std::vector<Animator*>& animators, double t) {
    if (!mBuilt || mBuiltAt != Animator::scheduleVersion())
        rebuild(animators);
    std::uint64_t version = mBuiltAt;
    for (const Step& step : mSteps) {
        if (Ogre::AnimationState* state = step.state) {
            // The time an idle animator's update would add.
            state->addTime(Ogre::Real(step.speed * t));
            // A clamped state leaves its animator's list at its end (the
            // list then changes: the next frame rebuilds).
            // That changes no other step of this frame.
            if (!state->getLoop() && state->hasEnded()) {
                animators[step.animator]->dropEndedStates();
                version = Animator::scheduleVersion();
            }
            continue;
        }
        animators[step.animator]->update(t);
        // What ran may have destroyed, created or changed any animator (a
        // Lua action): the steps after this one may point at stale states.
        if (Animator::scheduleVersion() != version)
            return step.animator + 1;
    }
    return animators.size();
}

std::size_t AnimatorSchedule::stateSteps() const {
    return std::size_t(std::count_if(mSteps.begin(), mSteps.end(), [](const Step& s) { return s.state != nullptr; }));
}

std::size_t AnimatorSchedule::animatorSteps() const { return mSteps.size() - stateSteps(); }

}  // namespace qv::resource
