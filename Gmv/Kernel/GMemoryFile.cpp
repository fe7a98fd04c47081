/*
 * Serves reads, seeks and length queries from one in-memory block of bytes. The block is either a
 * private copy freed in the destructor or a block the caller owns. Position always stays between 0
 * and Size.
 */
#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Kernel/GMemory.h"

#include <cstring>

GMemoryFile::GMemoryFile(const char* path, const UByte* data, int size, bool copy)
{
    // The path is copied even when the data turns out to be invalid; a failed allocation leaves it
    // null.
    if (path) {
        UPInt n = std::strlen(path);
        pPath = static_cast<char*>(GMemory::Alloc(n + 1));
        if (pPath)
            std::memcpy(pPath, path, n + 1);
    }
    // A negative size, or a non-zero size with null data, leaves the file invalid. Size 0 with
    // null data gives a valid empty file.
    if (size < 0 || (size > 0 && !data))
        return;
    if (copy && size > 0) {
        pOwned = static_cast<UByte*>(GMemory::Alloc((UPInt)size));
        if (!pOwned)
            return;
        std::memcpy(pOwned, data, (size_t)size);
        pData = pOwned;
    } else {
        pData = data;
    }
    Size = size;
    Valid = true;
}

GMemoryFile::~GMemoryFile()
{
    GMemory::Free(pOwned);
    GMemory::Free(pPath);
}

int GMemoryFile::Read(UByte* buffer, int count)
{
    if (!Valid || count < 0 || !buffer)
        return -1;
    // The count is clamped to the bytes left: with Size 10 and Position 8, a read of 5 copies 2.
    int n = Size - Position < count ? Size - Position : count;
    if (n <= 0)
        return 0;   // also covers a file over an empty (null) block
    std::memcpy(buffer, pData + Position, (size_t)n);
    Position += n;
    return n;
}

int GMemoryFile::SkipBytes(int count)
{
    if (!Valid)
        return -1;
    int before = Position;
    // Returns the distance actually moved. A skip past the end stops at Size, and a skip before 0
    // leaves Position unchanged and returns 0.
    Seek(count, Seek_Cur);
    return Position - before;
}

SInt64 GMemoryFile::LSeek(SInt64 offset, int origin)
{
    if (!Valid)
        return -1;
    // Any origin other than Seek_Cur or Seek_End counts from 0. With Size 100 and Position 40,
    // LSeek(-50, Seek_Cur) fails without moving, and LSeek(200, Seek_Set) stops at 100.
    SInt64 base = origin == Seek_Cur ? Position : origin == Seek_End ? Size : 0;
    SInt64 target = base + offset;
    if (target < 0)
        return -1;
    Position = target > Size ? Size : (int)target;
    return Position;
}

int GMemoryFile::Seek(int offset, int origin)
{
    return (int)LSeek(offset, origin);
}

bool GMemoryFile::Close()
{
    if (!Valid)
        return false;
    Valid = false;
    return true;
}
