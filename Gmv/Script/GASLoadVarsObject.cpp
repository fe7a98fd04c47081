/*
 * Provides the LoadVars methods and the URL-variable parsing and encoding behind them. "load"
 * queues a URL with the movie root. Text delivered later goes through NotifyOnData, which
 * broadcasts onData to the object. The default onData parses the text with LoadVariables and
 * broadcasts onLoad with whether it parsed anything. "decode" unescapes and parses a string, and
 * "toString" walks the enumerable members through EncodingVisitor.
 */
#include "Gmv/Script/GASLoadVarsObject.h"

#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASAsBroadcaster.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <string>

namespace {

GASLoadVarsObject* ThisLoadVars(const GASFnCall& fn)
{
    // A wrong this is logged and yields null.
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_LoadVars))
        return static_cast<GASLoadVarsObject*>(fn.ThisPtr->ToGASObject());
    fn.ThisPtrError("LoadVars");
    return nullptr;
}

void LoadVarsLoad(const GASFnCall& fn)
{
    GASLoadVarsObject* self = ThisLoadVars(fn);
    if (!self)
        return;
    // false is set first so every early return answers false.
    fn.Result->SetBool(false);
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    if (fn.NArgs < 1 || !root)
        return;
    // A load the queue refuses (it is full) answers false and leaves the
    // byte counts as they were.
    if (!root->AddLoadVarsQueueEntry(self, fn.Arg(0).ToString(fn.Env).ToCStr(), 0))
        return;
    // Only an accepted load resets BytesLoaded, and BytesTotal is left unchanged.
    self->BytesLoaded = 0;
    fn.Result->SetBool(true);
}

void LoadVarsDecode(const GASFnCall& fn)
{
    GASLoadVarsObject* self = ThisLoadVars(fn);
    if (!self || fn.NArgs < 1)
        return;
    GASString text = fn.Arg(0).ToString(fn.Env);
    GString unescaped;
    // The text is unescaped before parsing, because LoadVariables does no unescaping; decode sets
    // no result.
    GASGlobalContext::Unescape(text.ToCStr(), text.GetSize(), &unescaped);
    GASLoadVarsProto::LoadVariables(fn.Env, self, unescaped);
}

void LoadVarsToString(const GASFnCall& fn)
{
    GASLoadVarsObject* self = ThisLoadVars(fn);
    if (self)
        fn.Result->SetString(fn.Env->CreateString(GASLoadVarsProto::Encode(fn.Env, self)));
}

template <bool Total>
void LoadVarsGetBytes(const GASFnCall& fn)
{
    GASLoadVarsObject* self = ThisLoadVars(fn);
    if (!self)
        return;
    // The template argument picks the counter; while it is negative the result is left untouched.
    double n = Total ? self->BytesTotal : self->BytesLoaded;
    if (n >= 0)
        fn.Result->SetNumber(n);
}

template <const char* Message>
void LoadVarsNotImplemented(const GASFnCall& fn)
{
    // The message is logged only when this is a LoadVars.
    if (ThisLoadVars(fn))
        fn.LogScriptError("%s", Message);
}
const char AddRequestHeaderMessage[] = "LoadVars.addRequestHeader is not implemented.";
const char SendMessage[] = "LoadVars.send is not implemented.";
const char SendAndLoadMessage[] = "LoadVars.sendAndLoad is not implemented.";

// The default "onData": parse, then tell "onLoad" whether there was anything.
void LoadVarsOnData(const GASFnCall& fn)
{
    GASLoadVarsObject* self = ThisLoadVars(fn);
    if (!self)
        return;
    // A missing argument or empty text reports false to onLoad.
    bool parsed = false;
    if (fn.NArgs > 0) {
        const GASString text = fn.Arg(0).ToString(fn.Env);
        parsed = GASLoadVarsProto::LoadVariables(fn.Env, self, GString(text.ToCStr(), text.GetSize()));
    }
    // The flag is pushed as onLoad's single argument and dropped after the broadcast.
    fn.Env->Push(parsed);
    GASAsBroadcaster::BroadcastMessage(fn.Env, self, fn.Env->GetBuiltin(GASBuiltin_onLoad), 1,
                                       fn.Env->GetTopIndex());
    fn.Env->Drop1();
}

void LoadVarsCtor(const GASFnCall& fn)
{
    // Real instances return themselves; a call on the prototype or on another type gives null.
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_LoadVars) && !fn.ThisPtr->IsBuiltinPrototype())
        fn.Result->SetObjectInterface(fn.ThisPtr);
    else
        fn.Result->SetNull();
}

