// What every environment of one movie shares: the interned strings, the
// prototypes of the built-in classes, the _global object with the global
// functions, the packages (flash.geom, System, flash.external,
// flash.display), the lazily registered classes and the classes registered
// by symbol name (Object.registerClass). One per movie root.
//
// Built-in classes other than Object, Function and MovieClip exist only from
// the first time a script touches their name: until then the owner object
// holds a FUNCTIONNAME value, resolved through the class's registration
// function. Classes whose registration function is not given (null) do not
// exist for scripts.
#pragma once

#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Script/GASCycleCollector.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASStringBuiltinManager.h"

#include <vector>

class GMvMovieRoot;

class GASGlobalContext : public GRefCountBase<GASGlobalContext>, public GASStringBuiltinManager
{
public:
    typedef GASFunctionRef (*RegisterClassFunc)(GASGlobalContext* gc);

    // A class that a later part of the player supplies: its owner package
    // ("" for _global), its built-in name and its registration function.
    struct ClassSeam
    {
        const char* Package;
        GASBuiltinType Name;
        RegisterClassFunc Register;
    };

    explicit GASGlobalContext(GMvMovieRoot* root);
    ~GASGlobalContext() override;

    GMvMovieRoot* GetMovieRoot() const { return pMovieRoot; }
    void DetachMovieRoot() { pMovieRoot = nullptr; }
    GASObject* GetGlobal() const { return pGlobal; }

    // The prototype of a built-in class (registering the class on first use).
    GASObject* GetPrototype(GASBuiltinType classIndex);
    // The Object and Function prototypes, set once with the context: every
    // script function made asks for them.
    GASObject* GetObjectPrototype() const { return pObjectProto; }
    GASObject* GetFunctionPrototype() const { return pFunctionProto; }
    void SetPrototype(GASBuiltinType classIndex, GASObject* proto);
    // The constructor of a lazily registered class, made on first use.
    GASFunctionRef ResolveFunctionName(const GASString& name);
    void AddBuiltinClassRegistration(GASObject* owner, GASBuiltinType name, RegisterClassFunc reg);
    // The innermost package of a dotted path, made where missing.
    GASObject* GetPackage(const GASStringContext* sc, const char* path);

    // Classes registered by symbol name (Object.registerClass).
    void RegisterClass(const GASStringContext* sc, const GASString& name, const GASFunctionRef& ctor);
    bool UnregisterClass(const GASStringContext* sc, const GASString& name);
    bool FindRegisteredClass(const GASStringContext* sc, const GASString& name, GASFunctionRef* ctor);
    void TrimRegisteredClasses();

    // The player's script extensions (_global.gmvExtensions): 0 not set, 1 on, 2 off.
    UByte GetGmvExtensions() const { return GmvExtensions; }
    void SetGmvExtensions(UByte state) { GmvExtensions = state; }
    bool AreExtensionsEnabled() const { return GmvExtensions == 1; }

    // Script limits: nested script calls, and the time one frame's scripts
    // may run before they are aborted.
    enum { MaxCallDepth = 256 };
    unsigned CallDepth = 0;
    // Arrays turning into text inside one another (nested toString).
    unsigned ArrayTextNesting = 0;
    unsigned ScriptTimeLimitMs = 15000;
    // Set while scripts unwind after the time limit was reached, or after a
    // string passed its limits (AbortedByText then tells which).
    bool AbortingScripts = false;
    bool AbortedByText = false;
    // How often the time limit ended the scripts (a host stops a movie
    // that keeps reaching it).
    unsigned TimeLimitAborts = 0;
    unsigned RunningBuffers = 0;
    // When the running scripts started; 0: the clock is read at the time
    // limit's first check.
    UInt64 ScriptStartMs = 0;
    // Work counted toward the time limit (runs, jumps back); shared by
    // nested buffers so that deep recursion of short functions is timed as well.
    unsigned ScriptTicks = 0;
    // Reads the clock for the scripts running since ScriptStartMs (0: from
    // now on). Past the limit it aborts them, counts the abort and answers
    // true; the caller says so with TimeLimitMessage.
    bool ScriptTimeRanOut();
    static constexpr const char* TimeLimitMessage = "Error: scripts ran longer than %u ms; aborted\n";

protected:
    // A string past the limits of strings ends the running scripts, as the
    // time limit does: what they would go on with is not what they built.
    void OnTextRefused(UPInt byteLength) override;

public:

