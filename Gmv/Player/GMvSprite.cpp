#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Player/Text/GMvStaticTextCharacter.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Player/GMvExecuteTags.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Loader/GMvSpriteDef.h"
#include "Gmv/Script/GASActionBuffer.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASMovieClipObject.h"

#include <cstdio>
#include <cstring>
#include <new>

GMvSprite::GMvSprite(GMvTimelineDef* def, GMvMovieDefImpl* binding, GMvMovieRoot* root, GMvASCharacter* parent,
                     int id, bool loadedMovie)
    : GMvASCharacter(binding, parent, id), pDef(def), pRoot(root)
{
    pDef->AddRef();
    if ((pDef->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) == GMvResource::RT_SpriteDef) {
        SpriteFlags |= Sprite_IsSpriteDef;
        if (static_cast<GMvSpriteDef*>(pDef)->HasScale9Grid())
            SetFlag(Flag_Scale9GridExists, true);
    }
    if (loadedMovie)
        SpriteFlags |= Sprite_LoadedMovie;
    InitActionsDone.assign(pDef->GetFrameCount(), 0);
    GASGlobalContext* gc = root ? root->GetGlobalContext() : nullptr;
    Environment.SetTargetAndContext(this, gc);
    if (gc)
        Set__proto__(Environment.GetSC(), gc->GetPrototype(GASBuiltin_MovieClip));
}

GMvSprite::~GMvSprite()
{
    ReleaseDisplayLinks();
    ClearDisplayList();
    ASMovieClipObj = nullptr;
    pDef->Release();
}

// ---- script face ------------------------------------------------------------------

GASObject* GMvSprite::GetASObject()
{
    if (!ASMovieClipObj && Environment.GetGC())
    {
        ASMovieClipObj = GPtr<GASMovieClipObject>::Adopt(new GASMovieClipObject(&Environment, this));
        if (Proto)
            ASMovieClipObj->Set__proto__(Environment.GetSC(), Proto);
    }
    return ASMovieClipObj.GetPtr();
}

namespace {
// A child of the display list by name (letter case ignored below SWF 7).
GMvASCharacter* FindChild(const GMvDisplayList& list, const GASStringContext* sc, const GASString& name)
{
    const char* text = name.ToCStr();
    for (unsigned i = 0; i < list.GetCount(); ++i)
    {
        GMvASCharacter* ch = list.GetCharacter(i)->ToASCharacter();
        if (!ch)
            continue;
        const GString& childName = ch->GetName();
        if (childName.IsEmpty())
            continue;
        if (sc->IsCaseSensitive() ? std::strcmp(childName.ToCStr(), text) == 0
                                  : GString::CompareNoCase(childName.ToCStr(), text) == 0)
            return ch;
    }
    return nullptr;
}
}  // namespace

bool GMvSprite::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    int index = GetStandardMemberConstant(env->GetSC(), name);
    if (index >= 0 && GetStandardMember(index, out, false))
        return true;
    if (GMvASCharacter* child = FindChild(DisplayList, env->GetSC(), name))
    {
        out->SetCharacter(child);
        return true;
    }
    GASObject* obj = GetASObject();
    if (!obj)
        return false;
    GPtr<GASObject> hold(obj);
    return obj->GetMember(env, name, out);
}

void GMvSprite::VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const
{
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

GMvASCharacter* GMvSprite::GetRelativeTarget(const GASString& name, bool first)
{
    const GASStringContext* sc = Environment.GetSC();
    const char* text = name.ToCStr();
    if (std::strcmp(text, "..") == 0 || sc->CompareConstString_CaseCheck(name, GASBuiltin__parent))
        return GetParent();
    if (sc->CompareConstString_CaseCheck(name, GASBuiltin__root))
        return GetASRootMovie();
    if (sc->CompareConstString_CaseCheck(name, GASBuiltin_this))
        return this;
    const char* rest = nullptr;
    int level = GMvMovieRoot::ParseLevelName(text, &rest, sc->IsCaseSensitive());
    if (level >= 0 && rest && !*rest)
        return GetLevelMovie(level);
    return FindChild(DisplayList, sc, name);
}

bool GMvSprite::GetStandardMember(int index, GASValue* out, bool fromAction)
{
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
    default:
        return GMvASCharacter::GetStandardMember(index, out, fromAction);
    }
}

