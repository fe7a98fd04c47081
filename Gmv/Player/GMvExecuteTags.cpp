/*
 * Reads the bodies of place, remove, background and action tags, then applies them to a sprite. A
 * place tag reads its optional fields according to flag bits into its position record. It can
 * recover when a filter kind is unknown, and when a clip action record's length disagrees with the
 * bytes actually read. Execute applies a tag going forward. ExecuteStateReverse, given a frame,
 * undoes a place or remove by asking the sprite for the earlier placement at the same depth and
 * replaying it through AddToTimeline. Action tags do not run at once; they queue their data on the
 * sprite at frame or init-action priority.
 */
#include "Gmv/Player/GMvExecuteTags.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvStream.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Player/GMvActionQueue.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASActionBuffer.h"
#include "Gmv/Script/GASAsFunctionObject.h"
#include "Gmv/Script/GASEnvironment.h"

#include <cmath>

void GMvPlaceObject2::Read(GMvStream* in, int tagType, int movieVersion)
{
    ReadBody(in, tagType, movieVersion);
    // Reads past a tag give zeros; a body that needed them is not trusted.
    if (in->GetOpenTagCount() > 0 && in->GetPosition() > in->GetTagEndPosition()) {
        // Both Execute and ExecuteStateReverse test Valid, so the placement is dropped in both
        // directions.
        Valid = false;
        if (GMvLog* log = in->GetLog())
            log->LogError("Error: %s at depth %d - body runs past the end of its tag; placement ignored\n",
                          GMv_GetTagName(tagType), Pos.Depth);
    }
}

void GMvPlaceObject2::ReadBody(GMvStream* in, int tagType, int movieVersion)
{
    TagType = tagType;
    // PlaceObject has no flag bytes: character id, depth and matrix are always present, and the
    // colour transform only when bytes remain. Neither HasMatrix nor HasCxform is set here, and
    // Type is left as it was.
    if (tagType == GMvTag_PlaceObject) {
        Pos.CharacterId = in->ReadU16();
        Pos.Depth = in->ReadU16();
        in->ReadMatrix(&Pos.Matrix);
        in->LogParse("  CharId = %d\n  depth = %d\n  mat = \n", static_cast<int>(Pos.CharacterId), Pos.Depth);
        in->LogParseMatrix(Pos.Matrix);
        if (in->GetTagBytesLeft() > 0) {
            in->ReadCxformRgb(&Pos.ColorTransform);
            in->LogParse("  cxform:\n");
            in->LogParseCxform(Pos.ColorTransform);
        }
        return;
    }
    // First byte: 0x01 move, 0x02 character id, 0x04 matrix, 0x08 colour transform, 0x10 ratio,
    // 0x20 name, 0x40 clip depth, 0x80 clip actions. The second byte exists only in PlaceObject3:
    // 0x01 filters, 0x02 blend mode, 0x04 one more byte.
    UByte flags = in->ReadU8();
    UByte flags2 = tagType == GMvTag_PlaceObject3 ? in->ReadU8() : 0;
    Pos.Depth = in->ReadU16();
    in->LogParse("  depth = %d\n", Pos.Depth);
    if (flags & 0x02) {
        Pos.CharacterId = in->ReadU16();
        in->LogParse("  char id = %d\n", static_cast<int>(Pos.CharacterId));
    }
    if (flags & 0x04) {
        in->ReadMatrix(&Pos.Matrix);
        Pos.HasMatrix = true;
        in->LogParse("  mat:\n");
        in->LogParseMatrix(Pos.Matrix);
    }
    if (flags & 0x08) {
        in->ReadCxformRgba(&Pos.ColorTransform);
        Pos.HasCxform = true;
        in->LogParse("  cxform:\n");
        in->LogParseCxform(Pos.ColorTransform);
    }
    if (flags & 0x10) {
        // Maps 0..65535 onto 0..1; for example, 32768 gives about 0.50001.
        Pos.Ratio = in->ReadU16() / 65535.0f;
        in->LogParse("  ratio: %f\n", double(Pos.Ratio));
    }
    if (flags & 0x20) {
        in->ReadString(&Name);
        HasName = true;
    }
    in->LogParse("  name = %s\n", HasName ? Name.ToCStr() : "<null>");
    if (flags & 0x40) {
        Pos.ClipDepth = in->ReadU16();
        in->LogParse("  ClipDepth = %d\n", int(Pos.ClipDepth));
    }
    if (flags2 & 0x01) {
        GPtr<GMvFilterList> filters = GPtr<GMvFilterList>::Adopt(new GMvFilterList());
        bool unknownKind = false;
        filters->Count = GMv_ReadFilters(in, filters->Filters, &unknownKind);
        if (filters->Count)
            Pos.Filters = filters;
        // Where an unknown filter ends is not written anywhere. The fields
        // after the list are found from the tag's end instead; when that
        // fails too, the rest of the tag cannot be read.
        if (unknownKind && !FindFieldsAfterFilters(in, flags, flags2, movieVersion)) {
            if (GMvLog* log = in->GetLog())
                log->LogWarning("Warning: PlaceObject3 at depth %d - unknown filter; rest of tag skipped\n", Pos.Depth);
            return;
        }
    }
    if (flags2 & 0x02) {
        int mode = in->ReadU8();
        // Zero and values above 14 become 1 (15 gives 1, 3 stays 3), so a blend mode read here is
        // never zero, which ExecuteStateReverse relies on when testing it.
        Pos.BlendMode = (mode == 0 || mode > 14) ? 1 : mode;
        in->LogParse("  blend mode = %d\n", Pos.BlendMode);
    }
    // The byte is read only to step over it.
    if (flags2 & 0x04)
        in->ReadU8();
    if (flags & 0x80)
        ReadClipActions(in, movieVersion);

    // Flags 0x03 give a replace, 0x01 a move, and anything without the move bit (for example 0x02)
    // an add.
    if ((flags & 0x02) && (flags & 0x01)) {
        Type = Place_Replace;
        in->LogParse("    * (replace)\n");
    } else if (flags & 0x01) {
        Type = Place_Move;
        in->LogParse("    * (move)\n");
    } else {
        Type = Place_Add;
    }
}

