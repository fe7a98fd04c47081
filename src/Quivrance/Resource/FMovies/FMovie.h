#pragma once
// The engine's handle on one playing movie: its movie view, and what scripts
// do with it (ActionScript variables and arrays, calls of its functions,
// mouse and key input, visibility, restart, pausing, background alpha, and
// videos shown in place of its images). FMovieOverlay is the one kind of
// movie there is. A movie whose file could not be loaded has no view: it
// draws nothing and every operation answers its default.

#include <string>
#include <unordered_map>
#include <vector>

#include "Gmv/Kernel/GPtr.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"

class GImage;
class GImageInfoBaseImpl;
class GMvMovieRoot;
struct GMvValue;

namespace qv::resource {

class Video;

class FMovie : public qv::core::ReferenceCounted<FMovie>, public ResourceAlloc {
public:
    ~FMovie() override = 0;

    GMvMovieRoot* view() const { return mView.GetPtr(); }

    bool setVariableBoolean(const std::string& path, bool value);
    bool getVariableBoolean(const std::string& path);
    bool setVariableDouble(const std::string& path, double value);
    double getVariableDouble(const std::string& path);
    bool setVariableString(const std::string& path, const std::string& value);
    std::string getVariableString(const std::string& path);

    // Array elements: a path without an array (or with an empty one) gets one
    // element written at index; an index past the array's end is refused.
    bool setVariableArrayBoolean(const std::string& path, int index, bool value);
    bool getVariableArrayBoolean(const std::string& path, int index);
    bool setVariableArrayDouble(const std::string& path, int index, double value);
    // 1.0 when nothing was read.
    double getVariableArrayDouble(const std::string& path, int index);
    bool setVariableArrayString(const std::string& path, int index, const std::string& value);
    std::string getVariableArrayString(const std::string& path, int index);
    bool setVariableArraySize(const std::string& path, int size);
    int getVariableArraySize(const std::string& path);

    // Calls an ActionScript function with the argument text cut into string
    // arguments at every ',', TAB and CR; the result as text, "" on failure.
    std::string invoke(const std::string& method, const std::string& argumentText);
    // The same with wide-string arguments.
    std::string invoke(const std::string& method, const std::vector<std::u16string>& arguments);

    // Positions are fractions of the window, y from the bottom edge.
    void mouseMove(float x, float y, int mouse);
    void mousePress(int button, float x, float y, int mouse);
    void mouseRelease(int button, float x, float y, int mouse);
    void keyPress(int keyCode);
    void keyRelease(int keyCode);
    int getCursorCount();
    // Passed on as unsigned; the player holds it to 1..4 (so -1 gives 4).
    void setCursorCount(int count);

    void setVisible(bool visible);
    bool isVisible();
    void restart();
    bool isPausable() const { return mPausable; }
    void setPausable(bool pausable) { mPausable = pausable; }
    bool isPaused() const { return mPaused; }
    void setPaused(bool paused) { mPaused = paused; }
    // Set once the movie's scripts ran past the time limit: it is no longer
    // advanced (a script that never ends would stall every frame).
    bool isStalled() const { return mStalled; }
    void setStalled() { mStalled = true; }
    void setBackgroundAlpha(float alpha);

    // The movie's image exported under imageName shows the video's frames.
    // An image keeps the first video recorded for it. False when the movie
    // exports no image under that name (nothing changes then).
    bool replaceTextureByVideo(const std::string& imageName, const qv::core::Handle<Video>& video);
    // A video shown in place of an image, and the image's own pixels (kept
    // to be shown again when the video goes; null when the image has none).
    struct ReplacedImage {
        qv::core::Handle<Video> video;
        GPtr<GImage> pixels;
    };
    // The recorded videos, by image; handed to the renderer again after a
    // change of the window size.
    const std::unordered_map<GImageInfoBaseImpl*, ReplacedImage>& videos() const { return mVideos; }

    // The Lua class `FMovie` with its methods.
    static void registerLuaClass();

protected:
    FMovie();
    void setView(GMvMovieRoot* view);  // takes a reference
    // Gives every image its own pixels back and drops the videos.
    void releaseVideos();

private:
    void mouseEvent(int kind, int button, float x, float y, int mouse);
    bool setArrayElement(const std::string& path, int index, const GMvValue& value);
    bool getArrayElement(const std::string& path, int index, GMvValue* value);

    GPtr<GMvMovieRoot> mView;
    std::unordered_map<GImageInfoBaseImpl*, ReplacedImage> mVideos;
    bool mPaused = false;
    bool mStalled = false;
    bool mPausable = true;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::FMovie, "class qv::resource::FMovie")
