/*
 * Holds and prepares action byte code. GASActionBufferData keeps the raw records, either copied
 * whole by SetData or read record by record by Read, which rewrites each length so the stored
 * buffer never claims bytes the tag lacked. GASActionBuffer is a view holding one reference on its
 * data for its lifetime. It makes its decoded-body table on first request and turns the first
 * constant-pool record it is given into its dictionary of strings.
 */
#include "Gmv/Script/GASActionBuffer.h"

#include "Gmv/Loader/GMvStream.h"
#include "Gmv/Script/GASActionLogger.h"
#include "Gmv/Script/GASDecodedBody.h"

#include <cstring>

// ---- loaded data ----

GASActionBufferData::GASActionBufferData() { SetRefCountMode(1); }

void GASActionBufferData::SetData(const UByte* data, unsigned size, const char* fileName)
{
    // Copies the bytes, so the caller's buffer need not outlive this object. A null name becomes
    // empty.
    Buffer.assign(data, data + size);
    FileName = fileName ? fileName : "";
}

void GASActionBufferData::Read(GMvStream* in)
{
    FileName = in->GetFileName();
    // With no open tag, the only bound is the 0x7FFFFFFF position, and reading ends at a code 0.
    long tagEnd = in->GetOpenTagCount() > 0 ? long(in->GetTagEndPosition()) : 0x7FFFFFFFL;
    bool listing = in->IsVerboseParseAction() && in->GetLog();
    for (;;)
    {
        long recordStart = long(in->GetPosition());
        if (recordStart >= tagEnd)
            break;
        UPInt recordIndex = Buffer.size();
        UByte code = in->ReadU8();
        Buffer.push_back(code);
        if (code >= 0x80)
        {
            // If fewer than two bytes are left in the tag, the length is taken as 0 without
            // reading.
            unsigned length = long(in->GetPosition()) + 2 <= tagEnd ? in->ReadU16() : 0;
            // A record whose length runs past the tag keeps what the tag has.
            long available = tagEnd - long(in->GetPosition());
            if (available < 0)
                available = 0;
            // Example: tagEnd 100 and position 90 after the length field, with a declared length
            // of 30. The length is clamped to 10, and the stored length bytes say 10.
            if (long(length) > available)
                length = unsigned(available);
            // Little-endian, as in the stream, so later readers see the clamped length.
            Buffer.push_back(UByte(length & 0xFF));
            Buffer.push_back(UByte(length >> 8));
            UPInt at = Buffer.size();
            Buffer.resize(at + length);
            if (length)
                in->ReadToBuffer(Buffer.data() + at, length);
        }
        // Lists the record just appended, starting at its index in Buffer, with its stream offset
        // in front.
        if (listing)
        {
            in->GetLog()->LogMessage(GMvLog::Log_ParseAction, "%4d\t", int(recordStart));
            GASActionListing::LogDisasm(in->GetLog(), GMvLog::Log_ParseAction, Buffer.data() + recordIndex,
                                        unsigned(Buffer.size() - recordIndex));
        }
        // The 0x00 code is stored before the loop ends. A tag that ends without one stops at
        // tagEnd and has no terminator.
        if (code == 0)
            break;
    }
}

// ---- one execution's view ----

GASActionBuffer::GASActionBuffer(const GASStringContext* sc, GASActionBufferData* data)
    : pBufferData(data), EmptyString(sc->GetBuiltin(GASBuiltin_empty_))
{
    // The data is counted: the view holds it until its destructor releases it.
    pBufferData->AddRef();
}

GASActionBuffer::~GASActionBuffer() { pBufferData->Release(); }

GASDecodedBodyTable& GASActionBuffer::GetDecodedBodies()
{
    if (!DecodedBodies)
        DecodedBodies.reset(new GASDecodedBodyTable());
    return *DecodedBodies;
}

void GASActionBuffer::Execute(GASEnvironment* env)
{
    Execute(env, 0, int(GetLength()), nullptr, nullptr, GASEnvironment::Exec_Unknown);
}

void GASActionBuffer::ProcessDeclDict(const GASStringContext* sc, unsigned start, unsigned end,
                                      const GMvActionLogger& log)
{
    // Calling again with the same start does nothing. A different start logs an error and keeps
    // the first pool.
    if (int(start) == DeclDictProcessedAt)
        return;
    if (DeclDictProcessedAt != -1)
    {
        if (log.WantsScriptErrors())
            log.LogScriptError("Error: ProcessDeclDict(%d, %d) - DeclDict was already processed at %d\n", int(start),
                               int(end), DeclDictProcessedAt);
        return;
    }
    DeclDictProcessedAt = int(start);
    const UByte* data = GetBufferPtr();
    unsigned size = GetLength();
    if (end > size)
        end = size;
    // The pool record is the code, a 2-byte length, then a little-endian 16-bit count at start+3.
    // With bytes 0x88, len, 2, 0 the count is 2; with fewer than five bytes in range, it is 0.
    unsigned count = start + 5 <= end ? unsigned(data[start + 3] | (data[start + 4] << 8)) : 0;
    Dictionary.assign(count, EmptyString);
    unsigned p = start + 5;
    for (unsigned i = 0; i < count; ++i)
    {
        unsigned q = p;
        // Each entry ends in a NUL, and the scan never goes past end.
        while (q < end && data[q])
            ++q;
        // On a missing terminator, this entry and all later ones become "<invalid>", so the
        // dictionary still has count entries.
        if (q >= end)
        {
            if (log.WantsScriptErrors())
                log.LogScriptError("Error: Action buffer dict length exceeded\n");
            GASString invalid = sc->CreateConstString("<invalid>");
            for (; i < count; ++i)
                Dictionary[i] = invalid;
            return;
        }
        Dictionary[i] = sc->CreateString(reinterpret_cast<const char*>(data + p), q - p);
        // The next entry starts just past the NUL.
        p = q + 1;
    }
}
