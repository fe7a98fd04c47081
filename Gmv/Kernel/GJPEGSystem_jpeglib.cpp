// libjpeg implementation of the JPEG codec interfaces: the decoder is the
// game's one decoding of JPEG pictures under their bounds, read from the
// movie's file or from memory; the encoder is libjpeg's own.
#include "Gmv/Kernel/GFile.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GJPEG.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GStd.h"

#include "Platform/Pictures/JpegDecoder.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

namespace {

// Error manager whose fatal exit jumps back to the operation that called libjpeg.
struct RecoveringErrorMgr
{
    jpeg_error_mgr Pub;
    jmp_buf Recovery;
    char Message[JMSG_LENGTH_MAX > 200 ? JMSG_LENGTH_MAX : 200];
};

void ErrorExit(j_common_ptr cinfo)
{
    RecoveringErrorMgr* err = reinterpret_cast<RecoveringErrorMgr*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->Message);
    longjmp(err->Recovery, 1);
}

// Warnings (corrupt data, premature end) are not fatal and not printed.
void OutputMessage(j_common_ptr) {}

void InitErrorMgr(RecoveringErrorMgr* err)
{
    jpeg_std_error(&err->Pub);
    err->Pub.error_exit = &ErrorExit;
    err->Pub.output_message = &OutputMessage;
    err->Message[0] = 0;
}

// ---- bytes of a GFile ----
class FileBytes : public qv::platform::JpegBytes
{
public:
    explicit FileBytes(GFile* file) : pFile(file) { pFile->AddRef(); }
    ~FileBytes() override { pFile->Release(); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    void start() override { StartOfFile = true; }
    Block next() override
    {
        const int n = pFile->Read(Buffer, (int)sizeof(Buffer));
        if (n <= 0)
            return {};
        if (StartOfFile && n > 3 && Buffer[0] == 0xFF && Buffer[1] == 0xD9 && Buffer[2] == 0xFF && Buffer[3] == 0xD8) {
            // Some movie JPEG data starts with an end code before the start code.
            Buffer[1] = 0xD8;
            Buffer[3] = 0xD9;
        }
        StartOfFile = false;
        return {Buffer, (size_t)n};
    }
    uint64_t skip(uint64_t count) override
    {
        uint64_t passed = 0;
        while (passed < count) {
            const uint64_t step = count - passed;
            const int got = pFile->SkipBytes(step > 0x40000000u ? 0x40000000 : (int)step);
            if (got <= 0)
                break;
            passed += (uint64_t)got;
        }
        return passed;
    }
    std::optional<uint64_t> bytesLeft() const override
    {
        const int left = pFile->BytesAvailable();
        return left < 0 ? std::nullopt : std::optional<uint64_t>((uint64_t)left);
    }

private:
    GFile* pFile;
    bool StartOfFile = true;
    JOCTET Buffer[4096];
};

// ---- bytes of a copied memory block ----
class MemoryBytes : public qv::platform::JpegBytes
{
public:
    MemoryBytes() = default;
    ~MemoryBytes() override { GMemory::Free(pData); }
    MemoryBytes(const MemoryBytes&) = delete;
    MemoryBytes& operator=(const MemoryBytes&) = delete;

    bool Copy(const UByte* data, UPInt size)
    {
        pData = static_cast<JOCTET*>(GMemory::Alloc(size ? size : 1));
        if (!pData)
            return false;
        if (size)
            std::memcpy(pData, data, size);
        Size = size;
        return true;
    }
    // All bytes at once; past them the stream ends.
    Block next() override
    {
        if (Given)
            return {};
        Given = true;
        return {pData, (size_t)Size};
    }
    uint64_t skip(uint64_t) override { return 0; }
    std::optional<uint64_t> bytesLeft() const override { return Given ? 0 : (uint64_t)Size; }

private:
    JOCTET* pData = nullptr;
    UPInt Size = 0;
    bool Given = false;
};

// The decoder's own memory apart from the pixels: the coefficients of an
// 8192 x 8192 progressive picture of four channels at full resolution
// (CMYK or YCCK as print writers give it: 512 MiB), and 256 MiB beside them
// for its data, held whole for its scans, and the decoder's tables.
const UInt64 kMovieJpegDecoderBytes = 768ull << 20;

// The decoding and its bounds are the game's one for every JPEG
// (Platform/Pictures/JpegDecoder.h); the pictures' pixels may take as much
// as an image may hold, and the decoder's own memory (a progressive
// picture's coefficients) kMovieJpegDecoderBytes apart from them, with no
// bound on a side beyond libjpeg's own: an 8192 x 8192 progressive picture
// of full colour resolution (256 MiB of pixels, 384 MiB of coefficients;
// 512 MiB for four channels) is drawn.
const qv::platform::JpegLimits kMovieJpegLimits = {JPEG_MAX_DIMENSION, GImageBase::MaxDataSize,
                                                   kMovieJpegDecoderBytes};

class GJPEGInputImpl_jpeglib : public GJPEGInput
{
public:
    // Creates the decompressor over a file; tablesOnly reads the tables header.
    bool InitFile(GFile* file, bool tablesOnly, UPInt sharedBytes = 0)
    {
        File.emplace(file);
        qv::platform::JpegLimits limits = kMovieJpegLimits;
        limits.sharedBytes = sharedBytes;
        Decoder.emplace(*File, limits);
        return Create(tablesOnly);
    }