namespace {

// True when well-formed clip actions start at the stream's position and end
// exactly at the tag's end: a zero reserved field, records that fit, the
// all-events field equal to the records' events, and the closing zero.
// Each record read costs one step of the budget, so that a crafted tag
// cannot make the search slow.
bool ClipActionsEndTheTag(GMvStream* in, bool wide, unsigned* budget)
{
    const int end = in->GetTagEndPosition();
    const int width = wide ? 4 : 2;
    auto readBits = [&]() { return wide ? in->ReadU32() : UInt32(in->ReadU16()); };
    // The smallest possible block is the reserved field, the all-events field and the closing
    // zero: 6 bytes narrow, 10 bytes wide.
    if (end - in->GetPosition() < 2 + 2 * width || in->ReadU16() != 0)
        return false;
    const UInt32 all = readBits();
    UInt32 seen = 0;
    for (;;) {
        if (end - in->GetPosition() < width || *budget == 0)
            return false;
        --*budget;
        const UInt32 bits = readBits();
        // The closing zero must land exactly on the tag's end, and the union of the records' bits
        // must equal a nonzero all-events field.
        if (bits == 0)
            return in->GetPosition() == end && all != 0 && seen == all;
        if (end - in->GetPosition() < 4)
            return false;
        const UInt32 length = in->ReadU32();
        // The comparison is unsigned, so a length beyond the remaining bytes is rejected before
        // the jump; record bodies are skipped, not parsed.
        if (length > UInt32(end - in->GetPosition()))
            return false;
        in->SetPosition(in->GetPosition() + int(length));
        seen |= bits;
    }
}

}  // namespace

bool GMvPlaceObject2::FindFieldsAfterFilters(GMvStream* in, UByte flags, UByte flags2, int movieVersion)
{
    // With no tag open there is no end to count back from.
    if (in->GetOpenTagCount() == 0)
        return false;
    const int end = in->GetTagEndPosition();
    // For example, flags2 = 0x06 gives a tail of 2, and without clip actions the position becomes
    // end - 2.
    const int tail = ((flags2 & 0x02) ? 1 : 0) + ((flags2 & 0x04) ? 1 : 0);
    if (!(flags & 0x80)) {
        // Blend mode and bitmap cache are the tag's last bytes.
        if (end - in->GetPosition() < tail)
            return false;
        in->SetPosition(end - tail);
        return true;
    }
    // The first place from which the clip actions read to the end.
    const bool wide = movieVersion > 5 || TagType == GMvTag_PlaceObject3;
    unsigned budget = 1u << 16;
    // Each candidate start leaves room for the tail bytes, which precede the clip actions. The
    // position is reset on every try because the check moves the stream, and on success it goes
    // back to start so ReadBody reads the tail and then the actions. All candidates draw on one
    // budget of 65536 records.
    for (int start = in->GetPosition(); start + tail < end && budget > 0; ++start) {
        in->SetPosition(start + tail);
        if (ClipActionsEndTheTag(in, wide, &budget)) {
            in->SetPosition(start);
            return true;
        }
    }
    return false;
}

