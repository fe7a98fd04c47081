/*
 * Runs a button: one child character per definition record, stored in RecordCharacters at the
 * record's index. The current state (Up, Over or Down) picks which records are advanced, drawn and
 * measured. Records marked for hit testing decide mouse hits. OnButtonEvent moves the state,
 * queues the definition's matching condition actions through the parent sprite, and queues the
 * script handler through the movie root's action queue at the frame level. Key events can add a
 * key press, or a press and release, on top of that.
 */
#include "Gmv/Player/GMvButtonCharacter.h"

#include "Gmv/Kernel/GRenderer.h"
#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GASButtonObject.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASActionBuffer.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"

namespace {

bool IsEmptyRect(const GRectF& r) { return r.Left == r.Right && r.Top == r.Bottom; }

// Skips rects with no width and no height, so an empty child does not pull the union toward the
// origin. The first rect that is not empty replaces the zero start. Example: (0,0,0,0) united with
// (10,10,20,20) gives (10,10,20,20), not (0,0,20,20).
void Unite(GRectF* acc, bool* any, const GRectF& r)
{
    if (IsEmptyRect(r))
        return;
    if (!*any) {
        *acc = r;
        *any = true;
        return;
    }
    acc->Left = r.Left < acc->Left ? r.Left : acc->Left;
    acc->Top = r.Top < acc->Top ? r.Top : acc->Top;
    acc->Right = r.Right > acc->Right ? r.Right : acc->Right;
    acc->Bottom = r.Bottom > acc->Bottom ? r.Bottom : acc->Bottom;
}

// The condition bit a button event fires (0 for key presses and others).
UInt32 ConditionOf(UInt32 code)
{
    switch (code) {
    case GMvEventId::Event_RollOver: return GMvButtonCharacterDef::Cond_IdleToOverUp;
    case GMvEventId::Event_RollOut: return GMvButtonCharacterDef::Cond_OverUpToIdle;
    case GMvEventId::Event_Press: return GMvButtonCharacterDef::Cond_OverUpToOverDown;
    case GMvEventId::Event_Release: return GMvButtonCharacterDef::Cond_OverDownToOverUp;
    case GMvEventId::Event_DragOut: return GMvButtonCharacterDef::Cond_OverDownToOutDown;
    case GMvEventId::Event_DragOver: return GMvButtonCharacterDef::Cond_OutDownToOverDown;
    case GMvEventId::Event_ReleaseOutside: return GMvButtonCharacterDef::Cond_OutDownToIdle;
    default: return 0;
    }
}

}  // namespace

GMvButtonCharacter::GMvButtonCharacter(GMvButtonCharacterDef* def, GMvMovieDefImpl* binding, GMvASCharacter* parent,
                                       int id)
    : GMvASCharacter(binding, parent, id), pDef(def)
{
    if (def->HasScale9Grid()) {
        const GMvButtonDefBase::Scale9Grid& g = def->GetScale9Grid();
        GRectF grid(g.x, g.y, g.x + g.w, g.y + g.h);
        SetScale9Grid(&grid);
    }
    SetASFlag(Flag_TrackAsMenu, def->IsTrackAsMenu());

    // Runs after the button's own grid is set above, so that grid counts too. A grid on the button
    // or any ancestor marks every child.
    bool underGrid = false;
    for (const GMvASCharacter* p = this; p && !underGrid; p = p->GetParent())
        underGrid = p->GetScale9Grid(nullptr);
    GMvMovieRoot* root = GetMovieRoot();
    for (const GMvButtonCharacterDef::ButtonRecord& rec : def->GetRecords()) {
        // owner starts as binding, and GetCharacterDef may replace it through its out parameter
        // with the movie the definition belongs to.
        GMvMovieDefImpl* owner = binding;
        GMvCharacterDef* childDef = binding ? binding->GetCharacterDef(int(rec.CharacterId), &owner) : nullptr;
        GPtr<GMvCharacter> child;
        if (childDef)
            child = GPtr<GMvCharacter>::Adopt(GMvSprite::CreateCharacterFromDef(childDef, owner, root, this, id));
        if (child) {
            child->SetMatrix(rec.Matrix);
            child->SetCxform(rec.Cxform);
            child->Restart();
            child->SetBlendMode(rec.BlendMode);
            child->SetFlag(Flag_Scale9GridExists, false);
            if (underGrid) {
                child->SetFlag(Flag_Scale9GridExists, true);
                child->PropagateScale9GridExists();
            }
        }
        // A null child is still stored, so RecordCharacters stays index-aligned with the
        // definition's records; every loop over both relies on this.
        RecordCharacters.push_back(child);
    }
    // Without an environment there is no script object, and GetASObject then returns null.
    if (GASEnvironment* env = GetASEnvironment()) {
        ASButtonObj = GPtr<GASButtonObject>::Adopt(new GASButtonObject(env->GetSC(), this));
        GMvASCharacter::Set__proto__(env->GetSC(), ASButtonObj->Get__proto__());
    }
}

