// A running timeline: a movie clip placed from a sprite definition, or the
// root clip of a level movie (whose timeline is the movie data itself). It
// owns its display list, current frame and play state.
#pragma once

#include "Gmv/Kernel/GRenderer.h"
#include "Gmv/Loader/GMvCharacterDef.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvCharPosInfo.h"
#include "Gmv/Player/GMvDisplayList.h"
#include "Gmv/Player/GMvMovieDefNode.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASObject.h"

#include <cstdarg>
#include <memory>
#include <vector>

struct GMvSwfEvent;
class GASActionBuffer;
class GASActionBufferData;
class GASExecuteTag;
class GASMovieClipObject;
class GMvDrawingContext;
class GMvFontResource;
class GMvPlaceObject2;
class GMvTimelineDef;

class GMvSprite : public GMvASCharacter
{
public:
    enum PlayState { State_Playing = 0, State_Stopped = 1 };
    enum SpriteFlags : UByte
    {
        Sprite_HasLooped = 0x02,
        Sprite_Unloaded = 0x04,
        Sprite_FirstFrameDone = 0x08,
        Sprite_LoadedMovie = 0x10,
        Sprite_LockRoot = 0x20,
        Sprite_IsSpriteDef = 0x40,
    };

    // How a character is added: by the timeline (with its clip actions and
    // create frame) or by script (with an init object or a source to copy).
    struct AddParams
    {
        const std::vector<GMvSwfEvent>* pClipActions = nullptr;
        GASObjectInterface* pInitObject = nullptr;
        GMvASCharacter* pCopySource = nullptr;
        int CreateFrame = -1;  // -1: the current frame
        bool Replace = true;
        bool FromTimeline = false;
        // A definition already resolved by the caller (an export that may
        // live in an imported movie) and the binding that owns it; null:
        // the character id is looked up in this sprite's movie.
        GMvCharacterDef* pDef = nullptr;
        GMvMovieDefImpl* pDefBinding = nullptr;
    };
    // What FindPreviousPlaceObject must find: the nearest placement as it
    // is, and the properties a caller needs restored.
    enum FindFlags
    {
        Find_TakeFirst = 0x01,
        Find_Matrix = 0x02,
        Find_Cxform = 0x04,
        Find_BlendMode = 0x08,
        Find_Filters = 0x10,
    };

    GMvSprite(GMvTimelineDef* def, GMvMovieDefImpl* binding, GMvMovieRoot* root, GMvASCharacter* parent, int id,
              bool loadedMovie = false);
    ~GMvSprite() override;

    int GetObjectType() const override { return Object_Sprite; }
    using GMvASCharacter::RemoveDisplayObject;

