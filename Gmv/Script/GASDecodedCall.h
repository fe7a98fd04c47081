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
    // its body's stop: the rest is known; the start is read only as a run
    // begins).
    const GASDecodedAction* Call;
    const GASDecodedBody* Body;
    GASValue* Result;
    GMvASCharacter* OriginalTarget;
    bool OriginalInvalid;
    // The stack entries the call action drops under its result: the
    // arguments, their count and the function (and method name).
    int Dropped;
    GASEnvironment::CallMarks Marks;
    // What the callee returns (the callee's run writes it through Result).
    GASValue Value;
};

// The decoded calls under way on a thread, the innermost last. Its room is
// taken once and never grows, so that a call's Value stays where the
// callee's run (and any run nested in it) points to it; a call that finds
// it full takes the call's ordinary way.
class GASDecodedCallStack
{
public:
    // The thread's stack.
    static GASDecodedCallStack& Get();

    // A new innermost call, or null when the stack is full.
    GASDecodedCall* Push()
    {
        if (Calls.size() == Calls.capacity() && !Reserve())
            return nullptr;
        Calls.emplace_back();
        return &Calls.back();
    }
    GASDecodedCall& Innermost() { return Calls.back(); }
    void Pop() { Calls.pop_back(); }

private:
    // False once the room is taken (and full).
    bool Reserve();

    std::vector<GASDecodedCall> Calls;
};
