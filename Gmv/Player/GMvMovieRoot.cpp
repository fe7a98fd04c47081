/*
 * Runs one movie root: the level sprites sorted by level number, the interval timers, the queue of
 * deferred actions, drag state, invoke aliases and the host-call bridge. Advance refreshes the
 * cached states and font states, copies load progress into the definition nodes, and runs
 * first-frame events when levels changed. It then runs timers and input, plays one or more frames
 * with the queue and load queue after each, and returns the time until it next needs calling. Host
 * calls reach level 0's environment or a registered alias, and their results are converted into
 * records whose strings the root keeps alive.
 */
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Player/GMvFpuGuard.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Kernel/GTimer.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvState.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Kernel/GMvTranslator.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvFontProviders.h"
#include "Gmv/Player/GMvClock.h"
#include "Gmv/Player/GMvScriptExtension.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASActionBuffer.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASIntervalTimer.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASValueStack.h"
#include "Gmv/Script/GMvKeyboardState.h"
#include "Platform/Ime/Imm32.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

GMvMovieRoot::GMvMovieRoot()
{
    // The state bag is held through a raw pointer carrying the reference from new, and the
    // destructor releases it near the end.
    pStateBag = new GMvSharedStateImpl();
    pCharacterTally = GPtr<GMvCharacterTally>::Adopt(new GMvCharacterTally());
    pFontStates = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(pStateBag));
    pKeyboardState = GPtr<GMvKeyboardState>::Adopt(new GMvKeyboardState());
    pGlobalContext = GPtr<GASGlobalContext>::Adopt(new GASGlobalContext(this));
    // The loader's result is kept as is, and the input-method layer counts as loaded only when
    // that result is zero.
    ImeLoadError = Imm32::Load();
    ImeLayerLoaded = ImeLoadError == 0;
    // getTimer counts from construction until SetClock installs a clock and restarts it.
    StartTickMs = GetClock()->GetTicksUs() / 1000;
}

GMvMovieRoot::~GMvMovieRoot()
{
    // An input-method manager serving this movie must not keep pointing at it.
    if (GPtr<GMvIMEManager> ime = GetIMEManager())
        if (ime->IsManagedMovie(this))
            ime->ShutDownForMovie(this);
    // The nodes' font managers keep the states as long as clips use them.
    pFontStates = nullptr;
    DeleteTimers();
    // Every level's display list is cleared, highest level first, before any level releases its
    // function frames, and only then are the levels dropped.
    for (auto it = Levels.rbegin(); it != Levels.rend(); ++it)
        it->Movie->ClearDisplayList();
    for (auto it = Levels.rbegin(); it != Levels.rend(); ++it)
        it->Movie->ReleaseFunctionFrames();
    Levels.clear();
    pLevel0Movie = nullptr;
    TopmostLevelCharacters.clear();
    HitAreaOwners.clear();
    ActionQueue.ClearActionQueue();
    QueuedFocusChanges.clear();
    ReleaseTabList();
    FocusedCharacter.Clear();
    // The modal clip carries a reference of its own that is taken through a raw pointer.
    if (pModalClip)
        pModalClip->Release();
    pModalClip = nullptr;
    ReleaseScriptState();
    // Runs while the cached log and the level-0 definition are still held, because the definition
    // supplies the URL.
    pGlobalContext->SetLeakReportLog(pCachedLog, GetMovieURL());
    pGlobalContext->DetachMovieRoot();
    pGlobalContext = nullptr;
    pKeyboardState = nullptr;
    pTextAllocator = nullptr;
    if (pCachedLog)
        pCachedLog->Release();
    // The level-0 definition goes last, after GetMovieURL has read it.
    pStateBag->Release();
    if (pLevel0Def)
        pLevel0Def->Release();
}

void GMvMovieRoot::ReleaseScriptState()
{
    ActionBuffers.Clear();
    // Each alias holds a handle reference taken in AddInvokeAlias, which is given back here.
    for (InvokeAlias& a : InvokeAliases)
        if (a.Handle)
            a.Handle->Release();
    InvokeAliases.clear();
    ExternalInterfaceRetVal.SetUndefined();
    HostStrings.clear();
    // Their names and values are the global context's strings.
    StickyVariables.clear();
    // Queued loads hold script objects of the global context.
    LoadQueue.clear();
    ClearTaskEntries();
    StopDrag();
}

void GMvMovieRoot::DeleteTimers()
{
    std::vector<GASIntervalTimer*> timers;
    // The member list is emptied before anything is deleted, so Timers never holds a deleted
    // pointer.
    timers.swap(Timers);
    for (GASIntervalTimer* t : timers)
        delete t;
}

GMvTextAllocator* GMvMovieRoot::GetTextAllocator()
{
    // Created on the first request and then kept until the destructor.
    if (!pTextAllocator)
        pTextAllocator = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator());
    return pTextAllocator;
}

// Gives an empty string when there is no level-0 definition.
const char* GMvMovieRoot::GetMovieURL() const { return pLevel0Def ? pLevel0Def->GetFileURL() : ""; }

GMvState* GMvMovieRoot::GetStateAddRef(GMvState::StateType type) const { return pStateBag->GetStateAddRef(type); }

void GMvMovieRoot::SetClock(GMvClock* clock)
{
    pClock = clock;
    // getTimer counts from the moment the clock is installed.
    StartTickMs = GetClock()->GetTicksUs() / 1000;
}

// Without an installed clock, the system clock is used.
GMvClock* GMvMovieRoot::GetClock() const { return pClock ? pClock.GetPtr() : GMvClock::GetSystemClock(); }

GASEnvironment* GMvMovieRoot::GetLevel0Environment() const
{
    return pLevel0Movie ? pLevel0Movie->GetASEnvironment() : nullptr;
}

