/*
 * Builds a movie's script global context and then serves it. Construction makes the _global
 * object, the Object, MovieClip and Function prototypes, the native global functions and
 * placeholders for built-in classes. Each class runs its registration only when its name is first
 * resolved. At run time the context enforces the script time limit, records aborts caused by
 * refused text, and schedules cycle collection over the tracked-object list by object count and
 * heap bytes. Teardown releases every root it holds before sweeping what is still tracked.
 */
#include "Gmv/Script/GASGlobalContext.h"

#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GTimer.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASArraySlotAllocator.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASFunctionClass.h"
#include "Gmv/Script/GASMovieClipObject.h"
#include "Gmv/Script/GASObjectClass.h"

#include <algorithm>
#include <cstring>

namespace {

// _global: answers "gmvExtensions" from the context's switch.
class GASGlobalObject : public GASObject
{
public:
    GASGlobalObject(const GASStringContext* sc, GASGlobalContext* gc) : GASObject(sc), pGC(gc) {}

    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override
    {
        if (name == env->GetBuiltin(GASBuiltin_gmvExtensions))
        {
            // State 1 reads as true and 2 as false. Any other state makes the name unknown instead
            // of falling back to a stored member.
            switch (pGC->GetGmvExtensions())
            {
            case 1:
                out->SetBool(true);
                return true;
            case 2:
                out->SetBool(false);
                return true;
            default:
                return false;
            }
        }
        return GASObject::GetMember(env, name, out);
    }

    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags) override
    {
        const GASStringContext* sc = env->GetSC();
        if (name == env->GetBuiltin(GASBuiltin_gmvExtensions))
        {
            // Any written value is stored as state 1 or 2. gmvVersion is added or removed to
            // match, and the name itself keeps an Unset value, so later reads still come through
            // GetMember.
            bool on = value.ToBool(env);
            pGC->SetGmvExtensions(on ? 1 : 2);
            GASString version = env->CreateConstString("gmvVersion");
            if (on)
                SetMemberRaw(sc, version, GASValue(env->CreateConstString("2.2.64")), 0);
            else
                DeleteMember(sc, version);
            return SetMemberRaw(sc, name, GASValue::Unset(), 0);
        }
        // With extensions enabled, noInvisibleAdvance also reaches the movie root; it is still
        // stored as an ordinary member below.
        if (pGC->AreExtensionsEnabled() && name == env->GetBuiltin(GASBuiltin_noInvisibleAdvance))
            if (GMvMovieRoot* root = pGC->GetMovieRoot())
                root->SetNoInvisibleAdvance(value.ToBool(env));
        return GASObject::SetMember(env, name, value, flags);
    }

private:
    GASGlobalContext* pGC;
};

// Built-in classes placed into each new context. An entry with a package path goes into that
// package object; the others go onto _global. A null registration leaves the name registered with
// nothing to run. The table is shared by every context and changed by SetClassRegistration.
GASGlobalContext::ClassSeam ClassTable[] = {
    {"", GASBuiltin_Array, GAS_RegisterArrayClass},
    {"", GASBuiltin_Number, GAS_RegisterNumberClass},
    {"", GASBuiltin_String, GAS_RegisterStringClass},
    {"", GASBuiltin_Boolean, GAS_RegisterBooleanClass},
    {"", GASBuiltin_Color, GAS_RegisterColorClass},
    {"", GASBuiltin_Button, nullptr},
    {"", GASBuiltin_MovieClipLoader, GAS_RegisterMovieClipLoaderClass},
    {"", GASBuiltin_LoadVars, GAS_RegisterLoadVarsClass},
    {"", GASBuiltin_Stage, nullptr},
    {"", GASBuiltin_Selection, nullptr},
    {"", GASBuiltin_AsBroadcaster, GAS_RegisterAsBroadcasterClass},
    {"", GASBuiltin_Mouse, nullptr},
    {"", GASBuiltin_TextField, nullptr},
    {"", GASBuiltin_TextFormat, nullptr},
    {"", GASBuiltin_Date, GAS_RegisterDateClass},
    {"flash.geom", GASBuiltin_Transform, GAS_RegisterTransformClass},
    {"flash.geom", GASBuiltin_Matrix, GAS_RegisterMatrixClass},
    {"flash.geom", GASBuiltin_Point, GAS_RegisterPointClass},
    {"flash.geom", GASBuiltin_Rectangle, GAS_RegisterRectangleClass},
    {"flash.geom", GASBuiltin_ColorTransform, GAS_RegisterColorTransformClass},
    {"System", GASBuiltin_capabilities, GAS_RegisterCapabilitiesClass},
    {"System", GASBuiltin_IME, GAS_RegisterIMEClass},
    {"flash.external", GASBuiltin_ExternalInterface, GAS_RegisterExternalInterfaceClass},
    {"flash.display", GASBuiltin_BitmapData, GAS_RegisterBitmapDataClass},
};

