/*
 * Converts pixels between the device's formats through an 8-bit RGBA value. Decode unpacks one
 * source pixel, Encode packs it into the destination format, and ConvertPixels walks both images
 * row by row by their pitches. Matching formats and block formats are copied byte for byte
 * instead. LoadSurfaceFromMemory checks both rectangles, locks the destination region and hands
 * the pixels to ConvertPixels.
 */
#include "Platform/D3D9/D3D9Formats.h"

#include <cstring>

namespace qv::d3d9 {

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

bool Decode(const uint8_t* p, D3DFORMAT format, Rgba* out) {
    switch (format) {
    // A8R8G8B8 lies in memory as blue, green, red, alpha bytes, so red comes from byte 2.
    case D3DFMT_A8R8G8B8: *out = {p[2], p[1], p[0], p[3]}; return true;
    case D3DFMT_X8R8G8B8: *out = {p[2], p[1], p[0], 255}; return true;
    case D3DFMT_A8B8G8R8: *out = {p[0], p[1], p[2], p[3]}; return true;
    case D3DFMT_L8: *out = {p[0], p[0], p[0], 255}; return true;
    case D3DFMT_A8L8: *out = {p[0], p[0], p[0], p[1]}; return true;
    // An alpha-only source decodes with a black colour.
    case D3DFMT_A8: *out = {0, 0, 0, p[0]}; return true;
    case D3DFMT_A4R4G4B4: {
        // The 16-bit value is read low byte first; alpha is the top nibble, then red, green and
        // blue.
        const unsigned v = p[0] | (p[1] << 8);
        // Multiplying by 17 spreads 0..15 over 0..255: 15 gives 255 and 8 gives 136.
        auto expand = [](unsigned n) { return uint8_t(n * 17); };
        *out = {expand((v >> 8) & 15), expand((v >> 4) & 15), expand(v & 15), expand(v >> 12)};
        return true;
    }
    default: return false;
    }
}

bool Encode(const Rgba& c, D3DFORMAT format, uint8_t* p) {
    switch (format) {
    case D3DFMT_A8R8G8B8: p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a; return true;
    case D3DFMT_X8R8G8B8: p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255; return true;
    case D3DFMT_A8B8G8R8: p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a; return true;
    case D3DFMT_L8: p[0] = c.r; return true;  // luminance taken from red, as grey sources have it
    case D3DFMT_A8L8: p[0] = c.r, p[1] = c.a; return true;
    case D3DFMT_A8: p[0] = c.a; return true;
    case D3DFMT_A4R4G4B4: {
        // Each channel keeps its high nibble: 255 becomes 15 and 136 becomes 8, so values decoded
        // from A4R4G4B4 encode back unchanged.
        const unsigned v = unsigned(c.a >> 4) << 12 | unsigned(c.r >> 4) << 8 | unsigned(c.g >> 4) << 4 | (c.b >> 4);
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
        return true;
    }
    default: return false;
    }
}

}  // namespace

bool IsCompressedFormat(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

UINT BytesPerPixelOrBlock(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8: return 4;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8: return 2;
    case D3DFMT_L8:
    case D3DFMT_A8: return 1;
    case D3DFMT_DXT1: return 8;
    case D3DFMT_DXT3:
    case D3DFMT_DXT5: return 16;
    default: return 0;
    }
}

UINT RowBytes(D3DFORMAT format, UINT width) {
    // Widths round up to whole 4-pixel blocks: DXT1 at width 10 gives 3 blocks of 8 bytes, 24
    // bytes.
    if (IsCompressedFormat(format)) return ((width + 3) / 4) * BytesPerPixelOrBlock(format);
    return width * BytesPerPixelOrBlock(format);
}

// Height 10 in a block format gives 3 rows of blocks.
UINT RowCount(D3DFORMAT format, UINT height) { return IsCompressedFormat(format) ? (height + 3) / 4 : height; }

