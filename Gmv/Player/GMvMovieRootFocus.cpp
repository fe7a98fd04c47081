// Keyboard focus of a movie root: which character has it, the focus
// rectangle, moves by script (at once) and by mouse presses and focus keys
// (through the action queue), the tab order and arrow-key navigation, the
// modal clip, and the onSetFocus broadcast.
//
// Focus changes run script (onSetFocus, onKillFocus, Selection listeners)
// that may move the focus again; such chains are cut after a fixed depth so
// that two handlers giving the focus to each other end.
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Kernel/GRenderer.h"
#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvState.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASAsBroadcaster.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// Nested focus changes (a focus handler moving the focus) beyond this are
// dropped: two handlers handing the focus back and forth would never end.
const unsigned MaxFocusChangeNesting = 8;

// Bounds in the root's twips (the character's own placement included).
GRectF RootBounds(GMvASCharacter* ch)
{
    // The tab order and arrow navigation both compare rectangles from this, so every rectangle
    // they compare is in this one space.
    return ch->GetBounds(ch->GetWorldMatrix());
}

// Counts one level of focus change for as long as it lives: the constructor raises the shared
// counter and the destructor lowers it, so any early return still restores the count. With the
// limit of 8, the first change runs at depth 1 and the ninth nested change (depth 9) is the first
// that TooDeep reports.
struct FocusNestingGuard
{
    explicit FocusNestingGuard(unsigned* depth) : pDepth(depth) { ++*pDepth; }
    ~FocusNestingGuard() { --*pDepth; }
    bool TooDeep() const { return *pDepth > MaxFocusChangeNesting; }
    unsigned* pDepth;
};

}  // namespace

// Resolves the weak focus reference on each call: null when the focused character is gone, or when
// it gives no ToASCharacter result.
GMvASCharacter* GMvMovieRoot::GetFocusedCharacter()
{
    GPtr<GMvCharacter> focus = FocusedCharacter.GetPtr();
    return focus ? focus->ToASCharacter() : nullptr;
}

// Null never counts as focused, even when nothing holds the focus.
bool GMvMovieRoot::IsFocused(const GMvASCharacter* ch) const
{
    return ch && FocusedCharacter.IsAlive() &&
           const_cast<GWeakPtr<GMvCharacter>&>(FocusedCharacter).GetPtr().GetPtr() == ch;
}

// Clears the focus silently: unlike SetKeyboardFocusTo, no OnFocus handlers and no
// Selection.onSetFocus broadcast run.
void GMvMovieRoot::ResetFocusIfFocused(const GMvASCharacter* ch)
{
    if (!IsFocused(ch))
        return;
    FocusedCharacter.Clear();
    FocusRectShown = false;
}

// ---- moving the focus ----------------------------------------------------------------

void GMvMovieRoot::SetFocusTo(GMvASCharacter* ch)
{
    // Moves the focus at once, for script calls. The IME manager may substitute another target
    // first. The rectangle is shown for anything but a text field.
    GPtr<GMvASCharacter> current(GetFocusedCharacter());
    GPtr<GMvASCharacter> target(ch);
    if (GPtr<GMvIMEManager> ime = GetIMEManager())
        target = ime->HandleFocus(this, current, target, nullptr);
    FocusRectShown = target && target->GetObjectType() != GMvCharacter::Object_TextField;
    // Forgets the last arrow key, so the next arrow press measures its band from the new focus
    // instead of reusing the old band in ProcessFocusKey.
    LastFocusKeyCode = 0;
    SetFocusWithKillCheck(target, FocusMove_Keyboard);
    // Walks from the target up through every ancestor; any invisible one hides the rectangle,
    // while the focus itself has still moved.
    if (FocusRectShown)
        for (GMvASCharacter* c = target; c; c = c->GetParent())
            if (!c->GetVisible()) {
                FocusRectShown = false;
                break;
            }
}

