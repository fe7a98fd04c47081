#include "Gmv/Script/GASActionExecutor.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASDecodedBody.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASNumberUtil.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASRandom.h"
#include "Gmv/Script/GASStringObject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <typeinfo>

// ---- entry points ----

void GASActionBuffer::Execute(GASEnvironment* env, int startPc, int length, GASValue* result,
                              const GASWithStack* withStack, GASEnvironment::ExecuteType type)
{
    // A script may free the clip that owns this view: the outermost of its
    // runs holds it, and the runs nested in that one (a function calling
    // itself) need no hold of their own.
    struct RunHold
    {
        explicit RunHold(GASActionBuffer* buffer) : Buffer(buffer)
        {
            if (Buffer->RunningCount++ == 0)
                Buffer->AddRef();
        }
        ~RunHold()
        {
            if (--Buffer->RunningCount == 0)
                Buffer->Release();
        }
        GASActionBuffer* Buffer;
    } hold(this);
    GASActionExecutor executor(this, env, startPc, length, result, withStack, type);
    executor.Run();
}

void GASActionBuffer::ExecuteQueued(GASEnvironment* env)
{
    GASActionExecutor executor(this, env, 0, int(GetLength()), nullptr, nullptr, GASEnvironment::Exec_Unknown);
    executor.Run();
}

void GASActionBuffer::ExecuteCall(GASEnvironment* env, int startPc, int length, GASValue* result,
                                  const GASWithStack* withStack, GASEnvironment::ExecuteType type)
{
    if (Running && Running->TakesCallOn(env))
        Running->RunCall(startPc, length, result, withStack, type);
    else
        Execute(env, startPc, length, result, withStack, type);
}

GASActionExecutor::GASActionExecutor(GASActionBuffer* buffer, GASEnvironment* env, int startPc, int length,
                                     GASValue* result, const GASWithStack* withStack,
                                     GASEnvironment::ExecuteType type)
    : Buffer(buffer), Env(env), Stack(env->GetStack()), GC(env->GetGC()), Data(buffer->GetBufferPtr()),
      BufferSize(int(buffer->GetLength())), Version(env->GetVersion()), PreviousLogger(env->GetActionLogger()),
      PreviousRunning(buffer->Running)
{
    Result = result;
    Type = type;
    OriginalTarget = env->GetTarget();
    OriginalInvalid = env->IsInvalidTarget();
    buffer->Running = this;
    // A nested run for the same clip and file (a script calling its own
    // functions) logs through the running logger; another makes its own.
    const char* fileName = buffer->GetFileName().ToCStr();
    if (PreviousLogger && PreviousLogger->Serves(OriginalTarget, fileName))
        Logger = PreviousLogger;
    else
    {
        Logger = &OwnLogger.emplace(OriginalTarget, fileName);
        Env->SetActionLogger(Logger);
    }
    VerboseRun = Logger->IsVerboseAction();
    if (withStack && !withStack->empty())
        WithStack = *withStack;
    ScopesOpen = !WithStack.empty();
    SetRange(startPc, length);
    // The action count is the global context's, shared by nested buffers, so
    // that deep recursion of short functions reaches the time check too.
    Ticks = GC ? &GC->ScriptTicks : &OwnTicks;
    ++Env->ExecuteNesting;
    // The clock is read at the first check of the time limit: most runs
    // (a frame's script, an event handler) end before one.
    if (GC && GC->RunningBuffers++ == 0)
        GC->ScriptStartMs = 0;
}

GASActionExecutor::~GASActionExecutor()
{
    if (GC && --GC->RunningBuffers == 0)
        GC->AbortingScripts = false;
    if (--Env->ExecuteNesting == 0 && Env->IsThrowing())
        Env->ClearThrowing();
    RestoreTarget();
    Env->SetActionLogger(PreviousLogger);
    Buffer->Running = PreviousRunning;
}

void GASActionExecutor::SetTargetBack()
{
    if (OriginalInvalid)
        Env->SetInvalidTarget(OriginalTarget);
    else
        Env->SetTarget(OriginalTarget);
}

void GASActionExecutor::RunCall(int startPc, int length, GASValue* result, const GASWithStack* withStack,
                                GASEnvironment::ExecuteType type)
{
    // The caller is inside an action (a call) and goes on with it after
    // this run. Its try records stay on the environment below the call's,
    // counted by its saved TryCount.
    const GASActionRunState caller = *this;
    // Pc, NextPc and the record fields are set by the loop.
    TryCount = 0;
    ReturnSeen = EndedByJump = false;
    Result = result;
    Type = type;
    OriginalTarget = Env->GetTarget();
    OriginalInvalid = Env->IsInvalidTarget();
    const bool callerWith = !WithStack.empty(), calleeWith = withStack && !withStack->empty();
    ScopesOpen = calleeWith;
    SetRange(startPc, length);
    if (callerWith | calleeWith)
    {
        GASWithStack kept;
        kept.swap(WithStack);
        if (calleeWith)
            WithStack = *withStack;
        Run();
        RestoreTarget();
        WithStack.swap(kept);
    }
    else
    {
        Run();
        RestoreTarget();
        WithStack.clear();  // a with block the callee left by a return
    }
    static_cast<GASActionRunState&>(*this) = caller;
}

void GASActionExecutor::LogValueLineEnd(const GASValue& value) const
{
    if (GASObjectInterface* object = value.IsObject() ? value.ToObjectInterface(Env) : nullptr)
        LogAction(" at %p\n", static_cast<void*>(object));
    else
        LogAction("\n");
}

void GASActionExecutor::LogError(const char* format, ...) const
{
    if (!Logger->WantsScriptErrors())
        return;
    va_list args;
    va_start(args, format);
    Logger->VLogScriptError(format, args);
    va_end(args);
}

GASString GASActionExecutor::OperandString(unsigned at, unsigned* next) const
{
    unsigned end = at;
    while (end < RecordLength && RecordData[end])
        ++end;
    if (next)
        *next = end < RecordLength ? end + 1 : RecordLength;
    if (at >= RecordLength)
        return Env->GetBuiltin(GASBuiltin_empty_);
    return GASString(
        Env->GetStrings()->CreateStringNodeAt(reinterpret_cast<const char*>(RecordData + at), end - at));
}

// ---- the loop ----

bool GASActionExecutor::CheckTimeLimit()
{
    if (!GC || !GC->ScriptTimeRanOut())
        return true;
    LogError(GASGlobalContext::TimeLimitMessage, GC->ScriptTimeLimitMs);
    return false;
}


template <bool Verbose>
inline void GASActionExecutor::Loop(const bool& aborting, const GASValue& throwing)
{
    for (;;)
    {
        if (Pc >= CheckPc)
        {
            if (Pc >= StopPc)
                break;
            if (ScopesOpen)
            {
                if (TryCount > 0)
                    CheckTryBlocks(Pc);
                while (!WithStack.empty() && WithStack.back().GetBlockEnd() <= Pc)
                    WithStack.pop_back();
                ScopesOpen = TryCount > 0 || !WithStack.empty();
                CheckPc = ScopesOpen ? -1 : StopPc;
            }
        }

        UByte code = Data[Pc];
        if (code >= 0x80)
        {
            if (Pc + 3 > BufferSize)
                break;  // a record header cut by the buffer's end
            unsigned length = unsigned(Data[Pc + 1]) | (unsigned(Data[Pc + 2]) << 8);
            RecordData = Data + Pc + 3;
            int available = BufferSize - (Pc + 3);
            RecordLength = length > unsigned(available) ? unsigned(available) : length;
            NextPc = Pc + 3 + int(length);
        }
        else
        {
            // Codes below 0x80 carry no operands and their handlers read
            // none: the record fields keep the last record's.
            NextPc = Pc + 1;
        }
        if (Verbose)
        {
            LogAction("EX: %4.4X\t", Pc);
            GASActionListing::LogDisasm(Logger->GetLog(), GMvLog::Log_Action, Data + Pc,
                                        unsigned(code >= 0x80 ? 3 + RecordLength : 1));
        }
        // Quiet actions run no script and end nothing: no need to look.
        if (!Dispatch<Verbose>(code) && (EndedByJump | ReturnSeen | aborting | !throwing.IsUnset()))
        {
            if (EndedByJump || ReturnSeen || aborting)
                break;
            if (code != 0x2A)
                NextPc = HandleException();
        }
        if (Verbose)
            LogAction("==== stack top index %d ====\n", Stack.GetTopIndex());
        Pc = NextPc;
    }
}

void GASActionExecutor::LoopVerbose(const bool& aborting, const GASValue& throwing)
{
    Loop<true>(aborting, throwing);
}

void GASActionExecutor::FinishInRecordLoop(const bool& aborting, const GASValue& throwing)
{
    Loop<false>(aborting, throwing);
    if (TryCount > 0)
        EndOpenTries();
    WithStack.clear();  // a with block the callee left by a return
    ScopesOpen = false;
}

