// Fuzz target: the TGA, DDS and JPEG readers and the zlib file over
// arbitrary bytes. The first byte picks the reader; JPEG modes also patch
// well-formed streams made at start-up (baseline and progressive), so that
// the fuzzer reaches deep into the decoder without seed files.
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GJPEG.h"
#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Kernel/GZLibFile.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

typedef std::vector<UByte> Bytes;

Bytes gJpeg, gProgressive, gTables, gAbbreviated;
GJPEGSystem* gSystem = nullptr;

Bytes Encode(J_COLOR_SPACE space, int components, bool tablesOnly, bool abbreviated, bool progressive = false)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 24;
    c.image_height = 16;
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    if (progressive)
        jpeg_simple_progression(&c);
    if (tablesOnly) {
        jpeg_write_tables(&c);
    } else {
        if (abbreviated)
            jpeg_suppress_tables(&c, TRUE);
        jpeg_start_compress(&c, abbreviated ? FALSE : TRUE);
        std::vector<JSAMPLE> row(24 * (size_t)components);
        for (int y = 0; y < 16; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = (JSAMPLE)(i * 11 + (size_t)y * 7);
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
    }
    Bytes b(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return b;
}

// Applies (offset, value) pairs from the input onto a copy of base.
Bytes Patch(const Bytes& base, const UByte* data, size_t size)
{
    Bytes b = base;
    for (size_t i = 0; i + 2 < size; i += 3) {
        size_t at = ((size_t)data[i] << 8 | data[i + 1]) % b.size();
        b[at] = data[i + 2];
    }
    if (size % 3 == 1 && !b.empty())
        b.resize(b.size() * data[size - 1] / 256 + 1); // truncate too
    return b;
}

GPtr<GFile> FileOver(const UByte* data, size_t size)
{
    return GPtr<GFile>::Adopt(new GMemoryFile("fuzz", data, (int)size, false));
}

void DropImage(GImage* image)
{
    if (image) {
        // Touch the last byte of every level so that a reader's bad
        // description shows up here: a block level's last block, else the
        // last pixel of the last row (rows lie a level's pitch apart, which
        // a file may give tighter than the rows' usual four-byte step).
        UInt32 w, h, pitch;
        for (unsigned level = 0; level < image->MipMapCount; ++level) {
            const UByte* p = image->GetMipMapLevelData(level, &w, &h, &pitch);
            if (!p || !w || !h)
                continue;
            const UInt64 used = image->IsDataCompressed()
                                    ? GImageBase::GetMipMapLevelSize(image->Format, w, h)
                                    : UInt64(pitch) * (h - 1) + UInt64(w) * GImageBase::GetBytesPerPixel(image->Format);
            (void)*(volatile const UByte*)(p + used - 1);
        }
        image->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gJpeg = Encode(JCS_RGB, 3, false, false);
    gProgressive = Encode(JCS_RGB, 3, false, false, true);
    gTables = Encode(JCS_RGB, 3, true, false);
    gAbbreviated = Encode(JCS_RGB, 3, false, true);
    gSystem = GJPEGSystem::CreateDefaultSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const UByte mode = data[0];
    const UByte* body = data + 1;
    size_t n = size - 1;
    switch (mode % 7) {
    case 0:
        DropImage(GImage::ReadTga(FileOver(body, n), (GImageBase::ImageFormat)(mode >> 3 & 3 ? (mode >> 3 & 3) : 0)));
        break;
    case 1:
        DropImage(GImage::ReadTga(FileOver(body, n), GImageBase::Image_A_8));
        break;
    case 2:
        DropImage(GImage::ReadDDS(FileOver(body, n)));
        break;
    case 3:
        DropImage(GImage::ReadJpeg(FileOver(body, n), gSystem));
        break;
    case 4: {
        // A baseline stream, or a progressive one, whose scans the decoder
        // reads ahead and counts before it decodes any.
        Bytes patched = Patch(mode & 8 ? gProgressive : gJpeg, body, n);
        DropImage(GImage::ReadJpeg(FileOver(patched.data(), patched.size()), gSystem));
        break;
    }
    case 5: {
        // Tables, then an abbreviated image, from one file as a movie holds them.
        Bytes file = Patch(gTables, body, n / 2);
        size_t imageStart = file.size();
        Bytes image = Patch(gAbbreviated, body + n / 2, n - n / 2);
        file.insert(file.end(), image.begin(), image.end());
        GPtr<GFile> f = FileOver(file.data(), file.size());
        GJPEGInput* input = gSystem->CreateInputHeaderOnly(f);
        if (input) {
            f->Seek((int)imageStart);
            input->DiscardPartialBuffer();
            DropImage(GImage::ReadJpegFromInput(input));
            delete input;
        }
        GJPEGInput* memoryTables = gSystem->CreateInputHeaderOnly(body, n);
        delete memoryTables;
        break;
    }
    default: {
        GPtr<GZLibFile> z = GPtr<GZLibFile>::Adopt(new GZLibFile(FileOver(body, n)));
        UByte buffer[3000];
        for (int i = 0; i < 4 && z->Read(buffer, (int)sizeof(buffer)) > 0; ++i) {
        }
        z->Seek(mode, GFileConstants::Seek_Set);
        z->Read(buffer, 100);
        z->GetLength();
        break;
    }
    }
    return 0;
}