// The current holder may veto the move through OnLosingKeyboardFocus; a holder without a parent is
// not asked. OnGettingKeyboardFocus runs on the target even when it already held the focus, since
// SetKeyboardFocusTo returning early does not skip it.
void GMvMovieRoot::SetFocusWithKillCheck(GMvASCharacter* ch, int moveType)
{
    GPtr<GMvASCharacter> current(GetFocusedCharacter());
    GPtr<GMvASCharacter> target(ch);
    if (current && current != target && current->GetParent() && !current->OnLosingKeyboardFocus(target))
        return;
    SetKeyboardFocusTo(target, moveType);
    if (target)
        target->OnGettingKeyboardFocus();
}

// Performs the change with no veto: OnFocus(0) goes to the old holder (only while it still has a
// parent), the new one is stored, OnFocus(1) goes to it, then Selection listeners hear onSetFocus.
// Handlers may call back in here; the guard bounds that recursion.
void GMvMovieRoot::SetKeyboardFocusTo(GMvASCharacter* ch, int moveType)
{
    GPtr<GMvASCharacter> current(GetFocusedCharacter());
    GPtr<GMvASCharacter> target(ch);
    if (current == target)
        return;
    FocusNestingGuard guard(&FocusChangeNesting);
    // Checked after the guard is built, so the counter is lowered again on this return too.
    if (guard.TooDeep()) {
        if (pCachedLog)
            pCachedLog->LogMessage(GMvLog::Log_ScriptError,
                                   "Error: focus handlers keep moving the focus; the change is dropped\n");
        return;
    }
    if (current && current->GetParent())
        current->OnFocus(0, target, moveType);
    // Stored before the new holder's handler runs, so GetFocusedCharacter called from inside
    // OnFocus already reports the new focus.
    FocusedCharacter = target.GetPtr();
    if (target)
        target->OnFocus(1, current, moveType);
    BroadcastOnSetFocus(current, target);
}

void GMvMovieRoot::BroadcastOnSetFocus(GMvASCharacter* oldFocus, GMvASCharacter* newFocus)
{
    // Without a level 0 environment there is nowhere to run listeners, so the broadcast is
    // skipped.
    GASEnvironment* env = GetLevel0Environment();
    if (!env)
        return;
    GASValue selection;
    // A movie that never named Selection still holds the lazy stub: no listeners.
    if (!pGlobalContext->GetGlobal()->GetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_Selection), &selection) ||
        (selection.GetType() != GASValue::OBJECT && selection.GetType() != GASValue::FUNCTION))
        return;
    GASObject* object = selection.ToObject(env);
    if (!object)
        return;
    // The listener arguments are (newFocus, oldFocus); a missing side is sent as null rather than
    // as the default-constructed value.
    GASValue newValue = newFocus ? GASValue(newFocus) : GASValue();
    GASValue oldValue = oldFocus ? GASValue(oldFocus) : GASValue();
    if (!newFocus)
        newValue.SetNull();
    if (!oldFocus)
        oldValue.SetNull();
    // newValue is pushed first, so it sits deeper on the stack and oldValue sits at the top index
    // that the broadcast reads from.
    env->Push(newValue);
    env->Push(oldValue);
    GASAsBroadcaster::BroadcastMessage(env, object, env->GetBuiltin(GASBuiltin_onSetFocus), 2, env->GetTopIndex());
    // Pops the two arguments so the stack is left as it was found.
    env->Drop(2);
}