GMvMovieRoot* GMvMovieRoot::Create(GMvMovieDefImpl* def, bool initFirstFrame)
{
    if (!def)
        return nullptr;
    GMvMovieRoot* root = new (std::nothrow) GMvMovieRoot();
    if (!root)
        return nullptr;
    // The sprite is built on the definition's data with no parent and an invalid character id,
    // which makes it a root clip.
    GMvSprite* sprite = new (std::nothrow) GMvSprite(def->GetDataDef(), def, root, nullptr, GMvCharacterDef::CharId_Invalid);
    if (!sprite) {
        // Releasing the root frees it, since nothing else holds it yet.
        root->Release();
        return nullptr;
    }
    sprite->SetLevel(0);
    root->SetLevelMovie(0, sprite);
    root->InitGlobalContextExtension();
    if (initFirstFrame)
        root->Advance(0, 0);
    // SetLevelMovie took its own counted reference, so the construction reference can go.
    sprite->Release();
    return root;
}

// ---- level-0 accessors ------------------------------------------------------------

unsigned GMvMovieRoot::GetCurrentFrame() const
{
    return pLevel0Movie ? pLevel0Movie->GetCurrentFrame() : 0;
}

bool GMvMovieRoot::HasLooped() const
{
    return pLevel0Movie && pLevel0Movie->HasLooped();
}

int GMvMovieRoot::GetPlayState() const
{
    return pLevel0Movie ? pLevel0Movie->GetPlayState() : GMvSprite::State_Stopped;
}

void GMvMovieRoot::SetPlayState(int state)
{
    if (pLevel0Movie)
        pLevel0Movie->SetPlayState(state == 0 ? GMvSprite::State_Playing : GMvSprite::State_Stopped);
}

bool GMvMovieRoot::GetVisible() const
{
    return pLevel0Movie && pLevel0Movie->GetVisible();
}

void GMvMovieRoot::SetVisible(bool v)
{
    if (pLevel0Movie)
        pLevel0Movie->SetVisible(v);
}

void GMvMovieRoot::GotoFrame(unsigned frame)
{
    if (pLevel0Movie)
        pLevel0Movie->GotoFrame(frame);
}

bool GMvMovieRoot::GotoLabeledFrame(const char* label, int offset)
{
    if (!pLevel0Movie)
        return false;
    unsigned frame = 0;
    GMvMovieDataDef* data = pLevel0Def ? pLevel0Def->GetDataDef() : nullptr;
    // The label is looked up in level 0's data definition. An unknown label, a null label or no
    // definition logs an error and moves nothing.
    if (!label || !data || !data->GetLabeledFrame(label, &frame, false)) {
        if (pCachedLog)
            pCachedLog->LogError("Error: MovieImpl::GotoLabeledFrame('%s') unknown label\n", label ? label : "");
        return false;
    }
    // The sum is taken in 64 bits and clamped into the unsigned range. For example, a label at
    // frame 3 with offset -5 gives -2, which becomes frame 0 rather than wrapping round.
    const long long target = static_cast<long long>(frame) + offset;
    GotoFrame(target < 0 ? 0u : target > static_cast<long long>(~0u) ? ~0u : static_cast<unsigned>(target));
    return true;
}

void GMvMovieRoot::ResetMouseCursors()
{
    GPtr<GMvUserEventHandler> handler = GPtr<GMvUserEventHandler>::Adopt(
        static_cast<GMvUserEventHandler*>(GetStateAddRef(GMvState::State_UserEventHandler)));
    // Every mouse's stored cursor becomes the arrow. Only with a user event handler installed is
    // the host also told, with a show event and then a cursor event for each mouse.
    for (unsigned mouse = 0; mouse < MouseCount; ++mouse) {
        MouseStates[mouse].CursorType = GMvUserEvent::Cursor_Arrow;
        if (!handler)
            continue;
        GMvUserEvent show;
        show.Type = GMvUserEvent::ShowMouse;
        show.MouseIndex = mouse;
        handler->HandleEvent(this, show);
        GMvUserEvent cursor;
        cursor.Type = GMvUserEvent::SetCursorType;
        cursor.CursorShape = GMvUserEvent::Cursor_Arrow;
        cursor.MouseIndex = mouse;
        handler->HandleEvent(this, cursor);
    }
}

void GMvMovieRoot::Restart()
{
    if (!pLevel0Movie)
        return;
    // The input-method manager lets go of the movie while it is rebuilt.
    GPtr<GMvIMEManager> ime = GetIMEManager();
    const bool reattachIME = ime && ime->IsManagedMovie(this);
    // The manager is detached only if it served this movie, and the same flag decides whether it
    // is reattached later.
    if (reattachIME)
        ime->SetMovie(nullptr);
    IMEStyle = GMvIMECandidateListStyle();
    // Keeps the definition alive while the level is released, because the new level-0 sprite is
    // built from it.
    GPtr<GMvMovieDefImpl> def(pLevel0Def);
    // Releasing level 0 unloads every level and deletes every timer.
    ReleaseLevelMovie(0);
    pGlobalContext->TrimRegisteredClasses();
    // Nothing of the old movie's focus stays.
    SetModalClip(nullptr);
    if (TabListBuilt)
        ReleaseTabList();
    LastFocusKeyCode = 0;
    for (UByte& option : FocusOptions)
        option = 0;
    GMvSprite* sprite = new (std::nothrow) GMvSprite(def->GetDataDef(), def, this, nullptr, GMvCharacterDef::CharId_Invalid);
    if (!sprite) {
        // If the allocation fails, the input-method manager gets the movie back, but no level is
        // left.
        if (reattachIME)
            ime->SetMovie(this);
        return;
    }
    ResetMouseCursors();
    // Aliases point into the old movie, so each handle reference is returned. The rest of the
    // script state stays.
    for (InvokeAlias& a : InvokeAliases)
        if (a.Handle)
            a.Handle->Release();
    InvokeAliases.clear();
    sprite->SetLevel(0);
    SetLevelMovie(0, sprite);
    sprite->Release();
    if (pKeyboardState)
        pKeyboardState->ResetState();
    if (reattachIME)
        ime->SetMovie(this);
    // The new level 0 shows its first frame before the host's next advance;
    // time left over from before the restart would play on past it.
    TimeElapsed = 0;
    Advance(0, 0);
    SetDirtyFlag();
}