GMvButtonCharacter::~GMvButtonCharacter()
{
    delete pScale9Grid;
    ASButtonObj = nullptr;
    // A child kept alive elsewhere (its queued actions) must not point at us.
    for (const GPtr<GMvCharacter>& child : RecordCharacters)
        if (child)
            child->SetParent(nullptr);
    RecordCharacters.clear();
}

void GMvButtonCharacter::OnEventUnload()
{
    // The extra reference keeps the button alive while the loop runs, even if a child's unload
    // releases the button's last other reference.
    GPtr<GMvButtonCharacter> keep(this);
    for (const GPtr<GMvCharacter>& child : RecordCharacters)
        if (child)
            child->OnEventUnload();
    GMvASCharacter::OnEventUnload();
}

GASObject* GMvButtonCharacter::GetASObject()
{
    return ASButtonObj.GetPtr();
}

// ---- states -------------------------------------------------------------------------

UByte GMvButtonCharacter::StateBits(ButtonState s) const
{
    // Any state other than Down or Over uses the Up records.
    switch (s) {
    case State_Down: return GMvButtonCharacterDef::State_Down;
    case State_Over: return GMvButtonCharacterDef::State_Over;
    default: return GMvButtonCharacterDef::State_Up;
    }
}

void GMvButtonCharacter::SetState(ButtonState s)
{
    // Returning early on the same state keeps visible children from restarting. Example: going
    // from Up to Over restarts a record marked Over only, but not one marked Up and Over.
    if (s == State)
        return;
    const UByte oldBits = StateBits(State), newBits = StateBits(s);
    State = s;
    // Children that come into view start from their first frame.
    const auto& records = pDef->GetRecords();
    for (size_t i = 0; i < records.size(); ++i)
        if ((records[i].States & newBits) && !(records[i].States & oldBits) && RecordCharacters[i])
            RecordCharacters[i]->Restart();
    SetDirtyFlag();
}

void GMvButtonCharacter::Restart()
{
    State = State_Up;
    SetRollOverCount(0);
    for (const GPtr<GMvCharacter>& child : RecordCharacters)
        if (child)
            child->Restart();
    SetDirtyFlag();
}

void GMvButtonCharacter::AdvanceFrame(bool nextFrame, float framePos)
{
    DoMouseDrag();
    const UByte bits = StateBits(State);
    const auto& records = pDef->GetRecords();
    // Only the children of the current state advance, so hidden children keep their frame until
    // SetState restarts them. The local GPtr keeps each child alive through its advance.
    for (size_t i = 0; i < records.size(); ++i)
        if ((records[i].States & bits) && RecordCharacters[i]) {
            GPtr<GMvCharacter> child = RecordCharacters[i];
            child->AdvanceFrame(nextFrame, framePos);
        }
}

void GMvButtonCharacter::SetFontStateChangeBits(UByte bits)
{
    GMvASCharacter::SetFontStateChangeBits(bits);
    for (const GPtr<GMvCharacter>& child : RecordCharacters)
        if (child)
            child->SetFontStateChangeBits(bits);
}

// ---- display and bounds --------------------------------------------------------------