const GASDecodedBody* GASActionExecutor::DecodedBody()
{
    if (Type != GASEnvironment::Exec_Function2 || ScopesOpen)
        return nullptr;
    const GASDecodedBody* body = Buffer->DecodedBodies ? Buffer->DecodedBodies->Find(StartPc, StopPc) : nullptr;
    if (!body)
        body = MakeDecodedBody();
    if (!body->Decoded || Env->GetLocalRegisterTop() - Env->GetLocalRegisterBase() < body->RegistersNeeded)
        return nullptr;
    return body;
}

void GASActionExecutor::Run()
{
    if (!Data || BufferSize == 0 || Data[0] == 0)
        return;
    LogAction("\n");
    // Checks that rarely fire are folded into two tests per action: one
    // before (open try and with blocks) and one after (jump out, return,
    // abort, exception); the time limit is counted at runs, jumps back and
    // calls. The logger's flags stay as they are for the whole run: a
    // verbose run takes a loop of its own, so that a quiet one tests nothing.
    bool noAbort = false;
    const bool& aborting = GC ? GC->AbortingScripts : noAbort;
    const GASValue& throwing = Env->GetThrowingValue();
    Pc = StartPc;
    // A run counts toward the time limit, so that deep recursion of short
    // functions reaches the clock too; loops count at their jumps back.
    if (aborting || !Tick(1))
        return;
    if (Verbose())
        LoopVerbose(aborting, throwing);
    else
    {
        const GASDecodedBody* body = DecodedBody();
        if (!body || RunDecoded(*body, aborting, throwing))
            Loop<false>(aborting, throwing);
    }

    if (TryCount > 0)
        EndOpenTries();
    LogAction("\n");
}

void GASActionExecutor::EndOpenTries()
{
    // Try records still open: their finally blocks run (not after a jump
    // out of the buffer, which ends the call at once).
    while (TryCount > 0)
    {
        GASTryDescr rec = Env->GetTryBlocks().back();
        Env->GetTryBlocks().pop_back();
        --TryCount;
        if (EndedByJump)
            continue;
        Stack.DropTo(rec.TopStackIndex);
        UByte flags = rec.pTryBlock[0];
        if (flags & 0x02)
        {
            int trySize = int(rec.pTryBlock[1] | (rec.pTryBlock[2] << 8));
            int catchSize = int(rec.pTryBlock[3] | (rec.pTryBlock[4] << 8));
            int finallySize = int(rec.pTryBlock[5] | (rec.pTryBlock[6] << 8));
            // A pending exception waits while the finally block runs.
            GASValue pending = Env->GetThrowingValue();
            Env->ClearThrowing();
            bool returned = ReturnSeen;
            ReturnSeen = false;
            RunBlock(rec.TryBeginPC + trySize + catchSize, finallySize);
            if (!Env->IsThrowing() && !pending.IsUnset() && !ReturnSeen)
                Env->GetThrowingValue() = pending;
            ReturnSeen = ReturnSeen || returned;
        }
    }
}

namespace {
// The number of a NUMBER or INTEGER value.
inline double NumberOf(const GASValue& v)
{
    return v.GetType() == GASValue::NUMBER ? v.GetNumberRaw() : double(v.GetIntRaw());
}
// Register n of a decoded body's window, whose register 0 is at `registers`
// (a plain function: a lambda holding the pointer by reference costs a load
// at each use).
inline GASValue& RegisterAt(GASValue* registers, unsigned n) { return registers[-int(n)]; }
// Add, Add2, Subtract, Multiply or Divide of two numbers.
inline double Arithmetic(UByte code, double x, double y)
{
    return code == 0x0B ? x - y : code == 0x0C ? x * y : code == 0x0D ? x / y : x + y;
}
}  // namespace

const GASValue* GASActionExecutor::PlainVariable(GASStringNode* name)
{
    const GASValue* variable = !Env->GetLocalFrames().empty() ? Env->FindLocalValue(name, WithStack)
                                                              : Env->FindRememberedVariable(name, WithStack);
    return variable && variable->GetType() != GASValue::FUNCTIONNAME ? variable : nullptr;
}

bool GASActionExecutor::NumberArithmetic(UByte code)
{
    GASValue& a = T(1);
    const GASValue& b = T(0);
    if (!(a.IsNumber() && b.IsNumber()))
        return false;
    a.SetNumber(Arithmetic(code, NumberOf(a), NumberOf(b)));
    Drop(1);
    return true;
}

bool GASActionExecutor::NumberComparison(UByte code)
{
    GASValue& a = T(1);
    const GASValue& b = T(0);
    if (!(a.IsNumber() && b.IsNumber()))
        return false;
    const double x = NumberOf(a), y = NumberOf(b);
    if (x != x || y != y)
        a.SetUndefined();
    else
        a.SetBool(code == 0x67 ? x > y : x < y);
    Drop(1);
    return true;
}

bool GASActionExecutor::StepNumber(UByte code)
{
    GASValue& v = T(0);
    if (!v.IsNumber())
        return false;
    v.SetNumber(NumberOf(v) + (code == 0x50 ? 1.0 : -1.0));
    return true;
}

void GASActionExecutor::NotTop()
{
    GASValue& v = T(0);
    if (v.IsBoolean())
        v.SetBool(!v.GetBoolRaw());
    else if (v.IsUndefined())
        v.SetBool(true);
    else
        v.SetBool(!v.ToBool(Env));
}

// ---- member sites (the full member access is in GASActionExecutorObjects.cpp) ----

namespace {
// A plain object reads and writes its own members as its table holds them:
// no class of its own overrides the member access.
bool IsPlainObject(const GASObject* object) { return typeid(*object) == typeid(GASObject); }
// "__proto__" and "__resolve" (in any letter case) are never read from the table.
bool MayBeSpecialName(const GASStringNode* name) { return name->pData[0] == '_' && name->pData[1] == '_'; }
// Values a read hands out as they are: no getter to run, no class name to resolve.
bool IsPlainMemberValue(const GASValue& v) { return v.GetType() <= GASValue::FUNCTION; }
}  // namespace

GASMember* GASActionExecutor::MemberSiteSlot(const GASValue& objectValue, const GASValue& nameValue)
{
    if (objectValue.IsObject() && nameValue.IsString())
    {
        GASObject* object = objectValue.GetObjectRaw();
        const GASMemberSite& site = Buffer->MemberSite(Pc);
        if (site.Pc == Pc && site.Object == object && site.Name == nameValue.GetStringNodeRaw() &&
            site.Strings == Env->GetSC() && site.Stamp == object->GetMemberStamp() && !Verbose())
            return site.Slot;
    }
    return nullptr;
}

GASMember* GASActionExecutor::MemberSlot(const GASValue& objectValue, const GASValue& nameValue)
{
    if (GASMember* slot = MemberSiteSlot(objectValue, nameValue))
        return slot;
    return FillMemberSite(objectValue, nameValue);
}

GASMember* GASActionExecutor::FillMemberSite(const GASValue& objectValue, const GASValue& nameValue)
{
    if (!objectValue.IsObject() || !nameValue.IsString() || Verbose())
        return nullptr;
    GASObject* object = objectValue.GetObjectRaw();
    GASStringNode* name = nameValue.GetStringNodeRaw();
    if (!object || !IsPlainObject(object) || MayBeSpecialName(name))
        return nullptr;
    const GASStringContext* sc = Env->GetSC();
    UInt64 stamp;
    GASMember* slot = object->FindOwnMemberSlot(sc, nameValue.GetStringRaw(), &stamp);
    if (!slot)
        return nullptr;
    GASMemberSite& site = Buffer->MemberSite(Pc);
    site.Pc = Pc;
    site.Object = object;
    site.SetName(name);
    site.Strings = sc;
    site.Stamp = stamp;
    site.Slot = slot;
    return slot;
}

inline bool GASActionExecutor::GetMemberFromSite()
{
    GASValue& objectValue = T(1);
    GASMember* slot = MemberSlot(objectValue, T(0));
    if (!slot || !IsPlainMemberValue(*slot))
        return false;
    if (objectValue.IsBorrowed() && slot->GetType() < GASValue::STRING)
        objectValue.ReplaceBorrowedWithPlain(*slot);
    else
        objectValue = *slot;  // the copy is taken before the object's reference goes
    Drop(1);
    return true;
}

inline bool GASActionExecutor::SetMemberAtSite()
{
    const GASValue& value = T(0);
    const GASValue& objectValue = T(2);
    if (value.IsProperty())
        return false;
    GASMember* slot = MemberSlot(objectValue, T(1));
    if (!slot || slot->IsProperty() || slot->IsUnset() ||
        (slot->GetMemberFlags() & GASPropFlags::PropFlag_ReadOnly) || objectValue.GetObjectRaw()->HasWatchpoints())
        return false;
    *slot = value;  // member flags stay
    Drop(3);
    return true;
}