void GMvMovieRoot::InitGlobalContextExtension()
{
    GPtr<GMvScriptExtension> extension = GPtr<GMvScriptExtension>::Adopt(
        static_cast<GMvScriptExtension*>(GetStateAddRef(GMvState::State_ScriptExtension)));
    if (!extension)
        return;
    GMvScriptExtension::Request request;
    request.pGlobalContext = pGlobalContext;
    request.Code = GMvScriptExtension::Request_InitGlobalContext;
    // Nothing happens unless a script extension state is installed. The request passes the global
    // context both as an argument and inside the request itself.
    extension->HandleRequest(pGlobalContext, request);
}

// ---- levels -----------------------------------------------------------------------

bool GMvMovieRoot::SetLevelMovie(int level, GMvSprite* sprite)
{
    // The scan keeps Levels sorted by ascending level. For example, with levels 0, 2 and 5,
    // inserting level 3 lands at index 2. A level already taken returns false and keeps its
    // sprite.
    if (!sprite || level < 0)
        return false;
    size_t i = 0;
    while (i < Levels.size() && Levels[i].Level < level)
        ++i;
    if (i < Levels.size() && Levels[i].Level == level)
        return false;
    // The next advance runs the first-frame events of every level.
    LevelsNeedFirstFrame = true;
    Levels.insert(Levels.begin() + static_cast<long>(i), LevelInfo{level, GPtr<GMvSprite>(sprite)});
    if (sprite->GetLevel() != level)
        sprite->SetLevel(level);
    // Sticky variables waiting for this path are applied to the new sprite.
    ResolveStickyVariables(sprite);
    if (level == 0) {
        pLevel0Movie = sprite;
        GMvMovieDefImpl* def = sprite->GetResourceMovieDef();
        // The new definition takes a reference before the old one is released, so a sprite that
        // keeps the same definition never drops it to zero.
        if (def && def != pLevel0Def) {
            def->AddRef();
            if (pLevel0Def)
                pLevel0Def->Release();
            pLevel0Def = def;
        }
        if (pLevel0Def) {
            // States installed on the definition or its loader are found
            // through the root.
            pStateBag->SetDelegate(pLevel0Def->GetSharedImpl());
            float rate = pLevel0Def->GetFrameRate();
            // For example, 24 fps gives about 0.0417 s per frame, and a rate of 0 or below falls
            // back to 12 fps.
            FrameTime = rate > 0 ? 1.0f / rate : 1.0f / 12;
            // Until the host says where the movie is drawn, it is drawn at its
            // own size (Stage.width and Stage.height read it).
            if (!ViewportSet) {
                const SInt32 width = SInt32(pLevel0Def->GetWidth()), height = SInt32(pLevel0Def->GetHeight());
                SetViewport(GViewport(width, height, 0, 0, width, height));
            }
        }
        // The delegate may have changed, so the cached states are read again.
        RefreshCachedStates();
    }
    SetDirtyFlag();
    MouseStatesNeedRefresh = true;
    return true;
}

GMvSprite* GMvMovieRoot::GetLevelMovie(int level) const
{
    for (const LevelInfo& l : Levels)
        if (l.Level == level)
            return l.Movie.GetPtr();
    return nullptr;
}

bool GMvMovieRoot::ReleaseLevelMovie(int level)
{
    // The sprite is held locally so the erase cannot destroy it mid-call. Its unload handlers run
    // through the queue while it is still listed. It is then found again by pointer, because the
    // queue may have changed Levels and moved its index.
    auto unload = [this](size_t i) {
        GPtr<GMvSprite> movie = Levels[i].Movie;
        movie->OnEventUnload();
        ExecuteActionQueue();
        movie->ReleaseFunctionFrames();
        for (size_t j = 0; j < Levels.size(); ++j)
            if (Levels[j].Movie == movie) {
                Levels.erase(Levels.begin() + static_cast<long>(j));
                break;
            }
    };
    if (level != 0) {
        for (size_t i = 0; i < Levels.size(); ++i)
            if (Levels[i].Level == level) {
                unload(i);
                LevelsNeedFirstFrame = true;
                break;
            }
        // Also returns true when no sprite plays at that level.
        return true;
    }
    DeleteTimers();
    // Levels are unloaded from the highest one down until none are left.
    while (!Levels.empty())
        unload(Levels.size() - 1);
    pLevel0Movie = nullptr;
    FrameTime = 1.0f / 12;
    LevelsNeedFirstFrame = true;
    return true;
}

// ---- advance ----------------------------------------------------------------------

void GMvMovieRoot::RefreshCachedStates()
{
    // The log comes as a raw counted pointer that replaces and releases the previous one, and the
    // destructor releases the last.
    GMvLog* log = static_cast<GMvLog*>(pStateBag->GetStateAddRef(GMvState::State_Log));
    if (pCachedLog)
        pCachedLog->Release();
    pCachedLog = log;
    pExternalInterface = GPtr<GMvExternalInterface>::Adopt(
        static_cast<GMvExternalInterface*>(pStateBag->GetStateAddRef(GMvState::State_ExternalInterface)));
    pFSCommandHandler = GPtr<GMvFSCommandHandler>::Adopt(
        static_cast<GMvFSCommandHandler*>(pStateBag->GetStateAddRef(GMvState::State_FSCommandHandler)));
    pReplayState = GPtr<GMvReplayState>::Adopt(
        static_cast<GMvReplayState*>(pStateBag->GetStateAddRef(GMvState::State_ReplayState)));
    GPtr<GMvActionControl> control = GPtr<GMvActionControl>::Adopt(
        static_cast<GMvActionControl*>(pStateBag->GetStateAddRef(GMvState::State_ActionControl)));
    // Without an action control state, every flag below is false.
    unsigned flags = control ? control->Flags : 0;
    VerboseAction = (flags & GMvActionControl::Action_Verbose) != 0;
    SuppressActionErrors = (flags & GMvActionControl::Action_ErrorSuppress) != 0;
    LogRootFilenames = (flags & GMvActionControl::Action_LogRootFilenames) != 0;
    LogChildFilenames = (flags & GMvActionControl::Action_LogChildFilenames) != 0;
    LogLongFilenames = (flags & GMvActionControl::Action_LongFilenames) != 0;
}