// Adds DontEnum to every member.
struct HideMembers : GASObjectInterface::MemberVisitor
{
    // The visitor only gathers names and flags; the constructor rewrites the flags after the visit
    // has ended.
    std::vector<std::pair<GASString, UByte>> Members;
    void Visit(const GASString& name, const GASValue&, UByte flags) override { Members.emplace_back(name, flags); }
};

}  // namespace

void GASGlobalContext::SetClassRegistration(GASBuiltinType name, RegisterClassFunc reg)
{
    // Changes the shared table, so only contexts constructed afterwards see the new function,
    // through InitClassRegistrations.
    for (ClassSeam& seam : ClassTable)
        if (seam.Name == name)
            seam.Register = reg;
}

GASGlobalContext::GASGlobalContext(GMvMovieRoot* root) : pMovieRoot(root)
{
    GASStringContext scv(this, 8);
    const GASStringContext* sc = &scv;
    pGlobal = GPtr<GASObject>::Adopt(new GASGlobalObject(sc, this));

    GASObjectCtorFunction* objectCtor = new GASObjectCtorFunction(sc);
    GASFunctionRef objectCtorRef = GASFunctionRef::Adopt(objectCtor);
    GASMovieClipCtorFunction* clipCtor = new GASMovieClipCtorFunction(sc);
    GASFunctionRef clipCtorRef = GASFunctionRef::Adopt(clipCtor);
    GASFunctionCtorFunction* functionCtor = new GASFunctionCtorFunction(sc);
    GASFunctionRef functionCtorRef = GASFunctionRef::Adopt(functionCtor);

    // The Object prototype is built first because the MovieClip and Function prototypes take it as
    // their prototype.
    GPtr<GASObject> objectProto = GPtr<GASObject>::Adopt(new GASObjectProto(sc, objectCtorRef));
    GPtr<GASObject> clipProto = GPtr<GASObject>::Adopt(new GASMovieClipProto(sc, objectProto, clipCtorRef));
    GPtr<GASObject> functionProto =
        GPtr<GASObject>::Adopt(new GASFunctionProto(sc, objectProto, functionCtorRef, true));
    // Of the native functions only Function itself inherits "call" and
    // "apply"; the other constructors and the built-in methods have no
    // prototype, so Object.call is not found.
    functionCtor->Set__proto__(sc, functionProto);
    // SetPrototype also fills the Object and Function pointers that GetPrototype checks before its
    // table.
    SetPrototype(GASBuiltin_Object, objectProto);
    SetPrototype(GASBuiltin_MovieClip, clipProto);
    SetPrototype(GASBuiltin_Function, functionProto);

    InitGlobalFunctions(sc);
    GASObject* global = pGlobal;
    global->SetMemberRaw(sc, GetBuiltin(GASBuiltin_Object), GASValue(objectCtorRef));
    global->SetMemberRaw(sc, GetBuiltin(GASBuiltin_Function), GASValue(functionCtorRef));
    global->SetMemberRaw(sc, GetBuiltin(GASBuiltin_MovieClip), GASValue(clipCtorRef));
    global->SetMemberRaw(sc, sc->CreateConstString("ASSetPropFlags"), GASValue(GAS_GlobalASSetPropFlags));
    global->SetMemberRaw(sc, sc->CreateConstString("ASnative"), GASValue(GAS_GlobalASnative));
    global->SetMemberRaw(sc, GetBuiltin(GASBuiltin_Math),
                         GASValue(GPtr<GASObject>::Adopt(GAS_CreateMathObject(sc)).GetPtr()));
    // A context made without a movie root gets a Key object with no keyboard state.
    GMvKeyboardState* keyboard = root ? root->GetKeyboardState() : nullptr;
    global->SetMemberRaw(sc, GetBuiltin(GASBuiltin_Key),
                         GASValue(GPtr<GASObject>::Adopt(GAS_CreateKeyObject(sc, keyboard)).GetPtr()));
    // The list ends at the entry with a null name. clearTimeout is the same native as
    // clearInterval, and updateAfterEvent does nothing.
    static const GASObject::NameFunction later[] = {
        {"escape", GAS_GlobalEscape},
        {"unescape", GAS_GlobalUnescape},
        {"escapeSpecialHTML", GAS_GlobalEscapeSpecialHTML},
        {"unescapeSpecialHTML", GAS_GlobalUnescapeSpecialHTML},
        {"updateAfterEvent", [](const GASFnCall&) {}},
        {"setInterval", GAS_GlobalSetInterval},
        {"clearInterval", GAS_GlobalClearInterval},
        {"setTimeout", GAS_GlobalSetTimeout},
        {"clearTimeout", GAS_GlobalClearInterval},
        {nullptr, nullptr}};
    for (const GASObject::NameFunction* f = later; f->Name; ++f)
        global->SetMemberRaw(sc, sc->CreateConstString(f->Name), GASValue(f->Function));

    InitClassRegistrations(sc);

    // Hiding runs last, so it also covers the class placeholders and package objects that
    // InitClassRegistrations just added to _global.
    HideMembers hide;
    global->VisitMembers(sc, &hide, GASObjectInterface::VisitMember_DontEnum);
    for (auto& m : hide.Members)
        global->SetMemberFlags(sc, m.first, UByte(m.second | GASPropFlags::PropFlag_DontEnum));
}