template <bool Listed>
bool GASActionExecutor::PushFromSite()
{
    if (Listed)
        return false;
    const GASPushSite* site = Buffer->ReadyPushSite(Pc);
    if (!site)
        return false;
    const GASValue* registers = nullptr;
    if (site->HasRegisters)
    {
        if (Type != GASEnvironment::Exec_Function2 ||
            site->MaxRegister >= Env->GetLocalRegisterTop() - Env->GetLocalRegisterBase())
            return false;
        registers = Env->LocalRegisterPtr(0);  // register n is registers[-n]
    }
    // A DefineFunction2 call's own entries (above its floor: they go before
    // its registers when it ends) borrow the strings and objects its
    // registers and its view's pool hold: no reference counted as they are
    // pushed and dropped. A register written while borrowed from first
    // makes the entries above the floor own what they hold (see
    // OwnBorrowedEntries).
    PushOperands(site->Operands.data(), site->Operands.data() + site->Operands.size(), registers,
                 Type == GASEnvironment::Exec_Function2);
    return true;
}

template <bool Listed>
bool GASActionExecutor::Dispatch(UByte code)
{
    const GASEnvironment* env = Env;
    switch (code)
    {
    case 0x00:  // End
        NextPc = StopPc;
        break;

    // ---- timeline ----
    case 0x04:  // NextFrame
    case 0x05:  // PrevFrame
        if (ValidTarget())
        {
            GMvASCharacter* t = Env->GetTarget();
            unsigned f = t->GetCurrentFrame();
            // Going back from the first frame stays there, and stops.
            if (code == 0x04)
                t->GotoFrame(f + 1);
            else
                t->GotoFrame(f > 0 ? f - 1 : 0);
        }
        break;
    case 0x06:  // Play
    case 0x07:  // Stop
        if (ValidTarget())
            Env->GetTarget()->SetPlayState(code == 0x06 ? 0 : 1);
        break;
    case 0x81:  // GotoFrame
        if (ValidTarget())
            Env->GetTarget()->GotoFrame(U16(0));
        break;
    case 0x8C:  // GotoLabel
        if (ValidTarget())
            if (GMvSprite* sprite = Env->GetTarget()->ToSprite())
                sprite->GotoLabeledFrame(OperandString(0).ToCStr(), 0);
        break;
    case 0x9F:
        DoGotoFrame2();
        break;
    case 0x9E:
        DoCallFrame();
        break;
    case 0x8A:
        DoWaitForFrame(false);
        break;
    case 0x8D:
        DoWaitForFrame(true);
        break;

    // ---- control flow ----
    case 0x99:  // Jump
    {
        int target = NextPc + int(SInt16(U16(0)));
        if (unsigned(target) < unsigned(BufferSize))
        {
            NextPc = target;
            return target > Pc || TickJumpBack(target);
        }
        return DoJump();
    }
    case 0x9D:  // If
    {
        Need(1);
        const GASValue& v = T(0);
        if (!v.IsBoolean())
            return DoIf();
        bool cond = v.GetBoolRaw();
        Drop(1);
        if (!cond)
            return true;
        // A branch forward inside the run needs no check of the time limit.
        int target = NextPc + int(SInt16(U16(0)));
        if (target > Pc && target <= StopPc)
        {
            NextPc = target;
            return true;
        }
        return Branch();
    }
    case 0x3E:  // Return
        Need(1);
        if (Result)
            *Result = T(0);
        Drop(1);
        NextPc = StopPc;
        ReturnSeen = true;
        break;

    // ---- stack ----
    case 0x17:  // Pop
        Drop(1);
        return true;
    case 0x4C:  // PushDuplicate
        Need(1);
        Stack.Push(GASValue(T(0)));
        return true;
    case 0x4D:  // StackSwap
    {
        Need(2);
        GASValue a(T(0));
        T(0) = T(1);
        T(1) = a;
        return true;
    }
    case 0x96:
        if (!PushFromSite<Listed>())
            DoPush();
        return true;
    case 0x87:  // StoreRegister
        if (!Listed && Type == GASEnvironment::Exec_Function2)
        {
            Need(1);
            GASValue* reg = Env->LocalRegisterPtr(U8(0));
            OwnBorrowedEntries(*reg);
            *reg = T(0);
        }
        else
            DoStoreRegister();
        return true;
    case 0x88:  // ConstantPool
        Buffer->ProcessDeclDict(Env->GetSC(), unsigned(Pc), unsigned(Pc) + 3 + RecordLength, *Logger);
        break;

    // ---- arithmetic ----
    case 0x0A:  // Add
    case 0x47:  // Add2
    {
        Need(2);
        if (NumberArithmetic(code))
            return true;
        T(1).Add(env, T(0));
        Drop(1);
        break;
    }
    case 0x0B:  // Subtract
    case 0x0C:  // Multiply
    case 0x0D:  // Divide
    {
        Need(2);
        if (NumberArithmetic(code))
            return true;
        GASValue& a = T(1);
        const GASValue& b = T(0);
        if (code == 0x0B)
            a.Sub(env, b);
        else if (code == 0x0C)
            a.Mul(env, b);
        else
            a.Div(env, b);
        Drop(1);
        break;
    }
    case 0x3F:  // Modulo
    {
        Need(2);
        double a = T(1).ToNumber(env);
        double b = T(0).ToNumber(env);
        double r = b != 0 ? std::fmod(a, b) : 0.0;
        Drop(2);
        Stack.Push().SetNumber(r);
        break;
    }
    case 0x50:  // Increment
    case 0x51:  // Decrement
    {
        Need(1);
        if (StepNumber(code))
            return true;
        GASValue& v = T(0);
        if (code == 0x50)
            v.Add(env, GASValue(1));
        else
            v.Sub(env, GASValue(1));
        break;
    }
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    {
        Need(2);
        GASValue& a = T(1);
        const GASValue& b = T(0);
        switch (code)
        {
        case 0x60: a.And(env, b); break;
        case 0x61: a.Or(env, b); break;
        case 0x62: a.Xor(env, b); break;
        case 0x63: a.Shl(env, b); break;
        case 0x64: a.Asr(env, b); break;
        default: a.Lsr(env, b); break;
        }
        Drop(1);
        break;
    }
    case 0x4A:  // ToNumber
        Need(1);
        T(0).ConvertToNumber(env);
        break;
    case 0x4B:  // ToString
        Need(1);
        T(0).ConvertToStringVersioned(env, Version);
        break;
    case 0x18:  // ToInteger
        Need(1);
        T(0).SetInt(T(0).ToInt32(env));
        break;

    // ---- comparison and logic ----
    case 0x0E:  // Equals
    case 0x49:  // Equals2
    {
        Need(2);
        bool eq = T(1).IsEqual(env, T(0));
        T(1).SetBool(eq);
        Drop(1);
        break;
    }
    case 0x66:  // StrictEquals
    {
        Need(2);
        bool eq = T(1).TypesMatch(T(0)) && T(1).IsEqual(env, T(0));
        T(1).SetBool(eq);
        Drop(1);
        break;
    }
    case 0x0F:  // Less
    case 0x48:  // Less2
    case 0x67:  // Greater
    {
        Need(2);
        if (NumberComparison(code))
            return true;
        GASValue& a = T(1);
        a = a.Compare(env, T(0), code == 0x67 ? 1 : -1);
        Drop(1);
        break;
    }
    case 0x10:  // And
    case 0x11:  // Or
    {
        Need(2);
        bool a = T(1).ToBool(env);
        bool b = T(0).ToBool(env);
        T(1).SetBool(code == 0x10 ? (a && b) : (a || b));
        Drop(1);
        break;
    }
    case 0x12:  // Not
        Need(1);
        NotTop();
        return true;

    // ---- strings ----
    case 0x13:  // StringEquals
    {
        Need(2);
        bool eq = T(1).ToStringVersioned(env, Version) == T(0).ToStringVersioned(env, Version);
        T(1).SetBool(eq);
        Drop(1);
        break;
    }
    case 0x29:  // StringLess
    case 0x68:  // StringGreater
    {
        Need(2);
        int c = T(1).ToStringVersioned(env, Version).Compare(T(0).ToStringVersioned(env, Version));
        T(1).SetBool(code == 0x29 ? c < 0 : c > 0);
        Drop(1);
        break;
    }
    case 0x21:  // StringAdd
    {
        Need(2);
        GASString s = T(1).ToStringVersioned(env, Version) + T(0).ToStringVersioned(env, Version);
        T(1).SetString(s);
        Drop(1);
        break;
    }
    case 0x14:  // StringLength
    case 0x31:  // MBStringLength
        Need(1);
        T(0).SetInt(SInt32(T(0).ToStringVersioned(env, Version).GetLength()));
        break;
    case 0x15:  // StringExtract
    case 0x35:  // MBStringExtract
        DoStringExtract();
        break;
    case 0x32:  // CharToAscii
    {
        Need(1);
        GASString s = T(0).ToStringVersioned(env, Version);
        T(0).SetInt(s.IsEmpty() ? 0 : SInt32(SByte(s.ToCStr()[0])));
        break;
    }
    case 0x36:  // MBCharToAscii
    {
        Need(1);
        GASString s = T(0).ToStringVersioned(env, Version);
        T(0).SetInt(s.IsEmpty() ? 0 : SInt32(s.GetCharAt(0)));
        break;
    }
    case 0x33:  // AsciiToChar
    {
        Need(1);
        char c[2] = {char(T(0).ToInt32(env) & 0xFF), 0};
        T(0).SetString(Env->CreateString(c));
        break;
    }
    case 0x37:  // MBAsciiToChar
    {
        Need(1);
        UInt32 code32 = T(0).ToUInt32(env);
        char buffer[8];
        SPInt n = 0;
        GUTF8Util::EncodeChar(buffer, &n, code32);
        T(0).SetString(code32 ? Env->CreateString(buffer, UPInt(n)) : Env->GetBuiltin(GASBuiltin_empty_));
        break;
    }

    // ---- variables ----
    case 0x1C:
        DoGetVariable();
        break;
    case 0x1D:  // SetVariable
    {
        Need(2);
        const GASValue& nameValue = T(1);
        if (nameValue.IsString() && !Verbose() &&
            Env->SetOwnClipVariable(nameValue.GetStringNodeRaw(), T(0), WithStack))
        {
            Drop(2);
            break;
        }
        GASString name = nameValue.ToString(env);
        LogAction("-- set var: %s \n", name.ToCStr());
        Env->SetVariable(name, T(0), &WithStack, true);
        Drop(2);
        break;
    }
    case 0x3C:
        DoDefineLocal();
        break;
    case 0x41:  // DefineLocal2
    {
        Need(1);
        GASString name = T(0).ToString(env);
        if (Type == GASEnvironment::Exec_Function || Type == GASEnvironment::Exec_Function2)
            Env->DeclareLocal(name);
        Drop(1);
        break;
    }

    // ---- targets and properties ----
    case 0x8B:
        DoSetTarget(false);
        break;
    case 0x20:
        DoSetTarget(true);
        break;
    case 0x45:  // TargetPath
    {
        Need(1);
        GMvASCharacter* ch = T(0).ToASCharacter(env);
        if (ch)
            T(0).SetString(Env->CreateString(ch->GetCharacterHandle()->GetNamePath()));
        else
            T(0).SetUndefined();
        break;
    }
    case 0x22:
        DoGetProperty();
        break;
    case 0x23:
        DoSetProperty();
        break;
    case 0x24:
        DoCloneSprite();
        break;
    case 0x25:
        DoRemoveSprite();
        break;
    case 0x27:
        DoStartDrag();
        break;
    case 0x28:  // StopDrag
        if (GMvMovieRoot* root = Env->GetMovieRoot())
            root->StopDrag();
        break;
    case 0x26:
        DoTrace();
        break;
    case 0x30:
        DoRandom();
        break;
    case 0x34:  // GetTime
    {
        GMvMovieRoot* root = Env->GetMovieRoot();
        Stack.Push().SetNumber(root ? double(root->GetASTimerMs()) : 0.0);
        break;
    }
    case 0x83:
        DoGetUrl();
        break;
    case 0x9A:
        DoGetUrl2();
        break;

    // ---- functions, objects, exceptions ----
    case 0x9B:
        DoDefineFunction(false);
        break;
    case 0x8E:
        DoDefineFunction(true);
        break;
    case 0x3D:
        TimedCall<&GASActionExecutor::DoCallFunction>();
        break;
    case 0x52:
        TimedCall<&GASActionExecutor::DoCallMethod>();
        break;
    case 0x40:
        TimedCall<&GASActionExecutor::DoNewObject>();
        break;
    case 0x53:
        TimedCall<&GASActionExecutor::DoNewMethod>();
        break;
    case 0x42:
        DoInitArray();
        break;
    case 0x43:
        DoInitObject();
        break;
    case 0x4E:
        Need(2);
        if (GetMemberFromSite())
            return true;
        DoGetMember();
        break;
    case 0x4F:
        Need(3);
        if (SetMemberAtSite())
            return true;
        DoSetMember();
        break;
    case 0x3A:
        DoDelete();
        break;
    case 0x3B:
        DoDelete2();
        break;
    case 0x46:
        DoEnumerate(false);
        break;
    case 0x55:
        DoEnumerate(true);
        break;
    case 0x44:
        DoTypeOf();
        break;
    case 0x54:
        DoInstanceOf();
        break;
    case 0x2B:
        DoCastOp();
        break;
    case 0x2C:
        DoImplementsOp();
        break;
    case 0x69:
        DoExtends();
        break;
    case 0x94:
        DoWith();
        break;
    case 0x8F:
        DoTry();
        break;
    case 0x2A:
        DoThrow();
        break;
    default:
        break;  // codes without a case are ignored (records skipped by length)
    }
    return false;
}

