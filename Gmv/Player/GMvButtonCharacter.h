// A button on a display list: one child per record of its definition, the
// children of the current state shown, those of the hit-test state hit by
// the mouse; button events change the state, queue the matching condition
// actions on the parent's timeline and the handler methods (onPress, ...).
//
// The keyboard activation (Enter or space on the focused button) runs the
// queued actions between press and release through the action queue, not
// a nested Advance, so the input ring is never drained from inside itself.
#pragma once

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvButtonCharacterDef.h"

#include <vector>

class GASButtonObject;

class GMvButtonCharacter : public GMvASCharacter
{
public:
    enum ButtonState { State_Up = 0, State_Down = 1, State_Over = 2 };
    // States of GetStateBounds.
    enum BoundsState { Bounds_Up = 0, Bounds_Over = 1, Bounds_Down = 2, Bounds_HitTest = 3 };

    GMvButtonCharacter(GMvButtonCharacterDef* def, GMvMovieDefImpl* binding, GMvASCharacter* parent, int id);
    ~GMvButtonCharacter() override;

    int GetObjectType() const override { return Object_Button; }
    GMvCharacterDef* GetCharacterDef() const override { return pDef; }
    GASObject* GetASObject() override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    UInt32 GetStandardMemberBitMask() const override { return 0xEFFFAFCFu; }
    bool GetStandardMember(int index, GASValue* out, bool fromAction) override;
    bool SetStandardMember(int index, const GASValue& value, bool fromAction) override;

    ButtonState GetButtonState() const { return State; }
    GMvCharacter* GetRecordCharacter(unsigned index) const
    {
        return index < RecordCharacters.size() ? RecordCharacters[index].GetPtr() : nullptr;
    }

    // ---- display, bounds and hit tests ----
    void Display(GMvDisplayContext& context) override;
    GRectF GetBounds(const GMatrix2D& m) const override;
    GRectF GetRectBounds(const GMatrix2D& m) const override;
    // One record's child under m (empty without a child).
    GRectF GetRecordBounds(const GMatrix2D& m, unsigned index) const;
    GRectF GetStateBounds(const GMatrix2D& m, BoundsState state) const;
    bool PointTestLocal(const GPointF& point, UByte flags) override;
    GMvCharacter* GetTopMostMouseEntity(const GPointF& point, bool testAll, const GMvASCharacter* ignore) override;
    bool GetScale9Grid(GRectF* grid) const override;
    void PropagateScale9GridExists() override;
    // A grid in the button's coordinates (twips); null removes it.
    void SetScale9Grid(const GRectF* grid);

    // ---- timeline ----
    void Restart() override;
    void AdvanceFrame(bool nextFrame, float framePos) override;
    void SetFontStateChangeBits(UByte bits) override;
    // The record children are unloaded with the button.
    void OnEventUnload() override;

    // ---- events and focus ----
    bool OnButtonEvent(const GMvEventId& id) override;
    bool OnKeyEvent(const GMvEventId& id, int* keyState) override;
    bool IsTabable() const override;
    void OnGettingKeyboardFocus() override;
    bool OnLosingKeyboardFocus(GMvASCharacter* newFocus) override;
    GRectF GetFocusRect() const override;
    bool IsUsingHandCursor() const override;

private:
    UByte StateBits(ButtonState s) const;
    void SetState(ButtonState s);
    // The handler method of the event, queued when the object has one.
    bool QueueHandlerMethod(const GMvEventId& id);
    bool QueueConditionActions(const GMvEventId& id);

    GMvButtonCharacterDef* pDef;  // the movie definition keeps it alive
    GRectF* pScale9Grid = nullptr;  // owned
    std::vector<GPtr<GMvCharacter>> RecordCharacters;  // null where the id has no definition
    ButtonState State = State_Up;
    GPtr<GASButtonObject> ASButtonObj;
};
