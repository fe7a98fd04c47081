/*
 * Implements the counted function reference and the call record's argument access and logging.
 * Making or copying a reference adds an outside reference on the function, and dropping one
 * releases it. A reference's frame is either null or read back from the function's own closure
 * frame, never taken from the caller.
 */
#include "Gmv/Script/GASFunctionRef.h"

#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASValueStack.h"


GASFunctionRef::GASFunctionRef(GASFunctionObject* function) : Function(function), pLocalFrame(nullptr)
{
    if (Function)
        Function->AddOutsideRef();
}

GASFunctionRef GASFunctionRef::Adopt(GASFunctionObject* function, GASLocalFrame* frame)
{
    GASFunctionRef r;
    r.Function = function;
    // Adopt adds no reference because it takes over the creation one. SetClosureFrame only sets a
    // frame on a function that has none, so the reference records whichever frame the function
    // actually holds.
    if (function && frame)
    {
        function->SetClosureFrame(frame);
        r.pLocalFrame = function->GetClosureFrame();
    }
    return r;
}

GASFunctionRef::GASFunctionRef(const GASFunctionRef& other) : Function(other.Function), pLocalFrame(other.pLocalFrame)
{
    if (Function)
        Function->AddOutsideRef();
}

GASFunctionRef& GASFunctionRef::operator=(const GASFunctionRef& other)
{
    if (this == &other)
        return *this;
    // Copy first, then move: the copy's added reference keeps the function alive while DropRefs
    // releases this one's, which matters when both refer to the same function.
    GASFunctionRef copy(other);
    *this = std::move(copy);
    return *this;
}

GASFunctionRef& GASFunctionRef::operator=(GASFunctionRef&& other) noexcept
{
    if (this != &other)
    {
        DropRefs();
        Function = other.Function;
        pLocalFrame = other.pLocalFrame;
        other.Function = nullptr;
        other.pLocalFrame = nullptr;
    }
    return *this;
}

void GASFunctionRef::DropRefs()
{
    // The fields are cleared before the release, so this reference is already empty if that
    // release ends the function's life.
    GASFunctionObject* f = Function;
    Function = nullptr;
    pLocalFrame = nullptr;
    if (f)
        f->ReleaseOutsideRef();
}

bool GASFunctionRef::operator==(GASCFunctionPtr f) const
{
    if (!f)
        return Function != nullptr;
    return Function && Function->IsCFunction() && static_cast<GASCFunctionObject*>(Function)->GetFunctionPtr() == f;
}

bool GASFunctionRef::IsCFunction() const { return Function && Function->IsCFunction(); }
bool GASFunctionRef::IsAsFunction() const { return Function && Function->IsAsFunction(); }

void GASFunctionRef::SetLocalFrame(GASLocalFrame* frame)
{
    pLocalFrame = frame && Function ? Function->GetClosureFrame() : nullptr;
}

void GASFunctionRef::Invoke(const GASFnCall& call, const char* methodName) const
{
    if (!Function)
        return;
    // The function and its closure stay alive while it runs, even if the
    // call drops the last outside reference.
    GASFunctionRef hold(*this);
    GPtr<GASLocalFrame> frame(pLocalFrame);
    Function->Invoke(call, pLocalFrame, methodName);
}

// ---- call record ----

GASFnCall::GASFnCall(GASValue* result, const GASValue& thisValue, GASEnvironment* env, int nargs,
                     int firstArgBottomIndex)
    : Result(result), ThisPtr(thisValue.ToObjectInterface(env)), Env(env), NArgs(nargs),
      FirstArgBottomIndex(firstArgBottomIndex)
{
    if (thisValue.IsFunction())
        ThisFunctionRef = thisValue.ToFunction(env);
}

namespace {
const GASValue& UndefinedValue()
{
    static const GASValue undefined;
    return undefined;
}
}  // namespace

const GASValue& GASFnCall::Arg(int n) const
{
    // Bounds: with FirstArgBottomIndex 10 and a top of 12, argument 0 reads entry 10 and argument
    // 9 reads entry 1. Argument 10 gives index 0, and argument -3 gives index 13; both return the
    // shared undefined value.
    int index = FirstArgBottomIndex - n;
    if (!Env || index <= 0 || index > Env->GetTopIndex())
        return UndefinedValue();
    return Env->GetStack().At(index);
}

const GASValue& GASFnCall::ArgOrUndefined(int n) const
{
    return n < NArgs ? Arg(n) : UndefinedValue();
}

bool GASFnCall::CheckThisPtr(int objectType) const
{
    return ThisPtr && ThisPtr->GetObjectType() == objectType;
}

void GASFnCall::ThisPtrError(const char* className) const
{
    LogScriptError("Error: Null or invalid 'this' is used for a method of %s class.\n", className);
}

GMvLog* GASFnCall::GetLog() const { return Env ? Env->GetLog() : nullptr; }

bool GASFnCall::WantsScriptWarnings() const { return Env && Env->WantsScriptErrors(); }

void GASFnCall::LogScriptError(const char* format, ...) const
{
    // Nothing is formatted when no environment wants script errors, so callers may log without
    // checking first.
    if (!Env || !Env->WantsScriptErrors())
        return;
    va_list args;
    va_start(args, format);
    Env->VLogScriptError(format, args);
    va_end(args);
}
