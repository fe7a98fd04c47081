/*
 * Buffers an inner file through one 32-byte-aligned block that serves either as read-ahead or as
 * pending writes, depending on BufferMode. In read mode the block holds the inner bytes from
 * FilePos - DataSize up to FilePos, and Pos is the next one to hand out; in write mode Pos counts
 * the bytes not yet written. FlushBuffer empties the block by writing pending bytes or seeking the
 * inner file back over unread ones. Mode changes, seeks, resizing and destruction call it first,
 * so the inner position matches the logical one. Transfers larger than DirectThreshold bypass the
 * block.
 */
#include "Gmv/Kernel/GBufferedFile.h"
#include "Gmv/Kernel/GMemory.h"

#include <cstring>

GBufferedFile::GBufferedFile() : GDelegatedFile() {}

GBufferedFile::GBufferedFile(GFile* inner) : GDelegatedFile(inner)
{
    // If this allocation fails, SetBufferMode refuses every change, so reads and writes fall
    // through to the inner file unbuffered.
    pBuffer = static_cast<UByte*>(GMemory::AllocAligned(BufferSize, 32, 0));
    // FilePos mirrors the inner file's position as this wrapper has moved it.
    FilePos = pFile ? pFile->LTell() : 0;
}

GBufferedFile::~GBufferedFile()
{
    if (pFile)
        FlushBuffer();
    GMemory::FreeAligned(pBuffer);
}

bool GBufferedFile::SetBufferMode(BufferModeType mode)
{
    if (!pBuffer)
        return false;
    if (mode == BufferMode)
        return true;
    FlushBuffer();
    if (mode == WriteBuffer && !(pFile && pFile->IsWritable()))
        return false;
    BufferMode = mode;
    Pos = 0;
    DataSize = 0;
    return true;
}

void GBufferedFile::FlushBuffer()
{
    if (!pFile)
        return;
    if (BufferMode == ReadBuffer) {
        if (DataSize > Pos) {
            // Seeks the inner file back over the unread bytes so it sits at the logical position:
            // DataSize 4096 and Pos 1000 seek back 3096.
            SInt64 r = pFile->LSeek(-(SInt64)(DataSize - Pos), Seek_Cur);
            FilePos = r;
        }
        Pos = DataSize = 0;
    } else if (BufferMode == WriteBuffer) {
        int written = Pos ? pFile->Write(pBuffer, (int)Pos) : 0;
        if (written > 0)
            FilePos += written;
        Pos = DataSize = 0;
    }
}

void GBufferedFile::LoadBuffer()
{
    int n = pFile->Read(pBuffer, BufferSize);
    if (n < 0)
        n = 0;
    FilePos += n;
    DataSize = (unsigned)n;
    Pos = 0;
}

int GBufferedFile::Read(UByte* dst, int count)
{
    if (!pFile || count < 0 || !dst)
        return -1;
    if (BufferMode != ReadBuffer && !SetBufferMode(ReadBuffer)) {
        int r = pFile->Read(dst, count);
        if (r > 0)
            FilePos += r;
        return r;
    }
    int delivered = 0;
    unsigned unread = DataSize - Pos;
    unsigned take = unread < (unsigned)count ? unread : (unsigned)count;
    std::memcpy(dst, pBuffer + Pos, take);
    Pos += take;
    delivered += (int)take;
    int rest = count - (int)take;
    // The buffer is used up here. A large remainder is read straight into dst, and a small one
    // through a single refill, so a short inner read gives a short result. Example: 30 unread and
    // count 100 copy 30, refill, copy 70 and leave Pos at 70.
    if (rest > 0) {
        if (rest > DirectThreshold) {
            int r = pFile->Read(dst + delivered, rest);
            if (r > 0) {
                FilePos += r;
                delivered += r;
            }
            Pos = DataSize = 0;
        } else {
            LoadBuffer();
            unsigned more = DataSize < (unsigned)rest ? DataSize : (unsigned)rest;
            std::memcpy(dst + delivered, pBuffer, more);
            Pos = more;
            delivered += (int)more;
        }
    }
    return delivered;
}

int GBufferedFile::Write(const UByte* src, int count)
{
    if (!pFile || count < 0 || !src)
        return -1;
    if (BufferMode == WriteBuffer || SetBufferMode(WriteBuffer)) {
        // When the data does not fit, pending bytes go out first; large data is then written
        // directly, and small data starts the emptied buffer.
        if ((unsigned)(BufferSize - Pos) < (unsigned)count) {
            FlushBuffer();
            if (count > DirectThreshold) {
                int r = pFile->Write(src, count);
                if (r > 0)
                    FilePos += r;
                return r;
            }
        }
        std::memcpy(pBuffer + Pos, src, (size_t)count);
        Pos += (unsigned)count;
        return count;
    }
    int r = pFile->Write(src, count);
    if (r > 0)
        FilePos += r;
    return r;
}

