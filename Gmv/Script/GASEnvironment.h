// The execution context byte code runs in: the value stack, the global and
// local registers, the target character, the string context {global
// context, SWF version}, the local frames of running script functions, the
// try records and the exception slot. Every sprite owns one; other
// characters run their code in their nearest sprite's.
//
// Variables resolve by plain name (with-scopes, local frames, the target,
// _global) and by target path ("_root.a.b", "/a/b:c"). Calls, object
// construction and script logging are in GASEnvironmentCalls.cpp.
#pragma once

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Script/GASStringBuiltinManager.h"
#include "Gmv/Script/GASFunctionRef.h"

#include <vector>

struct GASCalleeSite;
class GASGlobalContext;
class GASLocalFrame;
class GASObject;
class GASObjectInterface;
class GASValue;
class GASValueStack;
class GMvActionLogger;
class GMvASCharacter;
class GMvMovieRoot;
class GMvSprite;

// What every member operation is given: the global context (strings,
// prototypes) and the SWF version that decides name comparison.
struct GASStringContext
{
    GASStringBuiltinManager* pStrings;
    GASGlobalContext* pContext;
    unsigned SWFVersion;

    GASStringContext() : pStrings(nullptr), pContext(nullptr), SWFVersion(0) {}
    GASStringContext(GASGlobalContext* context, unsigned version);
    // Strings without a global context (conversions only).
    GASStringContext(GASStringBuiltinManager* strings, unsigned version)
        : pStrings(strings), pContext(nullptr), SWFVersion(version) {}

    bool IsCaseSensitive() const { return SWFVersion >= 7; }
    GASString CreateString(const char* text) const { return pStrings->CreateString(text); }
    GASString CreateString(const char* text, UPInt size) const { return pStrings->CreateString(text, size); }
    GASString CreateConstString(const char* text) const;
    const GASString& GetBuiltin(GASBuiltinType index) const { return pStrings->GetBuiltin(index); }
    GASStringManager* GetStringManager() const { return pStrings; }
    GASGlobalContext* GetGC() const { return pContext; }
    // Whether name equals the built-in by this version's rule.
    bool CompareConstString_CaseCheck(const GASString& name, GASBuiltinType builtin) const
    {
        const GASString& b = GetBuiltin(builtin);
        if (name == b)
            return true;
        return !IsCaseSensitive() && b.EqualsNoCase(name);
    }
    bool CompareNames(const GASString& a, const GASString& b) const;
};

// A with-block scope: an object or a character (possibly none), and the
// byte offset where the block ends.
class GASWithStackEntry
{
public:
    GASWithStackEntry(GASObjectInterface* object, int blockEnd);
    GASWithStackEntry(const GASWithStackEntry& other);
    GASWithStackEntry& operator=(const GASWithStackEntry& other);
    ~GASWithStackEntry();

    GASObjectInterface* GetObjectInterface() const { return pObject; }
    int GetBlockEnd() const { return BlockEnd; }
    bool IsObject() const;

private:
    GASObjectInterface* pObject;  // counted through its owner
    int BlockEnd;
};
typedef std::vector<GASWithStackEntry> GASWithStack;

// A Try action in force: the action's flags byte, where its body starts and
// the stack top when it ran.
struct GASTryDescr
{
    const UByte* pTryBlock;
    int TryBeginPC;
    int TopStackIndex;
};

class GASEnvironment : public GMvLogBase<GASEnvironment>, public GMvLogConstants
{
public:
    enum ExecuteType
    {
        Exec_Unknown = 0,
        Exec_Function = 1,
        Exec_Function2 = 2,
        Exec_Event = 3
    };

    // Lookup flags of GetVarParams.
    enum
    {
        GV_NoLocals = 0x01,      // skip locals and the special names
        GV_NoRootNames = 0x02,   // skip "_root", "_global", "_levelN"
        GV_NoLogging = 0x04
    };