    // The registration every built-in class follows: its constructor, its
    // prototype (on the Object prototype) recorded as the class's, and the
    // owner's member (_global by default) set to the constructor.
    template <class CtorT, class ProtoT>
    GASFunctionRef RegisterBuiltinClass(GASBuiltinType name, GASObject* owner = nullptr)
    {
        GASStringContext sc(this, 8);
        GASFunctionRef ctor = GASFunctionRef::Adopt(new CtorT(&sc));
        GPtr<GASObject> proto = GPtr<GASObject>::Adopt(new ProtoT(&sc, GetPrototype(GASBuiltin_Object), ctor));
        SetPrototype(name, proto);
        (owner ? owner : pGlobal.GetPtr())->SetMemberRaw(&sc, GetBuiltin(name), GASValue(ctor));
        return ctor;
    }

    // Replaces the registration function of a later class (the seam its
    // part fills in); every movie root made afterwards uses it.
    static void SetClassRegistration(GASBuiltinType name, RegisterClassFunc reg);

    // Escaping of URL-encoded text (escape, unescape, LoadVars, paths).
    static void EscapeWithMask(const char* bytes, UPInt n, GString* out, const UInt32* mask);
    static void Escape(const char* bytes, UPInt n, GString* out);
    static void EscapePath(const char* bytes, UPInt n, GString* out);
    static void Unescape(const char* bytes, UPInt n, GString* out);

    // Objects made for this context, swept at teardown (GASObject::ClearReferences).
    // Inline: every object made and freed links and unlinks itself.
    void TrackObject(GASObject* obj)
    {
        ++TrackedCount;
        obj->pPrevTracked = nullptr;
        obj->pNextTracked = TrackedObjects;
        if (TrackedObjects)
            TrackedObjects->pPrevTracked = obj;
        TrackedObjects = obj;
    }
    void UntrackObject(GASObject* obj)
    {
        --TrackedCount;
        if (obj->pPrevTracked)
            obj->pPrevTracked->pNextTracked = obj->pNextTracked;
        else if (TrackedObjects == obj)
            TrackedObjects = obj->pNextTracked;
        if (obj->pNextTracked)
            obj->pNextTracked->pPrevTracked = obj->pPrevTracked;
        obj->pPrevTracked = obj->pNextTracked = nullptr;
    }

    UPInt GetTrackedObjectCount() const { return TrackedCount; }

    // Cycles of objects that nothing else holds (GASCycleCollector.h) are
    // freed between advances, once the context's objects have doubled since
    // the last pass (and number at least MinCyclePassObjects), or the
    // movie player's allocator, the array slots and the strings hold
    // MinCyclePassBytes more (or half again as much) than after it. Never
    // while a script runs.
    enum { MinCyclePassObjects = 10000 };
    static constexpr UInt64 MinCyclePassBytes = UInt64(64) << 20;
    // The host's call at the end of an advance; true when a pass ran.
    bool CollectCyclesIfDue();
    // A pass now (not while a script runs: then it frees nothing).
    GASCycleCollector::Freed CollectCycles();
    unsigned GetCyclePasses() const { return CyclePasses; }

private:
    void SweepTrackedObjects();
    // The bytes of the movie player's allocator (when it keeps statistics)
    // and of array slots in use, all movies together, and of this
    // context's strings (they live on the C++ heap, with their own count).
    UInt64 ScriptBytesInUse() const;

    struct ClassRegistration
    {
        RegisterClassFunc Register;
        GASFunctionRef Constructor;
    };
    void InitGlobalFunctions(const GASStringContext* sc);
    void InitClassRegistrations(const GASStringContext* sc);

    struct RegisteredClass
    {
        GASString Name;
        GASFunctionRef Constructor;
    };

    GHash<UInt32, GPtr<GASObject>> Prototypes;
    GASObject* pObjectProto = nullptr;    // held in Prototypes
    GASObject* pFunctionProto = nullptr;  // held in Prototypes
    GHash<GASString, ClassRegistration, GASNameHash, GASNameEqual> BuiltinClassRegistry;
    std::vector<RegisteredClass> RegisteredClasses;
    GMvMovieRoot* pMovieRoot;
    GPtr<GASObject> pGlobal;
    GPtr<GASObject> FlashGeomPackage, SystemPackage, FlashExternalPackage, FlashDisplayPackage;
    UByte GmvExtensions = 0;
    GASObject* TrackedObjects = nullptr;
    UPInt TrackedCount = 0;
    UPInt CyclePassAtObjects = MinCyclePassObjects;
    UInt64 CyclePassAtBytes = 0;  // 0: not measured yet
    unsigned CyclePasses = 0;
    GASCycleCollector::Pins CyclePins;
};
