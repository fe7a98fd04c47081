// A DefineFunction2 body decoded once for its view (see
// GASActionExecutor::RunDecoded): one entry per record, in record order,
// with its operands made ready (registers by number, pool and written
// constants as values, jump targets as entry indices), and an end entry
// after the last record. The first record of a sequence the executor runs in
// one step (a compare and branch, an add of a constant, a member read, a
// counter's increment) carries the fused handler; the records of the
// sequence keep their own entries, which a jump into the sequence's middle
// and a fused handler that cannot serve its operands run one by one.
#pragma once

#include "Gmv/Script/GASActionBuffer.h"

#include <memory>
#include <vector>

// The handler of a decoded entry.
enum class GASDecodedOp : UByte
{
    End,      // the body's end: the run stops
    Generic,  // the action's own handler (GASActionExecutor::Dispatch)
    Push,
    StoreRegister,
    Pop,
    Jump,
    If,
    Return,
    // Add, Add2, Subtract, Multiply, Divide of two numbers; Less, Less2,
    // Greater of two numbers; Not; Increment, Decrement of a number;
    // GetMember and SetMember through the record's member site. Otherwise
    // the action's own handler.
    Arith,
    Compare,
    Not,
    Step,
    GetMember,
    SetMember,
    // The action's own handler, called straight.
    GetVariable,
    CallFunction,
    CallMethod,
    DefineLocal,
    // ---- fused: the entry's record and the Count records after it ----
    StoreRegisterPop,  // StoreRegister r; Pop
    PushCompareIf,     // Push a, b; Less2|Less|Greater; [Not;] If
    PushCompareTopIf,  // Push b; Less2|Less|Greater; [Not;] If (a: the top)
    // PushCompareIf with a register for a (the entry's Source) and a number
    // written in the record for b (the entry's Number).
    PushRegisterCompareIf,
    PushArith2,        // Push a, b; Add2|Add|Subtract|Multiply|Divide
    // Push ..., a, b; Add2|Add|Subtract|Multiply|Divide with a register for
    // a (the entry's Source) and a number written in the record for b (the
    // entry's Number).
    PushRegisterArith,
    PushArith1,        // Push b; Add2|Add|Subtract|Multiply|Divide (a: the top)
    PushGetMember,     // Push ..., register, 'name'; GetMember
    StepRegister,      // Push r; Increment|Decrement; StoreRegister s; Pop
    PushReturn,        // Push a; Return
    PushGetVariable,   // Push ..., 'name'; GetVariable
    ArithReturn,       // Add2|Add|Subtract|Multiply|Divide; Return
    // Push ..., count, 'name'; CallFunction and Push ..., count, function,
    // undefined; CallMethod, with a written count (the entry's Arguments).
    PushCallFunction,
    PushCallMethod,
};

// What a call of a written name remembers of the variable it called (see
// GASEnvironment::FindCallee): the running clip's own variable, a slot of
// the clip's member table, with the stamp the table had. A stamp is never
// drawn twice (GASObject.h): while the running clip's table still has it,
// the slot is that variable, whose value is read at each call.
struct GASCalleeSite
{
    UInt64 Stamp;  // 0: nothing remembered
    const GASMember* Slot;
};

// 64 bytes: an entry's index scales by a shift.
struct alignas(16) GASDecodedAction
{
    GASDecodedOp Op = GASDecodedOp::Generic;
    // The handler of this record alone (what a fused entry falls back to).
    GASDecodedOp Plain = GASDecodedOp::Generic;
    UByte Code = 0;  // the record's action code
    // Fused: the code of the sequence's arithmetic, compare or step action.
    UByte Detail = 0;
    // StoreRegister's register; StepRegister: the register written, and
    // the one read (Source, also PushRegisterArith's and
    // PushRegisterCompareIf's).
    UByte Register = 0;
    UByte Source = 0;
    // PushCompareIf: the branch is taken when the comparison is false
    // (a Not stands before the If).
    bool Negate = false;
    // Fused: the records after this one the entry runs.
    UByte Count = 0;
    int Pc = 0;
    int NextPc = 0;
    unsigned RecordLength = 0;
    // Push: the operands in the body's list.
    unsigned FirstOperand = 0;
    unsigned OperandCount = 0;
    // Jump, If, PushCompareIf, PushCompareTopIf: the target's entry,
    // counted from this one; the time-limit count of a jump back (0: a jump
    // forward).
    int Target = 0;
    unsigned BackTicks = 0;
    // PushCallFunction, PushCallMethod: the count pushed.
    int Arguments = 0;
    union
    {
        // PushRegisterArith, PushRegisterCompareIf: b.
        double Number = 0;
        // The CallFunction entry after a PushCallFunction: where its written
        // name was last found (GASEnvironment::FindCallee).
        mutable GASCalleeSite Callee;
    };
    // The entry an action's own handler went on at last, when not the next
    // (a DefineFunction skipping its body): found again without a search.
    mutable int LastJumpPc = -1;
    mutable unsigned LastJumpIndex = 0;
};
static_assert(sizeof(GASDecodedAction) == 64, "an entry's index scales by a shift");

class GASDecodedBody
{
public:
    GASDecodedBody(int startPc, int stopPc) : StartPc(startPc), StopPc(stopPc) {}
    GASDecodedBody(const GASDecodedBody&) = delete;
    GASDecodedBody& operator=(const GASDecodedBody&) = delete;

    const int StartPc;
    const int StopPc;
    // False: the body is run by the record loop (malformed records, a try or
    // with block, verbose listing...).
    bool Decoded = false;
    // One past the highest local register a decoded entry reads or writes:
    // a call whose register window is smaller runs the record loop.
    unsigned RegistersNeeded = 0;
    std::vector<GASDecodedAction> Actions;  // the records', then the end entry
    std::vector<GASPushOperand> Operands;

    // The index of the entry of the record at pc; -1 when no record starts
    // there (the end entry's pc is the body's stop).
    int Find(int pc) const;
};

// The bodies decoded for one view, by start offset.
class GASDecodedBodyTable
{
public:
    // The entry of the body [startPc, stopPc), or null. Inline: a call
    // asks for the body the last call ran most of the time.
    GASDecodedBody* Find(int startPc, int stopPc) const
    {
        if (pLastFound && pLastFound->StartPc == startPc && pLastFound->StopPc == stopPc)
            return pLastFound;
        return FindSorted(startPc, stopPc);
    }
    GASDecodedBody* Add(std::unique_ptr<GASDecodedBody> body);

private:
    GASDecodedBody* FindSorted(int startPc, int stopPc) const;

    // Bodies are never freed before the view: a run in progress keeps
    // pointers to its body's entries.
    std::vector<std::unique_ptr<GASDecodedBody>> Bodies;
    mutable GASDecodedBody* pLastFound = nullptr;
};
