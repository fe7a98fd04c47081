/*
 * A sprite is a timeline character: it plays the frames of its definition and owns a display list
 * of child characters. It also has a lazily made script object whose member slots are cached for
 * fast variable access. AdvanceFrame steps the frame and runs its tags, queuing their actions on
 * the root's action queue; the queue's insertion points are saved around this so that children's
 * actions come before the parent's own. AddDisplayObject applies the timeline's rules for placing,
 * moving and replacing a child. For each new child it queues construction entries and applies the
 * root's sticky variables. Most methods keep a reference on this or on a child while script may
 * run.
 */
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/GMvButtonCharacter.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Player/Text/GMvStaticTextCharacter.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Player/GMvExecuteTags.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Loader/GMvSpriteDef.h"
#include "Gmv/Script/GASActionBuffer.h"
#include "Gmv/Script/GASAsFunctionObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASMovieClipObject.h"
#include "Gmv/Script/GASTransformObject.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

GMvSprite::GMvSprite(GMvTimelineDef* def, GMvMovieDefImpl* binding, GMvMovieRoot* root, GMvASCharacter* parent,
                     int id, bool loadedMovie)
    : GMvASCharacter(binding, parent, id), pDef(def), pRoot(root)
{
    // The reference taken here is released at the end of the destructor.
    pDef->AddRef();
    if ((pDef->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) == GMvResource::RT_SpriteDef) {
        SpriteFlags |= Sprite_IsSpriteDef;
        const GMvSpriteDef* spriteDef = static_cast<const GMvSpriteDef*>(pDef);
        if (spriteDef->HasScale9Grid()) {
            const GMvSpriteDef::Scale9Grid& g = spriteDef->GetScale9Grid();
            // The definition gives the grid as origin and size; it is stored as corners. For
            // example, x 10, y 20, w 100 and h 50 give the rectangle (10, 20, 110, 70).
            pScale9Grid = new GRectF(g.x, g.y, g.x + g.w, g.y + g.h);
        }
    }
    if (loadedMovie)
        SpriteFlags |= Sprite_LoadedMovie;
    // A movie of its own (a level, a loaded movie) or a symbol of another
    // movie than the parent's holds its definition's node.
    GMvMovieDefImpl* parentDef = parent ? parent->GetResourceMovieDef() : nullptr;
    // A node is taken when there is a root and a binding, and the sprite is a loaded movie, has no
    // parent, or comes from a movie other than its parent's. It is marked as an import only in the
    // last case. A child bound to movie B under a parent bound to A, not loaded on its own, gets
    // import set.
    if (root && binding && (loadedMovie || !parent || binding != parentDef)) {
        const bool import = parent && !loadedMovie && binding != parentDef;
        pDefNode = root->GetMovieDefNodes().Acquire(binding, import, root->GetFontManagerStates());
    }
    // One flag per frame, all clear, so each frame's init actions run at most once;
    // ExecuteInitActions sets the flag.
    InitActionsDone.assign(pDef->GetFrameCount(), 0);
    GASGlobalContext* gc = root ? root->GetGlobalContext() : nullptr;
    Environment.SetTargetAndContext(this, gc);
    if (gc)
        Set__proto__(Environment.GetSC(), gc->GetPrototype(GASBuiltin_MovieClip));
}

GMvSprite::~GMvSprite()
{
    // The order of teardown matters: the links and the node go first, then the children. The
    // cached slots release the name nodes they hold before the script object they point into is
    // dropped. The definition is released last.
    ReleaseDisplayLinks();
    pDefNode = nullptr;
    ClearDisplayList();
    ForgetVariableSlots();
    pVariableObject = nullptr;
    ASMovieClipObj = nullptr;
    pDef->Release();
}

// ---- script face ------------------------------------------------------------------

GASObject* GMvSprite::GetASObject()
{
    // Made on first request, and only when the environment has a global context; otherwise the
    // result is null. pVariableObject points at the same object, so variables are stored on this
    // object. A prototype set earlier in Proto is applied here.
    if (!ASMovieClipObj && Environment.GetGC())
    {
        ASMovieClipObj = GPtr<GASMovieClipObject>::Adopt(new GASMovieClipObject(&Environment, this));
        pVariableObject = ASMovieClipObj.GetPtr();
        if (Proto)
            ASMovieClipObj->Set__proto__(Environment.GetSC(), Proto);
    }
    return ASMovieClipObj.GetPtr();
}

void GMvSprite::CopyPhysicalProperties(const GMvASCharacter* other)
{
    // When the source sprite acts as a button, that status is copied by marking this clip's script
    // object as having button handlers.
    GMvASCharacter::CopyPhysicalProperties(other);
    GMvSprite* source = const_cast<GMvASCharacter*>(other)->ToSprite();
    if (source && source->ActsAsButton())
        if (GASObject* object = GetASObject())
            static_cast<GASMovieClipObject*>(object)->SetHasButtonHandlers(true);
    SetDirtyFlag();
}

namespace {
// A scriptable child by instance name (letter case ignored below SWF 7).
GMvASCharacter* FindChild(const GMvDisplayList& list, const GASStringContext* sc, const GASString& name)
{
    // Null when no child has that name or the child found is not a script character.
    GMvCharacter* ch = list.GetCharacterByName(sc, name);
    return ch ? ch->ToASCharacter() : nullptr;
}
}  // namespace

// Lookup order is the base class's members, then named children, then _global. As a result, a
// member with a child's name hides that child.
bool GMvSprite::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    // Standard members and the script object's, then the named children.
    if (GMvASCharacter::GetMember(env, name, out))
        return true;
    if (GMvASCharacter* child = FindChild(DisplayList, env->GetSC(), name))
    {
        out->SetCharacter(child);
        return true;
    }
    if (env->GetSC()->CompareConstString_CaseCheck(name, GASBuiltin__global) && env->GetGC()) {
        out->SetObject(env->GetGC()->GetGlobal());
        return true;
    }
    return false;
}

