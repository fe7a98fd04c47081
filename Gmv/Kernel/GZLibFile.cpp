#include "Gmv/Kernel/GZLibFile.h"
#include "Gmv/Kernel/GMemory.h"

#include <zlib.h>
#include <cstring>
#include <new>

namespace {
voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    UInt64 bytes = (UInt64)items * size;
    return bytes > 0xFFFF0000u ? nullptr : GMemory::Alloc((UPInt)bytes);
}
void ZFree(voidpf, voidpf p) { GMemory::Free(p); }
} // namespace

struct GZLibFile::Impl
{
    GPtr<GFile> Source;
    SInt64 StartPosition = 0;
    z_stream Stream;
    int Produced = 0;
    bool Ended = false;
    bool Error = false;
    int Position = 0;
    UByte History[HistorySize];
    unsigned HistoryWrite = 0;
    unsigned HistoryFill = 0;
    UByte Input[InputBufferSize];
};

GZLibFile::GZLibFile(GFile* source)
{
    if (!source || !source->IsValid())
        return;
    void* mem = GMemory::Alloc(sizeof(Impl));
    if (!mem)
        return;
    pImpl = new (mem) Impl;
    pImpl->Source = source;
    pImpl->StartPosition = source->LTell();
    std::memset(&pImpl->Stream, 0, sizeof(pImpl->Stream));
    pImpl->Stream.zalloc = &ZAlloc;
    pImpl->Stream.zfree = &ZFree;
    if (inflateInit(&pImpl->Stream) != Z_OK)
        pImpl->Error = true;
}

GZLibFile::~GZLibFile()
{
    Shutdown(false);
}

bool GZLibFile::Shutdown(bool closeSource)
{
    if (!pImpl)
        return false;
    // Leave the source right behind the compressed data.
    if (pImpl->Stream.avail_in > 0 && pImpl->Source)
        pImpl->Source->LSeek(-(SInt64)pImpl->Stream.avail_in, Seek_Cur);
    bool ok = inflateEnd(&pImpl->Stream) == Z_OK;
    if (closeSource && pImpl->Source)
        pImpl->Source->Close();
    pImpl->~Impl();
    GMemory::Free(pImpl);
    pImpl = nullptr;
    return ok;
}

bool GZLibFile::Close()
{
    return Shutdown(true);
}

const char* GZLibFile::GetFilePath()
{
    return pImpl && pImpl->Source ? pImpl->Source->GetFilePath() : nullptr;
}

int GZLibFile::GetErrorCode()
{
    return pImpl && pImpl->Error ? 1 : 0;
}

int GZLibFile::Tell()
{
    return pImpl ? pImpl->Position : -1;
}

int GZLibFile::Read(UByte* dst, int count)
{
    if (!pImpl || count < 0 || !dst)
        return -1;
    Impl& z = *pImpl;
    int delivered = 0;
    if (z.Position < z.Produced) {
        int behind = z.Produced - z.Position;
        int take = behind < count ? behind : count;
        for (int i = 0; i < take; ++i) {
            unsigned index = (z.HistoryWrite + HistorySize - (unsigned)(behind - i)) % HistorySize;
            dst[i] = z.History[index];
        }
        z.Position += take;
        delivered = take;
        if (delivered == count)
            return delivered;
    }
    if (z.Ended || z.Error)
        return delivered;

    UByte* out = dst + delivered;
    unsigned wanted = (unsigned)(count - delivered);
    z.Stream.next_out = out;
    z.Stream.avail_out = wanted;
    while (z.Stream.avail_out > 0) {
        if (z.Stream.avail_in == 0) {
            int n = z.Source->Read(z.Input, InputBufferSize);
            if (n <= 0)
                break;
            z.Stream.next_in = z.Input;
            z.Stream.avail_in = (uInt)n;
        }
        int r = inflate(&z.Stream, Z_SYNC_FLUSH);
        if (r == Z_STREAM_END) {
            z.Ended = true;
            break;
        }
        if (r != Z_OK && !(r == Z_BUF_ERROR && z.Stream.avail_in == 0)) {
            z.Error = true;
            break;
        }
    }
    unsigned produced = wanted - z.Stream.avail_out;
    z.Stream.next_out = nullptr;
    // Keep the tail of what was produced for short backward seeks.
    if (produced >= HistorySize) {
        std::memcpy(z.History, out + produced - HistorySize, HistorySize);
        z.HistoryWrite = 0;
        z.HistoryFill = HistorySize;
    } else {
        for (unsigned i = 0; i < produced; ++i) {
            z.History[z.HistoryWrite] = out[i];
            z.HistoryWrite = (z.HistoryWrite + 1) % HistorySize;
        }
        z.HistoryFill = z.HistoryFill + produced > HistorySize ? HistorySize : z.HistoryFill + produced;
    }
    z.Produced += (int)produced;
    z.Position = z.Produced;
    return delivered + (int)produced;
}

bool GZLibFile::Restart()
{
    Impl& z = *pImpl;
    if (inflateReset(&z.Stream) != Z_OK) {
        z.Error = true;
        return false;
    }
    z.Stream.avail_in = 0;
    z.Stream.next_in = nullptr;
    z.Produced = z.Position = 0;
    z.HistoryFill = z.HistoryWrite = 0;
    z.Ended = z.Error = false;
    return z.Source->LSeek(z.StartPosition, Seek_Set) == z.StartPosition;
}

int GZLibFile::SetPosition(int target)
{
    Impl& z = *pImpl;
    if (target < 0)
        return -1;
    if (target < z.Produced) {
        if (z.Produced - target <= (int)z.HistoryFill) {
            z.Position = target;
            return z.Position;
        }
        if (!Restart())
            return -1;
    }
    if (target > z.Position)
        z.Position = z.Produced;
    UByte scratch[4096];
    while (z.Position < target) {
        int want = target - z.Position < (int)sizeof(scratch) ? target - z.Position : (int)sizeof(scratch);
        if (Read(scratch, want) <= 0)
            break;
    }
    return z.Position;
}

SInt64 GZLibFile::LSeek(SInt64 offset, int origin)
{
    if (offset > 0x7FFFFFFF || offset < -0x7FFFFFFFLL)
        return -1;
    return Seek((int)offset, origin);
}

int GZLibFile::Seek(int offset, int origin)
{
    if (!pImpl)
        return -1;
    // After a decompression error the stream stays where it failed: a seek
    // back would rewind and serve the damaged data again as if it were good.
    if (pImpl->Error)
        return pImpl->Position;
    SInt64 target;
    if (origin == Seek_Set) {
        target = offset;
    } else if (origin == Seek_Cur) {
        target = (SInt64)pImpl->Position + offset;
    } else {
        SetPosition(0x7FFFFFFF);
        if (offset == 0)
            return pImpl->Position;
        target = (SInt64)pImpl->Position + offset;
    }
    if (target < 0 || target > 0x7FFFFFFF)
        return -1;
    int r = SetPosition((int)target);
    return r < 0 ? -1 : pImpl->Position;
}

int GZLibFile::GetLength()
{
    if (!pImpl || pImpl->Error)
        return 0;
    int saved = pImpl->Position;
    Seek(0, Seek_End);
    // Damage met on the way to the end leaves the stream where it failed,
    // as Seek does: going back would rewind and clear the error.
    if (pImpl->Error)
        return 0;
    int length = pImpl->Position;
    SetPosition(saved);
    return length;
}

int GZLibFile::BytesAvailable()
{
    if (!pImpl || pImpl->Error)
        return 0;
    int saved = pImpl->Position;
    int length = GetLength();
    return pImpl->Error ? 0 : length - saved;
}
