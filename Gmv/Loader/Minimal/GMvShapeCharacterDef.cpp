/*
 * Fills shape definitions' bounds, from an image resource or from the stream.
 */
#include "Gmv/Loader/Minimal/GMvShapeCharacterDef.h"

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoadProcess.h"

void GMvShapeCharacterDef::SetToImage(GMvResource* imageResource, bool smoothing)
{
    // The new image is referenced before the old one is released, so passing in the current image
    // does not free it.
    if (imageResource)
        imageResource->AddRef();
    if (pFillImage)
        pFillImage->Release();
    pFillImage = imageResource;
    FillType = smoothing ? 0x41 : 0x43;
    float w = 0, h = 0;
    if (imageResource && (imageResource->GetResourceTypeCode() & RT_TypeCode_Mask) == RT_Image) {
        GImageInfoBaseImpl* info = static_cast<GMvImageResource*>(imageResource)->GetImageInfo();
        if (info) {
            w = static_cast<float>(info->GetWidth());
            h = static_cast<float>(info->GetHeight());
        }
    }
    // Twips at 20 a pixel: a 64x32 image gives 1280x640, and a null or non-image resource gives an
    // empty rectangle.
    Bounds.Left = 0;
    Bounds.Top = 0;
    Bounds.Right = w * 20.0f;
    Bounds.Bottom = h * 20.0f;
}

void GMvConstShapeCharacterDef::Read(GMvLoadProcess* p, int, unsigned, bool)
{
    p->GetStream()->ReadRect(&Bounds);
}

void GMvMorphCharacterDef::Read(GMvLoadProcess* p, int, bool)
{
    // Start bounds come before end bounds in the tag.
    p->GetStream()->ReadRect(&Bounds);
    p->GetStream()->ReadRect(&EndBounds);
}
