// Function objects (object type 23): the base every callable derives from,
// and the native function object that wraps a C++ function taking a call
// record. Built-in methods are native function objects without prototype;
// class constructors derive from GASCFunctionObject and make their instances
// in CreateNewObject.
//
// A script function holds the frame it was defined in (its closure), so
// that a value or reference holding the function counts one object only.
// The frame's own locals may hold the function too: once the call that made
// the frame has ended, those references are marked as the frame's own
// (GASLocalFrame::ReleaseFramePointers), and while they are all that holds
// the function, the function lets go of the frame; a reference taken from
// outside the frame again holds it again. So a frame and the closures stored
// in its own locals do not keep each other alive, and a closure held
// anywhere else keeps its frame.
#pragma once

#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASObject.h"

class GASFunctionObject : public GASObject
{
public:
    GASFunctionObject() : GASObject(static_cast<const GASStringContext*>(nullptr)) {}
    explicit GASFunctionObject(const GASStringContext* sc) : GASObject(sc) {}

    int GetObjectType() const override { return ObjectType_Function; }
    GASFunctionRef ToFunction() override { return GASFunctionRef(this); }

    // The environment the function runs in; a character found for it is
    // handed out with a reference in heldCharacter.
    virtual GASEnvironment* GetEnvironment(const GASFnCall& call, GPtr<GMvASCharacter>* heldCharacter);
    virtual void Invoke(const GASFnCall& call, GASLocalFrame* localFrame, const char* methodName) = 0;
    virtual bool IsNull() const { return false; }
    virtual bool IsEqual(const GASFunctionObject* other) const { return other == this; }
    virtual bool IsCFunction() const { return false; }
    virtual bool IsAsFunction() const { return false; }
    // The instance that `new` on this function starts from (null: none).
    virtual GASObject* CreateNewObject(GASEnvironment* env) { return nullptr; }
    // Declared parameters; -1 for native functions.
    virtual int GetArgCount() const { return -1; }
    // A script function whose call takes the lean path (GASAsFunctionObject::InvokeLean).
    bool IsLeanScriptCall() const { return LeanScriptCall; }

    // The frame the function was defined in, or null.
    GASLocalFrame* GetClosureFrame() const { return ClosureFrame; }
    // Once, for a new function: the frame it was defined in (a reference added; may be null).
    void SetClosureFrame(GASLocalFrame* frame)
    {
        if (!frame || ClosureFrame)
            return;
        frame->AddRef();
        ClosureFrame = frame;
        FrameHeld = true;
    }

    // The counting of values and function references. A reference from
    // outside the closure frame's locals: the function holds its frame.
    // Inline everywhere: every call and every copy of a function value counts.
    __attribute__((always_inline)) void AddOutsideRef()
    {
        AddRefInline();
        if (!FrameHeld && ClosureFrame)
            HoldFrameAgain();
    }
    __attribute__((always_inline)) void ReleaseOutsideRef()
    {
        if (FrameLocalRefs != 0 && FrameHeld && GetRefCount() - 1 == FrameLocalRefs)
            LetGoOfFrame();
        else
            Release();
    }
    // An outside reference held in a local of the closure frame becomes
    // one of the frame's own (no count changes), and back.
    void MakeFrameLocalRef();
    void MakeOutsideRef();
    // Drops a reference that is one of the frame's own.
    void ReleaseFrameLocalRef();

    // Inline: a closure dropped per turn tears down in one call.
    __attribute__((always_inline)) ~GASFunctionObject() override
    {
        if (FrameHeld)
            ClosureFrame->Release();
    }
    // Lets go of the closure frame too (cycles broken when the movie ends).
    void ClearReferences() override;
    // The closure frame too: held, or used while the frame's own locals
    // are all that hold the function.
    void VisitReferences(GASReferenceVisitor& visitor) const override;

protected:
    // A new function of the context gc (see GASObject), defined in the frame
    // (null: none), which it holds.
    GASFunctionObject(GASGlobalContext* gc, GRefCountHeapOnly tag, GASLocalFrame* closure)
        : GASObject(gc, tag), ClosureFrame(closure), FrameHeld(closure != nullptr)
    {
        if (closure)
            closure->AddRef();
    }

    bool LeanScriptCall = false;

private:
    void HoldFrameAgain();
    void LetGoOfFrame();

    GASLocalFrame* ClosureFrame = nullptr;  // counted while FrameHeld
    SInt32 FrameLocalRefs = 0;  // references held by ClosureFrame's own locals
    bool FrameHeld = false;
};

class GASCFunctionObject : public GASFunctionObject
{
public:
    // An empty function: calling it does nothing.
    GASCFunctionObject() : pFunction(nullptr) {}
    // No members, no prototype.
    explicit GASCFunctionObject(GASCFunctionPtr function) : pFunction(function) {}
    // A built-in method: a "__proto__" placeholder member and no prototype.
    GASCFunctionObject(const GASStringContext* sc, GASCFunctionPtr function);

    void Invoke(const GASFnCall& call, GASLocalFrame* localFrame, const char* methodName) override;
    bool IsNull() const override { return pFunction == nullptr; }
    bool IsEqual(const GASFunctionObject* other) const override;
    bool IsCFunction() const override { return true; }
    GASCFunctionPtr GetFunctionPtr() const { return pFunction; }

protected:
    GASCFunctionPtr pFunction;
};
