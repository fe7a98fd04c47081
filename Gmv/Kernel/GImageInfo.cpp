/*
 * Links image info to a renderer texture. The base keeps one texture pointer and is registered as
 * that texture's change handler while it holds it; DropTexture unregisters before clearing. The
 * base GetTexture creates the texture from the renderer on first use and fills it through
 * Recreate. GImageInfo fills it from its GImage at the target size and can drop the image once a
 * texture exists. A renderer release, or lost data with no image to rebuild from, drops the
 * texture.
 */
#include "Gmv/Kernel/GImageInfo.h"

GImageInfoBaseImpl::GImageInfoBaseImpl(GTexture* texture) : pTexture(texture)
{
    if (pTexture)
        pTexture->AddChangeHandler(this);
}

GImageInfoBaseImpl::~GImageInfoBaseImpl()
{
    DropTexture();
}

void GImageInfoBaseImpl::DropTexture()
{
    if (pTexture) {
        pTexture->RemoveChangeHandler(this);
        pTexture = nullptr;
    }
}

GTexture* GImageInfoBaseImpl::GetTexture(GRenderer* renderer)
{
    if (pTexture || !renderer)
        return pTexture;
    GPtr<GTexture> texture = GPtr<GTexture>::Adopt(renderer->CreateTexture());
    if (texture) {
        pTexture = texture;
        // The handler is registered only when Recreate succeeds. On failure pTexture is reset, so
        // the next call tries again.
        if (Recreate(renderer))
            pTexture->AddChangeHandler(this);
        else
            pTexture = nullptr;
    }
    return pTexture;
}

void GImageInfoBaseImpl::SetTexture(GTexture* texture)
{
    if (texture == pTexture)
        return;
    // The new texture is held in keep while DropTexture unregisters from the old one.
    GPtr<GTexture> keep(texture);
    DropTexture();
    pTexture = keep;
    if (pTexture)
        pTexture->AddChangeHandler(this);
}

void GImageInfoBaseImpl::OnChange(GRenderer*, EventType event)
{
    if (event == Event_RendererReleased)
        DropTexture();
}

GImageInfo::GImageInfo(GImage* image, bool releaseImage)
    : pImage(image), ReleaseImage(releaseImage)
{
}

GImageInfo::GImageInfo(GImage* image, UInt32 targetWidth, UInt32 targetHeight, bool releaseImage)
    : pImage(image), TargetWidth(targetWidth), TargetHeight(targetHeight), ReleaseImage(releaseImage)
{
}

GImageInfo::GImageInfo(GTexture* texture, UInt32 targetWidth, UInt32 targetHeight)
    : GImageInfoBaseImpl(texture), TargetWidth(targetWidth), TargetHeight(targetHeight)
{
}

UInt32 GImageInfo::GetWidth() const
{
    // A nonzero target size wins over the image's own size. With neither, the result is 0.
    return TargetWidth ? TargetWidth : pImage ? pImage->Width : 0;
}

UInt32 GImageInfo::GetHeight() const
{
    return TargetHeight ? TargetHeight : pImage ? pImage->Height : 0;
}

bool GImageInfo::Recreate(GRenderer*)
{
    // Fails without a texture or an image. A target size of 0 is passed on as 0.
    return pTexture && pImage && pTexture->InitTexture(pImage, (int)TargetWidth, (int)TargetHeight);
}

GTexture* GImageInfo::GetTexture(GRenderer* renderer)
{
    if (pTexture)
        return pTexture;
    if (!pImage)
        return nullptr;
    GImageInfoBaseImpl::GetTexture(renderer);
    // With ReleaseImage set, the image is dropped once a texture exists. Recreate can then no
    // longer rebuild it, so OnChange lets the texture go on data loss.
    if (pTexture && ReleaseImage)
        pImage = nullptr;
    return pTexture;
}

void GImageInfo::SetTexture(GTexture* texture)
{
    if (texture == pTexture)
        return;
    // Setting a texture directly discards the image.
    pImage = nullptr;
    GImageInfoBaseImpl::SetTexture(texture);
}

void GImageInfo::SetImage(GImage* image)
{
    // The current texture is dropped so that the next GetTexture builds a new one from this image.
    DropTexture();
    pImage = image;
}

void GImageInfo::OnChange(GRenderer* renderer, EventType event)
{
    // Without the image the lost contents cannot be recreated: let the texture go.
    if (event == Event_RendererReleased || (event == Event_DataLost && !pImage))
        DropTexture();
}
