#include "Gmv/Text/GMvTextImageDesc.h"

#include "Gmv/Loader/GMvResource.h"
#include "Gmv/Text/GMvTextFormat.h"

GMvTextImageDesc::~GMvTextImageDesc()
{
    SetImageResource(nullptr);
}

void GMvTextImageDesc::SetImageResource(GMvResource* resource)
{
    if (resource)
        resource->AddRef();
    if (pImageResource)
        pImageResource->Release();
    pImageResource = resource;
}

bool GMvTextHTMLImageTagDesc::IsEqual(const GMvTextHTMLImageTagDesc& o) const
{
    return Url == o.Url && Id == o.Id && VSpace == o.VSpace && HSpace == o.HSpace && ParaId == o.ParaId &&
           Alignment == o.Alignment;
}

UInt32 GMvTextHTMLImageTagDesc::GetHash() const
{
    UByte bytes[16];
    GMv_PutWordLE(bytes, (UInt32)VSpace);
    GMv_PutWordLE(bytes + 4, (UInt32)HSpace);
    GMv_PutWordLE(bytes + 8, (UInt32)ParaId);
    GMv_PutWordLE(bytes + 12, Alignment);
    return GMv_TextFormatByteHash(bytes, sizeof(bytes)) ^ Url.GetHashNoCase() ^ Id.GetHashNoCase();
}
