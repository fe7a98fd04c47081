/*
 * Holds one call's locals as a vector of name/value pairs, searched in order. It also links to the
 * enclosing frame and keeps the call's this-object, callee and caller. Look-ups match the exact
 * string node first and fall back to lower-case twins, and SetVariable uses that look-up to choose
 * between overwriting and appending. VisitReferences reports what the frame holds and
 * ClearReferences drops it. ReleaseFramePointers runs when the call ends, and Reset readies a kept
 * frame for another call.
 */
#include "Gmv/Script/GASLocalFrame.h"

#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASReferenceVisitor.h"

GASLocalFrame::~GASLocalFrame()
{
    // Set before the locals are cleared, so code run while they are destroyed can see through
    // IsBeingDestroyed that the frame is going.
    Destroying = true;
    Variables.clear();
}

namespace {
// Equal strings match at once. Without case, both names need a lower-case twin and the twins must
// be the same node, so a name with no twin matches only itself.
bool SameName(const GASString& a, const GASString& b, bool caseSensitive)
{
    if (a == b)
        return true;
    if (caseSensitive)
        return false;
    GASStringNode* ta = a.GetNode()->ResolveLowercase();
    return ta && ta == b.GetNode()->ResolveLowercase();
}
}  // namespace

GASValue* GASLocalFrame::FindVariableByTwin(GASStringNode* node)
{
    const GASString name(node);
    for (Local& l : Variables)
        if (SameName(l.Name, name, false))
            return &l.Value;
    return nullptr;
}

void GASLocalFrame::SetVariable(const GASString& name, const GASValue& value, bool caseSensitive)
{
    if (GASValue* v = FindVariable(name, caseSensitive))
        *v = value;
    else
        Variables.emplace_back(name, value);
}

void GASLocalFrame::Reset()
{
    Variables.clear();
    PrevFrame = nullptr;
    SuperThis = nullptr;
    Env = nullptr;
    NArgs = 0;
    FirstArgBottomIndex = 0;
    Callee.SetUndefined();
    Caller.SetUndefined();
}

void GASLocalFrame::VisitReferences(GASReferenceVisitor& visitor) const
{
    for (const Local& l : Variables)
        visitor.HeldValue(l.Value);
    if (PrevFrame)
        visitor.Held(PrevFrame.GetPtr());
    visitor.HeldValue(Callee);
    visitor.HeldValue(Caller);
    // The running call holds its this-object; the frame only points at it.
    if (GASObject* self = SuperThis ? SuperThis->ToGASObject() : nullptr)
        visitor.Used(self);
}

void GASLocalFrame::ClearReferences()
{
    Destroying = true;
    Variables.clear();
    PrevFrame = nullptr;
    SuperThis = nullptr;
    Callee.SetUndefined();
    Caller.SetUndefined();
}

void GASLocalFrame::ReleaseFramePointers()
{
    // A local holding a closure of this very frame would keep the frame
    // alive through itself.
    for (Local& l : Variables)
        if (l.Value.GetFunctionLocalFrame() == this)
            l.Value.SetFrameLocalFunction(true);
    SuperThis = nullptr;
}
