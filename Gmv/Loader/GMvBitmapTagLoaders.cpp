// Loaders of the bitmap tags: JPEG (with separate tables, complete, with
// alpha) and lossless bitmaps.
//
// JPEG data is decoded from a copy of the tag body, never from the movie
// file itself: in a compressed movie the decoder reading the file directly
// would make the inflating file restart from the file's start, and a
// decoder bounded only by the file could read into the next tags.
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvTagLoaders.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Kernel/GJPEGFrameSize.h"
#include "Gmv/Kernel/GMemoryFile.h"

#include <cstring>
#include <vector>

namespace {

// zlib cannot expand data more than about 1032 times; a bitmap that needs
// more than that of its tag's bytes cannot be complete and is refused
// before its pixels are allocated.
bool PlausibleInflatedSize(UInt64 needed, unsigned compressedBytes)
{
    return needed <= static_cast<UInt64>(compressedBytes) * 1032u + 4096u;
}

// A file over the bytes; null for no bytes (nothing to decode).
GPtr<GFile> BodyFile(const std::vector<UByte>& bytes, const char* name)
{
    if (bytes.empty())
        return GPtr<GFile>();
    return GPtr<GFile>::Adopt(new GMemoryFile(name, bytes.data(), static_cast<int>(bytes.size()), false));
}

// JPEG data that the decoder refused (cut, corrupt, or past the bounds of
// its size and work) leaves the bitmap empty; the user hears which one, and
// why.
void ReportUndecodedJpeg(GMvLoadProcess* p, UInt16 id, const GImage* image, const GString& failure)
{
    if (image)
        return;
    if (failure.IsEmpty())
        p->LogError("Error: GMvLoader - the JPEG data of bitmap %d cannot be decoded; the bitmap stays empty\n", id);
    else
        p->LogError("Error: GMvLoader - the JPEG data of bitmap %d cannot be decoded: %s; the bitmap stays empty\n", id,
                    failure.ToCStr());
}

// A JPEG whose frame header declares more pixels than the movie's bitmap
// budget has left is refused from that header, before the decoder spends
// time and memory on pixels that would be thrown away. Data without a
// readable header goes to the decoder, which says what is wrong with it.
bool JpegFitsTheBudget(GMvLoadProcess* p, UInt16 id, const std::vector<UByte>& jpeg, GImageBase::ImageFormat format)
{
    UInt32 width = 0, height = 0;
    if (jpeg.empty() || !GJPEG_ReadFrameSize(jpeg.data(), jpeg.size(), &width, &height))
        return true;
    const UInt64 bytes = static_cast<UInt64>(GImageBase::GetPitch(format, width)) * height;
    if (p->AdmitsImageBytes(bytes))
        return true;
    p->RefuseImage(id, bytes);
    return false;
}

}  // namespace

void GMv_JpegTablesLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvJpegSupport* jpeg = p->GetLoadStates()->GetJpegSupport();
    if (!jpeg) {
        p->LogError("Error: Jpeg System is not installed - can't load jpeg image data\n");
        return;
    }
    if (info.TagLength <= 0)
        return;
    std::vector<UByte> tables;
    p->ReadTagBody(&tables);
    // Kept as bytes: DefineBits joins them with its own data.
    p->SetJpegTablesData(tables);
}

void GMv_DefineBitsJpegLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    GMvJpegSupport* jpeg = p->GetLoadStates()->GetJpegSupport();
    GPtr<GImage> image;
    if (jpeg) {
        std::vector<UByte> data;
        p->ReadTagBody(&data);
        const std::vector<UByte>& tables = p->GetJpegTablesData();
        std::vector<UByte> joined;
        // Tables without their end marker, then the image without its start
        // marker: one complete stream. The tables, every DefineBits image's,
        // pay for the work of none of them.
        UPInt tablesLen = tables.size();
        if (tablesLen >= 2 && tables[tablesLen - 2] == 0xFF && tables[tablesLen - 1] == 0xD9)
            tablesLen -= 2;
        UPInt skip = 0;
        if (tablesLen && data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8)
            skip = 2;
        joined.insert(joined.end(), tables.begin(), tables.begin() + tablesLen);
        joined.insert(joined.end(), data.begin() + skip, data.end());
        if (JpegFitsTheBudget(p, id, joined, GImageBase::Image_RGB_888)) {
            GString failure;
            if (GPtr<GFile> file = BodyFile(joined, "DefineBits"))
                image = GPtr<GImage>::Adopt(jpeg->ReadImageAfterTables(file, tablesLen, &failure));
            ReportUndecodedJpeg(p, id, image, failure);
        }
    } else {
        p->LogError("Error: Jpeg System is not installed - can't load jpeg image data\n");
    }
    p->AddImageResource(id, image);
}

