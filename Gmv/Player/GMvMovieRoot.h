// One running instance of a bound movie: its level movies, action queue,
// interval timers, background colour and the time that advances them; the
// script machine's global context and keyboard state; the calls between
// the movie and its host (ExternalInterface, invoke by name, FSCommand).
#pragma once

#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Player/GMvCharacterTally.h"
#include "Gmv/Kernel/GRect.h"
#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvActionBufferCache.h"
#include "Gmv/Player/GMvActionQueue.h"
#include "Gmv/Player/GMvExternalInterface.h"
#include "Gmv/Player/GMvIMEManager.h"
#include "Gmv/Player/GMvInputEvent.h"
#include "Gmv/Player/GMvInputEventQueue.h"
#include "Gmv/Player/GMvLoadQueue.h"
#include "Gmv/Player/GMvMovieDefNode.h"
#include "Gmv/Player/GMvMouseState.h"
#include "Gmv/Player/GMvViewTransform.h"
#include "Gmv/Script/GASValue.h"
#include "Gmv/Text/GMvTextAllocator.h"

#include <cstdarg>
#include <deque>
#include <vector>

class GASArrayObject;
class GASEnvironment;
class GMvLoadStates;
class GMvLoadQueueEntryMT;
class GMvTaskManager;
class GASGlobalContext;
class GASIntervalTimer;
class GMvASCharacter;
class GMvCharacter;
class GMvCharacterHandle;
class GMvClock;
class GMvFontManagerStates;
class GMvASMouseListener;
class GMvDisplayContext;
class GMvKeyboardState;
class GMvLog;
class GMvMovieDataDef;
class GMvMovieDefImpl;
class GMvResource;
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
    // The file URL of the main movie ("" without one).
    const char* GetMovieURL() const;
    unsigned GetCurrentFrame() const;
    bool HasLooped() const;
    int GetPlayState() const;
    void SetPlayState(int state);
    bool GetVisible() const;
    void SetVisible(bool v);
    // Level 0 goes to the frame (0-based) and stops.
    void GotoFrame(unsigned frame);
    // A label of the main movie (letter case ignored, no frame numbers); false,
    // with a logged error, when there is no such label.
    bool GotoLabeledFrame(const char* label, int offset);
    // Back to a fresh level 0 of the same movie at its first frame; the
    // host's viewport and the recorded sticky variables stay.
    void Restart();
    // A pointer the host keeps with the movie; the movie does not use it.
    void* GetUserData() const { return pUserData; }
    void SetUserData(void* data) { pUserData = data; }

    // Advances by delta seconds; at most catchUp + 1 frames run per call.
    // Returns the seconds until the next call is needed. Afterwards, when
    // no script runs, cycles of script objects that nothing holds any more
    // are freed once enough were made (GASGlobalContext::CollectCyclesIfDue).
    float Advance(float delta, unsigned frameCatchUpCount = 2);
    // An advance by no time from inside an input handler (a button pressed
    // by key runs what its press queued, timers and loads included); the
    // cycle pass waits for the outer Advance to end.
    void AdvanceWithinInput() { AdvanceFrames(0, 0); }

    // Levels.
    bool SetLevelMovie(int level, GMvSprite* sprite);
    GMvSprite* GetLevelMovie(int level) const;
    bool ReleaseLevelMovie(int level);
    unsigned GetLevelCount() const { return static_cast<unsigned>(Levels.size()); }
    GMvSprite* GetLevel0Movie() const { return pLevel0Movie; }
    // The level movies, highest level first, held (events may unload them).
    std::vector<GPtr<GMvSprite>> GetLevelsTopDown() const;
    // "_level" and decimal digits at the start of the text (or the digits
    // alone, when asked): the level number and the rest; -1 otherwise.
    // Letter case counts only when asked. The digits are read whole: a
    // number past the highest level gives LevelPastRange (the rest still
    // set), never another level.
    static int ParseLevelName(const char* text, const char** rest, bool caseSensitive, bool bareNumber = false);
    static constexpr int HighestLevel = 0x7FFFFFFF;
    static constexpr int LevelPastRange = -2;
    // "_level" and a number past the highest level, as a script writes
    // numbers: "_level" + 3e9 is "_level3000000000", + 1e14 "_level1e+14",
    // + 2147483648.5 "_level2147483648.5", + Infinity "_levelInfinity".
    // Letter case as for ParseLevelName.
    static bool NamesLevelPastRange(const char* text, bool caseSensitive);
    // Logs that a load names a level past the highest; nothing is loaded.
    // The level is quoted in its "_level" form (a bare number gets it).
    void LogLevelPastRange(const char* target) const;
    // Logs that a load's target names no clip and no level; nothing is loaded.
    void LogNoLoadTarget(const char* target) const;
    // The text starts with "_level" (letter case counting only when asked).
    static bool HasLevelPrefix(const char* text, bool caseSensitive);
    // The character at a full path ("_level0.a.b"), or null.
    GMvASCharacter* FindCharacterByPath(const char* path) const;

    // Background.
    void SetBackgroundColor(GColor c) { BackgroundColor = c; SetDirtyFlag(); }
    GColor GetBackgroundColor() const { return BackgroundColor; }
    // Alpha 0..1, truncated to a byte; a value outside the range (or NaN)
    // takes the nearest end, as a byte cannot hold it.
    void SetBackgroundAlpha(float a)
    {
        const float clamped = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
        BackgroundColor.SetAlpha(static_cast<UByte>(clamped * 255));
    }
    float GetBackgroundAlpha() const { return BackgroundColor.GetAlpha() / 255.0f; }
    bool IsBackgroundSet() const { return BackgroundSet; }
    void SetBackgroundSet(bool s) { BackgroundSet = s; }

    // Actions and timers.
    GMvActionQueue& GetActionQueue() { return ActionQueue; }
    // The shared views of frame-action byte code (frame actions queue them).
    GMvActionBufferCache& GetActionBufferCache() { return ActionBuffers; }
    void ExecuteActionQueue();
    void ExecuteActionsForBatch(UInt32 batchId);
    // The root owns the timer from here on; returns its id.
    // Takes the timer and returns its id; past MaxTimers timers it deletes
    // it and returns 0 (said once).
    enum { MaxTimers = 10000 };
    int AddIntervalTimer(GASIntervalTimer* timer);
    void ClearIntervalTimer(int id);
    unsigned GetIntervalTimerCount() const { return static_cast<unsigned>(Timers.size()); }
    // Milliseconds since the root was made (getTimer).
    UInt64 GetASTimerMs() const;

    // Time.
    float GetFrameTime() const { return FrameTime; }
    float GetTotalTime() const { return TotalTime; }
    float GetTimeSinceLastFrame() const { return TimeElapsed; }
    // getTimer restarts at 0 with the new clock.
    void SetClock(GMvClock* clock);
    GMvClock* GetClock() const;

    // States, log and flags.
    GMvSharedStateImpl* GetStateBag() const { return pStateBag; }
    GMvState* GetStateAddRef(GMvState::StateType type) const;
    GMvLog* GetCachedLog() const { return pCachedLog; }
    // The count of the movie's clips, buttons and text fields.
    GMvCharacterTally* GetCharacterTally() const { return pCharacterTally; }
    // Whether the input-method layer was there when the root was made, and
    // the error code of its failed load, answered once (then 0).
    bool IsImeLayerLoaded() const { return ImeLayerLoaded; }
    UInt32 TakeImeLoadError()
    {
        const UInt32 code = ImeLoadError;
        ImeLoadError = 0;
        return code;
    }
    // True the first time an over-long input-method result is cut, so that
    // the movie's log says it once.
    bool NoteImeResultCut()
    {
        const bool first = !ImeResultCutNoted;
        ImeResultCutNoted = true;
        return first;
    }
    // The formats of every text field of this movie are interned here, made on
    // first use, so equal formats are one object across fields.
    GMvTextAllocator* GetTextAllocator();
    // The definitions the movie's clips play, each with its load progress
    // and font manager (the clips hold the nodes; the root only lists them).
    GMvMovieDefNodeList& GetMovieDefNodes() { return DefNodes; }
    const GMvMovieDefNodeList& GetMovieDefNodes() const { return DefNodes; }
    // The font library, map, provider and translator the font managers of
    // this movie search with, as of the last advance.
    GMvFontManagerStates* GetFontManagerStates() const { return pFontStates; }
    bool IsVerboseAction() const { return VerboseAction; }
    void SetVerboseAction(bool v) { VerboseAction = v; }
    bool IsSuppressActionErrors() const { return SuppressActionErrors; }
    void SetSuppressActionErrors(bool s) { SuppressActionErrors = s; }
    bool IsLogRootFilenames() const { return LogRootFilenames; }
    bool IsLogChildFilenames() const { return LogChildFilenames; }
    bool IsLogLongFilenames() const { return LogLongFilenames; }
    GMvReplayState* GetReplayState() const { return pReplayState; }
    bool GetDirtyFlag(bool reset = false)
    {
        bool d = DirtyFlag;
        if (reset)
            DirtyFlag = false;
        return d;
    }
    void SetDirtyFlag() { DirtyFlag = true; }
    void SetNoInvisibleAdvance(bool v) { NoInvisibleAdvance = v; }
    bool IsNoInvisibleAdvance() const { return NoInvisibleAdvance; }
    unsigned AddTopmostLevelCharacter(GMvCharacter* ch);
    void RemoveTopmostLevelCharacter(GMvCharacter* ch);
    // The sprites that have a hit area (held), so that a hit area placed
    // again later finds its owner.
    void AddHitAreaOwner(GMvSprite* owner);
    void RemoveHitAreaOwner(GMvSprite* owner);
    const std::vector<GPtr<GMvSprite>>& GetHitAreaOwners() const { return HitAreaOwners; }
    GString CreateNewInstanceName();

    // Script machine.
    GASGlobalContext* GetGlobalContext() const { return pGlobalContext; }
    GMvKeyboardState* GetKeyboardState() const { return pKeyboardState; }
    // The environment of the main movie (null before level 0 exists).
    GASEnvironment* GetLevel0Environment() const;

    // Where the movie is drawn and drawing it (GMvMovieRootDisplay.cpp).
    void SetViewport(const GViewport& viewport);
    const GViewport& GetViewport() const { return Viewport; }
    bool IsViewportSet() const { return ViewportSet; }
    // 0 no scale, 1 show all, 2 exact fit, 3 no border.
    void SetViewScaleMode(int mode);
    int GetViewScaleMode() const { return View.Mode; }
    // 0 centre, 1 top, 2 bottom, 3 left, 4 right, 5 top left, 6 top right,
    // 7 bottom left, 8 bottom right.
    void SetViewAlignment(int alignment);
    int GetViewAlignment() const { return View.Align; }
    const GMvViewTransform& GetViewTransform() const { return View; }
    // The part of the movie's frame on screen, in pixels and in twips.
    GRectF GetVisibleFrameRect() const;
    const GRectF& GetVisibleFrameRectTwips() const { return View.VisibleFrame; }
    void SetSafeRect(const GRectF& rect) { SafeRect = rect; }
    const GRectF& GetSafeRect() const { return SafeRect; }
    // Stage resize notifications asked for by viewport changes.
    unsigned GetStageResizeCount() const { return StageResizeCount; }
    // Draws the level movies and the top-level characters through the
    // renderer of the render configuration state.
    void Display();

    // Input state the scripts read (the host sets it).
    UInt32 GetMouseButtonState(unsigned mouse) const { return mouse < MaxMice ? MouseStates[mouse].Buttons : 0; }
    void SetMouseButtonState(unsigned mouse, UInt32 buttons)
    {
        if (mouse < MaxMice)
            MouseStates[mouse].Buttons = buttons;
    }
    struct DragState
    {
        GMvASCharacter* pCharacter = nullptr;
        bool LockCenter = false;
        // Offset from the mouse to the dragged character's origin, in its
        // parent's space (zero with a locked centre).
        float CenterDeltaX = 0, CenterDeltaY = 0;
        bool Bound = false;
        float BoundLeft = 0, BoundTop = 0, BoundRight = 0, BoundBottom = 0;
    };
    void SetDragState(const DragState& drag);
    const DragState& GetDragState() const { return Drag; }
    // Mouse position in level-0 movie space (twips), as the host last set it.
    GPointF GetMousePosition(unsigned mouse) const
    {
        return mouse < MaxMice ? GPointF(MouseStates[mouse].X, MouseStates[mouse].Y) : GPointF(0, 0);
    }
    void SetMousePosition(unsigned mouse, const GPointF& p)
    {
        if (mouse >= MaxMice)
            return;
        MouseStates[mouse].X = p.x;
        MouseStates[mouse].Y = p.y;
        MouseStates[mouse].SetFlag(GMvMouseState::Flag_HasPosition, true);
    }
    // The character under the dragged one (mouse 0), or null.
    GMvASCharacter* GetDropTarget(const GMvASCharacter* ignore);
    void StopDrag();
    GMvASCharacter* GetDraggedCharacter() const;
    void SetIMECandidateListStyle(const GMvIMECandidateListStyle& style) { IMEStyle = style; }
    GMvIMECandidateListStyle GetIMECandidateListStyle() const { return IMEStyle; }

    // Calls between the movie and its host.
    GMvExternalInterface* GetExternalInterface() const { return pExternalInterface; }
    void SetExternalInterfaceRetVal(const GMvValue& value);
    const GASValue& GetExternalInterfaceRetVal() const { return ExternalInterfaceRetVal; }
    void ClearHostStringBuffer()
    {
        HostStrings.clear();
        HostWideValues.clear();
    }
    // A script value as a host value (strings stay valid until the buffer is emptied).
    void ASValueToGMvValue(GASEnvironment* env, const GASValue& value, GMvValue* out);
    void AddInvokeAlias(const GASString& name, GMvCharacterHandle* handle, GASObject* object,
                        const GASFunctionRef& function);
    unsigned GetInvokeAliasCount() const { return static_cast<unsigned>(InvokeAliases.size()); }
    // Calls a registered callback, or a function by path in level 0.
    bool Invoke(const char* methodName, GMvValue* result, const GMvValue* args, unsigned argCount);
    // The same with arguments described by a format ("%d %s %ls %f %b %n %u").
    bool InvokeFormat(const char* methodName, GMvValue* result, const char* format, ...);
    bool InvokeArgs(const char* methodName, GMvValue* result, const char* format, va_list args);
    // The host's function called after the character at the path is
    // displayed; false when the path names no character.
    bool AttachDisplayCallback(const char* path, GMvDisplayCallback callback, void* userArgument);
    // Lets an installed script extension (state 27) add its classes to the
    // new movie's _global.
    void InitGlobalContextExtension();
    void CallFSCommand(const char* command, const char* args);

    // ---- host variables (GMvMovieRootVariables.cpp) ----
    // Set modes: sticky values wait for a path that cannot be set yet,
    // permanent ones are set again whenever a movie arrives there.
    enum SetVarMode { SV_Normal = 0, SV_Sticky = 1, SV_Permanent = 2 };
    // Element types of the array operations.
    enum SetArrayType { SA_Int = 0, SA_Double = 1, SA_Float = 2, SA_String = 3, SA_StringW = 4, SA_Value = 5 };
    bool IsAvailable(const char* path);
    // Strings handed out stay valid until the next GetVariable,
    // GetVariableArray or Invoke of this movie.
    bool GetVariable(GMvValue* out, const char* path);
    bool SetVariable(const char* path, const GMvValue& value, int setMode = SV_Normal);
    unsigned GetVariableArraySize(const char* path);
    bool SetVariableArraySize(const char* path, unsigned count, int setMode = SV_Normal);
    bool SetVariableArray(int type, const char* path, unsigned start, const void* data, unsigned count,
                          int setMode = SV_Normal);
    bool GetVariableArray(int type, const char* path, unsigned start, void* data, unsigned count);
    void GMvValueToASValue(GASEnvironment* env, const GMvValue& value, GASValue* out);
    // Sets what waits for the character's path (a movie placed at a level
    // or loaded into a clip).
    void ResolveStickyVariables(GMvASCharacter* ch);

    // ---- load queue (GMvMovieRootLoads.cpp, GMvMovieRootContentLoads.cpp) ----
    // Movies and variables files load into a level or a clip at the end of
    // the advance; a path that names neither queues nothing and says so
    // (false). A MovieClipLoader value given with a movie load hears how it
    // went.
    bool AddLoadQueueEntryByPath(const char* target, const char* url, GASEnvironment* env, int method,
                                 const GASValue& movieClipLoader = GASValue());
    bool AddVarsLoadQueueEntryByPath(const char* target, const char* url, int method);
    // The load of a plain GetURL action: its target may be a browser window
    // ("_blank", "_self", "" ...), so a target that names no clip and no
    // level loads nothing without a word, unless it starts with "_level" (in
    // any case), as no window name does: that refusal is said, as is a level
    // past the highest.
    bool AddGetURLEntryByPath(const char* target, const char* url, GASEnvironment* env);
    // False when the queue refuses the load (it is full).
    bool AddLoadQueueEntryForCharacter(GMvASCharacter* ch, const char* url, int method, bool variables,
                                       const GASValue& movieClipLoader = GASValue());
    // The variables of a LoadVars object (delivered through its onData).
    // These three answer false when nothing is queued (the queue is full).
    bool AddLoadVarsQueueEntry(GASObject* loadVars, const char* url, int method);
    // A style sheet (StyleSheet.load) or an XML document: the loader reads
    // the file, then hands it to the object in level 0's environment.
    bool AddCssLoadQueueEntry(GASObject* styleSheet, GMvASCSSFileLoader* loader, const char* url, int method);
    bool AddXmlLoadQueueEntry(GASObject* xmlObject, GMvASXMLFileLoader* loader, const char* url, int method);
    // Hands a request to the installed task manager when it has a URL, to
    // the plain queue otherwise (host image URLs always go to the queue).
    // While MaxQueuedLoads loads wait (plain and task entries together, the
    // entries of a task pass in progress included) a new one is refused:
    // false. The first refusal is said, and so is the first after the queue
    // has emptied (a movie that keeps it full is told once).
    bool AddLoadQueueEntry(const GMvLoadQueueEntry& entry);
    // Loads asked for by movies this pass loads join the pass, up to this
    // many generations and this many loads in all; the rest wait for the
    // next Advance (a movie that asks for two loads of itself would double
    // them with every generation, and with every pass). No more than
    // MaxQueuedLoads wait at once, far more than a movie asks for in use: a
    // movie asking for loads in a loop each frame would otherwise grow the
    // player without end.
    enum { MaxLoadGenerations = 16, MaxLoadsPerPass = 64, MaxQueuedLoads = 4096 };
    // Loads waiting: in the plain queue and as task entries, those of a pass
    // in progress that have not finished among them.
    unsigned GetQueuedLoadCount() const
    {
        return unsigned(LoadQueue.size() + TaskEntries.size() + TaskEntriesInPassLeft);
    }
    // Plain queue first, then the task entries once no movie load is still
    // reading its file.
    void ProcessLoadQueue();
    // The end of a variables load: the LoadVars object's onData, or the
    // members of the target clip or level.
    void ApplyLoadedVars(const GMvLoadQueueEntry& entry, bool read, const GString& text);
    // The clip a load into a clip is for: the one asked for, or one placed
    // at its path since; null when none is in place any more.
    GMvASCharacter* ResolveLoadTargetClip(const GMvLoadQueueEntry& entry);
    // A load whose clip was removed before its turn loads nothing: it is said
    // with its URL and the clip's path (an unload is not), and its
    // MovieClipLoader hears onLoadError ("Canceled"; an unload's "Unknown
    // error", as every unload's).
    void DropLoadIntoRemovedClip(const GMvLoadQueueEntry& entry);
    // A level movie placed by a load that runs its first frame itself.
    void ClearLevelFirstFrameRequest() { LevelsNeedFirstFrame = false; }
    unsigned GetLoadTaskCount() const { return unsigned(TaskEntries.size()); }
    // "x.swf" -> "x.gmv" (any case of the extension); "" for other URLs.
    static GString MakeGMVURL(const GString& url);
    // True for the host image URLs "img://..." and "imgps://..." (any case).
    static bool IsImageURL(const char* url);
    // A one-frame movie showing the image (a bound definition with one
    // reference), or null.
    GMvMovieDefImpl* CreateImageMovieDef(GMvResource* image, bool smoothing, const char* url);


    // ---- input (GMvMovieRootInput.cpp) ----
    enum { MaxMice = GMvInputEventQueue::MaxMice };
    // The host's events are queued and take effect in the next Advance.
    // Returns a GMvEvent::Result; nothing is taken while the movie has no
    // focus (except the focus event itself).
    UInt32 HandleEvent(const GMvEvent& event);
    // A mouse's whole state at once (viewport pixels, button bits): a move,
    // then a press or release for every button bit that changed.
    void NotifyMouseState(float x, float y, unsigned buttons, unsigned mouse = 0);
    // The mouse's position in viewport pixels and its buttons; false for a
    // mouse beyond the mouse count. Any output may be null.
    bool GetMouseState(unsigned mouse, float* x, float* y, unsigned* buttons) const;
    enum HitTestKind { HitTest_Bounds = 0, HitTest_Shapes = 1, HitTest_ButtonEvents = 2, HitTest_ShapesNoInvisible = 3 };
    // Whether a viewport point hits any level movie.
    bool HitTest(float x, float y, int kind);
    // The mouse-enabled character at a point (twips) over the top-level
    // characters and the level movies, top first; null when none.
    GMvCharacter* GetTopMostEntity(const GPointF& point, bool testAll, const GMvASCharacter* ignore = nullptr);
    unsigned GetMouseCount() const { return MouseCount; }
    void SetMouseCount(unsigned count) { MouseCount = count < 1 ? 1 : count > MaxMice ? MaxMice : count; }
    GMvMouseState* GetMouseStateRecord(unsigned mouse) { return mouse < MaxMice ? &MouseStates[mouse] : nullptr; }
    GMvInputEventQueue& GetInputQueue() { return InputQueue; }
    void SetMovieFocus(bool focused);
    // The host's input-method manager (state 26), or null.
    GPtr<GMvIMEManager> GetIMEManager() const;
    bool IsMovieFocused() const { return MovieFocused; }
    // Tells the host (or a script's Mouse.setCursorType) the cursor shape.
    void ChangeMouseCursorType(unsigned mouse, unsigned cursorType);
    void CheckMouseCursorType(unsigned mouse, GMvCharacter* entity);
    // The Mouse class's listener (not owned; it clears itself when it goes).
    void SetMouseListener(GMvASMouseListener* listener) { pMouseListener = listener; }
    GMvASMouseListener* GetMouseListener() const { return pMouseListener; }
    void SetCursorTypeFuncReplaced(bool replaced) { CursorTypeFuncReplaced = replaced; }
    // Content moved under still mice: their entities are looked up again.
    void SetMouseStatesNeedRefresh() { MouseStatesNeedRefresh = true; }
    // The per-mouse button state machine (roll over, press, drag, release).
    void GenerateMouseButtonEvents(unsigned mouse);

    // ---- keyboard focus (GMvMovieRootFocus.cpp) ----
    enum FocusMoveType { FocusMove_None = 0, FocusMove_Mouse = 1, FocusMove_Keyboard = 2 };
    // The focused character, dropping a dead reference.
    GMvASCharacter* GetFocusedCharacter();
    bool IsFocused(const GMvASCharacter* ch) const;
    bool IsFocusRectShown() const { return FocusRectShown; }
    // The character has the focus and the focus rectangle is shown.
    bool HasFocusRect(const GMvASCharacter* ch) const { return FocusRectShown && IsFocused(ch); }
    // Selection.setFocus: moves the focus now (null removes it).
    void SetFocusTo(GMvASCharacter* ch);
    void SetFocusWithKillCheck(GMvASCharacter* ch, int moveType);
    void SetKeyboardFocusTo(GMvASCharacter* ch, int moveType);
    // Mouse presses and focus keys: the move happens when the action queue runs.
    // clicked: what a mouse press hit (the input-method manager asks).
    void QueueSetFocusTo(GMvASCharacter* newFocus, GMvASCharacter* oldFocusHint, int moveType,
                         GMvASCharacter* clicked = nullptr);
    void HideFocusRect();
    // A focused character leaves the stage: the focus is dropped silently.
    void ResetFocusIfFocused(const GMvASCharacter* ch);
    void SetModalClip(GMvSprite* clip);
    GMvSprite* GetModalClip() const;

    // Focus navigation by Tab and arrow keys.
    struct FocusKeyInfo
    {
        GPtr<GMvASCharacter> CurFocused;
        int CurFocusIdx = -1;
        GRectF PrevRect{0, 0, 0, 0};
        UInt16 PrevKeyCode = 0;
        bool Initialized = false;
        bool KeepArrows = false;
    };
    void InitFocusKeyInfo(FocusKeyInfo* info, GMvASCharacter* startFocus = nullptr);
    void ProcessFocusKey(UInt16 keyCode, UByte modifiers, FocusKeyInfo* info);
    void FinalizeProcessFocusKey(FocusKeyInfo* info);
    // A Tab press as if typed (Selection.captureFocus).
    void ProcessTabKey(UByte modifiers = 0x80);
    // The tab order of this moment (built at most once per Advance).
    const std::vector<GPtr<GMvASCharacter>>& GetTabList();
    // Two characters' order on screen: rows top to bottom, left to right in
    // a row (rows merge within 20 twips).
    static bool CompareTabPosition(const GRectF& a, const GRectF& b);
    void DisplayFocusRect(GMvDisplayContext& context);

    // Selection's focus options: 0 never set, 1 true, 2 false.
    enum FocusOption { Opt_DisableFocusAutoRelease, Opt_AlwaysEnableArrowKeys, Opt_DisableFocusRolloverEvent,
                       Opt_DisableFocusKeys, Opt_Count };
    UByte GetFocusOption(FocusOption o) const { return FocusOptions[o]; }
    void SetFocusOption(FocusOption o, UByte v) { FocusOptions[o] = v; }
    bool IsFocusOptionOn(FocusOption o) const { return FocusOptions[o] == 1; }

