/*
 * Reads little-endian integers from any file and copies between files in fixed chunks, all through
 * the virtual Read and Write.
 */
#include "Gmv/Kernel/GFile.h"

UInt16 GFile::ReadUInt16()
{
    // Zeroed first so unread bytes come back as 0.
    UByte b[2] = {0, 0};
    Read(b, 2);
    return (UInt16)(b[0] | (b[1] << 8));
}

UInt32 GFile::ReadUInt32()
{
    UByte b[4] = {0, 0, 0, 0};
    Read(b, 4);
    return (UInt32)b[0] | ((UInt32)b[1] << 8) | ((UInt32)b[2] << 16) | ((UInt32)b[3] << 24);
}

int GFile::CopyStream(GFile* dest, GFile* source, int count)
{
    if (count <= 0 || !source)
        return 0;
    UByte buffer[16384];
    int total = 0;
    while (count > 0) {
        int chunk = count < (int)sizeof(buffer) ? count : (int)sizeof(buffer);
        int read = source->Read(buffer, chunk);
        int written = read > 0 ? dest->Write(buffer, read) : 0;
        if (written < 0)
            written = 0;
        total += written;
        count -= written;
        // A short read or write ends the copy, and total counts bytes written; 20000 bytes go as
        // 16384 then 3616.
        if (written < chunk)
            break;
    }
    return total;
}
