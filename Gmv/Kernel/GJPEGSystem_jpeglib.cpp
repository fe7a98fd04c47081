// libjpeg implementation of the JPEG codec interfaces.
#include "Gmv/Kernel/GFile.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GJPEG.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GStd.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <jpeglib.h>
}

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

// ---- source over a GFile ----
struct FileSource
{
    jpeg_source_mgr Pub;
    GFile* pFile;
    bool StartOfFile;
    bool AtEnd;  // the file is exhausted; the buffer holds the end code
    JOCTET Buffer[4096];
};

void FileInitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<FileSource*>(cinfo->src)->StartOfFile = true;
}

boolean FileFillInputBuffer(j_decompress_ptr cinfo)
{
    FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
    int n = src->pFile->Read(src->Buffer, (int)sizeof(src->Buffer));
    if (n <= 0) {
        if (src->StartOfFile)
            return FALSE; // nothing at all: no data available
        // Truncated data: an end-of-image code lets libjpeg finish cleanly.
        src->Buffer[0] = 0xFF;
        src->Buffer[1] = JPEG_EOI;
        n = 2;
        src->AtEnd = true;
    }
    if (src->StartOfFile && n > 3 && src->Buffer[0] == 0xFF && src->Buffer[1] == 0xD9 &&
        src->Buffer[2] == 0xFF && src->Buffer[3] == 0xD8) {
        // Some movie JPEG data starts with an end code before the start code.
        src->Buffer[1] = 0xD8;
        src->Buffer[3] = 0xD9;
    }
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = (size_t)n;
    src->StartOfFile = false;
    return TRUE;
}

void FileSkipInputData(j_decompress_ptr cinfo, long count)
{
    FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > (long)src->Pub.bytes_in_buffer) {
        count -= (long)src->Pub.bytes_in_buffer;
        // A skip past the end of the file stops at the end code (counting
        // down a huge skip two bytes at a time would never end).
        if (!FileFillInputBuffer(cinfo) || src->AtEnd)
            return;
    }
    src->Pub.next_input_byte += count;
    src->Pub.bytes_in_buffer -= (size_t)count;
}

void TermSource(j_decompress_ptr) {}

// ---- source over a copied memory block ----
struct MemorySource
{
    jpeg_source_mgr Pub;
    JOCTET* pData;
    UPInt Size;
    JOCTET Eoi[2];
};

void MemoryInitSource(j_decompress_ptr) {}

boolean MemoryFillInputBuffer(j_decompress_ptr cinfo)
{
    // All bytes were handed out at once; past them the stream ends.
    MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
    src->Eoi[0] = 0xFF;
    src->Eoi[1] = JPEG_EOI;
    src->Pub.next_input_byte = src->Eoi;
    src->Pub.bytes_in_buffer = 2;
    return TRUE;
}

void MemorySkipInputData(j_decompress_ptr cinfo, long count)
{
    MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
    if (count <= 0)
        return;
    if ((size_t)count > src->Pub.bytes_in_buffer)
        MemoryFillInputBuffer(cinfo);
    else {
        src->Pub.next_input_byte += count;
        src->Pub.bytes_in_buffer -= (size_t)count;
    }
}

class GJPEGInputImpl_jpeglib : public GJPEGInput
{
public:
    enum SourceKind { FromFile, FromMemory };

    GJPEGInputImpl_jpeglib() { std::memset(&CInfo, 0, sizeof(CInfo)); }

    // Creates the decompressor over a file; tablesOnly reads the tables header.
    bool InitFile(GFile* file, bool tablesOnly)
    {
        void* mem = GMemory::Alloc(sizeof(FileSource));
        if (!mem)
            return SetFailed();
        FileSource* src = new (mem) FileSource;
        src->pFile = file;
        file->AddRef();
        src->StartOfFile = true;
        src->AtEnd = false;
        src->Pub.init_source = &FileInitSource;
        src->Pub.fill_input_buffer = &FileFillInputBuffer;
        src->Pub.skip_input_data = &FileSkipInputData;
        src->Pub.resync_to_restart = &jpeg_resync_to_restart;
        src->Pub.term_source = &TermSource;
        src->Pub.bytes_in_buffer = 0;
        src->Pub.next_input_byte = nullptr;
        pFileSource = src;
        return Create(&src->Pub, tablesOnly);
    }

