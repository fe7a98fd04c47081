#pragma once
// The frame's walk over every animator, flattened. The states of idle
// animators (nothing queued, not paused) lie in one array advanced in one
// loop; an animator with commands to run keeps its place in creation order
// as one step that runs its update. The array is rebuilt only after some
// animator changed what it advances (Animator::scheduleVersion), so a frame
// in which nothing starts or ends touches only the states themselves.

#include <OgrePrerequisites.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::resource {

class Animator;

class AnimatorSchedule {
public:
    // Advances the animators as update(t) on each non-null one in order
    // would. The animators' updates may change the list (null entries,
    // appended ones) and everything else: the walk then stops, and the
    // result is the index in `animators` from which the caller goes on one
    // by one; animators.size() when every animator was done.
    std::size_t run(const std::vector<Animator*>& animators, double t);

    // Steps of the last build, for the tests: states and animator runs.
    std::size_t stateSteps() const;
    std::size_t animatorSteps() const;

private:
    struct Step {
        // Null: run the animator's own update.
        Ogre::AnimationState* state;
        double speed;
        std::uint32_t animator;  // index in the animator list
    };
    void rebuild(const std::vector<Animator*>& animators);

    std::vector<Step> mSteps;
    std::uint64_t mBuiltAt = 0;
    bool mBuilt = false;
};

}  // namespace qv::resource