private:
    // Advance without the cycle pass.
    float AdvanceFrames(float delta, unsigned frameCatchUpCount);
    struct LevelInfo
    {
        int Level;
        GPtr<GMvSprite> Movie;
    };
    struct InvokeAlias
    {
        GASString Name;
        GMvCharacterHandle* Handle;  // counted
        GPtr<GASObject> Object;
        GASFunctionRef Function;
    };
    void ExecuteEntries(UInt32 batchId);
    void ExecuteEntry(const GMvActionEntry& e);
    // Gives an entry the run will not execute back to the queue.
    void DropEntry(GMvActionEntry* e);
    const InvokeAlias* FindInvokeAlias(GASEnvironment* env, const char* methodName) const;
    GASObjectInterface* GetAliasThis(const InvokeAlias& alias);
    // The end of every host call: its result handed out. What the called
    // script queued (frame actions after a goto, construct events of clips
    // it attached) waits for the next Advance.
    bool FinishHostCall(GASEnvironment* env, bool ok, const GASValue& retVal, GMvValue* result);
    // Each mouse shows and gets the arrow again (a restarted movie).
    void ResetMouseCursors();
    bool QueueLoad(const char* target, const char* url, GASEnvironment* env, int method, UInt32 type,
                   const GASValue& movieClipLoader, bool sayNothingNamed = true);
    GPtr<GMvLoadStates> CreateLoadStates(GString* parentPath) const;
    GMvMovieDefImpl* LoadMovieDef(const GString& url, bool fromGMV);
    GMvMovieDefImpl* LoadImageMovieDef(const GString& url);
    // A movie built here rather than read (an image, an empty level), bound
    // whole at once: a definition with one reference, or null.
    GMvMovieDefImpl* BindBuiltMovieDef(GMvLoadStates* ls, GMvMovieDataDef* data);
    void AddLoadQueueEntryMT(const GMvLoadQueueEntry& entry, GMvTaskManager* taskManager);
    void CancelTaskEntries(const GMvLoadQueueEntry& entry);
    void ProcessTaskEntries();
    void ClearTaskEntries();
    void ProcessLoadMovie(const GMvLoadQueueEntry& entry);
    void NotifyMovieLoaded(const GMvLoadQueueEntry& entry, GMvSprite* movie);
    void ProcessLoadVars(const GMvLoadQueueEntry& entry);
    void ProcessLoadContent(const GMvLoadQueueEntry& entry);
    bool ReadVariablesFile(const GString& url, GString* text);
    GMvSprite* CreateEmptyLevelMovie(int level);
    bool SetVariableValue(GASEnvironment* env, const char* path, const GASValue& value, int setMode);
    GASArrayObject* GetArrayAt(GASEnvironment* env, const char* path);
    void AddStickyVariable(GASEnvironment* env, const GASString& path, const GASValue& value, int setMode);

    struct StickyVariable
    {
        GString Path;  // the full path of the character ("_level0.a")
        GASString Name;
        GASValue Value;
        bool Permanent;
    };
    void RunTimers(float* wait);
    void DeleteTimers();
    void RefreshCachedStates();
    // Takes the font states from the state bag; returns their change bits.
    UInt32 RefreshFontStates();
    void ReleaseScriptState();

    std::vector<LevelInfo> Levels;  // ascending level numbers
    GMvSprite* pLevel0Movie = nullptr;
    GMvMovieDefImpl* pLevel0Def = nullptr;  // counted, kept until the root dies
    GMvSharedStateImpl* pStateBag = nullptr;  // counted
    GMvLog* pCachedLog = nullptr;             // counted
    GPtr<GMvTextAllocator> pTextAllocator;
    GPtr<GMvFontManagerStates> pFontStates;  // shared with the nodes' font managers
    GMvMovieDefNodeList DefNodes;
    GPtr<GMvExternalInterface> pExternalInterface;
    GPtr<GMvFSCommandHandler> pFSCommandHandler;
    GPtr<GMvReplayState> pReplayState;
    GPtr<GASGlobalContext> pGlobalContext;
    GPtr<GMvKeyboardState> pKeyboardState;
    bool ImeLayerLoaded = false;
    UInt32 ImeLoadError = 0;
    bool ImeResultCutNoted = false;
    GPtr<GMvClock> pClock;

    float TotalTime = 0;
    float TimeElapsed = 0;
    float FrameTime = 1.0f / 12;
    UInt64 StartTickMs = 0;

    GColor BackgroundColor{0, 0, 0, 255};
    bool BackgroundSet = false;
    bool LevelsNeedFirstFrame = true;
    bool DirtyFlag = false;
    bool VerboseAction = false;
    bool SuppressActionErrors = false;
    bool LogRootFilenames = false;
    bool LogChildFilenames = false;
    bool LogLongFilenames = false;
    bool NoInvisibleAdvance = false;
    bool InsideAdvance = false;

    GMvActionQueue ActionQueue;
    GMvActionBufferCache ActionBuffers;
    std::vector<GASIntervalTimer*> Timers;  // owned
    GPtr<GMvCharacterTally> pCharacterTally;
    bool TimersRefused = false;
    int LastTimerId = 0;
    std::vector<GPtr<GMvCharacter>> TopmostLevelCharacters;
    std::vector<GPtr<GMvSprite>> HitAreaOwners;
    unsigned InstanceCounter = 0;

    GViewport Viewport;
    GMvViewTransform View;
    GRectF SafeRect{0, 0, 0, 0};
    bool ViewportSet = false;
    unsigned StageResizeCount = 0;
    void UpdateViewTransform();
    void NotifyStageResize();

    // Input: the ring, the mice, and the seen-this-advance mask.
    void ProcessInput();
    void ProcessMouseEntry(const GMvInputEntry& e, GASEnvironment* env);
    void ProcessKeyEntry(const GMvInputEntry& e, GASEnvironment* env, FocusKeyInfo* info);
    void RefreshMouseStates(UInt32 seenMask);
    GPointF ViewToTwips(float x, float y) const;
    GMvInputEventQueue InputQueue;
    GMvMouseState MouseStates[MaxMice];
    unsigned MouseCount = 1;
    bool MovieFocused = true;
    bool MouseStatesNeedRefresh = false;
    bool CursorTypeFuncReplaced = false;
    GMvASMouseListener* pMouseListener = nullptr;

    // Focus.
    void BuildTabList();
    void ReleaseTabList();
    void BroadcastOnSetFocus(GMvASCharacter* oldFocus, GMvASCharacter* newFocus);
    unsigned FocusChangeNesting = 0;
    static void DoQueuedFocus(GMvASCharacter* level0, const GASValue*, unsigned);
    // A focus change waiting in the action queue. Its entry carries the
    // sequence number, so that a change whose entry was dropped (the script
    // time limit or the queue's bound cut the run) is forgotten with it and
    // never applied in the place of a later one.
    struct QueuedFocus
    {
        GWeakPtr<GMvCharacter> Focus;
        bool HasFocus = false;
        int MoveType = 0;
        double Sequence = 0;
    };
    double FocusSequence = 0;
    // Takes the queued focus change an entry of DoQueuedFocus stands for out
    // of QueuedFocusChanges; false when there is none.
    bool TakeQueuedFocus(const GASValue* args, unsigned argCount, QueuedFocus& taken);
    GWeakPtr<GMvCharacter> FocusedCharacter;
    bool FocusRectShown = false;
    std::vector<GPtr<GMvASCharacter>> TabList;
    bool TabListBuilt = false;
    GRectF LastFocusKeyRect{0, 0, 0, 0};
    UInt16 LastFocusKeyCode = 0;
    GMvCharacterHandle* pModalClip = nullptr;  // counted
    UByte FocusOptions[Opt_Count] = {};
    std::deque<QueuedFocus> QueuedFocusChanges;
    FocusKeyInfo PendingFocusKey;
    DragState Drag;
    GMvCharacterHandle* DragHandle = nullptr;  // counted
    GMvIMECandidateListStyle IMEStyle;
    GASValue ExternalInterfaceRetVal;
    // A deque keeps each string in place as more are added: short texts live
    // inside the GString, and the host holds pointers into them.
    std::deque<GString> HostStrings;
    std::deque<std::vector<wchar16>> HostWideValues;
    std::vector<wchar16> HostWideStrings;
    std::vector<StickyVariable> StickyVariables;
    std::deque<GMvLoadQueueEntry> LoadQueue;
    bool LoadChainWarned = false;
    bool LoadCountWarned = false;
    bool LoadQueueFullSaid = false;
    std::vector<GMvLoadQueueEntryMT*> TaskEntries;  // owned
    std::vector<GMvLoadQueueEntryMT*>* TaskEntriesInPass = nullptr;  // the pass in progress; finished ones null
    size_t TaskEntriesInPassLeft = 0;  // entries of passes in progress not finished (yet)
    std::vector<InvokeAlias> InvokeAliases;
    void* pUserData = nullptr;
};
