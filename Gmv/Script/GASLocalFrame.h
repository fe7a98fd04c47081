// The local variables of one script-function call, linked to the frame the
// function was defined in (the closure scope), with what "arguments",
// "super" and "this" are built from.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Script/GASValue.h"

#include <vector>

class GASReferenceVisitor;

class GASLocalFrame : public GRefCountBase<GASLocalFrame>
{
public:
    struct Local
    {
        GASString Name;
        GASValue Value;
        Local(const GASString& name, const GASValue& value) : Name(name), Value(value) {}
    };

    GASLocalFrame() = default;
    ~GASLocalFrame() override;

    // Inline wherever a frame is counted: a call of a closure counts its
    // closure frame.
    __attribute__((always_inline)) void AddRef() { AddRefInline(); }

    // The variable of this frame only; names compare exactly, or by their
    // lower-case twins when not case-sensitive.
    GASValue* FindVariable(const GASString& name, bool caseSensitive)
    {
        return FindVariable(name.GetNode(), caseSensitive);
    }
    // The same by the name's node (no reference taken for the look-up).
    GASValue* FindVariable(GASStringNode* name, bool caseSensitive)
    {
        for (Local& l : Variables)
            if (l.Name.GetNode() == name)
                return &l.Value;
        return caseSensitive ? nullptr : FindVariableByTwin(name);
    }
    // Assigns an existing variable of this frame or adds one.
    void SetVariable(const GASString& name, const GASValue& value, bool caseSensitive);
    const std::vector<Local>& GetVariables() const { return Variables; }

    // Called when the call that made the frame ends: the locals that hold a
    // function whose closure is this frame become the frame's own references
    // to it (see GASFunctionObject.h), so that they do not keep the frame
    // alive through the function, and the this-object of the call is forgotten.
    void ReleaseFramePointers();
    // True while the destructor drops the locals.
    bool IsBeingDestroyed() const { return Destroying; }
    // Reports the locals' objects and functions, the enclosing frame and
    // the call's this-object (GASReferenceVisitor.h).
    void VisitReferences(GASReferenceVisitor& visitor) const;
    // Drops all it holds, for a frame freed with the cycle it is part of:
    // the closures among its locals forget it, as when it is destroyed.
    void ClearReferences();
    // Empties the frame for another call (the environment keeps frames that
    // no closure holds).
    void Reset();

    GPtr<GASLocalFrame> PrevFrame;
    GASObjectInterface* SuperThis = nullptr;
    GASEnvironment* Env = nullptr;
    int NArgs = 0;
    int FirstArgBottomIndex = 0;
    GASValue Callee;
    GASValue Caller;

private:
    GASValue* FindVariableByTwin(GASStringNode* name);
    std::vector<Local> Variables;
    bool Destroying = false;
};

// Inline wherever a frame pointer goes: a call drops its frame list entry.
template <>
__attribute__((always_inline)) inline GPtr<GASLocalFrame>::~GPtr()
{
    if (pObject)
        pObject->Release();
}
