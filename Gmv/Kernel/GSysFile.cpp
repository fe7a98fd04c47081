/*
 * Implements disk files on POSIX: GFILEFile wraps a stdio stream, either opened by path or adopted
 * from a descriptor, and keeps its own open flag, error code and last read/write direction. Its
 * 32- and 64-bit position and length queries are built on ftello and fseeko. Read-only opens by
 * path go through OpenRegularFile, which refuses non-regular files; any write, create or truncate
 * flag uses fopen directly. GSysFile holds a reference-counted GFile set up by Delegate from a new
 * GFILEFile. Delegate wraps it in a GBufferedFile when Open_Buffered is set, uses it directly
 * otherwise, or puts a GUnopenedFile in its place after a failed open.
 */
#include "Gmv/Kernel/GSysFile.h"
#include "Gmv/Kernel/GBufferedFile.h"
#include "Gmv/Kernel/GMemory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Only the not-found, permission and disk-full errnos get codes of their own; every other errno
// becomes Error_IOError.
int GFILEFile::MapErrno(int err)
{
    switch (err) {
    case ENOENT: return Error_FileNotFound;
    case EACCES:
    case EPERM: return Error_Access;
    case ENOSPC: return Error_DiskFull;
    default: return Error_IOError;
    }
}

// Files are read from regular files only: opening a FIFO blocks until a
// writer comes (for ever), and a device such as /dev/zero never ends. The
// open itself does not block; anything but a regular file is refused as
// access denied.
std::FILE* GFILEFile::OpenRegularFile(const char* path)
{
    // O_NONBLOCK makes the open return at once on a FIFO with no writer; it is cleared again below
    // once the file is known to be regular.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // This also replaces an fstat errno, so MapErrno reports Error_Access for both a failed
        // fstat and a non-regular file.
        errno = EACCES;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns fd and fclose closes it; on failure the descriptor is closed here
    // so it is not left open.
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream)
        ::close(fd);
    return stream;
}

namespace {
// The copy comes from GMemory so that the destructor's GMemory::Free matches it; the result is
// null if the allocation fails.
char* CopiedPath(const char* path)
{
    const UPInt n = std::strlen(path);
    char* copy = static_cast<char*>(GMemory::Alloc(n + 1));
    if (copy)
        std::memcpy(copy, path, n + 1);
    return copy;
}
}  // namespace

// The descriptor is owned from here on: on failure it is closed below, and on success the stream
// owns it and the destructor closes it.
GFILEFile::GFILEFile(int descriptor, const char* path) : OpenFlags(Open_Read)
{
    pPath = CopiedPath(path ? path : "");
    // Opened without waiting (a FIFO would hold the open); read as blocking.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    pStream = ::fdopen(descriptor, "rb");
    if (!pStream) {
        ErrorCode = MapErrno(errno);
        ::close(descriptor);
        return;
    }
    Opened = true;
}

GFILEFile::GFILEFile(const char* path, int flags) : OpenFlags(flags)
{
    if (!path) {
        ErrorCode = Error_FileNotFound;
        return;
    }
    pPath = CopiedPath(path);
    const char* mode;
    // Truncate takes precedence over Create, and Create over Write; for example,
    // Open_Write|Open_Create without Open_Read gives "ab", where each write goes to the end
    // whatever the seek position.
    if (flags & Open_Truncate)
        mode = (flags & Open_Read) ? "w+b" : "wb";
    else if (flags & Open_Create)
        mode = (flags & Open_Read) ? "a+b" : "ab";
    else if (flags & Open_Write)
        mode = "r+b";
    else
        mode = "rb";
    pStream = (flags & (Open_Write | Open_Create | Open_Truncate)) ? std::fopen(path, mode) : OpenRegularFile(path);
    if (pStream) {
        // This puts each newly opened stream at offset 0, whatever position its mode left it at.
        std::rewind(pStream);
        Opened = true;
        ErrorCode = 0;
    } else {
        ErrorCode = MapErrno(errno);
    }
}

GFILEFile::~GFILEFile()
{
    if (Opened)
        std::fclose(pStream);
    GMemory::Free(pPath);
}

int GFILEFile::Tell()
{
    if (!Opened)
        return -1;
    long pos = std::ftell(pStream);
    if (pos < 0)
        ErrorCode = MapErrno(errno);
    // Positions above 0x7FFFFFFF come back as -1 instead of being cut off; LTell gives the full
    // value.
    return pos > 0x7FFFFFFFL ? -1 : (int)pos;
}

SInt64 GFILEFile::LTell()
{
    if (!Opened)
        return -1;
    off_t pos = ftello(pStream);
    if (pos < 0)
        ErrorCode = MapErrno(errno);
    return (SInt64)pos;
}

int GFILEFile::GetLength()
{
    SInt64 n = LGetLength();
    return n > 0x7FFFFFFF ? -1 : (int)n;
}

SInt64 GFILEFile::LGetLength()
{
    // Saves the current position, seeks to the end to read the length, then seeks back to the
    // saved position.
    SInt64 pos = LTell();
    if (pos < 0)
        return -1;
    if (fseeko(pStream, 0, SEEK_END) != 0)
        return -1;
    SInt64 end = LTell();
    fseeko(pStream, (off_t)pos, SEEK_SET);
    return end;
}

