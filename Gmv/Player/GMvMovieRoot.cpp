#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GTimer.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvState.h"
#include "Gmv/Player/GMvSprite.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Host entry points that may run script keep the caller's floating-point
// settings: whatever Advance changes is put back on every return path.
class GMvFpuGuard
{
public:
    GMvFpuGuard() { std::fegetenv(&Saved); }
    ~GMvFpuGuard() { std::fesetenv(&Saved); }
private:
    std::fenv_t Saved;
};

}  // namespace

GMvMovieRoot::GMvMovieRoot()
{
    pStateBag = new GMvSharedStateImpl();
    pGlobalContext = new GASGlobalContext(this);
    pKeyboardState = new GMvKeyboardState();
    StartTickMs = GTimer::GetTicks() / 1000;
}

GMvMovieRoot::~GMvMovieRoot()
{
    for (GASIntervalTimer* t : Timers)
        delete t;
    Timers.clear();
    for (auto it = Levels.rbegin(); it != Levels.rend(); ++it)
        it->Movie->ClearDisplayList();
    Levels.clear();
    pLevel0Movie = nullptr;
    TopmostLevelCharacters.clear();
    ActionQueue.ClearActionQueue();
    pGlobalContext->DetachMovieRoot();
    delete pGlobalContext;
    delete pKeyboardState;
    if (pCachedLog)
        pCachedLog->Release();
    pStateBag->Release();
    if (pLevel0Def)
        pLevel0Def->Release();
}

GMvMovieRoot* GMvMovieRoot::Create(GMvMovieDefImpl* def, bool initFirstFrame)
{
    if (!def)
        return nullptr;
    GMvMovieRoot* root = new (std::nothrow) GMvMovieRoot();
    if (!root)
        return nullptr;
    GMvSprite* sprite = new (std::nothrow) GMvSprite(def->GetDataDef(), def, root, nullptr, GMvCharacterDef::CharId_Invalid);
    if (!sprite) {
        root->Release();
        return nullptr;
    }
    sprite->SetLevel(0);
    root->SetLevelMovie(0, sprite);
    if (initFirstFrame)
        root->Advance(0, 0);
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

void GMvMovieRoot::Restart()
{
    if (!pLevel0Movie)
        return;
    GPtr<GMvMovieDefImpl> def(pLevel0Def);
    ReleaseLevelMovie(0);
    GMvSprite* sprite = new (std::nothrow) GMvSprite(def->GetDataDef(), def, this, nullptr, GMvCharacterDef::CharId_Invalid);
    if (!sprite)
        return;
    sprite->SetLevel(0);
    SetLevelMovie(0, sprite);
    sprite->Release();
}

// ---- levels -----------------------------------------------------------------------

bool GMvMovieRoot::SetLevelMovie(int level, GMvSprite* sprite)
{
    if (!sprite || level < 0)
        return false;
    size_t i = 0;
    while (i < Levels.size() && Levels[i].Level < level)
        ++i;
    if (i < Levels.size() && Levels[i].Level == level)
        return false;
    LevelsNeedFirstFrame = true;
    Levels.insert(Levels.begin() + static_cast<long>(i), LevelInfo{level, GPtr<GMvSprite>(sprite)});
    if (sprite->GetLevel() != level)
        sprite->SetLevel(level);
    if (level == 0) {
        pLevel0Movie = sprite;
        GMvMovieDefImpl* def = sprite->GetResourceMovieDef();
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
            FrameTime = rate > 0 ? 1.0f / rate : 1.0f / 12;
        }
        RefreshCachedStates();
    }
    SetDirtyFlag();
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
    auto unload = [this](size_t i) {
        GPtr<GMvSprite> movie = Levels[i].Movie;
        movie->OnEventUnload();
        ExecuteActionQueue();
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
        return true;
    }
    for (GASIntervalTimer* t : Timers)
        delete t;
    Timers.clear();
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
    GMvLog* log = static_cast<GMvLog*>(pStateBag->GetStateAddRef(GMvState::State_Log));
    if (pCachedLog)
        pCachedLog->Release();
    pCachedLog = log;
}

void GMvMovieRoot::RunTimers(float* wait)
{
    bool anyInactive = false;
    for (size_t i = 0; i < Timers.size(); ++i) {
        GASIntervalTimer* t = Timers[i];
        if (!t || !t->IsActive()) {
            anyInactive = true;
            continue;
        }
        t->Invoke(TotalTime, FrameTime);
        if (t->IsActive()) {
            float due = t->GetNextInvokeTime() - TotalTime;
            if (due < *wait)
                *wait = due;
        } else {
            anyInactive = true;
        }
    }
    if (!anyInactive)
        return;
    std::vector<GASIntervalTimer*> kept;
    for (GASIntervalTimer* t : Timers) {
        if (t && t->IsActive())
            kept.push_back(t);
        else
            delete t;
    }
    Timers.swap(kept);
}