    struct GetVarParams
    {
        const GASString* Name;
        GASValue* Result;
        const GASWithStack* WithStack;
        GMvASCharacter** OutCharacter;
        GASValue* OutOwner;
        unsigned Flags;
        GetVarParams(const GASString& name, GASValue* result, const GASWithStack* withStack = nullptr,
                     GMvASCharacter** outCharacter = nullptr, GASValue* outOwner = nullptr, unsigned flags = 0)
            : Name(&name), Result(result), WithStack(withStack), OutCharacter(outCharacter), OutOwner(outOwner),
              Flags(flags) {}
    };

    GASEnvironment();
    // An environment without target (tests and the host's calls).
    GASEnvironment(GASGlobalContext* context, unsigned version);
    // Conversions only: strings without a global context.
    GASEnvironment(GASStringBuiltinManager* strings, unsigned version);
    virtual ~GASEnvironment();
    GASEnvironment(const GASEnvironment&) = delete;
    GASEnvironment& operator=(const GASEnvironment&) = delete;

    void SetTargetAndContext(GMvASCharacter* target, GASGlobalContext* context);

    // ---- string context ----
    const GASStringContext* GetSC() const { return &StringContext; }
    unsigned GetVersion() const { return StringContext.SWFVersion; }
    void SetVersion(unsigned version) { StringContext.SWFVersion = version; }
    bool IsCaseSensitive() const { return StringContext.IsCaseSensitive(); }
    GASGlobalContext* GetGC() const { return StringContext.pContext; }
    GASStringBuiltinManager* GetStrings() const { return StringContext.pStrings; }
    GASString CreateString(const char* text) const { return StringContext.pStrings->CreateString(text); }
    GASString CreateString(const char* text, UPInt size) const { return StringContext.pStrings->CreateString(text, size); }
    GASString CreateString(const GString& text) const { return StringContext.pStrings->CreateString(text); }
    GASString CreateString(const wchar16* text) const;
    GASString CreateConstString(const char* text) const { return StringContext.CreateConstString(text); }
    const GASString& GetBuiltin(GASBuiltinType index) const { return StringContext.pStrings->GetBuiltin(index); }
    GASObject* GetGlobal() const;
    GASObject* GetPrototype(GASBuiltinType classIndex) const;

    // ---- target ----
    GMvASCharacter* GetTarget() const { return Target; }
    // Whether the environment is the character's own (its sprite's).
    bool BelongsTo(const GMvASCharacter* character) const { return character == OwnTarget && character; }
    void SetTarget(GMvASCharacter* target);
    void SetInvalidTarget(GMvASCharacter* target);
    bool IsInvalidTarget() const { return InvalidTarget; }
    GMvMovieRoot* GetMovieRoot() const;
    GMvLog* GetLog() const;
    // The log of an environment outside any movie (the host's calls, tests).
    void SetLog(GMvLog* log) { pOwnLog = log; }
    bool IsVerboseParse() const { return false; }
    bool IsVerboseAction() const;
    // False while the movie root suppresses action errors.
    bool WantsScriptErrors() const;
    bool WantsScriptWarnings() const override { return WantsScriptErrors(); }

    // ---- stack ----
    GASValueStack& GetStack() { return *pStack; }
    void Push(const GASValue& v);
    void Push(bool b);
    void Push(double d);
    void Push(int i);
    void Push(const GASString& s);
    void Push(GASObject* o);
    GASValue& Top(int n = 0);
    GASValue& Bottom(int index);
    void Drop1();
    void Drop(int n);
    int GetTopIndex() const;

    // ---- registers ----
    GASValue* GetGlobalRegister(int n);
    // Local register n of the running DefineFunction2 call; an out-of-range
    // number logs and answers global register 0.
    inline GASValue* LocalRegisterPtr(unsigned n) __attribute__((always_inline));  // defined in GASValue.h
    // Local register n of the running call, known to be below its count.
    inline GASValue* OpenedRegister(unsigned n) __attribute__((always_inline));  // defined in GASValue.h
    unsigned GetLocalRegisterBase() const { return LocalRegisterBase; }
    unsigned GetLocalRegisterTop() const { return LocalRegisterTop; }

