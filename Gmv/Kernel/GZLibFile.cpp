/*
 * Inflates a zlib stream read from a source file on demand and presents the output as a seekable,
 * read-only GFile. Impl holds the inflater, 64-bit counts of the bytes produced and of the read
 * position, and a ring of the last HistorySize output bytes. Read serves bytes from the ring while
 * the position lags behind Produced, then inflates more. SetPosition moves within the ring,
 * restarts from the source's start position for targets farther back, or reads forward. The length
 * queries decode to the end and seek back.
 */
#include "Gmv/Kernel/GZLibFile.h"
#include "Gmv/Kernel/GMemory.h"

#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {
voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    // Computed in 64 bits so items * size cannot wrap; requests above 0xFFFF0000 bytes get null,
    // which zlib reports as a memory error.
    UInt64 bytes = (UInt64)items * size;
    return bytes > 0xFFFF0000u ? nullptr : GMemory::Alloc((UPInt)bytes);
}
void ZFree(voidpf, voidpf p) { GMemory::Free(p); }

const SInt64 ZIntRangeEnd = 0x7FFFFFFF;
const SInt64 ZNoLimit = std::numeric_limits<SInt64>::max();

// A position, length or count for the int operations: -1 past their range.
int ZIntOrError(SInt64 v)
{
    return v >= 0 && v <= ZIntRangeEnd ? int(v) : -1;
}
} // namespace

struct GZLibFile::Impl
{
    GPtr<GFile> Source;
    SInt64 StartPosition = 0;
    z_stream Stream;
    SInt64 Produced = 0;
    bool Ended = false;
    bool Error = false;
    SInt64 Position = 0;
    // HistoryWrite is the next ring slot to fill; HistoryFill counts the valid slots, at most
    // HistorySize.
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
    // A failed init keeps the file valid but in error, so Read returns 0 and seeks leave the
    // position alone.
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
    // Impl was placement-constructed in GMemory, so it is destroyed and freed by hand; the null
    // pImpl then makes the public calls report invalid, -1 or 0.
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
    return pImpl ? ZIntOrError(pImpl->Position) : -1;
}

SInt64 GZLibFile::LTell()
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
        // Within the history: at most HistorySize bytes behind.
        const int behind = int(z.Produced - z.Position);
        const int take = behind < count ? behind : count;
        for (int i = 0; i < take; ++i) {
            // Example: with HistoryWrite 10 and behind 3, bytes come from slots 7, 8 and 9, oldest
            // first; adding HistorySize keeps the unsigned index from going below zero.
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
        // Z_BUF_ERROR with no input left means zlib only needs more data, so the loop refills; any
        // other result but Z_OK is a stream error.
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
    z.Produced += produced;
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
    z.Ended = false;
    return z.Source->LSeek(z.StartPosition, Seek_Set) == z.StartPosition;
}

SInt64 GZLibFile::SetPosition(SInt64 target)
{
    Impl& z = *pImpl;
    // After a decompression error the stream stays where it failed: a way
    // back would rewind and serve the damaged data again as if it were good.
    if (z.Error)
        return z.Position;
    if (target < 0)
        return -1;
    if (target < z.Produced) {
        // Example: with 5000 produced and a full ring, target 4000 is served from history, while
        // target 3000 restarts and inflates those 3000 bytes again.
        if (z.Produced - target <= SInt64(z.HistoryFill)) {
            z.Position = target;
            return z.Position;
        }
        if (!Restart())
            return -1;
    }
    // Here target is at or past Produced, so a lagging position jumps to Produced and only new
    // bytes are inflated.
    if (target > z.Position)
        z.Position = z.Produced;
    UByte scratch[4096];
    while (z.Position < target) {
        const int want = int(std::min<SInt64>(target - z.Position, SInt64(sizeof(scratch))));
        // A 4 KiB scratch buffer carries the forward reading; at the stream's end or an error it
        // stops short, and the position reached is returned.
        if (Read(scratch, want) <= 0)
            break;
    }
    return z.Position;
}

SInt64 GZLibFile::DecodeToEnd(SInt64 limit)
{
    Impl& z = *pImpl;
    // Aims one byte past limit so that a longer stream shows: with limit 100, a 150-byte stream
    // stops at 101 and gives -1, while a 60-byte one gives 60. ZNoLimit is not incremented, as
    // that would overflow.
    SetPosition(std::max(z.Produced, limit < ZNoLimit ? limit + 1 : limit));
    return z.Position > limit ? -1 : z.Position;
}

SInt64 GZLibFile::MeasureLength(SInt64 limit)
{
    const SInt64 saved = pImpl->Position;
    const SInt64 length = DecodeToEnd(limit);
    if (pImpl->Error)
        return 0;
    SetPosition(saved);
    return length;
}

SInt64 GZLibFile::SeekTo(SInt64 offset, int origin, SInt64 maxResult)
{
    if (!pImpl)
        return -1;
    Impl& z = *pImpl;
    if (z.Error)
        return z.Position;
    const SInt64 saved = z.Position;
    SInt64 base = origin == Seek_Cur ? z.Position : 0;
    if (origin != Seek_Set && origin != Seek_Cur) {
        // The end is sought only as far as a result within range can come from it.
        base = DecodeToEnd(offset < 0 && maxResult < ZNoLimit ? maxResult - offset : maxResult);
        if (z.Error)
            return z.Position;
        if (base >= 0 && offset >= 0)
            return base;  // nothing lies past the end
    }
    const bool refused = base < 0 || (offset > 0 && base > ZNoLimit - offset) || base + offset < 0 ||
                         base + offset > maxResult;
    if (refused) {
        // A refused seek leaves the position as it was, even when the way to
        // the end has moved it.
        if (z.Position != saved)
            SetPosition(saved);
        return -1;
    }
    return SetPosition(base + offset);
}

SInt64 GZLibFile::LSeek(SInt64 offset, int origin)
{
    return SeekTo(offset, origin, ZNoLimit);
}

int GZLibFile::Seek(int offset, int origin)
{
    return ZIntOrError(SeekTo(offset, origin, ZIntRangeEnd));
}

int GZLibFile::GetLength()
{
    if (!pImpl || pImpl->Error)
        return 0;
    return ZIntOrError(MeasureLength(ZIntRangeEnd));
}

SInt64 GZLibFile::LGetLength()
{
    if (!pImpl || pImpl->Error)
        return 0;
    return MeasureLength(ZNoLimit);
}

int GZLibFile::BytesAvailable()
{
    if (!pImpl || pImpl->Error)
        return 0;
    const SInt64 saved = pImpl->Position;
    // Measures at most ZIntRangeEnd bytes beyond the position, capped so that saved + ZIntRangeEnd
    // cannot overflow.
    const SInt64 length = MeasureLength(saved < ZNoLimit - ZIntRangeEnd ? saved + ZIntRangeEnd : ZNoLimit);
    return pImpl->Error ? 0 : ZIntOrError(length < 0 ? -1 : length - saved);
}
