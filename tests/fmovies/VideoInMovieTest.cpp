// A video shown in place of a movie's image: the image draws the video's
// texture from then on, and its own pixels again once the overlay goes.
#include "fmovies/FMoviesTestEnvironment.h"
#include "fmovies/ProbeMovie.h"
#include "video/VideoFixture.h"

#include "tests/support/NullSoundOutput.h"

#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#include "Quivrance/Resource/Video/Video.h"
#include "Platform/Video/VideoDecoder.h"

#include <OGRE/OgreResourceGroupManager.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using fmoviestest::runLua;

namespace {

// This is the colour of the probe movie's 4 x 4 picture, which tiles the stage's bottom-right
// quarter.
const fmoviestest::Rgb kGreen{0, 255, 0};

// Every frame (Y, Cb, Cr) = (41, 240, 110): blue.
qv::core::Handle<qv::resource::Video> playingBlueVideo() {
    // The folder is static, so it is created only once per process even if the function runs
    // again.
    static const std::string folder = qv::test::makeScratchFolder("fmovies-video");
    qv::test::VideoSpec spec;
    spec.codec = "mjpeg";
    spec.framesPerSecond = 50;
    spec.frames.assign(4, qv::test::FlatColour{41, 240, 110});
    qv::test::writeTestVideo(folder + "/blue.bik", spec);
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder, "FileSystem", "General");
    qv::core::Handle<qv::resource::Video> video(new qv::resource::Video("blue.bik"));
    video->getTexture();
    video->play();
    // The video is updated until its decoder has passed frame 2, giving up after 200 tries of 5 ms
    // (about one second); the test checks the frame number afterwards.
    for (int i = 0; i < 200 && video->decoder().frameNumber() < 2; ++i) {
        video->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return video;
}

TEST(VideoInMovie, TheVideoReplacesTheExportedPictureUntilTheOverlayGoes) {
    qvtest::useNullSoundOutput();
    fmoviestest::addMovieFile("probe.swf", fmoviestest::probeMovie());
    fmoviestest::addOverlayTemplate("probe", "probe.swf");
    qv::core::Handle<qv::resource::Video> video = playingBlueVideo();
    ASSERT_GE(video->decoder().frameNumber(), 2u);
    // The handle is exposed to Lua as the global video for the replaceTextureByVideo calls.
    qv::core::luaPushHandle(video, fmoviestest::lua());
    lua_setglobal(fmoviestest::lua(), "video");

    ASSERT_EQ(runLua("movie = FMoviesManager.instanciateFMovieOverlayFromTemplate('probe'); movie:setVisible(true)"),
              "");
    // Pixel (120, 90) lies in the bottom-right quarter of the 160 x 120 stage, where the exported
    // picture fills the shape.
    EXPECT_TRUE(fmoviestest::near(fmoviestest::renderFrame().at(120, 90), kGreen));
    // A name the movie does not export changes nothing.
    ASSERT_EQ(runLua("movie:replaceTextureByVideo('nothing', video)"), "");
    EXPECT_TRUE(fmoviestest::near(fmoviestest::renderFrame().at(120, 90), kGreen));

    ASSERT_EQ(runLua("movie:replaceTextureByVideo('picture', video)"), "");
    const fmoviestest::Rgb shown = fmoviestest::renderFrame().at(120, 90);
    // Low green and high blue show the video's blue frame in place of the picture.
    EXPECT_LT(shown.g, 80) << shown.r << " " << shown.g << " " << shown.b;
    EXPECT_GT(shown.b, 180) << shown.r << " " << shown.g << " " << shown.b;

    // The next overlay of the template shows the picture's own pixels.
    ASSERT_EQ(runLua("movie = nil; collectgarbage()"), "");
    ASSERT_EQ(runLua("movie = FMoviesManager.instanciateFMovieOverlayFromTemplate('probe'); movie:setVisible(true)"),
              "");
    EXPECT_TRUE(fmoviestest::near(fmoviestest::renderFrame().at(120, 90), kGreen));
    // Both globals are cleared so that the overlay and the video are released before the test
    // ends.
    ASSERT_EQ(runLua("movie = nil; video = nil; collectgarbage()"), "");
}

}  // namespace