int GFILEFile::Write(const UByte* buffer, int count)
{
    if (!Opened || count < 0 || !buffer)
        return -1;
    if (LastOperation == Op_Read)
        fseeko(pStream, 0, SEEK_CUR); // stdio needs a positioning call between read and write
    LastOperation = Op_Write;
    size_t n = std::fwrite(buffer, 1, (size_t)count, pStream);
    // A short write records the mapped errno but still returns the count written, so callers must
    // compare it with count.
    if ((int)n < count)
        ErrorCode = MapErrno(errno);
    return (int)n;
}

int GFILEFile::Read(UByte* buffer, int count)
{
    if (!Opened || count < 0 || !buffer)
        return -1;
    if (LastOperation == Op_Write)
        std::fflush(pStream);
    LastOperation = Op_Read;
    size_t n = std::fread(buffer, 1, (size_t)count, pStream);
    // A short count at end of file leaves ErrorCode alone; only a stream error updates it.
    if ((int)n < count && std::ferror(pStream))
        ErrorCode = MapErrno(errno);
    return (int)n;
}

int GFILEFile::SkipBytes(int count)
{
    SInt64 before = LTell();
    // Returns the distance actually moved; for example, from 100 with count 50 it returns 50, and
    // a seek before the start fails with -1.
    SInt64 after = LSeek(count, Seek_Cur);
    if (before < 0 || after < 0)
        return -1;
    return (int)(after - before);
}

int GFILEFile::BytesAvailable()
{
    SInt64 pos = LTell();
    SInt64 end = LGetLength();
    if (pos < 0 || end < 0) {
        ErrorCode = Error_IOError;
        return 0;
    }
    ErrorCode = 0;
    SInt64 n = end - pos;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : (int)n;
}

bool GFILEFile::Flush()
{
    return Opened && std::fflush(pStream) == 0;
}

int GFILEFile::Seek(int offset, int origin)
{
    SInt64 r = LSeek(offset, origin);
    return r > 0x7FFFFFFF ? -1 : (int)r;
}

SInt64 GFILEFile::LSeek(SInt64 offset, int origin)
{
    if (!Opened)
        return -1;
    // A Seek_Set to the current position returns without calling fseeko, so LastOperation is kept.
    if (origin == Seek_Set && offset == LTell())
        return offset;
    int whence = origin == Seek_Cur ? SEEK_CUR : origin == Seek_End ? SEEK_END : SEEK_SET;
    if (fseeko(pStream, (off_t)offset, whence) != 0) {
        ErrorCode = MapErrno(errno);
        return -1;
    }
    // After a real seek, either a read or a write may follow without a flush.
    LastOperation = Op_None;
    return LTell();
}

bool GFILEFile::ChangeSize(int)
{
    ErrorCode = Error_IOError;
    return false;
}

bool GFILEFile::Close()
{
    if (!Opened)
        return false;
    // Opened is cleared first because after fclose the stream is gone even when it reports an
    // error.
    Opened = false;
    if (std::fclose(pStream) != 0) {
        ErrorCode = MapErrno(errno);
        pStream = nullptr;
        return false;
    }
    pStream = nullptr;
    ErrorCode = 0;
    return true;
}

GSysFile::GSysFile() : GDelegatedFile(nullptr)
{
    // A default-constructed GSysFile delegates to a GUnopenedFile, so pFile is set from
    // construction on.
    pFile.SetPtrNoAddRef(new GUnopenedFile);
}

GSysFile::GSysFile(const char* path, int flags, int mode) : GDelegatedFile(nullptr)
{
    Open(path, flags, mode);
}

bool GSysFile::Open(const char* path, int flags, int)
{
    return Delegate(new GFILEFile(path, flags), flags);
}

bool GSysFile::OpenDescriptor(int descriptor, const char* path, int flags)
{
    return Delegate(new GFILEFile(descriptor, path), flags);
}

bool GSysFile::Delegate(GFILEFile* opened, int flags)
{
    GPtr<GFile> file;
    // Adopts the new object's initial reference without adding one, so file alone owns it and
    // releases it on return unless pFile takes a share.
    file.SetPtrNoAddRef(opened);
    if (file && file->IsValid()) {
        if (flags & Open_Buffered)
            pFile.SetPtrNoAddRef(new GBufferedFile(file));
        else
            pFile = file;
        return true;
    }
    // A failed open puts a GUnopenedFile in place, and the GFILEFile is released when file goes
    // out of scope.
    pFile.SetPtrNoAddRef(new GUnopenedFile);
    return false;
}

bool GSysFile::IsValid()
{
    return pFile && pFile->IsValid();
}

int GSysFile::GetErrorCode()
{
    return pFile ? pFile->GetErrorCode() : Error_FileNotFound;
}

bool GSysFile::Close()
{
    if (!IsValid())
        return false;
    // The underlying Close result is ignored; the wrapper then delegates to a new GUnopenedFile
    // and reports success.
    pFile->Close();
    pFile.SetPtrNoAddRef(new GUnopenedFile);
    return true;
}

bool GSysFile::GetFileStat(GFileStat* stat, const char* path)
{
    struct stat st;
    // stat follows symbolic links; the times are whole seconds.
    if (!stat || !path || ::stat(path, &st) != 0)
        return false;
    stat->ModifyTime = (SInt64)st.st_mtime;
    stat->AccessTime = (SInt64)st.st_atime;
    stat->FileSize = (SInt64)st.st_size;
    return true;
}