void GASGlobalContext::InitGlobalFunctions(const GASStringContext* sc)
{
    static const GASObject::NameFunction first[] = {
        {"trace", GAS_GlobalTrace},
        {"parseInt", GAS_GlobalParseInt},
        {"parseFloat", GAS_GlobalParseFloat},
        {"ifFrameLoaded", GAS_GlobalIfFrameLoaded},
        {"isNaN", GAS_GlobalIsNaN},
        {"isFinite", GAS_GlobalIsFinite},
        {"imecommand", GAS_GlobalImeCommand},
        {"setIMECandidateListStyle", GAS_GlobalSetIMECandidateListStyle},
        {"getInputLanguage", GAS_GlobalGetInputLanguage},
        {"getIMECandidateListStyle", GAS_GlobalGetIMECandidateListStyle},
        {nullptr, nullptr}};
    for (const GASObject::NameFunction* f = first; f->Name; ++f)
        pGlobal->SetMemberRaw(sc, sc->CreateConstString(f->Name), GASValue(f->Function));
}

void GASGlobalContext::InitClassRegistrations(const GASStringContext* sc)
{
    for (const ClassSeam& seam : ClassTable)
    {
        GASObject* owner = pGlobal;
        // GetPackage creates a package on its first entry; later entries of the same package reuse
        // that object.
        if (*seam.Package)
            owner = GetPackage(sc, seam.Package);
        AddBuiltinClassRegistration(owner, seam.Name, seam.Register);
    }
    // GetPackage creates any of these packages the table left out, so these pointers are never
    // left to a missing package.
    FlashGeomPackage = GetPackage(sc, "flash.geom");
    SystemPackage = GetPackage(sc, "System");
    FlashExternalPackage = GetPackage(sc, "flash.external");
    FlashDisplayPackage = GetPackage(sc, "flash.display");
}

GASGlobalContext::~GASGlobalContext()
{
    // Roots, tables and pins are released before the sweep, so objects that only they kept are
    // gone and are not visited.
    pGlobal = nullptr;
    FlashGeomPackage = nullptr;
    SystemPackage = nullptr;
    FlashExternalPackage = nullptr;
    FlashDisplayPackage = nullptr;
    pObjectProto = pFunctionProto = nullptr;
    Prototypes.Clear();
    BuiltinClassRegistry.Clear();
    RegisteredClasses.clear();
    CyclePins.Objects.clear();
    CyclePins.Frames.clear();
    SweepTrackedObjects();
}

bool GASGlobalContext::ScriptTimeRanOut()
{
    // A limit of 0 turns the check off.
    if (!ScriptTimeLimitMs)
        return false;
    const UInt64 now = GTimer::GetTicks() / 1000;
    // The first call with ScriptStartMs at zero only starts the clock. With a start of 1000 and a
    // limit of 500, a reading of 1600 gives 600, which exceeds 500, and scripts abort. A reading
    // of 1500 does not, because the test is strictly greater.
    if (ScriptStartMs == 0) {
        ScriptStartMs = now;
        return false;
    }
    if (now - ScriptStartMs <= ScriptTimeLimitMs)
        return false;
    AbortingScripts = true;
    AbortedByText = false;
    ++TimeLimitAborts;
    return true;
}

