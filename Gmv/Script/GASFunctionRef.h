// A counted reference to a function object together with the closure frame
// its calls see, and the call record native and script functions receive.
//
// The reference owns its function, and the function holds the frame it was
// defined in (GASFunctionObject.h): the frame a reference sees is that one,
// or none when the clip the function belongs to let go of its frames.
#pragma once

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GTypes.h"

class GASEnvironment;
class GASFunctionObject;
class GASLocalFrame;
class GASObjectInterface;
class GASValue;
struct GASFnCall;

typedef void (*GASCFunctionPtr)(const GASFnCall& call);

class GASFunctionRef
{
public:
    GASFunctionRef() : Function(nullptr), pLocalFrame(nullptr) {}
    // Adds a reference to the function.
    explicit GASFunctionRef(GASFunctionObject* function);
    GASFunctionRef(const GASFunctionRef& other);
    GASFunctionRef(GASFunctionRef&& other) noexcept : Function(other.Function), pLocalFrame(other.pLocalFrame)
    {
        other.Function = nullptr;
        other.pLocalFrame = nullptr;
    }
    ~GASFunctionRef()
    {
        if (Function)
            DropRefs();
    }
    GASFunctionRef& operator=(const GASFunctionRef& other);
    GASFunctionRef& operator=(GASFunctionRef&& other) noexcept;

    // Takes over the creation reference of a new function object.
    static GASFunctionRef Adopt(GASFunctionObject* function)
    {
        GASFunctionRef r;
        r.Function = function;
        return r;
    }
    // The same for a new function defined in the frame (may be null), which it holds.
    static GASFunctionRef Adopt(GASFunctionObject* function, GASLocalFrame* frame);

    bool IsNull() const { return Function == nullptr; }
    GASFunctionObject* GetObjectPtr() const { return Function; }
    GASFunctionObject* operator->() const { return Function; }
    bool operator==(const GASFunctionRef& o) const { return Function == o.Function; }
    bool operator!=(const GASFunctionRef& o) const { return Function != o.Function; }
    // Null: true when the reference holds a function; another pointer: true
    // when it holds a native function wrapping exactly that pointer.
    bool operator==(GASCFunctionPtr f) const;
    bool IsCFunction() const;
    bool IsAsFunction() const;

    void DropRefs();

    GASLocalFrame* GetLocalFrame() const { return pLocalFrame; }
    // The frame the reference's calls see: the function's own closure frame
    // (any other is taken as that one) or none.
    void SetLocalFrame(GASLocalFrame* frame);

    // Runs the function with this reference's closure frame; nothing
    // happens for an empty reference.
    void Invoke(const GASFnCall& call, const char* methodName = nullptr) const;

private:
    friend class GASValue;
    GASFunctionObject* Function;  // owned
    GASLocalFrame* pLocalFrame;   // held by Function
};

// One call: where the result goes, the this-object, the environment whose
// stack holds the arguments, and their position. Argument n is the stack
// entry FirstArgBottomIndex - n, so the first argument is the highest.
struct GASFnCall : public GMvLogBase<GASFnCall>
{
    GASValue* Result;
    GASObjectInterface* ThisPtr;
    GASFunctionRef ThisFunctionRef;  // set when the this-value is a function
    GASEnvironment* Env;
    int NArgs;
    int FirstArgBottomIndex;

    GASFnCall(GASValue* result, GASObjectInterface* thisPtr, GASEnvironment* env, int nargs, int firstArgBottomIndex)
        : Result(result), ThisPtr(thisPtr), Env(env), NArgs(nargs), FirstArgBottomIndex(firstArgBottomIndex) {}
    // This from a value: its object interface, and its function when it is one.
    GASFnCall(GASValue* result, const GASValue& thisValue, GASEnvironment* env, int nargs, int firstArgBottomIndex);
    GASFnCall(const GASFnCall& other) = default;

    // Argument n; undefined for a position outside the stack. Check NArgs
    // first: positions inside the stack but beyond NArgs belong to the caller.
    const GASValue& Arg(int n) const;
    // Argument n, or undefined when fewer than n + 1 arguments were passed.
    const GASValue& ArgOrUndefined(int n) const;

    bool CheckThisPtr(int objectType) const;
    // "Error: Null or invalid 'this' is used for a method of %s class."
    void ThisPtrError(const char* className) const;

    // The log of the environment; script errors only while the environment wants them.
    GMvLog* GetLog() const;
    bool IsVerboseParse() const { return false; }
    bool WantsScriptWarnings() const override;
    void LogScriptError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};