SInt64 GBufferedFile::LTell()
{
    if (!pFile)
        return -1;
    // FilePos 8192, DataSize 4096 and Pos 100 give 4196.
    if (BufferMode == ReadBuffer)
        return FilePos - DataSize + Pos;
    SInt64 pos = pFile->LTell();
    if (pos == -1)
        return -1;
    // Buffered writes have not moved the inner file yet, so they are added to its position.
    return BufferMode == WriteBuffer ? pos + Pos : pos;
}

int GBufferedFile::Tell()
{
    SInt64 r = LTell();
    return r > 0x7FFFFFFF ? -1 : (int)r;
}

SInt64 GBufferedFile::LGetLength()
{
    if (!pFile)
        return -1;
    SInt64 length = pFile->LGetLength();
    if (length == -1)
        return -1;
    if (BufferMode == WriteBuffer) {
        SInt64 pos = pFile->LTell();
        if (pos == -1)
            return -1;
        // Pending writes can run past the inner file's end, so the length covers them: position
        // 100, Pos 50 and length 120 give 150.
        if (pos + Pos > length)
            length = pos + Pos;
    }
    return length;
}

int GBufferedFile::GetLength()
{
    SInt64 r = LGetLength();
    return r > 0x7FFFFFFF ? -1 : (int)r;
}

int GBufferedFile::SkipBytes(int count)
{
    if (!pFile)
        return -1;
    if (count < 0) {
        // Backwards: a seek from the logical position, as the unbuffered
        // files skip, so that buffering does not change what a skip does.
        // A target before the start is refused without moving.
        SInt64 from = LTell();
        SInt64 to = (from < 0 || from + count < 0) ? -1 : LSeek(count, Seek_Cur);
        return to < 0 ? -1 : (int)(to - from);
    }
    // Forward skips use up buffered read bytes first; in write mode the pending bytes go out
    // first, so the skip starts after them.
    int fromBuffer = 0;
    if (BufferMode == ReadBuffer) {
        unsigned unread = DataSize - Pos;
        fromBuffer = unread < (unsigned)count ? (int)unread : count;
        Pos += (unsigned)fromBuffer;
        count -= fromBuffer;
    } else if (BufferMode == WriteBuffer) {
        FlushBuffer();
    }
    if (count <= 0)
        return fromBuffer;
    int r = pFile->SkipBytes(count);
    if (r == -1)
        return fromBuffer ? fromBuffer : -1;
    FilePos += r;
    if (BufferMode == ReadBuffer)
        Pos = DataSize = 0; // the buffered bytes now lie behind the inner position
    return fromBuffer + r;
}

int GBufferedFile::BytesAvailable()
{
    if (!pFile)
        return 0;
    int n = pFile->BytesAvailable();
    if (BufferMode == ReadBuffer)
        return n + (int)(DataSize - Pos);
    if (BufferMode == WriteBuffer)
        return n > (int)Pos ? n - (int)Pos : 0;
    return n;
}

bool GBufferedFile::Flush()
{
    FlushBuffer();
    return pFile && pFile->Flush();
}

SInt64 GBufferedFile::LSeek(SInt64 offset, int origin)
{
    if (!pFile)
        return -1;
    if (BufferMode == ReadBuffer) {
        SInt64 bufferStart = FilePos - DataSize;
        if (origin == Seek_Cur) {
            SInt64 target = (SInt64)Pos + offset;
            // A target inside the buffered window only moves Pos and leaves the inner file alone.
            // Example: window 4096 to 8192 and Seek_Set 5000 give Pos 904. Seek_End always goes to
            // the inner file.
            if (target >= 0 && target < (SInt64)DataSize) {
                Pos = (unsigned)target;
                return bufferStart + Pos;
            }
        } else if (origin == Seek_Set) {
            if (offset >= bufferStart && offset < FilePos) {
                Pos = (unsigned)(offset - bufferStart);
                return offset;
            }
        }
    }
    // In read mode FlushBuffer moves the inner file back to the logical
    // position, so relative seeks stay relative to what the caller read.
    FlushBuffer();
    FilePos = pFile->LSeek(offset, origin);
    return FilePos;
}

int GBufferedFile::Seek(int offset, int origin)
{
    SInt64 r = LSeek(offset, origin);
    return r > 0x7FFFFFFF ? -1 : (int)r;
}

bool GBufferedFile::ChangeSize(int newSize)
{
    // Pending writes reach the inner file before its size changes.
    FlushBuffer();
    return pFile && pFile->ChangeSize(newSize);
}

bool GBufferedFile::Close()
{
    if (!pFile)
        return false;
    // Read-ahead is dropped without seeking back, and buffering is switched off. In write mode the
    // pending bytes are written first and the mode stays.
    if (BufferMode == ReadBuffer) {
        BufferMode = NoBuffer;
        Pos = DataSize = 0;
    } else if (BufferMode == WriteBuffer) {
        FlushBuffer();
    }
    return pFile->Close();
}