void GASGlobalContext::OnTextRefused(UPInt byteLength)
{
    GMvLog* log = pMovieRoot ? pMovieRoot->GetCachedLog() : nullptr;
    // With no buffer running, the refusal only yields the empty string. With buffers running, the
    // message is logged once, for the abort this refusal starts.
    if (RunningBuffers == 0)
        LogTextRefused(log, byteLength, "the empty string is used");
    else if (!AbortingScripts)
        LogTextRefused(log, byteLength, "scripts aborted");
    // AbortedByText is decided only by the refusal that starts an abort. AbortingScripts ends up
    // set exactly when some buffer is running.
    if (!AbortingScripts)
        AbortedByText = RunningBuffers > 0;
    AbortingScripts = RunningBuffers > 0;
}

void GASGlobalContext::SweepTrackedObjects()
{
    // Objects still alive here keep each other alive in cycles (or are held
    // from outside the movie). Each drops what it holds; the cycles fall.
    std::vector<GPtr<GASObject>> alive;
    // Each tracked object is held in the vector, so none is destroyed by another's ClearReferences
    // while the two passes run. They go when the vector clears.
    for (GASObject* o = TrackedObjects; o; o = o->pNextTracked)
        alive.push_back(o);
    for (const GPtr<GASObject>& o : alive)
        o->ClearReferences();
    for (const GPtr<GASObject>& o : alive)
        o->Untrack();
    alive.clear();
}

UInt64 GASGlobalContext::ScriptBytesInUse() const
{
    // Array slots and strings come from the C++ heap, with their own counts.
    UInt64 bytes = GAS_ArraySlotBytes().load(std::memory_order_relaxed) + GetLiveTextBytes();
    const GAllocatorStats* stats = GMemory::GetAllocator()->GetStats();
    // The comparison keeps the unsigned difference from wrapping if the frees counted exceed the
    // allocations.
    if (stats && stats->BlockBytesAllocated > stats->BlockBytesFreed)
        bytes += stats->BlockBytesAllocated - stats->BlockBytesFreed;
    return bytes;
}

bool GASGlobalContext::CollectCyclesIfDue()
{
    if (RunningBuffers != 0)
        return false;
    const UInt64 bytes = ScriptBytesInUse();
    // A zero byte threshold is first set to current use plus MinCyclePassBytes; the object count
    // can still trigger a pass on this call.
    if (CyclePassAtBytes == 0)
        CyclePassAtBytes = bytes + MinCyclePassBytes;
    if (TrackedCount < CyclePassAtObjects && bytes < CyclePassAtBytes)
        return false;
    CollectCycles();
    // Thresholds follow what survives. After a pass leaving 300 tracked objects, the next pass is
    // due at 600 unless MinCyclePassObjects is higher. With 4,000,000 bytes after the pass, the
    // next byte threshold is 6,000,000 unless MinCyclePassBytes exceeds 2,000,000.
    CyclePassAtObjects = std::max<UPInt>(MinCyclePassObjects, TrackedCount * 2);
    const UInt64 after = ScriptBytesInUse();
    CyclePassAtBytes = after + std::max(MinCyclePassBytes, after / 2);
    return true;
}

GASCycleCollector::Freed GASGlobalContext::CollectCycles()
{
    if (RunningBuffers != 0)
        return GASCycleCollector::Freed();
    ++CyclePasses;
    std::vector<GASObject*> objects;
    objects.reserve(TrackedCount);
    for (GASObject* o = TrackedObjects; o; o = o->pNextTracked)
        objects.push_back(o);
    return GASCycleCollector::Collect(objects, &CyclePins);
}

// ---- prototypes and classes ----

GASObject* GASGlobalContext::GetPrototype(GASBuiltinType classIndex)
{
    // Every plain object and script function made asks for these.
    if (classIndex == GASBuiltin_Object && pObjectProto)
        return pObjectProto;
    if (classIndex == GASBuiltin_Function && pFunctionProto)
        return pFunctionProto;
    // On a miss, ResolveFunctionName runs the class's registration and the table is read again. A
    // registration that sets the prototype therefore answers this same call; otherwise the result
    // is null.
    if (GPtr<GASObject>* p = Prototypes.Get(UInt32(classIndex)))
        return p->GetPtr();
    ResolveFunctionName(GetBuiltin(classIndex));
    if (GPtr<GASObject>* p = Prototypes.Get(UInt32(classIndex)))
        return p->GetPtr();
    return nullptr;
}