// Defers a focus move from mouse or key input. The veto and OnGettingKeyboardFocus run now, but
// SetKeyboardFocusTo runs later from the action queue through DoQueuedFocus. The record is kept in
// QueuedFocusChanges under a fresh sequence number, which travels as the entry's only argument, so
// each queued call finds its own record.
void GMvMovieRoot::QueueSetFocusTo(GMvASCharacter* newFocus, GMvASCharacter* oldFocusHint, int moveType,
                                   GMvASCharacter* clicked)
{
    (void)oldFocusHint;
    GPtr<GMvASCharacter> current(GetFocusedCharacter());
    GPtr<GMvASCharacter> target(newFocus);
    if (GPtr<GMvIMEManager> ime = GetIMEManager())
        target = ime->HandleFocus(this, current, target, clicked);
    if (target == current)
        return;
    // A vetoed move queues nothing, and the target never hears OnGettingKeyboardFocus.
    if (current && current->GetParent() && !current->OnLosingKeyboardFocus(target))
        return;
    if (target)
        target->OnGettingKeyboardFocus();
    if (!pLevel0Movie)
        return;
    GMvActionEntry* e = ActionQueue.InsertEntry(GMvActionPriority::AP_Frame);
    if (!e)
        return;
    QueuedFocus q;
    // The target is held weakly; HasFocus records whether a character was meant at all, so a
    // deliberate move to null can be told from a target that died before the queue ran.
    q.Focus = target.GetPtr();
    q.HasFocus = target != nullptr;
    q.MoveType = moveType;
    q.Sequence = ++FocusSequence;
    QueuedFocusChanges.push_back(q);
    e->Type = GMvActionEntry::Entry_CFunction;
    e->SetTarget(pLevel0Movie->GetCharacterHandle());
    e->pNativeCall = DoQueuedFocus;
    e->Arguments.push_back(GASValue(q.Sequence));
}

// Removes and returns the record whose sequence equals the entry's numeric argument. A missing,
// non-numeric or unknown argument takes nothing. Sequences are compared as doubles because they
// travel as script numbers.
bool GMvMovieRoot::TakeQueuedFocus(const GASValue* args, unsigned argCount, QueuedFocus& taken)
{
    if (argCount < 1 || args[0].GetType() != GASValue::NUMBER)
        return false;
    const double sequence = args[0].GetNumberRaw();
    for (auto it = QueuedFocusChanges.begin(); it != QueuedFocusChanges.end(); ++it) {
        if (it->Sequence == sequence) {
            taken = *it;
            QueuedFocusChanges.erase(it);
            return true;
        }
    }
    return false;
}

// A native callback that the action queue runs with level 0 as its target. It reaches the root
// through that character.
void GMvMovieRoot::DoQueuedFocus(GMvASCharacter* level0, const GASValue* args, unsigned argCount)
{
    GMvMovieRoot* root = level0 ? level0->GetMovieRoot() : nullptr;
    QueuedFocus q;
    if (!root || !root->TakeQueuedFocus(args, argCount, q))
        return;
    GPtr<GMvCharacter> focus = q.Focus.GetPtr();
    // The character it was meant for is gone: nothing to give the focus to.
    if (q.HasFocus && !focus)
        return;
    // A record meant for null clears the focus through the same handlers and broadcast as any
    // other change.
    root->SetKeyboardFocusTo(focus ? focus->ToASCharacter() : nullptr, q.MoveType);
}

// While the rectangle is showing, the holder may veto hiding it through
// OnLosingKeyboardFocus(nullptr). Either way the focus itself stays where it is; only
// FocusRectShown changes.
void GMvMovieRoot::HideFocusRect()
{
    if (FocusRectShown) {
        GPtr<GMvASCharacter> current(GetFocusedCharacter());
        if (current && current->GetParent() && !current->OnLosingKeyboardFocus(nullptr))
            return;
    }
    FocusRectShown = false;
}

// Keeps the clip through its character handle. The new reference is taken before the old one is
// released, so setting the same clip again never drops its last reference.
void GMvMovieRoot::SetModalClip(GMvSprite* clip)
{
    GMvCharacterHandle* handle = clip ? clip->GetCharacterHandle() : nullptr;
    if (handle)
        handle->AddRef();
    if (pModalClip)
        pModalClip->Release();
    pModalClip = handle;
}

// Resolves the handle on each call: null when the character can no longer be resolved or is not a
// sprite.
GMvSprite* GMvMovieRoot::GetModalClip() const
{
    GMvASCharacter* ch = pModalClip ? pModalClip->ResolveCharacter(const_cast<GMvMovieRoot*>(this)) : nullptr;
    return ch ? ch->ToSprite() : nullptr;
}

