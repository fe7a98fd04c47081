// Base of the scriptable characters (sprites, buttons, text fields): a name
// and a handle scripts refer to it by, a geometry record that makes script
// edits of position, scale and rotation exact, a blend mode, focus and tab
// settings, the standard members (_x, _name, ...; GMvASCharacterMembers.cpp)
// and the clip-event handlers with their dispatch (GMvASCharacterEvents.cpp).
// It is at the same time a script object: the standard members are the
// character's own, every other member lives in its ActionScript object.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Player/GMvCharacter.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Player/GMvCharacterTally.h"
#include "Gmv/Script/GASObjectInterface.h"

#include <vector>

class GASEnvironment;
class GASGlobalContext;
class GASObject;
struct GMvCharPosInfo;

// A host function called after a character was displayed.
typedef void (*GMvDisplayCallback)(void* userArgument);

class GMvASCharacter : public GMvCharacter, public GASObjectInterface
{
public:
    using GMvCharacter::IsASCharacter;
    using GMvCharacter::ToASCharacter;
    using GMvCharacter::ToSprite;
    // Counts the character (made with a name of nameBytes) in its movie's
    // tally until it goes.
    void JoinTally(GMvCharacterTally* tally, std::size_t nameBytes);
    enum ASFlags : UInt16
    {
        Flag_Visible = 0x0001,
        Flag_Transparent = 0x0002,
        Flag_NoAdvance = 0x0004,
        Flag_HiddenNoAdvance = 0x0008,
        Flag_Enabled = 0x0010,
        Flag_TabEnabled = 0x0020,
        Flag_TabEnabledDefined = 0x0040,
        Flag_FocusRect = 0x0080,
        Flag_FocusRectDefined = 0x0100,
        Flag_UseHandCursor = 0x0200,
        Flag_UseHandCursorDefined = 0x0400,
        Flag_HitTestDisable = 0x0800,
        Flag_AcceptAnimMoves = 0x1000,
        Flag_TrackAsMenu = 0x2000,
        Flag_Unnamed = 0x4000,
        Flag_UsedAsMask = 0x8000,
        Flags_Initial = 0x5011,
    };

    // The script-set geometry: exact, independent edits of _x, _y, scales
    // and rotation applied to the matrix the character had first.
    struct GeomData
    {
        int X = 0, Y = 0;
        double XScale = 100, YScale = 100, Rotation = 0;
        GMatrix2D OrigMatrix;
        GeomData() {}
        explicit GeomData(const GMatrix2D& m);
    };

    // Deepest chain of nested characters the player builds; deeper
    // placements, clones and path walks stop with a logged error.
    static constexpr unsigned MaxNesting = 256;
    // Highest property number the GetProperty/SetProperty actions name.
    static constexpr int LastSwf4Property = 21;

    GMvASCharacter(GMvMovieDefImpl* bindingDef, GMvASCharacter* parent, int id);
    ~GMvASCharacter() override;

    UInt16 GetASFlags() const { return ASFlags; }
    bool HasASFlag(UInt16 bit) const { return (ASFlags & bit) != 0; }
    void SetASFlag(UInt16 bit, bool on) { ASFlags = on ? UInt16(ASFlags | bit) : UInt16(ASFlags & ~bit); }
    // Ancestors above this character (0 for a level's root).
    unsigned GetNestingDepth() const;

    // ---- names and paths ----
    // The handle's name; an unnamed character gets "instanceN" on first need.
    const GString& GetName() const override;
    // The name without giving an unnamed character one (empty then).
    const GString& GetNameNoCreate() const { return Name; }
    void SetName(const GString& name) override;
    GMvCharacterHandle* GetCharacterHandle() const { return pHandle ? pHandle : MakeCharacterHandle(); }
    bool HasCharacterHandle() const { return pHandle != nullptr; }
    // "_level0.clip.child": the parent's path, ".", and the name; a level's
    // root gives "_level" and its number.
    void GetAbsolutePath(GString* out) const;
    GString GetNamePath() const;