void GMv_DefineBitsJpeg2Loader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    p->LogParse("  GMv_DefineBitsJpeg2Loader: charid = %d pos = 0x%x\n", id, in->GetPosition());
    GMvJpegSupport* jpeg = p->GetLoadStates()->GetJpegSupport();
    GPtr<GImage> image;
    if (jpeg) {
        std::vector<UByte> data;
        p->ReadTagBody(&data);
        if (JpegFitsTheBudget(p, id, data, GImageBase::Image_RGB_888)) {
            GString failure;
            if (GPtr<GFile> file = BodyFile(data, "DefineBitsJPEG2"))
                image = GPtr<GImage>::Adopt(jpeg->ReadImageThroughInput(file, &failure));
            ReportUndecodedJpeg(p, id, image, failure);
        }
    } else {
        p->LogError("Error: Jpeg system is not installed - can't load jpeg image data\n");
    }
    p->AddImageResource(id, image);
}

void GMv_DefineBitsJpeg3Loader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    p->LogParse("  GMv_DefineBitsJpeg3Loader: charid = %d pos = 0x%x\n", id, in->GetPosition());
    UInt32 alphaOffset = in->ReadU32();
    GMvZlibSupport* zlib = p->GetLoadStates()->GetZlibSupport();
    GMvJpegSupport* jpeg = p->GetLoadStates()->GetJpegSupport();
    GPtr<GImage> image;
    if (!zlib) {
        p->LogError("Error: GMvZlibState is not set - can't load zipped image data\n");
    } else if (!jpeg) {
        p->LogError("Error: Jpeg System is not installed - can't load jpeg image data\n");
    } else {
        std::vector<UByte> body;
        p->ReadTagBody(&body);
        UPInt jpegLen = alphaOffset < body.size() ? alphaOffset : body.size();
        std::vector<UByte> jpegBytes(body.begin(), body.begin() + jpegLen);
        if (!JpegFitsTheBudget(p, id, jpegBytes, GImageBase::Image_ARGB_8888)) {
            p->AddImageResource(id, nullptr);
            return;
        }
        GPtr<GFile> file = BodyFile(jpegBytes, "DefineBitsJPEG3");
        GJPEGInput* input = (file && jpeg->GetSystem()) ? jpeg->GetSystem()->CreateInput(file) : nullptr;
        GString failure;
        if (input && input->ErrorOccurred()) {
            failure = input->GetErrorMessage();
            delete input;
            input = nullptr;
        }
        if (input)
            image = GPtr<GImage>::Adopt(jpeg->ReadImageRGBA(input, &failure));  // destroys the input
        ReportUndecodedJpeg(p, id, image, failure);
        // Alpha only for an image that decoded.
        if (image) {
            UInt64 pixels = static_cast<UInt64>(image->Width) * image->Height;
            std::vector<UByte> alpha(static_cast<UPInt>(pixels), 255);
            GMvStream alphaStream(body.data() + jpegLen, static_cast<UInt32>(body.size() - jpegLen), p->GetLog(),
                                  nullptr);
            zlib->InflateWrapper(&alphaStream, alpha.data(), static_cast<int>(alpha.size()));
            for (UInt32 y = 0; y < image->Height; ++y) {
                UByte* row = image->GetScanline(y);
                for (UInt32 x = 0; x < image->Width; ++x)
                    row[4 * x + 3] = alpha[static_cast<UPInt>(y) * image->Width + x];
            }
            GMv_AlphaFringeCorrection(image);
        }
    }
    p->AddImageResource(id, image);
}

