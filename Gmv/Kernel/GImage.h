// GImageBase: description of an in-memory bitmap (format, sizes, pitch,
// data, mip levels, colour map). GImage: a counted image owning its data.
//
// Formats and layouts:
//   1 RGBA (4 bytes, pitch 4w)       2 RGB (3 bytes, pitch (3w+3)&~3)
//   8 one channel (pitch w)          9 alpha (pitch w)
//   10/11/12 DXT1/3/5 blocks (8/16/16 bytes per 4x4 block, pitch 0)
//   100 8-bit index into the colour map (pitch w)
// Mip levels follow each other, largest first, each half the previous size
// (not below 1). Sizes are computed in 64 bits and capped (MaxDataSize).
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GRefCount.h"

class GFile;
class GString;
class GJPEGSystem;
class GJPEGInput;

class GImageBase
{
public:
    enum ImageFormat
    {
        Image_None = 0,
        Image_ARGB_8888 = 1, // bytes red, green, blue, alpha
        Image_RGB_888 = 2,   // bytes red, green, blue
        Image_L_8 = 8,
        Image_A_8 = 9,
        Image_DXT1 = 10,
        Image_DXT3 = 11,
        Image_DXT5 = 12,
        Image_P_8 = 100
    };
    // No image data beyond this many bytes is allocated.
    static constexpr UInt64 MaxDataSize = 512ull * 1024 * 1024;

    ImageFormat Format = Image_None;
    UInt32 Width = 0;
    UInt32 Height = 0;
    UInt32 Pitch = 0;
    UByte* pData = nullptr;
    UPInt DataSize = 0;
    UInt32 MipMapCount = 1;
    garray<UInt32> ColorMap; // bytes red, green, blue, alpha

    void ClearImageBase();
    bool IsDataCompressed() const { return Format >= Image_DXT1 && Format <= Image_DXT5; }

    static unsigned GetBytesPerPixel(ImageFormat format);
    static UInt32 GetPitch(ImageFormat format, UInt32 width);
    // Bytes of one level; 0 for an unknown format.
    static UInt64 GetMipMapLevelSize(ImageFormat format, UInt32 width, UInt32 height);

    // Data of a level with its sizes; null when the level does not exist or
    // does not lie wholly inside the data.
    UByte* GetMipMapLevelData(unsigned level, UInt32* width, UInt32* height, UInt32* pitch = nullptr) const;
    UByte* GetScanline(UInt32 y) const { return pData + (UPInt)y * Pitch; }

    // Ignored outside the image and for block and index formats.
    void SetPixelRGBA(UInt32 x, UInt32 y, UInt32 color);
};

class GImage : public GRefCountBase<GImage>, public GImageBase
{
public:
    GImage();
    // Zero-filled data; a cleared description when it cannot be allocated.
    GImage(ImageFormat format, UInt32 width, UInt32 height);
    explicit GImage(const GImageBase& source);
    GImage(const GImage& source);
    ~GImage() override;
    GImage& operator=(const GImage&) = delete;

    // New image, or null when a size is 0 or memory runs out.
    static GImage* CreateImage(ImageFormat format, UInt32 width, UInt32 height);
    // TGA: uncompressed true colour (24/32 bits) or colour-mapped (8 bits).
    // wantedFormat 0 keeps the stored format (colour-mapped -> 1 or 2).
    static GImage* ReadTga(GFile* file, ImageFormat wantedFormat = Image_None);
    // DDS: DXT1/3/5, 8-bit alpha, 24- and 32-bit RGB(A), with mip levels.
    static GImage* ReadDDS(GFile* file);
    // A complete JPEG stream -> an RGB image, or null; what stopped the
    // decoding goes to *failure when given (words that follow "...: ").
    static GImage* ReadJpeg(GFile* file, GJPEGSystem* system, GString* failure = nullptr);
    // Reads the image an input has started (StartImage) into a new RGB image.
    static GImage* ReadJpegFromInput(GJPEGInput* input, GString* failure = nullptr);

private:
    void CopyFrom(const GImageBase& source);
};

// Scales an image into another buffer for the texture upload. Kinds 0-3 are
// those of GMv_ResizeImageBilinear (0 RGB, 1 RGBA, 2 RGB to RGBA, 3 one byte);
// any other kind does nothing. Returns 0 when nothing was written.
SInt32 ResizeImage(UByte* pdest, SInt32 destWidth, SInt32 destHeight, SInt32 destPitch,
                   const UByte* psrc, SInt32 srcWidth, SInt32 srcHeight, SInt32 srcPitch,
                   SInt32 kind);