bool ConvertPixels(void* destination, D3DFORMAT destinationFormat, int destinationPitch, const void* source,
                   D3DFORMAT sourceFormat, int sourcePitch, UINT width, UINT height) {
    auto* dst = static_cast<uint8_t*>(destination);
    auto* src = static_cast<const uint8_t*>(source);
    if (IsCompressedFormat(sourceFormat) || IsCompressedFormat(destinationFormat)) {
        // Block data cannot be decoded, so only identical block formats pass, copied one row of
        // blocks at a time.
        if (sourceFormat != destinationFormat) return false;
        const UINT rowBytes = RowBytes(sourceFormat, width);
        for (UINT row = 0; row < RowCount(sourceFormat, height); ++row)
            std::memcpy(dst + size_t(row) * destinationPitch, src + size_t(row) * sourcePitch, rowBytes);
        return true;
    }
    const UINT inSize = BytesPerPixelOrBlock(sourceFormat), outSize = BytesPerPixelOrBlock(destinationFormat);
    // A format of size 0 on either side is refused before any byte is written.
    if (!inSize || !outSize) return false;
    if (sourceFormat == destinationFormat) {
        for (UINT y = 0; y < height; ++y)
            std::memcpy(dst + size_t(y) * destinationPitch, src + size_t(y) * sourcePitch, size_t(width) * inSize);
        return true;
    }
    for (UINT y = 0; y < height; ++y) {
        const uint8_t* in = src + size_t(y) * sourcePitch;
        uint8_t* out = dst + size_t(y) * destinationPitch;
        for (UINT x = 0; x < width; ++x, in += inSize, out += outSize) {
            // Every format with a nonzero size that is not a block format is one that both Decode
            // and Encode handle, so their results need no check here.
            Rgba c{0, 0, 0, 0};
            Decode(in, sourceFormat, &c);
            Encode(c, destinationFormat, out);
        }
    }
    return true;
}

HRESULT LoadSurfaceFromMemory(Surface* destination, const RECT* destinationRect, const void* source,
                              D3DFORMAT sourceFormat, UINT sourcePitch, const RECT* sourceRect) {
    // sourceRect is required, unlike destinationRect.
    if (!destination || !source || !sourceRect) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    if (Failed(destination->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    RECT target = destinationRect ? *destinationRect : RECT{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    const int32_t width = sourceRect->right - sourceRect->left, height = sourceRect->bottom - sourceRect->top;
    // Both rectangles must be the same size, and the target must lie inside the surface; on a 64 x
    // 32 surface, a target whose right edge is 65 is refused.
    if (width <= 0 || height <= 0 || width != target.right - target.left || height != target.bottom - target.top ||
        target.left < 0 || target.top < 0 || UINT(target.right) > desc.Width || UINT(target.bottom) > desc.Height)
        return D3DERR_INVALIDCALL;
    // Block formats address their source by rows of blocks.
    const bool blocks = IsCompressedFormat(sourceFormat);
    // For block formats, top and left are divided by 4 to give the block row and column. For
    // example, DXT5 with left 8 starts 2 blocks of 16 bytes, 32 bytes, into the row.
    const uint8_t* first = static_cast<const uint8_t*>(source) +
                           size_t(blocks ? sourceRect->top / 4 : sourceRect->top) * sourcePitch +
                           size_t(blocks ? sourceRect->left / 4 : sourceRect->left) * BytesPerPixelOrBlock(sourceFormat);
    D3DLOCKED_RECT locked;
    if (Failed(destination->LockRect(&locked, &target, 0))) return D3DERR_INVALIDCALL;
    const bool converted = ConvertPixels(locked.pBits, desc.Format, locked.Pitch, first, sourceFormat,
                                         int(sourcePitch), UINT(width), UINT(height));
    // The surface is unlocked whether or not the conversion succeeded.
    destination->UnlockRect();
    return converted ? D3D_OK : D3DERR_INVALIDCALL;
}

}  // namespace qv::d3d9
