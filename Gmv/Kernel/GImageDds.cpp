// DDS reader: DXT1/3/5, 8-bit alpha and 24/32-bit RGB(A) with mip levels.
#include "Gmv/Kernel/GFile.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GMemory.h"

#include <cstring>

namespace {

// Reads the value byte by byte, so the result does not depend on host byte order or alignment.
UInt32 LE32(const UByte* p) { return (UInt32)p[0] | ((UInt32)p[1] << 8) | ((UInt32)p[2] << 16) | ((UInt32)p[3] << 24); }

// Gives the shift that moves a mask's lowest set bit to bit 0: mask 0x00FF0000 gives 16, and an
// empty mask gives 0.
unsigned LowestBit(UInt32 mask)
{
    if (!mask)
        return 0;
    unsigned s = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

enum
{
    DDSD_HEIGHT = 0x2,
    DDSD_WIDTH = 0x4,
    DDSD_PITCH = 0x8,
    DDSD_PIXELFORMAT = 0x1000,
    DDSD_MIPMAPCOUNT = 0x20000,
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_ALPHA = 0x2,
    DDPF_FOURCC = 0x4,
    DDPF_RGB = 0x40
};

} // namespace

GImage* GImage::ReadDDS(GFile* file)
{
    if (!file || !file->IsValid())
        return nullptr;
    SInt64 length = file->LGetLength();
    UByte h[128];
    // The magic and the header size, which must be 124, are checked before the other 120 header
    // bytes are read.
    if (file->Read(h, 8) != 8 || std::memcmp(h, "DDS ", 4) != 0 || LE32(h + 4) != 124)
        return nullptr;
    if (file->Read(h + 8, 120) != 120)
        return nullptr;
    UInt32 flags = LE32(h + 8);
    // Fields the flags do not mark as present read as 0, and a zero width or height is refused
    // below.
    UInt32 height = (flags & DDSD_HEIGHT) ? LE32(h + 12) : 0;
    UInt32 width = (flags & DDSD_WIDTH) ? LE32(h + 16) : 0;
    UInt32 headerPitch = (flags & DDSD_PITCH) ? LE32(h + 20) : 0;
    UInt32 levels = (flags & DDSD_MIPMAPCOUNT) ? LE32(h + 28) : 1;
    // A declared mip count of 0 is treated as one level.
    if (levels == 0)
        levels = 1;
    UInt32 pfFlags = LE32(h + 80);
    UInt32 bitCount = LE32(h + 88);
    UInt32 masks[4] = {LE32(h + 92), LE32(h + 96), LE32(h + 100), LE32(h + 104)};

    ImageFormat format = Image_None;
    if (flags & DDSD_PIXELFORMAT) {
        // The pixel-format block must declare its own size as 32.
        if (LE32(h + 76) != 32)
            return nullptr;
        if (pfFlags & DDPF_FOURCC) {
            if (std::memcmp(h + 84, "DXT1", 4) == 0) format = Image_DXT1;
            else if (std::memcmp(h + 84, "DXT3", 4) == 0) format = Image_DXT3;
            else if (std::memcmp(h + 84, "DXT5", 4) == 0) format = Image_DXT5;
            else return nullptr;
        } else if (pfFlags & (DDPF_RGB | DDPF_ALPHA)) {
            // 8-bit data needs DDPF_ALPHA. Other bit counts are refused, and pixel-format flags
            // with none of the checked bits leave the format at none.
            if (bitCount == 8 && (pfFlags & DDPF_ALPHA)) format = Image_A_8;
            else if (bitCount == 24) format = Image_RGB_888;
            else if (bitCount == 32) format = Image_ARGB_8888;
            else return nullptr;
        }
    }
    // A description without pixels, sizes or format would only reach the renderer as garbage.
    if (format == Image_None || width == 0 || height == 0 || levels > 32)
        return nullptr;
    // Rows as the header says they are laid out (tight rows, for example),
    // else bit count / 8 x width; rows shorter than their pixels are refused.
    UInt32 pitch = GetPitch(format, width);
    if (format < Image_DXT1) {
        UInt64 rowBytes = UInt64(bitCount / 8) * width;
        pitch = headerPitch ? headerPitch : UInt32(rowBytes);
        // A header pitch shorter than one row of pixels is refused. Width 10 at 24 bits is 30
        // bytes, so pitch 32 passes and 28 fails.
        if (rowBytes > 0xFFFFFFFFu || pitch < rowBytes)
            return nullptr;
    }

    // Every declared level must fit in the data of the file.
    UInt64 needed = 0;
    UInt32 w = width, hgt = height;
    for (UInt32 i = 0; i < levels; ++i) {
        // Levels are sized the same way GetMipMapLevelData sizes them. Each size is capped at
        // MaxDataSize and there are at most 32 levels, so needed cannot overflow.
        UInt64 size = i == 0 && format < Image_DXT1 ? UInt64(pitch) * height : GetMipMapLevelSize(format, w, hgt);
        if (size > MaxDataSize)
            return nullptr;
        needed += size;
        w = w > 1 ? w / 2 : 1;
        hgt = hgt > 1 ? hgt / 2 : 1;
    }
    SInt64 position = file->LTell();
    // A negative length or position means the file could not report it.
    if (length < 0 || position < 0 || length < position)
        return nullptr;
    UInt64 available = (UInt64)(length - position);
    // Everything after the header is read, even beyond the declared levels, up to MaxDataSize.
    if (needed > available || available > MaxDataSize)
        return nullptr;

    GImage* image = new GImage();
    if (!image)
        return nullptr;
    image->pData = static_cast<UByte*>(GMemory::Alloc(available ? (UPInt)available : 1));
    // The whole remainder must be read. The cast to int holds because available is at most
    // MaxDataSize.
    if (!image->pData || file->Read(image->pData, (int)available) != (int)available) {
        image->Release();
        return nullptr;
    }
    image->Format = format;
    image->Width = width;
    image->Height = height;
    image->Pitch = pitch;
    image->DataSize = (UPInt)available;
    image->MipMapCount = levels;

    // Uncompressed pixels are rewritten in place into red, green, blue, alpha byte order using the
    // header's channel masks.
    if (format == Image_ARGB_8888 || format == Image_RGB_888) {
        unsigned bpp = format == Image_ARGB_8888 ? 4 : 3;
        // A red mask of 0x00FF0000 gives shift 16, so red is taken from byte 2 of the
        // little-endian pixel value.
        unsigned rs = LowestBit(masks[0]), gs = LowestBit(masks[1]), bs = LowestBit(masks[2]), as = LowestBit(masks[3]);
        bool alpha = (pfFlags & DDPF_ALPHAPIXELS) != 0;
        for (UInt32 level = 0; level < levels; ++level) {
            // This pitch hides the outer one. Level 0 reports the header pitch, and later levels
            // report the computed one.
            UInt32 lw, lh, pitch;
            UByte* data = image->GetMipMapLevelData(level, &lw, &lh, &pitch);
            if (!data) {
                image->Release();
                return nullptr;
            }
            for (UInt32 y = 0; y < lh; ++y) {
                UByte* p = data + (UPInt)y * pitch;
                for (UInt32 x = 0; x < lw; ++x, p += bpp) {
                    // The pixel is assembled little-endian, and 3-byte pixels get a top byte of 0.
                    UInt32 v = (UInt32)p[0] | ((UInt32)p[1] << 8) | ((UInt32)p[2] << 16) | (bpp == 4 ? (UInt32)p[3] << 24 : 0);
                    p[0] = (UByte)(v >> rs);
                    p[1] = (UByte)(v >> gs);
                    p[2] = (UByte)(v >> bs);
                    if (bpp == 4)
                        p[3] = alpha ? (UByte)(v >> as) : 255;
                }
            }
        }
    }
    return image;
}