UInt32 GMvMovieRoot::RefreshFontStates()
{
    auto take = [this](GMvState::StateType type) {
        return GPtr<GMvState>::Adopt(pStateBag->GetStateAddRef(type));
    };
    GPtr<GMvState> lib = take(GMvState::State_FontLib), map = take(GMvState::State_FontMap),
                   provider = take(GMvState::State_FontProvider), translator = take(GMvState::State_Translator);
    // Returns the bits of the font states that changed since the last check, and zero when none
    // did.
    return pFontStates->CheckStateChange(static_cast<GMvFontLib*>(lib.GetPtr()), static_cast<GMvFontMap*>(map.GetPtr()),
                                         static_cast<GMvFontProvider*>(provider.GetPtr()),
                                         static_cast<GMvTranslator*>(translator.GetPtr()));
}

namespace {

// A pass of the timers, and a run of the action queue, is timed as one
// script run: each callback or entry may be short, but timers that multiply
// or frame actions that jump back and forth between two frames would
// otherwise never reach the script time limit. Once it is reached the rest
// of the pass is skipped.
class ScriptPassRun
{
public:
    explicit ScriptPassRun(GASGlobalContext* gc) : GC(gc)
    {
        // Passes nest through the global context's counter. Only the outermost one starts the
        // clock, so inner passes share its time budget.
        if (GC && GC->RunningBuffers++ == 0)
            GC->ScriptStartMs = GTimer::GetTicks() / 1000;
    }
    ~ScriptPassRun()
    {
        // The abort flag is cleared only when the outermost pass ends, so an abort holds through
        // every enclosing pass.
        if (GC && --GC->RunningBuffers == 0)
            GC->AbortingScripts = false;
    }
    bool Aborted() const { return GC && GC->AbortingScripts; }
    // Aborted because a string passed its limits, not by the clock.
    bool AbortedByText() const { return GC && GC->AbortingScripts && GC->AbortedByText; }
    // Reads the clock (work outside scripts, such as the frame jumps of
    // entries, counts no script ticks); true once the limit is passed, with
    // the time-limit message given.
    bool TimeRanOut(GMvLog* log) const
    {
        // Gives false without a global context, and logs nothing.
        if (!GC || !GC->ScriptTimeRanOut())
            return false;
        if (log)
            log->LogMessage(GMvLog::Log_ScriptError, GASGlobalContext::TimeLimitMessage, GC->ScriptTimeLimitMs);
        return true;
    }

private:
    GASGlobalContext* GC;
};

}  // namespace

void GMvMovieRoot::RunTimers(float* wait)
{
    ScriptPassRun run(GetGlobalContext());
    // Timers added during this pass wait for the next one.
    size_t count = Timers.size();
    bool anyInactive = false;
    // The size check ends the loop if a callback made the list shorter.
    for (size_t i = 0; i < count && i < Timers.size(); ++i) {
        GASIntervalTimer* t = Timers[i];
        if (!t->IsActive()) {
            anyInactive = true;
            continue;
        }
        if (run.Aborted())
            break;
        t->Invoke(this, FrameTime);
        // A timer is read again only if it is still at the same index, since a callback may have
        // changed the list.
        if (i < Timers.size() && Timers[i] == t) {
            // Cleared by its own call (or done, for a timeout): gone in this pass.
            if (!t->IsActive())
                anyInactive = true;
            // The time until this timer is due lowers the caller's wait. For example, a wait of
            // 0.0417 and a timer due in 0.01 leave a wait of 0.01.
            float due = t->GetNextInvokeTime() - TotalTime;
            if (due < *wait)
                *wait = due;
        }
    }
    // The list is rebuilt only when some timer is inactive, and an abort can break the loop before
    // every timer has been seen.
    if (!anyInactive)
        return;
    // Inactive timers are deleted here, including those cleared through ClearIntervalTimer, which
    // only marks them.
    std::vector<GASIntervalTimer*> kept;
    for (GASIntervalTimer* t : Timers) {
        if (t->IsActive())
            kept.push_back(t);
        else
            delete t;
    }
    Timers.swap(kept);
}

float GMvMovieRoot::Advance(float delta, unsigned frameCatchUpCount)
{
    // Returns the seconds until the host should call again, and the cycle collection runs after
    // the frames.
    const float wait = AdvanceFrames(delta, frameCatchUpCount);
    if (pGlobalContext)
        pGlobalContext->CollectCyclesIfDue();
    return wait;
}