    bool InitMemory(const UByte* data, UPInt size)
    {
        Memory.emplace();
        if (!Memory->Copy(data, size))
            return Fail("there is no memory for its tables");
        Decoder.emplace(*Memory, kMovieJpegLimits);
        return Create(true);
    }

    ~GJPEGInputImpl_jpeglib() override
    {
        FinishImage();
        GMemory::Free(pRow);
    }

    void DiscardPartialBuffer() override
    {
        if (File && Decoder)
            Decoder->dropBuffered();
    }

    bool StartImage() override
    {
        jpeg_decompress_struct* record = Usable();
        if (!record)
            return false;
        if (Started)
            return true; // already decoding (CreateInput starts the image itself)
        if (!HeaderRead) {
            // A tables-only (or empty SOI/EOI) prefix may precede the image, as in
            // movie data that starts FF D9 FF D8: read on to the image header.
            qv::platform::JpegDecoder::Header header = qv::platform::JpegDecoder::Header::TablesOnly;
            for (int tries = 0; tries < 4 && header == qv::platform::JpegDecoder::Header::TablesOnly; ++tries)
                header = Decoder->readHeader(false);
            if (header == qv::platform::JpegDecoder::Header::TablesOnly)
                return Fail("the JPEG decoder stops: its data holds tables and no image");
            if (header != qv::platform::JpegDecoder::Header::Image)
                return false;
        }
        HeaderRead = false; // the next image reads its own header
        switch (record->jpeg_color_space) {
        case JCS_GRAYSCALE: record->out_color_space = JCS_GRAYSCALE; break;
        case JCS_CMYK:
        case JCS_YCCK: record->out_color_space = JCS_CMYK; break;
        default: record->out_color_space = JCS_RGB; break;
        }
        // The pixels are taken as four bytes each, whichever image the
        // caller makes of the rows.
        if (!Decoder->start((UInt64)record->image_width * record->image_height * 4))
            return false;
        Started = true;
        if (record->output_components != 3) {
            GMemory::Free(pRow);
            pRow = static_cast<JSAMPLE*>(GMemory::Alloc((UPInt)record->output_width * (UPInt)record->output_components));
            if (!pRow)
                return Fail("there is no memory for its rows");
        }
        return true;
    }

    bool StartRawImage() override
    {
        if (!Usable())
            return false;
        if (Decoder->readHeader(true) != qv::platform::JpegDecoder::Header::Image)
            return false;
        Started = true;
        return true;
    }

    bool FinishImage() override
    {
        if (!Usable())
            return false;
        if (!Started)
            return true;
        // Abort rather than finish: a caller may stop before the last line.
        Started = false;
        return Decoder->finish();
    }

    int GetHeight() const override { return Record() ? (int)Record()->output_height : 0; }
    int GetWidth() const override { return Record() ? (int)Record()->output_width : 0; }

    bool ReadScanline(unsigned char* rgbRow) override
    {
        const jpeg_decompress_struct* record = Usable();
        if (!record || !Started || !rgbRow)
            return false;
        if (record->output_scanline >= record->output_height)
            return false;
        const int components = record->output_components;
        const JDIMENSION width = record->output_width;
        const bool inverted = record->saw_Adobe_marker;
        if (!Decoder->readRow(components == 3 ? rgbRow : pRow))
            return false;
        if (components == 1) {
            for (JDIMENSION x = width; x-- > 0;)
                rgbRow[x * 3] = rgbRow[x * 3 + 1] = rgbRow[x * 3 + 2] = pRow[x];
        } else if (components == 4) {
            // Adobe files store CMYK inverted; others store it plainly.
            for (JDIMENSION x = 0; x < width; ++x) {
                const JSAMPLE* p = pRow + x * 4;
                unsigned c = p[0], m = p[1], y = p[2], k = p[3];
                if (!inverted) {
                    c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
                }
                rgbRow[x * 3] = (unsigned char)((c * k + 127) / 255);
                rgbRow[x * 3 + 1] = (unsigned char)((m * k + 127) / 255);
                rgbRow[x * 3 + 2] = (unsigned char)((y * k + 127) / 255);
            }
        }
        return true;
    }

