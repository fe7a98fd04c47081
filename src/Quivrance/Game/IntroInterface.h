#pragma once

namespace qv::game {

// The intro player as the game manager sees it: started before the first
// frame when `playIntro` is true, waited for, and stopped by an exit.
class IntroInterface {
public:
    virtual ~IntroInterface() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isFinished() = 0;
    // Blocks, without using the processor, until the intro has finished
    // (at once after stop).
    virtual void waitUntilFinished() = 0;
};

}  // namespace qv::game