float GMvMovieRoot::AdvanceFrames(float delta, unsigned frameCatchUpCount)
{
    if (Levels.empty())
        return pLevel0Def && pLevel0Def->GetFrameRate() > 0 ? 1.0f / pLevel0Def->GetFrameRate() : 0.0f;
    GMvFpuGuard fpu;
    if (!(delta > 0))
        delta = 0;  // negative (or NaN) counts as no time
    RefreshCachedStates();
    const UInt32 fontChanges = RefreshFontStates();
    // The caller's flag is saved and restored on every return, so a nested advance does not clear
    // it.
    const bool wasInside = InsideAdvance;  // an advance from inside an input handler
    InsideAdvance = true;

    // What the loader has brought in since the last advance, seen by every
    // clip of a definition at once for the whole advance.
    DefNodes.RefreshLoadStates();
    if (fontChanges) {
        DefNodes.CleanFontCaches();
        // The font bits are cut to a byte for each level, and a copy of Levels is walked in case a
        // sprite changes the list.
        for (const LevelInfo& l : std::vector<LevelInfo>(Levels))
            l.Movie->SetFontStateChangeBits(UByte(fontChanges));
    }

    // Returns before any time is counted while level 0 has no frame loaded, so time does not pile
    // up during loading.
    if (!pLevel0Movie || pLevel0Movie->GetLoadingFrame() == 0) {
        InsideAdvance = wasInside;
        return 0;
    }
    // The frame's timers, input handlers, frame jumps and queued actions
    // share one script time limit.
    ScriptPassRun frameRun(GetGlobalContext());
    if (LevelsNeedFirstFrame) {
        LevelsNeedFirstFrame = false;
        // Levels are collected highest first into counted pointers, so a sprite that one event
        // removes still stays alive for the loop.
        std::vector<GPtr<GMvSprite>> movies;
        for (auto it = Levels.rbegin(); it != Levels.rend(); ++it)
            movies.push_back(it->Movie);
        for (const GPtr<GMvSprite>& m : movies)
            m->ExecuteFirstFrameEvents();
        ExecuteActionQueue();
        ProcessLoadQueue();
    }

    TotalTime += delta;
    TimeElapsed += delta;
    // The wait starts at one frame time, and timers that are due sooner lower it.
    float wait = FrameTime;
    RunTimers(&wait);
    ProcessInput();

    auto advanceLevels = [this](bool nextFrame, float pos) {
        std::vector<GPtr<GMvSprite>> movies;
        for (auto it = Levels.rbegin(); it != Levels.rend(); ++it)
            movies.push_back(it->Movie);
        for (const GPtr<GMvSprite>& m : movies)
            m->AdvanceFrame(nextFrame, pos);
    };

    if (TimeElapsed >= FrameTime) {
        ExecuteActionQueue();
        unsigned remaining = frameCatchUpCount;
        for (;;) {
            // Without catch-up, fmod drops whole owed frames and one frame plays. For example, a
            // frame time of 0.04 and 0.13 elapsed leave 0.01.
            if (frameCatchUpCount == 0)
                TimeElapsed = std::fmod(TimeElapsed, FrameTime);
            else
                TimeElapsed -= FrameTime;
            // Gives the part of the next frame already elapsed, or 0 while another whole frame is
            // still owed.
            float pos = TimeElapsed >= FrameTime ? 0.0f : TimeElapsed / FrameTime;
            advanceLevels(true, pos);
            ExecuteActionQueue();
            // Each frame's loads arrive before the next catch-up frame plays.
            ProcessLoadQueue();
            MouseStatesNeedRefresh = true;
            // Plays at most frameCatchUpCount + 1 frames. For example, with 0.13 elapsed, a frame
            // time of 0.04 and catch-up 2, three frames play, leaving 0.09, 0.05 and then 0.01.
            // Time still owed after the limit carries over to the next advance.
            if (remaining-- == 0 || TimeElapsed < FrameTime)
                break;
        }
    } else {
        // Between frames, sprites get only the position within the current frame, and the queues
        // still run.
        advanceLevels(false, TimeElapsed / FrameTime);
        TimeElapsed = std::fmod(TimeElapsed, FrameTime);
        ExecuteActionQueue();
        ProcessLoadQueue();
    }

    // The tab list is dropped at the end of each advance.
    ReleaseTabList();
    InsideAdvance = wasInside;
    // Gives the smaller of the timer wait and the time left in the frame. For example, a frame
    // time of 0.04, 0.01 elapsed and a timer due in 0.02 return 0.02.
    float untilFrame = FrameTime - TimeElapsed;
    return wait < untilFrame ? wait : untilFrame;
}

// ---- action queue -----------------------------------------------------------------

void GMvMovieRoot::ExecuteEntries(UInt32 batchId)
{
    // Actions that keep queuing more (a first frame whose script jumps back
    // to it) would never let the advance end.
    const unsigned maxEntries = 200000;
    // The clock is read every few entries besides the scripts' own checks.
    const unsigned clockEvery = 16;
    ScriptPassRun run(GetGlobalContext());
    unsigned executed = 0;
    // Batch 0 takes the general queue, and any other id takes only that batch's entries.
    while (GMvActionEntry* e = ActionQueue.TakeNext(batchId)) {
        ++executed;
        // The abort flag is checked on every entry, but the clock only on every 16th.
        const bool outOfTime = run.Aborted() || (executed % clockEvery == 0 && run.TimeRanOut(pCachedLog));
        // The entry that crosses the limit, for example the 200001st, is dropped with every entry
        // left in the batch, and one message is chosen: a text abort, the time limit or the count.
        if (executed > maxEntries || outOfTime) {
            DropEntry(e);
            unsigned dropped = 1;
            while (GMvActionEntry* rest = ActionQueue.TakeNext(batchId)) {
                DropEntry(rest);
                ++dropped;
            }
            // Without a log, the entries are still dropped, but silently.
            if (!pCachedLog)
                return;
            if (outOfTime && run.AbortedByText())
                pCachedLog->LogMessage(GMvLog::Log_ScriptError,
                                       "Error: the scripts aborted for a string past the limits of strings drop "
                                       "the %u queued actions left in this run\n",
                                       dropped);
            else if (outOfTime)
                pCachedLog->LogMessage(GMvLog::Log_ScriptError,
                                       "Error: the script time limit (%u ms) drops the %u queued actions left "
                                       "in this run\n",
                                       GetGlobalContext()->ScriptTimeLimitMs, dropped);
            else
                pCachedLog->LogMessage(GMvLog::Log_ScriptError,
                                       "Error: more than %u queued actions in one run; the rest are dropped\n",
                                       maxEntries);
            return;
        }
        ExecuteEntry(*e);
        // Each entry goes back to the queue once it has run.
        ActionQueue.ReturnEntry(e);
    }
}

