// Base of the scriptable characters (sprites, buttons, text fields): a name,
// a handle scripts refer to it by, visibility and enable flags, and the
// binding its resources come from.
#pragma once

#include "Gmv/Player/GMvCharacter.h"
#include "Gmv/Player/GMvCharacterHandle.h"

#include <vector>

class GMvASCharacter : public GMvCharacter
{
public:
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
    // run by the script machine.
    struct EventHandler
    {
        const UByte* pActions;
        unsigned Size;
    };

    GMvASCharacter(GMvMovieDefImpl* bindingDef, GMvASCharacter* parent, int id);
    ~GMvASCharacter() override;

    UInt16 GetASFlags() const { return ASFlags; }
    bool HasASFlag(UInt16 bit) const { return (ASFlags & bit) != 0; }
    void SetASFlag(UInt16 bit, bool on) { ASFlags = on ? UInt16(ASFlags | bit) : UInt16(ASFlags & ~bit); }

    // The name the parent's display list finds this character by; unnamed
    // characters have the empty name until a script needs one.
    const GString& GetName() const override;
    void SetName(const GString& name) override;
    GMvCharacterHandle* GetCharacterHandle() const;
    // "_level0.clip.child" style path from the level movie down.
    GString GetNamePath() const;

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