    // ---- script face ----
    GASEnvironment* GetASEnvironment() override { return &Environment; }
    GASObject* GetASObject() override;
    // The base copy; a copy of a clip that acts as a button acts as one too.
    void CopyPhysicalProperties(const GMvASCharacter* other) override;
    // Standard members and the script object's, then named children, then "_global".
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    // The direct way to a script variable of this clip: the script object's
    // own member of a name that is no standard member and no "__" name, the
    // member GetMember finds first for such a name. Null when the name needs
    // the full way, the clip has no script object yet, or the object has no
    // such own member. Names compare by this clip's environment.
    GASMember* FindOwnVariable(const GASString& name)
    {
        if (GASMember* slot = FindCachedVariable(name))
            return slot;
        int standardIndex;
        return LookupOwnVariable(name, &standardIndex);
    }
    // SetMember(env, name, value) of a script variable: an existing plain
    // member of the script object is replaced at once.
    bool SetVariable(GASEnvironment* env, const GASString& name, const GASValue& value);
    // The slot FindOwnVariable remembers for the name; null when it
    // remembers none (FindOwnVariable then looks).
    GASMember* FindRememberedVariable(const GASStringNode* name) const
    {
        const VariableSlot& cached = VariableSlots[VariableSlotIndex(name)];
        if (cached.Name == name && cached.Stamp == pVariableObject->GetMemberStamp() &&
            cached.CaseSensitive == Environment.IsCaseSensitive())
            return cached.Slot;
        return nullptr;
    }
    // The stamp of the script object's member table (0 without the
    // object): a slot FindRememberedVariable gave stays the variable while
    // the table keeps it.
    UInt64 GetVariableStamp() const { return pVariableObject ? pVariableObject->GetMemberStamp() : 0; }
    // SetVariable by the name's node: a remembered variable whose
    // assignment only replaces its value is stored at once.
    void SetVariable(GASEnvironment* env, GASStringNode* name, const GASValue& value);
    void VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const override;
    GMvASCharacter* GetRelativeTarget(const GASString& name, bool allowLevels) override;
    bool GetStandardMember(int index, GASValue* out, bool fromAction) override;
    bool SetStandardMember(int index, const GASValue& value, bool fromAction) override;
    void SetPlayState(int state) override { State = state == 0 ? State_Playing : State_Stopped; }
    GMvCharacterDef* GetCharacterDef() const override { return pDef; }
    GMvTimelineDef* GetDef() const { return pDef; }
    GMvMovieRoot* GetMovieRoot() const override { return pRoot; }
    GMvSprite* GetLevelMovie(int level) const override;
    GMvSprite* GetASRootMovie() const override;
    // The node's font manager, else the parent's.
    GMvFontManager* GetFontManager() const override;
    // The node of this clip's movie definition, when it holds one (a level
    // movie, a loaded movie, the first clip of an imported symbol).
    GMvMovieDefNode* GetMovieDefNode() const { return pDefNode; }
    // The node nearest up the parent chain, or null.
    GMvMovieDefNode* FindMovieDefNode() const;
    // A load into a level or a clip tells the node how far its movie is.
    void SetNodeLoadState(unsigned bytesLoaded, unsigned loadingFrame);

    // ---- display, bounds, hit tests, masks (GMvSpriteDisplay.cpp) ----
    GRectF GetBounds(const GMatrix2D& m) const override;
    GRectF GetRectBounds(const GMatrix2D& m) const override;
    bool PointTestLocal(const GPointF& point, UByte flags) override;
    GMvCharacter* GetTopMostMouseEntity(const GPointF& point, bool testAll, const GMvASCharacter* ignore) override;
    void Display(GMvDisplayContext& context) override;
    bool GetScale9Grid(GRectF* grid) const override;
    void PropagateScale9GridExists() override;
    // A script-set grid (in the sprite's coordinates) replaces the
    // definition's; null removes it.
    void SetScale9Grid(const GRectF* grid);
    // A sprite that masks this one, or null. A mask is never hit by the
    // mouse and is drawn although invisible.
    void SetMask(GMvSprite* mask);
    GMvSprite* GetMask() const { return IsUsedAsMask() ? nullptr : pMaskLink; }
    GMvSprite* GetMaskOwner() const { return IsUsedAsMask() ? pMaskLink : nullptr; }
    // The sprite whose shapes take this one's mouse hits.
    void SetHitArea(GMvSprite* hitArea);
    GMvSprite* GetHitArea() const;
    GMvSprite* GetHitAreaOwner() const { return pHitAreaOwner; }
    // Not a level movie, enabled, and its script object (or a MovieClip
    // object up its prototype chain) has a button handler.
    bool ActsAsButton();
    // The sprite that takes a mouse hit on a shape held by `from`: `from` or
    // the first sprite above it that acts as a button, is the hit area of one,
    // or any sprite when testAll; null past a character that is no sprite.
    static GMvSprite* FindMouseTaker(GMvASCharacter* from, bool testAll, const GMvASCharacter* ignore);

    // The clip's rendererString and rendererFloat, handed to the renderer
    // around the display of its children once either is set.
    void SetRendererString(const GASString& text);
    void SetRendererFloat(float value);
    const GRenderer::UserData* GetRendererUserData() const { return pRendererData ? &pRendererData->Data : nullptr; }
    // Font-state change bits: kept, and handed to every child.
    void SetFontStateChangeBits(UByte bits) override;
    // The input-method candidate list (the level-9999 movie) shows in the
    // font of the focused text: its font manager answers that font for
    // "$IMECandidateListFont". Other clips ignore it.
    void SetIMECandidateListFont(GMvFontResource* font);

