// Loaders of the tags whose results the runtime executes: place, remove,
// background colour and action tags, built in the movie's tag memory.
#include "Gmv/Player/GMvExecuteTagLoaders.h"

#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Player/GMvExecuteTags.h"

#include <cstring>
#include <vector>

namespace {

template <class T>
T* NewTag(GMvLoadProcess* p)
{
    void* mem = p->AllocTagMemory(sizeof(T));
    return mem ? new (mem) T() : nullptr;
}

void GMv_PlaceObjectLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    p->LogParse("  %s\n", GMv_GetTagName(info.TagType));
    GMvPlaceObject2* tag = NewTag<GMvPlaceObject2>(p);
    if (!tag)
        return;
    tag->Read(p->GetStream(), info.TagType, p->GetVersion());
    p->AddExecuteTag(tag);
}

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

void GMv_ReadActionBytes(GMvLoadProcess* p, const UByte** data, unsigned* size)
{
    std::vector<UByte> body;
    p->ReadTagBody(&body);
    *data = nullptr;
    *size = 0;
    if (body.empty())
        return;
    auto* copy = static_cast<UByte*>(p->AllocTagMemory(body.size()));
    if (!copy)
        return;
    std::memcpy(copy, body.data(), body.size());
    *data = copy;
    *size = static_cast<unsigned>(body.size());
}

void GMv_DoActionLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    const UByte* data;
    unsigned size;
    GMv_ReadActionBytes(p, &data, &size);
    void* mem = p->AllocTagMemory(sizeof(GASDoAction));
    if (mem)
        p->AddExecuteTag(new (mem) GASDoAction(data, size));
}

void GMv_DoInitActionLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    UInt16 spriteId = p->GetStream()->ReadU16();
    const UByte* data;
    unsigned size;
    GMv_ReadActionBytes(p, &data, &size);
    void* mem = p->AllocTagMemory(sizeof(GASDoInitAction));
    if (mem)
        p->AddInitActionTag(new (mem) GASDoInitAction(spriteId, data, size));
}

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

bool GMv_RegisterExecuteTagLoaders()
{
    return GMv_RegisterTagLoaders(ExecuteTags);
}
