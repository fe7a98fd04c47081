/*
 * Reads the movie binary format from either a file, through a buffer, or a block of memory. It
 * reads little-endian integers, bit fields, strings and nested tags. For files the logical
 * position is FilePos - DataSize + Pos, where FilePos is the file offset just past the buffered
 * bytes; for memory it is Pos. OpenTag pushes each tag's end offset on TagStack and CloseTag pops
 * it and jumps there, however much was read. A byte read past the innermost tag end or past the
 * data gives zero while the position still advances, so reads never fail and callers comparing
 * positions see the overrun.
 */
#include "Gmv/Loader/GMvStream.h"

#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GStd.h"

#include <cstring>

GMvStream::GMvStream(GFile* file, GMvLog* log, GMvParseControl* parseControl)
    : pBuffer(BuiltinBuffer), BufferSize(BuiltinBufferSize), MemoryStream(false)
{
    Initialize(file, log, parseControl);
}

GMvStream::GMvStream(const UByte* data, UInt32 size, GMvLog* log, GMvParseControl* parseControl)
    : pBuffer(const_cast<UByte*>(data)), BufferSize(data ? size : 0), MemoryStream(true)
{
    Initialize(nullptr, log, parseControl);
    // The whole block counts as already buffered: DataSize and FilePos are its size and Pos starts
    // at 0.
    DataSize = BufferSize;
    FilePos = BufferSize;
    Pos = 0;
}

GMvStream::~GMvStream() {}

void GMvStream::Initialize(GFile* file, GMvLog* log, GMvParseControl* parseControl)
{
    pInput = file;
    pLog = log;
    pParseControl = parseControl;
    ParseFlags = parseControl ? parseControl->GetParseFlags() : 0;
    CurrentByte = 0;
    UnusedBits = 0;
    FileName = (file && file->GetFilePath()) ? file->GetFilePath() : "";
    TagStackEntryCount = 0;
    TagStack[0] = TagStack[1] = 0;
    LastTagOutOfBounds = false;
    EndLimit = 0;
    Pos = 0;
    DataSize = 0;
    NeedSeek = false;
    // Positions are file offsets, so a stream opened mid-file starts at the file's current offset;
    // a failed Tell counts as 0.
    FilePos = file ? static_cast<UInt32>(file->Tell() < 0 ? 0 : file->Tell()) : 0;
}

UInt32 GMvStream::ReadLimit() const
{
    // With no tag open the limit is 0xFFFFFFFF, so only the end of the data stops reads.
    return TagStackEntryCount > 0 ? TagStack[TagStackEntryCount - 1] : 0xFFFFFFFFu;
}

bool GMvStream::PopulateBuffer(int size)
{
    if (MemoryStream)
        return false;  // memory streams keep their block; past it reads give zeros
    // Unread bytes move to the front before the refill; for example Pos 30 of DataSize 32 keeps 2
    // bytes at 0 and 1, then asks the file for BufferSize - 2 more.
    UInt32 kept = DataSize - Pos;
    if (kept && Pos)
        std::memmove(pBuffer, pBuffer + Pos, kept);
    Pos = 0;
    DataSize = kept;
    if (!pInput)
        return false;
    if (NeedSeek) {
        // The logical position ran ahead of the file (zeros past a tag end
        // or past the data): catch the file up before reading.
        NeedSeek = false;
        if (pInput->Seek(static_cast<int>(FilePos), 0) < 0)
            return false;
    }
    int want = static_cast<int>(BufferSize - kept);
    int got = pInput->Read(pBuffer + kept, want);
    if (got < 0)
        got = 0;
    DataSize += static_cast<UInt32>(got);
    FilePos += static_cast<UInt32>(got);
    if (got < want)
        std::memset(pBuffer + DataSize, 0, BufferSize - DataSize);
    // True only when at least size bytes are now buffered; ReadByteInternal ignores the result and
    // checks Pos itself.
    return DataSize >= static_cast<UInt32>(size);
}

void GMvStream::SkipVirtualByte()
{
    // Past the data the byte is skipped virtually: FilePos advances and the buffer empties, so
    // GetPosition moves by one and the next refill seeks the file there first.
    if (Pos < DataSize) {
        ++Pos;
    } else {
        ++FilePos;
        DataSize = 0;
        Pos = 0;
        NeedSeek = true;
    }
}

