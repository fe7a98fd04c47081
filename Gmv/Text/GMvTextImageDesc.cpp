/*
 * Keeps the counted resource behind an image placed in text and builds the shape that shows it on
 * first request, and compares and hashes the descriptors of HTML image tags.
 */
#include "Gmv/Text/GMvTextImageDesc.h"

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Shapes/GMvShape.h"

#include "Gmv/Loader/GMvResource.h"
#include "Gmv/Text/GMvTextFormat.h"

GMvTextImageDesc::~GMvTextImageDesc()
{
    SetImageResource(nullptr);
}

void GMvTextImageDesc::SetImageResource(GMvResource* resource)
{
    // The new resource is referenced before the old one is released, so setting the same resource
    // again never frees it in between.
    if (resource)
        resource->AddRef();
    if (pImageResource)
        pImageResource->Release();
    pImageResource = resource;
    // The cached shape was built from the old resource, so it is dropped; GetShape builds a new
    // one on its next call.
    if (pImageShape) {
        pImageShape->Release();
        pImageShape = nullptr;
    }
}

GMvShapeBase* GMvTextImageDesc::GetShape() const
{
    // Only resources whose masked type code is RT_Image get a shape; any other resource, or none,
    // leaves the result null.
    if (!pImageShape && pImageResource &&
        (pImageResource->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) == GMvResource::RT_Image) {
        GMvShapeWithStyles* shape = new GMvShapeWithStyles();
        shape->SetToImage(static_cast<GMvImageResource*>(pImageResource), true);
        pImageShape = shape;
    }
    return pImageShape;
}

bool GMvTextHTMLImageTagDesc::IsEqual(const GMvTextHTMLImageTagDesc& o) const
{
    return Url == o.Url && Id == o.Id && VSpace == o.VSpace && HSpace == o.HSpace && ParaId == o.ParaId &&
           Alignment == o.Alignment;
}

UInt32 GMvTextHTMLImageTagDesc::GetHash() const
{
    // VSpace, HSpace, ParaId and Alignment are packed little-endian into 16 bytes and hashed, then
    // combined by XOR with case-insensitive hashes of Url and Id.
    UByte bytes[16];
    GMv_PutWordLE(bytes, (UInt32)VSpace);
    GMv_PutWordLE(bytes + 4, (UInt32)HSpace);
    GMv_PutWordLE(bytes + 8, (UInt32)ParaId);
    GMv_PutWordLE(bytes + 12, Alignment);
    return GMv_TextFormatByteHash(bytes, sizeof(bytes)) ^ Url.GetHashNoCase() ^ Id.GetHashNoCase();
}
