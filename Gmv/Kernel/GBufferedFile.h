// GBufferedFile: a read/write buffer of 8184 bytes over another file.
// Reads and writes above 4096 bytes bypass the buffer.
#pragma once

#include "Gmv/Kernel/GFile.h"

class GBufferedFile : public GDelegatedFile
{
public:
    enum BufferModeType { NoBuffer = 0, ReadBuffer = 1, WriteBuffer = 2 };
    enum { BufferSize = 8184, DirectThreshold = 4096 };

    explicit GBufferedFile(GFile* inner);
    ~GBufferedFile() override;

    int Tell() override;
    SInt64 LTell() override;
    int GetLength() override;
    SInt64 LGetLength() override;
    int Write(const UByte* buffer, int count) override;
    int Read(UByte* buffer, int count) override;
    // A negative count moves back from the logical position, as the
    // unbuffered files' skips do (-1, not moving, for a target before the
    // start or when that seek fails).
    int SkipBytes(int count) override;
    int BytesAvailable() override;
    bool Flush() override;
    int Seek(int offset, int origin = Seek_Set) override;
    SInt64 LSeek(SInt64 offset, int origin = Seek_Set) override;
    bool ChangeSize(int newSize) override;
    int CopyFromStream(GFile* source, int count) override { return CopyStream(this, source, count); }
    bool Close() override;

protected:
    GBufferedFile();
    bool SetBufferMode(BufferModeType mode);
    void FlushBuffer();
    void LoadBuffer();

    UByte* pBuffer = nullptr;
    BufferModeType BufferMode = NoBuffer;
    unsigned Pos = 0;       // read position in the buffer, or bytes buffered for writing
    unsigned DataSize = 0;  // valid bytes in read mode
    SInt64 FilePos = 0;     // inner position: end of the buffered bytes (read), their start (write)
};
