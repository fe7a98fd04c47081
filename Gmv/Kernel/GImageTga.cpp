// TGA reader: uncompressed true-colour (type 2) and colour-mapped (type 1) images.
#include "Gmv/Kernel/GFile.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GMemory.h"

#include <cstring>

namespace {

// Entries hold red, green, blue, alpha after the swap from the file's blue-first order. Count is
// at most 256, so any byte index fits the array, and MapEntry treats indices at or above Count as
// unmapped.
struct TgaColorMap
{
    UByte Entries[256][4]; // red, green, blue, alpha
    unsigned Count = 0;
    bool HasAlpha = false;
};

// Swaps bytes 0 and 2 in place, turning the file's blue-first pixels into red-first ones; on
// 32-bit pixels byte 3 stays the alpha that ConvertRow reads.
void SwapRedBlue(UByte* row, UInt32 width, unsigned bytesPerPixel)
{
    for (UInt32 x = 0; x < width; ++x, row += bytesPerPixel) {
        UByte t = row[0];
        row[0] = row[2];
        row[2] = t;
    }
}

const UByte* MapEntry(const TgaColorMap& map, UByte index)
{
    static const UByte kNone[4] = {0, 0, 0, 0};
    return index < map.Count ? map.Entries[index] : kNone; // out-of-map indices read as transparent black
}

// Converts one row; false when the pair of formats has no conversion.
bool ConvertRow(UByte* dst, GImageBase::ImageFormat target, const UByte* src, GImageBase::ImageFormat source,
                UInt32 width, const TgaColorMap& map)
{
    typedef GImageBase I;
    // The conversion is chosen again for each pixel. An unsupported pair fails on the first pixel,
    // but a zero width skips the loop and reports success for any pair.
    for (UInt32 x = 0; x < width; ++x) {
        if (source == I::Image_ARGB_8888 && target == I::Image_A_8) {
            dst[x] = src[x * 4 + 3];
        } else if (source == I::Image_ARGB_8888 && target == I::Image_RGB_888) {
            std::memcpy(dst + x * 3, src + x * 4, 3);
        } else if (source == I::Image_RGB_888 && target == I::Image_A_8) {
            const UByte* p = src + x * 3;
            // Grey is the plain average, so (30, 60, 90) gives 60.
            dst[x] = (UByte)((p[0] + p[1] + p[2]) / 3);
        } else if (source == I::Image_RGB_888 && target == I::Image_ARGB_8888) {
            std::memcpy(dst + x * 4, src + x * 3, 3);
            dst[x * 4 + 3] = 255;
        } else if (source == I::Image_P_8 && target == I::Image_ARGB_8888) {
            std::memcpy(dst + x * 4, MapEntry(map, src[x]), 4);
        } else if (source == I::Image_P_8 && target == I::Image_RGB_888) {
            std::memcpy(dst + x * 3, MapEntry(map, src[x]), 3);
        } else if (source == I::Image_P_8 && target == I::Image_A_8) {
            const UByte* e = MapEntry(map, src[x]);
            // Alpha comes from the map's entries when they were 32-bit; otherwise the entry's grey
            // average stands in.
            dst[x] = map.HasAlpha ? e[3] : (UByte)((e[0] + e[1] + e[2]) / 3);
        } else if (source == I::Image_A_8 && target == I::Image_RGB_888) {
            std::memset(dst + x * 3, src[x], 3);
        } else if (source == I::Image_A_8 && target == I::Image_ARGB_8888) {
            // A coverage byte becomes white with that byte as its alpha.
            std::memset(dst + x * 4, 255, 3);
            dst[x * 4 + 3] = src[x];
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

GImage* GImage::ReadTga(GFile* file, ImageFormat wanted)
{
    if (!file || !file->IsValid())
        return nullptr;
    UByte h[18];
    if (file->Read(h, 18) != 18)
        return nullptr;
    // Header fields are little-endian, so h[12] = 0x20 and h[13] = 0x03 give a width of 800.
    unsigned idLength = h[0], mapType = h[1], imageType = h[2];
    unsigned mapLength = h[5] | (h[6] << 8), mapEntryBits = h[7];
    UInt32 width = h[12] | (h[13] << 8), height = h[14] | (h[15] << 8);
    unsigned depth = h[16];
    // Bit 5 of the descriptor set means the first stored row is the top one; when it is clear,
    // rows are stored bottom-up.
    bool topToBottom = (h[17] & 0x20) != 0;

    if (!((imageType == 2 && mapType == 0) || (imageType == 1 && mapType == 1)))
        return nullptr;
    if (mapEntryBits != 0 && mapEntryBits != 24 && mapEntryBits != 32)
        return nullptr;
    ImageFormat source;
    switch (depth) {
    case 8: source = Image_P_8; break;
    case 24: source = Image_RGB_888; break;
    case 32: source = Image_ARGB_8888; break;
    default: return nullptr;
    }
    // Index pixels need a colour map; true-colour files with index depth are refused.
    if ((source == Image_P_8) != (imageType == 1))
        return nullptr;
    // The image ID field carries nothing this reader uses, so it is skipped.
    if (idLength && file->SkipBytes((int)idLength) < 0)
        return nullptr;

    TgaColorMap map;
    if (mapType == 1) {
        unsigned entryBytes = mapEntryBits / 8;
        // At most 256 entries fit Entries; at 4 bytes each that is at most 1024 bytes.
        if (mapLength > 256 || mapLength * entryBytes > 1024 || entryBytes == 0)
            return nullptr;
        map.HasAlpha = entryBytes == 4;
        for (unsigned i = 0; i < mapLength; ++i) {
            // Alpha defaults to opaque for 3-byte entries, whose bytes arrive as blue, green, red.
            UByte e[4] = {0, 0, 0, 255};
            if (file->Read(e, (int)entryBytes) != (int)entryBytes)
                return nullptr;
            map.Entries[i][0] = e[2];
            map.Entries[i][1] = e[1];
            map.Entries[i][2] = e[0];
            map.Entries[i][3] = entryBytes == 4 ? e[3] : 255;
        }
        map.Count = mapLength;
    }

    ImageFormat target;
    switch (wanted) {
    case Image_None:
        // With no format requested the file's own format is kept, except that index pixels expand
        // to ARGB when the map has alpha and to RGB otherwise.
        target = source == Image_P_8 ? (map.HasAlpha ? Image_ARGB_8888 : Image_RGB_888) : source;
        break;
    case Image_ARGB_8888:
    case Image_RGB_888:
    case Image_A_8:
        target = wanted;
        break;
    case Image_P_8:
        // Indices need a colour map: true-colour pixels have no conversion to them.
        if (source != Image_P_8)
            return nullptr;
        target = Image_P_8;
        break;
    default:
        return nullptr;
    }

    // A file too short for its declared rows is refused before the image is
    // allocated, so that a small corrupt header cannot demand a huge block.
    const UPInt rowBytes = (UPInt)width * (depth / 8); // at most 65535 * 4
    // A negative count means the size is unknown, and the check is skipped.
    int available = file->BytesAvailable();
    // The product is taken in 64 bits: 65535 pixels at 4 bytes give 262140 bytes a row, and 65535
    // such rows exceed 32 bits.
    if (available >= 0 && (UInt64)rowBytes * height > (UInt64)available)
        return nullptr;

    GImage* image = CreateImage(target, width, height);
    if (!image)
        return nullptr;
    // Each palette entry is packed with red in the lowest byte, so red 1, green 2, blue 3 and
    // alpha 255 give 0xFF030201.
    if (target == Image_P_8)
        for (unsigned i = 0; i < map.Count; ++i)
            image->ColorMap.PushBack((UInt32)map.Entries[i][0] | ((UInt32)map.Entries[i][1] << 8) |
                                     ((UInt32)map.Entries[i][2] << 16) | ((UInt32)map.Entries[i][3] << 24));

    UByte local[16384];
    // Rows of up to 16384 bytes use the stack buffer; a 4096-pixel 32-bit row fits exactly. If the
    // heap allocation fails, no row is read, and the image is released below.
    UByte* line = rowBytes <= sizeof(local) ? local : static_cast<UByte*>(GMemory::Alloc(rowBytes));
    UInt32 done = 0;
    if (line) {
        for (; done < height; ++done) {
            UInt32 y = topToBottom ? done : height - 1 - done;
            UByte* dst = image->GetScanline(y);
            // When the formats match, each row is read straight into its scanline; otherwise it
            // goes through the line buffer and is converted.
            UByte* src = target == source ? dst : line;
            if (file->Read(src, (int)rowBytes) != (int)rowBytes)
                break;
            // Index rows are not swapped, because their colours come from the map.
            if (source != Image_P_8)
                SwapRedBlue(src, width, depth / 8);
            if (target != source && !ConvertRow(dst, target, src, source, width, map))
                break;
        }
        if (line != local)
            GMemory::Free(line);
    }
    // A short read or a missing conversion leaves rows unfilled, so the partial image is released
    // and never returned.
    if (done < height) {
        image->Release();
        return nullptr;
    }
    return image;
}
