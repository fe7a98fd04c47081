/*
 * Gathers the loader's image helpers. These cover JPEG reading through an optional decoder system,
 * and GMvImageCreator, which turns an image or image file into image info (a texture now, a
 * texture later, or a kept image). They also include the bind-time creators that put images and
 * image files into resources, the resource key that lets loads of one file share a resource, a
 * drawn placeholder image, and alpha fringe correction. The file creator binds its key in the
 * resource library first, so a file already being loaded elsewhere is waited for rather than read
 * again.
 */
#include "Gmv/Loader/GMvImageSupport.h"

#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvLoader.h"

#include <cstring>
#include <vector>

// ---- JPEG support --------------------------------------------------------------

GMvJpegSupport::GMvJpegSupport() : GMvState(State_JpegSupport)
{
    // A null system makes every reading method below return null.
    pSystem = GPtr<GJPEGSystem>::Adopt(GJPEGSystem::CreateDefaultSystem());
}

GMvJpegSupport::~GMvJpegSupport() {}

GJPEGInput* GMvJpegSupport::CreateInput(GFile* file)
{
    return pSystem ? pSystem->CreateInputHeaderOnly(file) : nullptr;
}

GImage* GMvJpegSupport::ReadImage(GFile* file, GString* failure)
{
    return pSystem ? GImage::ReadJpeg(file, pSystem, failure) : nullptr;
}

namespace {

// The image of an input made over a file (null when none could be), which
// is destroyed.
GImage* ReadImageOfInput(GJPEGInput* input, GString* failure)
{
    // A null input means the system could not open one over the file, and the failure text says
    // so.
    if (!input) {
        if (failure)
            *failure = "the file cannot be read";
        return nullptr;
    }
    GImage* image = GImage::ReadJpegFromInput(input, failure);
    // The input is destroyed here, whatever the decode gave.
    delete input;
    return image;
}

} // namespace

GImage* GMvJpegSupport::ReadImageThroughInput(GFile* file, GString* failure)
{
    return pSystem ? ReadImageOfInput(pSystem->CreateInput(file), failure) : nullptr;
}

GImage* GMvJpegSupport::ReadImageAfterTables(GFile* file, UPInt tableBytes, GString* failure)
{
    return pSystem ? ReadImageOfInput(pSystem->CreateInputAfterTables(file, tableBytes), failure) : nullptr;
}

GImage* GMvJpegSupport::ReadImageFromInput(GJPEGInput* input, GString* failure)
{
    // Unlike the other readers, this one does not delete the input.
    return (pSystem && input) ? GImage::ReadJpegFromInput(input, failure) : nullptr;
}

GImage* GMvJpegSupport::ReadImageRGBA(GJPEGInput* input, GString* failure)
{
    // When pSystem or input is null nothing is read. Past this check the input is deleted on every
    // path.
    if (!pSystem || !input)
        return nullptr;
    // Row by row into the RGBA picture: a whole RGB picture beside it would
    // take three quarters as much again at the peak.
    GImage* rgba = nullptr;
    const char* undecoded = "the JPEG decoder gives no picture";
    // A zero size, or an error after the start, leaves rgba null, with the failure text at its
    // default.
    if (input->StartImage()) {
        if (!input->ErrorOccurred() && input->GetWidth() > 0 && input->GetHeight() > 0) {
            rgba = GImage::CreateImage(GImageBase::Image_ARGB_8888, UInt32(input->GetWidth()),
                                       UInt32(input->GetHeight()));
            if (!rgba)
                undecoded = "there is no memory for its pixels";
        }
        // Holds one RGB row of three bytes per pixel. With no picture the buffer is empty and the
        // loop below does not run.
        std::vector<UByte> row(rgba ? size_t(rgba->Width) * 3 : 0);
        for (UInt32 y = 0; rgba && y < rgba->Height; ++y) {
            // A short read discards the part-filled picture.
            if (!input->ReadScanline(row.data())) {
                rgba->Release();
                rgba = nullptr;
                undecoded = "the decoder gave no more rows";
                break;
            }
            UByte* dst = rgba->GetScanline(y);
            for (UInt32 x = 0; x < rgba->Width; ++x) {
                dst[4 * x + 0] = row[3 * x + 0];
                dst[4 * x + 1] = row[3 * x + 1];
                dst[4 * x + 2] = row[3 * x + 2];
                // JPEG has no alpha, so every pixel is opaque.
                dst[4 * x + 3] = 255;
            }
        }
        // FinishImage runs after a full or a broken read alike, but only when StartImage
        // succeeded.
        input->FinishImage();
    }
    if (!rgba && failure) {
        // The decoder's own message wins when it has one; otherwise the reason noted above is
        // used.
        const char* said = input->GetErrorMessage();
        *failure = said && *said ? said : undecoded;
    }
    delete input;
    return rgba;
}