void GASGlobalContext::SetPrototype(GASBuiltinType classIndex, GASObject* proto)
{
    Prototypes.Set(UInt32(classIndex), GPtr<GASObject>(proto));
    if (classIndex == GASBuiltin_Object)
        pObjectProto = proto;
    else if (classIndex == GASBuiltin_Function)
        pFunctionProto = proto;
}

GASFunctionRef GASGlobalContext::ResolveFunctionName(const GASString& name)
{
    ClassRegistration* reg = BuiltinClassRegistry.Get(name);
    if (!reg)
        return GASFunctionRef();
    if (reg->Constructor.IsNull() && reg->Register)
    {
        RegisterClassFunc f = reg->Register;
        reg->Register = nullptr;  // a registration never runs twice (nor into itself)
        GASFunctionRef ctor = f(this);
        // The registration may change the registry, so the record is looked up again instead of
        // reusing the earlier pointer.
        reg = BuiltinClassRegistry.Get(name);
        if (reg)
            reg->Constructor = ctor;
    }
    // While a registration runs, a nested lookup of the same name finds Register cleared and
    // Constructor still null, and gets an empty reference.
    return reg ? reg->Constructor : GASFunctionRef();
}

void GASGlobalContext::AddBuiltinClassRegistration(GASObject* owner, GASBuiltinType name, RegisterClassFunc reg)
{
    const GASString& className = GetBuiltin(name);
    // This replaces any earlier record for the name, constructor included. The member written
    // holds only the class name as a function name.
    BuiltinClassRegistry.Set(className, ClassRegistration{reg, GASFunctionRef()});
    GASStringContext sc(this, 8);
    GASValue v;
    v.SetFunctionName(className);
    owner->SetMemberRaw(&sc, className, v, 0);
}

GASObject* GASGlobalContext::GetPackage(const GASStringContext* sc, const char* path)
{
    GASObject* current = pGlobal;
    const char* p = path;
    // The path is walked one segment at a time: for "flash.geom", flash is looked up in _global,
    // then geom in that object. A missing segment, or one whose value gives no object, is replaced
    // by a new plain object with the Object prototype. An empty path returns _global.
    while (current && *p)
    {
        const char* dot = std::strchr(p, '.');
        UPInt n = dot ? UPInt(dot - p) : std::strlen(p);
        // A segment over 255 characters gives null; segments already created stay in place.
        if (n > 255)
            return nullptr;
        GASString name = sc->CreateString(p, n);
        GASValue member;
        GASObject* next = nullptr;
        if (current->GetMemberRaw(sc, name, &member))
            next = member.GetObjectRaw();
        if (!next)
        {
            GPtr<GASObject> package = GPtr<GASObject>::Adopt(new GASObject(sc, GetPrototype(GASBuiltin_Object)));
            current->SetMemberRaw(sc, name, GASValue(package.GetPtr()), 0);
            next = package;
        }
        current = next;
        p = dot ? dot + 1 : p + n;
    }
    return current;
}

void GASGlobalContext::RegisterClass(const GASStringContext* sc, const GASString& name, const GASFunctionRef& ctor)
{
    // Names match by CompareNames. A name already present gets the new constructor in place, so
    // each name appears once in the list.
    for (RegisteredClass& c : RegisteredClasses)
        if (sc->CompareNames(c.Name, name))
        {
            c.Constructor = ctor;
            return;
        }
    RegisteredClasses.push_back(RegisteredClass{name, ctor});
}

bool GASGlobalContext::UnregisterClass(const GASStringContext* sc, const GASString& name)
{
    for (size_t i = 0; i < RegisteredClasses.size(); ++i)
        if (sc->CompareNames(RegisteredClasses[i].Name, name))
        {
            // Only the first match is removed; RegisterClass keeps names unique.
            RegisteredClasses.erase(RegisteredClasses.begin() + SPInt(i));
            return true;
        }
    return false;
}

bool GASGlobalContext::FindRegisteredClass(const GASStringContext* sc, const GASString& name, GASFunctionRef* ctor)
{
    for (RegisteredClass& c : RegisteredClasses)
        if (sc->CompareNames(c.Name, name))
        {
            if (ctor)
                *ctor = c.Constructor;
            return true;
        }
    return false;
}

void GASGlobalContext::TrimRegisteredClasses()
{
    // The list's memory is given back only once it is empty.
    if (RegisteredClasses.empty())
        RegisteredClasses.shrink_to_fit();
}