void GMvMovieRoot::DropEntry(GMvActionEntry* e)
{
    // A dropped focus change is forgotten with its entry.
    QueuedFocus forgotten;
    // Taking the arguments out of a focus entry removes its queued focus record.
    if (e->pNativeCall == DoQueuedFocus)
        TakeQueuedFocus(e->Arguments.data(), unsigned(e->Arguments.size()), forgotten);
    ActionQueue.ReturnEntry(e);
}

void GMvMovieRoot::ExecuteEntry(const GMvActionEntry& e)
{
    // The target is held until the entry is done: what it runs may remove it
    // (a text field's onScroller or onChanged handler calling
    // removeTextField), and the display list's reference may have been the
    // last one.
    GPtr<GMvASCharacter> target = e.pKeptCharacter ? e.pKeptCharacter
                                  : e.pTarget      ? e.pTarget->ResolveCharacter(this)
                                                   : nullptr;
    // An entry whose target is gone is dropped, and so is one for a field or
    // button its parent let go. A clip decides for itself: its unload
    // handlers run from kept entries after its removal, and its frame code
    // stops once it is unloaded.
    if (!target || (target->IsRemoved() && !e.pKeptCharacter && !target->ToSprite()))
        return;
    switch (e.Type) {
    case GMvActionEntry::Entry_CFunction:
        if (e.pNativeCall)
            e.pNativeCall(target, e.Arguments.data(), unsigned(e.Arguments.size()));
        break;
    case GMvActionEntry::Entry_Buffer:
        if (GMvSprite* sprite = target->ToSprite())
            sprite->ExecuteBuffer(e.pActionBuffer);
        break;
    case GMvActionEntry::Entry_Function:
        target->ExecuteFunction(e.Function, e.Arguments.data(), unsigned(e.Arguments.size()));
        break;
    case GMvActionEntry::Entry_Construct: {
        // The parent clip looks up and constructs the class of the target, and a target without a
        // sprite parent gets nothing.
        GMvASCharacter* parent = target->GetParent();
        if (GPtr<GMvSprite> owner = parent ? parent->ToSprite() : nullptr)
            owner->ConstructQueuedLookup(target);
        break;
    }
    case GMvActionEntry::Entry_Event:
        // Buttons run their handler methods from the queue as well.
        if (GMvSprite* sprite = target->ToSprite())
            sprite->ExecuteEvent(e.Event);
        else
            target->ExecuteEvent(e.Event);
        break;
    default:
        break;
    }
}

void GMvMovieRoot::ExecuteActionQueue()
{
    ExecuteEntries(0);
}

void GMvMovieRoot::ExecuteActionsForBatch(UInt32 batchId)
{
    // An id of 0 is ignored here, so the general queue never runs through this call.
    if (batchId)
        ExecuteEntries(batchId);
}

int GMvMovieRoot::AddIntervalTimer(GASIntervalTimer* timer)
{
    if (!timer)
        return 0;
    // The root takes ownership of the timer. A refused timer is deleted, and 0 is returned as its
    // id.
    if (Timers.size() >= MaxTimers) {
        // Timers that make timers would double every frame without end.
        if (!TimersRefused && GetCachedLog())
            GetCachedLog()->LogError("Error: the movie has %u timers; setInterval and setTimeout make no more\n",
                                     unsigned(MaxTimers));
        TimersRefused = true;
        delete timer;
        return 0;
    }
    // Ids start at 1 and only increase, so 0 never names a timer.
    timer->SetId(++LastTimerId);
    Timers.push_back(timer);
    return LastTimerId;
}

void GMvMovieRoot::ClearIntervalTimer(int id)
{
    for (GASIntervalTimer* t : Timers)
        if (t->GetId() == id)
        {
            // Only marks the timer. RunTimers deletes it at the end of a pass, and an unknown id
            // changes nothing.
            t->Clear();
            return;
        }
}

UInt64 GMvMovieRoot::GetASTimerMs() const
{
    // Milliseconds since construction, or since the clock was last installed.
    UInt64 now = GetClock()->GetTicksUs() / 1000 - StartTickMs;
    if (!pReplayState)
        return now;
    // During playback the recorded decimal text is parsed and returned instead of the live time.
    // While recording, the live value is written under the same name.
    if (pReplayState->IsPlayingBack())
    {
        GString text;
        pReplayState->ReadValue("timer", &text);
        return std::strtoull(text.ToCStr(), nullptr, 10);
    }
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%lld", (long long)now);
    pReplayState->RecordValue("timer", buffer);
    return now;
}

// ---- top-level characters and names -----------------------------------------------

unsigned GMvMovieRoot::AddTopmostLevelCharacter(GMvCharacter* ch)
{
    // A character that is already listed returns its existing index, and a new one gets the index
    // it was appended at.
    for (size_t i = 0; i < TopmostLevelCharacters.size(); ++i)
        if (TopmostLevelCharacters[i] == ch)
            return static_cast<unsigned>(i);
    TopmostLevelCharacters.push_back(GPtr<GMvCharacter>(ch));
    return static_cast<unsigned>(TopmostLevelCharacters.size() - 1);
}

void GMvMovieRoot::RemoveTopmostLevelCharacter(GMvCharacter* ch)
{
    for (size_t i = 0; i < TopmostLevelCharacters.size(); ++i)
        if (TopmostLevelCharacters[i] == ch) {
            TopmostLevelCharacters.erase(TopmostLevelCharacters.begin() + static_cast<long>(i));
            return;
        }
}

void GMvMovieRoot::AddHitAreaOwner(GMvSprite* owner)
{
    for (const GPtr<GMvSprite>& o : HitAreaOwners)
        if (o == owner)
            return;
    HitAreaOwners.push_back(GPtr<GMvSprite>(owner));
}

void GMvMovieRoot::RemoveHitAreaOwner(GMvSprite* owner)
{
    for (size_t i = 0; i < HitAreaOwners.size(); ++i)
        if (HitAreaOwners[i] == owner) {
            // The list may hold the last reference: let go of it after the erase.
            GPtr<GMvSprite> keep = HitAreaOwners[i];
            HitAreaOwners.erase(HitAreaOwners.begin() + static_cast<long>(i));
            return;
        }
}