UByte GMvStream::ReadByteInternal()
{
    // The tag limit is tested on the logical position before any refill, so a byte past the tag
    // end is never fetched.
    bool beyondTag = static_cast<UInt32>(GetPosition()) >= ReadLimit();
    if (MemoryStream) {
        // Pos advances even past the block, where bytes read as zero.
        UByte b = (!beyondTag && Pos < DataSize) ? pBuffer[Pos] : 0;
        ++Pos;
        return b;
    }
    if (!beyondTag) {
        // When the buffer is used up it is refilled once and tested again.
        if (Pos < DataSize || (PopulateBuffer(1), Pos < DataSize))
            return pBuffer[Pos++];
    }
    // Past the innermost tag or the data: a zero, and the position advances
    // so that callers comparing positions see the overrun.
    SkipVirtualByte();
    return 0;
}

UByte GMvStream::ReadU8()
{
    Align();
    return ReadByteInternal();
}

UInt16 GMvStream::ReadU16()
{
    Align();
    UInt16 lo = ReadByteInternal();
    UInt16 hi = ReadByteInternal();
    // For example, bytes 0x34 then 0x12 give 0x1234.
    return static_cast<UInt16>(lo | (hi << 8));
}

UInt32 GMvStream::ReadU32()
{
    Align();
    UInt32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<UInt32>(ReadByteInternal()) << (8 * i);
    return v;
}

