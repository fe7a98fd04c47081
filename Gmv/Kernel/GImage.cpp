/*
 * Describes and allocates in-memory bitmaps. Static helpers give the bytes per pixel, the row
 * pitch and the byte size of one mip level for each format, and GetMipMapLevelData adds those
 * sizes up to find a level inside pData. GImage allocates zero-filled single-level data through
 * GMemory, or copies another description's data and colour map, and frees its data in the
 * destructor. CreateImage turns a failed allocation into null. ResizeImage checks the kind before
 * it hands the buffers to the bilinear resampler.
 */
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GMvImageResample.h"

#include <cstring>

// Resets the description only: pData is set to null without being freed.
void GImageBase::ClearImageBase()
{
    Format = Image_None;
    Width = Height = Pitch = 0;
    pData = nullptr;
    DataSize = 0;
    MipMapCount = 1;
    ColorMap.Clear();
}

unsigned GImageBase::GetBytesPerPixel(ImageFormat format)
{
    switch (format) {
    case Image_ARGB_8888: return 4;
    case Image_RGB_888: return 3;
    case Image_L_8:
    case Image_A_8:
    case Image_P_8: return 1;
    default: return 0;
    }
}

UInt32 GImageBase::GetPitch(ImageFormat format, UInt32 width)
{
    switch (format) {
    // The product is checked in 64 bits, and a row too long for 32 bits gives pitch 0. RGB rows
    // round up to a multiple of 4, so width 5 gives 15 bytes padded to 16.
    case Image_ARGB_8888: return (UInt32)((UInt64)width * 4 > 0xFFFFFFFFu ? 0 : width * 4);
    case Image_RGB_888: return (UInt32)((((UInt64)width * 3 + 3) & ~(UInt64)3) > 0xFFFFFFFFu ? 0 : ((width * 3 + 3) & ~3u));
    case Image_L_8:
    case Image_A_8:
    case Image_P_8: return width;
    default: return 0;
    }
}

UInt64 GImageBase::GetMipMapLevelSize(ImageFormat format, UInt32 width, UInt32 height)
{
    // DXT data is stored in 4x4 blocks, and a size below 4 still takes one block. Width 10 gives
    // (10+3)/4 = 3 blocks, so a DXT1 row is 24 bytes.
    UInt64 bx = width < 4 ? 1 : ((UInt64)width + 3) / 4;
    UInt64 by = height < 4 ? 1 : ((UInt64)height + 3) / 4;
    UInt64 row, rows;
    switch (format) {
    case Image_DXT1: row = 8 * bx; rows = by; break;
    case Image_DXT3:
    case Image_DXT5: row = 16 * bx; rows = by; break;
    case Image_ARGB_8888: row = (UInt64)width * 4; rows = height; break;
    case Image_RGB_888: row = ((UInt64)width * 3 + 3) & ~(UInt64)3; rows = height; break;
    case Image_L_8:
    case Image_A_8:
    case Image_P_8: row = width; rows = height; break;
    default: return 0;
    }
    UInt64 size;
    if (__builtin_mul_overflow(row, rows, &size))
        return ~(UInt64)0; // saturate: callers compare with MaxDataSize
    return size;
}