// Finds the script object's own slot for a name. A cache entry is used only when its name node,
// the object's member stamp and the case sensitivity all still match. Names starting with "__" are
// never looked up or cached. A standard member's name returns null with its index in
// standardIndex, which lets the caller go to SetMemberOfIndex. A miss leaves the cache as it was.
GASMember* GMvSprite::LookupOwnVariable(const GASString& name, int* standardIndex)
{
    *standardIndex = -1;
    GASMovieClipObject* object = ASMovieClipObj.GetPtr();
    if (!object)
        return nullptr;
    GASStringNode* node = name.GetNode();
    const GASStringContext* sc = Environment.GetSC();
    VariableSlot& cached = VariableSlots[VariableSlotIndex(node)];
    if (cached.Name == node && cached.Stamp == object->GetMemberStamp() && cached.CaseSensitive == sc->IsCaseSensitive())
        return cached.Slot;  // the callers' inline test missed it
    const char* text = name.ToCStr();
    if (text[0] == '_' && text[1] == '_')
        return nullptr;
    *standardIndex = GetStandardMemberConstant(sc, name);
    if (*standardIndex >= 0)
        return nullptr;
    UInt64 stamp;
    GASMember* slot = object->FindOwnMemberSlot(sc, name, &stamp);
    if (slot)
    {
        // The cache holds a reference on its name node, so the new node is taken before the old
        // one is released.
        node->AddRef();
        if (cached.Name)
            cached.Name->Release();
        cached.Name = node;
        cached.Stamp = stamp;
        cached.Slot = slot;
        cached.CaseSensitive = sc->IsCaseSensitive();
    }
    return slot;
}

void GMvSprite::ForgetVariableSlots()
{
    // Releases each cached name node and resets the entry, so no slot pointer survives the script
    // object.
    for (VariableSlot& cached : VariableSlots)
    {
        if (cached.Name)
            cached.Name->Release();
        cached = VariableSlot();
    }
}

// Standard names are found first, without a string context, and skip both caches. If
// StoreInOwnSlot declines or no slot is found, the assignment goes through SetMemberOfIndex; the
// index there is -1 for a plain variable.
bool GMvSprite::SetVariable(GASEnvironment* env, const GASString& name, const GASValue& value)
{
    // A standard member's name is never one of the remembered variables.
    int index = GetStandardMemberConstant(nullptr, name);
    GASMember* slot = nullptr;
    if (index < 0 && !(slot = FindCachedVariable(name)))
        slot = LookupOwnVariable(name, &index);
    // StoreInOwnSlot declines the assignments with side effects.
    if (slot && ASMovieClipObj->StoreInOwnSlot(slot, name, value))
        return true;
    return SetMemberOfIndex(env, name, index, value, 0);
}

void GMvSprite::SetVariable(GASEnvironment* env, GASStringNode* name, const GASValue& value)
{
    // A name already known as a standard member's (_x, _alpha, ...) goes
    // straight to it.
    if (name->PropertyTag)
    {
        // PropertyTag holds the index plus one, so zero means none: a tag of 1 is standard member
        // index 0.
        SetMemberOfIndex(env, GASString(name), int(name->PropertyTag) - 1, value, 0);
        return;
    }
    GASMember* slot = FindRememberedVariable(name);
    if (!slot || !ASMovieClipObj->StoreInOwnSlot(slot, name->pData, value))
        SetVariable(env, GASString(name), value);
}

void GMvSprite::VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const
{
    // Named children are visited first, with flags 0, and then the base members. Children with no
    // name are skipped.
    if (visitFlags & VisitMember_ChildClips)
    {
        for (unsigned i = 0; i < DisplayList.GetCount(); ++i)
        {
            GMvASCharacter* ch = DisplayList.GetCharacter(i)->ToASCharacter();
            if (ch && !ch->GetName().IsEmpty())
            {
                GASValue v(ch);
                visitor->Visit(sc->CreateString(ch->GetName().ToCStr()), v, 0);
            }
        }
    }
    GMvASCharacter::VisitMembers(sc, visitor, visitFlags);
}

// Resolves one step of a target path. ".." or _parent gives the parent; _root gives
// GetASRootMovie; "." or this gives this sprite. _levelN is tried only when allowLevels is set,
// and only when the whole name is a level name, so "_level3" gives level 3 while "_level3x" falls
// through to the child lookup. A level name out of range gives null without trying a child.
GMvASCharacter* GMvSprite::GetRelativeTarget(const GASString& name, bool allowLevels)
{
    const GASStringContext* sc = Environment.GetSC();
    const char* text = name.ToCStr();
    if (std::strcmp(text, "..") == 0 || sc->CompareConstString_CaseCheck(name, GASBuiltin__parent))
        return GetParent();
    if (sc->CompareConstString_CaseCheck(name, GASBuiltin__root))
        return GetASRootMovie();
    if (std::strcmp(text, ".") == 0 || sc->CompareConstString_CaseCheck(name, GASBuiltin_this))
        return this;
    // _levelN names a level only where a path may start with one.
    if (allowLevels && text[0] == '_') {
        const char* rest = nullptr;
        int level = GMvMovieRoot::ParseLevelName(text, &rest, sc->IsCaseSensitive());
        if (level >= 0 && rest && !*rest)
            return GetLevelMovie(level);
        if (level == GMvMovieRoot::LevelPastRange && rest && !*rest)
            return nullptr;  // a level no movie can be in
    }
    return FindChild(DisplayList, sc, name);
}

bool GMvSprite::GetStandardMember(int index, GASValue* out, bool fromAction)
{
    // The property actions reach only the numbered properties; the base
    // refuses the rest with its message.
    if (fromAction && index > LastSwf4Property)
        return GMvASCharacter::GetStandardMember(index, out, fromAction);
    // These indices are the standard member constants. Each case that breaks on fromAction leaves
    // its index to the base class.
    switch (index)
    {
    case 4:  // _currentframe
        out->SetInt(SInt32(CurrentFrame + 1));
        return true;
    case 5:  // _totalframes
        out->SetInt(SInt32(GetFrameCount()));
        return true;
    case 12:  // _framesloaded
        out->SetInt(SInt32(GetLoadingFrame()));
        return true;
    case 28:  // _lockroot
        out->SetBool(IsLockRoot());
        return true;
    case 33:  // focusEnabled
    case 34:  // tabChildren
    {
        const UByte v = index == 33 ? FocusEnabled : TabChildren;
        // focusEnabled and tabChildren keep three states: 0 for never set, which is reported as
        // not found here; 1 for true; and 2 for false.
        if (v == 0)
            return false;
        out->SetBool(v == 1);
        return true;
    }
    case 35:  // transform: a new Transform bound to this clip on every read
        if (fromAction)
            break;
        // Each read makes a new object, so two reads of transform are never the same object.
        out->SetObject(GPtr<GASObject>::Adopt(new GASTransformObject(&Environment, this)));
        return true;
    case 36: {  // scale9Grid
        if (fromAction)
            break;
        GRectF grid;
        return GetScale9GridMember(GetScale9Grid(&grid) ? &grid : nullptr, out);
    }
    case 69:  // hitTestDisable
        if (fromAction)
            break;
        return GetHitTestDisableMember(out);
    case 104:  // $version: level movies only
        // Only level movies, which have Level at 0 or above, report $version.
        if (fromAction || Level < 0)
            break;
        out->SetString(Environment.CreateConstString("WIN 8,0,0,0"));
        return true;
    case 37:  // hitArea
        if (fromAction)
            break;
        if (GMvSprite* area = GetHitArea()) {
            out->SetCharacter(area);
            return true;
        }
        return false;
    default:
        break;
    }
    return GMvASCharacter::GetStandardMember(index, out, fromAction);
}

