// Images of the loader: JPEG support (state 28), the image creator (state
// 12), the image resource, the bind-time image creators and the placeholder
// shown for a user image that cannot be loaded.
#pragma once

#include "Gmv/Loader/GMvMovieDataDef.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GImageInfo.h"
#include "Gmv/Kernel/GJPEG.h"

class GMvLoadStates;
class GMvPNGState;

class GMvJpegSupport : public GMvState
{
public:
    GMvJpegSupport();
    ~GMvJpegSupport() override;
    // An input over tables-only data in the file (the JPEGTables form).
    virtual GJPEGInput* CreateInput(GFile* file);
    // An RGB image of a complete JPEG stream in the file. Each reading gives
    // null for a JPEG the decoder stops on, or one beyond the bounds
    // (Platform/Pictures/JpegDecoder.h), with its words in *failure when given.
    virtual GImage* ReadImage(GFile* file, GString* failure = nullptr);
    virtual GImage* ReadImageThroughInput(GFile* file, GString* failure = nullptr);
    virtual GImage* ReadImageFromInput(GJPEGInput* input, GString* failure = nullptr);
    // An RGBA image (alpha 255); the input is destroyed.
    virtual GImage* ReadImageRGBA(GJPEGInput* input, GString* failure = nullptr);
    // The image of a DefineBits tag, its data joined to the movie's JPEG
    // tables (the first tableBytes bytes of the file), which pay for none
    // of its blocks and scans (GJPEGSystem::CreateInputAfterTables). (Last,
    // after the readings above in their order.)
    virtual GImage* ReadImageAfterTables(GFile* file, UPInt tableBytes, GString* failure = nullptr);
    GJPEGSystem* GetSystem() const { return pSystem; }

private:
    GPtr<GJPEGSystem> pSystem;
};

// Information of an image kept in a separate file (GMV movies).
class GMvImageFileInfo : public GRefCountBase<GMvImageFileInfo>
{
public:
    GMvImageFileInfo() { SetRefCountMode(1); }
    UInt32 Format = 1;
    const GMvExporterInfo* pExporterInfo = nullptr;
    GString FileName;
    UInt16 TargetWidth = 0, TargetHeight = 0;
    UInt32 Use = 1;
    GString ExportName;
};

struct GMvImageCreateInfo
{
    enum InputType { Input_None = 0, Input_Image = 1, Input_File = 2 };
    InputType Type = Input_None;
    UInt32 Use = 1;
    GString Name;
    GImage* pImage = nullptr;
    GMvImageFileInfo* pFileInfo = nullptr;
    GMvFileOpener* pFileOpener = nullptr;
    GMvRenderConfig* pRenderConfig = nullptr;
    GMvLog* pLog = nullptr;
    GMvJpegSupport* pJpegSupport = nullptr;
    GMvPNGState* pPNGState = nullptr;
    bool ThreadedLoading = false;
};

class GMvImageCreator : public GMvState
{
public:
    explicit GMvImageCreator(bool keepImages = false) : GMvState(State_ImageCreator), KeepImageBindData(keepImages) {}
    // The image info with one reference, or null.
    virtual GImageInfoBaseImpl* CreateImage(const GMvImageCreateInfo& info);
    bool IsKeepingImageData() const { return KeepImageBindData; }

private:
    bool KeepImageBindData;
};

class GMvImageResource : public GMvResource
{
public:
    GMvImageResource(GImageInfoBaseImpl* image, UInt32 use = 1) : pImage(image), Use(use) {}
    GMvImageResource(GImageInfoBaseImpl* image, const GMvResourceKey& key, UInt32 use)
        : pImage(image), Key(key), Use(use) {}
    GMvResourceKey GetKey() override { return Key; }
    unsigned GetResourceTypeCode() const override { return RT_Image | (Use & 0xFF); }
    GImageInfoBaseImpl* GetImageInfo() const { return pImage; }
    // The decoded image when the info keeps one (null otherwise).
    GImage* GetImage() const
    {
        return (pImage && pImage->GetImageInfoType() == 0) ? static_cast<GImageInfo*>(pImage.GetPtr())->GetImage()
                                                           : nullptr;
    }
    UInt32 GetUse() const { return Use; }

private:
    GPtr<GImageInfoBaseImpl> pImage;
    GMvResourceKey Key;
    UInt32 Use;
};

// Bind-time creators of image resources.
class GMvImageResourceCreator : public GMvResourceData::DataInterface
{
public:
    static GMvResourceData CreateImageResourceData(GImage* image);
    void AddRef(void* data) override;
    void Release(void* data) override;
    bool CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const override;
};

class GMvImageFileResourceCreator : public GMvResourceData::DataInterface
{
public:
    static GMvResourceData CreateImageFileResourceData(GMvImageFileInfo* info);
    void AddRef(void* data) override;
    void Release(void* data) override;
    bool CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const override;
};

// Key of an external image file: file name, opener and image creator.
GMvResourceKey GMv_CreateImageFileKey(GMvImageFileInfo* info, GMvFileOpener* opener, GMvImageCreator* creator);

// The 57 x 36 image shown for a user image that cannot be loaded.
GImage* GMv_CreatePlaceholderImage();

// Host loader of the images of "img://" and "imgps://" URLs (state 5).
class GMvImageLoader : public GMvState
{
public:
    GMvImageLoader() : GMvState(State_ImageLoader) {}
    // The image info with one reference, or null.
    virtual GImageInfoBaseImpl* LoadImage(const char* url) = 0;
};

// Colour made independent of premultiplied alpha (tags 35 and 36).
void GMv_AlphaFringeCorrection(GImage* image);
