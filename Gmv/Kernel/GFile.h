// GFile: the movie player's abstract file, with 32- and 64-bit positions.
// Files never throw: failures come back as -1, 0 or false, and operating
// system files keep an error code (GFileConstants).
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRefCount.h"

class GFileConstants
{
public:
    // Bits that callers combine: Open_ReadWrite is Open_Read | Open_Write.
    enum OpenFlags
    {
        Open_Read = 1,
        Open_Write = 2,
        Open_ReadWrite = 3,
        Open_Truncate = 4,
        Open_Create = 8,
        Open_Buffered = 0x20
    };
    enum SeekOrigin
    {
        Seek_Set = 0,
        Seek_Cur = 1,
        Seek_End = 2
    };
    // Returned by GetErrorCode; a file with nothing behind it reports Error_FileNotFound.
    enum ErrorCodes
    {
        Error_FileNotFound = 0x1001,
        Error_Access = 0x1002,
        Error_IOError = 0x1003,
        Error_DiskFull = 0x1004
    };
};

struct GFileStat
{
    SInt64 ModifyTime;
    SInt64 AccessTime;
    SInt64 FileSize;
};

// Subclasses supply each operation, and callers must check results because failure comes back only
// as return values.
class GFile : public GRefCountBase<GFile>, public GFileConstants
{
public:
    // Files are shared between threads: interlocked counting.
    GFile() { SetRefCountMode(1); }
    ~GFile() override {}

    virtual const char* GetFilePath() = 0;
    // False for GUnopenedFile and for a GDelegatedFile without an inner file.
    virtual bool IsValid() = 0;
    virtual bool IsWritable() = 0;
    virtual int Tell() = 0;
    virtual SInt64 LTell() = 0;
    virtual int GetLength() = 0;
    virtual SInt64 LGetLength() = 0;
    virtual int GetErrorCode() = 0;
    // Write and Read return a byte count, or -1 where no file is behind them, as the classes below
    // show.
    virtual int Write(const UByte* buffer, int count) = 0;
    virtual int Read(UByte* buffer, int count) = 0;
    virtual int SkipBytes(int count) = 0;
    virtual int BytesAvailable() = 0;
    virtual bool Flush() = 0;
    virtual int Seek(int offset, int origin = Seek_Set) = 0;
    virtual SInt64 LSeek(SInt64 offset, int origin = Seek_Set) = 0;
    virtual bool ChangeSize(int newSize) = 0;
    // Moves up to count bytes from source and returns how many were written.
    virtual int CopyFromStream(GFile* source, int count) = 0;
    virtual bool Close() = 0;

    // Little-endian readers over Read; a short read yields zeros.
    UByte ReadUByte() { UByte b = 0; Read(&b, 1); return b; }
    // Little-endian: bytes 0x34 then 0x12 give 0x1234.
    UInt16 ReadUInt16();
    UInt32 ReadUInt32();

    // Shared body of CopyFromStream: 16 KB chunks until count is moved or a write falls short.
    static int CopyStream(GFile* dest, GFile* source, int count);
};

// Forwards every operation to an inner file (one reference).
class GDelegatedFile : public GFile
{
public:
    // Takes the inner file into pFile; with none, every call takes its null branch.
    explicit GDelegatedFile(GFile* inner) : pFile(inner) {}

    // Each forward has a fallback for a null inner file: a null path, false, -1 for positions and
    // I/O, 0 available and Error_FileNotFound.
    const char* GetFilePath() override { return pFile ? pFile->GetFilePath() : nullptr; }
    bool IsValid() override { return pFile && pFile->IsValid(); }
    bool IsWritable() override { return pFile && pFile->IsWritable(); }
    int Tell() override { return pFile ? pFile->Tell() : -1; }
    SInt64 LTell() override { return pFile ? pFile->LTell() : -1; }
    int GetLength() override { return pFile ? pFile->GetLength() : -1; }
    SInt64 LGetLength() override { return pFile ? pFile->LGetLength() : -1; }
    int GetErrorCode() override { return pFile ? pFile->GetErrorCode() : Error_FileNotFound; }
    int Write(const UByte* b, int n) override { return pFile ? pFile->Write(b, n) : -1; }
    int Read(UByte* b, int n) override { return pFile ? pFile->Read(b, n) : -1; }
    int SkipBytes(int n) override { return pFile ? pFile->SkipBytes(n) : -1; }
    int BytesAvailable() override { return pFile ? pFile->BytesAvailable() : 0; }
    bool Flush() override { return pFile && pFile->Flush(); }
    int Seek(int o, int origin = Seek_Set) override { return pFile ? pFile->Seek(o, origin) : -1; }
    SInt64 LSeek(SInt64 o, int origin = Seek_Set) override { return pFile ? pFile->LSeek(o, origin) : -1; }
    bool ChangeSize(int s) override { return pFile && pFile->ChangeSize(s); }
    int CopyFromStream(GFile* src, int n) override { return pFile ? pFile->CopyFromStream(src, n) : -1; }
    // Closing is forwarded, but pFile itself is kept until this object goes.
    bool Close() override { return pFile && pFile->Close(); }

protected:
    // Leaves pFile null for subclasses that set it later.
    GDelegatedFile() = default;
    GPtr<GFile> pFile;
};

// The file of a failed open.
class GUnopenedFile : public GFile
{
public:
    // Reports an empty, unwritable file: position and length 0, Read and Write -1, and every bool
    // false.
    const char* GetFilePath() override { return nullptr; }
    bool IsValid() override { return false; }
    bool IsWritable() override { return false; }
    int Tell() override { return 0; }
    SInt64 LTell() override { return 0; }
    int GetLength() override { return 0; }
    SInt64 LGetLength() override { return 0; }
    int GetErrorCode() override { return Error_FileNotFound; }
    int Write(const UByte*, int) override { return -1; }
    int Read(UByte*, int) override { return -1; }
    // Skipping reports 0 bytes moved rather than -1.
    int SkipBytes(int) override { return 0; }
    int BytesAvailable() override { return 0; }
    bool Flush() override { return false; }
    // Seeks fail with -1, as there is no file to move in.
    int Seek(int, int = Seek_Set) override { return -1; }
    SInt64 LSeek(SInt64, int = Seek_Set) override { return -1; }
    bool ChangeSize(int) override { return false; }
    int CopyFromStream(GFile*, int) override { return -1; }
    bool Close() override { return false; }
};
