// GZLibFile: a read-only file that inflates a zlib stream read from another
// file. It keeps the last 1024 bytes it produced, so that the short backward
// seeks of the movie parser do not restart decompression; a seek further
// back rewinds the source and inflates again from the start.
//
// Positions and counts are held in 64 bits, so a small stream that inflates
// past 2 GiB is followed to its end. The int operations (Tell, Seek,
// SkipBytes, GetLength, BytesAvailable) answer -1 for a position, length or
// count past the int range instead of a wrapped number. A seek whose result
// would lie past that range, or before the start, is refused (-1) and
// leaves the position as it was, one from the end included. LTell,
// LSeek and LGetLength give the whole 64-bit values (not a sign-extended int).
//
// After a decompression error the position no longer moves, whichever
// operation met the error (a seek from the end that finds the damage on its
// way included): going back would rewind and serve the damaged data again
// as if it were good. GetLength and BytesAvailable, which decode to the end,
// answer 0 when they meet the error there and leave the position where it
// failed.
#pragma once

#include "Gmv/Kernel/GFile.h"

class GZLibFile : public GFile
{
public:
    enum { HistorySize = 1024, InputBufferSize = 4096 };

    // source positioned at the start of the zlib stream (one reference taken).
    explicit GZLibFile(GFile* source);
    ~GZLibFile() override;

    const char* GetFilePath() override;
    bool IsValid() override { return pImpl != nullptr; }
    bool IsWritable() override { return false; }
    int Tell() override;
    SInt64 LTell() override;
    int GetLength() override;
    SInt64 LGetLength() override;
    // 1 after a decompression error, else 0.
    int GetErrorCode() override;
    int Write(const UByte*, int) override { return 0; }
    int Read(UByte* buffer, int count) override;
    // Returns the new position (unlike other files, which return the count skipped).
    int SkipBytes(int count) override { return Seek(count, Seek_Cur); }
    int BytesAvailable() override;
    bool Flush() override { return true; }
    int Seek(int offset, int origin = Seek_Set) override;
    SInt64 LSeek(SInt64 offset, int origin = Seek_Set) override;
    bool ChangeSize(int) override { return false; }
    int CopyFromStream(GFile*, int) override { return 0; }
    bool Close() override;

private:
    struct Impl;
    // The seek of Seek and LSeek: a result past maxResult is refused (-1).
    SInt64 SeekTo(SInt64 offset, int origin, SInt64 maxResult);
    SInt64 SetPosition(SInt64 target);
    // Decodes on to the end, but not further than one byte past limit: the
    // length, or -1 when the stream goes on past the limit.
    SInt64 DecodeToEnd(SInt64 limit);
    // The length as far as limit (-1 past it), the position kept; 0 when
    // damage is met on the way, the position then left where it failed.
    SInt64 MeasureLength(SInt64 limit);
    bool Restart();
    // Ends the inflater and frees it; the source is left behind the compressed data.
    bool Shutdown(bool closeSource);

    Impl* pImpl = nullptr;
};
