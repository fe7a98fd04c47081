// GMemoryFile: a read-only file over a block of bytes (a copy it owns, or
// a block the caller keeps alive).
#pragma once

#include "Gmv/Kernel/GFile.h"

class GMemoryFile : public GFile
{
public:
    // copy true: the bytes are copied; false: the caller keeps them alive.
    GMemoryFile(const char* path, const UByte* data, int size, bool copy = true);
    ~GMemoryFile() override;

    const char* GetFilePath() override { return pPath; }
    bool IsValid() override { return Valid; }
    bool IsWritable() override { return false; }
    int Tell() override { return Valid ? Position : -1; }
    SInt64 LTell() override { return Tell(); }
    int GetLength() override { return Valid ? Size : -1; }
    SInt64 LGetLength() override { return GetLength(); }
    int GetErrorCode() override { return Valid ? 0 : Error_IOError; }
    int Write(const UByte*, int) override { return -1; }
    int Read(UByte* buffer, int count) override;
    int SkipBytes(int count) override;
    int BytesAvailable() override { return Valid ? Size - Position : 0; }
    bool Flush() override { return Valid; }
    int Seek(int offset, int origin = Seek_Set) override;
    SInt64 LSeek(SInt64 offset, int origin = Seek_Set) override;
    bool ChangeSize(int) override { return false; }
    int CopyFromStream(GFile*, int) override { return -1; }
    bool Close() override;

private:
    char* pPath = nullptr;
    const UByte* pData = nullptr;
    UByte* pOwned = nullptr;
    int Size = 0;
    int Position = 0;
    bool Valid = false;
};