// ---- image creator ---------------------------------------------------------------

GImageInfoBaseImpl* GMvImageCreator::CreateImage(const GMvImageCreateInfo& info)
{
    GPtr<GImage> image;
    UInt32 width = 0, height = 0;
    // Handles three kinds of input: an image in memory, a file to open and decode, or anything
    // else, which gives an image info with no image.
    if (info.Type == GMvImageCreateInfo::Input_Image) {
        image = info.pImage;
    } else if (info.Type == GMvImageCreateInfo::Input_File) {
        if (!info.pFileInfo || !info.pFileOpener)
            return nullptr;
        GPtr<GFile> file;
        try {
            // The file is adopted, so it is released when file leaves scope. An opener that throws
            // is treated as a failure.
            file = GPtr<GFile>::Adopt(info.pFileOpener->OpenFileEx(info.pFileInfo->FileName.ToCStr(), info.pLog));
        } catch (...) {
            return nullptr;  // an opener that throws has failed
        }
        if (!file || !file->IsValid())
            return nullptr;
        image = GPtr<GImage>::Adopt(GMvLoaderImpl::LoadBuiltinImage(file, info.pFileInfo->Format, info.Use,
                                                                   info.pLog, info.pJpegSupport, info.pPNGState));
        // The file is closed once it is decoded, before any texture is made.
        file->Close();
        if (!image)
            return nullptr;
        // Only file input carries a target size; for an image in memory both stay 0.
        width = info.pFileInfo->TargetWidth;
        height = info.pFileInfo->TargetHeight;
    } else {
        return new GImageInfo(static_cast<GImage*>(nullptr));
    }
    // With KeepImageBindData the image is kept as it is, and no renderer is needed.
    if (KeepImageBindData)
        return new GImageInfo(image, width, height, false);
    GMvRenderConfig* rc = info.pRenderConfig;
    GRenderer* renderer = rc ? rc->GetRenderer() : nullptr;
    // Without a renderer no texture or kept image is made, so the call fails.
    if (!renderer)
        return nullptr;
    if (rc->GetRenderFlags() & GMvRenderConfig::RF_KeepImages)
        return new GImageInfo(image, width, height, false);
    // Unthreaded loading, or a configuration that allows textures on the load thread, makes the
    // texture now. A texture that cannot be made or initialised fails the whole call.
    if (!info.ThreadedLoading || (rc->GetRenderFlags() & GMvRenderConfig::RF_CreateTexturesOnLoadThread)) {
        GPtr<GTexture> texture = GPtr<GTexture>::Adopt(renderer->CreateTexture());
        if (!texture || !texture->InitTexture(image, static_cast<int>(width), static_cast<int>(height)))
            return nullptr;
        return new GImageInfo(texture, width, height);
    }
    // Threaded: the texture is made on first use, on the rendering thread.
    return new GImageInfo(image, width, height, true);
}

// ---- bind-time creators ------------------------------------------------------------