void GMvButtonCharacter::Display(GMvDisplayContext& context)
{
    const auto& records = pDef->GetRecords();
    if (records.empty())
        return;
    // The saved binding is put back at the end, so what is drawn after the button uses the
    // caller's binding again.
    GMvResourceBinding* savedBinding = context.pResourceBinding;
    if (GMvMovieDefImpl* def = GetResourceMovieDef())
        if (def->GetBindData())
            context.pResourceBinding = &def->GetBindData()->ResourceBinding;
    GRenderer* renderer = context.GetRenderer();
    const UByte bits = StateBits(State);
    for (size_t i = 0; i < records.size(); ++i) {
        GMvCharacter* child = RecordCharacters[i].GetPtr();
        if (!(records[i].States & bits) || !child)
            continue;
        // Each child gets its record's blend mode, pushed and popped around that child alone.
        if (renderer)
            renderer->PushBlendMode(GRenderer::BlendTypeOf(records[i].BlendMode));
        child->Display(context);
        if (renderer)
            renderer->PopBlendMode();
    }
    context.pResourceBinding = savedBinding;
    InvokeDisplayCallback();
}

GRectF GMvButtonCharacter::GetRecordBounds(const GMatrix2D& m, unsigned index) const
{
    GMvCharacter* child = GetRecordCharacter(index);
    if (!child)
        return GRectF(0, 0, 0, 0);
    // The child's matrix is followed by m, which takes child space into m's space. A missing child
    // gives an empty rect, which Unite skips.
    GMatrix2D cm = child->GetMatrix();
    cm.Append(m);
    return child->GetBounds(cm);
}

GRectF GMvButtonCharacter::GetStateBounds(const GMatrix2D& m, BoundsState state) const
{
    // The table is indexed by the BoundsState value, so its order must match that enum's order.
    static const UByte bits[4] = {GMvButtonCharacterDef::State_Up, GMvButtonCharacterDef::State_Over,
                                  GMvButtonCharacterDef::State_Down, GMvButtonCharacterDef::State_HitTest};
    GRectF r(0, 0, 0, 0);
    bool any = false;
    const auto& records = pDef->GetRecords();
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].States & bits[state])
            Unite(&r, &any, GetRecordBounds(m, unsigned(i)));
    return r;
}

// Only the current state's records count. GetRectBounds below uses every record, whatever its
// state.
GRectF GMvButtonCharacter::GetBounds(const GMatrix2D& m) const
{
    GRectF r(0, 0, 0, 0);
    bool any = false;
    const UByte bits = StateBits(State);
    const auto& records = pDef->GetRecords();
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].States & bits)
            Unite(&r, &any, GetRecordBounds(m, unsigned(i)));
    return r;
}

GRectF GMvButtonCharacter::GetRectBounds(const GMatrix2D& m) const
{
    GRectF r(0, 0, 0, 0);
    bool any = false;
    for (const GPtr<GMvCharacter>& child : RecordCharacters) {
        if (!child)
            continue;
        GMatrix2D cm = child->GetMatrix();
        cm.Append(m);
        Unite(&r, &any, child->GetRectBounds(cm));
    }
    return r;
}

GRectF GMvButtonCharacter::GetFocusRect() const
{
    const GMatrix2D identity;
    // Prefers the hit-test area, then Down, Over and Up, and returns the first one that is not
    // empty.
    for (BoundsState s : {Bounds_HitTest, Bounds_Down, Bounds_Over, Bounds_Up}) {
        GRectF r = GetStateBounds(identity, s);
        if (!IsEmptyRect(r))
            return r;
    }
    return GetBounds(identity);
}