    bool ReadRawData(void** coefficients) override
    {
        if (!Usable() || !Started || !coefficients)
            return false;
        jvirt_barray_ptr* arrays = nullptr;
        const bool read = Decoder->readCoefficients(&arrays);
        *coefficients = arrays;
        return read;
    }

    jpeg_decompress_struct* GetDecompressStruct() override { return Usable(); }
    bool ErrorOccurred() const override { return Error || !Decoder || Decoder->failed(); }
    const char* GetErrorMessage() const override
    {
        return Message[0] || !Decoder ? Message : Decoder->failure();
    }

private:
    bool Create(bool tablesOnly)
    {
        if (Decoder->failed())
            return false;
        if (tablesOnly) {
            const qv::platform::JpegDecoder::Header header = Decoder->readHeader(false);
            if (header == qv::platform::JpegDecoder::Header::Failed)
                return false;
            // A full header here means the stream carried an image as well.
            HeaderRead = header == qv::platform::JpegDecoder::Header::Image;
        }
        return true;
    }

    // The record while the input can still decode.
    jpeg_decompress_struct* Usable() { return Error || !Decoder ? nullptr : Decoder->record(); }
    const jpeg_decompress_struct* Record() const { return Error || !Decoder ? nullptr : Decoder->record(); }

    // A failure of this input's own: the decoder is not used again.
    bool Fail(const char* message)
    {
        G_sprintf(Message, sizeof(Message), "%s", message);
        Error = true;
        Started = false;
        return false;
    }

    std::optional<FileBytes> File;
    std::optional<MemoryBytes> Memory;
    // Declared after the bytes it reads, so that it goes first.
    std::optional<qv::platform::JpegDecoder> Decoder;
    JSAMPLE* pRow = nullptr;
    bool Started = false;
    bool HeaderRead = false;
    bool Error = false;
    char Message[128] = "";
};

// ---- destination over a GFile ----
struct FileDestination
{
    jpeg_destination_mgr Pub;
    GFile* pFile;
    JOCTET Buffer[4096];
};

void DestInit(j_compress_ptr cinfo)
{
    FileDestination* d = reinterpret_cast<FileDestination*>(cinfo->dest);
    d->Pub.next_output_byte = d->Buffer;
    d->Pub.free_in_buffer = sizeof(d->Buffer);
}

boolean DestEmpty(j_compress_ptr cinfo)
{
    FileDestination* d = reinterpret_cast<FileDestination*>(cinfo->dest);
    int n = d->pFile->Write(d->Buffer, (int)sizeof(d->Buffer));
    d->Pub.next_output_byte = d->Buffer;
    d->Pub.free_in_buffer = sizeof(d->Buffer);
    return n == (int)sizeof(d->Buffer);
}

void DestTerm(j_compress_ptr cinfo)
{
    FileDestination* d = reinterpret_cast<FileDestination*>(cinfo->dest);
    int pending = (int)(sizeof(d->Buffer) - d->Pub.free_in_buffer);
    if (pending > 0)
        d->pFile->Write(d->Buffer, pending);
    d->Pub.next_output_byte = d->Buffer;
    d->Pub.free_in_buffer = sizeof(d->Buffer);
}

class GJPEGOutputImpl_jpeglib : public GJPEGOutput
{
public:
    GJPEGOutputImpl_jpeglib() { std::memset(&CInfo, 0, sizeof(CInfo)); }

    bool Init(GFile* file, bool start, int width, int height, int quality)
    {
        void* mem = GMemory::Alloc(sizeof(FileDestination));
        if (!mem)
            return SetFailed();
        pDest = new (mem) FileDestination;
        pDest->pFile = file;
        file->AddRef();
        pDest->Pub.init_destination = &DestInit;
        pDest->Pub.empty_output_buffer = &DestEmpty;
        pDest->Pub.term_destination = &DestTerm;
        InitErrorMgr(&Err);
        CInfo.err = &Err.Pub;
        if (setjmp(Err.Recovery))
            return OnFatal();
        jpeg_create_compress(&CInfo);
        Created = true;
        CInfo.dest = &pDest->Pub;
        if (start) {
            CInfo.image_width = (JDIMENSION)width;
            CInfo.image_height = (JDIMENSION)height;
            CInfo.input_components = 3;
            CInfo.in_color_space = JCS_RGB;
            jpeg_set_defaults(&CInfo);
            jpeg_set_quality(&CInfo, quality, TRUE);
            jpeg_start_compress(&CInfo, TRUE);
            Started = true;
        }
        return true;
    }