// ---- decoded bodies ----

bool GASActionExecutor::DispatchQuiet(UByte code) { return Dispatch<false>(code); }

const GASDecodedBody* GASActionExecutor::MakeDecodedBody()
{
    GASDecodedBody* body =
        Buffer->GetDecodedBodies().Add(std::unique_ptr<GASDecodedBody>(new GASDecodedBody(StartPc, StopPc)));
    DecodeBody(body);
    return body;
}

bool GASActionExecutor::RunDecoded(const GASDecodedBody& runBody, const bool& aborting, const GASValue& throwing)
{
    // The body running: the run's, or that of a call run inside this loop
    // (DecodedDepth - runDepth of them under way, see EnterDecodedCall).
    const GASDecodedBody* body = &runBody;
    const unsigned runDepth = DecodedDepth;
    const GASPushOperand* operands = body->Operands.data();
    const GASDecodedAction* a = body->Actions.data();
    // Register n is registers[-n]; the window may move while script runs
    // (a call, a getter): it is read again after each action's own handler.
    GASValue* registers = body->RegistersNeeded ? Env->LocalRegisterPtr(0) : nullptr;
    auto operandValue = [&](const GASPushOperand& o) -> const GASValue& {
        return o.Kind == GASPushOperand::Constant ? o.Value : RegisterAt(registers, o.RegisterIndex);
    };
    // StoreRegister of the entry's register.
    auto storeTop = [&]() {
        Need(1);
        GASValue& reg = RegisterAt(registers, a->Register);
        OwnBorrowedEntries(reg);
        reg = T(0);
    };
    // Return of the top entry (see returned).
    auto returnTop = [&]() {
        Need(1);
        if (Result)
            *Result = T(0);
        Drop(1);
    };
    // A taken branch: false when the time limit ended the scripts at a jump back.
    auto branch = [&]() {
        if (a->BackTicks && !Tick(a->BackTicks))
            return false;
        a += a->Target;
        return true;
    };
    // Each handler goes on to the next entry's own handler through a jump of
    // its own (NEXT_ENTRY), not back through one shared switch: each jump
    // learns what tends to follow its entry, which the processor predicts far
    // better. The table is in GASDecodedOp's order.
    static const void* const handlers[] = {
        &&onEnd,
        &&onGeneric,
        &&onPush,
        &&onStoreRegister,
        &&onPop,
        &&onJump,
        &&onIf,
        &&onReturn,
        &&onArith,
        &&onCompare,
        &&onNot,
        &&onStep,
        &&onGetMember,
        &&onSetMember,
        &&onGetVariable,
        &&onCallFunction,
        &&onCallMethod,
        &&onDefineLocal,
        &&onStoreRegisterPop,
        &&onPushCompareIf,
        &&onPushCompareTopIf,
        &&onPushRegisterCompareIf,
        &&onPushArith2,
        &&onPushRegisterArith,
        &&onPushArith1,
        &&onPushGetMember,
        &&onStepRegister,
        &&onPushReturn,
        &&onPushGetVariable,
        &&onArithReturn,
        &&onPushCallFunction,
        &&onPushCallMethod,
    };
    static_assert(sizeof(handlers) / sizeof(handlers[0]) == size_t(GASDecodedOp::PushCallMethod) + 1,
                  "a handler for every decoded op");
#define NEXT_ENTRY goto* handlers[unsigned(a->Op)]
    bool quiet;
    double p, q;  // a compare and branch's numbers
    const GASDecodedBody* callee;
    NEXT_ENTRY;
    onEnd:
        Pc = StopPc;
        if (DecodedDepth != runDepth)
            goto leave;
        return true;
    onGeneric:
        goto generic;
    onPush:
    push:  // a fused entry that cannot serve its operands: its Push alone
    {
        const GASPushOperand* first = operands + a->FirstOperand;
        PushOperands(first, first + a->OperandCount, registers, true);
        ++a;
        NEXT_ENTRY;
    }
    onStoreRegister:
        storeTop();
        ++a;
        NEXT_ENTRY;
    onStoreRegisterPop:  // fused: StoreRegister r; Pop
        storeTop();
        Drop(1);
        a += 2;
        NEXT_ENTRY;
    onPop:
        Drop(1);
        ++a;
        NEXT_ENTRY;
    onJump:
        if (!branch())
            goto ended;
        NEXT_ENTRY;
    onIf:
    {
        Need(1);
        const GASValue& v = T(0);
        if (!v.IsBoolean())
            goto generic;
        const bool taken = v.GetBoolRaw();
        Drop(1);
        if (!taken)
            ++a;
        else if (!branch())
            goto ended;
        NEXT_ENTRY;
    }
    onReturn:
        returnTop();
        goto returned;
    onArithReturn:  // fused: Add2|Add|Subtract|Multiply|Divide; Return
        Need(2);
        if (!NumberArithmetic(a->Code))
            goto generic;
        returnTop();
        goto returned;
    onArith:
        Need(2);
        if (!NumberArithmetic(a->Code))
            goto generic;
        ++a;
        NEXT_ENTRY;
    onCompare:
        Need(2);
        if (!NumberComparison(a->Code))
            goto generic;
        ++a;
        NEXT_ENTRY;
    onNot:
        Need(1);
        NotTop();
        ++a;
        NEXT_ENTRY;
    onStep:
        Need(1);
        if (!StepNumber(a->Code))
            goto generic;
        ++a;
        NEXT_ENTRY;
    onGetMember:
        Pc = a->Pc;  // the record's member site is keyed by its offset
        Need(2);
        if (GetMemberFromSite())
        {
            ++a;
            NEXT_ENTRY;
        }
        NextPc = a->NextPc;
        DoGetMember();
        goto ranOwn;
    onSetMember:
        Pc = a->Pc;
        Need(3);
        if (SetMemberAtSite())
        {
            ++a;
            NEXT_ENTRY;
        }
        NextPc = a->NextPc;
        DoSetMember();
        goto ranOwn;
    onGetVariable:
        Pc = a->Pc;
        NextPc = a->NextPc;
        DoGetVariable();
        goto ranOwn;
    onCallFunction:
    onCallMethod:
    onPushCallFunction:  // fused: Push ..., count, 'name'; CallFunction
    onPushCallMethod:    // fused: Push ..., count, function, undefined; CallMethod
        if ((callee = CallFromLoop(a, body, registers)) != nullptr)
            goto enter;
        a += a->Count;  // the call's entry
        goto ranOwn;
    onDefineLocal:
        Pc = a->Pc;
        NextPc = a->NextPc;
        DoDefineLocal();
        goto ranOwn;

    // ---- fused: each runs its records' handlers' work at once, or else
    // its first record's plain handler ----
    onPushCompareIf:
    {
        {
            const GASPushOperand* o = operands + a->FirstOperand;
            const GASValue& x = operandValue(o[0]);
            const GASValue& y = operandValue(o[1]);
            if (!(x.IsNumber() && y.IsNumber()))
                goto push;
            p = NumberOf(x);
            q = NumberOf(y);
        }
    compared:
        // An undefined comparison (NaN) is false to If and true to Not,
        // as a comparison with NaN is false.
        const bool taken = (a->Detail == 0x67 ? p > q : p < q) != a->Negate;
        if (!taken)
            a += 1 + a->Count;
        else if (!branch())
            goto ended;
        NEXT_ENTRY;
    }
    onPushRegisterCompareIf:
    {
        const GASValue& x = RegisterAt(registers, a->Source);
        if (!x.IsNumber())
            goto push;
        p = NumberOf(x);
        q = a->Number;
        goto compared;
    }
    onPushCompareTopIf:
    {
        if (Stack.GetTopIndex() < 1)
            goto push;
        {
            const GASValue& x = T(0);
            const GASValue& y = operandValue(operands[a->FirstOperand]);
            if (!(x.IsNumber() && y.IsNumber()))
                goto push;
            p = NumberOf(x);
            q = NumberOf(y);
        }
        Drop(1);
        goto compared;
    }
    onPushArith2:
    {
        const GASPushOperand* o = operands + a->FirstOperand;
        const GASValue& x = operandValue(o[0]);
        const GASValue& y = operandValue(o[1]);
        if (!(x.IsNumber() && y.IsNumber()))
            goto push;
        Stack.Push().SetNumber(Arithmetic(a->Detail, NumberOf(x), NumberOf(y)));
        a += 2;
        NEXT_ENTRY;
    }
    onPushArith1:
    {
        if (Stack.GetTopIndex() < 1)
            goto push;
        GASValue& x = T(0);
        const GASValue& y = operandValue(operands[a->FirstOperand]);
        if (!(x.IsNumber() && y.IsNumber()))
            goto push;
        x.SetNumber(Arithmetic(a->Detail, NumberOf(x), NumberOf(y)));
        a += 2;
        NEXT_ENTRY;
    }
    onPushGetMember:
    {
        const GASPushOperand* first = operands + a->FirstOperand;
        const GASPushOperand* object = first + a->OperandCount - 2;
        Pc = a->NextPc;  // the GetMember record's: its member site is keyed by its offset
        const GASMember* slot = MemberSiteSlot(RegisterAt(registers, object->RegisterIndex), object[1].Value);
        if (!slot || !IsPlainMemberValue(*slot))
            goto push;
        PushOperands(first, object, registers, true);
        // A new entry holds nothing: the copy is made in place.
        ::new (&Stack.Push()) GASValue(*slot);
        a += 2;
        NEXT_ENTRY;
    }
    onPushGetVariable:
    {
        const GASPushOperand* first = operands + a->FirstOperand;
        const GASPushOperand* name = first + a->OperandCount - 1;
        const GASValue* variable = PlainVariable(name->Value.GetStringNodeRaw());
        PushOperands(first, variable ? name : name + 1, registers, true);
        ++a;
        if (variable)
        {
            // A new entry holds nothing: the copy is made in place.
            ::new (&Stack.Push()) GASValue(*variable);
            ++a;
            NEXT_ENTRY;
        }
        // What DoGetVariable does when the short way finds nothing.
        Pc = a->Pc;
        NextPc = a->NextPc;
        GetVariableInFull();
        goto ranOwn;
    }
    onStepRegister:
    {
        const GASValue& v = RegisterAt(registers, a->Source);
        if (!v.IsNumber())
            goto push;
        const double n = NumberOf(v) + (a->Detail == 0x50 ? 1.0 : -1.0);
        GASValue& reg = RegisterAt(registers, a->Register);
        OwnBorrowedEntries(reg);
        reg.SetNumber(n);
        a += 4;
        NEXT_ENTRY;
    }
    onPushRegisterArith:
    {
        const GASValue& x = RegisterAt(registers, a->Source);
        if (!x.IsNumber())
            goto push;
        if (__builtin_expect(a->OperandCount > 2, 0))
        {
            const GASPushOperand* first = operands + a->FirstOperand;
            PushOperands(first, first + a->OperandCount - 2, registers, true);
        }
        Stack.Push().SetNumber(Arithmetic(a->Detail, NumberOf(x), a->Number));
        a += 2;
        NEXT_ENTRY;
    }
    onPushReturn:
        if (Result)
            *Result = operandValue(operands[a->FirstOperand]);
        goto returned;

    ranOwn:
        // An action's own handler ran, called straight.
        quiet = false;
        goto ran;

    generic:
        Pc = a->Pc;
        NextPc = a->NextPc;
        RecordData = Data + a->Pc + 3;
        RecordLength = a->RecordLength;
        quiet = DispatchQuiet(a->Code);
    ran:
        if (!quiet && (EndedByJump | ReturnSeen | aborting | !throwing.IsUnset()))
        {
            if (EndedByJump || ReturnSeen || aborting)
                goto ended;
            if (a->Code != 0x2A)
                NextPc = HandleException();
        }
        if (const unsigned registersNeeded = body->RegistersNeeded)
        {
            if (Env->GetLocalRegisterTop() - Env->GetLocalRegisterBase() < registersNeeded)
            {
                Pc = NextPc;
                goto records;
            }
            registers = Env->LocalRegisterPtr(0);
        }
        if (NextPc == a->NextPc)
            ++a;
        else if (NextPc == a->LastJumpPc)
            a = body->Actions.data() + a->LastJumpIndex;
        else
        {
            const int index = body->Find(NextPc);
            if (index < 0)
            {
                Pc = NextPc;
                goto records;
            }
            a->LastJumpPc = NextPc;
            a->LastJumpIndex = unsigned(index);
            a = body->Actions.data() + index;
        }
        NEXT_ENTRY;

    records:
        // The record loop goes on from Pc: the run's, or the callee's here.
        if (DecodedDepth == runDepth)
            return true;
        FinishInRecordLoop(aborting, throwing);
        goto leave;
    returned:
        // A Return's result is written: a callee's run is left at once
        // (leaving undoes what ended it), the run's own ends as Return ends it.
        if (DecodedDepth != runDepth)
            goto leave;
        NextPc = StopPc;
        ReturnSeen = true;
        return false;
    ended:
        // The run ended (a return, the time limit, a jump out, an abort),
        // or the callee's run did: its caller goes on after its call action,
        // which looks at what the callee left (an abort, an exception).
        if (DecodedDepth == runDepth)
            return false;
    leave:
        // The caller goes on after its call action. Its register window is
        // back as it was (though it may have moved) and what ended the
        // callee's run is undone: only an abort or an exception is left to
        // look at.
        a = LeaveDecodedCall(&body);
        operands = body->Operands.data();
        if (aborting || !throwing.IsUnset())
        {
            quiet = false;
            goto ran;
        }
        if (body->RegistersNeeded)
            registers = Env->OpenedRegister(0);
        ++a;
        NEXT_ENTRY;
    enter:
        // The callee's body runs from its start (its window holds the
        // registers it needs, see EnterDecodedCall).
        body = callee;
        a = body->Actions.data();
        operands = body->Operands.data();
        registers = body->RegistersNeeded ? Env->OpenedRegister(0) : nullptr;
        NEXT_ENTRY;
#undef NEXT_ENTRY
}

