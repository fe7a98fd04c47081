// Loaders of the tags whose results the runtime executes: place, remove,
// background colour and action tags, built in the movie's tag memory.
#include "Gmv/Player/GMvExecuteTagLoaders.h"

#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Player/GMvExecuteTags.h"
#include "Gmv/Script/GASActionBuffer.h"

#include <cstring>
#include <vector>

namespace {

// Builds a T with placement new in the load process's tag memory; a null answer means no memory
// was given, and each loader then drops the tag without reading its body.
template <class T>
T* NewTag(GMvLoadProcess* p)
{
    void* mem = p->AllocTagMemory(sizeof(T));
    return mem ? new (mem) T() : nullptr;
}

// One loader serves PlaceObject, PlaceObject2 and PlaceObject3 (see the table below); the tag type
// handed to Read picks which body layout is read.
void GMv_PlaceObjectLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    p->LogParse("  %s\n", GMv_GetTagName(info.TagType));
    GMvPlaceObject2* tag = NewTag<GMvPlaceObject2>(p);
    if (!tag)
        return;
    tag->Read(p->GetStream(), info.TagType, p->GetVersion());
    p->AddExecuteTag(tag);
}

// RemoveObject and RemoveObject2 share this loader; the depth is logged only after Read, because
// only then is it known.
void GMv_RemoveObjectLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvRemoveObject2* tag = NewTag<GMvRemoveObject2>(p);
    if (!tag)
        return;
    tag->Read(p->GetStream(), info.TagType);
    p->LogParse("  RemoveObject2(%d)\n", tag->Depth);
    p->AddExecuteTag(tag);
}

void GMv_SetBackgroundColorLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvSetBackgroundColor* tag = NewTag<GMvSetBackgroundColor>(p);
    if (!tag)
        return;
    tag->Read(p->GetStream());
    p->AddExecuteTag(tag);
}

// The tag's action records as buffer data (an empty tag gives none).
GASActionBufferData* GMv_ReadActionData(GMvLoadProcess* p)
{
    // The buffer data is released again when the tag holds no actions, so callers get null instead
    // of an empty buffer.
    GASActionBufferData* data = new GASActionBufferData();
    data->Read(p->GetStream());
    if (data->IsNull())
    {
        data->Release();
        return nullptr;
    }
    return data;
}

void GMv_DoActionLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    p->LogParse("tag %d: DoActionLoader\n", info.TagType);
    if (p->GetStream()->IsVerboseParseAction() && p->GetLog())
        p->GetLog()->LogMessage(GMvLog::Log_ParseAction, "-- actions in frame %u\n", p->GetLoadingFrame());
    // Adopt takes over the reference GMv_ReadActionData handed out; the data may be null, which
    // GASDoAction::Queue checks before queuing.
    GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GMv_ReadActionData(p));
    void* mem = p->AllocTagMemory(sizeof(GASDoAction));
    if (mem)
        p->AddExecuteTag(new (mem) GASDoAction(data));
}

void GMv_DoInitActionLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    // The sprite id comes before the action records in the tag, so it must be read first.
    UInt16 spriteId = p->GetStream()->ReadU16();
    p->LogParse("  tag %d: DoInitActionLoader\n", info.TagType);
    if (p->GetStream()->IsVerboseParseAction() && p->GetLog())
        p->GetLog()->LogMessage(GMvLog::Log_ParseAction, "  -- init actions for sprite %d\n", int(spriteId));
    GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GMv_ReadActionData(p));
    void* mem = p->AllocTagMemory(sizeof(GASDoInitAction));
    if (mem)
        p->AddInitActionTag(new (mem) GASDoInitAction(spriteId, data));
}

// Maps each tag code to its loader: the three place codes share one loader and the two remove
// codes another.
const GMvTagLoaderEntry ExecuteTags[] = {
    {GMvTag_PlaceObject, GMv_PlaceObjectLoader},
    {GMvTag_RemoveObject, GMv_RemoveObjectLoader},
    {GMvTag_SetBackgroundColor, GMv_SetBackgroundColorLoader},
    {GMvTag_DoAction, GMv_DoActionLoader},
    {GMvTag_PlaceObject2, GMv_PlaceObjectLoader},
    {GMvTag_RemoveObject2, GMv_RemoveObjectLoader},
    {GMvTag_DoInitAction, GMv_DoInitActionLoader},
    {GMvTag_PlaceObject3, GMv_PlaceObjectLoader},
};

}  // namespace

// Answers what GMv_RegisterTagLoaders gives for the whole table.
bool GMv_RegisterExecuteTagLoaders()
{
    return GMv_RegisterTagLoaders(ExecuteTags);
}