    // ---- variables ----
    bool GetVariable(const GASString& name, GASValue* result, const GASWithStack* withStack = nullptr,
                     GMvASCharacter** outCharacter = nullptr, GASValue* outOwner = nullptr, unsigned flags = 0);
    // GetVariable for a call by name: this := the owner's object interface
    // (null for none). A running clip found as owner is its own target and
    // needs no reference; any other owner is kept in ownerHold.
    bool GetVariableAndThis(const GASString& name, GASValue* result, const GASWithStack* withStack,
                            GASObjectInterface** outThis, GASValue* ownerHold);
    // GetVariable in two steps, for a caller that copies the value where it
    // wants it: the value of a local or of the running clip's own variable
    // (no property or __resolve handler) found without the general look-up,
    // else null, with `found` telling GetVariableAfterPlain where to go on.
    enum PlainFind
    {
        Plain_Unknown,
        Plain_Local,
        Plain_OnTarget,
        Plain_NotLocal
    };
    const GASValue* FindPlainValue(const GASString& name, const GASWithStack* withStack, PlainFind* found);
    // The commonest variables of all, a frame script's own: the value of a
    // plain name the running clip remembers among its own variables, while
    // it is the target and no with scope or local frame is open (no getter,
    // setter or __resolve handler: those take the general way). Null when
    // the general way decides.
    // The same short way inside a call (no with scope open): the plain
    // name's local in the call's frame chain, else the running clip's
    // remembered variable while it is the target; null when the general way
    // decides.
    const GASValue* FindLocalValue(GASStringNode* name, const GASWithStack& withStack);
    // FindLocalValue at a decoded body's call site of a written name, for a
    // caller that calls only a function the variable holds: while no frame
    // to search is open and the running clip is the target, the clip's
    // variable the site remembers (see GASCalleeSite), whatever it now
    // holds; else the look-up, remembered when it finds that variable.
    // (Inline, in GASCalleeLookup.h.)
    inline const GASValue* FindCallee(GASStringNode* name, const GASWithStack& withStack, GASCalleeSite* site);
    // (Inline, in GMvSprite.h: it reads the clip's remembered slots.)
    inline const GASValue* FindRememberedVariable(const GASStringNode* name, const GASWithStack& withStack) const;
    // SetVariable of a plain name that goes to the running clip (it is the
    // target and no with scope or local frame is open), a remembered
    // variable's value replaced at once; false, storing nothing, when the
    // general way must do it.
    // (Inline, in GMvSprite.h.)
    inline bool SetOwnClipVariable(GASStringNode* name, const GASValue& value, const GASWithStack& withStack);
    bool GetVariableAfterPlain(const GASString& name, GASValue* result, const GASWithStack* withStack,
                               PlainFind found)
    {
        return GetVariableInFull(name, result, withStack, nullptr, nullptr, 0, found);
    }
    bool GetVariableByPath(const GetVarParams& params);
    bool GetVariableRaw(const GetVarParams& params);
    bool FindVariable(const GetVarParams& params, bool onlyCharacters, GASString* outLastToken = nullptr);
    bool SetVariable(const GASString& name, const GASValue& value, const GASWithStack* withStack = nullptr,
                     bool logErrors = true);
    void SetVariableRaw(const GASString& name, const GASValue& value, const GASWithStack* withStack = nullptr);
    bool IsAvailable(const GASString& name, const GASWithStack* withStack = nullptr);
    bool FindOwnerOfMember(const GASString& name, GASValue* outOwner, const GASWithStack* withStack = nullptr);