static GMvImageResourceCreator GMv_ImageResourceCreatorInstance;
static GMvImageFileResourceCreator GMv_ImageFileResourceCreatorInstance;

// The shared static creator does the reference counting and resource creation for a GImage pointer
// held in the data.
GMvResourceData GMvImageResourceCreator::CreateImageResourceData(GImage* image)
{
    return GMvResourceData(&GMv_ImageResourceCreatorInstance, image);
}

void GMvImageResourceCreator::AddRef(void* data) { if (data) static_cast<GImage*>(data)->AddRef(); }
void GMvImageResourceCreator::Release(void* data) { if (data) static_cast<GImage*>(data)->Release(); }

bool GMvImageResourceCreator::CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const
{
    GMvImageCreator* creator = ls->GetBindStates()->GetImageCreator();
    // Fails when there is no image creator or no image.
    if (!creator || !data)
        return false;
    GMvImageCreateInfo info;
    info.Type = GMvImageCreateInfo::Input_Image;
    info.pImage = static_cast<GImage*>(data);
    info.pRenderConfig = ls->GetRenderConfig();
    info.pLog = ls->GetLog();
    info.pJpegSupport = ls->GetJpegSupport();
    info.pPNGState = ls->GetPNGState();
    info.ThreadedLoading = ls->IsThreadedLoading() || ls->GetTaskManager();
    GPtr<GImageInfoBaseImpl> image = GPtr<GImageInfoBaseImpl>::Adopt(creator->CreateImage(info));
    if (!image)
        return false;
    GMvImageResource* res = new GMvImageResource(image, 1);
    if (out->pResource)
        out->pResource->Release();
    out->pResource = res;  // the creation reference moves into the pair
    return true;
}

GMvResourceData GMvImageFileResourceCreator::CreateImageFileResourceData(GMvImageFileInfo* info)
{
    return GMvResourceData(&GMv_ImageFileResourceCreatorInstance, info);
}

void GMvImageFileResourceCreator::AddRef(void* data) { if (data) static_cast<GMvImageFileInfo*>(data)->AddRef(); }
void GMvImageFileResourceCreator::Release(void* data) { if (data) static_cast<GMvImageFileInfo*>(data)->Release(); }