    // ---- the drawing API (GMvSpriteDrawing.cpp) ----
    GMvDrawingContext* GetDrawingContext() const { return pDrawing; }
    GMvDrawingContext* EnsureDrawingContext();
    // Starts a new path of the drawing; newShape starts a new sub-shape.
    void BeginDrawingPath(bool newShape);
    // Pen operations in pixels.
    void DrawingMoveTo(float x, float y);
    void DrawingLineTo(float x, float y);
    void DrawingCurveTo(float cx, float cy, float ax, float ay);
    void ClearDrawing();

    // Timeline.
    void AdvanceFrame(bool nextFrame, float framePos) override;
    void ExecuteFrameTags(unsigned frame, bool stateOnly = false, bool skipRemoveTags = false,
                          int actionLevel = 4);
    void Restart() override;
    void SetPlayState(PlayState s) { State = s; }

    // ---- frame jumps and frame calls (GMvSpriteFrames.cpp) ----
    // Goes to a loaded frame (0-based) and stops: forward, the skipped
    // frames' display-list tags take effect without their actions; back,
    // the frames in between are undone tag by tag.
    void GotoFrame(unsigned frame) override;
    // False (with a logged warning) when the label does not exist.
    bool GotoLabeledFrame(const char* label, int offset);
    bool GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers = true) override;
    // Runs the frame's action tags now; the timeline does not move.
    void CallFrame(int frame);
    // Undoes one frame's tags, last to first.
    void RollbackFrame(unsigned frame);
    // The placement in force at the depth before *frame, with the
    // properties the flags ask for; *frame becomes the found tag's frame.
    // Null when no earlier tag places at that depth.
    GASExecuteTag* FindPreviousPlaceObject(GMvCharPosInfo* pos, int* frame, int depth, UInt32 id, unsigned flags);
    PlayState GetPlayState() const { return State; }
    unsigned GetCurrentFrame() const override { return CurrentFrame; }
    unsigned GetFrameCount() const;
    // The frames that may be played: the node's count while the movie still
    // loads, else the definition's.
    unsigned GetLoadingFrame() const;
    bool HasLooped() const { return (SpriteFlags & Sprite_HasLooped) != 0; }
    bool IsUnloaded() const { return (SpriteFlags & Sprite_Unloaded) != 0; }
    // Tags of frame 0 and the load event of a level movie, once.
    void ExecuteFirstFrameEvents();

    // Levels.
    void SetLevel(int level);
    int GetLevel() const { return Level; }

    // Actions (run by the script machine; queued here at their level).
    // The entry takes over the reference passed in.
    void QueueActionBuffer(GPtr<GASActionBuffer> buffer, int level);
    // QueueActionBuffer of the view the root's cache gives for data (a
    // frame's or an init DoAction), without counting the shared view up
    // and down on the way.
    void QueueActions(GASActionBufferData* data, int level);
    void QueueEvent(const GMvEventId& id, int level);
    // Calls the named method (a name or a path) of the clip in its
    // environment, with arguments on the environment's stack or described
    // by a format; the clip is held for the call.
    bool InvokeByName(const char* methodName, GASValue* result, int argCount, int firstArgIndex);
    bool InvokeFormatByName(const char* methodName, GASValue* result, const char* format, va_list args);
    // Runs a queued action buffer in the sprite's environment; false
    // without running it when unloaded.
    bool ExecuteBuffer(GASActionBuffer* buffer) final;
    bool ExecuteEvent(const GMvEventId& id) override;
    // A timeline child of an exported symbol whose class was not registered
    // when it was placed: the class is looked up now; with one, prototype,
    // construct event and constructor, else the construct event alone.
    void ConstructQueuedLookup(GMvASCharacter* ch);

    // A new instance of a definition (one reference for the caller), or
    // null without a definition or memory.
    static GMvCharacter* CreateCharacterFromDef(GMvCharacterDef* def, GMvMovieDefImpl* owner, GMvMovieRoot* root,
                                                GMvASCharacter* parent, int id);

    // Display list, by depth (the timeline's operations).
    GMvDisplayList& GetDisplayList() { return DisplayList; }
    const GMvDisplayList& GetDisplayList() const { return DisplayList; }
    // The new character, or null (unknown id, a depth a script took over,
    // nesting too deep, or a placement that only moved the existing one).
    GMvCharacter* AddDisplayObject(const GMvCharPosInfo& pos, const GString& name, const AddParams& params);
    void MoveDisplayObject(const GMvCharPosInfo& pos);
    void ReplaceDisplayObject(const GMvCharPosInfo& pos, const GString& name);
    void ReplaceDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* ch, const GString& name);
    void RemoveDisplayObject(int depth, int id);
    void ClearDisplayList();
    // The functions kept as members of the clip's script object let go of the
    // local frames they captured, so that closures and the clip no longer keep
    // each other alive once the clip's movie is released.
    void ReleaseFunctionFrames();
    bool ReplaceChildCharacter(GMvASCharacter* oldChild, GMvASCharacter* newChild) override;
    bool ReplaceChildCharacterOnLoad(GMvASCharacter* oldChild, GMvASCharacter* newChild) override;
    // The scriptable character at a script depth (display depth - 16384).
    GMvASCharacter* GetCharacterAtScriptDepth(int scriptDepth) const;
    bool IsLockRoot() const { return (SpriteFlags & Sprite_LockRoot) != 0; }
    void SetLockRoot(bool on) { SpriteFlags = on ? UByte(SpriteFlags | Sprite_LockRoot) : UByte(SpriteFlags & ~Sprite_LockRoot); }

    void OnEventLoad() override;
    void OnEventUnload() override;

    // ---- events, keys, focus and tab order (GMvSpriteEvents.cpp) ----
    // Handlers run from the action queue; a button-like clip also shows its
    // "_up", "_over" and "_down" frames.
    bool OnEvent(const GMvEventId& id) override;
    bool OnKeyEvent(const GMvEventId& id, int* keyState) override;
    void PropagateMouseEvent(const GMvEventId& id) override;
    void PropagateKeyEvent(const GMvEventId& id, int* keyState) override;
    // Unhandled button events go up to the parent.
    bool OnButtonEvent(const GMvEventId& id) override;
    bool IsTabable() const override;
    bool IsFocusEnabled() const override;
    void FillTabableArray(std::vector<GPtr<GMvASCharacter>>* array, bool* tabIndexSeen,
                          UByte inheritedTabChildren) override;
    void OnGettingKeyboardFocus() override;
    bool OnLosingKeyboardFocus(GMvASCharacter* newFocus) override;
    bool IsUsingHandCursor() const override;
    void SetVisible(bool visible) override;
    // _focusrect from a number: 0 shows it, a positive number follows
    // _level0, a negative one changes nothing.
    void SetFocusRectFromNumber(int value);