void GMv_DefineBitsLosslessLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    UByte format = in->ReadU8();
    UInt16 w = in->ReadU16();
    UInt16 h = in->ReadU16();
    p->LogParse("  DefBitsLossless2: tagInfo.TagType = %d, id = %d, fmt = %d, w = %d, h = %d\n", info.TagType, id,
                format, w, h);
    GMvZlibSupport* zlib = p->GetLoadStates()->GetZlibSupport();
    if (!zlib) {
        p->LogError("Error: GMvZlibState is not set - can't load zipped image data\n");
        p->AddImageResource(id, nullptr);
        return;
    }
    bool alpha = info.TagType == GMvTag_DefineBitsLossless2;
    unsigned colorCount = 0;
    if (format == 3)
        colorCount = static_cast<unsigned>(in->ReadU8()) + 1;

    if (format < 3 || format > 5) {
        // No pixel layout to decode: allocating the image would only spend
        // width x height bytes on nothing.
        p->LogError("Error: GMvLoader - bitmap %d has the unknown format %d; not loaded\n", id, format);
        p->AddImageResource(id, nullptr);
        return;
    }
    UInt64 needed = 0;
    UInt32 rowBytes = 0;
    unsigned entry = alpha ? 4 : 3;
    if (format == 3) {
        rowBytes = (static_cast<UInt32>(w) + 3) & ~3u;
        needed = static_cast<UInt64>(colorCount) * entry + static_cast<UInt64>(h) * rowBytes;
    } else if (format == 4) {
        rowBytes = (2u * w + 3) & ~3u;
        needed = static_cast<UInt64>(h) * rowBytes;
    } else {
        rowBytes = 4u * w;
        needed = static_cast<UInt64>(h) * rowBytes;
    }
    // The compressed bytes that really are there (a tag may claim more).
    std::vector<UByte> compressedData;
    p->ReadTagBody(&compressedData);
    unsigned compressed = static_cast<unsigned>(compressedData.size());
    if (!PlausibleInflatedSize(needed, compressed)) {
        p->LogError("Error: GMvLoader - bitmap %d of %dx%d cannot come from %u bytes of data; not loaded\n", id, w, h,
                    compressed);
        p->AddImageResource(id, nullptr);
        return;
    }
    const GImageBase::ImageFormat imageFormat = alpha ? GImageBase::Image_ARGB_8888 : GImageBase::Image_RGB_888;
    const UInt64 imageBytes = static_cast<UInt64>(GImageBase::GetPitch(imageFormat, w)) * h;
    if (!p->AdmitsImageBytes(imageBytes)) {
        p->RefuseImage(id, imageBytes);
        p->AddImageResource(id, nullptr);
        return;
    }
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(imageFormat, w, h));
    if (!image) {
        // No pixels (an empty size) or no memory: the character exists without a picture.
        p->AddImageResource(id, nullptr);
        return;
    }
    if (needed && alpha && format == 5) {
        // Straight into the image (its pitch is 4 w), then ARGB -> RGBA.
        GMvStream pixels(compressedData.data(), compressed, p->GetLog(), nullptr);
        zlib->InflateWrapper(&pixels, image->pData, static_cast<int>(needed));
        for (UInt32 y = 0; y < h; ++y) {
            UByte* row = image->GetScanline(y);
            for (UInt32 x = 0; x < w; ++x) {
                UByte* px = row + 4 * x;
                UByte a = px[0];
                px[0] = px[1];
                px[1] = px[2];
                px[2] = px[3];
                px[3] = a;
            }
        }
        GMv_AlphaFringeCorrection(image);
    } else if (needed) {
        // Short data leaves zeros (the buffer starts cleared).
        std::vector<UByte> buffer(static_cast<UPInt>(needed), 0);
        GMvStream pixels(compressedData.data(), compressed, p->GetLog(), nullptr);
        zlib->InflateWrapper(&pixels, buffer.data(), static_cast<int>(buffer.size()));
        const UByte* table = buffer.data();
        for (UInt32 y = 0; y < h; ++y) {
            UByte* dst = image->GetScanline(y);
            if (format == 3) {
                const UByte* src = buffer.data() + colorCount * entry + static_cast<UPInt>(y) * rowBytes;
                for (UInt32 x = 0; x < w; ++x) {
                    unsigned index = src[x];
                    if (index >= colorCount)
                        index = colorCount - 1;  // an index past the table takes its last colour
                    std::memcpy(dst + x * entry, table + index * entry, entry);
                }
            } else if (format == 4) {
                const UByte* src = buffer.data() + static_cast<UPInt>(y) * rowBytes;
                for (UInt32 x = 0; x < w; ++x) {
                    unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
                    dst[x * entry + 0] = static_cast<UByte>((v >> 7) & 0xF8);
                    dst[x * entry + 1] = static_cast<UByte>((v >> 2) & 0xF8);
                    dst[x * entry + 2] = static_cast<UByte>((v << 3) & 0xF8);
                    if (alpha)
                        dst[x * entry + 3] = 255;
                }
            } else {
                const UByte* src = buffer.data() + static_cast<UPInt>(y) * rowBytes;
                for (UInt32 x = 0; x < w; ++x) {
                    const UByte* s = src + 4 * x;
                    if (alpha) {
                        dst[4 * x + 0] = s[1];
                        dst[4 * x + 1] = s[2];
                        dst[4 * x + 2] = s[3];
                        dst[4 * x + 3] = s[0];
                    } else {
                        dst[3 * x + 0] = s[1];
                        dst[3 * x + 1] = s[2];
                        dst[3 * x + 2] = s[3];
                    }
                }
            }
        }
        if (alpha && format == 5)
            GMv_AlphaFringeCorrection(image);
    }
    p->AddImageResource(id, image);
}
