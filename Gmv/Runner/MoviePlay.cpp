#include "Gmv/Runner/MoviePlay.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvClock.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Runner/RunnerHost.h"
#include "Gmv/Runner/RunnerInputMethod.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASRandom.h"

namespace {

// Movie time only: the clock moves when the runner says so.
class RunnerClock : public GMvClock
{
public:
    RunnerClock(SInt64 startUtcMs, SInt32 offsetMs) : StartUtcMs(startUtcMs), OffsetMs(offsetMs) {}
    UInt64 GetTicksUs() override { return TicksUs; }
    SInt64 GetUtcMs() override { return StartUtcMs + SInt64(TicksUs / 1000); }
    SInt32 GetLocalOffsetMs() override { return OffsetMs; }
    void Advance(double seconds) { TicksUs += UInt64(seconds * 1e6 + 0.5); }

private:
    UInt64 TicksUs = 0;
    SInt64 StartUtcMs;
    SInt32 OffsetMs;
};

// The viewport point that shows a point of the movie (in movie pixels, as
// the events give it): the movie has a viewport of its own size from the
// start, whose corner is the corner of the movie's frame.
GPointF MovieToViewport(const GMvMovieRoot* root, const GPointF& p)
{
    const GMvViewTransform& view = root->GetViewTransform();
    return GPointF(view.ViewScaleX != 0 ? (p.x - view.ViewOffsetX) / view.ViewScaleX : p.x,
                   view.ViewScaleY != 0 ? (p.y - view.ViewOffsetY) / view.ViewScaleY : p.y);
}

// Hands the events of one frame to the movie; presses and wheel steps
// happen where the mouse last moved. Input-method steps play through the
// runner's input method. A flush advances the movie by no time, so it
// handles the input given so far.
void ApplyEvents(GMvMovieRoot* root, GMvRunnerInputMethod* inputMethod, const std::vector<GMvScheduledEvent>& events,
                 size_t* next, unsigned frame, GPointF* mice)
{
    for (; *next < events.size() && events[*next].Frame == frame; ++*next) {
        if (events[*next].Flush) {
            root->Advance(0, 0);
            continue;
        }
        if (events[*next].InputMethod.Op != GMvInputMethodStep::None) {
            if (inputMethod)
                inputMethod->Apply(events[*next].InputMethod);
            continue;
        }
        GMvEvent e = events[*next].Event;
        const unsigned mouse = e.MouseIndex < 4 ? e.MouseIndex : 0;
        if (events[*next].AtMousePosition) {
            e.X = mice[mouse].x;
            e.Y = mice[mouse].y;
        } else if (e.Type == GMvEvent::MouseMove) {
            mice[mouse] = GPointF(e.X, e.Y);
        }
        if (events[*next].AtMousePosition || e.Type == GMvEvent::MouseMove) {
            const GPointF at = MovieToViewport(root, GPointF(e.X, e.Y));
            e.X = at.x;
            e.Y = at.y;
        }
        root->HandleEvent(e);
    }
}

}  // namespace

GMvMovieRoot* GMv_PlayFrames(GMvMovieDefImpl* def, const GMvPlayOptions& options)
{
    GRandomGenerator::Global().Seed(options.RandomSeed);
    def->SetState(GMvState::State_ExternalInterface,
                  GPtr<GMvRunnerExternalInterface>::Adopt(new GMvRunnerExternalInterface()));
    def->SetState(GMvState::State_FSCommandHandler,
                  GPtr<GMvRunnerFSCommandHandler>::Adopt(new GMvRunnerFSCommandHandler()));
    if (options.VerboseActions)
        def->SetState(GMvState::State_ActionControl,
                      GPtr<GMvActionControl>::Adopt(new GMvActionControl(GMvActionControl::Action_Verbose)));
    GPtr<RunnerClock> clock =
        GPtr<RunnerClock>::Adopt(new RunnerClock(options.StartUtcMs, options.LocalOffsetMinutes * 60000));
    GMvMovieRoot* root = def->CreateInstance(false);
    if (!root)
        return nullptr;
    root->SetClock(clock);
    root->GetGlobalContext()->ScriptTimeLimitMs = options.ScriptTimeLimitMs;
    // The runner's input method serves the movie when the events use one.
    GPtr<GMvRunnerInputMethod> inputMethod;
    for (const GMvScheduledEvent& e : options.Events)
        if (e.InputMethod.Op != GMvInputMethodStep::None && !inputMethod) {
            inputMethod = GPtr<GMvRunnerInputMethod>::Adopt(new GMvRunnerInputMethod(root, stderr));
            root->GetStateBag()->SetState(GMvState::State_IMEManager, inputMethod);
        }
    size_t nextEvent = 0;
    GPointF mice[4] = {GPointF(0, 0), GPointF(0, 0), GPointF(0, 0), GPointF(0, 0)};
    ApplyEvents(root, inputMethod, options.Events, &nextEvent, 1, mice);
    root->Advance(0, 0);
    float frameTime = root->GetFrameTime();
    for (unsigned shown = 1; shown < options.Frames; ++shown)
    {
        ApplyEvents(root, inputMethod, options.Events, &nextEvent, shown + 1, mice);
        clock->Advance(frameTime);
        root->Advance(frameTime, 0);
    }
    if (inputMethod)
        inputMethod->SetCompositionField(nullptr);  // the field goes with the movie
    return root;
}

bool GMv_PlayMovie(GMvMovieDefImpl* def, const GMvPlayOptions& options)
{
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(GMv_PlayFrames(def, options));
    if (!root)
        return false;
    GMvSprite* level0 = root->GetLevel0Movie();
    GColor bg = root->GetBackgroundColor();
    std::fprintf(stderr, "gmvrun: %u frames; timeline frame %u, %u on display list, background #%02X%02X%02X%s\n",
                 options.Frames, level0 ? level0->GetCurrentFrame() + 1 : 0,
                 level0 ? level0->GetDisplayList().GetCount() : 0, bg.GetRed(), bg.GetGreen(), bg.GetBlue(),
                 root->HasLooped() ? ", looped" : "");
    return true;
}