    // ---- local frames ----
    GASValue* FindLocal(const GASString& name)
    {
        // A deferred frame without closure has no variables and leads to no
        // other frame.
        if (DeferredTop || LocalFrames.empty())
            return nullptr;
        return FindLocalInFrames(name);
    }
    void AddLocal(const GASString& name, const GASValue& value);
    void DeclareLocal(const GASString& name);
    void SetLocal(const GASString& name, const GASValue& value);
    // The frame n below the top; a deferred frame is made now.
    GASLocalFrame* GetTopLocalFrame(int n = 0)
    {
        // The running call's frame, once made, is the common answer.
        if (n == 0 && !DeferredTop && !LocalFrames.empty())
        {
            GASLocalFrame* top = LocalFrames.back().GetPtr();
            if (top != DeferredLinkedMark)
                return top;
        }
        return MakeTopLocalFrame(n);
    }
    GASLocalFrame* CreateNewLocalFrame();
    // The frame made at index (null for none, or one still deferred).
    GASLocalFrame* GetMadeLocalFrame(size_t index) const;
    // Drops local frames above count; frames that nothing else holds are
    // kept for later calls, so that a call allocates no frame.
    void PopLocalFrames(size_t count);
    std::vector<GPtr<GASLocalFrame>>& GetLocalFrames() { return LocalFrames; }
    // A call that pushes a frame entry of its own (GetLocalFrames) hides
    // the running call's deferred frame until it ends: the answer is what
    // it gives back to ShowDeferredTop.
    bool HideDeferredTop()
    {
        const bool hidden = DeferredTop;
        DeferredTop = false;
        return hidden;
    }
    void ShowDeferredTop(bool hidden) { DeferredTop = hidden; }

    // ---- DefineFunction2 calls (inline in GASFunction2Call.h) ----
    // What a call opened on the environment, for its end.
    struct CallMarks
    {
        size_t FrameCount;
        int StackHeight;
        unsigned RegisterBase;
        int BorrowFloor;  // the stack's, as the call found it
        bool DeferredTop;  // the environment's, as the call found it
    };
    // Opens a DefineFunction2 call: the function on the call stack (one
    // reference), its frame deferred until the call needs one (reads go on
    // to closure, which may be null, until then), and registerCount
    // undefined registers above the caller's.
    void OpenFunction2Call(GASFunctionObject* function, GASLocalFrame* closure, unsigned registerCount,
                           CallMarks* marks);
    // Ends the call opened with marks: the frame made for it stops holding
    // itself through its closures and goes with the deferred one, whatever
    // the body left on the stack is dropped, the registers are cleared, and
    // the function leaves the call stack.
    void CloseFunction2Call(const CallMarks& marks);

    // ---- targets by path ----
    GMvASCharacter* FindTarget(const GASString& path, unsigned flags = 0);
    GMvASCharacter* FindTargetByValue(const GASValue& value);
    // Splits at the first ':' (else the last '.'); false without ':', '.' or '/'.
    static bool ParsePath(const GASStringContext* sc, const GASString& path, GASString* target, GASString* var);
    static bool IsPath(const GASString& name)
    {
        const UInt32 flags = name.GetNode()->HashFlags;
        if (flags & GASStringNode::Flag_PathChecked)
            return !(flags & GASStringNode::Flag_NotPath);
        return CheckPath(name);
    }

    // ---- calls and construction (GASEnvironmentCalls.cpp) ----
    // The object's member with properties evaluated and __resolve called.
    bool GetMember(GASObjectInterface* object, const GASString& name, GASValue* result);
    GASValue PrimitiveToTempObject(int stackOffset);
    GASFunctionRef GetConstructorMember(GASObjectInterface* object);
    GASFunctionRef GetBuiltinConstructor(GASBuiltinType classIndex);
    // `new`: the constructed object (null when none could be made).
    GPtr<GASObject> OperatorNew(const GASFunctionRef& ctor, int nargs, int firstArgIndex = -1);
    GPtr<GASObject> OperatorNew(GASObjectInterface* package, const GASString& className, int nargs,
                                int firstArgIndex = -1);
    GPtr<GASObject> OperatorNewByName(const GASString& className, int nargs = 0, int firstArgIndex = -1);
    GPtr<GASObject> OperatorNewByName(GASBuiltinType className, int nargs = 0, int firstArgIndex = -1);
    // Holds an object for the caller of a conversion that returns it unreferenced.
    void HoldTemporary(GASObject* object);

