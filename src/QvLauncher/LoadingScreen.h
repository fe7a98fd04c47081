#pragma once
// The loading screen: a looping video in the lower right part of the window
// and a still image on the left, shown while the game resets or loads.

#include <memory>
#include <string>

#include "Quivrance/Game/LoadingManager.h"

namespace qv {

// Where the video and the image go for a reference size W x H and a video
// of videoWidth x videoHeight pixels.
struct LoadingLayout {
    bool wide = false;  // 16:9, else 4:3
    float videoX = 0, videoY = 0;  // fractions of W and H, y from the top
    float videoXScale = 1, videoYScale = 1;
    float imageX = 0, imageY = 0, imageWidth = 0, imageHeight = 0;  // window fractions, y from the bottom

    static LoadingLayout forSize(float width, float height, int videoWidth, int videoHeight);
};

class _LoadingScreen_private;

class LoadingManagerImpl_Win32 : public game::LoadingManagerImplInterface {
public:
    // A second instance fails the engine's assertion.
    LoadingManagerImpl_Win32();
    ~LoadingManagerImpl_Win32() override;

    void start(const std::string& name) override;
    void stop() override;
    // Called every frame by the main loop, which owns OGRE's GL context: the
    // frame the loading thread decoded last is presented here, as it is
    // between the steps of long work on that thread (a reset, package links).
    bool isPlaying() override;
    void setViewport(float x, float y, float width, float height) override;

    // The files of the layout under the configured folders; the video's
    // name below its folder.
    static std::string videoFile(const std::string& videoPath, bool wide);
    static std::string videoName(bool wide);
    static std::string imageFile(const std::string& imagePath, bool wide);

    // Frames the loading thread decoded since start, and frames drawn on the
    // window since the screen was made (tests).
    unsigned framesDecoded() const;
    unsigned framesPresented() const;
    bool hasVideo() const;
    const LoadingLayout& layout() const;

private:
    static void presentFromLongWork();

    std::unique_ptr<_LoadingScreen_private> d;
};

}  // namespace qv