bool GMvImageFileResourceCreator::CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const
{
    auto* src = static_cast<GMvImageFileInfo*>(data);
    if (!src)
        return false;
    // The source info is copied into a fresh one, so building the file name for these load states
    // leaves the shared source unchanged.
    GPtr<GMvImageFileInfo> info = GPtr<GMvImageFileInfo>::Adopt(new GMvImageFileInfo());
    info->Format = src->Format;
    info->pExporterInfo = src->pExporterInfo;
    info->TargetWidth = src->TargetWidth;
    info->TargetHeight = src->TargetHeight;
    info->Use = src->Use;
    info->ExportName = src->ExportName;
    // Format 1 is replaced by the exporter's format when exporter info is present.
    if (info->Format == 1 && info->pExporterInfo)
        info->Format = info->pExporterInfo->Format;
    // The file name is built as an image-file URL, relative to the load states' relative path.
    ls->BuildURL(&info->FileName, GMvURLInfo(GMvURLInfo::Use_ImageFile, src->FileName, ls->GetRelativePath()));

    GMvImageCreator* creator = ls->GetBindStates()->GetImageCreator();
    GMvFileOpener* opener = ls->GetFileOpener();
    // The key is made from the file info, opener and creator, so loads of one file through the
    // same opener and creator share a resource.
    GMvResourceKey key = GMv_CreateImageFileKey(info, opener, creator);
    GMvResourceLib::BindHandle handle;
    GMvResource* res = nullptr;
    // The first binder of the key gets RS_NeedsResolve and must load the image; every other binder
    // waits for that load.
    if (ls->GetLib()->BindResourceKey(&handle, key) == GMvResourceLib::BindHandle::RS_NeedsResolve) {
        GPtr<GImageInfoBaseImpl> image;
        if (creator) {
            GMvImageCreateInfo ci;
            ci.Type = GMvImageCreateInfo::Input_File;
            ci.Use = info->Use;
            ci.Name = info->FileName;
            ci.pFileInfo = info;
            ci.pFileOpener = opener;
            ci.pRenderConfig = ls->GetRenderConfig();
            ci.pLog = ls->GetLog();
            ci.pJpegSupport = ls->GetJpegSupport();
            ci.pPNGState = ls->GetPNGState();
            ci.ThreadedLoading = ls->IsThreadedLoading() || ls->GetTaskManager();
            image = GPtr<GImageInfoBaseImpl>::Adopt(creator->CreateImage(ci));
        }
        if (image) {
            res = new GMvImageResource(image, key, info->Use);
            // Resolve hands the resource to the key's slot, so binders waiting on the key receive
            // it.
            handle.Resolve(res);
        } else {
            GString message = GString("Failed to load image '") + info->FileName + "'";
            // Cancelling the resolve with the message ends the other binders' wait without a
            // resource; the message is also logged.
            handle.CancelResolve(message.ToCStr());
            if (GMvLog* log = ls->GetLog())
                log->LogMessage(GMvLogConstants::Log_Error, "Error: %s\n", message.ToCStr());
            return false;
        }
    } else {
        // Another binder loads or has loaded this file. A null result means that load failed, and
        // the slot's error, if there is a slot, is logged.
        res = handle.WaitForResolve();
        if (!res) {
            GString error = handle.GetResourceSlot() ? handle.GetResourceSlot()->GetError() : GString();
            if (GMvLog* log = ls->GetLog())
                log->LogMessage(GMvLogConstants::Log_Error, "Error: %s\n", error.ToCStr());
            return false;
        }
    }
    // Whatever out held is released before res takes its place.
    if (out->pResource)
        out->pResource->Release();
    out->pResource = res;
    return true;
}

// ---- image file key ------------------------------------------------------------------

namespace {

// Holds the three things an image file key is made of; the interface below reads them back from
// the key's void* handle.
struct GMvImageFileInfoKeyData : public GRefCountBase<GMvImageFileInfoKeyData>
{
    GMvImageFileInfoKeyData(GMvImageFileInfo* info, GMvFileOpener* opener, GMvImageCreator* creator)
        : pFileInfo(info), pFileOpener(opener), pImageCreator(creator) { SetRefCountMode(1); }
    GPtr<GMvImageFileInfo> pFileInfo;
    GPtr<GMvFileOpener> pFileOpener;
    GPtr<GMvImageCreator> pImageCreator;
};

class GMvImageFileKeyInterface : public GMvResourceKey::KeyInterface
{
public:
    void AddRef(void* h) override { static_cast<GMvImageFileInfoKeyData*>(h)->AddRef(); }
    void Release(void* h) override { static_cast<GMvImageFileInfoKeyData*>(h)->Release(); }
    GMvResourceKey::KeyType GetKeyType(void*) const override { return GMvResourceKey::Key_File; }
    UPInt GetHashCode(void* h) const override
    {
        auto* d = static_cast<GMvImageFileInfoKeyData*>(h);
        UInt32 name = GString::HashFunction(d->pFileInfo->FileName.ToCStr(), d->pFileInfo->FileName.GetSize());
        UInt32 x = static_cast<UInt32>(reinterpret_cast<UPInt>(d->pFileOpener.GetPtr()) ^
                                       reinterpret_cast<UPInt>(d->pImageCreator.GetPtr()));
        // Mixes the file name's hash with the XOR of the opener and creator addresses and with the
        // format; x >> 7 folds higher address bits into the low ones.
        return name ^ x ^ (x >> 7) ^ d->pFileInfo->Format;
    }
    bool KeyEquals(void* h, const GMvResourceKey& other) const override
    {
        // Only keys of this same interface are compared, which also makes the cast of the other
        // key's data valid.
        if (other.GetKeyInterface() != this)
            return false;
        auto* a = static_cast<GMvImageFileInfoKeyData*>(h);
        auto* b = static_cast<GMvImageFileInfoKeyData*>(other.GetKeyData());
        return a->pFileOpener.GetPtr() == b->pFileOpener.GetPtr() &&
               a->pImageCreator.GetPtr() == b->pImageCreator.GetPtr() &&
               a->pFileInfo->FileName == b->pFileInfo->FileName;
    }
    const char* GetFileName(void* h) const override
    {
        return static_cast<GMvImageFileInfoKeyData*>(h)->pFileInfo->FileName.ToCStr();
    }
};

// One interface object serves every image file key, and KeyEquals compares against its address.
GMvImageFileKeyInterface GMv_ImageFileKeyInterfaceInstance;

}  // namespace

