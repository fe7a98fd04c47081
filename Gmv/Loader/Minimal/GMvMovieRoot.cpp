/*
 * Plays the level-0 timeline of a bound definition. The root holds a counted reference to it and
 * runs frame 0 on the first Advance. Later calls step frames from the accumulated time and run
 * each frame's tags with no target.
 */
#include "Gmv/Loader/Minimal/GMvMovieRoot.h"

#include "Gmv/Loader/GASExecuteTag.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"

GMvMovieRoot::GMvMovieRoot(GMvMovieDefImpl* def) : pLevel0Def(def)
{
    pLevel0Def->AddRef();
}

GMvMovieRoot::~GMvMovieRoot()
{
    pLevel0Def->Release();
}

bool GMvMovieRoot::CreateLevel0Sprite()
{
    Level0Created = true;
    return true;
}

void GMvMovieRoot::ExecuteFrame(unsigned frame)
{
    GMvTimelineDef::Frame tags = pLevel0Def->GetDataDef()->GetPlaylist(static_cast<int>(frame));
    for (unsigned i = 0; i < tags.TagCount; ++i) {
        tags.pTagPtrList[i]->Execute(nullptr);
        ++ExecutedTags;
    }
}

void GMvMovieRoot::Advance(float deltaSeconds)
{
    if (!FirstFrameRun) {
        FirstFrameRun = true;
        // The first call runs frame 0 whatever the delta, and that delta is not added to the
        // remainder.
        ExecuteFrame(0);
        return;
    }
    float rate = pLevel0Def->GetFrameRate();
    if (rate <= 0 || deltaSeconds <= 0)
        return;
    TimeRemainder += deltaSeconds;
    float frameTime = 1.0f / rate;
    unsigned frames = pLevel0Def->GetLoadingFrame();
    // Whole frame periods are used up and the rest is carried; e.g. at 24 fps a 0.1 s delta runs
    // two frames and keeps about 0.017 s. Frames wrap at the loaded count, and none run while that
    // count is 0.
    while (TimeRemainder >= frameTime && frames > 0) {
        TimeRemainder -= frameTime;
        CurrentFrame = (CurrentFrame + 1) % frames;
        ExecuteFrame(CurrentFrame);
    }
}
