// A sprite's side of input: events queued for its handlers (with the
// "_up", "_over" and "_down" frames of a button-like clip), keys, mouse and
// key propagation through its children, button events passed up to the
// parent, and what focus and tab order ask of it.
#include "Gmv/Player/GMvSprite.h"

#include "Gmv/Loader/GMvSpriteDef.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASMovieClipObject.h"

namespace {

// The frame a button event shows: its label and the timeline's flag for
// it; null for the events that show none.
const char* ButtonStateLabel(UInt32 code, UByte* flag)
{
    // The flag is written only when a label is returned, so callers start it at 0.
    switch (code) {
    case GMvEventId::Event_Press:
        *flag = GMvSpriteDef::ButtonState_Down;
        return "_down";
    case GMvEventId::Event_Release:
    case GMvEventId::Event_RollOver:
    case GMvEventId::Event_DragOut:
        *flag = GMvSpriteDef::ButtonState_Over;
        return "_over";
    case GMvEventId::Event_ReleaseOutside:
    case GMvEventId::Event_RollOut:
        *flag = GMvSpriteDef::ButtonState_Up;
        return "_up";
    default:
        return nullptr;
    }
}

}  // namespace

bool GMvSprite::GetOwnOrProtoMember(const GASString& name, GASValue* out) const
{
    // Without a script object, the lookup goes to the prototype alone.
    GASObject* object = ASMovieClipObj ? static_cast<GASObject*>(ASMovieClipObj.GetPtr()) : Get__proto__();
    return object && object->GetMemberRaw(Environment.GetSC(), name, out);
}

bool GMvSprite::OnEvent(const GMvEventId& id)
{
    UByte stateFlag = 0;
    // The state frame is shown only for sprites built from a sprite definition whose button state
    // flags include this event's flag.
    if (const char* label = ButtonStateLabel(id.Id, &stateFlag))
        if ((SpriteFlags & Sprite_IsSpriteDef) && (static_cast<GMvSpriteDef*>(pDef)->GetButtonStateFlags() & stateFlag))
            GotoLabeledFrame(label, 0);
    // Clip handlers and handler methods run from the action queue, after
    // the frame's tags.
    bool run = HasEventHandler(id);
    if (!run) {
        // Without a clip handler, a member named after the event, on the clip or its prototype,
        // also counts as a handler.
        const GASString& name = id.GetFunctionName(Environment.GetSC());
        GASValue member;
        run = !name.IsEmpty() && GetOwnOrProtoMember(name, &member);
        // Key handler methods need the keyboard focus with its rectangle.
        if (run && (id.Id == GMvEventId::Event_KeyDown || id.Id == GMvEventId::Event_KeyUp))
            run = GetVersion() >= 6 && pRoot && pRoot->HasFocusRect(this);
    }
    if (run) {
        QueueEvent(id, GMvActionPriority::AP_Frame);
        return true;
    }
    // Unload with no handler of either kind marks the sprite unloaded here. When a handler is
    // queued, this flag is not set.
    if (id.Id == GMvEventId::Event_Unload)
        SpriteFlags |= Sprite_Unloaded;
    return false;
}

bool GMvSprite::OnKeyEvent(const GMvEventId& id, int* keyState)
{
    // Key listeners are updated for every key event before any handler runs.
    UpdateKeyListeners(id);
    if (id.Id != GMvEventId::Event_KeyDown)
        return OnEvent(id);
    OnEvent(id);
    bool result = false;
    // Bit 0 of keyState is shared through PropagateKeyEvent. Once one sprite handles the key
    // press, later sprites in the same propagation get no press event.
    if (!(*keyState & 1)) {
        if (UByte code = id.GetKeyPressCode()) {
            GMvEventId press(GMvEventId::Event_KeyPress, code);
            result = OnEvent(press);
            if (result)
                *keyState |= 1;
        }
    }
    // A clip with the focus rectangle gets a press and then a release for these two key codes.
    // This does not change the result.
    if (pRoot && pRoot->HasFocusRect(this) && (id.AsciiCode == 13 || id.AsciiCode == 32)) {
        OnEvent(GMvEventId(GMvEventId::Event_Press));
        OnEvent(GMvEventId(GMvEventId::Event_Release));
    }
    return result;
}

void GMvSprite::PropagateMouseEvent(const GMvEventId& id)
{
    if (!GetVisible())
        return;
    // The reference keeps this sprite alive while handlers, including its children's, run.
    GPtr<GMvSprite> keep(this);
    // Children receive the event before this sprite.
    DisplayList.PropagateMouseEvent(id);
    OnEvent(id);
}

void GMvSprite::PropagateKeyEvent(const GMvEventId& id, int* keyState)
{
    if (!GetVisible())
        return;
    GPtr<GMvSprite> keep(this);
    DisplayList.PropagateKeyEvent(id, keyState);
    OnKeyEvent(id, keyState);
}

bool GMvSprite::OnButtonEvent(const GMvEventId& id)
{
    // Level movies and disabled clips pass nothing on. Otherwise the event bubbles up through
    // parents until one queues a handler.
    if (Level >= 0 || !HasASFlag(Flag_Enabled))
        return false;
    if (OnEvent(id))
        return true;
    GMvASCharacter* parent = GetParent();
    return parent ? parent->OnButtonEvent(id) : false;
}

// ---- focus and tab order -------------------------------------------------------------