// ---- control flow ----

bool GASActionExecutor::DoJump()
{
    int target = NextPc + int(SInt16(U16(0)));
    if (unsigned(target) >= unsigned(BufferSize))
    {
        // The call ends on its own target, valid again.
        Env->SetTarget(OriginalTarget);
        OriginalInvalid = false;
        LogError(" Error: Branch destination %d is out of action buffer bounds!\n", target);
        EndedByJump = true;
        NextPc = StopPc;
        return false;
    }
    NextPc = target;
    return target > Pc || TickJumpBack(target);
}

bool GASActionExecutor::DoIf()
{
    Need(1);
    bool cond = T(0).ToBool(Env);
    Drop(1);
    return !cond || Branch();
}

bool GASActionExecutor::Branch()
{
    int target = NextPc + int(SInt16(U16(0)));
    if (target > StopPc || target < 0)
    {
        LogError("Error: branch to offset %d - this section only runs to %d\n", target, StopPc);
        NextPc = StopPc;
        return true;
    }
    NextPc = target;
    return target > Pc || TickJumpBack(target);
}

bool GASActionExecutor::ResolveFrameNumber(const GASValue& value, GMvASCharacter** character, SInt64* frame)
{
    *character = Env->GetTarget();
    if (value.IsNumber())
    {
        // Truncated toward zero, so 0.5 is the first frame and 0 the one
        // before it. A number past the largest frame index stays the
        // largest, which the timeline clamps to its last loaded frame; one
        // far below the first stays at INT_MIN. NaN and the infinities
        // name no frame (their truncation has no value).
        const double d = std::trunc(value.ToNumber(Env) - 1.0);
        if (!std::isfinite(d))
            return false;
        *frame = GSaturate<SInt64>(d, INT_MIN, 4294967295u);
        return true;
    }
    if (!value.IsString())
        return false;
    GASString text = value.GetStringRaw();
    const char* s = text.ToCStr();
    const char* label = s;
    for (const char* colon = std::strchr(s, ':'); colon; colon = std::strchr(colon + 1, ':'))
    {
        GASString targetPart = Env->CreateString(s, UPInt(colon - s));
        GMvASCharacter* t = Env->FindTarget(targetPart, 0);
        *character = t;
        label = colon + 1;
        if (t)
            break;
    }
    if (!*character)
        return false;
    unsigned labelled = 0;
    if (!(*character)->GetLabeledFrame(label, &labelled, true))
        return false;
    *frame = labelled;
    return true;
}