bool GMvSprite::SetStandardMember(int index, const GASValue& value, bool fromAction)
{
    if (fromAction && index > LastSwf4Property)
        return GMvASCharacter::SetStandardMember(index, value, fromAction);
    // Indices at or below LastSwf4Property, and all indices when not from an action, are handled
    // here first.
    switch (index)
    {
    case 4:  // _currentframe, _totalframes and _framesloaded are read-only
    case 5:
    case 12:
        // Writes to these read-only members are accepted and ignored: they return true and change
        // nothing.
        return true;
    case 28:  // _lockroot
        SetLockRoot(value.ToBool(&Environment));
        return true;
    case 17:  // _focusrect: SetProperty with a number follows _level0
        if (fromAction && (value.GetType() == GASValue::NUMBER || value.GetType() == GASValue::INTEGER)) {
            SetFocusRectFromNumber(int(value.ToInt32(&Environment)));
            return true;
        }
        return GMvASCharacter::SetStandardMember(index, value, fromAction);
    case 33:  // focusEnabled
        // The stored state is 1 or 2, never 0, so after a write the member always reads back as a
        // boolean.
        FocusEnabled = value.ToBool(&Environment) ? 1 : 2;
        return true;
    case 34:  // tabChildren
        TabChildren = value.ToBool(&Environment) ? 1 : 2;
        return true;
    case 36: {  // scale9Grid
        GRectF grid;
        bool given = false;
        if (fromAction || !ReadScale9GridMember(value, &grid, &given))
            return GMvASCharacter::SetStandardMember(index, value, fromAction);
        // A value that gives no grid clears the clip's grid.
        SetScale9Grid(given ? &grid : nullptr);
        return true;
    }
    case 69:  // hitTestDisable
        if (fromAction)
            return GMvASCharacter::SetStandardMember(index, value, fromAction);
        return SetHitTestDisableMember(value);
    case 37: {  // hitArea: a clip, or nothing (then also kept as a plain member)
        if (fromAction)
            return GMvASCharacter::SetStandardMember(index, value, fromAction);
        GMvASCharacter* ch = value.IsCharacter() ? value.ToASCharacter(&Environment) : nullptr;
        GMvSprite* area = ch ? ch->ToSprite() : nullptr;
        SetHitArea(area);
        return area != nullptr;
    }
    default:
        return GMvASCharacter::SetStandardMember(index, value, fromAction);
    }
}

unsigned GMvSprite::GetFrameCount() const
{
    return pDef->GetFrameCount();
}

// A node that is not an import decides how far the movie has loaded. Otherwise a clip symbol
// counts as fully loaded, and anything else reports its definition's own loading frame.
unsigned GMvSprite::GetLoadingFrame() const
{
    if (pDefNode && !pDefNode->IsImport())
        return pDefNode->GetLoadingFrame();
    // A clip symbol is complete once entered: all its declared frames may
    // play. A movie's data without a node (a root with no movie root) is
    // held to what it has loaded.
    if (SpriteFlags & Sprite_IsSpriteDef)
        return pDef->GetFrameCount();
    return pDef->GetLoadingFrame();
}

GMvMovieDefNode* GMvSprite::FindMovieDefNode() const
{
    // Walks up from this sprite through its parents and returns the first node found.
    for (GMvASCharacter* ch = const_cast<GMvSprite*>(this); ch; ch = ch->GetParent())
        if (GMvSprite* s = ch->ToSprite())
            if (s->pDefNode)
                return s->pDefNode;
    return nullptr;
}

void GMvSprite::SetNodeLoadState(unsigned bytesLoaded, unsigned loadingFrame)
{
    if (pDefNode)
        pDefNode->SetLoadState(bytesLoaded, loadingFrame);
}

GMvFontManager* GMvSprite::GetFontManager() const
{
    return pDefNode ? pDefNode->GetFontManager() : GMvASCharacter::GetFontManager();
}

GMvSprite* GMvSprite::GetLevelMovie(int level) const
{
    return pRoot ? pRoot->GetLevelMovie(level) : nullptr;
}

GMvSprite* GMvSprite::GetASRootMovie() const
{
    // The root is this sprite when it has no parent, or when it is a loaded movie with lockroot
    // set. An unloaded sprite falls back to level 0. Anything else asks its parent.
    if (!GetParent() || ((SpriteFlags & Sprite_LoadedMovie) && (SpriteFlags & Sprite_LockRoot)))
        return const_cast<GMvSprite*>(this);
    if (IsUnloaded())
        return GetLevelMovie(0);
    return GetParent()->GetASRootMovie();
}

void GMvSprite::SetLevel(int level)
{
    Level = level;
    char name[32];
    // Level 2, for example, gets the name "_level2".
    std::snprintf(name, sizeof(name), "_level%d", level);
    SetName(GString(name));
}

// ---- timeline ---------------------------------------------------------------------

void GMvSprite::StepFrame()
{
    // Advances CurrentFrame by one and holds it on the last loaded frame. With 10 frames, 4 loaded
    // and frame 3 current, the step gives 4, which is not loaded, so the frame goes back to 3.
    // Past the last frame it wraps to 0 and sets HasLooped. Children are marked for removal only
    // when there is more than one frame, so a single-frame clip keeps its display list.
    ++CurrentFrame;
    unsigned loading = GetLoadingFrame();
    unsigned count = GetFrameCount();
    if (loading < count && CurrentFrame >= loading) {
        // Not loaded yet: wait on the last loaded frame.
        CurrentFrame = loading ? loading - 1 : 0;
        return;
    }
    if (CurrentFrame >= count) {
        SpriteFlags |= Sprite_HasLooped;
        CurrentFrame = 0;
        if (count > 1) {
            DisplayList.MarkAllEntriesForRemoval();
            if (pRoot)
                pRoot->SetDirtyFlag();
        }
    }
}

