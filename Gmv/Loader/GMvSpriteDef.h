// Sprite definitions: a timeline of their own inside a movie: the frames,
// labels and scale-9 grid the loader fills; sprites (GMvSprite) play
// them.
#pragma once

#include "Gmv/Loader/GMvCharacterDef.h"
#include "Gmv/Kernel/GString.h"

#include <string>
#include <unordered_map>
#include <vector>

class GMvLoadProcess;
class GMvMovieDataDef;
class GMvLog;

class GMvSpriteDef : public GMvTimelineDef
{
public:
    explicit GMvSpriteDef(GMvMovieDataDef* movie) : pMovieDef(movie) {}
    // Runs the destructors of the frame tags; their memory is the movie
    // data's, which releases its sprites before freeing it.
    ~GMvSpriteDef() override;

    unsigned GetResourceTypeCode() const override { return RT_SpriteDef; }
    unsigned GetFrameCount() const override { return FrameCount; }
    const Frame GetPlaylist(int frame) const override;
    bool GetInitActions(Frame*, int) const override { return false; }
    bool GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers = true) override;
    unsigned GetLoadingFrame() const override { return LoadingFrame; }

    // The one-frame empty clip behind createEmptyMovieClip.
    void InitEmptyClipDef();
    // Reads the sprite's frame count and tags up to its End tag.
    void Read(GMvLoadProcess* p, UInt32 charId);
    // Labels the frame being loaded; a label given again moves to the new
    // frame (said in the log, when there is one). Labels match exactly,
    // letter case included.
    void AddFrameName(const GString& name, GMvLog* log);
    // Which of the button-state labels "_up", "_down" and "_over" the
    // timeline has (a clip that acts as a button shows those frames).
    enum ButtonStateFlags : UByte { ButtonState_Up = 1, ButtonState_Down = 2, ButtonState_Over = 4 };
    UByte GetButtonStateFlags() const { return ButtonStateFlags; }

    struct Scale9Grid { float x, y, w, h; };
    void SetScale9Grid(const Scale9Grid& g) { Grid = g; HasGrid = true; }
    bool HasScale9Grid() const { return HasGrid; }
    const Scale9Grid& GetScale9Grid() const { return Grid; }
    GMvMovieDataDef* GetMovieDataDef() const { return pMovieDef; }

private:
    // Stores the tags collected since the last frame as the frame being
    // loaded (a surplus frame past the declared count is added and logged);
    // countFrame makes it a loaded frame.
    bool CommitFrame(GMvLoadProcess* p, bool countFrame);

    GMvMovieDataDef* pMovieDef;  // not counted: the movie data owns its sprites
    unsigned FrameCount = 0;
    unsigned LoadingFrame = 0;
    std::vector<Frame> Playlist;
    std::unordered_map<std::string, unsigned> NamedFrames;
    UByte ButtonStateFlags = 0;
    Scale9Grid Grid{};
    bool HasGrid = false;
};
