// Reader of SWF and GMV data: little-endian integers, MSB-first bit fields,
// the SWF records, strings and a two-level stack of open tags. Reads from a
// GFile through its own buffer, or from a block of memory.
//
// Reads never fail: past the end of the data they give zeros. While a tag
// is open, reads stop at its end as well (they give zeros there), so that a
// tag loader never consumes the bytes of the next tag.
#pragma once

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvState.h"
#include "Gmv/Loader/GMvStreamRecords.h"
#include "Gmv/Kernel/GFile.h"
#include "Gmv/Kernel/GString.h"

class GMvParseControl;

struct GMvTagInfo
{
    int TagType = 0;
    int TagOffset = 0;      // position of the tag header
    int TagLength = 0;
    int TagDataOffset = 0;  // position of the first body byte
};

class GMvStream : public GMvLogBase<GMvStream>, public GMvLogConstants
{
public:
    enum { BuiltinBufferSize = 512, MaxTagDepth = 2 };

    GMvStream(GFile* file, GMvLog* log, GMvParseControl* parseControl);
    GMvStream(const UByte* data, UInt32 size, GMvLog* log, GMvParseControl* parseControl);
    virtual ~GMvStream();

    void Initialize(GFile* file, GMvLog* log, GMvParseControl* parseControl);

    GMvLog* GetLog() const { return pLog; }
    GFile* GetUnderlyingFile() const { return pInput; }
    const char* GetFileName() const { return FileName.ToCStr(); }

    // Byte-aligned reads (each discards the unread bits of the current byte).
    void Align() { UnusedBits = 0; }
    UByte ReadU8();
    SByte ReadS8() { return static_cast<SByte>(ReadU8()); }
    UInt16 ReadU16();
    SInt16 ReadS16() { return static_cast<SInt16>(ReadU16()); }
    UInt32 ReadU32();
    SInt32 ReadS32() { return static_cast<SInt32>(ReadU32()); }
    float ReadFloat();

    // Bit fields, most significant bit first; counts above 32 read 32.
    UInt32 ReadUInt(unsigned bitcount);
    bool ReadUInt1() { return ReadUInt(1) != 0; }
    SInt32 ReadSInt(unsigned bitcount);

    void ReadRect(GRectF* r);
    void ReadMatrix(GMatrix2D* m);
    void ReadCxformRgb(GCxform* cx);
    void ReadCxformRgba(GCxform* cx);
    void ReadRgb(GColor* c);
    void ReadRgba(GColor* c);

    // New zero-terminated copies (GMemory) the caller frees with GMemory::Free.
    char* ReadString();
    char* ReadStringWithLength();  // null for a length of 0
    void ReadString(GString* out);
    void ReadStringWithLength(GString* out);

    int OpenTag();
    int OpenTag(GMvTagInfo* info);
    void CloseTag();
    // End of the innermost open tag, 0 when none is open.
    int GetTagEndPosition() const;
    int GetOpenTagCount() const { return TagStackEntryCount; }
    // True when the last opened tag claimed to reach past the data that
    // encloses it (its parent tag or the end limit) or before its own data;
    // its end was then clamped to the enclosing end.
    bool IsLastTagOutOfBounds() const { return LastTagOutOfBounds; }
    // Logical end of the data: tags may not reach past it (0 = no limit).
    void SetEndLimit(UInt32 end) { EndLimit = end; }
    UInt32 GetEndLimit() const { return EndLimit; }

    int GetPosition() const;
    // 0, or the file's negative result when it cannot seek.
    int SetPosition(int pos);
    // Seeks the file to the logical position and empties the buffer, for
    // decoders that read the file directly.
    void SyncFilePosition();
    // Copies up to length bytes from the current position, stopping at the
    // innermost tag's end; the rest of the destination is zero-filled and
    // the position advances by the bytes delivered, which are returned.
    int ReadToBuffer(UByte* dest, unsigned length);
    // Bytes left in the innermost open tag (0 when none is open or past it).
    unsigned GetTagBytesLeft() const;

    bool IsVerboseParse() const { return (ParseFlags & 0x1) != 0; }
    bool IsVerboseParseAction() const { return (ParseFlags & 0x2) != 0; }
    bool IsVerboseParseShape() const { return (ParseFlags & 0x10) != 0; }
    void LogParse(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void LogParseRect(const GRectF& r);
    void LogParseMatrix(const GMatrix2D& m);
    void LogParseCxform(const GCxform& cx);
    void LogParseColor(const GColor& c);
    void LogTagBytes();

    static float TwipsToPixels(float v) { return v / 20.0f; }

private:
    int OpenTagImpl(GMvTagInfo* info, bool traceOffset);
    UByte ReadByteInternal();
    void SkipVirtualByte();
    bool PopulateBuffer(int size);
    // The end reads may not cross: innermost tag end or no limit.
    UInt32 ReadLimit() const;

    GMvLog* pLog;
    GMvParseControl* pParseControl;
    UInt32 ParseFlags;
    GPtr<GFile> pInput;
    UByte CurrentByte;
    UByte UnusedBits;
    GString FileName;
    UInt32 TagStack[MaxTagDepth];
    int TagStackEntryCount;
    bool LastTagOutOfBounds;
    UInt32 EndLimit;

    // File streams: buffered window [FilePos - DataSize, FilePos).
    // Memory streams: the block, and Pos may pass its end (zeros there).
    UInt32 Pos;
    UInt32 DataSize;
    UInt32 FilePos;
    UByte* pBuffer;
    UInt32 BufferSize;
    bool MemoryStream;
    bool NeedSeek;  // the file stands behind FilePos
    UByte BuiltinBuffer[BuiltinBufferSize];
};