GString GMvMovieRoot::CreateNewInstanceName()
{
    char name[48];
    // The counter is raised before it is used, so the first name is "instance1".
    std::snprintf(name, sizeof(name), "instance%u", ++InstanceCounter);
    return GString(name);
}

// ---- paths ------------------------------------------------------------------------

bool GMvMovieRoot::HasLevelPrefix(const char* text, bool caseSensitive)
{
    // Compares only the first six characters of "_level", so the text after them is not checked
    // here.
    return caseSensitive ? std::strncmp(text, "_level", 6) == 0 : GString::CompareNoCase(text, "_level", 6) == 0;
}

int GMvMovieRoot::ParseLevelName(const char* text, const char** rest, bool caseSensitive, bool bareNumber)
{
    if (!text)
        return -1;
    bool prefix = HasLevelPrefix(text, caseSensitive);
    const char* p = prefix ? text + 6 : text;
    // Gives -1 when no digit follows, or when there is no prefix and a bare number is not allowed.
    if ((!prefix && !bareNumber) || *p < '0' || *p > '9')
        return -1;
    long long level = 0;
    // The digits stop adding up once the value passes HighestLevel, which keeps it far from
    // overflowing, but the scan still reaches the last digit so rest points just past it. For
    // example, "_level12.foo" gives 12 with rest at ".foo".
    for (; *p >= '0' && *p <= '9'; ++p)
        if (level <= HighestLevel)
            level = level * 10 + (*p - '0');
    if (rest)
        *rest = p;
    return level <= HighestLevel ? int(level) : LevelPastRange;
}

bool GMvMovieRoot::NamesLevelPastRange(const char* text, bool caseSensitive)
{
    if (!text || !HasLevelPrefix(text, caseSensitive))
        return false;
    const char* number = text + 6;
    if (std::strcmp(number, "Infinity") == 0)
        return true;
    if (*number < '0' || *number > '9')
        return false;
    const char* end = nullptr;
    const double n = G_strtodDecimal(number, &end);
    // True only when the whole remainder parses as a decimal of at least HighestLevel + 1, and
    // trailing text makes it false.
    return end && !*end && n >= double(HighestLevel) + 1;
}

void GMvMovieRoot::LogLevelPastRange(const char* target) const
{
    if (pCachedLog)
        pCachedLog->LogMessage(GMvLog::Log_Error, "Error: '%s%s' names a level past _level%d; nothing is loaded\n",
                               HasLevelPrefix(target, false) ? "" : "_level", target, HighestLevel);
}

GMvASCharacter* GMvMovieRoot::FindCharacterByPath(const char* path) const
{
    const char* rest = nullptr;
    // The prefix is matched case-sensitively, and a text that names no level finds nothing.
    int level = ParseLevelName(path, &rest, true);
    if (level < 0)
        return nullptr;
    GMvASCharacter* current = GetLevelMovie(level);
    // Each dot-separated name is looked up in the display list of the current clip,
    // case-sensitively from version 7 on. For example, "_level0.a.b" finds b inside a on level 0.
    while (current && *rest == '.')
    {
        const char* name = rest + 1;
        const char* dot = std::strchr(name, '.');
        GString component(name, dot ? UPInt(dot - name) : std::strlen(name));
        GMvSprite* sprite = current->ToSprite();
        GMvCharacter* child = sprite ? sprite->GetDisplayList().GetCharacterByName(component.ToCStr(), sprite->GetVersion() >= 7) : nullptr;
        current = child ? child->ToASCharacter() : nullptr;
        rest = dot ? dot : name + std::strlen(name);
    }
    // Any text left that does not start with a dot makes the whole path fail.
    return *rest ? nullptr : current;
}

// ---- dragging ---------------------------------------------------------------------

void GMvMovieRoot::SetDragState(const DragState& drag)
{
    // Releases the handle of the previous drag before the new state is stored.
    StopDrag();
    Drag = drag;
    if (drag.pCharacter)
    {
        // The character is held through its handle, so a character removed while dragged then
        // resolves to null.
        DragHandle = drag.pCharacter->GetCharacterHandle();
        DragHandle->AddRef();
    }
}

void GMvMovieRoot::StopDrag()
{
    if (DragHandle)
        DragHandle->Release();
    DragHandle = nullptr;
    Drag = DragState();
}

GMvASCharacter* GMvMovieRoot::GetDraggedCharacter() const
{
    return DragHandle ? DragHandle->ResolveCharacter(const_cast<GMvMovieRoot*>(this)) : nullptr;
}

// ---- host calls -------------------------------------------------------------------

void GMvMovieRoot::SetExternalInterfaceRetVal(const GMvValue& value)
{
    // Converted as every value from the host is: a type outside the list (a
    // conversion request among them) keeps the previous result.
    if (GASEnvironment* env = GetLevel0Environment())
        GMvValueToASValue(env, value, &ExternalInterfaceRetVal);
}

void GMvMovieRoot::ASValueToGMvValue(GASEnvironment* env, const GASValue& value, GMvValue* out)
{
    unsigned type;
    if (out->Type & GMvValue::VT_ConvertFlag) {
        // A conversion request puts the wanted kind in the low four bits, and a kind past
        // VT_StringW leaves the record untouched.
        type = out->Type & 0x0F;
        if (type > GMvValue::VT_StringW)
            return;  // no such kind: the record stays as it was
    } else
    {
        switch (value.GetType())
        {
        case GASValue::UNDEFINED: type = GMvValue::VT_Undefined; break;
        case GASValue::NULLTYPE: type = GMvValue::VT_Null; break;
        case GASValue::BOOLEAN: type = GMvValue::VT_Boolean; break;
        case GASValue::NUMBER:
        case GASValue::INTEGER: type = GMvValue::VT_Number; break;
        default: type = GMvValue::VT_String; break;
        }
    }
    out->Type = type;
    switch (type)
    {
    case GMvValue::VT_Boolean:
        out->BValue = value.ToBool(env);
        break;
    case GMvValue::VT_Number:
        out->NValue = value.ToNumber(env);
        break;
    case GMvValue::VT_String:
        // The string is copied into HostStrings, so the pointer given to the host stays valid
        // until that buffer is cleared.
        HostStrings.push_back(GString(value.ToString(env).ToCStr()));
        out->pString = HostStrings.back().ToCStr();
        break;
    case GMvValue::VT_StringW: {
        const GASString text = value.ToString(env);
        // The buffer has one wide character more than the UTF-8 text has characters, to hold the
        // terminator.
        HostWideValues.emplace_back(size_t(GUTF8Util::GetLength(text.ToCStr())) + 1);
        GUTF8Util::DecodeString(HostWideValues.back().data(), text.ToCStr());
        out->pStringW = HostWideValues.back().data();
        break;
    }
    default:
        break;
    }
}