bool GMvButtonCharacter::PointTestLocal(const GPointF& point, UByte flags)
{
    if (HasASFlag(Flag_HitTestDisable))
        return false;
    if ((flags & PointTest_VisibleOnly) && !GetVisible())
        return false;
    // Without a grid, a point outside the current state's bounds misses, and without
    // PointTest_Shape the box alone decides. Under a grid the box is skipped and the hit-test
    // children decide.
    if (!(GetFlags() & Flag_Scale9GridExists)) {
        const GRectF b = GetBounds(GMatrix2D());
        if (point.x < b.Left || point.x > b.Right || point.y < b.Top || point.y > b.Bottom)
            return false;
        if (!(flags & PointTest_Shape))
            return true;
    }
    const auto& records = pDef->GetRecords();
    for (size_t i = 0; i < records.size(); ++i) {
        GMvCharacter* child = RecordCharacters[i].GetPtr();
        if (!(records[i].States & GMvButtonCharacterDef::State_HitTest) || !child)
            continue;
        if ((flags & PointTest_VisibleOnly) && !child->GetVisible())
            continue;
        // The point is taken into the child's space through the inverse of the child's current
        // matrix.
        if (child->PointTestLocal(child->GetMatrix().GetInverse().Transform(point), flags))
            return true;
    }
    return false;
}

GMvCharacter* GMvButtonCharacter::GetTopMostMouseEntity(const GPointF& point, bool testAll,
                                                         const GMvASCharacter* ignore)
{
    (void)testAll;
    if (!GetVisible() || this == ignore || HasASFlag(Flag_HitTestDisable))
        return nullptr;
    const GPointF local = GetMatrix().GetInverse().Transform(point);
    const auto& records = pDef->GetRecords();
    for (size_t i = 0; i < records.size(); ++i) {
        GMvCharacter* child = RecordCharacters[i].GetPtr();
        if (!(records[i].States & GMvButtonCharacterDef::State_HitTest) || !child)
            continue;
        // A hit on any hit-test child returns the button itself and never the child, so mouse
        // events go to the button. The point goes through the inverse of the record's definition
        // matrix.
        if (child->PointTestLocal(records[i].Matrix.GetInverse().Transform(local), PointTest_Shape))
            return this;
    }
    return nullptr;
}

bool GMvButtonCharacter::GetScale9Grid(GRectF* grid) const
{
    if (!pScale9Grid)
        return false;
    if (grid)
        *grid = *pScale9Grid;
    return true;
}

void GMvButtonCharacter::SetScale9Grid(const GRectF* grid)
{
    const bool had = pScale9Grid != nullptr;
    if (grid) {
        if (!pScale9Grid)
            pScale9Grid = new GRectF();
        *pScale9Grid = *grid;
        SetFlag(Flag_Scale9GridExists, true);
    } else {
        delete pScale9Grid;
        pScale9Grid = nullptr;
        SetFlag(Flag_Scale9GridExists, false);
    }
    SetDirtyFlag();
    // Children are updated only when the grid appears or goes. Changing the rectangle of an
    // existing grid leaves their flags as they are.
    if (had != (pScale9Grid != nullptr))
        PropagateScale9GridExists();
}

void GMvButtonCharacter::PropagateScale9GridExists()
{
    // A child's flag is set when this flag is set or the child has its own grid, and the change
    // recurses down.
    const bool flag = (GetFlags() & Flag_Scale9GridExists) != 0;
    if (pScale9Grid && !flag)
        return;
    for (const GPtr<GMvCharacter>& child : RecordCharacters) {
        if (!child)
            continue;
        child->SetFlag(Flag_Scale9GridExists, flag || child->GetScale9Grid(nullptr));
        child->PropagateScale9GridExists();
    }
}

// ---- events ---------------------------------------------------------------------------

bool GMvButtonCharacter::QueueHandlerMethod(const GMvEventId& id)
{
    GASEnvironment* env = GetASEnvironment();
    GMvMovieRoot* root = GetMovieRoot();
    if (!env || !root || !ASButtonObj)
        return false;
    // The entry is queued only when the script object has a member under the event's handler name.
    // An empty name or a missing member queues nothing and returns false.
    const GASString& name = id.GetFunctionName(env->GetSC());
    GASValue member;
    if (name.IsEmpty() || !ASButtonObj->GetMember(env, name, &member))
        return false;
    GMvActionEntry* e = root->GetActionQueue().InsertEntry(GMvActionPriority::AP_Frame);
    if (!e)
        return false;
    e->Type = GMvActionEntry::Entry_Event;
    e->SetTarget(GetCharacterHandle());
    e->Event = id;
    return true;
}

