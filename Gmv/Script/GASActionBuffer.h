// Action byte code: the immutable bytes of a DoAction, DoInitAction, button
// or clip-event record as loaded (GASActionBufferData, shared by every
// instance of the movie), and the per-execution view with its constant pool
// (GASActionBuffer), whose Execute is the interpreter. A view also keeps what
// its records learn from run to run: the member slot a GetMember or
// SetMember record found last and the ready operands of a Push record, in
// small tables by record offset (GASMemberSite, GASPushSite), and the
// function bodies its runs decoded (GASDecodedBody).
//
// Record format: a code byte; codes 0x80 and above carry a 16-bit length
// and that many data bytes. The buffer ends with code 0x00.
#pragma once

#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASFunctionDefinition.h"
#include "Gmv/Script/GASString.h"
#include "Gmv/Script/GASValue.h"

#include <memory>
#include <vector>

class GASActionExecutor;
class GASDecodedBodyTable;
class GASObject;
class GASValue;
typedef GASValue GASMember;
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

// What a GetMember or SetMember record found last: the own member slot of a
// plain object under a name, valid while the object's member stamp holds
// (see GASObject::FindOwnMemberSlot). The object is not held: a stamp never
// comes back, so a freed object's address taken by another cannot match.
// The name is held, so that its node cannot come back as another name.
struct GASMemberSite
{
    GASMemberSite() = default;
    GASMemberSite(const GASMemberSite&) = delete;
    GASMemberSite& operator=(const GASMemberSite&) = delete;
    ~GASMemberSite() { SetName(nullptr); }
    void SetName(GASStringNode* name)
    {
        if (name)
            name->AddRef();
        if (Name)
            Name->Release();
        Name = name;
    }

    int Pc = -1;
    GASObject* Object = nullptr;
    GASStringNode* Name = nullptr;
    const GASStringContext* Strings = nullptr;
    UInt64 Stamp = 0;
    GASMember* Slot = nullptr;
};

// The operands of a Push record made ready for a view: constants with their
// strings made (pool entries included, as a view's pool never changes once
// set), registers read at each run. A pool entry may be borrowed by the
// entries a run pushes (the view's pool holds it while the view lives); a
// string written in the record may not (its site may be taken by another
// record while the entry stands).
struct GASPushOperand
{
    enum KindType : UByte { Constant, Register };
    KindType Kind;
    UByte RegisterIndex;
    GASValue Value;
    // The kinds (a bit per GASValue type) a running DefineFunction2 call's
    // push may borrow: STRING and OBJECT for a register, STRING for a pool
    // entry, none for other constants.
    UByte BorrowKinds = 0;
    enum : UByte
    {
        BorrowString = 1u << GASValue::STRING,
        BorrowObject = 1u << GASValue::OBJECT
    };
};

struct GASPushSite
{
    int Pc = -1;
    bool Ready = false;  // false: run once, its operands not made yet
    bool HasRegisters = false;
    UByte MaxRegister = 0;  // the highest register an operand reads
    std::vector<GASPushOperand> Operands;
};

class GASActionBuffer : public GRefCountBase<GASActionBuffer>
{
public:
    GASActionBuffer(const GASStringContext* sc, GASActionBufferData* data);
    ~GASActionBuffer() override;

    // The whole buffer as plain code (frame, init and event actions).
    void Execute(GASEnvironment* env);
    // The same for a queued entry whose caller holds this view and the
    // clip until it returns (the action queue's entry keeps both), e.g.
    //   sprite->... entry->pActionBuffer->ExecuteQueued(&environment);
    // It takes no hold of its own and goes straight to the executor.
    void ExecuteQueued(GASEnvironment* env);
    // A range: from startPc for length bytes (cut at the buffer's end).
    void Execute(GASEnvironment* env, int startPc, int length, GASValue* result, const GASWithStack* withStack,
                 GASEnvironment::ExecuteType type);
    // The run of a script function's body for a call action (CallFunction,
    // CallMethod) of a running script: arguments as for Execute, e.g.
    //   buffer->ExecuteCall(env, def.StartPc, def.Length, result, &withStack, def.Kind);
    // When the innermost run of this view is on env and logs as the new run
    // would, the body runs in that run's executor, whose state is kept aside
    // for the call (no new executor, logger or time-limit set-up); otherwise
    // it is Execute. Native callers (Function.call and apply, comparators,
    // getters and setters, timers, events) call Execute.
    void ExecuteCall(GASEnvironment* env, int startPc, int length, GASValue* result, const GASWithStack* withStack,
                     GASEnvironment::ExecuteType type);

