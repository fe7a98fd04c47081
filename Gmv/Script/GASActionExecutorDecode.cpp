// The decoding of a DefineFunction2 body into its entries (GASDecodedBody),
// run by GASActionExecutor::RunDecoded.
#include "Gmv/Script/GASActionExecutor.h"
#include "Gmv/Script/GASDecodedBody.h"

namespace {

bool IsArithmetic(UByte code) { return code == 0x0A || code == 0x47 || (code >= 0x0B && code <= 0x0D); }
bool IsComparison(UByte code) { return code == 0x0F || code == 0x48 || code == 0x67; }

// A push operand the fused number handlers can read: a register, or a
// number written in the record (any other constant would never serve).
bool MayBeNumber(const GASPushOperand& operand)
{
    return operand.Kind == GASPushOperand::Register || operand.Value.IsNumber();
}

// Two push operands, a register and a written number: the entry keeps them
// ready (Source, Number).
bool RegisterAndNumber(GASDecodedAction& push, const GASPushOperand* o)
{
    if (o[0].Kind != GASPushOperand::Register || o[1].Kind != GASPushOperand::Constant || !o[1].Value.IsNumber())
        return false;
    push.Source = o[0].RegisterIndex;
    const GASValue& v = o[1].Value;
    push.Number = v.GetType() == GASValue::NUMBER ? v.GetNumberRaw() : double(v.GetIntRaw());
    return true;
}

// The decoded handler of one record alone.
GASDecodedOp PlainOp(UByte code)
{
    switch (code)
    {
    case 0x17: return GASDecodedOp::Pop;
    case 0x3E: return GASDecodedOp::Return;
    case 0x12: return GASDecodedOp::Not;
    case 0x50:
    case 0x51: return GASDecodedOp::Step;
    case 0x4E: return GASDecodedOp::GetMember;
    case 0x4F: return GASDecodedOp::SetMember;
    case 0x1C: return GASDecodedOp::GetVariable;
    case 0x3D: return GASDecodedOp::CallFunction;
    case 0x52: return GASDecodedOp::CallMethod;
    case 0x3C: return GASDecodedOp::DefineLocal;
    default:
        if (IsArithmetic(code))
            return GASDecodedOp::Arith;
        if (IsComparison(code))
            return GASDecodedOp::Compare;
        return GASDecodedOp::Generic;
    }
}

// The fused handler of the sequence that begins with the Push entry at
// `at`, or Generic for none. Sets the entry's fused fields.
GASDecodedOp Fuse(std::vector<GASDecodedAction>& actions, size_t at, const std::vector<GASPushOperand>& operands)
{
    GASDecodedAction& push = actions[at];
    const GASPushOperand* o = operands.data() + push.FirstOperand;
    const unsigned n = push.OperandCount;
    // The codes of the records that follow (the end entry's is none).
    auto next = [&](size_t k) { return at + k < actions.size() - 1 ? &actions[at + k] : nullptr; };
    const GASDecodedAction* first = next(1);
    if (!first)
        return GASDecodedOp::Generic;
    if ((n == 1 || n == 2) && IsComparison(first->Code) && MayBeNumber(o[0]) && (n == 1 || MayBeNumber(o[1])))
    {
        const GASDecodedAction* branch = next(2);
        push.Negate = branch && branch->Code == 0x12;
        if (push.Negate)
            branch = next(3);
        if (branch && branch->Plain == GASDecodedOp::If)
        {
            push.Detail = first->Code;
            push.Count = UByte(push.Negate ? 3 : 2);
            push.Target = branch->Target + int(branch - &push);
            push.BackTicks = branch->BackTicks;
            if (n == 1)
                return GASDecodedOp::PushCompareTopIf;
            return RegisterAndNumber(push, o) ? GASDecodedOp::PushRegisterCompareIf : GASDecodedOp::PushCompareIf;
        }
        push.Negate = false;
    }
    if (IsArithmetic(first->Code) && (n == 1 || n == 2) && MayBeNumber(o[0]) && (n == 1 || MayBeNumber(o[1])))
    {
        push.Detail = first->Code;
        push.Count = 1;
        if (n == 1)
            return GASDecodedOp::PushArith1;
        return RegisterAndNumber(push, o) ? GASDecodedOp::PushRegisterArith : GASDecodedOp::PushArith2;
    }
    if (IsArithmetic(first->Code) && n > 2 && RegisterAndNumber(push, o + n - 2))
    {
        push.Detail = first->Code;
        push.Count = 1;
        return GASDecodedOp::PushRegisterArith;
    }
    if (first->Code == 0x4E && n >= 2 && o[n - 2].Kind == GASPushOperand::Register &&
        o[n - 1].Kind == GASPushOperand::Constant && o[n - 1].Value.IsString())
    {
        push.Count = 1;
        return GASDecodedOp::PushGetMember;
    }
    if (first->Code == 0x1C && n >= 1 && o[n - 1].Kind == GASPushOperand::Constant && o[n - 1].Value.IsString() &&
        !GASActionExecutor::MayNameANumber(o[n - 1].Value.GetStringNodeRaw()))
    {
        push.Count = 1;
        return GASDecodedOp::PushGetVariable;
    }
    if (first->Code == 0x3E && n == 1)
    {
        push.Count = 1;
        return GASDecodedOp::PushReturn;
    }
    // A call's count written in the record, under a written name or (a
    // method call) a function and undefined.
    const bool callsFunction = first->Code == 0x3D && n >= 2 && o[n - 1].Kind == GASPushOperand::Constant &&
                               o[n - 1].Value.IsString();
    const bool callsMethod = first->Code == 0x52 && n >= 3 && o[n - 1].Kind == GASPushOperand::Constant &&
                             o[n - 1].Value.IsUndefined();
    if (callsFunction || callsMethod)
    {
        const GASPushOperand& count = o[n - (callsFunction ? 2 : 3)];
        if (count.Kind == GASPushOperand::Constant && count.Value.GetType() == GASValue::INTEGER &&
            count.Value.GetIntRaw() >= 0)
        {
            push.Count = 1;
            push.Arguments = count.Value.GetIntRaw();
            if (callsFunction)
                first->Callee = GASCalleeSite{0, nullptr};
            return callsFunction ? GASDecodedOp::PushCallFunction : GASDecodedOp::PushCallMethod;
        }
    }
    const GASDecodedAction* store = next(2);
    const GASDecodedAction* pop = next(3);
    if ((first->Code == 0x50 || first->Code == 0x51) && n == 1 && o[0].Kind == GASPushOperand::Register && store &&
        store->Plain == GASDecodedOp::StoreRegister && pop && pop->Code == 0x17)
    {
        push.Detail = first->Code;
        push.Register = store->Register;
        push.Source = o[0].RegisterIndex;
        push.Count = 3;
        return GASDecodedOp::StepRegister;
    }
    return GASDecodedOp::Generic;
}

}  // namespace