private:
    void StepFrame();
    void ExecuteInitActions(unsigned frame);
    // The init actions of the movie the importer imports at that index
    // (and of what it imports in turn), queued at the imported level.
    void ExecuteImportedInitActions(GMvMovieDefImpl* importer, unsigned importIndex, unsigned nesting);
    GMvCharacterDef* FindCharacterDef(const GMvCharPosInfo& pos, GMvMovieDefImpl** owner);
    GMvCharacter* CreateCharacter(const GMvCharPosInfo& pos);
    // A new child is under a scale-9 grid when this clip or one above it has one.
    void InheritScale9Grid(GMvCharacter* child);
    void AttachClipActions(GMvASCharacter* ch, const std::vector<GMvSwfEvent>* clipActions, bool fromTimeline);
    // Queues a new child's construction under the current batch: with a
    // class registered for its export name, the prototype at the initialize
    // level, then the construct event, the init object's members (SWF 6 and
    // above) and the constructor at the construct level.
    void QueueConstruction(GMvASCharacter* ch, const AddParams& params);
    static bool IsExportedSymbol(GMvASCharacter* ch, GString* exportName);
    bool FindRegisteredClass(GMvASCharacter* ch, GASFunctionRef* ctor);

    GMvTimelineDef* pDef;  // counted
    GMvMovieRoot* pRoot;
    GMvDisplayList DisplayList;
    PlayState State = State_Playing;
    unsigned CurrentFrame = 0;
    std::vector<UByte> InitActionsDone;
    int Level = -1;
    UByte SpriteFlags = 0;
    GPtr<GMvMovieDefNode> pDefNode;  // shared with the definition's other clips
    GASEnvironment Environment;
    GPtr<GASMovieClipObject> ASMovieClipObj;
    // The last slots FindOwnVariable found, by name node: a slot stays the
    // member while the object's member stamp holds (the names are held).
    // Entries are made only once the script object exists.
    GASObject* pVariableObject = nullptr;  // ASMovieClipObj
    struct VariableSlot
    {
        GASStringNode* Name = nullptr;
        UInt64 Stamp = 0;
        GASMember* Slot = nullptr;
        bool CaseSensitive = false;
    };
    enum { VariableSlotCount = 4 };
    VariableSlot VariableSlots[VariableSlotCount];
    static unsigned VariableSlotIndex(const GASStringNode* name)
    {
        return unsigned(reinterpret_cast<UPInt>(name) >> 6) & (VariableSlotCount - 1);
    }
    // FindOwnVariable's work; standardIndex := the standard member index of
    // a name that is none of the object's plain variables (-1 when none).
    GASMember* LookupOwnVariable(const GASString& name, int* standardIndex);
    void ForgetVariableSlots();
    GASMember* FindCachedVariable(const GASString& name) const { return FindRememberedVariable(name.GetNode()); }

    // Display state: what the drawing API drew, the mask link (the mask, or
    // for a mask its owner), the hit area and a script-set scale-9 grid.
    void ReleaseDisplayLinks();
    GMvDrawingContext* pDrawing = nullptr;  // counted, made by the first drawing call
    GMvSprite* pMaskLink = nullptr;         // counted when it is this sprite's mask
    GMvCharacterHandle* pHitArea = nullptr; // counted
    GMvSprite* pHitAreaOwner = nullptr;     // not owning
    // focusEnabled and tabChildren: 0 never set, 1 true, 2 false.
    UByte FocusEnabled = 0;
    UByte TabChildren = 0;
    // The named member on the script object or, without one, the prototype.
    bool GetOwnOrProtoMember(const GASString& name, GASValue* out) const;
    GRectF* pScale9Grid = nullptr;          // owned
    struct RendererUserData
    {
        explicit RendererUserData(const GASString& empty) : Text(empty) {}
        GASString Text;
        float Float = 0;
        GRenderer::UserData Data;  // points into Text and Float
    };
    RendererUserData* EnsureRendererData();
    std::unique_ptr<RendererUserData> pRendererData;
};

// GASEnvironment's look-up of the running clip's remembered variables, here
// beside the slots it reads.
inline const GASValue* GASEnvironment::FindRememberedVariable(const GASStringNode* name,
                                                              const GASWithStack& withStack) const
{
    if (!OnOwnClipVariables(name, withStack))
        return nullptr;
    const GASValue* variable = OwnSprite->FindRememberedVariable(name);
    return variable && !variable->IsProperty() && variable->GetType() != GASValue::RESOLVEHANDLER ? variable
                                                                                                : nullptr;
}

inline bool GASEnvironment::SetOwnClipVariable(GASStringNode* name, const GASValue& value,
                                               const GASWithStack& withStack)
{
    if (!OnOwnClipVariables(name, withStack))
        return false;
    OwnSprite->SetVariable(this, name, value);
    return true;
}