GMvResourceKey GMv_CreateImageFileKey(GMvImageFileInfo* info, GMvFileOpener* opener, GMvImageCreator* creator)
{
    // The new data starts with one reference from its creation.
    auto* data = new GMvImageFileInfoKeyData(info, opener, creator);
    GMvResourceKey key(&GMv_ImageFileKeyInterfaceInstance, data);
    data->Release();  // the key holds the only reference
    return key;
}

// ---- placeholder ---------------------------------------------------------------------

GImage* GMv_CreatePlaceholderImage()
{
    // Twelve rows of 19 cells; each character picks a colour below, and any other character would
    // leave the cell clear.
    static const char* const rows[12] = {
        "aaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaa", "rr#rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr##r",
        "g##gg##g#ggg###g##g", "gg#gg#g#g#g#gg#gggg", "bb#bb#b#b#b#bb#b##b", "bb#bb#b#b#bb###b##b",
        "y###y#y#y#yyyy#yyyy", "yyyyyyyyyyy###yyyyy", "ccccccccccccccccccc", "ccccccccccccccccccc",
    };
    // The image is 57 by 36 pixels, because each of the 19 by 12 cells is drawn as a 3 by 3 block.
    GImage* image = GImage::CreateImage(GImageBase::Image_ARGB_8888, 57, 36);
    if (!image)
        return nullptr;
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 19; ++col) {
            UInt32 c;
            switch (rows[row][col]) {
            case '#': c = 0xFF000000u; break;
            // Colours are written as 0xAARRGGBB; all but the black '#' have alpha 0x80, half
            // transparent.
            case 'a': c = 0x80FF00FFu; break;
            case 'r': c = 0x80FF2020u; break;
            case 'g': c = 0x8020FF20u; break;
            case 'b': c = 0x802020FFu; break;
            case 'y': c = 0x80FFFF00u; break;
            case 'c': c = 0x8000FFFFu; break;
            default: c = 0; break;
            }
            for (int dy = 0; dy < 3; ++dy) {
                // Cell (row, col) starts at pixel row row * 3, at byte col * 12 of that row, with
                // four bytes per pixel.
                UByte* p = image->GetScanline(row * 3 + dy) + col * 3 * 4;
                for (int dx = 0; dx < 3; ++dx, p += 4) {
                    // Bytes are stored as red, green, blue, alpha.
                    p[0] = UByte(c >> 16);
                    p[1] = UByte(c >> 8);
                    p[2] = UByte(c);
                    p[3] = UByte(c >> 24);
                }
            }
        }
    }
    return image;
}

// ---- alpha fringe correction -----------------------------------------------------------