    // Fills the dictionary from the constant pool record at start; a buffer
    // keeps the first pool it meets.
    void ProcessDeclDict(const GASStringContext* sc, unsigned start, unsigned end, const GMvActionLogger& log);
    unsigned GetDictionarySize() const { return unsigned(Dictionary.size()); }
    const GASString& GetDictionaryEntry(unsigned i) const { return Dictionary[i]; }

    // The member cache of the GetMember or SetMember record at pc: a small
    // table indexed by offset, whose entry a site shares with others of the
    // same low bits (the entry's Pc says whose it is).
    __attribute__((always_inline)) GASMemberSite& MemberSite(int pc)
    {
        if (!MemberSites)
            MemberSites.reset(new GASMemberSite[MemberSiteCount]);
        return MemberSites[unsigned(pc) & (MemberSiteCount - 1)];
    }

    // The ready operands of the Push record at pc, in a table like the
    // member sites'.
    GASPushSite& PushSite(int pc)
    {
        if (!PushSites)
            PushSites.reset(new GASPushSite[PushSiteCount]);
        return PushSites[unsigned(pc) & (PushSiteCount - 1)];
    }

    // The Push record at pc's site when its operands are ready, else null.
    const GASPushSite* ReadyPushSite(int pc) const
    {
        if (!PushSites)
            return nullptr;
        const GASPushSite& site = PushSites[unsigned(pc) & (PushSiteCount - 1)];
        return site.Pc == pc && site.Ready ? &site : nullptr;
    }

    GASActionBufferData* GetData() const { return pBufferData; }
    const UByte* GetBufferPtr() const { return pBufferData->GetBufferPtr(); }
    unsigned GetLength() const { return pBufferData->GetLength(); }
    const GString& GetFileName() const { return pBufferData->GetFileName(); }
    // The function definitions this view has decoded (DefineFunction, DefineFunction2).
    GASFunctionDefinitionTable& GetFunctionDefinitions() { return FunctionDefinitions; }
    // The DefineFunction2 bodies this view's runs have decoded (see
    // GASActionExecutor::RunDecoded).
    GASDecodedBodyTable& GetDecodedBodies();

private:
    GASActionBufferData* pBufferData;  // counted
    friend class GASActionExecutor;
    unsigned RunningCount = 0;  // runs of Execute under way (nested in one another)
    GASActionExecutor* Running = nullptr;  // the innermost of them
    GASFunctionDefinitionTable FunctionDefinitions;
    std::vector<GASString> Dictionary;
    GASString EmptyString;
    int DeclDictProcessedAt = -1;
    enum { MemberSiteCount = 32 };
    std::unique_ptr<GASMemberSite[]> MemberSites;  // made at the first member record run
    enum { PushSiteCount = 64 };
    std::unique_ptr<GASPushSite[]> PushSites;  // made at the first push record run
    std::unique_ptr<GASDecodedBodyTable> DecodedBodies;  // made at the first body decoded
};

// The opcode table and the listing of one action record.
struct GASActionListing
{
    // Mnemonic and argument format of a code; null for an unknown code.
    static const char* GetMnemonic(UByte code, int* argFormat);
    // Writes the listing of the record at data (record bytes available: size).
    static void LogDisasm(GMvLog* log, unsigned messageCode, const UByte* data, unsigned size);
};
