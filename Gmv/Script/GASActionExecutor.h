// One run of GASActionBuffer::Execute: the dispatch loop over the raw
// records and the state it keeps for that run. Control flow, stack,
// arithmetic, variables and the timeline are in GASActionExecutor.cpp;
// functions, objects, with blocks and exceptions in
// GASActionExecutorObjects.cpp.
//
// A script function called from script in the same view and environment
// (GASActionBuffer::ExecuteCall) runs in the executor of the run that
// called it: RunCall keeps the caller's run state (GASActionRunState and the
// with blocks) aside, runs the body with this executor's logger, time-limit
// count and target, and puts the caller's state back, so that the caller's
// action goes on as if a new executor had run the body. Every other run
// (native callers, other views or clips, queued entries) has its own.
//
// Malformed byte code never leads outside the buffer: operands are read
// inside their record, a body ends at min(start + length, buffer size),
// counts taken from the stack are clamped to the entries that exist and
// reading below the bottom gives undefined.
#pragma once

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Script/GASActionBuffer.h"
#include "Gmv/Script/GASActionLogger.h"
#include "Gmv/Script/GASValueStack.h"

#include <optional>

struct GASDecodedAction;
class GASDecodedBody;
class GASDecodedCallStack;
class GASGlobalContext;

// What one run of an executor changes as it goes: a call run in the caller's
// executor (GASActionExecutor::RunCall) keeps the caller's copy aside.
struct GASActionRunState
{
    int StartPc = 0;
    int StopPc = 0;
    int Pc = 0;
    int NextPc = 0;
    const UByte* RecordData = nullptr;
    unsigned RecordLength = 0;
    GASEnvironment::ExecuteType Type = GASEnvironment::Exec_Unknown;
    GASValue* Result = nullptr;
    GMvASCharacter* OriginalTarget = nullptr;
    int TryCount = 0;
    bool OriginalInvalid = false;
    bool ReturnSeen = false;
    bool EndedByJump = false;
    // A try or with block may be open: each action checks their ends.
    bool ScopesOpen = false;
    // The loop looks at the run's stop and the open scopes only once Pc
    // reaches this: the stop, or -1 (every action) while scopes are open.
    int CheckPc = 0;
};

class GASActionExecutor : private GASActionRunState
{
public:
    GASActionExecutor(GASActionBuffer* buffer, GASEnvironment* env, int startPc, int length, GASValue* result,
                      const GASWithStack* withStack, GASEnvironment::ExecuteType type);
    ~GASActionExecutor();

    void Run();
    // A Return ran (in this run, or in a catch or finally block of it).
    bool Returned() const { return ReturnSeen; }

    // Whether a run of this executor's buffer on env may run here (see
    // GASActionBuffer::ExecuteCall): same environment, and the logger a new
    // run would take is this run's (it was made for, or serves, this
    // buffer's file: its target is what is left to compare).
    bool TakesCallOn(GASEnvironment* env) const
    {
        return env == Env && env->GetActionLogger() == Logger && Logger->ServesTarget(env->GetTarget());
    }
    // Runs [startPc, startPc + length) of this executor's buffer as a new
    // run would, with this run's state kept aside and restored after it.
    void RunCall(int startPc, int length, GASValue* result, const GASWithStack* withStack,
                 GASEnvironment::ExecuteType type);

    // "NaN", "Infinity" and "-Infinity" in any letter case have three
    // letters or more and begin so: names GetVariable's short ways leave alone.
    static bool MayNameANumber(const GASStringNode* name)
    {
        const char first = name->pData[0];
        return name->Size >= 3 && (first == 'N' || first == 'n' || first == 'I' || first == 'i' || first == '-');
    }

private:
    // The run's range, its stop cut at the buffer's end.
    void SetRange(int startPc, int length)
    {
        StartPc = RangeStart(startPc);
        StopPc = RangeStop(StartPc, length);
        CheckPc = ScopesOpen ? -1 : StopPc;
    }
    static int RangeStart(int startPc) { return startPc < 0 ? 0 : startPc; }
    int RangeStop(int start, int length) const
    {
        long long stop = (long long)start + (length < 0 ? 0 : length);
        return stop > BufferSize ? BufferSize : int(stop);
    }
    // A try or with block opened: every action checks the scopes' ends.
    void OpenScopes()
    {
        ScopesOpen = true;
        CheckPc = -1;
    }
    // The target the run began with, back if the run changed it (most runs
    // never change it: restoring it would count references).
    void RestoreTarget()
    {
        if (Env->GetTarget() != OriginalTarget || Env->IsInvalidTarget() != OriginalInvalid)
            SetTargetBack();
    }
    void SetTargetBack();

