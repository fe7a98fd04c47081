#pragma once
// The intro: three company logos and the legal notice, played full screen
// on a thread of their own before the game's first frame.
//
// The intro thread decodes and paces the videos (each video's frames are due
// from the moment it becomes current; the others wait paused). It does not
// draw: OGRE's GL context and render system belong to the main thread, which
// draws the newest frame the intro thread handed over while it goes on with
// the start-up (between its steps and at its resource notifications) and then
// while it waits for the intro's end. The intro thread does not wait for the
// drawing: a frame that falls due before the last one was drawn is decoded
// over it, so a start-up step that holds the main thread loses every frame
// that falls due meanwhile, and when the step ends the frame drawn is the one
// due then, in step with the sound (a step busy for one second drops about a
// second of frames). While the main thread keeps up, every frame of a video
// is shown, its last one included, each for
// its frame duration. The intro thread keeps
// the ordinary scheduling priority: raising a thread above its process needs
// privileges a game does not have.

#include <memory>
#include <string>
#include <vector>

#include "Quivrance/Game/IntroInterface.h"

namespace qv {

class _Intro_Win32_private;

class Intro_Win32 : public game::IntroInterface {
public:
    Intro_Win32();
    ~Intro_Win32() override;

    // Opens the videos and starts the intro thread.
    void start() override;
    // Ends a playing intro and waits for its thread.
    void stop() override;
    // Read by the game manager's thread, which owns OGRE's GL context: a
    // frame the intro thread has ready is presented here (and between the
    // steps of the start-up, which pulse the loading-screen presenters).
    bool isFinished() override;
    void waitUntilFinished() override;

    // The four videos in playing order under videoPath for a window of that
    // size ("4_3" below a ratio of 1.5, else "16_9").
    static std::vector<std::string> videoFiles(const std::string& videoPath, unsigned width, unsigned height);
    // The same below videoPath.
    static std::vector<std::string> videoNames(unsigned width, unsigned height);
    // How many frames were decoded for showing, and how many of them were
    // drawn on the window (tests).
    unsigned framesShown() const;
    unsigned framesPresented() const;

private:
    std::unique_ptr<_Intro_Win32_private> d;
};

}  // namespace qv