void GMvSprite::AdvanceFrame(bool nextFrame, float framePos)
{
    // Either flag stops both this sprite's frame and its children's.
    if (HasASFlag(Flag_NoAdvance) || HasASFlag(Flag_HiddenNoAdvance))
        return;
    GPtr<GMvSprite> keep(this);
    // A dragged clip follows the mouse before its frame runs.
    if (pRoot && pRoot->GetMouseCount() > 0)
        DoMouseDrag();
    // The insertion points are saved before this sprite's frame queues anything, so that children
    // can later queue at the same points, ahead of this sprite's own entries.
    GMvActionQueue* queue = pRoot ? &pRoot->GetActionQueue() : nullptr;
    GMvActionEntry* saved2 = queue ? queue->GetInsertionPoint(GMvActionPriority::AP_InitActions) : nullptr;
    GMvActionEntry* saved4 = queue ? queue->GetInsertionPoint(GMvActionPriority::AP_Frame) : nullptr;

    if (nextFrame) {
        if (State == State_Playing) {
            unsigned before = CurrentFrame;
            StepFrame();
            // An unchanged frame, such as a single-frame clip or one waiting for data, gets only
            // its enterFrame event; its tags do not run again.
            if (CurrentFrame != before) {
                ExecuteInitActions(CurrentFrame);
                OnEvent(GMvEventId(GMvEventId::Event_EnterFrame));
                ExecuteFrameTags(CurrentFrame, false, false, GMvActionPriority::AP_Frame);
            } else {
                OnEvent(GMvEventId(GMvEventId::Event_EnterFrame));
            }
        } else {
            OnEvent(GMvEventId(GMvEventId::Event_EnterFrame));
        }
        // After a wrap, this removes the children marked in StepFrame that are still marked once
        // frame 0's tags have run.
        if (CurrentFrame == 0)
            DisplayList.RemoveMarkedObjects();
    }

    if (queue) {
        // Children's actions of this frame go before our own at levels 2 and 4.
        GMvActionEntry* own2 = queue->GetInsertionPoint(GMvActionPriority::AP_InitActions);
        GMvActionEntry* own4 = queue->GetInsertionPoint(GMvActionPriority::AP_Frame);
        queue->SetInsertionPoint(GMvActionPriority::AP_InitActions, saved2);
        queue->SetInsertionPoint(GMvActionPriority::AP_Frame, saved4);
        DisplayList.AdvanceFrame(nextFrame, framePos);
        // A point is moved on to this sprite's own only if this sprite queued something at that
        // level; otherwise the children's position stays.
        if (own2 != saved2)
            queue->SetInsertionPoint(GMvActionPriority::AP_InitActions, own2);
        if (own4 != saved4)
            queue->SetInsertionPoint(GMvActionPriority::AP_Frame, own4);
    } else {
        DisplayList.AdvanceFrame(nextFrame, framePos);
    }
}

void GMvSprite::ExecuteInitActions(unsigned frame)
{
    // A frame with no init action tags never gets its flag set, so it is checked again on each
    // call; the result is the same each time.
    if (frame >= InitActionsDone.size() || InitActionsDone[frame])
        return;
    GMvTimelineDef::Frame tags;
    if (pDef->GetInitActions(&tags, static_cast<int>(frame)) && tags.TagCount) {
        for (unsigned i = 0; i < tags.TagCount; ++i) {
            GASExecuteTag* tag = tags.GetTag(i);
            if (tag->IsInitImportActionsTag())
                ExecuteImportedInitActions(GetResourceMovieDef(),
                                           static_cast<GMvInitImportActions*>(tag)->GetImportIndex(), 0);
            else
                tag->Execute(this);
        }
        InitActionsDone[frame] = 1;
    }
}

void GMvSprite::ExecuteImportedInitActions(GMvMovieDefImpl* importer, unsigned importIndex, unsigned nesting)
{
    // Imports cannot form cycles, but a bound keeps a damaged chain finite.
    const unsigned maxNesting = 32;
    // Follows an import index to the imported movie and runs the init actions of each of its
    // loaded frames at the imported priority, on behalf of this sprite. Nested import tags recurse
    // with the nesting count raised by one, and the recursion stops at 32.
    GMvMovieDefImpl::BindTaskData* bind = importer ? importer->GetBindData() : nullptr;
    GMvMovieDefImpl* imported = bind ? bind->GetImportedMovie(importIndex) : nullptr;
    if (!imported || nesting >= maxNesting)
        return;
    GMvMovieDataDef* data = imported->GetDataDef();
    for (unsigned frame = 0; data && frame < data->GetLoadingFrame(); ++frame) {
        GMvTimelineDef::Frame tags;
        if (!data->GetInitActions(&tags, int(frame)))
            continue;
        for (unsigned i = 0; i < tags.TagCount; ++i) {
            GASExecuteTag* tag = tags.GetTag(i);
            if (tag->IsInitImportActionsTag())
                ExecuteImportedInitActions(imported, static_cast<GMvInitImportActions*>(tag)->GetImportIndex(),
                                           nesting + 1);
            else
                tag->ExecuteWithPriority(this, GMvActionPriority::AP_ImportedInitActions);
        }
    }
    SetDirtyFlag();
}

void GMvSprite::ExecuteFrameTags(unsigned frame, bool stateOnly, bool skipRemoveTags, int actionLevel)
{
    // Frames not yet loaded are skipped entirely, including their init actions.
    if (frame >= GetLoadingFrame())
        return;
    GPtr<GMvSprite> keep(this);
    ExecuteInitActions(frame);
    GMvTimelineDef::Frame tags = pDef->GetPlaylist(static_cast<int>(frame));
    for (unsigned i = 0; i < tags.TagCount; ++i) {
        GASExecuteTag* tag = tags.GetTag(i);
        if (skipRemoveTags && tag->IsRemoveTag())
            continue;
        // stateOnly applies only the display state of the tags and queues no actions.
        if (stateOnly)
            tag->ExecuteState(this);
        else
            tag->ExecuteWithPriority(this, actionLevel);
    }
}