    // ---- operand reading inside the current record ----
    unsigned OperandSize() const { return RecordLength; }
    UByte U8(unsigned at) const { return at < RecordLength ? RecordData[at] : 0; }
    unsigned U16(unsigned at) const { return unsigned(U8(at)) | (unsigned(U8(at + 1)) << 8); }
    // The zero-terminated text at an operand offset (cut at the record's end).
    GASString OperandString(unsigned at, unsigned* next = nullptr) const;

    // ---- stack ----
    // Inline: nearly every action uses them.
    __attribute__((always_inline)) GASValue& T(int n) { return Stack.Top(n); }
    __attribute__((always_inline)) void Need(int n)
    {
        if (Stack.GetTopIndex() < n)
            Stack.EnsureDepth(n);
    }
    __attribute__((always_inline)) void Drop(int n) { Stack.Drop(n); }
    // A count taken from the stack, clamped to the entries below `above`.
    int ClampCount(double n, int above) const
    {
        const int available = Stack.GetTopIndex() - above;
        return GSaturate<int>(n, 0, available < 0 ? 0 : available);
    }

    // ---- the time limit ----
    // Counts work toward the time limit; the clock is read each time the
    // count passes a multiple of 1024. False when the limit ended the scripts.
    __attribute__((always_inline)) bool Tick(unsigned n)
    {
        const unsigned before = *Ticks, after = before + n;
        *Ticks = after;
        return ((before ^ after) >> 10) == 0 || CheckTimeLimit();
    }
    // A jump back counts one and one more for about every four bytes it
    // goes back over, so that a long loop body counts about by its actions.
    bool TickJumpBack(int target) { return Tick(1 + unsigned(Pc - target) / 4); }
    // A call or a new may run native code that counts no ticks (a join or a
    // sort of a large array) and take long: the clock is read after one that
    // ran no script. A script function counts its own ticks.
    template <void (GASActionExecutor::*Action)()>
    __attribute__((always_inline)) void TimedCall()
    {
        const unsigned ticks = *Ticks;
        (this->*Action)();
        AfterCall(ticks);
    }
    // Native code counts no ticks: a call that ran no script reads the clock.
    void AfterCall(unsigned ticksBefore)
    {
        if (*Ticks == ticksBefore)
            CheckTimeLimit();
    }
    // False (and the scripts aborted) when they ran past the limit.
    bool CheckTimeLimit();

    // ---- logging ----
    bool Verbose() const { return VerboseRun; }
    void LogError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Inline so that a quiet run never builds a variadic call.
    template <class... Args>
    void LogAction(const char* format, Args... args) const
    {
        if (Verbose())
            Logger->LogAction(format, args...);
    }
    void LogAction(const char* text) const
    {
        if (Verbose())
            Logger->LogAction("%s", text);
    }
    // Ends a verbose line about a value: " at" and the address of an object.
    void LogValueLineEnd(const GASValue& value) const;
    bool ValidTarget() const { return Env->GetTarget() && !Env->IsInvalidTarget(); }

    // ---- the loop ----
    // The actions from Pc to the run's stop; a verbose run lists each one.
    template <bool Verbose>
    inline void Loop(const bool& aborting, const GASValue& throwing) __attribute__((always_inline));
    void LoopVerbose(const bool& aborting, const GASValue& throwing) __attribute__((noinline));
    // The run's body decoded (made at its first run; GASActionExecutorDecode.cpp)
    // when the decoded entries may run it: a quiet DefineFunction2 run of a
    // whole body with no with block open, whose register window holds the
    // registers the entries name. Null: the record loop runs it.
    inline const GASDecodedBody* DecodedBody() __attribute__((always_inline));
    const GASDecodedBody* MakeDecodedBody() __attribute__((noinline));
    void DecodeBody(GASDecodedBody* body);
    // Runs the body's entries from its start. Every action an entry's
    // handler does not serve runs its own handler (Dispatch) with the record
    // fields set from the entry. False when the run ended (a return, the
    // time limit, a jump out, an abort); true when the record loop goes on
    // from Pc (the body's stop, or a place no entry starts at).
    bool RunDecoded(const GASDecodedBody& body, const bool& aborting, const GASValue& throwing)
        __attribute__((noinline));
    bool DispatchQuiet(UByte code) __attribute__((noinline));
    // The rest of a run after its actions: the finally blocks of the try
    // records still open.
    void EndOpenTries();