    // A (kind, object) pair may be active `limit` times at once.
    bool RecursionGuardStart(int kind, const void* object, int limit) const;
    void RecursionGuardEnd(int kind, const void* object) const;

    // ---- logging ----
    void LogScriptError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void VLogScriptError(const char* format, va_list args) const;
    void LogScriptMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogAction(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    GMvActionLogger* GetActionLogger() const { return ActionLogger; }
    void SetActionLogger(GMvActionLogger* logger) { ActionLogger = logger; }

    // ---- state of running code ----
    std::vector<GASTryDescr>& GetTryBlocks() { return TryBlocks; }
    GASValue& GetThrowingValue() { return *pThrowingValue; }
    inline bool IsThrowing() const;  // defined in GASValue.h
    void ClearThrowing();
    int ExecuteNesting = 0;
    // Script functions running on this environment (references held).
    std::vector<GASFunctionObject*>& GetCallStack() { return CallStack; }
    // The function at depth d of the call stack as a value; null beyond the bottom.
    GASValue GetCallStackFunction(unsigned depth) const;

private:
    void Init();
    // "_root", "_global" and "_levelN": a level name whose level is empty
    // names nothing, and the lookup that asked for it fails.
    enum class RootName
    {
        NotOne,
        Found,
        EmptyLevel
    };
    RootName ResolveRootName(const GASString& name, GASValue* result);
    // Whether the name may be "this", "arguments" or "super" in some letter
    // case; a name found to be none of them is tagged and costs one test.
    void LogAssignment(const GASString& name, const GASValue& value) const;
    bool SetVariableByPath(const GASString& name, const GASValue& value, const GASWithStack* withStack,
                           bool logErrors);
    // Assigns to the member of the innermost with-scope object that has
    // one; false when none has.
    bool SetWithScopeVariable(const GASString& name, const GASValue& value, const GASWithStack& withStack);
    bool MayBeScopeName(const GASString& name) const
    {
        return !(name.GetNode()->HashFlags & GASStringNode::Flag_NotScopeName) && CheckScopeName(name);
    }
    bool CheckScopeName(const GASString& name) const;
    static bool CheckPath(const GASString& name);
    // A plain name's variable found without the general look-up: a local,
    // or the own sprite's variable while it is the target (with the target
    // as owner). Null when the general look-up must decide; Plain_NotLocal
    // then tells that it may start after the locals.
    GASValue* FindPlainVariable(const GASString& name, const GASWithStack* withStack, unsigned flags,
                                PlainFind* found);
    // Neither a path nor this, arguments or super in any letter case.
    bool IsPlainName(const GASString& name) const;
    // A plain name already known to be one, outside with scopes and local
    // frames, with the own clip as target: where a remembered variable is
    // what the general look-up finds.
    bool OnOwnClipVariables(const GASStringNode* name, const GASWithStack& withStack) const
    {
        const UInt32 plain = GASStringNode::Flag_PathChecked | GASStringNode::Flag_NotPath |
                             GASStringNode::Flag_NotScopeName;
        return (name->HashFlags & plain) == plain && withStack.empty() && LocalFrames.empty() && OwnSprite &&
               Target == OwnTarget;
    }
    // FindLocal of such a name: the frame chain without the scope names' stops.
    GASValue* FindPlainLocal(GASStringNode* name);
    // The frame such a look-up starts from (null for none).
    GASLocalFrame* FirstPlainFrame() const;
    // FindLocalValue after its local (null for none): the running clip's
    // remembered variable, and a plain value only.
    const GASValue* PlainValueFrom(const GASValue* variable, GASStringNode* name) const;
    // FindCallee when the site's answer does not hold: FindLocalValue, and
    // what it found remembered at the site when it is the clip's variable.
    const GASValue* FindAndRememberCallee(GASStringNode* name, const GASWithStack& withStack, GASCalleeSite* site);
    // FindLocalValue in a chain of frames before version 7 (out of its line,
    // so that the common look-up needs no stack frame).
    const GASValue* FindLocalValueByTwins(GASLocalFrame* frame, GASStringNode* name) __attribute__((noinline));
    // GetVariableRaw from the target's members on (no with-stack entry,
    // local or scope name applies).
    bool GetNonLocalVariable(const GetVarParams& params);
    // GetVariable after FindPlainVariable gave no plain value.
    bool GetVariableInFull(const GASString& name, GASValue* result, const GASWithStack* withStack,
                           GMvASCharacter** outCharacter, GASValue* outOwner, unsigned flags, PlainFind found);
    GMvASCharacter* ResolveCharacterStep(GMvASCharacter* from, const GASString& token, bool first);
    void VLog(unsigned code, const char* format, va_list args) const;

    GASValueStack* pStack;  // owned
    GASValue* GlobalRegisters;  // four, owned
    // The registers of every running DefineFunction2 call, the innermost
    // last. Storage only grows, so that a call resizes nothing: entries from
    // LocalRegisterTop on are undefined and belong to no call.
    std::vector<GASValue> LocalRegisters;
    unsigned LocalRegisterBase = 0;  // first register of the running DefineFunction2 call
    unsigned LocalRegisterTop = 0;   // one past its last register
    unsigned LocalRegisterRoom = 0;  // LocalRegisters.size()
    GMvASCharacter* Target = nullptr;
    // The character the environment belongs to, and a reference on any
    // other target, so that a script that removes the clip it targets
    // (tellTarget, with) goes on with a live, unloaded clip.
    GMvASCharacter* OwnTarget = nullptr;
    // OwnTarget as a sprite (null for none): while it is the target, its
    // plain variables are read and written without the character's layers.
    GMvSprite* OwnSprite = nullptr;
    GMvASCharacter* HeldTarget = nullptr;  // counted
    void HoldTarget(GMvASCharacter* target);
    GASStringContext StringContext;
    bool InvalidTarget = false;
    std::vector<GASFunctionObject*> CallStack;
    GMvActionLogger* ActionLogger = nullptr;
    struct GuardEntry
    {
        int Kind;
        const void* Object;
        int Count;
    };
    mutable std::vector<GuardEntry> Guards;
    std::vector<GASTryDescr> TryBlocks;
    GASValue* InvalidLocalRegister(unsigned n);
    // Clears the running call's registers from index i to its top, one by one.
    void ClearRegistersFrom(unsigned i) __attribute__((noinline));
    GASLocalFrame* TakeSpareFrame();
    // GetTopLocalFrame for a deferred frame (made now), a frame below the top or none.
    GASLocalFrame* MakeTopLocalFrame(int n);
    GASValue* FindLocalInFrames(const GASString& name);
    // The running call's frame is deferred and has no closure frame: it
    // stands above LocalFrames without an entry, so that such a call pushes
    // none (the calls below keep theirs in their CallMarks).
    bool DeferredTop = false;
    GASLocalFrame* DeferredLinkedMark;  // the entry of a deferred frame with a closure frame
    std::vector<GASLocalFrame*> DeferredLinks;  // their closure frames, innermost last; one reference each

    GASValue* pThrowingValue;  // owned
    std::vector<GPtr<GASLocalFrame>> LocalFrames;
    std::vector<GASLocalFrame*> SpareFrames;  // one reference each
    enum { MaxSpareFrames = 32 };
    GPtr<GASObject> TemporaryHold;
    GPtr<GMvLog> pOwnLog;
};