    ~GJPEGOutputImpl_jpeglib() override
    {
        if (Created && !Error) {
            if (!setjmp(Err.Recovery)) {
                if (Started && CInfo.next_scanline >= CInfo.image_height)
                    jpeg_finish_compress(&CInfo);
            }
        }
        if (Created)
            jpeg_destroy_compress(&CInfo);
        if (pDest) {
            pDest->pFile->Release();
            GMemory::Free(pDest);
        }
    }

    int WriteScanline(const unsigned char* rgbRow) override
    {
        if (Error || !Started || !rgbRow)
            return 0;
        if (setjmp(Err.Recovery))
            return OnFatal() ? 1 : 0;
        JSAMPROW row = const_cast<JSAMPROW>(rgbRow);
        return (int)jpeg_write_scanlines(&CInfo, &row, 1);
    }

    bool WriteRawData(void* coefficients) override
    {
        if (Error || !Created || !coefficients)
            return false;
        if (setjmp(Err.Recovery))
            return OnFatal();
        jpeg_write_coefficients(&CInfo, static_cast<jvirt_barray_ptr*>(coefficients));
        Started = true;
        return true;
    }

    bool CopyCriticalParameters(jpeg_decompress_struct* source) override
    {
        if (Error || !Created || !source)
            return false;
        if (setjmp(Err.Recovery))
            return OnFatal();
        jpeg_copy_critical_parameters(source, &CInfo);
        return true;
    }

    jpeg_compress_struct* GetCompressStruct() override { return Created ? &CInfo : nullptr; }
    bool ErrorOccurred() const override { return Error; }

private:
    bool SetFailed()
    {
        Error = true;
        return false;
    }
    bool OnFatal()
    {
        if (Created) {
            jpeg_destroy_compress(&CInfo);
            Created = false;
        }
        Started = false;
        Error = true;
        return false;
    }

    jpeg_compress_struct CInfo;
    RecoveringErrorMgr Err;
    FileDestination* pDest = nullptr;
    bool Created = false;
    bool Started = false;
    bool Error = false;
};

class GJPEGSystem_jpeglib : public GJPEGSystem
{
public:
    GJPEGInput* CreateInput(GFile* file) override { return CreateInputAfterTables(file, 0); }
    GJPEGInput* CreateInputAfterTables(GFile* file, UPInt tableBytes) override
    {
        if (!file || !file->IsValid())
            return nullptr;
        GJPEGInputImpl_jpeglib* input = new GJPEGInputImpl_jpeglib;
        if (input && input->InitFile(file, false, tableBytes))
            input->StartImage();
        return input;
    }
    GJPEGInput* CreateInputHeaderOnly(const UByte* data, UPInt size) override
    {
        if (!data && size)
            return nullptr;
        GJPEGInputImpl_jpeglib* input = new GJPEGInputImpl_jpeglib;
        if (input)
            input->InitMemory(data, size);
        return input;
    }
    GJPEGInput* CreateInputHeaderOnly(GFile* file) override
    {
        if (!file || !file->IsValid())
            return nullptr;
        GJPEGInputImpl_jpeglib* input = new GJPEGInputImpl_jpeglib;
        if (input)
            input->InitFile(file, true);
        return input;
    }
    GJPEGOutput* CreateOutput(GFile* file) override
    {
        if (!file || !file->IsWritable())
            return nullptr;
        GJPEGOutputImpl_jpeglib* output = new GJPEGOutputImpl_jpeglib;
        if (output)
            output->Init(file, false, 0, 0, 0);
        return output;
    }
    GJPEGOutput* CreateOutput(GFile* file, int width, int height, int quality) override
    {
        if (!file || !file->IsWritable() || width <= 0 || height <= 0)
            return nullptr;
        GJPEGOutputImpl_jpeglib* output = new GJPEGOutputImpl_jpeglib;
        if (output)
            output->Init(file, true, width, height, quality);
        return output;
    }
};

} // namespace

GJPEGSystem* GJPEGSystem::CreateDefaultSystem()
{
    return new GJPEGSystem_jpeglib;
}
