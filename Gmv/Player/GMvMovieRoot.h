// One running instance of a bound movie: its level movies, action queue,
// interval timers, background colour and the time that advances them.
#pragma once

#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Player/GMvActionQueue.h"
#include "Gmv/Player/GMvScriptStubs.h"

#include <vector>

class GMvASCharacter;
class GMvCharacter;
class GMvLog;
class GMvMovieDefImpl;
class GMvSharedStateImpl;
class GMvSprite;

class GMvMovieRoot : public GRefCountBase<GMvMovieRoot>, public GMvActionPriority
{
public:
    GMvMovieRoot();
    ~GMvMovieRoot() override;

    // Instantiation for GMvMovieDefImpl::CreateInstance: a root with the
    // definition's timeline at level 0; null when it cannot be built.
    static GMvMovieRoot* Create(GMvMovieDefImpl* def, bool initFirstFrame);

    GMvMovieDefImpl* GetMovieDef() const { return pLevel0Def; }
    unsigned GetCurrentFrame() const;
    bool HasLooped() const;
    int GetPlayState() const;
    void SetPlayState(int state);
    bool GetVisible() const;
    void SetVisible(bool v);
    void Restart();

    // Advances by delta seconds; at most catchUp + 1 frames run per call.
    // Returns the seconds until the next call is needed.
    float Advance(float delta, unsigned frameCatchUpCount = 2);

    // Levels.
    bool SetLevelMovie(int level, GMvSprite* sprite);
    GMvSprite* GetLevelMovie(int level) const;
    bool ReleaseLevelMovie(int level);
    unsigned GetLevelCount() const { return static_cast<unsigned>(Levels.size()); }
    GMvSprite* GetLevel0Movie() const { return pLevel0Movie; }

    // Background.
    void SetBackgroundColor(GColor c) { BackgroundColor = c; SetDirtyFlag(); }
    GColor GetBackgroundColor() const { return BackgroundColor; }
    void SetBackgroundAlpha(float a) { BackgroundColor.SetAlpha(static_cast<UByte>(a * 255)); }
    float GetBackgroundAlpha() const { return BackgroundColor.GetAlpha() / 255.0f; }
    bool IsBackgroundSet() const { return BackgroundSet; }
    void SetBackgroundSet(bool s) { BackgroundSet = s; }

    // Actions and timers.
    GMvActionQueue& GetActionQueue() { return ActionQueue; }
    void ExecuteActionQueue();
    void ExecuteActionsForBatch(UInt32 batchId);
    // Runs one action buffer for a sprite (see GMvScriptStubs.h).
    bool RunActionBuffer(GMvASCharacter* target, const UByte* data, unsigned size);
    unsigned GetDroppedActionCount() const { return DroppedActions; }
    int AddIntervalTimer(GASIntervalTimer* timer);
    void ClearIntervalTimer(int id);
    unsigned GetIntervalTimerCount() const { return static_cast<unsigned>(Timers.size()); }
    UInt64 GetASTimerMs() const;

    // Time.
    float GetFrameTime() const { return FrameTime; }
    float GetTotalTime() const { return TotalTime; }
    float GetTimeSinceLastFrame() const { return TimeElapsed; }

    // States, log and flags.
    GMvSharedStateImpl* GetStateBag() const { return pStateBag; }
    GMvLog* GetCachedLog() const { return pCachedLog; }
    bool IsVerboseAction() const { return VerboseAction; }
    void SetVerboseAction(bool v) { VerboseAction = v; }
    bool GetDirtyFlag(bool reset = false)
    {
        bool d = DirtyFlag;
        if (reset)
            DirtyFlag = false;
        return d;
    }
    void SetDirtyFlag() { DirtyFlag = true; }
    unsigned AddTopmostLevelCharacter(GMvCharacter* ch);
    void RemoveTopmostLevelCharacter(GMvCharacter* ch);
    GString CreateNewInstanceName();

    GASGlobalContext* GetGlobalContext() const { return pGlobalContext; }
    GMvKeyboardState* GetKeyboardState() const { return pKeyboardState; }

private:
    struct LevelInfo
    {
        int Level;
        GPtr<GMvSprite> Movie;
    };
    void ExecuteEntries(UInt32 batchId);
    void RunTimers(float* wait);
    void RefreshCachedStates();

    std::vector<LevelInfo> Levels;  // ascending level numbers
    GMvSprite* pLevel0Movie = nullptr;
    GMvMovieDefImpl* pLevel0Def = nullptr;  // counted, kept until the root dies
    GMvSharedStateImpl* pStateBag = nullptr;  // counted
    GMvLog* pCachedLog = nullptr;             // counted
    GASGlobalContext* pGlobalContext = nullptr;
    GMvKeyboardState* pKeyboardState = nullptr;

    float TotalTime = 0;
    float TimeElapsed = 0;
    float FrameTime = 1.0f / 12;
    UInt64 StartTickMs = 0;

    GColor BackgroundColor{0, 0, 0, 255};
    bool BackgroundSet = false;
    bool LevelsNeedFirstFrame = true;
    bool DirtyFlag = false;
    bool VerboseAction = false;
    bool InsideAdvance = false;

    GMvActionQueue ActionQueue;
    std::vector<GASIntervalTimer*> Timers;  // owned
    int LastTimerId = 0;
    std::vector<GPtr<GMvCharacter>> TopmostLevelCharacters;
    unsigned InstanceCounter = 0;
    unsigned DroppedActions = 0;
};