    bool InitMemory(const UByte* data, UPInt size)
    {
        void* mem = GMemory::Alloc(sizeof(MemorySource));
        if (!mem)
            return SetFailed();
        MemorySource* src = new (mem) MemorySource;
        pMemorySource = src;
        src->pData = static_cast<JOCTET*>(GMemory::Alloc(size ? size : 1));
        if (!src->pData)
            return SetFailed();
        if (size)
            std::memcpy(src->pData, data, size);
        src->Size = size;
        src->Pub.init_source = &MemoryInitSource;
        src->Pub.fill_input_buffer = &MemoryFillInputBuffer;
        src->Pub.skip_input_data = &MemorySkipInputData;
        src->Pub.resync_to_restart = &jpeg_resync_to_restart;
        src->Pub.term_source = &TermSource;
        src->Pub.next_input_byte = src->pData;
        src->Pub.bytes_in_buffer = size;
        return Create(&src->Pub, true);
    }

    ~GJPEGInputImpl_jpeglib() override
    {
        FinishImage();
        DestroyRecord();
        if (pFileSource) {
            pFileSource->pFile->Release();
            GMemory::Free(pFileSource);
        }
        if (pMemorySource) {
            GMemory::Free(pMemorySource->pData);
            GMemory::Free(pMemorySource);
        }
        GMemory::Free(pRow);
    }

    // Coded bytes not yet read by libjpeg; -1 when the file cannot tell.
    SInt64 DataLeft() const
    {
        const jpeg_source_mgr* src = CInfo.src;
        if (!src)
            return -1;
        SInt64 left = (SInt64)src->bytes_in_buffer;
        if (pFileSource) {
            int inFile = pFileSource->pFile->BytesAvailable();
            if (inFile < 0)
                return -1;
            left += inFile;
        }
        return left;
    }

    void DiscardPartialBuffer() override
    {
        jpeg_source_mgr* src = pFileSource ? &pFileSource->Pub : pMemorySource ? &pMemorySource->Pub : nullptr;
        if (src && pFileSource) {
            src->bytes_in_buffer = 0;
            src->next_input_byte = nullptr;
        }
    }

    bool StartImage() override
    {
        if (Error || !Created)
            return false;
        if (Started)
            return true; // already decoding (CreateInput starts the image itself)
        if (setjmp(Err.Recovery))
            return OnFatal();
        if (!HeaderRead) {
            // A tables-only (or empty SOI/EOI) prefix may precede the image, as in
            // movie data that starts FF D9 FF D8: read on to the image header.
            int r = JPEG_HEADER_TABLES_ONLY;
            for (int tries = 0; tries < 4 && r == JPEG_HEADER_TABLES_ONLY; ++tries)
                r = jpeg_read_header(&CInfo, FALSE);
            if (r != JPEG_HEADER_OK)
                return FailNow();
        }
        HeaderRead = false; // the next image reads its own header
        // No image the player could hold is larger than this; refuse before
        // libjpeg allocates its buffers for the declared size.
        if ((UInt64)CInfo.image_width * CInfo.image_height * 4 > GImageBase::MaxDataSize)
            return FailNow();
        // Every 8 x 8 block costs the coded data at least one bit. Truncated
        // data is finished with an end code, so without this a header of a
        // few bytes could make the decoder fill a huge image from nothing.
        UInt64 blocks = ((UInt64)CInfo.image_width + 7) / 8 * (((UInt64)CInfo.image_height + 7) / 8);
        SInt64 left = DataLeft();
        if (left >= 0 && blocks > (UInt64)left * 8 + 4096)
            return FailNow();
        switch (CInfo.jpeg_color_space) {
        case JCS_GRAYSCALE: CInfo.out_color_space = JCS_GRAYSCALE; break;
        case JCS_CMYK:
        case JCS_YCCK: CInfo.out_color_space = JCS_CMYK; break;
        default:
            if (CInfo.num_components != 3)
                return FailNow();
            CInfo.out_color_space = JCS_RGB;
            break;
        }
        jpeg_start_decompress(&CInfo);
        Started = true;
        int expected = CInfo.out_color_space == JCS_GRAYSCALE ? 1 : CInfo.out_color_space == JCS_CMYK ? 4 : 3;
        if (CInfo.output_components != expected)
            return FailNow();
        if (expected != 3) {
            UInt64 bytes = (UInt64)CInfo.output_width * (UInt64)expected;
            GMemory::Free(pRow);
            pRow = static_cast<JSAMPLE*>(GMemory::Alloc((UPInt)bytes));
            if (!pRow)
                return FailNow();
        }
        return true;
    }