void GMvSprite::Restart()
{
    // Puts the clip back on frame 0 in the playing state and runs that frame's tags. Children that
    // frame 0 does not keep are then removed.
    SpriteFlags &= ~Sprite_HasLooped;
    CurrentFrame = 0;
    SetRollOverCount(0);
    State = State_Playing;
    ExecuteFrameTags(0, false, false, GMvActionPriority::AP_Frame);
    DisplayList.RemoveMarkedObjects();
    if (pRoot)
        pRoot->SetDirtyFlag();
}

void GMvSprite::ExecuteFirstFrameEvents()
{
    // Runs at most once per sprite. The load event is queued after frame 0's tags have been
    // executed.
    if (SpriteFlags & Sprite_FirstFrameDone)
        return;
    SpriteFlags |= Sprite_FirstFrameDone;
    ExecuteFrameTags(0, false, false, GMvActionPriority::AP_Frame);
    QueueEvent(GMvEventId(GMvEventId::Event_Load), GMvActionPriority::AP_Load);
}

// ---- actions ----------------------------------------------------------------------

void GMvSprite::QueueActionBuffer(GPtr<GASActionBuffer> buffer, int level)
{
    // The entry takes the buffer reference by move, so the caller's GPtr is left empty.
    if (!pRoot || !buffer)
        return;
    GMvActionEntry* e = pRoot->GetActionQueue().InsertEntry(level);
    if (!e)
        return;
    e->Type = GMvActionEntry::Entry_Buffer;
    e->SetTarget(GetCharacterHandle());
    e->pActionBuffer = std::move(buffer);
}

void GMvSprite::QueueActions(GASActionBufferData* data, int level)
{
    if (!pRoot)
        return;
    GMvActionBufferCache& cache = pRoot->GetActionBufferCache();
    // A buffer already shared by the cache is queued directly. Otherwise the cache's Get gives the
    // buffer to queue.
    GASActionBuffer* shared = cache.FindShared(data);
    if (!shared) {
        QueueActionBuffer(cache.Get(Environment.GetSC(), data), level);
        return;
    }
    GMvActionEntry* e = pRoot->GetActionQueue().InsertEntry(level);
    if (!e)
        return;
    // A new entry holds nothing.
    e->Type = GMvActionEntry::Entry_Buffer;
    GMvCharacterHandle* handle = GetCharacterHandle();
    // The entry holds its own reference on the handle, taken here by hand because pTarget is
    // assigned directly.
    handle->AddRef();
    e->pTarget = handle;
    e->pActionBuffer = shared;
}

void GMvSprite::QueueEvent(const GMvEventId& id, int level)
{
    if (!pRoot)
        return;
    GMvActionEntry* e = pRoot->GetActionQueue().InsertEntry(level);
    if (!e)
        return;
    e->Type = GMvActionEntry::Entry_Event;
    e->SetTarget(GetCharacterHandle());
    e->Event = id;
    if (id.Id == GMvEventId::Event_Unload)
        e->KeepCharacter(this);
}

bool GMvSprite::ExecuteBuffer(GASActionBuffer* buffer)
{
    // Refused once the sprite is unloaded, so queued buffers that run after the unload event do
    // nothing.
    if (IsUnloaded() || !pRoot || !buffer)
        return false;
    GPtr<GMvSprite> keep(this);
    buffer->ExecuteQueued(&Environment);
    return true;
}

bool GMvSprite::InvokeByName(const char* methodName, GASValue* result, int argCount, int firstArgIndex)
{
    GPtr<GMvSprite> keep(this);
    return GAS_InvokeByName(methodName, result, this, &Environment, argCount, firstArgIndex);
}

bool GMvSprite::InvokeFormatByName(const char* methodName, GASValue* result, const char* format, va_list args)
{
    GPtr<GMvSprite> keep(this);
    return GAS_InvokeParsedByNameV(methodName, result, this, &Environment, format, args);
}

bool GMvSprite::ExecuteEvent(const GMvEventId& id)
{
    GPtr<GMvSprite> keep(this);
    bool handled = GMvASCharacter::ExecuteEvent(id);
    // The flag is set after the handlers run, so the unload handler itself still sees the sprite
    // as loaded.
    if (id.Id == GMvEventId::Event_Unload)
        SpriteFlags |= Sprite_Unloaded;
    return handled;
}

void GMvSprite::OnEventLoad()
{
    GPtr<GMvSprite> keep(this);
    // With a load handler the higher load priority is used. The load event is queued before frame
    // 0's tags at that same level.
    int level = HasEventHandler(GMvEventId(GMvEventId::Event_Load)) ? GMvActionPriority::AP_HighLoad
                                                                     : GMvActionPriority::AP_Load;
    QueueEvent(GMvEventId(GMvEventId::Event_Load), level);
    ExecuteFrameTags(0, false, false, level);
    if (!pRoot)
        return;
    pRoot->GetActionQueue().MoveLevels5And6To4();
    // An owner whose hit area was placed again takes the new one.
    const std::vector<GPtr<GMvSprite>> owners = pRoot->GetHitAreaOwners();
    for (const GPtr<GMvSprite>& owner : owners)
        if (owner->pHitArea && owner->pHitArea->ResolveCharacter(pRoot) == this)
            owner->SetHitArea(this);
}

void GMvSprite::OnEventUnload()
{
    if (pRoot) {
        // The sprite stops being a hit-area owner, and its children are cleared before the base
        // unload runs.
        pRoot->RemoveHitAreaOwner(this);
        pRoot->SetDirtyFlag();
    }
    ClearDisplayList();
    GMvASCharacter::OnEventUnload();
}

// ---- display list -----------------------------------------------------------------

GMvCharacter* GMvSprite::CreateCharacterFromDef(GMvCharacterDef* def, GMvMovieDefImpl* owner, GMvMovieRoot* root,
                                                GMvASCharacter* parent, int id)
{
    // Picks the character class from the definition's type code. Only sprites are given the root.
    // nothrow makes an allocation failure return null, which AddDisplayObject treats as out of
    // memory.
    if (!def)
        return nullptr;
    switch (def->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) {
    case GMvResource::RT_SpriteDef:
        return new (std::nothrow) GMvSprite(static_cast<GMvSpriteDef*>(def), owner, root, parent, id);
    case GMvResource::RT_ButtonDef:
        return new (std::nothrow) GMvButtonCharacter(static_cast<GMvButtonCharacterDef*>(def), owner, parent, id);
    case GMvResource::RT_TextDef:
        return new (std::nothrow) GMvStaticTextCharacter(static_cast<GMvStaticTextCharacterDef*>(def), owner, parent,
                                                         id);
    case GMvResource::RT_EditTextDef:
        return new (std::nothrow) GMvEditTextCharacter(static_cast<GMvEditTextCharacterDef*>(def), owner, parent, id);
    default:
        return new (std::nothrow) GMvGenericCharacter(def, parent, id);
    }
}

