// Lean script functions called from a decoded body and run inside the
// caller's decoded loop (GASActionExecutor::RunDecoded): the call opened
// and closed as InvokeLean, RunCall and Run open and close it, without a
// run of its own.
#include "Gmv/Script/GASActionExecutor.h"

#include "Gmv/Script/GASAsFunctionObject.h"
#include "Gmv/Script/GASCalleeLookup.h"
#include "Gmv/Script/GASDecodedBody.h"
#include "Gmv/Script/GASDecodedCall.h"
#include "Gmv/Script/GASFunction2Call.h"
#include "Gmv/Script/GASGlobalContext.h"

namespace {
// The count of a call whose count stands at `count` with `available`
// entries below it, when it is plain (as compilers push it); else -1.
inline int PlainCount(const GASValue& count, int available)
{
    if (count.GetType() != GASValue::INTEGER)
        return -1;
    const int n = count.GetIntRaw();
    return n >= 0 && n <= available ? n : -1;
}
}  // namespace

inline const GASDecodedBody* GASActionExecutor::EnterDecodedCall(const GASDecodedAction* call,
                                                          const GASDecodedBody* caller, const GASValue& function,
                                                          int nargs, int below, int dropped)
{
    GASFunctionObject* object = function.GetFunctionObject();
    if (!object || !object->IsLeanScriptCall())
        return nullptr;
    GASAsFunctionObject* f = static_cast<GASAsFunctionObject*>(object);
    const GASFunctionDefinition* def = f->DecodedCallDefinition(Buffer, Env);
    // The call-depth limit and an abort are InvokeLean's to meet, and the
    // clock is Run's to read (this call's tick would pass a multiple of
    // 1024); a run on this environment that logs otherwise is Execute's.
    // The logger serves the run's original target only, so the call is
    // made there; one made there marked invalid (a tellTarget that found
    // nothing) takes the ordinary way too. The callee's run then starts
    // from the caller's original target, which the call keeps as it is.
    if (!def || !GC || GC->AbortingScripts || GC->CallDepth >= GASGlobalContext::MaxCallDepth ||
        ((*Ticks ^ (*Ticks + 1)) >> 10) != 0 || !TakesCallOn(Env) || Env->IsInvalidTarget() != OriginalInvalid)
        return nullptr;
    const GASDecodedBody* body = def->DecodedBody;
    if (!body)
    {
        // Found once the call's ordinary way has decoded it (Run), and kept
        // when its entries may run the call (else looked for at each call).
        const int start = RangeStart(def->StartPc);
        body = Buffer->DecodedBodies ? Buffer->DecodedBodies->Find(start, RangeStop(start, def->Length)) : nullptr;
        if (!body || !body->Decoded || def->RegisterCount < body->RegistersNeeded)
            return nullptr;
        def->DecodedBody = body;
    }
    if (!DecodedCalls)
        DecodedCalls = &GASDecodedCallStack::Get();
    if (!DecodedCalls->HasRoom())
        return nullptr;
    GASDecodedCall& c = DecodedCalls->Push();
    c.Call = call;
    c.Body = caller;
    c.Result = Result;
    c.OriginalInvalid = OriginalInvalid;
    c.Dropped = dropped;
    // InvokeLean on the caller's environment: the depth counted, the call
    // opened and its arguments bound.
    ++GC->CallDepth;
    // (The count checked that the arguments stand on the stack.)
    GASEnvironment* const env = Env;
    env->OpenFunction2Call(f, function.GetFunctionLocalFrame(), def->RegisterCount, &c.Marks);
    const int firstArg = Stack.GetTopIndex() - below;
    BindFunction2Arguments(*def, env, nargs, [&](int i) -> const GASValue& { return Stack.Entry(firstArg - i); });
    // RunCall's state for the callee's run, and Run's tick.
    Result = &c.Value;
    StopPc = CheckPc = body->StopPc;
    // The call action's TimedCall reads the clock after a call that ran no
    // script: this one counts a tick, so its AfterCall would find the count
    // moved and do nothing.
    ++*Ticks;
    ++DecodedDepth;
    return body;
}

inline const GASDecodedBody* GASActionExecutor::CallFunctionInLoop(const GASDecodedAction* call,
                                                                   const GASDecodedBody* caller, int count)
{
    Need(2);
    const int top = Stack.GetTopIndex();
    const int nargs = count < 0 ? PlainCount(T(1), top - 2) : count <= top - 2 ? count : -1;
    if (nargs < 0)
        return nullptr;
    // By name: the function where DoCallFunction finds a lean one stored.
    const GASValue& name = T(0);
    const GASValue* function = !name.IsString() ? &name
                               : count < 0     ? Env->FindLocalValue(name.GetStringNodeRaw(), WithStack)
                                               : Env->FindCallee(name.GetStringNodeRaw(), WithStack, &call->Callee);
    if (!function)
        return nullptr;
    return EnterDecodedCall(call, caller, *function, nargs, 2, nargs + 1);
}

inline const GASDecodedBody* GASActionExecutor::CallMethodInLoop(const GASDecodedAction* call, const GASDecodedBody* caller,
                                                          int count)
{
    Need(3);
    const int top = Stack.GetTopIndex();
    const int nargs = count < 0 ? PlainCount(T(2), top - 3) : count <= top - 3 ? count : -1;
    if (nargs < 0 || !T(0).IsUndefined())
        return nullptr;
    return EnterDecodedCall(call, caller, T(1), nargs, 3, nargs + 2);
}

const GASDecodedBody* GASActionExecutor::CallFromLoop(const GASDecodedAction* a, const GASDecodedBody* body,
                                                      const GASValue* registers)
{
    int count = -1;
    if (a->Count)
    {
        const GASPushOperand* first = body->Operands.data() + a->FirstOperand;
        PushOperands(first, first + a->OperandCount, registers, true);
        count = a->Arguments;
        ++a;
    }
    const bool method = a->Code == 0x52;
    const GASDecodedBody* callee =
        method ? CallMethodInLoop(a, body, count) : CallFunctionInLoop(a, body, count);
    if (callee)
        return callee;
    // (A call run in the loop reads neither, see LeaveDecodedCall.)
    Pc = a->Pc;
    NextPc = a->NextPc;
    if (method)
        TimedCall<&GASActionExecutor::DoCallMethod>();
    else
        TimedCall<&GASActionExecutor::DoCallFunction>();
    return nullptr;
}

const GASDecodedAction* GASActionExecutor::LeaveDecodedCall(const GASDecodedBody** body)
{
    GASDecodedCall& c = DecodedCalls->Innermost();
    --DecodedDepth;
    // RunCall's end: the callee's target back (the caller's original one),
    // the caller's state.
    RestoreTarget();
    OriginalInvalid = c.OriginalInvalid;
    Result = c.Result;
    StopPc = CheckPc = c.Body->StopPc;
    // (A callee's try and with blocks are gone: only the record loop opens
    // them, and FinishInRecordLoop closes them.)
    ReturnSeen = EndedByJump = false;
    const GASDecodedAction* const callAction = c.Call;
    *body = c.Body;
    // InvokeLean's end, then the call action's.
    Env->CloseFunction2Call(c.Marks);
    --GC->CallDepth;
    Drop(c.Dropped);
    if (c.Value.GetType() == GASValue::FUNCTIONNAME)
        ResolveClassName(&c.Value);
    T(0) = c.Value;
    c.Value.SetUndefined();
    DecodedCalls->Pop();
    return callAction;
}