    // ---- the script object part ----
    int GetObjectType() const override { return Object_Character; }
    GRefCountBaseImpl* GetRefCountBase() override { return static_cast<GMvCharacter*>(this); }
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool FindMember(const GASStringContext* sc, const GASString& name, GASMember* out) override;
    bool DeleteMember(const GASStringContext* sc, const GASString& name) override;
    bool SetMemberFlags(const GASStringContext* sc, const GASString& name, UByte flags) override;
    void VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const override;
    bool HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes) override;
    bool SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value,
                      UByte flags = 0) override;
    bool GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out) override;
    void Set__proto__(const GASStringContext* sc, GASObject* proto) override;
    bool InstanceOf(GASEnvironment* env, const GASObject* proto, bool includeInterfaces = true) const override;
    bool Watch(const GASStringContext* sc, const GASString& name, const GASFunctionRef& callback,
               const GASValue& userData) override;
    bool Unwatch(const GASStringContext* sc, const GASString& name) override;

    // The character's ActionScript object (sprites make theirs on first need).
    virtual GASObject* GetASObject() { return nullptr; }
    GASGlobalContext* GetGlobalContext() const;

    // One component of a target path ("_parent", "..", "_root", "_levelN",
    // "this", or a child's name); null when it names nothing.
    virtual GMvASCharacter* GetRelativeTarget(const GASString& name, bool first);

    // ---- standard members (_x, _y, ...; GMvASCharacterMembers.cpp) ----
    enum { StandardMemberCount = 105 };
    // Index 0 to 104 of the standard member table, or -1 for other names.
    // The 22 SWF 4 property names match in any letter case, the others exactly.
    // A name is searched for once: then its node carries the answer.
    static int GetStandardMemberConstant(const GASStringContext*, const GASString& name)
    {
        const GASStringNode* node = name.GetNode();
        if (node->PropertyTag)
            return int(node->PropertyTag) - 1;
        if (node->HashFlags & GASStringNode::Flag_NotStandardMember)
            return -1;
        return FindStandardMemberConstant(name);
    }
    // Whether the name is a standard member's in some letter case or SWF
    // version.
    static bool IsStandardMemberName(const GASString& name) { return GetStandardMemberConstant(nullptr, name) >= 0; }
    static const char* GetStandardMemberName(int index);
    // The table search behind GetStandardMemberConstant; tags the name.
    static int FindStandardMemberConstant(const GASString& name);
    // Bit i: member i (0 to 31) applies to this kind of character (all by
    // default).
    virtual UInt32 GetStandardMemberBitMask() const { return 0xFFFFFFFFu; }
    virtual bool GetStandardMember(int index, GASValue* out, bool fromAction);
    virtual bool SetStandardMember(int index, const GASValue& value, bool fromAction);

    // ---- geometry ----
    // The record, or one built from the matrix (not stored).
    GeomData GetGeomData() const;
    void SetGeomData(const GeomData& geom);
    bool HasGeomData() const { return pGeomData != nullptr; }
    // The record, made from the matrix when there is none yet.
    GeomData& EnsureGeomData();
    // The matrices from below the level movie down to this character.
    GMatrix2D GetLevelMatrix() const;

    // ---- display-list seams ----
    virtual unsigned GetCurrentFrame() const { return 0; }
    virtual bool GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers = true)
    {
        return false;
    }
    virtual void GotoFrame(unsigned frame) {}
    virtual void SetPlayState(int state) {}
    virtual bool ReplaceChildCharacterOnLoad(GMvASCharacter* oldChild, GMvASCharacter* newChild) { return false; }
    virtual bool ReplaceChildCharacter(GMvASCharacter* oldChild, GMvASCharacter* newChild) { return false; }
    // duplicateMovieClip: a copy in the parent at the depth; null when the
    // parent is no sprite or the depth is refused.
    GMvASCharacter* CloneDisplayObject(const GASString& name, int depth, GASObjectInterface* initObject);
    // Asks the parent sprite to remove this character.
    void RemoveDisplayObject();
    // Takes over the old character's depth, transforms, handlers, geometry
    // and handle (a loaded movie replacing a clip).
    void TakeOverFrom(GMvASCharacter* old);
    // Copies the other's geometry record and clip-event handlers.
    virtual void CopyPhysicalProperties(const GMvASCharacter* other);
    // Makes the function's "prototype" member this character's __proto__.
    void SetProtoFromConstructor(const GASFunctionRef& ctor);
    // Follows the mouse while the movie root drags this character.
    void DoMouseDrag();

    // ---- focus, tab and button settings ----
    virtual bool IsTabable() const { return false; }
    // Appends the tab-enabled descendants in depth order. tabIndexSeen: a
    // child with a positive tabIndex was met (only those count from then
    // on); inheritedTabChildren: 0 unset, 1 true, 2 false.
    virtual void FillTabableArray(std::vector<GPtr<GMvASCharacter>>* array, bool* tabIndexSeen,
                                  UByte inheritedTabChildren)
    {
        (void)array;
        (void)tabIndexSeen;
        (void)inheritedTabChildren;
    }
    bool IsFocusRectEnabled() const;
    virtual bool IsFocusEnabled() const { return true; }
    virtual bool IsFocusOnClick() const { return false; }
    // type 1 gained, 0 lost; moveType is the movie root's FocusMoveType
    // (1 a mouse press, 2 a focus key or a script).
    virtual void OnFocus(int type, GMvASCharacter* other, int moveType);
    virtual void OnGettingKeyboardFocus() {}
    virtual bool OnLosingKeyboardFocus(GMvASCharacter* newFocus) { return true; }
    virtual GRectF GetFocusRect() const { return GetBounds(GMatrix2D()); }
    virtual bool OnButtonEvent(const GMvEventId& id) { return OnEvent(id); }
    virtual bool IsUsingHandCursor() const { return false; }
    // The cursor shape over this character (GMvUserEvent::CursorType).
    virtual unsigned GetCursorType() const { return IsUsingHandCursor() ? 1u : 0u; }
    // How many mice are over the character (button events' nesting index).
    UByte GetRollOverCount() const { return RollOverCount; }
    void SetRollOverCount(UByte n) { RollOverCount = n; }
    void SetDisplayCallback(GMvDisplayCallback callback, void* userArgument)
    {
        pDisplayCallback = callback;
        pDisplayCallbackArgument = userArgument;
    }
    void InvokeDisplayCallback()
    {
        if (pDisplayCallback)
            pDisplayCallback(pDisplayCallbackArgument);
    }

    bool GetVisible() const override { return HasASFlag(Flag_Visible); }
    virtual void SetVisible(bool v)
    {
        SetASFlag(Flag_Visible, v);
        SetDirtyFlag();
    }
    bool GetAcceptAnimMoves() const override { return HasASFlag(Flag_AcceptAnimMoves); }
    void SetAcceptAnimMoves(bool accept) override;
    int GetBlendMode() const override { return BlendMode; }
    void SetBlendMode(int m) override
    {
        BlendMode = m;
        SetDirtyFlag();
    }
    void OnCxformChanged() override;
    void OnEventUnload() override;
    bool IsUsedAsMask() const override { return HasASFlag(Flag_UsedAsMask); }
    void SetFontStateChangeBits(UByte bits) override { FontStateBits = bits; }
    UByte GetFontStateChangeBits() const override { return FontStateBits; }
    GMvMovieDefImpl* GetResourceMovieDef() const override { return pBindingDef; }

    // ---- clip-event handlers and dispatch (GMvASCharacterEvents.cpp) ----
    // Registers the handler once for every event bit of the id's code.
    void SetEventHandlers(const GMvEventId& id, const GASValue& handler);
    void AddEventHandler(const GMvEventId& id, const GASValue& handler);
    bool HasEventHandler(const GMvEventId& id) const;
    // Runs every handler of the id in order; false when it has none.
    bool RunEventHandlers(GASEnvironment* env, const GMvEventId& id);
    // Clip handlers of the event, then the handler method of its name.
    virtual bool ExecuteEvent(const GMvEventId& id);
    // Calls a script or native function with this character as this.
    bool ExecuteFunction(const GASFunctionRef& function, const GASValue* args, unsigned argCount);
    bool ExecuteCFunction(GASCFunctionPtr function, const GASValue* args, unsigned argCount);
    // Runs an action buffer in this character's environment (sprites).
    virtual bool ExecuteBuffer(class GASActionBuffer* buffer) { return false; }

    int GetTabIndex() const { return TabIndex; }
    void SetTabIndex(int i) { TabIndex = i; }

    // Whether this character or one above it has a scale-9 grid.
    bool IsUnderScale9Grid() const;

