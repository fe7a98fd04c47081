// The opening and closing of a DefineFunction2 call on its environment,
// inline for the call paths that run script functions.
#pragma once

#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASFunctionDefinition.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASValueStack.h"

__attribute__((always_inline)) inline void GASEnvironment::OpenFunction2Call(GASFunctionObject* function, GASLocalFrame* closure,
                                              unsigned registerCount, CallMarks* marks)
{
    function->AddOutsideRef();
    CallStack.push_back(function);
    marks->FrameCount = LocalFrames.size();
    marks->StackHeight = pStack->GetTopIndex();
    // Entries pushed above this height are the call's own: they may borrow
    // what its registers hold (see GASValueStack::MayBorrow).
    marks->BorrowFloor = pStack->GetBorrowFloor();
    pStack->SetBorrowFloor(marks->StackHeight);
    // The call's frame is made when the call first needs it (a local
    // variable, a function defined in the body, "arguments"), so that most
    // calls make none. Until then the names the call reads go on to its
    // closure frame, if it has one (one reference held until the frame is
    // made or dropped). A call without closure frame pushes no entry.
    marks->DeferredTop = DeferredTop;
    DeferredTop = !closure;
    if (closure)
    {
        closure->AddRef();
        DeferredLinks.push_back(closure);
        LocalFrames.push_back(GPtr<GASLocalFrame>::Adopt(DeferredLinkedMark));
    }
    // Register storage only grows, so that a call seldom resizes it.
    marks->RegisterBase = LocalRegisterBase;
    const unsigned top = LocalRegisterTop + registerCount;
    if (top > LocalRegisterRoom)
    {
        LocalRegisterRoom = top + 32;
        LocalRegisters.resize(LocalRegisterRoom);
    }
    LocalRegisterBase = LocalRegisterTop;
    LocalRegisterTop = top;
}

// The arguments of a call opened with def's register count bound:
// parameter i takes argument(i) (a const GASValue&) when i < nargs; a named
// one left without is declared undefined, a register one stays so.
template <class Argument>
__attribute__((always_inline)) inline void BindFunction2Arguments(const GASFunctionDefinition& def,
                                                                  GASEnvironment* env, int nargs, Argument argument)
{
    const unsigned registerCount = def.RegisterCount;
    const GASFunctionDefinition::Param* p = def.Params.data();
    const GASFunctionDefinition::Param* const end = p + def.Params.size();
    for (int i = 0; p != end; ++i, ++p)
    {
        if (const unsigned reg = unsigned(p->Register))
        {
            // Local register n; none beyond the call's count (the window
            // OpenFunction2Call opened with the definition's count).
            if (reg < registerCount && i < nargs)
                *env->OpenedRegister(reg) = argument(i);
        }
        else if (i < nargs)
            env->AddLocal(p->Name, argument(i));
        else
            env->AddLocal(p->Name, GASValue());
    }
}

__attribute__((always_inline)) inline void GASEnvironment::CloseFunction2Call(const CallMarks& marks)
{
    // Most calls made no frame: they have no entry, or their deferred entry
    // is all there is to drop.
    const size_t frames = LocalFrames.size();
    if (frames != marks.FrameCount)
    {
        if (frames == marks.FrameCount + 1 && LocalFrames.back().GetPtr() == DeferredLinkedMark)
        {
            LocalFrames.back().Detach();
            LocalFrames.pop_back();
            GASLocalFrame* link = DeferredLinks.back();
            DeferredLinks.pop_back();
            link->Release();
        }
        else
        {
            if (GASLocalFrame* made = GetMadeLocalFrame(marks.FrameCount))
                made->ReleaseFramePointers();
            PopLocalFrames(marks.FrameCount);
        }
    }
    DeferredTop = marks.DeferredTop;
    // A body leaves nothing of its own on the stack: its entries go first,
    // as some may borrow what its registers hold. (Most leave none.)
    if (pStack->GetTopIndex() > marks.StackHeight)
        pStack->DropTo(marks.StackHeight);
    pStack->SetBorrowFloor(marks.BorrowFloor);
    // A value released here may run a destructor that calls a script: its
    // registers open above these, which stay this call's until cleared.
    // Registers that hold nothing are cleared in one sweep; from the first
    // that holds something on, one by one (such a script may move them).
    GASValue* const registers = LocalRegisters.data();
    GASValue* const end = registers + LocalRegisterTop;
    for (GASValue* r = registers + LocalRegisterBase; r != end; ++r)
    {
        if (r->GetType() >= GASValue::STRING)
        {
            ClearRegistersFrom(unsigned(r - registers));
            break;
        }
        r->SetUndefined();
    }
    LocalRegisterTop = LocalRegisterBase;
    LocalRegisterBase = marks.RegisterBase;
    if (!CallStack.empty())
    {
        GASFunctionObject* top = CallStack.back();
        CallStack.pop_back();
        top->ReleaseOutsideRef();
    }
}