void GMv_AlphaFringeCorrection(GImage* image)
{
    // Only ARGB_8888 images with pixel data are corrected; others are left unchanged.
    if (!image || image->Format != GImageBase::Image_ARGB_8888 || !image->pData)
        return;
    UInt32 w = image->Width, h = image->Height;
    // Each padded row has one clear pixel on either side, so the neighbours of edge pixels need no
    // bounds checks.
    UPInt cw = static_cast<UPInt>(w) + 2;
    // Pixels are corrected from their neighbours as they were before any
    // correction: three rows of the original, padded with a clear border,
    // follow the row being corrected (a copy of the whole picture would
    // double its memory). Padded row r sits in slot r % 3.
    std::vector<UByte> window;
    try {
        // The slots start clear, so the row above the first image row is the clear border.
        window.assign(cw * 3 * 4, 0);
    } catch (...) {
        return;  // the image stays uncorrected
    }
    auto paddedRow = [&](UInt32 r) { return &window[(r % 3) * cw * 4]; };
    // Padded row 1 holds image row 0; in general padded row r holds image row r - 1.
    if (h > 0)
        std::memcpy(paddedRow(1) + 4, image->GetScanline(0), static_cast<UPInt>(w) * 4);
    for (UInt32 y = 0; y < h; ++y) {
        // The row below, still as it was, or the clear border.
        UByte* below = paddedRow(y + 2);
        // Slot (y + 2) % 3 last held image row y - 2, which row y no longer needs.
        if (y + 1 < h)
            std::memcpy(below + 4, image->GetScanline(y + 1), static_cast<UPInt>(w) * 4);
        else
            std::memset(below, 0, cw * 4);
        UByte* row = image->GetScanline(y);
        for (UInt32 x = 0; x < w; ++x) {
            UByte* p = row + x * 4;
            unsigned a = p[3];
            // Pixels with alpha above 15 have each channel capped at alpha and then divided by it.
            // At alpha 128, t is 510, so a channel of 64 becomes (510 * 64) >> 8 = 127.
            if (a > 15) {
                unsigned t = 65280u / a;
                for (int c = 0; c < 3; ++c) {
                    unsigned v = p[c] < a ? p[c] : a;
                    p[c] = static_cast<UByte>((t * v) >> 8);
                }
            } else {
                // Nearly clear pixels take the alpha-weighted average colour of their 3 by 3
                // neighbourhood, from the uncorrected copies in the window. For example, one
                // neighbour with alpha 200 and red 100 gives 100 * 256 / 200 = 128.
                unsigned sum[3] = {0, 0, 0}, alphaSum = 0;
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx) {
                        const UByte* q = paddedRow(y + dy) + (x + dx) * 4;
                        alphaSum += q[3];
                        for (int c = 0; c < 3; ++c)
                            sum[c] += q[c];
                    }
                // With no alpha around the pixel its colour is left as it is; alpha is never
                // changed.
                if (alphaSum)
                    for (int c = 0; c < 3; ++c) {
                        unsigned v = sum[c] * 256 / alphaSum;
                        p[c] = static_cast<UByte>(v > 255 ? 255 : v);
                    }
            }
        }
    }
}

// ---- user images ------------------------------------------------------------------------

GImageInfo* GMvLoaderImpl::CreatePlaceholderImage()
{
    GPtr<GImage> image = GPtr<GImage>::Adopt(GMv_CreatePlaceholderImage());
    return new GImageInfo(image, false);
}

GMvResource* GMvLoaderImpl::LoadUserImage(const char* url, GMvImageLoader* imageLoader, GMvLog* log)
{
    GPtr<GImageInfoBaseImpl> image;
    // With no loader, or a loader that gives nothing, a warning is logged when script warnings are
    // wanted and the placeholder is used, so a resource is always returned.
    if (imageLoader)
        image = GPtr<GImageInfoBaseImpl>::Adopt(imageLoader->LoadImage(url));
    if (!image) {
        if (log && log->WantsScriptWarnings())
            log->LogMessage(GMvLogConstants::Log_ScriptWarning,
                            "Could not load user image \"%s\" - GMvImageLoader failed or not specified\n",
                            url ? url : "");
        image = GPtr<GImageInfoBaseImpl>::Adopt(CreatePlaceholderImage());
    }
    return new GMvImageResource(image, 1);
}
