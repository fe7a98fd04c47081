// JPEG codec interfaces of the movie player, implemented over libjpeg.
//
// A decoder (GJPEGInput) never unwinds: a fatal libjpeg error sets its
// sticky error flag, after which every operation returns false. Scan lines
// are always delivered as RGB (3 bytes per pixel): grayscale and CMYK input
// is converted, and other component layouts are refused.
#pragma once

#include "Gmv/Kernel/GNewOverrideBase.h"
#include "Gmv/Kernel/GRefCount.h"

class GFile;
struct jpeg_decompress_struct;
struct jpeg_compress_struct;

class GJPEGInput : public GNewOverrideBase
{
public:
    virtual ~GJPEGInput() {}
    // Drops buffered input so that the next read refills from the file.
    virtual void DiscardPartialBuffer() = 0;
    // Reads the header (unless already read) and starts decompression.
    virtual bool StartImage() = 0;
    // Reads the header only (for coefficient access).
    virtual bool StartRawImage() = 0;
    virtual bool FinishImage() = 0;
    virtual int GetHeight() const = 0;
    virtual int GetWidth() const = 0;
    // Reads one scan line of GetWidth() RGB pixels into rgbRow.
    virtual bool ReadScanline(unsigned char* rgbRow) = 0;
    // The coefficient arrays of a started raw image (jvirt_barray_ptr*).
    virtual bool ReadRawData(void** coefficients) = 0;
    virtual jpeg_decompress_struct* GetDecompressStruct() = 0;
    virtual bool ErrorOccurred() const = 0;
    // libjpeg's text for the last fatal error (empty when none).
    virtual const char* GetErrorMessage() const = 0;
};

class GJPEGOutput : public GNewOverrideBase
{
public:
    virtual ~GJPEGOutput() {}
    // Writes one RGB row; returns the lines written (0 after an error).
    virtual int WriteScanline(const unsigned char* rgbRow) = 0;
    virtual bool WriteRawData(void* coefficients) = 0;
    virtual bool CopyCriticalParameters(jpeg_decompress_struct* source) = 0;
    virtual jpeg_compress_struct* GetCompressStruct() = 0;
    virtual bool ErrorOccurred() const = 0;
};

class GJPEGSystem : public GRefCountBase<GJPEGSystem>
{
public:
    ~GJPEGSystem() override {}
    // A complete JPEG stream; the input has started its image. Null for an
    // invalid file; callers test ErrorOccurred.
    virtual GJPEGInput* CreateInput(GFile* file) = 0;
    // Tables-only stream in memory (the bytes are copied).
    virtual GJPEGInput* CreateInputHeaderOnly(const UByte* data, UPInt size) = 0;
    // Tables-only stream in a file; abbreviated images follow in the same file.
    virtual GJPEGInput* CreateInputHeaderOnly(GFile* file) = 0;
    // A compressor and its destination only (for transcoding raw data).
    virtual GJPEGOutput* CreateOutput(GFile* file) = 0;
    // RGB input, library defaults, baseline quality; compression started.
    virtual GJPEGOutput* CreateOutput(GFile* file, int width, int height, int quality) = 0;
    // As CreateInput, for a stream whose first tableBytes bytes are tables
    // that other images share (a movie's JPEG tables joined to its image):
    // they pay for none of this image's blocks and scans under the decoder's
    // bounds, which every image would otherwise buy again with them. (Last,
    // after the operations above in their order.)
    virtual GJPEGInput* CreateInputAfterTables(GFile* file, UPInt tableBytes) = 0;

    // The libjpeg implementation.
    static GJPEGSystem* CreateDefaultSystem();
};