    // ---- calls run inside the decoded loop (GASDecodedCall.h) ----
    // A CallFunction, or a CallMethod of an undefined name, of a lean
    // function of this buffer that runs on this environment with a decoded
    // body, in the plain case (a plain count, no call-depth limit or abort
    // near, room for the call): the call opened as InvokeLean, RunCall and
    // Run open it, the run state made the callee's, and the callee's body
    // returned for RunDecoded to go on with. Null, nothing done: the call
    // action's own handler runs it. count: the count the fused entry before
    // the call pushed (it stands under the name, or under the function and
    // undefined), or -1: read it from the stack.
    // The call of a CallFunction or CallMethod entry, or of the fused push
    // and call a (its push first): the callee's body when it runs in the
    // loop (CallFunctionInLoop), else null once the call action's own
    // handler has run it. EnterDecodedCall's arguments stand from `below`
    // entries under the top down.
    const GASDecodedBody* CallFromLoop(const GASDecodedAction* a, const GASDecodedBody* body,
                                       const GASValue* registers) __attribute__((noinline));
    inline const GASDecodedBody* CallFunctionInLoop(const GASDecodedAction* call, const GASDecodedBody* caller,
                                                    int count) __attribute__((always_inline));
    inline const GASDecodedBody* CallMethodInLoop(const GASDecodedAction* call, const GASDecodedBody* caller,
                                                  int count) __attribute__((always_inline));
    inline const GASDecodedBody* EnterDecodedCall(const GASDecodedAction* call, const GASDecodedBody* caller,
                                                  const GASValue& function, int nargs, int below, int dropped)
        __attribute__((always_inline));
    // The innermost decoded call's body ended: the call closed and its
    // result put as the call action puts it, the caller's run state back
    // (but Pc and NextPc: the entries that read them set them, and after an
    // abort or an exception the run ends or HandleException sets NextPc).
    // Returns the caller's call entry and sets *body to the caller's body.
    const GASDecodedAction* LeaveDecodedCall(const GASDecodedBody** body);
    // The rest of a decoded callee's body that the decoded entries cannot
    // run (from Pc), as Run would run it.
    void FinishInRecordLoop(const bool& aborting, const GASValue& throwing) __attribute__((noinline));

    // ---- actions: control flow, stack, strings, variables, timeline ----
    // Runs one action; true for a quiet one (it ran no script and cannot
    // have ended the run or thrown), whose effects the loop need not check.
    // Listed: the run is verbose (the loop lists each action).
    template <bool Listed>
    inline bool Dispatch(UByte code) __attribute__((always_inline));
    // Of the two top entries when both are numbers: the arithmetic (Add,
    // Add2, Subtract, Multiply, Divide) or the comparison (Less, Less2,
    // Greater) `code`, whose result replaces them (true); false: not numbers.
    inline bool NumberArithmetic(UByte code) __attribute__((always_inline));
    inline bool NumberComparison(UByte code) __attribute__((always_inline));
    // Increment or Decrement (`code`) of the top entry when it is a number.
    inline bool StepNumber(UByte code) __attribute__((always_inline));
    inline void NotTop() __attribute__((always_inline));
    bool DoJump();
    // Quiet (true) unless the time limit ended the scripts at a jump back.
    bool DoIf();
    // The If record's branch is taken.
    bool Branch();
    void DoWaitForFrame(bool fromStack);
    // A frame number or label as a 0-based frame of *character; a number
    // below the first frame gives an index below 0, which each action
    // treats as its sprite does.
    bool ResolveFrameNumber(const GASValue& value, GMvASCharacter** character, SInt64* frame);
    // The current Push record's ready operands pushed, registers read
    // without a range check per operand; false when DoPush must read the
    // record (not ready yet, verbose, global registers, a register the
    // call does not have).
    template <bool Listed>
    inline bool PushFromSite() __attribute__((always_inline));
    // Pushes ready operands, registers read from registers[-n] (see
    // PushFromSite for what the entries may borrow).
    inline void PushOperands(const GASPushOperand* first, const GASPushOperand* end, const GASValue* registers,
                             bool function2) __attribute__((always_inline));
    void DoPush();
    void PushRegister(unsigned r);
    // Makes the current Push record's ready operands; false when a pool
    // index is outside the view's pool (the record stays with DoPush).
    bool MakePushOperands(std::vector<GASPushOperand>* operands);
    void DoStoreRegister();
    // Before a local register is written: when it holds what stack entries
    // may borrow, the entries above the running call's floor take their own
    // references (see PushFromSite).
    __attribute__((always_inline)) void OwnBorrowedEntries(const GASValue& reg)
    {
        if (reg.IsBorrowableKind())
            Stack.OwnBorrowedAboveFloor();
    }
    void DoGetVariable();
    // DoGetVariable's short way: a call's local, else the running clip's
    // remembered variable, when it is a plain value; else null.
    inline const GASValue* PlainVariable(GASStringNode* name) __attribute__((always_inline));
    // DoGetVariable of any name in any scope (the short way's leftovers).
    void GetVariableInFull();
    void DoDefineLocal();
    void DoSetTarget(bool fromStack);
    void DoGotoFrame2();
    void DoCallFrame();
    void DoGetProperty();
    void DoSetProperty();
    void DoCloneSprite();
    void DoRemoveSprite();
    void DoStartDrag();
    void DoGetUrl();
    void DoGetUrl2();
    void DoStringExtract();
    void DoTrace();
    void DoRandom();