void GASActionExecutor::DecodeBody(GASDecodedBody* body)
{
    // The records must tile the body: one cut by its end, a try or with
    // block (whose ends each action checks) leave it to the record loop.
    std::vector<GASDecodedAction> actions;
    for (int pc = StartPc; pc < StopPc;)
    {
        GASDecodedAction a;
        a.Pc = pc;
        a.Code = Data[pc];
        if (a.Code == 0x8F || a.Code == 0x94)
            return;
        if (a.Code >= 0x80)
        {
            if (pc + 3 > StopPc)
                return;
            a.RecordLength = unsigned(Data[pc + 1]) | (unsigned(Data[pc + 2]) << 8);
            a.NextPc = pc + 3 + int(a.RecordLength);
            if (a.NextPc > StopPc)
                return;
        }
        else
            a.NextPc = pc + 1;
        actions.push_back(a);
        pc = a.NextPc;
    }
    GASDecodedAction end;
    end.Op = end.Plain = GASDecodedOp::End;
    end.Pc = end.NextPc = StopPc;
    actions.push_back(end);
    body->Actions.swap(actions);

    unsigned registersNeeded = 0;
    auto useRegister = [&](unsigned r) {
        if (r + 1 > registersNeeded)
            registersNeeded = r + 1;
    };
    // A jump's target inside the body, at a record or the end: its entry.
    auto targetEntry = [&](GASDecodedAction& a, int target) {
        if (target < StartPc || target > StopPc)
            return false;
        int index = body->Find(target);
        if (index < 0)
            return false;
        a.Target = index - int(&a - body->Actions.data());
        a.BackTicks = target > a.Pc ? 0 : 1 + unsigned(a.Pc - target) / 4;
        return true;
    };
    // The record fields are the run's: the run starts at the body's start.
    std::vector<GASPushOperand> recordOperands;
    for (size_t i = 0; i + 1 < body->Actions.size(); ++i)
    {
        GASDecodedAction& a = body->Actions[i];
        Pc = a.Pc;
        RecordData = Data + a.Pc + 3;
        RecordLength = a.RecordLength;
        a.Plain = PlainOp(a.Code);
        switch (a.Code)
        {
        case 0x96:
            // A pool index outside the view's pool stays with DoPush, which
            // reports it at each run.
            if (MakePushOperands(&recordOperands))
            {
                a.Plain = GASDecodedOp::Push;
                a.FirstOperand = unsigned(body->Operands.size());
                a.OperandCount = unsigned(recordOperands.size());
                for (GASPushOperand& operand : recordOperands)
                {
                    if (operand.Kind == GASPushOperand::Register)
                        useRegister(operand.RegisterIndex);
                    body->Operands.push_back(std::move(operand));
                }
            }
            break;
        case 0x87:
            a.Plain = GASDecodedOp::StoreRegister;
            a.Register = U8(0);
            useRegister(a.Register);
            break;
        case 0x99:
        {
            // A target past the buffer is DoJump's error.
            int target = a.NextPc + int(SInt16(U16(0)));
            if (target < BufferSize && targetEntry(a, target))
                a.Plain = GASDecodedOp::Jump;
            break;
        }
        case 0x9D:
            if (targetEntry(a, a.NextPc + int(SInt16(U16(0)))))
                a.Plain = GASDecodedOp::If;
            break;
        default:
            break;
        }
        a.Op = a.Plain;
    }
    for (size_t i = 0; i + 1 < body->Actions.size(); ++i)
    {
        GASDecodedAction& a = body->Actions[i];
        if (a.Plain == GASDecodedOp::Push)
        {
            GASDecodedOp fused = Fuse(body->Actions, i, body->Operands);
            if (fused != GASDecodedOp::Generic)
                a.Op = fused;
        }
        else if (a.Plain == GASDecodedOp::StoreRegister && body->Actions[i + 1].Code == 0x17)
        {
            a.Op = GASDecodedOp::StoreRegisterPop;
            a.Count = 1;
        }
        else if (a.Plain == GASDecodedOp::Arith && body->Actions[i + 1].Code == 0x3E)
        {
            a.Op = GASDecodedOp::ArithReturn;
            a.Count = 1;
        }
    }
    Pc = StartPc;
    body->RegistersNeeded = registersNeeded;
    body->Decoded = true;
}