void GMvMovieRoot::AddInvokeAlias(const GASString& name, GMvCharacterHandle* handle, GASObject* object,
                                  const GASFunctionRef& function)
{
    // The alias owns a handle reference, and replacing an alias releases the old one.
    if (handle)
        handle->AddRef();
    InvokeAlias alias{name, handle, GPtr<GASObject>(object), function};
    // One entry a name: registering it again replaces what it calls.
    for (InvokeAlias& existing : InvokeAliases)
        if (existing.Name == name) {
            if (existing.Handle)
                existing.Handle->Release();
            existing = alias;
            return;
        }
    InvokeAliases.push_back(alias);
}

const GMvMovieRoot::InvokeAlias* GMvMovieRoot::FindInvokeAlias(GASEnvironment* env, const char* methodName) const
{
    if (InvokeAliases.empty())
        return nullptr;
    // The method name becomes a string of the environment, which is then compared with each alias
    // name.
    GASString name = env->CreateString(methodName);
    for (const InvokeAlias& alias : InvokeAliases)
        if (alias.Name == name)
            return &alias;
    return nullptr;
}

GASObjectInterface* GMvMovieRoot::GetAliasThis(const InvokeAlias& alias)
{
    // A stored object is preferred as this, and otherwise the handle's character is used, or null
    // if it is gone.
    if (alias.Object)
        return alias.Object.GetPtr();
    return alias.Handle ? alias.Handle->ResolveCharacter(this) : nullptr;
}

bool GMvMovieRoot::FinishHostCall(GASEnvironment* env, bool ok, const GASValue& retVal, GMvValue* result)
{
    if (ok && result) {
        // Only a successful call with a result record clears the host strings of the previous call
        // and converts its return value.
        ClearHostStringBuffer();
        ASValueToGMvValue(env, retVal, result);
    }
    return ok;
}

bool GMvMovieRoot::Invoke(const char* methodName, GMvValue* result, const GMvValue* args, unsigned argCount)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env || !methodName)
        return false;
    GMvFpuGuard fpu;
    // Level 0 is held for the whole call, in case the script releases it.
    GPtr<GMvSprite> keep(pLevel0Movie);
    GASValueStack& stack = env->GetStack();
    // Arguments are pushed last first, so the first argument ends on top of the stack, where the
    // call reads from.
    for (unsigned i = argCount; i-- > 0;) {
        GASValue arg;  // a kind outside the list stays undefined
        GMvValueToASValue(env, args[i], &arg);
        stack.Push(arg);
    }
    GASValue retVal;
    bool ok = false;
    if (const InvokeAlias* alias = FindInvokeAlias(env, methodName)) {
        GASValue fn;
        fn.SetFunction(alias->Function);
        ok = GAS_Invoke(fn, &retVal, GetAliasThis(*alias), env, int(argCount), stack.GetTopIndex(), nullptr);
    } else {
        ok = pLevel0Movie->InvokeByName(methodName, &retVal, int(argCount), stack.GetTopIndex());
    }
    // The arguments are dropped whether or not the call succeeded.
    stack.Drop(int(argCount));
    return FinishHostCall(env, ok, retVal, result);
}

bool GMvMovieRoot::InvokeFormat(const char* methodName, GMvValue* result, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = InvokeArgs(methodName, result, format, args);
    va_end(args);
    return ok;
}

bool GMvMovieRoot::InvokeArgs(const char* methodName, GMvValue* result, const char* format, va_list args)
{
    GASEnvironment* env = GetLevel0Environment();
    if (!env || !methodName)
        return false;
    GMvFpuGuard fpu;
    GPtr<GMvSprite> keep(pLevel0Movie);
    GASValue retVal;
    bool ok = false;
    if (const InvokeAlias* alias = FindInvokeAlias(env, methodName)) {
        GASValue fn;
        fn.SetFunction(alias->Function);
        // A null format counts as an empty one, and so no arguments are parsed.
        ok = GAS_InvokeParsed(fn, &retVal, GetAliasThis(*alias), env, format ? format : "", args, methodName);
    } else {
        ok = pLevel0Movie->InvokeFormatByName(methodName, &retVal, format ? format : "", args);
    }
    return FinishHostCall(env, ok, retVal, result);
}

bool GMvMovieRoot::AttachDisplayCallback(const char* path, GMvDisplayCallback callback, void* userArgument)
{
    GASEnvironment* env = GetLevel0Environment();
    GASValue value;
    // The path is evaluated as a variable in level 0's environment, and only a value that is a
    // character gets the callback.
    if (!env || !path || !env->GetVariable(env->CreateString(path), &value))
        return false;
    GMvASCharacter* ch = value.IsCharacter() ? value.ToASCharacter(env) : nullptr;
    if (!ch)
        return false;
    ch->SetDisplayCallback(callback, userArgument);
    return true;
}

void GMvMovieRoot::CallFSCommand(const char* command, const char* args)
{
    // Without an installed handler, the command is ignored.
    if (pFSCommandHandler)
        pFSCommandHandler->Callback(this, command, args);
}