bool GMvButtonCharacter::QueueConditionActions(const GMvEventId& id)
{
    GMvASCharacter* parent = GetParent();
    GMvSprite* sprite = parent ? parent->ToSprite() : nullptr;
    GASEnvironment* env = GetASEnvironment();
    if (!sprite || !env)
        return false;
    // An action matches on its condition bit, or for a key press on the key code held above
    // Cond_KeyPressShift. Key presses have condition 0, and other events have key code 0, so each
    // event can match only one way.
    const UInt32 condition = ConditionOf(id.Id);
    const UInt32 keyCode = id.Id == GMvEventId::Event_KeyPress ? id.GetKeyPressCode() : 0;
    bool queued = false;
    for (const GMvButtonCharacterDef::ButtonAction& action : pDef->GetActions()) {
        const bool matches = (condition && (action.Conditions & condition)) ||
                             (keyCode > 0 && (action.Conditions >> GMvButtonCharacterDef::Cond_KeyPressShift) == keyCode);
        if (!matches)
            continue;
        for (const GPtr<GASActionBufferData>& data : action.Actions) {
            if (!data || data->IsNull())
                continue;
            // Each queued action list gets a view of its own rather than one from the cache, and
            // it runs in the parent sprite.
            GPtr<GASActionBuffer> buffer = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(env->GetSC(), data));
            sprite->QueueActionBuffer(std::move(buffer), GMvActionPriority::AP_Frame);
            queued = true;
        }
    }
    return queued;
}

bool GMvButtonCharacter::OnButtonEvent(const GMvEventId& id)
{
    // A disabled button ignores every event, including handler methods.
    if (!HasASFlag(Flag_Enabled))
        return false;
    GPtr<GMvButtonCharacter> keep(this);
    bool handled = false;
    // Only events with nesting index 0 change the state and fire condition actions; the handler
    // method is queued for any nesting. The result is true when anything was queued.
    if (id.NestingIndex == 0) {
        switch (id.Id) {
        case GMvEventId::Event_Press:
        case GMvEventId::Event_DragOver:
            SetState(State_Down);
            break;
        case GMvEventId::Event_Release:
        case GMvEventId::Event_RollOver:
            SetState(State_Over);
            break;
        case GMvEventId::Event_ReleaseOutside:
        case GMvEventId::Event_RollOut:
            SetState(State_Up);
            break;
        case GMvEventId::Event_DragOut:
            // A menu-tracking button goes back to Up on drag out; other buttons stay Over.
            SetState(HasASFlag(Flag_TrackAsMenu) ? State_Up : State_Over);
            break;
        default:
            break;
        }
        handled = QueueConditionActions(id);
    }
    if (QueueHandlerMethod(id))
        handled = true;
    return handled;
}

bool GMvButtonCharacter::OnKeyEvent(const GMvEventId& id, int* keyState)
{
    UpdateKeyListeners(id);
    GMvMovieRoot* root = GetMovieRoot();
    const bool focused = root && root->HasFocusRect(this);
    // Key down and key up handlers are queued only for a focused button and a movie version above
    // 5.
    if ((id.Id == GMvEventId::Event_KeyDown || id.Id == GMvEventId::Event_KeyUp) && GetVersion() > 5 && focused)
        QueueHandlerMethod(id);
    if (id.Id != GMvEventId::Event_KeyDown)
        return true;
    GPtr<GMvButtonCharacter> keep(this);
    // Bit 0 of keyState marks a key press already handled in this key event. Later buttons skip
    // the press, and a button sets the bit only when it queued something.
    if (!(*keyState & 1)) {
        GMvEventId press(GMvEventId::Event_KeyPress, id.KeyCode);
        press.AsciiCode = id.AsciiCode;
        press.MouseIndex = 0;
        if (OnButtonEvent(press))
            *keyState |= 1;
    }
    // For a focused button, the two key codes tested here act as a click. The root advances
    // between the press and the release, so the press's actions run first.
    if (focused && (id.KeyCode == 13 || id.KeyCode == 32)) {
        OnButtonEvent(GMvEventId(GMvEventId::Event_Press));
        root->AdvanceWithinInput();
        OnButtonEvent(GMvEventId(GMvEventId::Event_Release));
    }
    return true;
}