bool GMvPlaceObject2::ReadClipActions(GMvStream* in, int movieVersion)
{
    const bool wide = movieVersion > 5 || TagType == GMvTag_PlaceObject3;
    // The reserved field is dropped, and the all-events field is only logged; records are read
    // until a zero bits field or the tag's end.
    in->ReadU16();
    const UInt32 all = wide ? in->ReadU32() : in->ReadU16();
    in->LogParse("  actions: flags = 0x%X\n", all);
    while (in->GetTagBytesLeft() > 0) {
        const UInt32 bits = wide ? in->ReadU32() : in->ReadU16();
        if (bits == 0)
            break;
        GMvSwfEvent ev;
        ev.Read(in, bits);
        ClipActions.push_back(std::move(ev));
    }
    return true;
}

void GMvSwfEvent::Read(GMvStream* in, UInt32 eventBits)
{
    Event.Id = eventBits;
    const UInt32 length = in->ReadU32();
    const int start = in->GetPosition();
    long long expected = length;
    // A key press record begins with a key code byte that its length counts. For example, a length
    // of 10 leaves 9 action bytes. A long long keeps a length of 0 from wrapping to a huge value.
    if (eventBits & GMvEventId::Event_KeyPress) {
        Event.KeyCode = in->ReadU8();
        --expected;
        in->LogParse("---- GMvSwfEvent::Read -- Event_KeyPress found, key code is %d\n", int(Event.KeyCode));
    }
    in->LogParse("---- actions for event 0x%X (%s)\n", eventBits, Event.GetFunctionNameText());
    // Data is always created, even when empty; AttachTo skips empty data.
    Data = GPtr<GASActionBufferData>::Adopt(new GASActionBufferData());
    // A record without actions reads none: the next record's bytes are no
    // actions of this one.
    if (expected <= 0)
        return;
    const int actionsStart = in->GetPosition();
    Data->Read(in);
    const long long read = in->GetPosition() - actionsStart;
    if (read == expected)
        return;
    if (GMvLog* log = in->GetLog())
        log->LogError("Error: GMvSwfEvent::Read - EventLength = %lld, but read %lld\n", expected, read);
    // The record's end as its length gives it: what was not read is
    // skipped, what was read too far is stepped back over.
    long long end = static_cast<long long>(start) + length;
    if (in->GetOpenTagCount() > 0 && end > in->GetTagEndPosition())
        end = in->GetTagEndPosition();
    in->SetPosition(static_cast<int>(end));
}

// Answers null without an environment or with empty data. Otherwise it wraps the whole data as one
// event function and registers it under Event, whose key code matters for key presses.
GPtr<GASActionBuffer> GMvSwfEvent::AttachTo(GMvASCharacter* ch) const
{
    GASEnvironment* env = ch ? ch->GetASEnvironment() : nullptr;
    if (!env || !Data || Data->GetLength() == 0)
        return nullptr;
    GPtr<GASActionBuffer> buffer = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(env->GetSC(), Data));
    GASValue handler;
    handler.SetFunction(GASFunctionRef::Adopt(
        new GASAsFunctionObject(env, buffer, 0, int(Data->GetLength()), nullptr, GASEnvironment::Exec_Event)));
    ch->SetEventHandlers(Event, handler);
    return buffer;
}

void GMvPlaceObject2::AddToTimeline(const GMvCharPosInfo& pos, GMvSprite* sprite, int frame)
{
    // An empty name stands for a tag without one.
    GString name(HasName ? Name.ToCStr() : "");
    switch (Type) {
    case Place_Move:
        sprite->MoveDisplayObject(pos);
        break;
    case Place_Replace:
        sprite->ReplaceDisplayObject(pos, name);
        break;
    default: {
        GMvSprite::AddParams params;
        params.pClipActions = &ClipActions;
        // PlaceObject adds without replacing, so its character goes in front of an entry at the
        // same depth, while PlaceObject2 and PlaceObject3 replace it.
        params.Replace = TagType != GMvTag_PlaceObject;
        params.CreateFrame = frame;
        params.FromTimeline = true;
        sprite->AddDisplayObject(pos, name, params);
        break;
    }
    }
}

void GMvPlaceObject2::Execute(GMvSprite* sprite)
{
    // A frame of -1 is passed as the creation frame for forward execution.
    if (sprite && Valid)
        AddToTimeline(Pos, sprite, -1);
}

