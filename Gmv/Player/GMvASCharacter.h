// Base of the scriptable characters (sprites, buttons, text fields): a name,
// a handle scripts refer to it by, visibility and enable flags, and the
// binding its resources come from. It is at the same time a script object:
// the standard members (_x, _name, ...) are the character's own, every
// other member lives in the character's ActionScript object.
//
// The timeline operations scripts reach (frame jumps, labels, frame calls,
// duplicate and remove), most standard members and the MovieClip methods
// belong to the movie-clip part of the player; here they are virtual seams
// whose base answers "not handled".
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Player/GMvCharacter.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Script/GASObjectInterface.h"

#include <vector>

class GASActionBufferData;
class GASEnvironment;
class GASGlobalContext;
class GASObject;

class GMvASCharacter : public GMvCharacter, public GASObjectInterface
{
public:
    using GMvCharacter::IsASCharacter;
    using GMvCharacter::ToASCharacter;
    using GMvCharacter::ToSprite;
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

    // A clip-event handler: action byte code in the movie's tag memory,
    // wrapped for the script machine on first run.
    struct EventHandler
    {
        const UByte* pActions;
        unsigned Size;
        GPtr<GASActionBufferData> Data;
    };

    GMvASCharacter(GMvMovieDefImpl* bindingDef, GMvASCharacter* parent, int id);
    ~GMvASCharacter() override;

    UInt16 GetASFlags() const { return ASFlags; }
    bool HasASFlag(UInt16 bit) const { return (ASFlags & bit) != 0; }
    void SetASFlag(UInt16 bit, bool on) { ASFlags = on ? UInt16(ASFlags | bit) : UInt16(ASFlags & ~bit); }

    // The name the parent's display list finds this character by; unnamed
    // characters get "instanceN" when their handle is made.
    const GString& GetName() const override;
    void SetName(const GString& name) override;
    GMvCharacterHandle* GetCharacterHandle() const;
    // "_level0.clip.child" style path from the level movie down.
    GString GetNamePath() const;
    void GetAbsolutePath(GString* out) const;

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
    // The environment code of this character runs in: its own for sprites,
    // the nearest sprite ancestor's otherwise.
    virtual GASEnvironment* GetASEnvironment();
    GASGlobalContext* GetGlobalContext() const;
    unsigned GetVersion() const;

    // One component of a target path ("_parent", "..", "_root", "_levelN",
    // "this", or a child's name); null when it names nothing.
    virtual GMvASCharacter* GetRelativeTarget(const GASString& name, bool first);

    // ---- standard members (_x, _y, ...) ----
    // Index 0 to 104 of the standard member table, or -1 for other names.
    static int GetStandardMemberConstant(const GASStringContext* sc, const GASString& name);
    static const char* GetStandardMemberName(int index);
    virtual bool GetStandardMember(int index, GASValue* out, bool fromAction);
    virtual bool SetStandardMember(int index, const GASValue& value, bool fromAction);

    // ---- timeline seams of the movie-clip part ----
    virtual unsigned GetCurrentFrame() const { return 0; }
    virtual bool GetLabeledFrame(const char* label, unsigned* frame, bool allowNumbers) { return false; }
    virtual void GotoFrame(unsigned frame) {}
    virtual void SetPlayState(int state) {}
    virtual GMvASCharacter* CloneDisplayObject(const GASString& name, int depth, GASObject* initObject)
    {
        return nullptr;
    }
    // Asks the parent sprite to remove this character.
    void RemoveDisplayObject();

    bool GetVisible() const override { return HasASFlag(Flag_Visible); }
    void SetVisible(bool v) { SetASFlag(Flag_Visible, v); }
    bool GetAcceptAnimMoves() const override { return HasASFlag(Flag_AcceptAnimMoves); }
    void SetAcceptAnimMoves(bool a) override { SetASFlag(Flag_AcceptAnimMoves, a); }
    int GetBlendMode() const override { return BlendMode; }
    void SetBlendMode(int m) override { BlendMode = m; }
    void OnCxformChanged() override;
    bool IsUsedAsMask() const override { return HasASFlag(Flag_UsedAsMask); }
    void SetFontStateChangeBits(UByte bits) override { FontStateBits = bits; }
    UByte GetFontStateChangeBits() const override { return FontStateBits; }
    GMvMovieDefImpl* GetResourceMovieDef() const override { return pBindingDef; }

    // Clip-event handlers. SetEventHandlers registers the handler once for
    // every event bit of the id's code.
    void SetEventHandlers(const GMvEventId& id, const EventHandler& handler);
    void AddEventHandler(const GMvEventId& id, const EventHandler& handler);
    bool HasEventHandler(const GMvEventId& id) const;
    // Runs every handler of the id in order; false when it has none.
    bool RunEventHandlers(const GMvEventId& id);
    // The loaded byte code of the first handler of the id, or null.
    GASActionBufferData* GetHandlerData(const GMvEventId& id);
    // Clip handlers of the event (not for a further mouse over the character).
    virtual bool ExecuteEvent(const GMvEventId& id);

    int GetTabIndex() const { return TabIndex; }
    void SetTabIndex(int i) { TabIndex = i; }
    GeomData& EnsureGeomData();
    const GeomData* GetGeomData() const { return pGeomData; }

private:
    GMvMovieDefImpl* pBindingDef;  // counted
    mutable GMvCharacterHandle* pHandle = nullptr;  // counted, made on first need
    GString Name;
    int BlendMode = 0;
    int TabIndex = 0;
    GeomData* pGeomData = nullptr;  // owned
    struct HandlerEntry
    {
        GMvEventId Id;
        std::vector<EventHandler> Handlers;
    };
    std::vector<HandlerEntry>* pEventHandlers = nullptr;  // owned, made with the first handler
    const HandlerEntry* FindHandlers(const GMvEventId& id) const;
    UInt16 ASFlags = Flags_Initial;
    UByte FontStateBits = 0;
};