// ---- tab order -----------------------------------------------------------------------

bool GMvMovieRoot::CompareTabPosition(const GRectF& a, const GRectF& b)
{
    // Two rectangles share a row when their tops, bottoms or centres lie within 20 twips of each
    // other. A row is ordered by horizontal centre; otherwise the order is by vertical centre.
    // Example: tops 100 and 115 share a row, so a centre x of 50 comes before 300 whatever their
    // heights.
    const float acy = (a.Top + a.Bottom) / 2, bcy = (b.Top + b.Bottom) / 2;
    const bool sameRow =
        std::fabs(a.Top - b.Top) <= 20 || std::fabs(a.Bottom - b.Bottom) <= 20 || std::fabs(acy - bcy) <= 20;
    if (sameRow)
        return (a.Left + a.Right) / 2 < (b.Left + b.Right) / 2;
    return acy < bcy;
}

// The list is cached until ReleaseTabList. A modal clip limits it to its own subtree; otherwise
// the levels fill it from the top down. If any character reported a tab index, the order is by
// tabIndex, otherwise by position.
void GMvMovieRoot::BuildTabList()
{
    if (TabListBuilt)
        return;
    TabListBuilt = true;
    TabList.clear();
    bool tabIndexSeen = false;
    if (GMvSprite* modal = GetModalClip())
        modal->FillTabableArray(&TabList, &tabIndexSeen, 0);
    else
        for (const GPtr<GMvSprite>& level : GetLevelsTopDown())
            level->FillTabableArray(&TabList, &tabIndexSeen, 0);

    // Row grouping is not a strict ordering (rows chain within 20 twips), so
    // an insertion sort is used: it never misbehaves with such a rule.
    std::vector<GRectF> bounds;
    // Bounds are computed once and swapped in step with TabList, so no comparison has to recompute
    // them.
    bounds.reserve(TabList.size());
    for (const GPtr<GMvASCharacter>& ch : TabList)
        bounds.push_back(RootBounds(ch));
    // Moves each entry back only while it is strictly before its neighbour, so equal tab indices
    // keep their fill order.
    for (size_t i = 1; i < TabList.size(); ++i) {
        for (size_t j = i; j > 0; --j) {
            const bool before = tabIndexSeen ? TabList[j]->GetTabIndex() < TabList[j - 1]->GetTabIndex()
                                             : CompareTabPosition(bounds[j], bounds[j - 1]);
            if (!before)
                break;
            std::swap(TabList[j], TabList[j - 1]);
            std::swap(bounds[j], bounds[j - 1]);
        }
    }
}

const std::vector<GPtr<GMvASCharacter>>& GMvMovieRoot::GetTabList()
{
    BuildTabList();
    return TabList;
}

// The next BuildTabList call, from GetTabList or a focus key, fills the list again from the
// current characters.
void GMvMovieRoot::ReleaseTabList()
{
    TabList.clear();
    TabListBuilt = false;
}

// ---- focus keys ----------------------------------------------------------------------

void GMvMovieRoot::InitFocusKeyInfo(FocusKeyInfo* info, GMvASCharacter* startFocus)
{
    // Runs once per FocusKeyInfo, on its first focus key. It snapshots the previous arrow band and
    // key, builds the tab list and finds the start character's index. The index is -1 when that
    // character is not listed, which Tab treats as lying before the first entry.
    if (info->Initialized)
        return;
    info->Initialized = true;
    info->PrevRect = LastFocusKeyRect;
    info->PrevKeyCode = LastFocusKeyCode;
    BuildTabList();
    info->CurFocused = startFocus ? startFocus : GetFocusedCharacter();
    info->CurFocusIdx = -1;
    for (size_t i = 0; i < TabList.size(); ++i)
        if (TabList[i] == info->CurFocused) {
            info->CurFocusIdx = int(i);
            break;
        }
}