float GMvMovieRoot::Advance(float delta, unsigned frameCatchUpCount)
{
    if (Levels.empty())
        return pLevel0Def && pLevel0Def->GetFrameRate() > 0 ? 1.0f / pLevel0Def->GetFrameRate() : 0.0f;
    GMvFpuGuard fpu;
    if (!(delta > 0))
        delta = 0;  // negative (or NaN) counts as no time
    RefreshCachedStates();
    InsideAdvance = true;

    if (!pLevel0Movie || pLevel0Movie->GetLoadingFrame() == 0) {
        InsideAdvance = false;
        return 0;
    }
    if (LevelsNeedFirstFrame) {
        LevelsNeedFirstFrame = false;
        std::vector<GPtr<GMvSprite>> movies;
        for (auto it = Levels.rbegin(); it != Levels.rend(); ++it)
            movies.push_back(it->Movie);
        for (const GPtr<GMvSprite>& m : movies)
            m->ExecuteFirstFrameEvents();
        ExecuteActionQueue();
    }

    TotalTime += delta;
    TimeElapsed += delta;
    float wait = FrameTime;
    RunTimers(&wait);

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
            if (frameCatchUpCount == 0)
                TimeElapsed = std::fmod(TimeElapsed, FrameTime);
            else
                TimeElapsed -= FrameTime;
            float pos = TimeElapsed >= FrameTime ? 0.0f : TimeElapsed / FrameTime;
            advanceLevels(true, pos);
            ExecuteActionQueue();
            if (remaining-- == 0 || TimeElapsed < FrameTime)
                break;
        }
    } else {
        advanceLevels(false, TimeElapsed / FrameTime);
        TimeElapsed = std::fmod(TimeElapsed, FrameTime);
        ExecuteActionQueue();
    }

    InsideAdvance = false;
    float untilFrame = FrameTime - TimeElapsed;
    return wait < untilFrame ? wait : untilFrame;
}

// ---- action queue -----------------------------------------------------------------

void GMvMovieRoot::ExecuteEntries(UInt32 batchId)
{
    while (GMvActionEntry* e = ActionQueue.TakeNext(batchId)) {
        GMvASCharacter* target = e->pTarget ? e->pTarget->GetCharacter() : nullptr;
        GMvSprite* sprite = target ? target->ToSprite() : nullptr;
        // An entry whose target is gone is dropped.
        if (sprite) {
            GPtr<GMvSprite> keep(sprite);
            if (e->Type == GMvActionEntry::Entry_Buffer)
                sprite->ExecuteBuffer(e->pActionData, e->ActionSize);
            else if (e->Type == GMvActionEntry::Entry_Event)
                sprite->ExecuteEvent(e->Event);
        }
        ActionQueue.ReturnEntry(e);
    }
}

void GMvMovieRoot::ExecuteActionQueue()
{
    ExecuteEntries(0);
}

void GMvMovieRoot::ExecuteActionsForBatch(UInt32 batchId)
{
    if (batchId)
        ExecuteEntries(batchId);
}

bool GMvMovieRoot::RunActionBuffer(GMvASCharacter* target, const UByte* data, unsigned size)
{
    // STAND-IN until the script machine lands: the buffer is not run.
    (void)data;
    ++DroppedActions;
    if (VerboseAction && pCachedLog)
        pCachedLog->LogMessage("Action buffer of %u bytes for %s not run: no script machine\n", size,
                               target->GetNamePath().ToCStr());
    return true;
}

int GMvMovieRoot::AddIntervalTimer(GASIntervalTimer* timer)
{
    if (!timer)
        return 0;
    timer->SetId(++LastTimerId);
    Timers.push_back(timer);
    return LastTimerId;
}

void GMvMovieRoot::ClearIntervalTimer(int id)
{
    for (GASIntervalTimer* t : Timers)
        if (t && t->GetId() == id)
            t->Clear();
}

UInt64 GMvMovieRoot::GetASTimerMs() const
{
    return GTimer::GetTicks() / 1000 - StartTickMs;
}

// ---- top-level characters and names -----------------------------------------------

unsigned GMvMovieRoot::AddTopmostLevelCharacter(GMvCharacter* ch)
{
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

GString GMvMovieRoot::CreateNewInstanceName()
{
    char name[48];
    std::snprintf(name, sizeof(name), "instance%u", ++InstanceCounter);
    return GString(name);
}