// ---- focus ------------------------------------------------------------------------------

bool GMvButtonCharacter::IsTabable() const
{
    if (!GetVisible())
        return false;
    // An explicit tabEnabled flag wins. Otherwise the prototype's raw tabEnabled decides, and a
    // button without either is tabable.
    if (HasASFlag(Flag_TabEnabledDefined))
        return HasASFlag(Flag_TabEnabled);
    GASEnvironment* env = const_cast<GMvButtonCharacter*>(this)->GetASEnvironment();
    GASValue v;
    if (env && Get__proto__() && Get__proto__()->GetMemberRaw(env->GetSC(), env->CreateConstString("tabEnabled"), &v))
        return v.ToBool(env);
    return true;
}

void GMvButtonCharacter::OnGettingKeyboardFocus()
{
    GMvMovieRoot* root = GetMovieRoot();
    // Focus gives a roll over unless the root's option turns such events off.
    if (root && !root->IsFocusOptionOn(GMvMovieRoot::Opt_DisableFocusRolloverEvent))
        OnButtonEvent(GMvEventId(GMvEventId::Event_RollOver));
}

bool GMvButtonCharacter::OnLosingKeyboardFocus(GMvASCharacter*)
{
    GMvMovieRoot* root = GetMovieRoot();
    // The roll out is sent only while the root shows the focus rect; the method returns true in
    // every case.
    if (root && root->IsFocusRectShown() && !root->IsFocusOptionOn(GMvMovieRoot::Opt_DisableFocusRolloverEvent))
        OnButtonEvent(GMvEventId(GMvEventId::Event_RollOut));
    return true;
}

bool GMvButtonCharacter::IsUsingHandCursor() const
{
    if (!HasASFlag(Flag_Enabled))
        return false;
    // A disabled button never shows the hand. An explicit flag comes next, and then the script
    // member; without an environment or script object the result is false.
    if (HasASFlag(Flag_UseHandCursorDefined))
        return HasASFlag(Flag_UseHandCursor);
    GMvButtonCharacter* self = const_cast<GMvButtonCharacter*>(this);
    GASEnvironment* env = self->GetASEnvironment();
    GASValue v;
    return env && ASButtonObj && ASButtonObj->GetMember(env, env->GetBuiltin(GASBuiltin_useHandCursor), &v) &&
           v.ToBool(env);
}

// ---- members ----------------------------------------------------------------------------

bool GMvButtonCharacter::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    const int index = GetStandardMemberConstant(env->GetSC(), name);
    if (index >= 0 && GetStandardMember(index, out, false))
        return true;
    // When a script object exists its answer is final, so _global is resolved here only for a
    // button without one.
    if (ASButtonObj)
        return ASButtonObj->GetMember(env, name, out);
    if (name == env->GetBuiltin(GASBuiltin__global)) {
        out->SetObject(env->GetGC()->GetGlobal());
        return true;
    }
    return false;
}

bool GMvButtonCharacter::GetStandardMember(int index, GASValue* out, bool fromAction)
{
    // The base class members come first. Index 69 and index 36 are served here only when the base
    // does not take them.
    if (GMvASCharacter::GetStandardMember(index, out, fromAction))
        return true;
    if (index == 69)  // hitTestDisable
        return GetHitTestDisableMember(out);
    if (index == 36)  // scale9Grid
        return GetScale9GridMember(pScale9Grid, out);
    return false;
}

bool GMvButtonCharacter::SetStandardMember(int index, const GASValue& value, bool fromAction)
{
    if (GMvASCharacter::SetStandardMember(index, value, fromAction))
        return true;
    if (index == 36) {  // scale9Grid
        GRectF grid;
        bool given = false;
        // A value that cannot be read fails the set. A readable value that gives no grid removes
        // the grid.
        if (!ReadScale9GridMember(value, &grid, &given))
            return false;
        SetScale9Grid(given ? &grid : nullptr);
        return true;
    }
    if (index == 69)  // hitTestDisable
        return SetHitTestDisableMember(value);
    return false;
}