// Appends "name=value&" for each visited member, both parts escaped; Encode removes the final '&'.
struct EncodingVisitor : GASObjectInterface::MemberVisitor
{
    GASEnvironment* Env;
    GString Out;
    explicit EncodingVisitor(GASEnvironment* env) : Env(env) {}
    void Visit(const GASString& name, const GASValue& value, UByte) override
    {
        // Once Out is too long, later members are skipped.
        if (Env->GetGC()->IsTooLong(Out.GetSize()))
            return;  // refused by CreateString, with its message
        GString part;
        GASGlobalContext::Escape(name.ToCStr(), name.GetSize(), &part);
        Out += part;
        Out += "=";
        GASString text = value.ToString(Env);
        part = "";
        GASGlobalContext::Escape(text.ToCStr(), text.GetSize(), &part);
        Out += part;
        Out += "&";
    }
};

}  // namespace

GASLoadVarsObject::GASLoadVarsObject(GASEnvironment* env) : GASObject(env->GetSC())
{
    const GASStringContext* sc = env->GetSC();
    Set__proto__(sc, env->GetPrototype(GASBuiltin_LoadVars));
    GASAsBroadcaster::Initialize(sc, this);
    // The object listens to its own broadcasts, so onData and onLoad set on it hear them.
    GASAsBroadcaster::AddListener(env, this, this);
    // contentType and loaded are DontEnum so toString leaves them out.
    SetMemberRaw(sc, env->CreateConstString("contentType"),
                 GASValue(env->CreateConstString("application/x-www-form-urlencoded")),
                 GASPropFlags::PropFlag_DontEnum);
    SetMemberRaw(sc, env->CreateConstString("loaded"), GASValue(), GASPropFlags::PropFlag_DontEnum);
}

bool GASLoadVarsObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte)
{
    // Flags are cleared before writing, so even assigning contentType makes it enumerable and
    // encoded.
    SetMemberFlags(env->GetSC(), name, 0);
    return GASObject::SetMember(env, name, value, 0);
}

GASLoadVarsProto::GASLoadVarsProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASLoadVarsObject>(sc, prototype, constructor)
{
    static const NameFunction methods[] = {{"addRequestHeader", LoadVarsNotImplemented<AddRequestHeaderMessage>},
                                           {"decode", LoadVarsDecode},
                                           {"getBytesLoaded", LoadVarsGetBytes<false>},
                                           {"getBytesTotal", LoadVarsGetBytes<true>},
                                           {"load", LoadVarsLoad},
                                           {"send", LoadVarsNotImplemented<SendMessage>},
                                           {"sendAndLoad", LoadVarsNotImplemented<SendAndLoadMessage>},
                                           {"toString", LoadVarsToString},
                                           {nullptr, nullptr}};
    InitFunctionMembers(sc, methods);
    // The default onData lives on the prototype; an onData set on the object replaces the parsing
    // and the onLoad broadcast.
    SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin_onData), GASValue(LoadVarsOnData), GASPropFlags::PropFlag_DontEnum);
}

void GASLoadVarsProto::NotifyOnData(GASObject* loadVars, GASEnvironment* env, const GASString& text)
{
    env->Push(GASValue(text));
    GASAsBroadcaster::BroadcastMessage(env, loadVars, env->GetBuiltin(GASBuiltin_onData), 1, env->GetTopIndex());
    env->Drop1();
}

bool GASLoadVarsProto::LoadVariables(GASEnvironment* env, GASObjectInterface* object, const GString& text)
{
    // Only empty text gives false; any other text gives true, even when it yields no pairs.
    if (text.IsEmpty())
        return false;
    // UTF-8 never hides '&', '=' or CR inside a multi-byte character, so the
    // bytes can be split as they are.
    std::string name, value;
    bool readingValue = false;
    auto setPair = [&]() {
        object->SetMember(env, env->CreateString(name.c_str(), name.size()),
                          GASValue(env->CreateString(value.c_str(), value.size())), 0);
        name.clear();
        value.clear();
        readingValue = false;
    };
    const char* p = text.ToCStr();
    for (UPInt i = 0, n = text.GetSize(); i < n; ++i) {
        // CR is stored as a newline inside names and values.
        char c = p[i] == '\r' ? '\n' : p[i];
        // Example: "a=1&b=x=y&c" sets a="1", then b="x=y" because a second '=' belongs to the
        // value, and finally c="" from the end.
        if (c == '&')
            setPair();
        else if (c == '=' && !readingValue)
            readingValue = true;
        else
            (readingValue ? value : name).push_back(c);
    }
    // A final pair with an empty name, like "=v", is dropped.
    if (!name.empty())
        setPair();
    return true;
}

GString GASLoadVarsProto::Encode(GASEnvironment* env, GASObjectInterface* object)
{
    EncodingVisitor visitor(env);
    object->VisitMembers(env->GetSC(), &visitor, 0);
    // This strips the trailing '&': "a=1&b=2&" becomes "a=1&b=2".
    if (!visitor.Out.IsEmpty())
        visitor.Out = GString(visitor.Out.ToCStr(), visitor.Out.GetSize() - 1);
    return visitor.Out;
}

GASLoadVarsCtorFunction::GASLoadVarsCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, LoadVarsCtor) {}

GASFunctionRef GAS_RegisterLoadVarsClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASLoadVarsCtorFunction, GASLoadVarsProto>(GASBuiltin_LoadVars);
}