namespace {

enum { Key_Tab = 9, Key_Left = 37, Key_Up = 38, Key_Right = 39, Key_Down = 40 };

// Picks the next character by an arrow key among the tab list.
int ChooseByArrow(const std::vector<GPtr<GMvASCharacter>>& list, int from, UInt16 key, const GRectF& cur)
{
    // Scans the other n-1 entries in tab order from 'from'. Entries that overlap cur's band across
    // the direction of travel and lie past its edge beat all others, and the nearest of them wins
    // by squared centre distance. Without any such entry, the nearest centre past the edge wins.
    // Returns -1 when nothing qualifies.
    const bool horizontal = key == Key_Left || key == Key_Right;
    const bool backwards = key == Key_Left || key == Key_Up;
    const int n = int(list.size());
    // The distance is measured from the midpoint of the leading edge: for Right with cur from
    // (0,0) to (100,40) it is (100,20).
    float edgeX = (cur.Left + cur.Right) / 2, edgeY = (cur.Top + cur.Bottom) / 2;
    switch (key) {
    case Key_Left: edgeX = cur.Left; break;
    case Key_Right: edgeX = cur.Right; break;
    case Key_Up: edgeY = cur.Top; break;
    default: edgeY = cur.Bottom; break;
    }
    int chosen = -1;
    bool bandFound = false;
    float best = FLT_MAX;
    for (int step = 1; step < n; ++step) {
        // The double modulo keeps backward steps non-negative: with from 0, step 1 and n 5,
        // ((0-1)%5+5)%5 gives 4.
        const int i = backwards ? ((from - step) % n + n) % n : (from + step) % n;
        const GRectF r = list[i]->GetBounds(list[i]->GetWorldMatrix());
        const bool overlapsV = r.Top <= cur.Bottom && r.Bottom >= cur.Top;
        const bool overlapsH = r.Left <= cur.Right && r.Right >= cur.Left;
        bool beyond;
        switch (key) {
        case Key_Left: beyond = r.Left <= cur.Left - 1 && r.Right >= FLT_MIN; break;
        case Key_Right: beyond = r.Right >= cur.Right + 1; break;
        case Key_Up: beyond = r.Top <= cur.Top - 1 && r.Bottom >= FLT_MIN; break;
        default: beyond = r.Bottom >= cur.Bottom + 1; break;
        }
        // For Left and Right the band is vertical overlap; for Up and Down it is horizontal
        // overlap.
        const bool inBand = (horizontal ? overlapsV : overlapsH) && beyond;

        const float cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
        bool centreBeyond;
        switch (key) {
        case Key_Left: centreBeyond = cx < cur.Left; break;
        case Key_Right: centreBeyond = cx > cur.Right; break;
        case Key_Up: centreBeyond = cy < cur.Top; break;
        default: centreBeyond = cy > cur.Bottom; break;
        }
        // An entry whose centre is not past the edge gets FLT_MAX. If it is the first band entry
        // found it is still chosen, but any nearer band entry replaces it.
        const float dist = centreBeyond ? (cx - edgeX) * (cx - edgeX) + (cy - edgeY) * (cy - edgeY) : FLT_MAX;

        if (inBand) {
            if (!bandFound) {
                bandFound = true;
                chosen = i;
                best = dist;
            } else if (dist < best) {
                chosen = i;
                best = dist;
            }
            continue;
        }
        // Once a band entry exists, entries outside the band are ignored, and an earlier pick from
        // outside the band has already been replaced.
        if (bandFound)
            continue;
        // For Up and Down, an entry beside cur whose top crosses or lies within cur's vertical
        // span counts as the same line and is skipped in the fallback.
        if (!horizontal && !overlapsH) {
            const bool crossesTop = r.Top < cur.Top && r.Bottom > cur.Top;
            const bool startsInside = r.Top >= cur.Top && r.Top <= cur.Bottom;
            if (crossesTop || startsInside)
                continue;
        }
        if (centreBeyond && dist < best) {
            chosen = i;
            best = dist;
        }
    }
    return chosen;
}

}  // namespace