UByte* GImageBase::GetMipMapLevelData(unsigned level, UInt32* width, UInt32* height, UInt32* pitch) const
{
    if (level >= MipMapCount || !pData)
        return nullptr;
    // Level 0 has the image's own rows; the levels after it are packed.
    auto levelSize = [this](unsigned i, UInt32 w, UInt32 h) {
        // Level 0 of an uncompressed image uses the stored Pitch, which can be wider than the
        // computed one. Every later level, and every DXT level, uses the packed size.
        return i == 0 && Format < Image_DXT1 ? UInt64(Pitch) * Height : GetMipMapLevelSize(Format, w, h);
    };
    UInt32 w = Width, h = Height;
    UInt64 offset = 0;
    for (unsigned i = 0; i < level; ++i) {
        UInt64 size = levelSize(i, w, h);
        // Comparing against DataSize - offset cannot overflow, and offset never passes DataSize
        // because each earlier step passed this same check.
        if (size > DataSize - offset)
            return nullptr;
        offset += size;
        // Each level halves both sizes and stops at 1, so 5x3 becomes 2x1 and then 1x1.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    UInt64 size = levelSize(level, w, h);
    if (offset > DataSize || size > DataSize - offset)
        return nullptr;
    if (width) *width = w;
    if (height) *height = h;
    // Later levels report the computed pitch, which matches the packed size used to find them.
    if (pitch) *pitch = level == 0 ? Pitch : GetPitch(Format, w);
    return pData + offset;
}

void GImageBase::SetPixelRGBA(UInt32 x, UInt32 y, UInt32 color)
{
    // Format >= Image_DXT1 also covers Image_P_8 (100), so block and index images return before
    // anything is written.
    if (x >= Width || y >= Height || !pData || Format >= Image_DXT1)
        return;
    UByte* p = pData + (UPInt)y * Pitch;
    switch (Format) {
    case Image_ARGB_8888:
        p += (UPInt)x * 4;
        // The colour's low byte is stored first, so 0xAABBGGRR becomes the bytes red, green, blue,
        // alpha.
        p[0] = (UByte)color; p[1] = (UByte)(color >> 8); p[2] = (UByte)(color >> 16); p[3] = (UByte)(color >> 24);
        break;
    case Image_RGB_888:
        p += (UPInt)x * 3;
        p[0] = (UByte)color; p[1] = (UByte)(color >> 8); p[2] = (UByte)(color >> 16);
        break;
    case Image_L_8: p[x] = (UByte)color; break;
    // Alpha-only images keep just the top byte of the colour.
    case Image_A_8: p[x] = (UByte)(color >> 24); break;
    default: break;
    }
}

GImage::GImage() {}

GImage::GImage(ImageFormat format, UInt32 width, UInt32 height)
{
    UInt64 size = GetMipMapLevelSize(format, width, height);
    // An unknown format (size 0) or an oversized image leaves pData null and Format Image_None,
    // which is what CreateImage checks.
    if (size == 0 || size > MaxDataSize)
        return;
    pData = static_cast<UByte*>(GMemory::Alloc((UPInt)size));
    if (!pData)
        return;
    std::memset(pData, 0, (size_t)size);
    Format = format;
    Width = width;
    Height = height;
    // Fields are set only after the allocation succeeds. DXT formats get pitch 0, and MipMapCount
    // stays 1.
    Pitch = GetPitch(format, width);
    DataSize = (UPInt)size;
}

GImage::GImage(const GImageBase& source) { CopyFrom(source); }
GImage::GImage(const GImage& source) : GRefCountBase<GImage>(), GImageBase() { CopyFrom(source); }

void GImage::CopyFrom(const GImageBase& source)
{
    // An empty source leaves this image with pData null.
    if (!source.pData || source.DataSize == 0)
        return;
    pData = static_cast<UByte*>(GMemory::Alloc(source.DataSize));
    if (!pData)
        return;
    // All DataSize bytes are copied, so every mip level comes along.
    std::memcpy(pData, source.pData, source.DataSize);
    Format = source.Format;
    Width = source.Width;
    Height = source.Height;
    Pitch = source.Pitch;
    DataSize = source.DataSize;
    MipMapCount = source.MipMapCount;
    ColorMap = source.ColorMap;
}

GImage::~GImage()
{
    GMemory::Free(pData);
}

GImage* GImage::CreateImage(ImageFormat format, UInt32 width, UInt32 height)
{
    // Zero sizes are refused before any allocation.
    if (width == 0 || height == 0)
        return nullptr;
    GImage* image = new GImage(format, width, height);
    // A failed allocation leaves pData null, and the new image is released instead of being
    // returned.
    if (image && !image->pData) {
        image->Release();
        return nullptr;
    }
    return image;
}

SInt32 ResizeImage(UByte* pdest, SInt32 destWidth, SInt32 destHeight, SInt32 destPitch,
                   const UByte* psrc, SInt32 srcWidth, SInt32 srcHeight, SInt32 srcPitch,
                   SInt32 kind)
{
    // A kind outside the resampler's range returns 0 without touching pdest.
    if (kind < GMv_Resize_RGB || kind > GMv_Resize_Gray)
        return 0;
    // Kind 2 reads 3-byte pixels and writes 4 with alpha 255: the texture
    // upload widens RGB images into RGBA textures with it.
    return GMv_ResizeImageBilinear(pdest, destWidth, destHeight, destPitch,
                                   psrc, srcWidth, srcHeight, srcPitch, kind);
}