    // ---- actions: functions, objects, exceptions (GASActionExecutorObjects.cpp) ----
    void DoDefineFunction(bool function2);
    GPtr<GASFunctionDefinition> DecodeFunctionDefinition(bool function2, int bodyStart);
    void DoCallFunction();
    void DoCallMethod();
    void DoNewObject();
    void DoNewMethod();
    void DoInitArray();
    void DoInitObject();
    // The full member accesses, for what the record's site does not serve.
    void DoGetMember();
    void DoSetMember();
    // The own member slot of a plain object named by a string, through the
    // record's member site (filled when it does not match); null when the
    // full member access must run.
    inline GASMember* MemberSlot(const GASValue& objectValue, const GASValue& nameValue)
        __attribute__((always_inline));
    // The slot the site remembers when it serves this object and name, else null.
    inline GASMember* MemberSiteSlot(const GASValue& objectValue, const GASValue& nameValue)
        __attribute__((always_inline));
    GASMember* FillMemberSite(const GASValue& objectValue, const GASValue& nameValue);
    // GetMember and SetMember through the site; false: not done, take the full path.
    inline bool GetMemberFromSite() __attribute__((always_inline));
    inline bool SetMemberAtSite() __attribute__((always_inline));
    void DoDelete();
    void DoDelete2();
    void DoEnumerate(bool fromObject);
    void DoTypeOf();
    void DoInstanceOf();
    void DoCastOp();
    void DoImplementsOp();
    void DoExtends();
    void DoWith();
    void DoTry();
    void DoThrow();
    // Pops the try records whose body does not contain pc.
    void CheckTryBlocks(int pc);
    int HandleException();
    // Runs [start, start + length) as a nested block of this run.
    void RunBlock(int start, int length);
    // FUNCTIONNAME values that reach the stack become the class constructor.
    void ResolveClassName(GASValue* v);

    GASActionBuffer* Buffer;
    GASEnvironment* Env;
    GASValueStack& Stack;
    GASGlobalContext* GC;
    const UByte* Data;
    int BufferSize;
    GASWithStack WithStack;
    unsigned Version;
    GMvActionLogger* PreviousLogger;
    GASActionExecutor* PreviousRunning;  // the buffer's innermost run before this one
    GMvActionLogger* Logger;  // the previous logger or OwnLogger
    std::optional<GMvActionLogger> OwnLogger;
    bool VerboseRun;  // the logger's flag, read once
    unsigned* Ticks;  // the work count the time limit is checked by (see Tick)
    unsigned OwnTicks = 0;
    GASDecodedCallStack* DecodedCalls = nullptr;  // the thread's, once a decoded call ran
    unsigned DecodedDepth = 0;  // the decoded calls this executor's loops run
};

// Inline here: the decoded loop's call entries push too (GASActionExecutorDecodedCalls.cpp).
inline void GASActionExecutor::PushOperands(const GASPushOperand* first, const GASPushOperand* end,
                                            const GASValue* registers, bool function2)
{
    for (const GASPushOperand* operand = first; operand != end; ++operand)
    {
        const GASValue& v =
            operand->Kind == GASPushOperand::Constant ? operand->Value : registers[-int(operand->RegisterIndex)];
        GASValue& entry = Stack.Push();
        entry.CopyBits(v);  // a new entry holds nothing to let go of
        if (v.GetType() >= GASValue::STRING)
        {
            if (((operand->BorrowKinds >> v.GetType()) & 1) && function2 && Stack.MayBorrowTop())
                entry.MarkBorrowed();
            else
                GASValue::CopyConstruct(&entry, v);
        }
    }
}