protected:
    // SetMember for a name whose standard member index (or -1) is known.
    bool SetMemberOfIndex(GASEnvironment* env, const GASString& name, int index, const GASValue& value, UByte flags);
    bool GetASFlagPair(UInt16 value, UInt16 defined, GASValue* out) const;
    void SetASFlagPair(UInt16 value, UInt16 defined, bool on);
    // Members that sprites and buttons share: scale9Grid as a Rectangle in
    // pixels (SWF 8 and above; undefined without a grid) and hitTestDisable
    // (with the movie's extensions). False when the member does not apply.
    bool GetScale9GridMember(const GRectF* gridTwips, GASValue* out);
    // The grid a value sets (null for anything but a Rectangle).
    bool ReadScale9GridMember(const GASValue& value, GRectF* gridTwips, bool* given);
    bool GetHitTestDisableMember(GASValue* out);
    bool SetHitTestDisableMember(const GASValue& value);

private:
    struct HandlerEntry
    {
        GMvEventId Id;
        std::vector<GASValue> Handlers;
    };
    const HandlerEntry* FindHandlers(const GMvEventId& id) const;
    void CopyEventHandlers(const GMvASCharacter* other);
    void RebuildMatrix(GeomData& geom, const GMatrix2D& m);
    bool SetGeometryMember(int index, double value);

    GMvMovieDefImpl* pBindingDef;                   // counted
    GPtr<GMvCharacterTally> pTally;                 // the movie's count it is in, if any
    std::size_t TalliedNameBytes = 0;
    mutable GMvCharacterHandle* pHandle = nullptr;  // counted, made on first need
    GMvCharacterHandle* MakeCharacterHandle() const;
    // The parent's display list files this child under its name again.
    void TellParentOfName() const;
    mutable GString Name;
    int BlendMode = 0;
    int TabIndex = 0;
    GeomData* pGeomData = nullptr;                 // owned
    std::vector<HandlerEntry>* pEventHandlers = nullptr;  // owned, made with the first handler
    UInt16 ASFlags = Flags_Initial;
    UByte FontStateBits = 0;
    UByte RollOverCount = 0;
    GMvDisplayCallback pDisplayCallback = nullptr;
    void* pDisplayCallbackArgument = nullptr;
};
