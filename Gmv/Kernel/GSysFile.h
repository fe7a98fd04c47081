// GFILEFile: a file over a stdio stream. GSysFile: the operating-system
// file, delegating to a GFILEFile (behind a GBufferedFile when asked) or to
// a GUnopenedFile after a failed open.
#pragma once

#include "Gmv/Kernel/GFile.h"
#include <cstdio>

class GFILEFile : public GFile
{
public:
    GFILEFile(const char* path, int flags);
    // Reads a file opened already (a read-only descriptor, which it owns
    // from now on), known by path.
    GFILEFile(int descriptor, const char* path);
    ~GFILEFile() override;

    const char* GetFilePath() override { return pPath; }
    bool IsValid() override { return Opened; }
    bool IsWritable() override { return Opened && (OpenFlags & Open_Write); }
    int Tell() override;
    SInt64 LTell() override;
    int GetLength() override;
    SInt64 LGetLength() override;
    int GetErrorCode() override { return ErrorCode; }
    int Write(const UByte* buffer, int count) override;
    int Read(UByte* buffer, int count) override;
    int SkipBytes(int count) override;
    int BytesAvailable() override;
    bool Flush() override;
    int Seek(int offset, int origin = Seek_Set) override;
    SInt64 LSeek(SInt64 offset, int origin = Seek_Set) override;
    bool ChangeSize(int newSize) override;
    int CopyFromStream(GFile* source, int count) override { return CopyStream(this, source, count); }
    bool Close() override;

    // errno -> GFileConstants error code.
    static int MapErrno(int err);
    // A read-only stream on a regular file; null otherwise (errno set).
    static std::FILE* OpenRegularFile(const char* path);

private:
    enum LastOp { Op_None, Op_Read, Op_Write };
    char* pPath = nullptr;
    bool Opened = false;
    FILE* pStream = nullptr;
    int OpenFlags;
    int ErrorCode = 0;
    LastOp LastOperation = Op_None;
};

class GSysFile : public GDelegatedFile
{
public:
    GSysFile();
    GSysFile(const char* path, int flags = Open_Read | Open_Buffered, int mode = 0666);

    // The mode is accepted for interface compatibility; permissions follow the umask.
    bool Open(const char* path, int flags = Open_Read | Open_Buffered, int mode = 0666);
    // Reads a regular file opened already, by its read-only descriptor,
    // which it owns from now on (closed here when it cannot be read), so
    // that its name is not looked up again; path names it.
    bool OpenDescriptor(int descriptor, const char* path, int flags = Open_Read | Open_Buffered);
    bool IsValid() override;
    int GetErrorCode() override;
    bool Close() override;

    static bool GetFileStat(GFileStat* stat, const char* path);

private:
    // Reads through the file opened (buffered when asked), or through an
    // unopened file when it did not open: whether it opened.
    bool Delegate(GFILEFile* opened, int flags);
};