void GASActionExecutor::DoWaitForFrame(bool fromStack)
{
    SInt64 frame = 0;
    bool resolved = true;
    unsigned skip;
    GMvASCharacter* character = Env->GetTarget();
    if (fromStack)
    {
        Need(1);
        GMvASCharacter* ignored;
        resolved = ResolveFrameNumber(T(0), &ignored, &frame);
        skip = U8(0);
        Drop(1);
    }
    else
    {
        frame = U16(0);
        skip = U8(2);
    }
    if (!resolved || !ValidTarget())
        return;
    GMvSprite* sprite = character ? character->ToSprite() : nullptr;
    if (!sprite)
        return;
    // A frame before the first is compared as it stands: it is loaded.
    const SInt64 count = sprite->GetFrameCount();
    if (count && frame >= count)
        frame = count - 1;
    if (frame < SInt64(sprite->GetLoadingFrame()))
        return;
    int p = NextPc;
    for (unsigned i = 0; i < skip && p < BufferSize; ++i)
    {
        if (Data[p] >= 0x80)
            p += 3 + (p + 2 < BufferSize ? int(Data[p + 1] | (Data[p + 2] << 8)) : 0);
        else
            ++p;
    }
    if (p < BufferSize)
        NextPc = p;
    else
        LogError("Error: WaitForFrame branch to offset %d - this section only runs to %d\n", NextPc, StopPc);
}

// ---- stack ----

void GASActionExecutor::DoPush()
{
    // A record run again pushes its ready operands (made at its second run:
    // a view made for one run makes nothing it will not use again).
    if (!Verbose())
    {
        GASPushSite& site = Buffer->PushSite(Pc);
        if (site.Pc == Pc && site.Ready)
        {
            const bool function2 = Type == GASEnvironment::Exec_Function2;
            for (const GASPushOperand& operand : site.Operands)
            {
                if (operand.Kind == GASPushOperand::Constant)
                    Stack.Push() = operand.Value;
                else if (function2)
                    Stack.Push() = *Env->LocalRegisterPtr(operand.RegisterIndex);
                else
                    PushRegister(operand.RegisterIndex);
            }
            return;
        }
        if (site.Pc == Pc)
        {
            site.Ready = MakePushOperands(&site.Operands);
            site.HasRegisters = false;
            site.MaxRegister = 0;
            for (const GASPushOperand& operand : site.Operands)
                if (operand.Kind == GASPushOperand::Register)
                {
                    site.HasRegisters = true;
                    if (operand.RegisterIndex > site.MaxRegister)
                        site.MaxRegister = operand.RegisterIndex;
                }
        }
        else
        {
            site.Pc = Pc;
            site.Ready = false;
            site.Operands.clear();
        }
    }
    unsigned p = 0;
    while (p < RecordLength)
    {
        UByte type = RecordData[p++];
        switch (type)
        {
        case 0:
        {
            unsigned next;
            GASString s = OperandString(p, &next);
            p = next;
            Stack.Push().SetString(s);
            LogAction("-------------- pushed '%s'\n", s.ToCStr());
            break;
        }
        case 1:
        {
            if (p + 4 > RecordLength)
                return;
            float f;
            std::memcpy(&f, RecordData + p, 4);
            p += 4;
            Stack.Push().SetNumber(double(f));
            LogAction("-------------- pushed '%f'\n", double(f));
            break;
        }
        case 2:
            Stack.Push().SetNull();
            LogAction("-------------- pushed NULL\n");
            break;
        case 3:
            Stack.Push().SetUndefined();
            LogAction("-------------- pushed UNDEFINED\n");
            break;
        case 4:
        {
            if (p + 1 > RecordLength)
                return;
            PushRegister(RecordData[p++]);
            break;
        }
        case 5:
        {
            if (p + 1 > RecordLength)
                return;
            bool b = RecordData[p++] != 0;
            Stack.Push().SetBool(b);
            LogAction("-------------- pushed %s\n", b ? "true" : "false");
            break;
        }
        case 6:
        {
            if (p + 8 > RecordLength)
                return;
            UInt32 hi, lo;
            std::memcpy(&hi, RecordData + p, 4);
            std::memcpy(&lo, RecordData + p + 4, 4);
            UInt64 bits = (UInt64(hi) << 32) | lo;
            double d;
            std::memcpy(&d, &bits, 8);
            p += 8;
            Stack.Push().SetNumber(d);
            LogAction("-------------- pushed double %f\n", d);
            break;
        }
        case 7:
        {
            if (p + 4 > RecordLength)
                return;
            SInt32 i;
            std::memcpy(&i, RecordData + p, 4);
            p += 4;
            Stack.Push().SetInt(i);
            LogAction("-------------- pushed int32 %d\n", int(i));
            break;
        }
        case 8:
        case 9:
        {
            unsigned size = type == 8 ? 1 : 2;
            if (p + size > RecordLength)
                return;
            unsigned index = type == 8 ? RecordData[p] : unsigned(RecordData[p] | (RecordData[p + 1] << 8));
            p += size;
            if (index < Buffer->GetDictionarySize())
            {
                Stack.Push().SetString(Buffer->GetDictionaryEntry(index));
                LogAction("-------------- pushed '%s'\n", Buffer->GetDictionaryEntry(index).ToCStr());
            }
            else
            {
                LogError("Error: DictLookup(%d) is out of bounds\n", int(index));
                Stack.Push().SetUndefined();
                LogAction(type == 8 ? "-------------- pushed 0\n" : "-------------- pushed 0");
            }
            break;
        }
        default:
            break;
        }
    }
}

