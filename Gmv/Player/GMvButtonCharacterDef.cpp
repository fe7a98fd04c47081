/*
 * Parses a button definition tag into depth-sorted placement records and condition-action records,
 * and registers one loader for both button tags. The loader reads the id, then Read picks the
 * layout by tag type. DefineButton holds records without colour transforms, then at most one
 * action block that runs on release. DefineButton2 holds a menu flag, an offset to its action
 * list, records with colour transforms, and a chain of condition-action records. ReadRecord yields
 * one record per call and InsertRecord keeps Records ordered as they arrive.
 */
#include "Gmv/Player/GMvButtonCharacterDef.h"

#include "Gmv/Loader/GMvFilters.h"
#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvStream.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Script/GASActionBuffer.h"

GMvButtonCharacterDef::GMvButtonCharacterDef() {}

GMvButtonCharacterDef::~GMvButtonCharacterDef() {}

// Walks back from the end past every record of strictly greater depth, so a new record lands after
// all records of equal depth: depths 1, 3, 2, 3 end up as 1, 2, 3, 3, with the two 3s in file
// order.
void GMvButtonCharacterDef::InsertRecord(const ButtonRecord& record)
{
    auto at = Records.end();
    while (at != Records.begin() && (at - 1)->Depth > record.Depth)
        --at;
    Records.insert(at, record);
}

bool GMvButtonCharacterDef::ReadRecord(GMvLoadProcess* p, bool withCxform, ButtonRecord* record)
{
    GMvStream* in = p->GetStream();
    // An exhausted tag ends the list like the zero byte does, so a tag without its terminator
    // still keeps the records read so far.
    if (in->GetTagBytesLeft() == 0)
        return false;
    const UByte flags = in->ReadU8();
    if (flags == 0)
        return false;
    // File bits 0x01 up .. 0x08 hit test become 8 .. 1.
    record->States = UByte(((flags & 0x01) << 3) | ((flags & 0x02) << 1) | ((flags & 0x04) >> 1) |
                           ((flags & 0x08) >> 3));
    record->CharacterId = in->ReadU16();
    record->Depth = in->ReadU16();
    in->ReadMatrix(&record->Matrix);
    if (withCxform)
        in->ReadCxformRgba(&record->Cxform);
    // The filter list is read only to move the stream past it; the record keeps none of it.
    if (flags & 0x10) {
        GMvFilterDesc discarded[GMvFilterList::MaxFilters];
        GMv_ReadFilters(in, discarded);
    }
    record->BlendMode = 0;
    if (flags & 0x20) {
        const UByte mode = in->ReadU8();
        // A record without the flag keeps 0.
        record->BlendMode = (mode == 0 || mode > 14) ? 1 : mode;
    }
    return true;
}

void GMvButtonCharacterDef::ReadActions(GMvLoadProcess* p, UInt32 conditions)
{
    p->LogParse("-- actions in button\n");
    ButtonAction action;
    action.Conditions = conditions;
    // Each call makes one new buffer that reads actions from the current stream position.
    GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(new GASActionBufferData());
    data->Read(p->GetStream());
    action.Actions.push_back(data);
    Actions.push_back(std::move(action));
}

void GMvButtonCharacterDef::Read(GMvLoadProcess* p, int tagType)
{
    GMvStream* in = p->GetStream();
    if (tagType == GMvTag_DefineButton) {
        ButtonRecord r;
        while (ReadRecord(p, false, &r))
            InsertRecord(r);
        // Whatever follows the terminator becomes one action block with the release condition.
        if (in->GetTagBytesLeft() > 0)
            ReadActions(p, Cond_OverDownToOverUp);
        return;
    }
    // Fewer than 3 bytes cannot hold the menu flag and the action offset, so the definition stays
    // empty.
    if (in->GetTagBytesLeft() < 3)
        return;
    TrackAsMenu = in->ReadU8() != 0;
    // The offset counts from the start of its own field: a field at 100 with offset 20 puts the
    // first action record at 120.
    const int offsetField = in->GetPosition();
    const UInt16 actionOffset = in->ReadU16();
    ButtonRecord r;
    while (ReadRecord(p, true, &r))
        InsertRecord(r);
    if (actionOffset == 0)
        return;
    const int tagEnd = in->GetTagEndPosition();
    int next = offsetField + actionOffset;
    // Each record names the distance to the next; a loop or a jump outside
    // the tag ends the list.
    while (next < tagEnd) {
        in->SetPosition(next);
        const int recordStart = next;
        // Each record needs at least its 2-byte size and its 2-byte conditions.
        if (in->GetTagBytesLeft() < 4)
            break;
        const UInt16 size = in->ReadU16();
        const UInt16 conditions = in->ReadU16();
        ReadActions(p, conditions);
        if (size == 0)
            break;
        // The next record starts size bytes after this record's start, not after its actions.
        next = recordStart + size;
        if (next <= recordStart || in->GetPosition() >= tagEnd)
            break;
    }
}

namespace {

void GMv_ButtonCharacterLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    const UInt16 id = p->GetStream()->ReadU16();
    p->LogParse("  button GMvCharacter loader: CharId = %d\n", id);
    GPtr<GMvButtonCharacterDef> def = GPtr<GMvButtonCharacterDef>::Adopt(new GMvButtonCharacterDef());
    def->SetId(id);
    def->Read(p, info.TagType);
    // Definitions read inside a sprite's tags are not added to the movie's resources.
    if (!p->IsLoadingSprite())
        p->AddResource(id, def);
}

const GMvTagLoaderEntry ButtonTags[] = {
    {GMvTag_DefineButton, GMv_ButtonCharacterLoader},
    {GMvTag_DefineButton2, GMv_ButtonCharacterLoader},
};

}  // namespace

bool GMv_RegisterButtonTagLoaders()
{
    return GMv_RegisterTagLoaders(ButtonTags);
}