// Only Tab and the four arrows act; arrows also need the rectangle shown, KeepArrows, or the
// always-on option. Only the tentative choice inside info moves here. FinalizeProcessFocusKey
// commits it, so several keys handled in one drain produce a single focus move.
void GMvMovieRoot::ProcessFocusKey(UInt16 keyCode, UByte modifiers, FocusKeyInfo* info)
{
    const bool arrow = keyCode >= Key_Left && keyCode <= Key_Down;
    if (keyCode != Key_Tab) {
        const bool arrowsOn =
            FocusRectShown || info->KeepArrows || IsFocusOptionOn(Opt_AlwaysEnableArrowKeys);
        if (!arrowsOn || !arrow)
            return;
    }
    InitFocusKeyInfo(info);
    const int n = int(TabList.size());
    if (n == 0)
        return;
    if (keyCode == Key_Tab) {
        // Example with n = 3: Tab from index 2 gives 3, which wraps to 0. Shift+Tab from 0 gives
        // -1, which wraps to 2. With no listed focus (-1), Tab goes to 0 and Shift+Tab goes to the
        // last entry.
        int idx = info->CurFocusIdx + ((modifiers & GMvEvent::Mod_Shift) ? -1 : 1);
        if (info->CurFocusIdx < 0 && (modifiers & GMvEvent::Mod_Shift))
            idx = n - 1;
        if (idx < 0)
            idx = n - 1;
        else if (idx >= n)
            idx = 0;
        info->CurFocusIdx = idx;
        info->CurFocused = TabList[idx];
        SetDirtyFlag();
        return;
    }
    GMvASCharacter* focus = info->CurFocused;
    // Arrows need a listed starting character; Tab does not.
    if (info->CurFocusIdx < 0 || !focus)
        return;
    if (!((FocusRectShown && focus->IsFocusRectEnabled()) || IsFocusOptionOn(Opt_AlwaysEnableArrowKeys)))
        return;
    GRectF cur = RootBounds(focus);
    if (keyCode == info->PrevKeyCode) {
        // Repeated presses keep to the band of the first one.
        if (keyCode == Key_Left || keyCode == Key_Right) {
            cur.Top = info->PrevRect.Top;
            cur.Bottom = info->PrevRect.Bottom;
        } else {
            cur.Left = info->PrevRect.Left;
            cur.Right = info->PrevRect.Right;
        }
    } else {
        // A new key stores the current rectangle as the band that later repeats of the same key
        // keep to.
        info->PrevRect = cur;
        info->PrevKeyCode = keyCode;
    }
    const int chosen = ChooseByArrow(TabList, info->CurFocusIdx, keyCode, cur);
    // A result of -1 leaves no choice, so later arrows in this drain stop at the check above and
    // FinalizeProcessFocusKey does nothing.
    info->CurFocusIdx = chosen;
    info->CurFocused = chosen >= 0 ? TabList[chosen] : GPtr<GMvASCharacter>();
    SetDirtyFlag();
}

// Commits the choice. It saves the band for the next drain, queues the move through
// QueueSetFocusTo so the holder can still veto it, and shows the rectangle unless the target is a
// text field. Nothing happens if no key initialised info, if the list was released since, or if
// the index is out of range.
void GMvMovieRoot::FinalizeProcessFocusKey(FocusKeyInfo* info)
{
    if (!info->Initialized || !TabListBuilt || info->CurFocusIdx < 0 || info->CurFocusIdx >= int(TabList.size()))
        return;
    LastFocusKeyRect = info->PrevRect;
    LastFocusKeyCode = info->PrevKeyCode;
    GPtr<GMvASCharacter> target = TabList[info->CurFocusIdx];
    QueueSetFocusTo(target, GetFocusedCharacter(), FocusMove_Keyboard);
    FocusRectShown = target->GetObjectType() != GMvCharacter::Object_TextField;
    SetDirtyFlag();
}

// Handles a lone Tab press: a fresh info makes this one press commit at once, though the move
// itself still goes through the action queue.
void GMvMovieRoot::ProcessTabKey(UByte modifiers)
{
    FocusKeyInfo info;
    ProcessFocusKey(Key_Tab, modifiers, &info);
    FinalizeProcessFocusKey(&info);
}