bool GMvSprite::IsTabable() const
{
    if (!GetVisible())
        return false;
    // The order of checks is an explicit tabEnabled on the clip, then one on the prototype, then
    // acting as a button or having a tab index above 0.
    if (HasASFlag(Flag_TabEnabledDefined))
        return HasASFlag(Flag_TabEnabled);
    GASValue v;
    if (Get__proto__() && Get__proto__()->GetMemberRaw(Environment.GetSC(),
                                                       Environment.CreateConstString("tabEnabled"), &v))
        return v.ToBool(&Environment);
    return const_cast<GMvSprite*>(this)->ActsAsButton() || GetTabIndex() > 0;
}

bool GMvSprite::IsFocusEnabled() const
{
    // 1 forces true. For 0 the prototype's focusEnabled may give true. Any other value skips the
    // prototype, and acting as a button decides.
    if (FocusEnabled == 1)
        return true;
    if (FocusEnabled == 0) {
        GASValue v;
        if (Get__proto__() && Get__proto__()->GetMemberRaw(Environment.GetSC(),
                                                           Environment.CreateConstString("focusEnabled"), &v) &&
            v.ToBool(&Environment))
            return true;
    }
    return const_cast<GMvSprite*>(this)->ActsAsButton();
}

void GMvSprite::FillTabableArray(std::vector<GPtr<GMvASCharacter>>* array, bool* tabIndexSeen,
                                 UByte inheritedTabChildren)
{
    if (DisplayList.GetCount() == 0)
        return;
    UByte inherited = inheritedTabChildren;
    // A TabChildren of 0 with nothing inherited defers to the prototype's tabChildren: true
    // becomes 1 and false becomes 2.
    if (TabChildren == 0 && inherited == 0 && Get__proto__()) {
        GASValue v;
        if (Get__proto__()->GetMemberRaw(Environment.GetSC(), Environment.CreateConstString("tabChildren"), &v))
            inherited = v.ToBool(&Environment) ? 1 : 2;
    }
    // A 2 from either the clip or an ancestor keeps all of its children out.
    if (TabChildren == 2 || inherited == 2)
        return;
    // Depth order; the display list is kept sorted by depth.
    for (unsigned i = 0; i < DisplayList.GetCount(); ++i) {
        GMvCharacter* ch = DisplayList.GetCharacter(i);
        GMvASCharacter* as = ch ? ch->ToASCharacter() : nullptr;
        if (!as || !as->GetVisible())
            continue;
        // The first child with a tab index above 0 empties the list, and after that only indexed
        // clips are added. For example, children A with no index and B with index 3 give just B.
        if (as->GetTabIndex() > 0 && !*tabIndexSeen) {
            array->clear();
            *tabIndexSeen = true;
        }
        if (as->IsTabable() && (!*tabIndexSeen || as->GetTabIndex() > 0))
            array->push_back(GPtr<GMvASCharacter>(as));
        // The recursion runs for every visible character, tabable or not, and passes on what was
        // inherited.
        as->FillTabableArray(array, tabIndexSeen, inherited);
    }
}

void GMvSprite::OnGettingKeyboardFocus()
{
    if (ActsAsButton() && !(pRoot && pRoot->IsFocusOptionOn(GMvMovieRoot::Opt_DisableFocusRolloverEvent)))
        OnButtonEvent(GMvEventId(GMvEventId::Event_RollOver));
}

bool GMvSprite::OnLosingKeyboardFocus(GMvASCharacter*)
{
    if (ActsAsButton() && pRoot && pRoot->IsFocusRectShown() &&
        !pRoot->IsFocusOptionOn(GMvMovieRoot::Opt_DisableFocusRolloverEvent))
        OnButtonEvent(GMvEventId(GMvEventId::Event_RollOut));
    return true;
}

bool GMvSprite::IsUsingHandCursor() const
{
    GMvSprite* self = const_cast<GMvSprite*>(this);
    if (!self->ActsAsButton())
        return false;
    if (HasASFlag(Flag_UseHandCursorDefined))
        return HasASFlag(Flag_UseHandCursor);
    // Not set on the clip: a value up its prototypes (MovieClip.prototype
    // holds true) may still say no.
    GASEnvironment* env = self->GetASEnvironment();
    GASValue v;
    // The answer is true with no environment, with no member or an undefined one, or with a member
    // that converts to true.
    return !env || !self->GetMember(env, env->GetBuiltin(GASBuiltin_useHandCursor), &v) || v.IsUndefined() ||
           v.ToBool(env);
}

void GMvSprite::SetVisible(bool visible)
{
    SetASFlag(Flag_Visible, visible);
    // Hidden clips stop advancing only where the movie asks for it.
    SetASFlag(Flag_HiddenNoAdvance, !visible && pRoot && pRoot->IsNoInvisibleAdvance());
    SetDirtyFlag();
}

void GMvSprite::SetFocusRectFromNumber(int value)
{
    if (value == 0) {
        // A negative value changes nothing. A positive value copies the level-0 movie's setting,
        // or true when there is no level-0 movie.
        SetASFlagPair(Flag_FocusRect, Flag_FocusRectDefined, true);
    } else if (value > 0) {
        GMvSprite* level0 = pRoot ? pRoot->GetLevel0Movie() : nullptr;
        SetASFlagPair(Flag_FocusRect, Flag_FocusRectDefined, level0 ? level0->IsFocusRectEnabled() : true);
    }
}