    bool StartRawImage() override
    {
        if (Error || !Created)
            return false;
        if (setjmp(Err.Recovery))
            return OnFatal();
        if (jpeg_read_header(&CInfo, TRUE) != JPEG_HEADER_OK)
            return FailNow();
        Started = true;
        return true;
    }

    bool FinishImage() override
    {
        if (Error || !Created)
            return false;
        if (setjmp(Err.Recovery))
            return OnFatal();
        if (Started) {
            // Abort rather than finish: a caller may stop before the last line.
            jpeg_abort_decompress(&CInfo);
            Started = false;
        }
        return true;
    }

    int GetHeight() const override { return Created ? (int)CInfo.output_height : 0; }
    int GetWidth() const override { return Created ? (int)CInfo.output_width : 0; }

    bool ReadScanline(unsigned char* rgbRow) override
    {
        if (Error || !Created || !Started || !rgbRow)
            return false;
        if (setjmp(Err.Recovery))
            return OnFatal();
        if (CInfo.output_scanline >= CInfo.output_height)
            return false;
        JSAMPROW row = CInfo.output_components == 3 ? rgbRow : pRow;
        if (jpeg_read_scanlines(&CInfo, &row, 1) != 1)
            return false;
        if (CInfo.output_components == 1) {
            for (JDIMENSION x = CInfo.output_width; x-- > 0;)
                rgbRow[x * 3] = rgbRow[x * 3 + 1] = rgbRow[x * 3 + 2] = pRow[x];
        } else if (CInfo.output_components == 4) {
            // Adobe files store CMYK inverted; others store it plainly.
            bool inverted = CInfo.saw_Adobe_marker;
            for (JDIMENSION x = 0; x < CInfo.output_width; ++x) {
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
        if (Error || !Created || !Started || !coefficients)
            return false;
        if (setjmp(Err.Recovery))
            return OnFatal();
        *coefficients = jpeg_read_coefficients(&CInfo);
        return *coefficients != nullptr;
    }

    jpeg_decompress_struct* GetDecompressStruct() override { return Created ? &CInfo : nullptr; }
    bool ErrorOccurred() const override { return Error; }
    const char* GetErrorMessage() const override { return Err.Message; }

private:
    bool Create(jpeg_source_mgr* src, bool tablesOnly)
    {
        InitErrorMgr(&Err);
        CInfo.err = &Err.Pub;
        if (setjmp(Err.Recovery))
            return OnFatal();
        jpeg_create_decompress(&CInfo);
        Created = true;
        // Progressive images keep all coefficients in memory; bound what a
        // corrupt header can make libjpeg allocate (it fails cleanly beyond).
        CInfo.mem->max_memory_to_use = (long)GImageBase::MaxDataSize;
        CInfo.src = src;
        if (tablesOnly) {
            int r = jpeg_read_header(&CInfo, FALSE);
            if (r != JPEG_HEADER_TABLES_ONLY && r != JPEG_HEADER_OK)
                return FailNow();
            // A full header here means the stream carried an image as well.
            HeaderRead = r == JPEG_HEADER_OK;
        }
        return true;
    }

    void DestroyRecord()
    {
        if (Created) {
            // libjpeg may itself fail while tearing down; do not jump back here.
            jpeg_destroy_decompress(&CInfo);
            Created = false;
        }
    }

    bool SetFailed()
    {
        Error = true;
        return false;
    }
    bool FailNow()
    {
        G_sprintf(Err.Message, sizeof(Err.Message), "unsupported JPEG layout");
        return OnFatal();
    }
    // Landing point of a fatal error: the record is destroyed and the input stays failed.
    bool OnFatal()
    {
        DestroyRecord();
        Started = false;
        Error = true;
        return false;
    }

    jpeg_decompress_struct CInfo;
    RecoveringErrorMgr Err;
    FileSource* pFileSource = nullptr;
    MemorySource* pMemorySource = nullptr;
    JSAMPLE* pRow = nullptr;
    bool Created = false;
    bool Started = false;
    bool HeaderRead = false;
    bool Error = false;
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
    GJPEGInput* CreateInput(GFile* file) override
    {
        if (!file || !file->IsValid())
            return nullptr;
        GJPEGInputImpl_jpeglib* input = new GJPEGInputImpl_jpeglib;
        if (input && input->InitFile(file, false))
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