GMvCharacterDef* GMvSprite::FindCharacterDef(const GMvCharPosInfo& pos, GMvMovieDefImpl** owner)
{
    GMvMovieDefImpl* binding = GetResourceMovieDef();
    *owner = binding;
    return binding ? binding->GetCharacterDef(static_cast<int>(pos.CharacterId), owner) : nullptr;
}

GMvCharacter* GMvSprite::CreateCharacter(const GMvCharPosInfo& pos)
{
    GMvMovieDefImpl* owner = nullptr;
    GMvCharacterDef* def = FindCharacterDef(pos, &owner);
    return CreateCharacterFromDef(def, owner, pRoot, this, static_cast<int>(pos.CharacterId));
}

GMvCharacter* GMvSprite::AddDisplayObject(const GMvCharPosInfo& pos, const GString& name, const AddParams& params)
{
    // The definition comes first: an unknown id is reported even where the
    // timeline rules below would leave the depth alone.
    GMvMovieDefImpl* owner = params.pDefBinding ? params.pDefBinding : GetResourceMovieDef();
    GMvCharacterDef* def = params.pDef ? params.pDef : FindCharacterDef(pos, &owner);
    if (!def) {
        LogError("GMvSprite::AddDisplayObject(): unknown cid = %d\n", static_cast<int>(pos.CharacterId & 0xFFFF));
        return nullptr;
    }
    bool replace = params.FromTimeline ? params.Replace : true;
    // A negative create frame means the current frame.
    const unsigned createFrame = params.CreateFrame < 0 ? CurrentFrame : unsigned(params.CreateFrame);
    // Script additions always replace. On the timeline, an existing child that no longer accepts
    // timeline moves is left alone. A child with the same id and name is moved if it was made in
    // this same frame, and replaced if it was made in another frame. With a child made in frame 3
    // that is placed again in frame 3, this gives a move.
    if (params.FromTimeline) {
        if (GMvCharacter* existing = DisplayList.GetCharacterAtDepth(pos.Depth)) {
            if (!existing->GetAcceptAnimMoves())
                return nullptr;  // a script took it over
            GMvASCharacter* as = existing->ToASCharacter();
            const GString& existingName = as ? as->GetNameNoCreate() : existing->GetName();
            // Names match when both are empty, when the new one is empty and the existing one was
            // given an automatic name, or when the two are equal.
            bool sameName = (name.IsEmpty() && existingName.IsEmpty()) ||
                            (name.IsEmpty() && as && as->HasASFlag(GMvASCharacter::Flag_Unnamed)) ||
                            name == existingName;
            if (existing->GetId() == static_cast<int>(pos.CharacterId) && sameName) {
                if (existing->GetCreateFrame() == createFrame) {
                    // Placed again in the frame that made it: a move.
                    GMvCharPosInfo move = pos;
                    // A move with no color transform resets a tinted child to the identity
                    // transform instead of keeping its tint.
                    if (!pos.HasCxform && !existing->GetCxform().IsIdentity()) {
                        move.ColorTransform = GCxform();
                        move.HasCxform = true;
                    }
                    MoveDisplayObject(move);
                    return nullptr;
                }
                replace = true;
            }
        }
    }
    // A clip that places itself (directly or through its children) would
    // nest without end; such chains stop at a fixed depth.
    if (GetNestingDepth() + 1 >= MaxNesting) {
        LogError("Error: GMvSprite::AddDisplayObject(): cid = %d nested deeper than %u levels; not placed\n",
                 static_cast<int>(pos.CharacterId & 0xFFFF), MaxNesting);
        return nullptr;
    }
    GMvCharacterTally* tally = pRoot ? pRoot->GetCharacterTally() : nullptr;
    // The tally caps the number of live characters and the bytes of their names. Only the first
    // refusal is logged.
    if (tally && !tally->Admits(name.GetSize())) {
        if (tally->FirstRefusal())
            LogError("Error: the movie has %u clips, buttons and text fields (at most %u, with %u MiB of names); "
                     "no more are placed (a clip that copies itself without end?)\n",
                     tally->GetLive(), unsigned(GMvCharacterTally::MaxCharacters),
                     unsigned(GMvCharacterTally::MaxNameBytes >> 20));
        return nullptr;
    }
    // Adopt takes the creation reference, and the display list keeps its own.
    GPtr<GMvCharacter> ch =
        GPtr<GMvCharacter>::Adopt(CreateCharacterFromDef(def, owner, pRoot, this, static_cast<int>(pos.CharacterId)));
    if (!ch)
        return nullptr;  // out of memory
    SetDirtyFlag();
    InheritScale9Grid(ch);
    GMvASCharacter* as = ch->ToASCharacter();
    if (as)
        as->JoinTally(tally, name.GetSize());
    if (as && !name.IsEmpty())
        as->SetName(name);
    if (as && params.pCopySource)
        as->CopyPhysicalProperties(params.pCopySource);
    ch->SetCreateFrame(createFrame);
    if (as)
        AttachClipActions(as, params.pClipActions, params.FromTimeline);

    GMvActionQueue* queue = pRoot ? &pRoot->GetActionQueue() : nullptr;
    // The construction entries go into a new batch, and the previous batch is restored afterward,
    // so later entries join it. The new batch's number lets a script-made clip run just its own
    // construction right away.
    UInt32 previousBatch = 0, batch = 0;
    if (as && queue) {
        batch = queue->StartNewBatch(&previousBatch);
        QueueConstruction(as, params);
        queue->SetCurrentBatch(previousBatch);
    }
    // The child is added after its construction has been queued, and before sticky variables are
    // applied and the batch is run.
    DisplayList.AddDisplayObject(pos, ch, replace);
    // What a script or the host set for this path before the clip existed.
    if (as && !name.IsEmpty() && pRoot)
        pRoot->ResolveStickyVariables(as);
    // A clip made by script is constructed before the call that made it returns.
    if (as && batch && !params.FromTimeline)
        pRoot->ExecuteActionsForBatch(batch);
    // A child named "hitArea" is the clip's hit area from the moment it is placed.
    if (as && !name.IsEmpty() && std::strcmp(name.ToCStr(), "hitArea") == 0)
        if (GMvSprite* area = ch->ToSprite())
            SetHitArea(area);
    return ch.GetPtr();
}

