// A lean script function called from a decoded body and run inside the
// caller's decoded loop (GASActionExecutor::EnterDecodedCall): what the
// caller's run goes on with when the callee's body ends, kept on the
// thread's stack of such calls.
#pragma once

#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASValue.h"

#include <vector>

class GASDecodedBody;
struct GASDecodedAction;

struct GASDecodedCall
{
    // Filled by the call that pushes it.
    GASDecodedCall() {}

    // The caller: its call entry and body, and the run state the callee's
    // run changes (a decoded body opens no try or with block, and runs to
    // its body's stop; the callee's original target is the caller's: the
    // rest is known but for the target's invalid flag; the start is read
    // only as a run begins).
    const GASDecodedAction* Call;
    const GASDecodedBody* Body;
    GASValue* Result;
    // Whether the caller's run began on an invalid target: a callee's jump
    // out of the buffer makes its own target valid, never the caller's.
    bool OriginalInvalid;
    // The stack entries the call action drops under its result: the
    // arguments, their count and the function (and method name).
    int Dropped;
    GASEnvironment::CallMarks Marks;
    // What the callee returns (the callee's run writes it through Result);
    // undefined while the record is not in use.
    GASValue Value;
};

// The decoded calls under way on a thread, the innermost last. Its records
// are made once and never move, so that a call's Value stays where the
// callee's run (and any run nested in it) points to it; a call that finds
// them all in use takes the call's ordinary way.
class GASDecodedCallStack
{
public:
    // The thread's stack.
    static GASDecodedCallStack& Get();

    // Room for one more call: false when the stack is full.
    bool HasRoom() { return pNext != pEnd || Reserve(); }
    // A new innermost call (there is room).
    GASDecodedCall& Push() { return *pNext++; }
    GASDecodedCall& Innermost() { return pNext[-1]; }
    void Pop() { --pNext; }

private:
    // False once the records are made (and all in use).
    bool Reserve();

    std::vector<GASDecodedCall> Calls;
    GASDecodedCall* pNext = nullptr;  // the record the next call takes
    GASDecodedCall* pEnd = nullptr;
};