float GMvStream::ReadFloat()
{
    UInt32 bits = ReadU32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

UInt32 GMvStream::ReadUInt(unsigned bitcount)
{
    // Counts above 32 are clamped to 32; a count of 0 reads nothing and returns 0.
    if (bitcount > 32)
        bitcount = 32;
    UInt32 value = 0;
    unsigned n = bitcount;
    while (n > 0) {
        // Bits are taken most significant first, and leftover low bits stay in CurrentByte with
        // their count in UnusedBits. For example, ReadUInt(5) on a fresh byte 0xB4 loads it with 8
        // bits unused, returns 0xB4 >> 3 = 0x16, and leaves 3 bits holding 4.
        if (UnusedBits) {
            if (n < UnusedBits) {
                value |= static_cast<UInt32>(CurrentByte >> (UnusedBits - n));
                UnusedBits = static_cast<UByte>(UnusedBits - n);
                CurrentByte &= static_cast<UByte>((1u << UnusedBits) - 1);
                return value;
            }
            // When the request needs all remaining bits, they fill the high end of what is still
            // wanted. Continuing the example, a second ReadUInt(5) gives 4 << 2 = 16, then takes
            // the top 2 bits of the next byte.
            value |= static_cast<UInt32>(CurrentByte) << (n - UnusedBits);
            n -= UnusedBits;
            UnusedBits = 0;
        } else {
            CurrentByte = ReadByteInternal();
            UnusedBits = 8;
        }
    }
    return value;
}

SInt32 GMvStream::ReadSInt(unsigned bitcount)
{
    if (bitcount == 0)
        return 0;
    if (bitcount > 32)
        bitcount = 32;
    UInt32 v = ReadUInt(bitcount);
    // Sign extension from the top read bit: with bitcount 4, v = 0xC becomes 0xFFFFFFFC, that is
    // -4.
    if (bitcount < 32 && (v & (1u << (bitcount - 1))))
        v |= ~0u << bitcount;
    return static_cast<SInt32>(v);
}

char* GMvStream::ReadString()
{
    Align();
    // The caller frees the result with GMemory::Free. Past the tag end bytes read as zero, so a
    // missing terminator ends the string at the tag end.
    UPInt cap = 32, len = 0;
    char* buf = static_cast<char*>(GMemory::Alloc(cap));
    if (!buf)
        return nullptr;
    for (;;) {
        char c = static_cast<char>(ReadByteInternal());
        // Room for the next character is made before storing it; if growing fails, the string is
        // cut there and terminated.
        if (len + 1 >= cap) {
            char* grown = static_cast<char*>(GMemory::Realloc(buf, cap * 2));
            if (!grown) {
                buf[len] = 0;
                return buf;
            }
            buf = grown;
            cap *= 2;
        }
        buf[len++] = c;
        if (c == 0)
            return buf;
    }
}

char* GMvStream::ReadStringWithLength()
{
    // A length of 0 gives null rather than an empty string; the GString overloads below turn null
    // into an empty string.
    unsigned len = ReadU8();
    if (len == 0)
        return nullptr;
    char* buf = static_cast<char*>(GMemory::Alloc(len + 1));
    if (!buf)
        return nullptr;
    for (unsigned i = 0; i < len; ++i)
        buf[i] = static_cast<char>(ReadByteInternal());
    buf[len] = 0;
    return buf;
}

void GMvStream::ReadString(GString* out)
{
    char* s = ReadString();
    *out = s ? s : "";
    GMemory::Free(s);
}

void GMvStream::ReadStringWithLength(GString* out)
{
    char* s = ReadStringWithLength();
    *out = s ? s : "";
    GMemory::Free(s);
}

int GMvStream::OpenTag()
{
    GMvTagInfo info;
    return OpenTagImpl(&info, false);
}

int GMvStream::OpenTag(GMvTagInfo* info)
{
    return OpenTagImpl(info, true);
}

int GMvStream::OpenTagImpl(GMvTagInfo* info, bool traceOffset)
{
    Align();
    int headerPos = GetPosition();
    // The header is a 16-bit value with the code in the top 10 bits and the length in the low 6;
    // 0x3F means a 32-bit length follows. For example 0x0040 is code 1 with length 0.
    UInt16 v = ReadU16();
    int code = v >> 6;
    UInt32 length = v & 0x3F;
    if (length == 0x3F)
        length = ReadU32();
    UInt32 dataPos = static_cast<UInt32>(GetPosition());
    UInt64 end = static_cast<UInt64>(dataPos) + length;
    // The enclosing end is the open tag's end, else EndLimit when set, else no limit.
    UInt64 enclosing = TagStackEntryCount > 0 ? TagStack[TagStackEntryCount - 1]
                                              : (EndLimit ? EndLimit : 0xFFFFFFFFull);
    LastTagOutOfBounds = false;
    // An end past the enclosing one, a length with its top bit set, or data starting past the
    // enclosing end marks the tag out of bounds. Its end is then clamped to the enclosing end, or
    // to the data start when that lies further.
    if (end > enclosing || static_cast<SInt32>(length) < 0 || dataPos > enclosing) {
        LastTagOutOfBounds = true;
        end = enclosing < dataPos ? dataPos : enclosing;
    }
    if (IsVerboseParse()) {
        if (traceOffset)
            LogParse("---------------Tag type = %d, Tag length = %d, offset = %d\n", code,
                     static_cast<int>(length), headerPos);
        else
            LogParse("---------------Tag type = %d, Tag length = %d\n", code, static_cast<int>(length));
    }
    info->TagType = code;
    info->TagOffset = headerPos;
    info->TagLength = static_cast<int>(length);
    info->TagDataOffset = static_cast<int>(dataPos);
    // With the stack full, nothing is pushed.
    if (TagStackEntryCount < MaxTagDepth) {
        TagStack[TagStackEntryCount++] = static_cast<UInt32>(end);
    } else {
        // A third level is refused: treated as out of bounds by the caller.
        LastTagOutOfBounds = true;
    }
    return code;
}

void GMvStream::CloseTag()
{
    if (TagStackEntryCount <= 0)
        return;
    // The position moves to the tag's end however much was read, and leftover bits are dropped.
    UInt32 end = TagStack[--TagStackEntryCount];
    SetPosition(static_cast<int>(end));
    UnusedBits = 0;
}

int GMvStream::GetTagEndPosition() const
{
    // With no tag open this is 0, so loops that read while the position is below it do not run.
    return TagStackEntryCount > 0 ? static_cast<int>(TagStack[TagStackEntryCount - 1]) : 0;
}

unsigned GMvStream::GetTagBytesLeft() const
{
    if (TagStackEntryCount <= 0)
        return 0;
    UInt32 end = TagStack[TagStackEntryCount - 1];
    UInt32 pos = static_cast<UInt32>(GetPosition());
    return pos < end ? end - pos : 0;
}

int GMvStream::GetPosition() const
{
    if (MemoryStream)
        return static_cast<int>(Pos);
    // For example FilePos 4096, DataSize 1024 and Pos 100 give 3072 + 100 = 3172.
    return static_cast<int>(FilePos - DataSize + Pos);
}

int GMvStream::SetPosition(int pos)
{
    Align();
    if (MemoryStream) {
        // A negative position clamps to 0; one past the block is allowed and reads zeros.
        Pos = static_cast<UInt32>(pos < 0 ? 0 : pos);
        return 0;
    }
    UInt32 p = static_cast<UInt32>(pos);
    // A target inside the buffered window only moves Pos. Otherwise the file is sought and the
    // buffer emptied; a failed seek returns its error and leaves the stream as it was.
    if (DataSize && p >= FilePos - DataSize && p < FilePos) {
        Pos = p - (FilePos - DataSize);
        return 0;
    }
    if (pInput) {
        int r = pInput->Seek(pos, 0);
        if (r < 0)
            return r;
    }
    DataSize = 0;
    Pos = 0;
    FilePos = p;
    NeedSeek = false;
    return 0;
}

void GMvStream::SyncFilePosition()
{
    // The file's own offset is put at the logical position and the buffer dropped; the seek's
    // result is not checked.
    if (MemoryStream || !pInput)
        return;
    int pos = GetPosition();
    pInput->Seek(pos, 0);
    DataSize = 0;
    Pos = 0;
    FilePos = static_cast<UInt32>(pos);
    NeedSeek = false;
}

int GMvStream::ReadToBuffer(UByte* dest, unsigned length)
{
    Align();
    // At most the bytes up to the innermost tag end are copied. The position advances only by what
    // was copied, and the return value is that count.
    UInt32 limit = ReadLimit();
    UInt32 pos = static_cast<UInt32>(GetPosition());
    unsigned avail = pos < limit ? limit - pos : 0;
    unsigned want = length < avail ? length : avail;
    unsigned done = 0;
    if (MemoryStream) {
        unsigned inBlock = Pos < DataSize ? DataSize - Pos : 0;
        unsigned n = want < inBlock ? want : inBlock;
        if (n)
            std::memcpy(dest, pBuffer + Pos, n);
        done = n;
        Pos += n;
    } else {
        unsigned buffered = DataSize - Pos;
        unsigned n = want < buffered ? want : buffered;
        if (n) {
            std::memcpy(dest, pBuffer + Pos, n);
            Pos += n;
            done = n;
        }
        if (done < want) {
            // Rest straight from the file.
            DataSize = 0;
            Pos = 0;
            unsigned rest = want - done;
            if (NeedSeek && pInput) {
                NeedSeek = false;
                pInput->Seek(static_cast<int>(FilePos), 0);
            }
            int got = pInput ? pInput->Read(dest + done, static_cast<int>(rest)) : 0;
            if (got < 0)
                got = 0;
            done += static_cast<unsigned>(got);
            FilePos += static_cast<UInt32>(got);  // by what the file gave
        }
    }
    // The part of dest not filled is zeroed, so dest always holds length bytes.
    if (done < length)
        std::memset(dest + done, 0, length - done);
    return static_cast<int>(done);
}

void GMvStream::LogParse(const char* fmt, ...)
{
    // Parse messages go out only with the verbose flag set and a log present.
    if (!IsVerboseParse() || !pLog)
        return;
    va_list args;
    va_start(args, fmt);
    pLog->LogMessageVarg(Log_Parse, fmt, args);
    va_end(args);
}

void GMvStream::LogParseRect(const GRectF& r)
{
    LogParse("xmin = %g, ymin = %g, xmax = %g, ymax = %g\n", TwipsToPixels(r.Left),
             TwipsToPixels(r.Top), TwipsToPixels(r.Right), TwipsToPixels(r.Bottom));
}

void GMvStream::LogParseMatrix(const GMatrix2D& m)
{
    // Formatting is skipped entirely when not verbose.
    if (!IsVerboseParse())
        return;
    char buf[512];
    m.Format(buf);
    LogParse("%s", buf);
}

void GMvStream::LogParseCxform(const GCxform& cx)
{
    if (!IsVerboseParse())
        return;
    char buf[512];
    cx.Format(buf);
    LogParse("%s", buf);
}

void GMvStream::LogParseColor(const GColor& c)
{
    if (!IsVerboseParse())
        return;
    char buf[512];
    c.Format(buf);
    LogParse("%s", buf);
}

void GMvStream::LogTagBytes()
{
    if (!IsVerboseParse())
        return;
    int end = GetTagEndPosition();
    UByte line[16];
    int count = 0;
    GString out;
    char hex[8];
    // Consumes the rest of the tag, so the position ends at the tag end. Each full line shows 16
    // bytes in hex, then the same bytes as characters, with bytes below 32 or above 127 shown as
    // dots.
    while (GetPosition() < end) {
        UByte b = ReadU8();
        line[count++] = b;
        G_sprintf(hex, sizeof(hex), "%02X", b);
        out += hex;
        if (count < 16) {
            out += " ";
        } else {
            out += "    ";
            for (int i = 0; i < 16; ++i) {
                char ch[2] = {static_cast<char>((line[i] < 32 || line[i] > 127) ? '.' : line[i]), 0};
                out += ch;
            }
            out += "\n";
            LogParse("%s", out.ToCStr());
            out.Clear();
            count = 0;
        }
    }
    // A last partial line is logged in hex only, without the character column.
    if (count) {
        out += "\n";
        LogParse("%s", out.ToCStr());
    }
}