namespace {
// Copies the members of an init object into a new clip.
struct InitObjectCopier : GASObjectInterface::MemberVisitor
{
    // The environment whose string context and calls are used for each copied member.
    GASEnvironment* Env;
    // The new clip that receives the init object's members.
    GMvASCharacter* Target;
    void Visit(const GASString& name, const GASValue& value, UByte) override
    {
        Target->SetMember(Env, name, value, 0);
    }
};
}  // namespace

bool GMvSprite::IsExportedSymbol(GMvASCharacter* ch, GString* exportName)
{
    // A symbol counts as exported when its movie has an export name for its id; that name is
    // copied out only if asked for.
    GMvMovieDefImpl* binding = ch->GetResourceMovieDef();
    const GString* name = binding ? binding->GetNameOfExportedResource(ch->GetId()) : nullptr;
    if (!name)
        return false;
    if (exportName)
        *exportName = *name;
    return true;
}

bool GMvSprite::FindRegisteredClass(GMvASCharacter* ch, GASFunctionRef* ctor)
{
    // A class is found only for exported symbols, by export name, in the global context's
    // registry.
    GASGlobalContext* gc = Environment.GetGC();
    GString exportName;
    if (!gc || !IsExportedSymbol(ch, &exportName))
        return false;
    return gc->FindRegisteredClass(Environment.GetSC(), Environment.CreateString(exportName.ToCStr()), ctor);
}

namespace {
// Queued native steps of a new clip's construction; each takes its one
// argument from the entry.
void SetProtoFromQueuedConstructor(GMvASCharacter* target, const GASValue* args, unsigned argCount)
{
    // Does nothing unless exactly one argument is given and it is a function.
    GASEnvironment* env = target->GetASEnvironment();
    if (env && argCount == 1 && args[0].IsFunction())
        target->SetProtoFromConstructor(args[0].ToFunction(env));
}

void CopyQueuedInitObject(GMvASCharacter* target, const GASValue* args, unsigned argCount)
{
    GASEnvironment* env = target->GetASEnvironment();
    // Nothing is copied without an environment, or when the single argument is not an object.
    GASObjectInterface* initObject = env && argCount == 1 ? args[0].ToObjectInterface(env) : nullptr;
    if (!initObject)
        return;
    InitObjectCopier copier;
    copier.Env = env;
    copier.Target = target;
    initObject->VisitMembers(env->GetSC(), &copier, 0);
}
}  // namespace

// Queues a new child's construction in one of four ways. For a registered class, the prototype is
// set at initialize priority, then the construct event, the init-object copy and the constructor
// follow at construct priority, in that order. An exported timeline symbol with no class yet gets
// a lookup entry, resolved later by ConstructQueuedLookup. Other timeline children get only the
// construct event. Script-made children with no class get only the init-object copy. Movies of
// version 5 and below never copy an init object.
void GMvSprite::QueueConstruction(GMvASCharacter* ch, const AddParams& params)
{
    GMvActionQueue& queue = pRoot->GetActionQueue();
    GMvCharacterHandle* handle = ch->GetCharacterHandle();
    auto insert = [&](int level, GMvActionEntry::EntryType type) {
        GMvActionEntry* e = queue.InsertEntry(level);
        if (e) {
            e->Type = type;
            e->SetTarget(handle);
        }
        return e;
    };
    auto queueConstructEvent = [&]() {
        if (GMvActionEntry* e = insert(GMvActionPriority::AP_Construct, GMvActionEntry::Entry_Event))
            e->Event = GMvEventId(GMvEventId::Event_Construct);
    };
    auto queueInitObjectCopy = [&]() {
        if (!params.pInitObject || GetVersion() <= 5)
            return;
        // With the construct event and the constructor: a prototype's
        // onConstruct still sees the clip without the init object's members.
        if (GMvActionEntry* e = insert(GMvActionPriority::AP_Construct, GMvActionEntry::Entry_CFunction)) {
            e->pNativeCall = CopyQueuedInitObject;
            GASValue initObject;
            initObject.SetObjectInterface(params.pInitObject);
            e->Arguments.push_back(initObject);
        }
    };

    GASFunctionRef ctor;
    if (FindRegisteredClass(ch, &ctor)) {
        // The prototype is in place before the frame's init actions run.
        if (GMvActionEntry* e = insert(GMvActionPriority::AP_Initialize, GMvActionEntry::Entry_CFunction)) {
            e->pNativeCall = SetProtoFromQueuedConstructor;
            e->Arguments.push_back(GASValue(ctor));
        }
        queueConstructEvent();
        queueInitObjectCopy();
        if (GMvActionEntry* e = insert(GMvActionPriority::AP_Construct, GMvActionEntry::Entry_Function))
            e->Function = ctor;
    } else if (params.FromTimeline && IsExportedSymbol(ch, nullptr)) {
        // Looked up again when the queue gets there, so that a class that
        // init actions of the same frame register is found.
        insert(GMvActionPriority::AP_Construct, GMvActionEntry::Entry_Construct);
    } else if (params.FromTimeline) {
        queueConstructEvent();
    } else {
        queueInitObjectCopy();
    }
}

void GMvSprite::ConstructQueuedLookup(GMvASCharacter* ch)
{
    // Used by a lookup entry when it is run: the prototype is set first, then the construct event
    // runs, then the constructor, which runs only when a class was found.
    GPtr<GMvCharacter> keep(ch);
    GASFunctionRef ctor;
    const bool hasClass = FindRegisteredClass(ch, &ctor);
    if (hasClass)
        ch->SetProtoFromConstructor(ctor);
    ch->ExecuteEvent(GMvEventId(GMvEventId::Event_Construct));
    if (hasClass)
        ch->ExecuteFunction(ctor, nullptr, 0);
}

