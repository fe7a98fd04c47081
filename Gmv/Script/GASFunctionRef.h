// A counted reference to a function object together with the local frame
// the function was defined in (its closure), and the call record native and
// script functions receive.
//
// The reference always owns its function. The frame may be held weakly:
// a frame records the functions defined in it, and when the call that
// made the frame ends, the frame's own locals holding those functions stop
// keeping it alive (GASLocalFrame::ReleaseFramePointers). A copy of a
// reference always owns its frame: the copy may outlive the frame's locals,
// and a weak frame pointer there could dangle.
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
    enum RefFlags
    {
        FuncRef_WeakFrame = 0x01
    };

    GASFunctionRef() : Function(nullptr), pLocalFrame(nullptr), Flags(0) {}
    // Adds a reference to the function.
    explicit GASFunctionRef(GASFunctionObject* function);
    GASFunctionRef(const GASFunctionRef& other);
    GASFunctionRef(GASFunctionRef&& other) noexcept
        : Function(other.Function), pLocalFrame(other.pLocalFrame), Flags(other.Flags)
    {
        other.Function = nullptr;
        other.pLocalFrame = nullptr;
        other.Flags = 0;
    }
    ~GASFunctionRef()
    {
        if (Function || pLocalFrame)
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
    // The same with the frame the function was defined in (one reference added; may be null).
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
    bool IsLocalFrameWeak() const { return (Flags & FuncRef_WeakFrame) != 0; }
    void SetLocalFrame(GASLocalFrame* frame, bool notOwned = false);
    // Switches the ownership of the frame already held.
    void SetWeakLocalFrame(bool notOwned);

    // Runs the function with this reference's closure frame; nothing
    // happens for an empty reference.
    void Invoke(const GASFnCall& call, const char* methodName = nullptr) const;

private:
    friend class GASValue;
    GASFunctionObject* Function;  // owned
    GASLocalFrame* pLocalFrame;   // owned unless FuncRef_WeakFrame
    UByte Flags;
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
