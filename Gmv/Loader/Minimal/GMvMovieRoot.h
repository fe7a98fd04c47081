// The running movie a bound definition instantiates. Minimal: the movie
// root of the player owns display, input, scripts and levels; this one
// holds the definition and the level-0 timeline and advances frames.
#pragma once

#include "Gmv/Kernel/GRefCount.h"

class GMvMovieDefImpl;
class GMvSprite;

class GMvMovieRoot : public GRefCountBase<GMvMovieRoot>
{
public:
    explicit GMvMovieRoot(GMvMovieDefImpl* def);
    ~GMvMovieRoot() override;

    bool CreateLevel0Sprite();
    // Advances by the given time; 0 runs the current frame's tags once.
    void Advance(float deltaSeconds);

    GMvMovieDefImpl* GetMovieDef() const { return pLevel0Def; }
    unsigned GetCurrentFrame() const { return CurrentFrame; }
    // Execute tags run so far (frame tags of the level-0 timeline).
    unsigned GetExecutedTagCount() const { return ExecutedTags; }

private:
    void ExecuteFrame(unsigned frame);

    GMvMovieDefImpl* pLevel0Def;  // counted
    bool Level0Created = false;
    bool FirstFrameRun = false;
    unsigned CurrentFrame = 0;
    float TimeRemainder = 0;
    unsigned ExecutedTags = 0;
};
