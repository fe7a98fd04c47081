/*
 * Turns images, image files, caller device textures and host texture records into one Direct3D 9
 * texture tied to the renderer, and writes later updates into it. Each Init call first needs
 * CanInit (a renderer with its mode set) and clears the old contents. It then fills pD3DTexture or
 * pHostTexture, the logical size and Format, and most Init calls then tell every change handler of
 * the new data. Images become power-of-two default-pool textures, falling back through the alpha
 * formats the device accepts. Updates either lock dynamic textures directly or go tile by tile
 * through the renderer's scratch surface, and a texture that lost its device texture asks its
 * handlers to rebuild it.
 */
#include "Gmv/D3D9/GTextureD3D9Impl.h"

#include "Gmv/D3D9/GRendererD3D9Impl.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GJPEG.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GSysFile.h"
#include "Platform/D3D9/D3D9Formats.h"

#include <cstring>
#include <strings.h>

using namespace qv::d3d9;

namespace
{

// Returns the smallest power of two not below v, stopping at 2^31: 0 and 1 give 1, 100 gives 128,
// and 128 stays 128.
UInt32 NextPowerOfTwo(UInt32 v)
{
    UInt32 p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Returns the largest power of two not above v, or 1 when v is 0 or 1; 1000 gives 512. The 2^31
// stop keeps p * 2 from overflowing.
UInt32 LargestPowerOfTwoUpTo(UInt32 v)
{
    UInt32 p = 1;
    while (p * 2 <= v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Counts the levels of a full mip chain by halving the larger side down to 1: 256 x 64 gives 9
// (256, 128, ..., 1), and 1 x 1 gives 1.
UInt32 ChainLength(UInt32 width, UInt32 height)
{
    UInt32 levels = 1;
    for (UInt32 size = width > height ? width : height; size > 1; size >>= 1)
        ++levels;
    return levels;
}

// One-byte level reduction: 2 x 2 boxes, in place (pitch = width).
void ReduceInPlace(UByte* data, UInt32* width, UInt32* height)
{
    const UInt32 w = *width, h = *height;
    // A side of 1 stays 1 and its pixel is read twice. Odd sides lose their last row or column, so
    // 5 x 3 reduces to 2 x 1 from the first 4 x 2 block. Shifting the sum of four right by 2 is a
    // truncating average: 1, 2, 3, 3 gives 2.
    const UInt32 nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    for (UInt32 y = 0; y < nh; ++y) {
        for (UInt32 x = 0; x < nw; ++x) {
            const UInt32 x0 = w > 1 ? 2 * x : x, y0 = h > 1 ? 2 * y : y;
            const UInt32 x1 = w > 1 ? x0 + 1 : x0, y1 = h > 1 ? y0 + 1 : y0;
            const unsigned sum = data[y0 * w + x0] + data[y0 * w + x1] + data[y1 * w + x0] + data[y1 * w + x1];
            // The new level is packed at pitch nw from the buffer's start; each cell is written at
            // or before the inputs it reads.
            data[y * nw + x] = (UByte)(sum >> 2);
        }
    }
    *width = nw;
    *height = nh;
}

// The device format of an image format, 0 when the texture takes none.
D3DFORMAT DeviceFormatOf(GImageBase::ImageFormat format, D3DFORMAT alphaFormat)
{
    // RGB images get the 32-bit ARGB format, with alpha added during loading. One-byte images take
    // the renderer's current alpha format, which CreateDeviceTexture may already have lowered.
    switch (format) {
    case GImageBase::Image_ARGB_8888:
    case GImageBase::Image_RGB_888: return D3DFMT_A8R8G8B8;
    case GImageBase::Image_A_8: return alphaFormat;
    case GImageBase::Image_DXT1: return D3DFMT_DXT1;
    case GImageBase::Image_DXT3: return D3DFMT_DXT3;
    case GImageBase::Image_DXT5: return D3DFMT_DXT5;
    default: return D3DFMT_UNKNOWN;
    }
}

// Writes one row of an update's source pixels in the texture's format.
// Alpha bytes become coverage in the stand-in formats: A8L8 as luminance
// 255 with the byte as alpha, A4R4G4B4 as white with the byte's high nibble.
bool WriteRow(UByte* out, D3DFORMAT format, const UByte* in, GImageBase::ImageFormat source, UInt32 width)
{
    // Source pixels are in R, G, B(, A) byte order, while A8R8G8B8 lies in memory as B, G, R, A,
    // hence the swap of bytes 0 and 2. Returns false for a source and texture format pair it
    // cannot write, and that row is left untouched.
    switch (source) {
    case GImageBase::Image_ARGB_8888:
        if (format != D3DFMT_A8R8G8B8)
            return false;
        for (UInt32 x = 0; x < width; ++x, in += 4, out += 4)
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        return true;
    case GImageBase::Image_RGB_888:
        if (format != D3DFMT_A8R8G8B8)
            return false;
        for (UInt32 x = 0; x < width; ++x, in += 3, out += 4)
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
        return true;
    case GImageBase::Image_A_8:
        switch (format) {
        case D3DFMT_L8: std::memcpy(out, in, width); return true;
        case D3DFMT_A8L8:
            for (UInt32 x = 0; x < width; ++x, out += 2)
                out[0] = 255, out[1] = in[x];
            return true;
        // For example, coverage 0x9C writes 0xFF, 0x9F: alpha nibble 9, with every colour nibble
        // at 15.
        case D3DFMT_A4R4G4B4:
            for (UInt32 x = 0; x < width; ++x, out += 2)
                out[0] = 0xFF, out[1] = UByte(in[x] | 0x0F);
            return true;
        default: return false;
        }
    default: return false;
    }
}

// The part of an update rectangle that lies inside both the image and the level.
bool ClipUpdate(GTexture::UpdateRect* r, UInt32 imageWidth, UInt32 imageHeight, UInt32 levelWidth,
                UInt32 levelHeight)
{
    // Clips in this order: a negative source corner moves the destination by the same amount, a
    // negative destination corner moves the source, and then the far edges are cut to the image
    // and to the level. Left -3 with DestX 10 becomes Left 0 with DestX 13. An empty result
    // returns false, and the caller skips that rectangle.
    GRect<SInt32>& s = r->Source;
    if (s.Left < 0)
        r->DestX -= s.Left, s.Left = 0;
    if (s.Top < 0)
        r->DestY -= s.Top, s.Top = 0;
    if (r->DestX < 0)
        s.Left -= r->DestX, r->DestX = 0;
    if (r->DestY < 0)
        s.Top -= r->DestY, r->DestY = 0;
    if (s.Right > (SInt32)imageWidth)
        s.Right = (SInt32)imageWidth;
    if (s.Bottom > (SInt32)imageHeight)
        s.Bottom = (SInt32)imageHeight;
    if (r->DestX + s.Width() > (SInt32)levelWidth)
        s.Right = s.Left + (SInt32)levelWidth - r->DestX;
    if (r->DestY + s.Height() > (SInt32)levelHeight)
        s.Bottom = s.Top + (SInt32)levelHeight - r->DestY;
    return s.Width() > 0 && s.Height() > 0;
}

}  // namespace

GTextureD3D9Impl::GTextureD3D9Impl(GRendererD3D9Impl* renderer) : pRenderer(renderer) {}

GTextureD3D9Impl::~GTextureD3D9Impl()
{
    // The host reference goes first. An owned device texture is handed to the renderer so that it
    // is released on the drawing thread; after Detach has cleared pRenderer it is released at
    // once, and the unlinking below is skipped.
    pHostTexture.reset();
    if (pD3DTexture) {
        if (pRenderer)
            pRenderer->QueueRelease(pD3DTexture);
        else
            pD3DTexture->Release();
        pD3DTexture = nullptr;
    }
    if (pRenderer)
        pRenderer->UnlinkTexture(this);
}

GRenderer* GTextureD3D9Impl::GetRenderer() const { return pRenderer; }

// A host texture's device texture takes precedence over the owned one.
BaseTexture* GTextureD3D9Impl::GetD3DTexture() const
{
    if (pHostTexture)
        return pHostTexture->GetD3DTexture();
    return pD3DTexture;
}

bool GTextureD3D9Impl::IsAlphaTexture() const
{
    // Only owned textures in one of the alpha formats count; host textures never do.
    return !pHostTexture && (Format == D3DFMT_L8 || Format == D3DFMT_A8L8 || Format == D3DFMT_A4R4G4B4);
}

bool GTextureD3D9Impl::CanInit() const { return pRenderer && pRenderer->IsModeSet(); }

// Returns the texture to empty without telling the change handlers; callers that change data
// notify them afterwards.
void GTextureD3D9Impl::DropContents()
{
    pHostTexture.reset();
    if (pD3DTexture) {
        pD3DTexture->Release();
        pD3DTexture = nullptr;
    }
    LogicalWidth = LogicalHeight = 0;
    UserTexture = false;
    Format = D3DFMT_UNKNOWN;
}

// ---- change handlers ---------------------------------------------------------------

void GTextureD3D9Impl::AddChangeHandler(ChangeHandler* handler)
{
    // Adding the same handler twice registers it twice, and each RemoveChangeHandler call drops
    // only the first matching entry.
    Handlers.PushBack(handler);
}

void GTextureD3D9Impl::RemoveChangeHandler(ChangeHandler* handler)
{
    for (UPInt i = 0; i < Handlers.GetSize(); ++i) {
        if (Handlers[i] == handler) {
            Handlers.RemoveAt(i);
            return;
        }
    }
}

void GTextureD3D9Impl::NotifyChange(ChangeHandler::EventType event)
{
    // A handler may remove itself (or drop the texture) while it is told.
    GPtr<GTextureD3D9Impl> keep(this);
    garray<ChangeHandler*> handlers(Handlers);
    // Handlers added while the copy is being walked are not told this time.
    for (UPInt i = 0; i < handlers.GetSize(); ++i)
        handlers[i]->OnChange(pRenderer, event);
}

// Asks each handler in turn to rebuild the contents and stops at the first that reports success;
// the caller reads the device texture again afterwards.
bool GTextureD3D9Impl::RecreateThroughHandlers()
{
    GPtr<GTextureD3D9Impl> keep(this);
    garray<ChangeHandler*> handlers(Handlers);
    for (UPInt i = 0; i < handlers.GetSize(); ++i)
        if (handlers[i]->Recreate(pRenderer))
            return true;
    return false;
}

void GTextureD3D9Impl::ReleaseDeviceTexture(ChangeHandler::EventType event)
{
    // Only an owned device texture counts: with none, or with only a host texture, nothing changes
    // and no handler is told.
    if (!pD3DTexture)
        return;
    pD3DTexture->Release();
    pD3DTexture = nullptr;
    LogicalWidth = LogicalHeight = 0;
    NotifyChange(event);
}

void GTextureD3D9Impl::Detach()
{
    pHostTexture.reset();
    // pRenderer is cleared before the handlers run, so the destructor later releases directly
    // instead of queueing. The handlers still receive the old renderer pointer with
    // Event_RendererReleased.
    GRendererD3D9Impl* renderer = pRenderer;
    pRenderer = nullptr;
    if (pD3DTexture) {
        pD3DTexture->Release();
        pD3DTexture = nullptr;
    }
    LogicalWidth = LogicalHeight = 0;
    GPtr<GTextureD3D9Impl> keep(this);
    garray<ChangeHandler*> handlers(Handlers);
    for (UPInt i = 0; i < handlers.GetSize(); ++i)
        handlers[i]->OnChange(renderer, ChangeHandler::Event_RendererReleased);
}

// ---- creation ----------------------------------------------------------------------

Texture* GTextureD3D9Impl::CreateDeviceTexture(UInt32 width, UInt32 height, UInt32 levels, UInt32 usage,
                                               D3DFORMAT format)
{
    Device* device = pRenderer->GetDevice();
    for (;;) {
        Texture* texture = nullptr;
        // These are default-pool textures, so their contents are lost with the device. Format
        // records the format actually made.
        if (!Failed(device->CreateTexture(width, height, levels, usage, format, D3DPOOL_DEFAULT, &texture))) {
            Format = format;
            return texture;
        }
        // Devices without L8 or A8L8 get the next alpha format, for good.
        if (format == D3DFMT_L8)
            format = D3DFMT_A8L8;
        else if (format == D3DFMT_A8L8)
            format = D3DFMT_A4R4G4B4;
        else
            return nullptr;
        // The fallback is stored in the renderer, so later alpha textures start from it: if L8
        // fails and A8L8 succeeds, later one-byte images ask for A8L8 first. Any other format
        // fails at once.
        pRenderer->SetAlphaTextureFormat(format);
    }
}

bool GTextureD3D9Impl::FailInit(const char* why)
{
    // Logs the reason when a log is set, leaves the texture empty and returns false, so callers
    // can return its result directly.
    if (GMvLog* log = pRenderer->GetLog())
        log->LogError("GRendererD3D9: %s\n", why);
    DropContents();
    return false;
}

bool GTextureD3D9Impl::LoadLevels(const GImageBase& image, bool imageHasLevels, UInt32 levels)
{
    const bool oneByte = image.Format == GImageBase::Image_A_8;
    auto load = [this](UInt32 level, const UByte* data, D3DFORMAT sourceFormat, UInt32 pitch, UInt32 width,
                       UInt32 height) {
        Surface* surface = nullptr;
        if (Failed(pD3DTexture->GetSurfaceLevel(level, &surface)))
            return false;
        const RECT rect{0, 0, (int32_t)width, (int32_t)height};
        const bool ok = !Failed(LoadSurfaceFromMemory(surface, nullptr, data, sourceFormat, pitch, &rect));
        surface->Release();
        return ok;
    };
    // Compressed images, and images with their own levels, load each level from the image as
    // given. Otherwise level 0 comes from the image, and only one-byte images get further levels,
    // which the level counts FillFromImage passes ensure.
    if (image.IsDataCompressed() || imageHasLevels) {
        const bool rgb = image.Format == GImageBase::Image_RGB_888;
        // ARGB data and widened RGB data are described as A8B8G8R8 (R, G, B, A in memory), so
        // LoadSurfaceFromMemory converts them to the texture's format; compressed data keeps its
        // own format.
        const D3DFORMAT source = image.Format == GImageBase::Image_ARGB_8888 || rgb ? D3DFMT_A8B8G8R8
                                 : oneByte ? D3DFMT_L8
                                           : DeviceFormatOf(image.Format, D3DFMT_L8);
        garray<UByte> expanded;
        for (UInt32 level = 0; level < levels; ++level) {
            UInt32 width = 0, height = 0, pitch = 0;
            const UByte* data = image.GetMipMapLevelData(level, &width, &height, &pitch);
            if (!data)
                return false;
            if (image.IsDataCompressed())
                pitch = RowBytes(source, width);
            if (rgb) {
                // Each RGB level is widened to R, G, B, 255 on its way in.
                expanded.Resize((UPInt)width * height * 4);
                for (UInt32 y = 0; y < height; ++y) {
                    const UByte* in = data + (UPInt)y * pitch;
                    UByte* out = &expanded[(UPInt)y * width * 4];
                    for (UInt32 x = 0; x < width; ++x, in += 3, out += 4)
                        out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
                }
                data = expanded.GetDataPtr();
                pitch = width * 4;
            }
            if (!load(level, data, source, pitch, width, height))
                return false;
        }
        return true;
    }
    const D3DFORMAT source = oneByte ? D3DFMT_L8 : D3DFMT_A8B8G8R8;
    UInt32 width = image.Width, height = image.Height;
    if (!load(0, image.pData, source, image.Pitch, width, height))
        return false;
    if (levels <= 1)
        return true;
    // Further levels of one-byte images: reduced by 2 x 2 boxes in a copy.
    garray<UByte> reduced;
    // Level 0 is copied into a packed buffer (pitch = width) because the reduction works in place
    // and must not change the image.
    reduced.Resize((UPInt)width * height);
    for (UInt32 y = 0; y < height; ++y)
        std::memcpy(&reduced[(UPInt)y * width], image.pData + (UPInt)y * image.Pitch, width);
    for (UInt32 level = 1; level < levels; ++level) {
        ReduceInPlace(reduced.GetDataPtr(), &width, &height);
        // Each level is reduced from the previous one: a 256 x 256 image loaded with 8 levels goes
        // 128, 64, ... down to 2 x 2.
        if (!load(level, reduced.GetDataPtr(), D3DFMT_L8, width, width, height))
            return false;
    }
    return true;
}

bool GTextureD3D9Impl::InitTexture(GImageBase* image, int logicalWidth, int logicalHeight)
{
    // Handlers hear of the new data only when the fill succeeds; a failed fill leaves the texture
    // empty.
    if (!CanInit() || !FillFromImage(image, logicalWidth, logicalHeight))
        return false;
    NotifyChange(ChangeHandler::Event_DataChange);
    return true;
}

bool GTextureD3D9Impl::FillFromImage(GImageBase* image, int logicalWidth, int logicalHeight)
{
    DropContents();
    // No image, or no pixel data, gives an empty texture and still counts as success.
    if (!image || !image->pData)
        return true;
    // A logical size of 0 takes the image's own size.
    logicalWidth = logicalWidth ? logicalWidth : (int)image->Width;
    logicalHeight = logicalHeight ? logicalHeight : (int)image->Height;
    char why[160];

    const D3DFORMAT format = DeviceFormatOf(image->Format, pRenderer->GetAlphaTextureFormat());
    if (format == D3DFMT_UNKNOWN) {
        std::snprintf(why, sizeof why, "image format %d cannot be a texture", (int)image->Format);
        return FailInit(why);
    }
    const bool compressed = image->IsDataCompressed();
    const bool oneByte = image->Format == GImageBase::Image_A_8;
    // Sides are padded up to powers of two, so 300 x 200 becomes 512 x 256.
    UInt32 width2 = NextPowerOfTwo(image->Width), height2 = NextPowerOfTwo(image->Height);
    // Larger than the device takes: scaled down to fit.
    const UInt32 maxSize = pRenderer->GetMaxTextureSize();
    // A maximum of 0 means no limit. Uncompressed images over the limit are clamped per side to
    // the largest power of two within it, so 4096 x 300 with a maximum of 2048 becomes 2048 x 512;
    // compressed images fail instead.
    if (maxSize && (width2 > maxSize || height2 > maxSize)) {
        if (compressed) {
            std::snprintf(why, sizeof why, "compressed %ux%u image is larger than the device's %u", image->Width,
                          image->Height, maxSize);
            return FailInit(why);
        }
        const UInt32 largest = LargestPowerOfTwoUpTo(maxSize);
        if (GMvLog* log = pRenderer->GetLog())
            log->LogWarning("GRendererD3D9: %ux%u image scaled down to the device's largest texture (%u)\n",
                            image->Width, image->Height, largest);
        width2 = width2 > largest ? largest : width2;
        height2 = height2 > largest ? largest : height2;
    }
    // Compressed data is not resized here, so it must already have power-of-two sides.
    if (compressed && (width2 != image->Width || height2 != image->Height)) {
        std::snprintf(why, sizeof why, "compressed image of %ux%u pixels is no power of two", image->Width,
                      image->Height);
        return FailInit(why);
    }

    bool hasLevels = image->MipMapCount > 1;
    // Compressed images and images with levels take their own level count (0 is read as 1); all
    // others start from the full chain of the padded size.
    UInt32 levels = (compressed || hasLevels) ? (image->MipMapCount ? image->MipMapCount : 1)
                                              : ChainLength(width2, height2);

    // A copy of the right size (and RGBA for RGB images).
    GPtr<GImage> converted;
    const GImageBase* source = image;
    // An RGB image that keeps its levels is widened level by level as it is loaded.
    const bool resized = width2 != image->Width || height2 != image->Height;
    // A copy is made when the size changes, or for RGB without levels to widen it to four bytes;
    // RGB with levels is widened in LoadLevels instead.
    if (!compressed && (resized || (image->Format == GImageBase::Image_RGB_888 && !hasLevels))) {
        const GImageBase::ImageFormat copyFormat =
            image->Format == GImageBase::Image_RGB_888 ? GImageBase::Image_ARGB_8888 : image->Format;
        converted = GPtr<GImage>::Adopt(GImage::CreateImage(copyFormat, width2, height2));
        if (!converted)
            return FailInit("no memory for the converted image");
        if (resized) {
            const SInt32 kind = image->Format == GImageBase::Image_ARGB_8888 ? 1
                                : image->Format == GImageBase::Image_RGB_888 ? 2
                                                                             : 3;
            ResizeImage(converted->pData, (SInt32)width2, (SInt32)height2, (SInt32)converted->Pitch, image->pData,
                        (SInt32)image->Width, (SInt32)image->Height, (SInt32)image->Pitch, kind);
            // Resizing keeps only level 0, so the image's own levels are dropped.
            if (hasLevels) {
                hasLevels = false;
                levels = 1;
            }
        } else {
            // Without resizing, the RGB pixels keep their byte order and gain alpha 255 in the
            // four-byte copy.
            for (UInt32 y = 0; y < height2; ++y) {
                const UByte* in = image->GetScanline(y);
                UByte* out = converted->GetScanline(y);
                for (UInt32 x = 0; x < width2; ++x, in += 3, out += 4)
                    out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
            }
        }
        source = converted;
    }

    // Images with levels, one-byte images and compressed images get one level fewer than computed,
    // and all others get 1. A 256 x 256 one-byte image (chain of 9) gets 8 levels, down to 2 x 2;
    // a DXT image with 5 levels gets 4.
    levels = (hasLevels || oneByte || compressed) ? (levels > 1 ? levels - 1 : 1) : 1;
    pD3DTexture = CreateDeviceTexture(width2, height2, levels, 0, format);
    if (!pD3DTexture) {
        std::snprintf(why, sizeof why, "the device made no %ux%u %s texture", width2, height2, FormatName(format));
        return FailInit(why);
    }
    if (!LoadLevels(*source, hasLevels, levels)) {
        std::snprintf(why, sizeof why, "the %ux%u image could not be loaded into its texture", width2, height2);
        return FailInit(why);
    }
    // The logical size is set only after a full load, and FillFromImage itself tells no handler.
    LogicalWidth = logicalWidth;
    LogicalHeight = logicalHeight;
    return true;
}

bool GTextureD3D9Impl::InitDynamicTexture(int width, int height, int format, int mipLevels, int logicalWidth,
                                          int logicalHeight)
{
    if (!CanInit())
        return false;
    // mipLevels counts the levels beyond the first, so 0 makes one level. The old contents are
    // dropped before the format and size checks, so a rejected call leaves the texture empty; this
    // call tells no handler.
    DropContents();
    D3DFORMAT deviceFormat;
    if (format == GImageBase::Image_ARGB_8888 || format == GImageBase::Image_RGB_888)
        deviceFormat = D3DFMT_A8R8G8B8;
    else if (format == GImageBase::Image_A_8)
        deviceFormat = pRenderer->GetAlphaTextureFormat();
    else
        return false;
    if (width <= 0 || height <= 0 || mipLevels < 0)
        return false;
    // Dynamic (lockable) usage is requested only when the renderer uses dynamic textures;
    // otherwise Update copies through the scratch surface.
    const UInt32 usage = pRenderer->UsesDynamicTextures() ? D3DUSAGE_DYNAMIC : 0;
    pD3DTexture = CreateDeviceTexture((UInt32)width, (UInt32)height, (UInt32)mipLevels + 1, usage, deviceFormat);
    if (!pD3DTexture)
        return false;
    LogicalWidth = logicalWidth ? logicalWidth : width;
    LogicalHeight = logicalHeight ? logicalHeight : height;
    return true;
}

bool GTextureD3D9Impl::InitTextureFromFile(const char* fileName, int width, int height)
{
    if (!CanInit())
        return false;
    DropContents();
    // A null name gives an empty texture of the given logical size, which still counts as success.
    if (!fileName) {
        // Nothing to load: an empty texture of the given logical size.
        LogicalWidth = width;
        LogicalHeight = height;
        NotifyChange(ChangeHandler::Event_DataChange);
        return true;
    }
    // TGA, DDS and JPEG files, read by the kernel's readers.
    GPtr<GFile> file = GPtr<GFile>::Adopt(new GSysFile(fileName));
    GPtr<GImage> image;
    if (file->IsValid()) {
        // The extension picks the reader, ignoring case: .dds, then .jpg or .jpeg, and any other
        // name, or none, is read as TGA. A JPEG without a JPEG system leaves image null.
        const char* dot = std::strrchr(fileName, '.');
        if (dot && strcasecmp(dot, ".dds") == 0) {
            image = GPtr<GImage>::Adopt(GImage::ReadDDS(file));
        } else if (dot && (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0)) {
            GPtr<GJPEGSystem> jpeg = GPtr<GJPEGSystem>::Adopt(GJPEGSystem::CreateDefaultSystem());
            if (jpeg)
                image = GPtr<GImage>::Adopt(GImage::ReadJpeg(file, jpeg));
        } else {
            image = GPtr<GImage>::Adopt(GImage::ReadTga(file));
        }
    }
    // The pD3DTexture check also fails images that FillFromImage treats as empty, such as ones
    // without pixel data.
    if (!image || !FillFromImage(image, width, height) || !pD3DTexture) {
        if (GMvLog* log = pRenderer->GetLog())
            log->LogError("GRendererD3D9: cannot load texture file '%s'\n", fileName);
        DropContents();
        return false;
    }
    // When a zero size is given, the logical size becomes level 0's padded device size, so a 300 x
    // 200 file gives 512 x 256.
    if (!width || !height) {
        D3DSURFACE_DESC desc;
        pD3DTexture->GetLevelDesc(0, &desc);
        LogicalWidth = (int)desc.Width;
        LogicalHeight = (int)desc.Height;
    }
    NotifyChange(ChangeHandler::Event_DataChange);
    return true;
}

bool GTextureD3D9Impl::InitTextureFromD3D(Texture* texture, int width, int height, bool userFlag)
{
    if (!CanInit())
        return false;
    DropContents();
    // The texture takes its own reference, which DropContents or the destructor gives up. Format
    // stays unknown when the level description cannot be read, and a null texture gives an empty
    // texture that still reports success.
    if (texture) {
        texture->AddRef();
        pD3DTexture = texture;
        D3DSURFACE_DESC desc;
        if (!Failed(texture->GetLevelDesc(0, &desc)))
            Format = desc.Format;
        LogicalWidth = width;
        LogicalHeight = height;
        UserTexture = userFlag;
    }
    NotifyChange(ChangeHandler::Event_DataChange);
    return true;
}

bool GTextureD3D9Impl::InitTextureFromOgre(const HostTextureRecord& record)
{
    if (!CanInit())
        return false;
    // Replacing a host texture drops only that reference. The logical size and flags are
    // overwritten only when the record holds a texture; otherwise they keep their earlier values.
    if (pHostTexture)
        pHostTexture.reset();
    else
        DropContents();
    if (record.Texture) {
        pHostTexture = record.Texture;
        LogicalWidth = record.Width;
        LogicalHeight = record.Height;
        UserTexture = record.UserFlag;
        Format = D3DFMT_UNKNOWN;
    }
    NotifyChange(ChangeHandler::Event_DataChange);
    return true;
}

// ---- updates -----------------------------------------------------------------------

void GTextureD3D9Impl::Update(int level, int rectCount, const UpdateRect* rects, const GImageBase* image)
{
    // Only 4-, 3- and 1-byte source formats are written. Other formats, empty input and a negative
    // level are ignored.
    if (!image || !image->pData || !rects || rectCount <= 0 || level < 0 || !pRenderer)
        return;
    UInt32 bytesPerPixel;
    switch (image->Format) {
    case GImageBase::Image_ARGB_8888: bytesPerPixel = 4; break;
    case GImageBase::Image_RGB_888: bytesPerPixel = 3; break;
    case GImageBase::Image_A_8: bytesPerPixel = 1; break;
    default: return;
    }
    // A texture that lost its device texture asks its handlers to rebuild it. Host-backed textures
    // have no owned device texture and return at the next check, so updates reach only owned
    // textures.
    if (!pD3DTexture && !pHostTexture && !RecreateThroughHandlers())
        return;
    if (!pD3DTexture || (UInt32)level >= pD3DTexture->GetLevelCount())
        return;

    // Without dynamic usage a default-pool texture cannot be locked, so the update goes through
    // the scratch surface instead.
    if (!pRenderer->UsesDynamicTextures()) {
        UpdateThroughScratch(pD3DTexture, level, rectCount, rects, image, bytesPerPixel);
        return;
    }
    D3DSURFACE_DESC desc;
    pD3DTexture->GetLevelDesc((UInt32)level, &desc);
    for (int i = 0; i < rectCount; ++i) {
        UpdateRect r = rects[i];
        // Each rectangle is clipped to the image and to the level size; empty ones are skipped.
        if (!ClipUpdate(&r, image->Width, image->Height, desc.Width, desc.Height))
            continue;
        const RECT target{r.DestX, r.DestY, r.DestX + r.Source.Width(), r.DestY + r.Source.Height()};
        D3DLOCKED_RECT locked;
        // A failed lock abandons the remaining rectangles.
        if (Failed(pD3DTexture->LockRect((UInt32)level, &locked, &target, 0)))
            return;
        for (SInt32 y = 0; y < r.Source.Height(); ++y)
            WriteRow(static_cast<UByte*>(locked.pBits) + (UPInt)y * locked.Pitch, Format,
                     image->GetScanline((UInt32)(r.Source.Top + y)) + (UPInt)r.Source.Left * bytesPerPixel,
                     image->Format, (UInt32)r.Source.Width());
        pD3DTexture->UnlockRect((UInt32)level);
    }
}

void GTextureD3D9Impl::UpdateThroughScratch(Texture* texture, int level, int rectCount, const UpdateRect* rects,
                                            const GImageBase* image, UInt32 bytesPerPixel)
{
    Texture* scratchTexture = nullptr;
    // The scratch surface matches the texture's Format; if there is none for that format, nothing
    // is written.
    Surface* scratch = pRenderer->GetScratchSurface(Format, &scratchTexture);
    if (!scratch)
        return;
    Surface* destination = nullptr;
    if (Failed(texture->GetSurfaceLevel((UInt32)level, &destination)))
        return;
    D3DSURFACE_DESC desc;
    destination->GetDesc(&desc);
    // Rectangles larger than the scratch surface go in tiles. A width of 1200 with a 512 scratch
    // makes tiles 512, 512 and 176 wide, each written at the scratch origin and copied to DestX
    // plus its offset.
    const SInt32 tileWidth = (SInt32)pRenderer->GetScratchWidth(), tileHeight = (SInt32)pRenderer->GetScratchHeight();
    for (int i = 0; i < rectCount; ++i) {
        UpdateRect r = rects[i];
        if (!ClipUpdate(&r, image->Width, image->Height, desc.Width, desc.Height))
            continue;
        for (SInt32 ty = 0; ty < r.Source.Height(); ty += tileHeight) {
            for (SInt32 tx = 0; tx < r.Source.Width(); tx += tileWidth) {
                const SInt32 w = r.Source.Width() - tx < tileWidth ? r.Source.Width() - tx : tileWidth;
                const SInt32 h = r.Source.Height() - ty < tileHeight ? r.Source.Height() - ty : tileHeight;
                const RECT tile{0, 0, w, h};
                D3DLOCKED_RECT locked;
                // A failed lock skips only this tile, and a row that the format pair cannot write
                // stops the tile from being copied.
                if (Failed(scratch->LockRect(&locked, &tile, 0)))
                    continue;
                bool written = true;
                for (SInt32 y = 0; y < h && written; ++y)
                    written = WriteRow(static_cast<UByte*>(locked.pBits) + (UPInt)y * locked.Pitch, Format,
                                       image->GetScanline((UInt32)(r.Source.Top + ty + y)) +
                                           (UPInt)(r.Source.Left + tx) * bytesPerPixel,
                                       image->Format, (UInt32)w);
                scratch->UnlockRect();
                if (!written)
                    continue;
                const POINT at{r.DestX + tx, r.DestY + ty};
                pRenderer->GetDevice()->UpdateSurface(scratch, &tile, destination, &at);
            }
        }
    }
    // Releases the reference that GetSurfaceLevel added.
    destination->Release();
}
