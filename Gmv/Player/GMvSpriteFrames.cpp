// Frame jumps of a sprite: going to a frame forward and back, going to a
// label, calling a frame's actions, and the search for the placement in
// force at a depth before a frame that going back relies on.
#include "Gmv/Player/GMvSprite.h"

#include "Gmv/Loader/GMvCharacterDef.h"
#include "Gmv/Player/GMvExecuteTags.h"
#include "Gmv/Player/GMvMovieRoot.h"

void GMvSprite::GotoFrame(unsigned target)
{
    GPtr<GMvSprite> keep(this);
    const unsigned loading = GetLoadingFrame();
    if (target >= loading)
        target = loading ? loading - 1 : 0;
    if (target == CurrentFrame) {
        State = State_Stopped;
        return;
    }
    if (target < CurrentFrame) {
        for (unsigned frame = CurrentFrame; frame > target; --frame)
            RollbackFrame(frame);
        CurrentFrame = target;
        ExecuteFrameTags(target, false, true, GMvActionPriority::AP_Frame);
    } else {
        // Each skipped frame is current while its tags run, so that what
        // it places remembers the frame that made it.
        for (unsigned frame = CurrentFrame + 1; frame < target; ++frame) {
            CurrentFrame = frame;
            ExecuteFrameTags(frame, true, false, GMvActionPriority::AP_Frame);
        }
        CurrentFrame = target;
        ExecuteFrameTags(target, false, false, GMvActionPriority::AP_Frame);
    }
    if (pRoot)
        pRoot->GetActionQueue().MoveLevels5And6To4();
    DisplayList.RemoveMarkedObjects();
    State = State_Stopped;
}

bool GMvSprite::GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers)
{
    return pDef->GetLabeledFrame(label, frame, translateNumbers);
}

bool GMvSprite::GotoLabeledFrame(const char* label, int offset)
{
    unsigned frame = 0;
    if (!label || !pDef->GetLabeledFrame(label, &frame, false)) {
        LogWarning("Error: MovieImpl::GotoLabeledFrame('%s') unknown label\n", label ? label : "");
        return false;
    }
    const long long target = static_cast<long long>(frame) + offset;
    GotoFrame(target < 0 ? 0u : target > static_cast<long long>(~0u) ? ~0u : static_cast<unsigned>(target));
    return true;
}

void GMvSprite::CallFrame(int frame)
{
    if (frame < 0 || unsigned(frame) >= GetLoadingFrame()) {
        LogError("Error: CallFrame('%d') - unknown frame\n", frame);
        return;
    }
    if (!pRoot)
        return;
    GPtr<GMvSprite> keep(this);
    GMvActionQueue& queue = pRoot->GetActionQueue();
    UInt32 previous = 0;
    UInt32 batch = queue.StartNewBatch(&previous);
    GMvTimelineDef::Frame tags = pDef->GetPlaylist(frame);
    for (unsigned i = 0; i < tags.TagCount; ++i)
        if (GASExecuteTag* tag = tags.GetTag(i); tag->IsActionTag())
            tag->Execute(this);
    queue.SetCurrentBatch(previous);
    pRoot->ExecuteActionsForBatch(batch);
}

void GMvSprite::RollbackFrame(unsigned frame)
{
    GMvTimelineDef::Frame tags = pDef->GetPlaylist(static_cast<int>(frame));
    for (unsigned i = tags.TagCount; i-- > 0;)
        tags.GetTag(i)->ExecuteStateReverse(this, static_cast<int>(frame));
    SetDirtyFlag();
}

namespace {

// Walks the place tags of a timeline backwards from a frame, tag by tag.
class PlaceTagCursor
{
public:
    PlaceTagCursor(GMvTimelineDef* def, int frame) : Def(def), Frame(frame), Index(0) {}

