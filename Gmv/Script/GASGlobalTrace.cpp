// The global functions trace and ASSetPropFlags.
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASStringObject.h"

#include <cstring>
#include <vector>

void GAS_GlobalTrace(const GASFnCall& fn)
{
    GASEnvironment* env = fn.Env;
    GMvLog* log = env->GetLog();
    const GASValue& arg = fn.ArgOrUndefined(0);
    GASObjectInterface* obj = arg.ToObjectInterface(env);
    GASValue method;
    // When the argument has a toString function found by raw lookup, it is called with no
    // arguments. Its text is then logged whole, with no truncation and no replacement of '\r'.
    if (obj && obj->GetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_toString), &method) && method.IsFunction())
    {
        GASObjectHold hold(obj);
        GASValue result;
        GAS_Invoke(method, &result, obj, env, 0, env->GetTopIndex() + 1, nullptr);
        GASString text = result.ToString(env);
        if (log)
            log->LogMessage(GMvLog::Log_ScriptMessage, "%s\n", text.ToCStr());
        return;
    }
    GASString text = arg.ToString(env);
    enum { BufferSize = 2000 };
    char buffer[BufferSize];
    // At most 1999 bytes are copied. A 2000-byte text logs its first 1999 bytes with the
    // truncation marker, while a text of exactly 1999 bytes gets no marker.
    UPInt n = text.GetSize() < BufferSize - 1 ? text.GetSize() : BufferSize - 1;
    std::memcpy(buffer, text.ToCStr(), n);
    buffer[n] = 0;
    // Each '\r' in the copy becomes '\n', so no carriage return reaches the log.
    for (UPInt i = 0; i < n; ++i)
        if (buffer[i] == '\r')
            buffer[i] = '\n';
    if (!log)
        return;
    if (text.GetSize() >= BufferSize)
        log->LogMessage(GMvLog::Log_ScriptMessage, "%s ...<truncated>\n", buffer);
    else
        log->LogMessage(GMvLog::Log_ScriptMessage, "%s\n", buffer);
}

namespace {

void SplitNames(GASEnvironment* env, const GASString& list, std::vector<GASValue>* names)
{
    const char* p = list.ToCStr();
    const char* end = p + list.GetSize();
    // Because the loop runs while p <= end, a trailing comma and the empty string each yield one
    // empty name. "a,,b" gives "a", "" and "b". Spaces are kept, so "a, b" gives " b".
    while (p <= end)
    {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', UPInt(end - p)));
        const char* stop = comma ? comma : end;
        names->push_back(GASValue(env->CreateString(p, UPInt(stop - p))));
        if (!comma)
            break;
        p = comma + 1;
    }
}

// Members are collected first and changed afterwards, so no flags change while the object is being
// visited.
struct FlagsVisitor : GASObjectInterface::MemberVisitor
{
    std::vector<std::pair<GASString, UByte>> Members;
    void Visit(const GASString& name, const GASValue&, UByte flags) override { Members.emplace_back(name, flags); }
};

}  // namespace

void GAS_GlobalASSetPropFlags(const GASFnCall& fn)
{
    GASEnvironment* env = fn.Env;
    if (fn.NArgs < 2)
        return;
    GASObjectInterface* obj = fn.Arg(0).ToObjectInterface(env);
    if (!obj)
        return;
    GASObjectHold hold(obj);
    const GASValue& namesArg = fn.Arg(1);
    std::vector<GASValue> names;
    // Names come from a string split at commas, from array elements or from a String object's
    // text. null selects every member; any other argument returns at once.
    bool all = false;
    if (namesArg.IsString())
        SplitNames(env, namesArg.GetStringRaw(), &names);
    else if (namesArg.IsNull())
        all = true;
    else if (GASObject* o = namesArg.ToObject(env))
    {
        if (o->GetObjectType() == GASObjectInterface::ObjectType_Array)
        {
            GASArrayObject* a = static_cast<GASArrayObject*>(o);
            for (int i = 0; i < int(a->GetSize()); ++i)
            {
                const GASValue* e = a->GetElementPtr(i);
                // Holes in the array become undefined and are skipped below.
                names.push_back(e ? *e : GASValue());
            }
        }
        else if (o->GetObjectType() == GASObjectInterface::ObjectType_String)
            SplitNames(env, static_cast<GASStringObject*>(o)->GetString(), &names);
        else
            return;
    }
    else
        return;

    // Only the low three bits of set and clear are used. Without a fourth argument, clear is 7 in
    // version 5 and 0 otherwise.
    UByte set = UByte(fn.ArgOrUndefined(2).ToInt32(env) & 7);
    UByte clear;
    if (fn.NArgs >= 4)
        clear = UByte(fn.Arg(3).ToUInt32(env) & 7);
    else
        clear = env->GetVersion() == 5 ? 7 : 0;

    const GASStringContext* sc = env->GetSC();
    if (all)
    {
        FlagsVisitor visitor;
        obj->VisitMembers(sc, &visitor, GASObjectInterface::VisitMember_DontEnum);
        for (auto& m : visitor.Members)
            obj->SetMemberFlags(sc, m.first, UByte((m.second & ~clear) | set));
        return;
    }
    for (const GASValue& n : names)
    {
        if (n.IsUndefined())
            continue;
        GASString name = n.ToString(env);
        GASMember member;
        // Names that FindMember does not find are ignored.
        if (obj->FindMember(sc, name, &member))
            obj->SetMemberFlags(sc, name, UByte((member.GetMemberFlags() & ~clear) | set));
    }
}
