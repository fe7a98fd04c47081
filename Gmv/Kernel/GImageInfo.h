// Image information: an image bound to a renderer texture. The texture is
// created from the image on first use and recreated when the renderer loses
// it; the image can be dropped once the texture exists.
#pragma once

#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRenderer.h"

class GImageInfoBase
{
public:
    virtual ~GImageInfoBase() {}
    virtual UInt32 GetWidth() const = 0;
    virtual UInt32 GetHeight() const = 0;
    virtual GTexture* GetTexture(GRenderer* renderer) = 0;
    // 1 for a bare texture holder, 0 for image information.
    virtual int GetImageInfoType() const = 0;
};

class GImageInfoBaseImpl : public GImageInfoBase, public GRefCountBase<GImageInfoBase>, public GTexture::ChangeHandler
{
public:
    explicit GImageInfoBaseImpl(GTexture* texture = nullptr);
    ~GImageInfoBaseImpl() override;

    UInt32 GetWidth() const override { return 0; }
    UInt32 GetHeight() const override { return 0; }
    GTexture* GetTexture(GRenderer* renderer) override;
    int GetImageInfoType() const override { return 1; }
    // Replaces the texture (moving the change-handler registration).
    virtual void SetTexture(GTexture* texture);

    void OnChange(GRenderer* renderer, EventType event) override;
    bool Recreate(GRenderer*) override { return false; }

protected:
    void DropTexture();
    GPtr<GTexture> pTexture;
};

class GImageInfo : public GImageInfoBaseImpl
{
public:
    GImageInfo(GImage* image, bool releaseImage = false);
    GImageInfo(GImage* image, UInt32 targetWidth, UInt32 targetHeight, bool releaseImage = false);
    GImageInfo(GTexture* texture, UInt32 targetWidth, UInt32 targetHeight);

    UInt32 GetWidth() const override;
    UInt32 GetHeight() const override;
    GTexture* GetTexture(GRenderer* renderer) override;
    int GetImageInfoType() const override { return 0; }
    void SetTexture(GTexture* texture) override;
    GImage* GetImage() const { return pImage; }
    // Gives the info its pixels back after a texture set from outside took
    // their place: that texture goes, and the next draw makes one from them.
    void SetImage(GImage* image);

    void OnChange(GRenderer* renderer, EventType event) override;
    bool Recreate(GRenderer* renderer) override;

private:
    GPtr<GImage> pImage;
    UInt32 TargetWidth = 0;
    UInt32 TargetHeight = 0;
    bool ReleaseImage = false;
};
