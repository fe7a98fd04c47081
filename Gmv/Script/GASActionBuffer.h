// Action byte code: the immutable bytes of a DoAction, DoInitAction, button
// or clip-event record as loaded (GASActionBufferData, shared by every
// instance of the movie), and the per-execution view with its constant pool
// (GASActionBuffer), whose Execute is the interpreter.
//
// Record format: a code byte; codes 0x80 and above carry a 16-bit length
// and that many data bytes. The buffer ends with code 0x00.
#pragma once

#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASString.h"

#include <vector>

class GMvActionLogger;
class GMvLog;
class GMvStream;

class GASActionBufferData : public GRefCountBase<GASActionBufferData>
{
public:
    GASActionBufferData();

    // Reads records up to and including code 0x00, never past the end of
    // the innermost open tag; lists them on the parse channel when asked.
    void Read(GMvStream* in);
    // Bytes that are already a complete buffer (clip events, buttons, tests).
    void SetData(const UByte* data, unsigned size, const char* fileName);

    const UByte* GetBufferPtr() const { return Buffer.empty() ? nullptr : Buffer.data(); }
    unsigned GetLength() const { return unsigned(Buffer.size()); }
    bool IsNull() const { return Buffer.empty() || Buffer[0] == 0; }
    const GString& GetFileName() const { return FileName; }

private:
    std::vector<UByte> Buffer;
    GString FileName;
};

class GASActionBuffer : public GRefCountBase<GASActionBuffer>
{
public:
    GASActionBuffer(const GASStringContext* sc, GASActionBufferData* data);
    ~GASActionBuffer() override;

    // The whole buffer as plain code (frame, init and event actions).
    void Execute(GASEnvironment* env);
    // A range: from startPc for length bytes (cut at the buffer's end).
    void Execute(GASEnvironment* env, int startPc, int length, GASValue* result, const GASWithStack* withStack,
                 GASEnvironment::ExecuteType type);

    // Fills the dictionary from the constant pool record at start; a buffer
    // keeps the first pool it meets.
    void ProcessDeclDict(const GASStringContext* sc, unsigned start, unsigned end, const GMvActionLogger& log);
    unsigned GetDictionarySize() const { return unsigned(Dictionary.size()); }
    const GASString& GetDictionaryEntry(unsigned i) const { return Dictionary[i]; }

    GASActionBufferData* GetData() const { return pBufferData; }
    const UByte* GetBufferPtr() const { return pBufferData->GetBufferPtr(); }
    unsigned GetLength() const { return pBufferData->GetLength(); }
    const GString& GetFileName() const { return pBufferData->GetFileName(); }

private:
    GASActionBufferData* pBufferData;  // counted
    std::vector<GASString> Dictionary;
    GASString EmptyString;
    int DeclDictProcessedAt = -1;
};

// The opcode table and the listing of one action record.
struct GASActionListing
{
    // Mnemonic and argument format of a code; null for an unknown code.
    static const char* GetMnemonic(UByte code, int* argFormat);
    // Writes the listing of the record at data (record bytes available: size).
    static void LogDisasm(GMvLog* log, unsigned messageCode, const UByte* data, unsigned size);
};