// ---- the focus rectangle -------------------------------------------------------------

void GMvMovieRoot::DisplayFocusRect(GMvDisplayContext& context)
{
    // Display calls this after every level and top-level character, so the rectangle lies over all
    // of them.
    if (!FocusRectShown)
        return;
    GPtr<GMvASCharacter> focus(GetFocusedCharacter());
    if (!focus || !focus->IsFocusRectEnabled())
        return;
    GRectF local = focus->GetFocusRect();
    // An empty or inverted rectangle draws nothing; so do NaN corners, since the comparisons then
    // fail.
    if (!(local.Left < local.Right) || !(local.Top < local.Bottom))
        return;
    GRectF r;
    focus->GetWorldMatrix().EncloseTransform(&r, local);
    // Off the visible frame it is drawn only when the host asks for drawing
    // everything.
    const GRectF& frame = View.VisibleFrame;
    const bool drawAll =
        context.pRenderConfig && (context.pRenderConfig->GetRenderFlags() & GMvRenderConfig::RF_NoCulling);
    // Skipped only when the box lies wholly outside the visible frame; a partly visible box is
    // drawn whole.
    if (!drawAll && (r.Right < frame.Left || r.Left > frame.Right || r.Bottom < frame.Top || r.Top > frame.Bottom))
        return;
    GRenderer* renderer = context.GetRenderer();
    if (!renderer)
        return;
    // A world matrix that overflowed leaves corners that are no number.
    auto clamp = [](float v) { return GSaturate<SInt16>(v); };
    // Each bar is 40 twips thick, which is two pixels at 20 twips a pixel.
    const float t = 40;  // bar thickness in twips
    // Four bars: top and bottom across the whole width, the sides between them.
    const float bars[4][4] = {{r.Left, r.Top, r.Right, r.Top + t},
                              {r.Left, r.Bottom - t, r.Right, r.Bottom},
                              {r.Left, r.Top + t, r.Left + t, r.Bottom - t},
                              {r.Right - t, r.Top + t, r.Right, r.Bottom - t}};
    // Holds sixteen vertices (four corners per bar) as x,y pairs, and 24 indices (two triangles
    // per bar).
    SInt16 vertices[16 * 2];
    UInt16 indices[24];
    for (int b = 0; b < 4; ++b) {
        const float* q = bars[b];
        const float xs[4] = {q[0], q[2], q[2], q[0]}, ys[4] = {q[1], q[1], q[3], q[3]};
        for (int k = 0; k < 4; ++k) {
            // Saturating to SInt16 keeps every corner inside the range that Vertex_XY16i vertices
            // hold, about ±32767 twips.
            vertices[(b * 4 + k) * 2] = clamp(xs[k]);
            vertices[(b * 4 + k) * 2 + 1] = clamp(ys[k]);
        }
        const UInt16 base = UInt16(b * 4);
        // Corners run top-left, top-right, bottom-right, bottom-left, so triangles (0,1,2) and
        // (0,2,3) cover the quad.
        const UInt16 quad[6] = {base, UInt16(base + 1), UInt16(base + 2), base, UInt16(base + 2), UInt16(base + 3)};
        std::copy(quad, quad + 6, indices + b * 6);
    }
    // Identity colour transform and matrix: the corners are already world coordinates, and the
    // opaque yellow is drawn as given.
    renderer->SetCxform(GCxform());
    renderer->SetMatrix(GMatrix2D());
    renderer->FillStyleColor(GColor(255, 255, 0, 255));
    renderer->SetVertexData(vertices, 16, GRenderer::Vertex_XY16i);
    renderer->SetIndexData(indices, 24, GRenderer::Index_16);
    // Draws eight triangles from the sixteen vertices.
    renderer->DrawIndexedTriangles(0, 0, 16, 0, 8);
    // Unbinds the local arrays before they go out of scope.
    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None);
    renderer->SetIndexData(nullptr, 0, GRenderer::Index_None);
}