void GMvSprite::AttachClipActions(GMvASCharacter* ch, const std::vector<GMvSwfEvent>* clipActions,
                                  bool fromTimeline)
{
    // Each event's actions are attached through AttachTo. Only the initialize actions of timeline
    // sprites are also queued here.
    if (!clipActions)
        return;
    for (const GMvSwfEvent& ev : *clipActions) {
        // A button event makes the clip a button by its flags alone, with or
        // without actions to run.
        if (ev.Event.Id & GMvEventId::Event_ButtonEventsMask)
            if (GMvSprite* sprite = ch->ToSprite())
                if (GASObject* object = sprite->GetASObject())
                    static_cast<GASMovieClipObject*>(object)->SetHasButtonHandlers(true);
        GPtr<GASActionBuffer> buffer = ev.AttachTo(ch);
        if (!buffer)
            continue;
        // The initialize actions of a timeline clip run before its construction.
        if (fromTimeline && ev.Event.Id == GMvEventId::Event_Initialize)
            if (GMvSprite* sprite = ch->ToSprite())
                sprite->QueueActionBuffer(buffer, GMvActionPriority::AP_Initialize);
    }
}

void GMvSprite::MoveDisplayObject(const GMvCharPosInfo& pos)
{
    // Any move of a child marks this sprite dirty.
    DisplayList.MoveDisplayObject(pos);
    SetDirtyFlag();
}

void GMvSprite::ReplaceDisplayObject(const GMvCharPosInfo& pos, const GString& name)
{
    // The new child's create frame is the current frame. An id with no definition is logged and
    // nothing is replaced.
    GPtr<GMvCharacter> ch = GPtr<GMvCharacter>::Adopt(CreateCharacter(pos));
    if (!ch) {
        LogError("Sprite::ReplaceDisplayObject(): unknown cid = %d\n", static_cast<int>(pos.CharacterId & 0xFFFF));
        return;
    }
    ch->SetCreateFrame(CurrentFrame);
    ReplaceDisplayObject(pos, ch, name);
}

void GMvSprite::ReplaceDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* ch, const GString& name)
{
    // The child is named before the replacement and gets the sticky variables after it, as in
    // AddDisplayObject.
    GPtr<GMvCharacter> keep(ch);
    GMvASCharacter* as = ch->ToASCharacter();
    if (as && !name.IsEmpty())
        as->SetName(name);
    InheritScale9Grid(ch);
    DisplayList.ReplaceDisplayObject(pos, ch);
    if (as && !name.IsEmpty() && pRoot)
        pRoot->ResolveStickyVariables(as);
    SetDirtyFlag();
}

void GMvSprite::InheritScale9Grid(GMvCharacter* child)
{
    // The child's shapes are drawn under the grid of this clip or one above it.
    child->SetFlag(Flag_Scale9GridExists, false);
    if (IsUnderScale9Grid()) {
        child->SetFlag(Flag_Scale9GridExists, true);
        child->PropagateScale9GridExists();
    }
}

void GMvSprite::RemoveDisplayObject(int depth, int id)
{
    // The depth and id are passed on to the display list, and this sprite is marked dirty.
    DisplayList.RemoveDisplayObject(depth, id);
    SetDirtyFlag();
}

void GMvSprite::ClearDisplayList()
{
    // An empty list is left alone and does not mark the sprite dirty.
    if (!DisplayList.GetCount())
        return;
    DisplayList.Clear();
    SetDirtyFlag();
}

namespace {
// The names of the function members of an object.
struct FunctionMembers : GASObjectInterface::MemberVisitor
{
    // The names are collected first and changed afterward, so the object is never changed while it
    // is being visited.
    std::vector<GASString> Names;
    void Visit(const GASString& name, const GASValue& value, UByte) override
    {
        if (value.GetType() == GASValue::FUNCTION)
            Names.push_back(name);
    }
};
}  // namespace

// Detaches the local frame from every function member, hidden ones included, and stores each
// function back raw. Functions that have no frame are not rewritten.
void GMvSprite::ReleaseFunctionFrames()
{
    GPtr<GASMovieClipObject> object = ASMovieClipObj;
    if (!object)
        return;
    const GASStringContext* sc = Environment.GetSC();
    FunctionMembers functions;
    object->VisitMembers(sc, &functions, GASObjectInterface::VisitMember_DontEnum);
    for (const GASString& name : functions.Names) {
        GASValue value;
        if (!object->GetMemberRaw(sc, name, &value) || value.GetType() != GASValue::FUNCTION)
            continue;
        GASFunctionRef function = value.ToFunction(&Environment);
        if (!function.GetLocalFrame())
            continue;
        function.SetLocalFrame(nullptr);
        value.SetFunction(function);
        object->SetMemberRaw(sc, name, value);
    }
}

bool GMvSprite::ReplaceChildCharacter(GMvASCharacter* oldChild, GMvASCharacter* newChild)
{
    GPtr<GMvASCharacter> keepOld(oldChild), keepNew(newChild);
    // The unload runs, and the queue is drained, before the depth is looked up. If the old child
    // is gone from the list by then, nothing is replaced and the result is false.
    oldChild->OnEventUnload();
    if (pRoot)
        pRoot->ExecuteActionQueue();
    int index = DisplayList.GetDisplayIndex(oldChild->GetDepth());
    if (index < 0)
        return false;
    newChild->TakeOverFrom(oldChild);
    GMvSprite* oldSprite = oldChild->ToSprite();
    GMvSprite* newSprite = newChild->ToSprite();
    if (oldSprite && newSprite)
        newSprite->SetLockRoot(oldSprite->IsLockRoot());
    // The entry is copied with only its character changed, so the new child keeps the old one's
    // depth and index.
    GMvDisplayList::Entry entry = DisplayList.GetEntry(unsigned(index));
    entry.Character = newChild;
    DisplayList.EraseEntryAtIndex(unsigned(index));
    DisplayList.InsertEntryAtIndex(unsigned(index), entry);
    SetDirtyFlag();
    return true;
}

bool GMvSprite::ReplaceChildCharacterOnLoad(GMvASCharacter* oldChild, GMvASCharacter* newChild)
{
    GPtr<GMvASCharacter> keepNew(newChild);
    if (!ReplaceChildCharacter(oldChild, newChild))
        return false;
    // Load runs only after a successful replacement, and its queued actions run at once.
    newChild->OnEventLoad();
    if (pRoot)
        pRoot->ExecuteActionQueue();
    SetDirtyFlag();
    return true;
}

GMvASCharacter* GMvSprite::GetCharacterAtScriptDepth(int scriptDepth) const
{
    // A script depth too high for a display-list depth holds nothing.
    const SInt64 depth = SInt64(scriptDepth) + 16384;
    if (depth > SInt64(INT_MAX))
        return nullptr;
    GMvCharacter* ch = DisplayList.GetCharacterAtDepth(int(depth));
    return ch ? ch->ToASCharacter() : nullptr;
}