void GASActionExecutor::PushRegister(unsigned r)
{
    if (Type == GASEnvironment::Exec_Function2)
    {
        GASValue& v = Stack.Push();
        v = *Env->LocalRegisterPtr(r);
        if (Verbose())
        {
            LogAction("-------------- pushed local register[%d] = '%s'", int(r), v.ToDebugString(Env).ToCStr());
            LogValueLineEnd(v);
        }
    }
    else if (r <= 3)
    {
        GASValue& v = Stack.Push();
        v = *Env->GetGlobalRegister(int(r));
        if (Verbose())
        {
            LogAction("-------------- pushed global register[%d] = '%s'", int(r), v.ToDebugString(Env).ToCStr());
            LogValueLineEnd(v);
        }
    }
    else
    {
        Stack.Push().SetUndefined();
        LogError("Error: push register[%d] - register out of bounds\n", int(r));
    }
}

bool GASActionExecutor::MakePushOperands(std::vector<GASPushOperand>* out)
{
    // Read as DoPush reads the record: a cut operand ends the list, an
    // unknown kind is skipped, and a pool index the view lacks leaves the
    // record to DoPush (which reports it at each run).
    std::vector<GASPushOperand>& operands = *out;
    operands.clear();
    auto constant = [&](const GASValue& v) { operands.push_back({GASPushOperand::Constant, 0, v}); };
    unsigned p = 0;
    while (p < RecordLength)
    {
        UByte type = RecordData[p++];
        if (type == 0)
        {
            unsigned next;
            constant(GASValue(OperandString(p, &next)));
            p = next;
            continue;
        }
        static const UByte sizes[10] = {0, 4, 0, 0, 1, 1, 8, 4, 1, 2};
        unsigned size = type < 10 ? sizes[type] : 0;
        if (p + size > RecordLength)
            break;
        const UByte* at = RecordData + p;
        p += size;
        switch (type)
        {
        case 1:
        {
            float f;
            std::memcpy(&f, at, 4);
            constant(GASValue(double(f)));
            break;
        }
        case 2: constant(GASValue::Null()); break;
        case 3: constant(GASValue()); break;
        case 4:
            operands.push_back({GASPushOperand::Register, at[0], GASValue(),
                                GASPushOperand::BorrowString | GASPushOperand::BorrowObject});
            break;
        case 5: constant(GASValue(at[0] != 0)); break;
        case 6:
        {
            UInt32 hi, lo;
            std::memcpy(&hi, at, 4);
            std::memcpy(&lo, at + 4, 4);
            UInt64 bits = (UInt64(hi) << 32) | lo;
            double d;
            std::memcpy(&d, &bits, 8);
            constant(GASValue(d));
            break;
        }
        case 7:
        {
            SInt32 i;
            std::memcpy(&i, at, 4);
            constant(GASValue(int(i)));
            break;
        }
        case 8:
        case 9:
        {
            unsigned index = type == 8 ? at[0] : unsigned(at[0] | (at[1] << 8));
            if (index >= Buffer->GetDictionarySize())
            {
                operands.clear();
                return false;
            }
            constant(GASValue(Buffer->GetDictionaryEntry(index)));
            operands.back().BorrowKinds = GASPushOperand::BorrowString;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

void GASActionExecutor::DoStoreRegister()
{
    Need(1);
    unsigned r = U8(0);
    if (Type == GASEnvironment::Exec_Function2)
    {
        GASValue* reg = Env->LocalRegisterPtr(r);
        OwnBorrowedEntries(*reg);
        *reg = T(0);
        if (Verbose())
        {
            LogAction("-------------- local register[%d] = '%s'", int(r), T(0).ToDebugString(Env).ToCStr());
            LogValueLineEnd(T(0));
        }
    }
    else if (r <= 3)
    {
        *Env->GetGlobalRegister(int(r)) = T(0);
        if (Verbose())
        {
            LogAction("-------------- global register[%d] = '%s'", int(r), T(0).ToDebugString(Env).ToCStr());
            LogValueLineEnd(T(0));
        }
    }
    else
        LogError("Error: StoreRegister[%d] - register out of bounds!", int(r));
}

// ---- variables and targets ----

void GASActionExecutor::DoGetVariable()
{
    // The running clip's remembered variable is copied in a few steps; the
    // rest is out of line, so that this way sets up no frame of its own.
    if (Stack.GetTopIndex() < 1)
        return GetVariableInFull();
    GASValue& top = T(0);
    if (top.IsString() && !Verbose())
    {
        GASStringNode* node = top.GetStringNodeRaw();
        if (!MayNameANumber(node))
        {
            const GASValue* variable = PlainVariable(node);
            if (variable)
            {
                // The name goes first, so that the copy takes the short way of
                // an empty slot (a frame or the clip holds the name it keeps).
                top.SetUndefined();
                top = *variable;
                return;
            }
        }
    }
    GetVariableInFull();
}

__attribute__((noinline)) void GASActionExecutor::GetVariableInFull()
{
    Need(1);
    GASValue& top = T(0);
    GASString name = top.ToString(Env);
    const GASStringContext* sc = Env->GetSC();
    if (MayNameANumber(name.GetNode()))
    {
        if (sc->CompareConstString_CaseCheck(name, GASBuiltin_NaN))
        {
            T(0).SetNumber(GASNumberUtil::NaN());
            return;
        }
        if (sc->CompareConstString_CaseCheck(name, GASBuiltin_Infinity))
        {
            T(0).SetNumber(GASNumberUtil::POSITIVE_INFINITY());
            return;
        }
        if (sc->CompareConstString_CaseCheck(name, GASBuiltin_minusInfinity_))
        {
            T(0).SetNumber(GASNumberUtil::NEGATIVE_INFINITY());
            return;
        }
    }
    // A local or the running clip's own variable is copied straight to the stack.
    GASEnvironment::PlainFind found;
    const GASValue* plain = Env->FindPlainValue(name, &WithStack, &found);
    if (plain && plain->GetType() != GASValue::FUNCTIONNAME && !Verbose())
    {
        // The name's string goes first (it holds nothing the variable lives
        // in), so that the copy takes the short way of an empty slot.
        GASValue& top = T(0);
        if (top.GetType() == GASValue::STRING)
            top.SetUndefined();
        top = *plain;
        return;
    }
    GASValue result;
    if (plain)
        result = *plain;
    else if (!Env->GetVariableAfterPlain(name, &result, &WithStack, found))
        result.SetUndefined();
    ResolveClassName(&result);
    if (Verbose())
    {
        LogAction("-- get var: %s=%s", name.ToCStr(), result.ToDebugString(Env).ToCStr());
        LogValueLineEnd(result);
    }
    T(0) = result;
}

namespace {

// DefineLocal the general way: the name converted (it may run script code,
// so the value is read after it), the variable looked up and set.
__attribute__((noinline)) void DefineLocalByName(GASEnvironment* env, GASValueStack& stack, bool inCall,
                                                 const GASWithStack* withStack)
{
    GASString name = stack.Top(1).ToString(env);
    if (inCall)
        env->SetLocal(name, stack.Top(0));
    else
        env->SetVariable(name, stack.Top(0), withStack, true);
    stack.Drop(2);
}

}  // namespace

void GASActionExecutor::DoDefineLocal()
{
    Need(2);
    const bool inCall = Type == GASEnvironment::Exec_Function || Type == GASEnvironment::Exec_Function2;
    const GASValue& name = T(1);
    if (inCall && name.GetType() == GASValue::STRING)
    {
        // A local defined again (a loop's own variable): the running call's
        // frame holds it under the very name, which every look-up finds first.
        GASLocalFrame* top = Env->GetTopLocalFrame(0);
        if (GASValue* local = top ? top->FindVariable(name.GetStringNodeRaw(), true) : nullptr)
        {
            *local = T(0);
            Drop(2);
            return;
        }
    }
    DefineLocalByName(Env, Stack, inCall, &WithStack);
}

void GASActionExecutor::DoSetTarget(bool fromStack)
{
    GASString path = Env->GetBuiltin(GASBuiltin_empty_);
    GMvASCharacter* target = nullptr;
    bool found = false;
    if (!fromStack)
    {
        path = OperandString(0);
        if (path.IsEmpty())
        {
            Env->SetTarget(OriginalTarget);
            return;
        }
        target = Env->FindTarget(path, 0);
        found = target != nullptr;
        if (found)
            Env->SetTarget(target);
        else
        {
            LogError("Error: SetTarget(tellTarget) with invalid target '%s'.\n", path.ToCStr());
            Env->SetInvalidTarget(OriginalTarget);
        }
        return;
    }
    Need(1);
    GASValue v(T(0));
    Drop(1);
    if (v.IsCharacter())
    {
        target = v.ToASCharacter(Env);
        path = v.GetCharacterNamePath(Env);
    }
    else
    {
        path = v.ToString(Env);
        if (path.IsEmpty())
        {
            Env->SetTarget(OriginalTarget);
            return;
        }
        GASValue result;
        GMvASCharacter* last = nullptr;
        Env->GetVariable(path, &result, &WithStack, &last, nullptr, GASEnvironment::GV_NoLogging);
        target = last;
    }
    if (target)
    {
        LogAction("-- ActionSetTarget2: %s (%d)\n", path.ToCStr(), target->GetId());
        Env->SetTarget(target);
    }
    else
    {
        LogAction("-- ActionSetTarget2: %s - no target found\n", path.ToCStr());
        LogError("Error: SetTarget2(tellTarget) with invalid target '%s'.\n", path.ToCStr());
        Env->SetInvalidTarget(OriginalTarget);
    }
}

void GASActionExecutor::DoGotoFrame2()
{
    Need(1);
    UByte flags = U8(0);
    unsigned bias = (flags & 0x02) ? U16(1) : 0;
    GMvASCharacter* character = nullptr;
    SInt64 frame = 0;
    GASValue v(T(0));
    Drop(1);
    if (ResolveFrameNumber(v, &character, &frame) && character)
    {
        GPtr<GMvASCharacter> hold(character);
        // The timeline takes a frame before the first as the first; a bias
        // past the largest frame index goes to the last frame, not round to
        // the first.
        const SInt64 target = std::min(std::max(frame + SInt64(bias), SInt64(0)), SInt64(~0u));
        character->GotoFrame(unsigned(target));
        character->SetPlayState((flags & 0x01) ? 0 : 1);
    }
}

void GASActionExecutor::DoCallFrame()
{
    Need(1);
    GASValue v(T(0));
    Drop(1);
    if (!ValidTarget())
        return;
    GMvASCharacter* character = nullptr;
    SInt64 frame = 0;
    if (ResolveFrameNumber(v, &character, &frame) && character)
    {
        if (GMvSprite* sprite = character->ToSprite())
        {
            // A frame that calls itself nests like a recursive function and
            // is bounded the same way.
            if (GC && GC->CallDepth >= GASGlobalContext::MaxCallDepth)
            {
                LogError("Error: %d levels of recursion is reached\n", int(GASGlobalContext::MaxCallDepth));
                return;
            }
            GPtr<GMvSprite> hold(sprite);
            if (GC)
                ++GC->CallDepth;
            // A frame before the first is the sprite's to refuse, by its number.
            sprite->CallFrame(int(std::min(frame, SInt64(INT_MAX))));
            if (GC)
                --GC->CallDepth;
        }
        return;
    }
    LogError("Error: CallFrame('%s') - unknown frame\n", v.ToString(Env).ToCStr());
}

void GASActionExecutor::DoGetProperty()
{
    Need(2);
    GMvASCharacter* target = Env->FindTargetByValue(T(1));
    GASValue result;
    if (target)
        target->GetStandardMember(T(0).ToInt32(Env), &result, true);
    T(1) = result;
    Drop(1);
}

void GASActionExecutor::DoSetProperty()
{
    Need(3);
    GMvASCharacter* target = Env->FindTargetByValue(T(2));
    if (target)
    {
        GPtr<GMvASCharacter> hold(target);
        target->SetStandardMember(T(1).ToInt32(Env), T(0), true);
    }
    Drop(3);
}

void GASActionExecutor::DoCloneSprite()
{
    Need(3);
    GMvASCharacter* source = Env->FindTargetByValue(T(2));
    if (source)
    {
        GPtr<GMvASCharacter> hold(source);
        source->CloneDisplayObject(T(1).ToString(Env), T(0).ToInt32(Env), nullptr);
    }
    Drop(3);
}

void GASActionExecutor::DoRemoveSprite()
{
    Need(1);
    GMvASCharacter* target = Env->FindTargetByValue(T(0));
    if (target)
    {
        GPtr<GMvASCharacter> hold(target);
        if (target->GetDepth() > 16383)
            target->RemoveDisplayObject();
        else if (GMvLog* log = Env->GetLog())
            log->LogMessage(GMvLog::Log_ScriptWarning, "removeMovieClip(\"%s\") failed - depth must be >= 0\n",
                            target->GetName().ToCStr());
    }
    Drop(1);
}

void GASActionExecutor::DoStartDrag()
{
    Need(3);
    GMvASCharacter* target = Env->FindTargetByValue(T(0));
    if (!target)
        LogError("Error: StartDrag of invalid target '%s'.\n", T(0).ToString(Env).ToCStr());
    GMvMovieRoot::DragState drag;
    drag.pCharacter = target;
    drag.LockCenter = T(1).ToBool(Env);
    drag.Bound = T(2).ToBool(Env);
    if (drag.Bound)
    {
        Need(7);
        drag.BoundLeft = float(T(6).ToNumber(Env) * 20);
        drag.BoundTop = float(T(5).ToNumber(Env) * 20);
        drag.BoundRight = float(T(4).ToNumber(Env) * 20);
        drag.BoundBottom = float(T(3).ToNumber(Env) * 20);
        Drop(7);
    }
    else
        Drop(3);
    if (target)
        if (GMvMovieRoot* root = Env->GetMovieRoot())
            root->SetDragState(drag);
}

void GASActionExecutor::DoTrace()
{
    Need(1);
    GASValue scratch;
    GASFnCall call(&scratch, nullptr, Env, 1, Stack.GetTopIndex());
    GAS_GlobalTrace(call);
    Drop(1);
}

void GASActionExecutor::DoRandom()
{
    Need(1);
    SInt32 n = T(0).ToInt32(Env);
    if (n < 1)
        n = 1;
    UInt32 r = GAS_GetRandomValue(Env->GetMovieRoot());
    T(0).SetInt(SInt32(r % UInt32(n)));
}

void GASActionExecutor::DoStringExtract()
{
    Need(3);
    int count = T(0).ToInt32(Env);
    int index = T(1).ToInt32(Env);
    GASString s = T(2).ToStringVersioned(Env, Version);
    // Index 1 is the first character; below -2147483647 the start stays
    // before the text rather than wrap.
    T(2).SetString(GASStringObject::ExtractRange(s, GSaturate<int>(double(index) - 1), count));
    Drop(2);
}

void GASActionExecutor::DoGetUrl()
{
    unsigned next;
    GASString url = OperandString(0, &next);
    GASString target = OperandString(next);
    LogAction("GetURL - path: %s  URL: %s", target.ToCStr(), url.ToCStr());
    GMvMovieRoot* root = Env->GetMovieRoot();
    if (!root)
        return;
    if (std::strncmp(url.ToCStr(), "FSCommand:", 10) == 0)
        root->CallFSCommand(url.ToCStr() + 10, target.ToCStr());
    else
        root->AddGetURLEntryByPath(target.ToCStr(), url.ToCStr(), Env);
}

void GASActionExecutor::DoGetUrl2()
{
    Need(2);
    UByte flags = U8(0);
    GASString target = T(0).ToString(Env);
    GASString url = T(1).ToString(Env);
    Drop(2);
    LogAction("GetURL2 - path: %s  URL: %s", target.ToCStr(), url.ToCStr());
    GMvMovieRoot* root = Env->GetMovieRoot();
    if (!root)
        return;
    if (std::strncmp(url.ToCStr(), "FSCommand:", 10) == 0)
    {
        root->CallFSCommand(url.ToCStr() + 10, target.ToCStr());
        return;
    }
    int method = (flags & 3) == 1 ? 1 : (flags & 3) == 2 ? 2 : 0;
    if (flags & 0x80)
    {
        root->AddVarsLoadQueueEntryByPath(target.ToCStr(), url.ToCStr(), method);
        return;
    }
    // A level past the highest reaches the queue too, which refuses it and
    // says so: loadMovieNum writes "_level" and the number as any number
    // converts ("_level1e+14").
    const char* rest = nullptr;
    const int n = GMvMovieRoot::ParseLevelName(target.ToCStr(), &rest, Env->IsCaseSensitive());
    const bool level = (n >= 0 && rest && !*rest) ||
                       GMvMovieRoot::NamesLevelPastRange(target.ToCStr(), Env->IsCaseSensitive());
    if ((flags & 0x40) || level)
        root->AddLoadQueueEntryByPath(target.ToCStr(), url.ToCStr(), Env, method);
    else if (GMvMovieRoot::HasLevelPrefix(target.ToCStr(), false) && !Env->FindTarget(target))
        // Only "_level" and a whole level number name a level: loadMovieNum
        // with 2.9 or -1 ("_level2.9", "_level-1"), or a letter case the
        // movie's version does not take, loads nothing, and is said. Any
        // other target may be a browser window, a clip's path among them
        // ("_level0.holder" without the load flag): ignored without a word.
        root->LogNoLoadTarget(target.ToCStr());
}