    // The next earlier place tag at the depth whose id matches (the id
    // "any" on either side matches every id), or null.
    GMvPlaceObject2* Previous(int depth, UInt32 id)
    {
        for (;;) {
            while (Index == 0) {
                if (--Frame < 0)
                    return nullptr;
                Tags = Def->GetPlaylist(Frame);
                Index = Tags.TagCount;
            }
            GASExecuteTag* tag = Tags.GetTag(--Index);
            GASExecuteTag::DepthId d = tag->GetDepthId();
            if (d.Depth != depth || tag->IsRemoveTag())
                continue;
            if (d.Id != id && d.Id != GMvCharacterDef::CharId_Invalid && id != GMvCharacterDef::CharId_Invalid)
                continue;
            // Only place tags answer a depth of their own.
            return static_cast<GMvPlaceObject2*>(tag);
        }
    }
    int GetFrame() const { return Frame; }

private:
    GMvTimelineDef* Def;
    int Frame;
    unsigned Index;
    GMvTimelineDef::Frame Tags;
};

// The properties a placement record has been given so far.
struct Gathered
{
    unsigned Have = 0;

    void Take(GMvCharPosInfo* pos, const GMvPlaceObject2* tag)
    {
        const GMvCharPosInfo& p = tag->GetPosInfo();
        if (!(Have & GMvSprite::Find_Matrix) && p.HasMatrix) {
            pos->Matrix = p.Matrix;
            Have |= GMvSprite::Find_Matrix;
        }
        if (!(Have & GMvSprite::Find_Cxform) && p.HasCxform) {
            pos->ColorTransform = p.ColorTransform;
            Have |= GMvSprite::Find_Cxform;
        }
        if (!(Have & GMvSprite::Find_BlendMode) && p.BlendMode) {
            pos->BlendMode = p.BlendMode;
            Have |= GMvSprite::Find_BlendMode;
        }
        if (!(Have & GMvSprite::Find_Filters) && p.Filters) {
            pos->Filters = p.Filters;
            Have |= GMvSprite::Find_Filters;
        }
    }
    bool HasAll() const
    {
        const unsigned all = GMvSprite::Find_Matrix | GMvSprite::Find_Cxform | GMvSprite::Find_BlendMode |
                             GMvSprite::Find_Filters;
        return (Have & all) == all;
    }
};

}  // namespace

GASExecuteTag* GMvSprite::FindPreviousPlaceObject(GMvCharPosInfo* pos, int* frame, int depth, UInt32 id,
                                                  unsigned flags)
{
    PlaceTagCursor cursor(pDef, *frame);
    Gathered gathered;
    GMvPlaceObject2* found = cursor.Previous(depth, id);
    if (!found)
        return nullptr;
    if (!(flags & Find_TakeFirst)) {
        // A move only changes what it carries: what it does not carry comes
        // from the placement before it.
        while (found->GetPlaceType() == GMvPlaceObject2::Place_Move) {
            gathered.Take(pos, found);
            found = cursor.Previous(depth, id);
            if (!found)
                return nullptr;
        }
    }
    *frame = cursor.GetFrame();
    const GMvCharPosInfo& p = found->GetPosInfo();
    pos->Ratio = p.Ratio;
    pos->Depth = p.Depth;
    pos->CharacterId = p.CharacterId;
    pos->ClipDepth = p.ClipDepth;
    gathered.Take(pos, found);

    const unsigned wanted = flags & (Find_Matrix | Find_Cxform | Find_BlendMode | Find_Filters);
    bool done = found->GetPlaceType() == GMvPlaceObject2::Place_Move && (gathered.Have & wanted) == wanted;
    if (!done && found->GetPlaceType() != GMvPlaceObject2::Place_Add) {
        while (!gathered.HasAll()) {
            GMvPlaceObject2* earlier = cursor.Previous(depth, id);
            if (!earlier)
                break;
            gathered.Take(pos, earlier);
            if (earlier->GetPlaceType() == GMvPlaceObject2::Place_Add)
                break;
        }
    }
    // Properties that no placement gave have their defaults.
    if (flags & Find_Matrix)
        pos->HasMatrix = true;
    if (flags & Find_Cxform)
        pos->HasCxform = true;
    if ((flags & Find_BlendMode) && !(gathered.Have & Find_BlendMode))
        pos->BlendMode = 1;
    return found;
}
