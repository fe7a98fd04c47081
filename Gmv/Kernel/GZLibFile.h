// GZLibFile: a read-only file that inflates a zlib stream read from another
// file. It keeps the last 1024 bytes it produced, so that the short backward
// seeks of the movie parser do not restart decompression; a seek further
// back rewinds the source and inflates again from the start. After a
// decompression error the position no longer moves; GetLength and
// BytesAvailable, which decode to the end, answer 0 when they meet the
// error there and leave the position where it failed.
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
    SInt64 LTell() override { return Tell(); }
    int GetLength() override;
    SInt64 LGetLength() override { return GetLength(); }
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
    int SetPosition(int target);
    bool Restart();
    // Ends the inflater and frees it; the source is left behind the compressed data.
    bool Shutdown(bool closeSource);

    Impl* pImpl = nullptr;
};
