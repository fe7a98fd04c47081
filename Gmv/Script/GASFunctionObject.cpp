#include "Gmv/Script/GASFunctionObject.h"

#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASReferenceVisitor.h"
#include "Gmv/Script/GASSuperObject.h"

void GASFunctionObject::ClearReferences()
{
    GASObject::ClearReferences();
    GASLocalFrame* frame = FrameHeld ? ClosureFrame : nullptr;
    ClosureFrame = nullptr;
    FrameHeld = false;
    if (frame)
        frame->Release();
}

void GASFunctionObject::VisitReferences(GASReferenceVisitor& visitor) const
{
    GASObject::VisitReferences(visitor);
    if (!ClosureFrame)
        return;
    if (FrameHeld)
        visitor.Held(ClosureFrame);
    else
        visitor.Used(ClosureFrame);
}

void GASFunctionObject::HoldFrameAgain()
{
    // The frame lives: a reference to this function was just taken from
    // somewhere, and while the frame's locals are all that hold the
    // function, the frame outlives them. (A frame being destroyed has no
    // functions of its own left that anything could reach.)
    if (ClosureFrame->IsBeingDestroyed())
    {
        ClosureFrame = nullptr;
        return;
    }
    ClosureFrame->AddRef();
    FrameHeld = true;
}

void GASFunctionObject::LetGoOfFrame()
{
    // Only the frame's own locals hold this function now: the count stays
    // above zero, and the frame may go (and take those locals with it).
    GASLocalFrame* frame = ClosureFrame;
    FrameHeld = false;
    Release();
    frame->Release();
}

void GASFunctionObject::MakeFrameLocalRef()
{
    ++FrameLocalRefs;
    // The frame is still held by the call that made it while this runs.
    if (FrameHeld && GetRefCount() == FrameLocalRefs)
    {
        FrameHeld = false;
        ClosureFrame->Release();
    }
}

void GASFunctionObject::MakeOutsideRef()
{
    --FrameLocalRefs;
    if (!FrameHeld && ClosureFrame)
        HoldFrameAgain();
}

void GASFunctionObject::ReleaseFrameLocalRef()
{
    --FrameLocalRefs;
    // Counted references taken without a value (a held pointer) outlive the
    // frame's locals: the function holds the frame again, unless the frame
    // is going (then the function forgets it).
    if (!FrameHeld && ClosureFrame && GetRefCount() - 1 > FrameLocalRefs)
        HoldFrameAgain();
    Release();
}

GASEnvironment* GASFunctionObject::GetEnvironment(const GASFnCall& call, GPtr<GMvASCharacter>*)
{
    return call.Env;
}

GASCFunctionObject::GASCFunctionObject(const GASStringContext* sc, GASCFunctionPtr function) : pFunction(function)
{
    Set__proto__(sc, nullptr);
}

bool GASCFunctionObject::IsEqual(const GASFunctionObject* other) const
{
    return other && other->IsCFunction() && static_cast<const GASCFunctionObject*>(other)->pFunction == pFunction;
}

void GASCFunctionObject::Invoke(const GASFnCall& call, GASLocalFrame*, const char*)
{
    if (!pFunction)
        return;
    if (call.ThisPtr && call.ThisPtr->IsSuper())
    {
        // A native method reached through super works on the real this.
        GASSuperObject* super = static_cast<GASSuperObject*>(call.ThisPtr);
        GPtr<GASSuperObject> hold(super);
        GASFnCall real(call);
        real.ThisPtr = super->GetRealThis();
        pFunction(real);
        super->ResetAltProto();
        return;
    }
    pFunction(call);
}