unsigned GMvSprite::GetFrameCount() const
{
    return pDef->GetFrameCount();
}

unsigned GMvSprite::GetLoadingFrame() const
{
    // The binding limits a still-loading level movie; sprite definitions
    // are complete once entered.
    unsigned defFrames = pDef->GetLoadingFrame();
    if (!(SpriteFlags & Sprite_IsSpriteDef) && GetResourceMovieDef()) {
        unsigned bound = GetResourceMovieDef()->GetLoadingFrame();
        return bound < defFrames ? bound : defFrames;
    }
    return defFrames;
}

GMvSprite* GMvSprite::GetLevelMovie(int level) const
{
    return pRoot ? pRoot->GetLevelMovie(level) : nullptr;
}

GMvSprite* GMvSprite::GetASRootMovie() const
{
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
    std::snprintf(name, sizeof(name), "_level%d", level);
    SetName(GString(name));
}

// ---- timeline ---------------------------------------------------------------------

void GMvSprite::StepFrame()
{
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
    if (HasASFlag(Flag_NoAdvance) || HasASFlag(Flag_HiddenNoAdvance))
        return;
    GPtr<GMvSprite> keep(this);
    GMvActionQueue* queue = pRoot ? &pRoot->GetActionQueue() : nullptr;
    GMvActionEntry* saved2 = queue ? queue->GetInsertionPoint(GMvActionPriority::AP_InitActions) : nullptr;
    GMvActionEntry* saved4 = queue ? queue->GetInsertionPoint(GMvActionPriority::AP_Frame) : nullptr;

    if (nextFrame) {
        if (State == State_Playing) {
            unsigned before = CurrentFrame;
            StepFrame();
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
    if (frame >= InitActionsDone.size() || InitActionsDone[frame])
        return;
    GMvTimelineDef::Frame tags;
    if (pDef->GetInitActions(&tags, static_cast<int>(frame)) && tags.TagCount) {
        for (unsigned i = 0; i < tags.TagCount; ++i)
            tags.GetTag(i)->Execute(this);
        InitActionsDone[frame] = 1;
    }
}

void GMvSprite::ExecuteFrameTags(unsigned frame, bool stateOnly, bool skipRemoveTags, int actionLevel)
{
    if (frame >= GetLoadingFrame())
        return;
    GPtr<GMvSprite> keep(this);
    ExecuteInitActions(frame);
    GMvTimelineDef::Frame tags = pDef->GetPlaylist(static_cast<int>(frame));
    for (unsigned i = 0; i < tags.TagCount; ++i) {
        GASExecuteTag* tag = tags.GetTag(i);
        if (skipRemoveTags && tag->IsRemoveTag())
            continue;
        if (stateOnly)
            tag->ExecuteState(this);
        else
            tag->ExecuteWithPriority(this, actionLevel);
    }
}

void GMvSprite::Restart()
{
    SpriteFlags &= ~Sprite_HasLooped;
    CurrentFrame = 0;
    State = State_Playing;
    ExecuteFrameTags(0, false, false, GMvActionPriority::AP_Frame);
    DisplayList.RemoveMarkedObjects();
    if (pRoot)
        pRoot->SetDirtyFlag();
}

void GMvSprite::ExecuteFirstFrameEvents()
{
    if (SpriteFlags & Sprite_FirstFrameDone)
        return;
    SpriteFlags |= Sprite_FirstFrameDone;
    ExecuteFrameTags(0, false, false, GMvActionPriority::AP_Frame);
    QueueEvent(GMvEventId(GMvEventId::Event_Load), GMvActionPriority::AP_Load);
}

// ---- actions ----------------------------------------------------------------------

void GMvSprite::QueueActionBuffer(GASActionBuffer* buffer, int level)
{
    if (!pRoot || !buffer)
        return;
    GMvActionEntry* e = pRoot->GetActionQueue().InsertEntry(level);
    if (!e)
        return;
    e->Type = GMvActionEntry::Entry_Buffer;
    e->SetTarget(GetCharacterHandle());
    e->pActionBuffer = buffer;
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
}

bool GMvSprite::ExecuteBuffer(GASActionBuffer* buffer)
{
    if (IsUnloaded() || !pRoot || !buffer)
        return false;
    GPtr<GMvSprite> keep(this);
    buffer->Execute(&Environment);
    return true;
}

bool GMvSprite::ExecuteEvent(const GMvEventId& id)
{
    GPtr<GMvSprite> keep(this);
    bool handled = GMvASCharacter::ExecuteEvent(id);
    if (id.Id == GMvEventId::Event_Unload)
        SpriteFlags |= Sprite_Unloaded;
    return handled;
}

bool GMvSprite::OnEvent(const GMvEventId& id)
{
    // Clip handlers run from the action queue, after the frame's tags.
    if (HasEventHandler(id)) {
        QueueEvent(id, GMvActionPriority::AP_Frame);
        return true;
    }
    // An unload that finds no handler still marks the sprite.
    if (id.Id == GMvEventId::Event_Unload)
        SpriteFlags |= Sprite_Unloaded;
    return false;
}

void GMvSprite::OnEventLoad()
{
    GPtr<GMvSprite> keep(this);
    int level = HasEventHandler(GMvEventId(GMvEventId::Event_Load)) ? GMvActionPriority::AP_HighLoad
                                                                     : GMvActionPriority::AP_Load;
    QueueEvent(GMvEventId(GMvEventId::Event_Load), level);
    ExecuteFrameTags(0, false, false, level);
    if (pRoot)
        pRoot->GetActionQueue().MoveLevels5And6To4();
}

void GMvSprite::OnEventUnload()
{
    if (pRoot)
        pRoot->SetDirtyFlag();
    ClearDisplayList();
    GMvASCharacter::OnEventUnload();
}

// ---- display list -----------------------------------------------------------------

GMvCharacter* GMvSprite::CreateCharacter(const GMvCharPosInfo& pos, const GString& name)
{
    GMvMovieDefImpl* binding = GetResourceMovieDef();
    GMvMovieDefImpl* owner = binding;
    GMvCharacterDef* def = binding ? binding->GetCharacterDef(static_cast<int>(pos.CharacterId), &owner) : nullptr;
    if (!def) {
        if (GMvLog* log = GetLog())
            log->LogError("GMvSprite::AddDisplayObject(): unknown cid = %d\n",
                          static_cast<int>(pos.CharacterId & 0xFFFF));
        return nullptr;
    }
    GMvCharacter* ch = nullptr;
    unsigned type = def->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask;
    if (type == GMvResource::RT_SpriteDef)
        ch = new (std::nothrow) GMvSprite(static_cast<GMvSpriteDef*>(def), owner, pRoot, this,
                                          static_cast<int>(pos.CharacterId));
    else if (type == GMvResource::RT_TextDef)
        ch = new (std::nothrow) GMvStaticTextCharacter(static_cast<GMvStaticTextCharacterDef*>(def), owner, this,
                                                       static_cast<int>(pos.CharacterId));
    else if (type == GMvResource::RT_EditTextDef)
        ch = new (std::nothrow) GMvEditTextCharacter(static_cast<GMvEditTextCharacterDef*>(def), owner, this,
                                                     static_cast<int>(pos.CharacterId));
    else
        ch = new (std::nothrow) GMvGenericCharacter(def, this, static_cast<int>(pos.CharacterId));
    if (!ch)
        return nullptr;
    ch->SetDepth(pos.Depth);
    ch->SetMatrix(pos.Matrix);
    ch->SetCxform(pos.ColorTransform);
    ch->SetRatio(pos.Ratio);
    ch->SetClipDepth(pos.ClipDepth);
    if (pos.BlendMode)
        ch->SetBlendMode(pos.BlendMode);
    if (!name.IsEmpty())
        ch->SetName(name);
    return ch;
}

GMvCharacter* GMvSprite::AddDisplayObject(const GMvCharPosInfo& pos, const GString& name,
                                          const std::vector<GMvSwfEvent>* clipActions, unsigned createFrame,
                                          bool replace, bool fromTimeline)
{
    if (!fromTimeline)
        replace = true;
    int index = DisplayList.FindIndexByDepth(pos.Depth);
    if (index >= 0 && fromTimeline) {
        GMvCharacter* existing = DisplayList.GetCharacter(static_cast<unsigned>(index));
        if (!existing->GetAcceptAnimMoves())
            return nullptr;  // a script took it over
        GMvASCharacter* as = existing->ToASCharacter();
        bool sameName = (name.IsEmpty() && existing->GetName().IsEmpty()) ||
                        (name.IsEmpty() && as && as->HasASFlag(GMvASCharacter::Flag_Unnamed)) ||
                        name == existing->GetName();
        if (existing->GetId() == static_cast<int>(pos.CharacterId) && sameName) {
            if (existing->GetCreateFrame() == createFrame) {
                // Placed again in the frame that made it: a move.
                GMvCharPosInfo move = pos;
                if (!pos.HasCxform && !existing->GetCxform().IsIdentity()) {
                    move.ColorTransform = GCxform();
                    move.HasCxform = true;
                }
                DisplayList.MoveCharacter(move);
                return nullptr;
            }
            replace = true;
        }
    }
    if (index >= 0 && !replace)
        return nullptr;
    // A clip that places itself (directly or through its children) would
    // nest without end; such chains stop at a fixed depth.
    unsigned nesting = 0;
    for (const GMvASCharacter* p = this; p; p = p->GetParent())
        ++nesting;
    if (nesting >= MaxNesting) {
        if (GMvLog* log = GetLog())
            log->LogError("Error: GMvSprite::AddDisplayObject(): cid = %d nested deeper than %u levels; not placed\n",
                          static_cast<int>(pos.CharacterId & 0xFFFF), MaxNesting);
        return nullptr;
    }
    GPtr<GMvCharacter> ch = GPtr<GMvCharacter>::Adopt(CreateCharacter(pos, name));
    if (!ch)
        return nullptr;
    ch->SetCreateFrame(createFrame);
    if (GMvASCharacter* as = ch->ToASCharacter())
        AttachClipActions(as, clipActions, fromTimeline);
    DisplayList.AddCharacter(ch);
    if (pRoot)
        pRoot->SetDirtyFlag();
    ch->OnEventLoad();
    return ch.GetPtr();
}

void GMvSprite::AttachClipActions(GMvASCharacter* ch, const std::vector<GMvSwfEvent>* clipActions,
                                  bool fromTimeline)
{
    if (!clipActions)
        return;
    for (const GMvSwfEvent& ev : *clipActions) {
        if (ev.Actions.empty())
            continue;
        GMvASCharacter::EventHandler handler{ev.Actions.data(), unsigned(ev.Actions.size()),
                                             GPtr<GASActionBufferData>()};
        ch->SetEventHandlers(ev.Event, handler);
        // The initialize actions of a timeline clip run before its construction.
        if (fromTimeline && ev.Event.Id == GMvEventId::Event_Initialize)
            if (GMvSprite* sprite = ch->ToSprite())
                if (GASActionBufferData* data = ch->GetHandlerData(ev.Event))
                    sprite->QueueActionBuffer(
                        GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(sprite->GetASEnvironment()->GetSC(), data)),
                        GMvActionPriority::AP_Initialize);
    }
}

void GMvSprite::MoveDisplayObject(const GMvCharPosInfo& pos)
{
    if (!DisplayList.MoveCharacter(pos)) {
        if (GMvLog* log = GetLog())
            log->LogWarning("Warning: GMvSprite::MoveDisplayObject - no character at depth %d\n", pos.Depth);
        return;
    }
    if (pRoot)
        pRoot->SetDirtyFlag();
}

void GMvSprite::ReplaceDisplayObject(const GMvCharPosInfo& pos, const GString& name)
{
    GMvCharPosInfo p = pos;
    // What the tag leaves out is kept from the character it replaces.
    if (GMvCharacter* old = DisplayList.GetCharacterAtDepth(pos.Depth)) {
        if (!p.HasMatrix)
            p.Matrix = old->GetMatrix();
        if (!p.HasCxform)
            p.ColorTransform = old->GetCxform();
        if (!p.HasRatio)
            p.Ratio = old->GetRatio();
    }
    AddDisplayObject(p, name, nullptr, CurrentFrame, true, true);
}

void GMvSprite::RemoveDisplayObject(int depth, int id)
{
    if (DisplayList.RemoveCharacter(depth, id) && pRoot)
        pRoot->SetDirtyFlag();
}

void GMvSprite::ClearDisplayList()
{
    if (!DisplayList.GetCount())
        return;
    DisplayList.Clear();
    if (pRoot)
        pRoot->SetDirtyFlag();
}