void GMvPlaceObject2::ExecuteStateReverse(GMvSprite* sprite, int frame)
{
    if (!sprite || !Valid)
        return;
    // An add is undone by a removal at its depth: PlaceObject names its character id, and the
    // later tags pass CharId_Invalid.
    if (Type == Place_Add) {
        sprite->RemoveDisplayObject(Pos.Depth, TagType == GMvTag_PlaceObject ? static_cast<int>(Pos.CharacterId)
                                                                         : GMvCharacterDef::CharId_Invalid);
        return;
    }
    // What the earlier placements must give: the properties this tag changed.
    unsigned need = Type == Place_Move ? GMvSprite::Find_TakeFirst : 0;
    if (Pos.HasCxform)
        need |= GMvSprite::Find_Cxform;
    if (Pos.HasMatrix)
        need |= GMvSprite::Find_Matrix;
    if (Pos.BlendMode)
        need |= GMvSprite::Find_BlendMode;
    if (Pos.Filters)
        need |= GMvSprite::Find_Filters;
    GMvCharPosInfo previous;
    int searchFrame = frame;
    // searchFrame is passed by address, so the frame the search leaves there becomes the creation
    // frame of the replay.
    GASExecuteTag* found = sprite->FindPreviousPlaceObject(&previous, &searchFrame, Pos.Depth,
                                                           GMvCharacterDef::CharId_Invalid, need);
    if (!found)
        return;
    // A move restores the earlier record in place, while a replace lets the found tag add its
    // character again through its own Type.
    if (Type == Place_Move)
        sprite->MoveDisplayObject(previous);
    else
        static_cast<GMvPlaceObject2*>(found)->AddToTimeline(previous, sprite, searchFrame);
}

void GMvRemoveObject2::Read(GMvStream* in, int tagType)
{
    // Only RemoveObject carries a character id; for RemoveObject2, Id keeps its initial value.
    if (tagType == GMvTag_RemoveObject)
        Id = in->ReadU16();
    Depth = in->ReadU16();
}

void GMvRemoveObject2::Execute(GMvSprite* sprite)
{
    if (sprite)
        sprite->RemoveDisplayObject(Depth, static_cast<int>(Id));
}

void GMvRemoveObject2::ExecuteStateReverse(GMvSprite* sprite, int frame)
{
    if (!sprite)
        return;
    // Place tags answer the id "any", so the search looks for that at this
    // depth whatever character the remove named.
    GMvCharPosInfo previous;
    int searchFrame = frame;
    GASExecuteTag* found = sprite->FindPreviousPlaceObject(&previous, &searchFrame, Depth,
                                                           GMvCharacterDef::CharId_Invalid, 0);
    if (found)
        static_cast<GMvPlaceObject2*>(found)->AddToTimeline(previous, sprite, searchFrame);
}

void GMvSetBackgroundColor::Read(GMvStream* in)
{
    in->ReadRgb(&Color);
    in->LogParse("  SetBackgroundColor: (%d %d %d)\n", Color.GetRed(), Color.GetGreen(), Color.GetBlue());
}

void GMvSetBackgroundColor::Execute(GMvSprite* sprite)
{
    GMvMovieRoot* root = sprite ? sprite->GetMovieRoot() : nullptr;
    // Applies only to the level 0 sprite, and only while the root has no background set yet, so
    // only the first such tag takes effect.
    if (!root || sprite->GetLevel() != 0 || root->IsBackgroundSet())
        return;
    GColor c = Color;
    // The host's alpha is kept.
    c.SetAlpha(static_cast<UByte>(std::lround(root->GetBackgroundAlpha() * 255)));
    root->SetBackgroundColor(c);
    root->SetBackgroundSet(true);
}

GASDoAction::GASDoAction(GASActionBufferData* data) : Data(data) {}

GASDoAction::~GASDoAction() {}

void GASDoAction::Queue(GMvSprite* sprite, int level)
{
    // Null or empty data, as a DoAction tag without actions gives, queues nothing.
    if (sprite && Data && !Data->IsNull())
        sprite->QueueActions(Data, level);
}

void GASDoAction::Execute(GMvSprite* sprite)
{
    Queue(sprite, GMvActionPriority::AP_Frame);
}

void GASDoAction::ExecuteWithPriority(GMvSprite* sprite, int level)
{
    Queue(sprite, level);
}

void GASDoInitAction::Execute(GMvSprite* sprite)
{
    // Same path as DoAction, but queued at init-action priority.
    Queue(sprite, GMvActionPriority::AP_InitActions);
}
