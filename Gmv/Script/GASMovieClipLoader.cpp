/*
 * Binds the script MovieClipLoader to the movie root's load queue. loadClip and unloadClip turn a
 * clip value, a target path or a level number into a queue entry, and loadClip passes the loader
 * object along with its entry. Each Notify method pushes its arguments on the environment stack,
 * broadcasts the event to the loader's listeners and pops them again. NotifyOnLoadProgress also
 * records the counts by absolute path for getProgress. The constructor function registers the
 * loader as its own listener.
 */
#include "Gmv/Script/GASMovieClipLoader.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASAsBroadcaster.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <cstdio>

namespace {

GASMovieClipLoader* ThisLoader(const GASFnCall& fn)
{
    // Returns null for anything but a loader instance, including the built-in prototype. No error
    // is reported here.
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_MovieClipLoader) && !fn.ThisPtr->IsBuiltinPrototype())
        return static_cast<GASMovieClipLoader*>(fn.ThisPtr->ToGASObject());
    return nullptr;
}

// A clip value gives its clip; anything else names a target path.
GMvASCharacter* ResolveTarget(const GASFnCall& fn, const GASValue& v)
{
    // Any value other than a character, a number included, is turned into text and looked up as a
    // path.
    if (v.IsCharacter())
        return v.ToASCharacter(fn.Env);
    return fn.Env->FindTarget(v.ToString(fn.Env));
}

void LoaderLoadClip(const GASFnCall& fn)
{
    // Set first, so every early return answers false.
    fn.Result->SetBool(false);
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    if (fn.NArgs < 2 || !root)
        return;
    GASValue loader;
    // When this is not a loader, the entry gets an undefined loader value.
    if (GASMovieClipLoader* self = ThisLoader(fn))
        loader.SetObject(self);
    GASString url = fn.Arg(0).ToString(fn.Env);
    const GASValue& where = fn.Arg(1);
    if (GMvASCharacter* target = ResolveTarget(fn, where)) {
        fn.Result->SetBool(root->AddLoadQueueEntryForCharacter(target, url.ToCStr(), 0, false, loader));
        return;
    }
    // A number names the level of its whole part: 2.9 loads _level2, as the
    // recorded movies do (read as the text "2.9" it would name no level).
    // loadMovieNum differs there: its target is the text "_level2.9", which
    // names no level, so it loads nothing (and says so). A negative number
    // and NaN name no level; past the highest level the load is refused with
    // the message loadMovieNum gives. Of a text only a "_levelN" name falls
    // back to a level. Every refusal is said (a full queue's once while it
    // stays full), and the answer is whether the queue took the load (it
    // refuses a name with more after the number).
    GString path;
    if (where.IsNumber()) {
        const double n = where.ToNumber(fn.Env);
        // Written as a negated test so that NaN, for which n >= 0 is false, is rejected as well.
        if (!(n >= 0)) {
            root->LogNoLoadTarget(where.ToString(fn.Env).ToCStr());
            return;
        }
        // HighestLevel plus a fraction still passes, since int(n) truncates it back to
        // HighestLevel.
        if (n >= double(GMvMovieRoot::HighestLevel) + 1) {
            root->LogLevelPastRange(where.ToString(fn.Env).ToCStr());
            return;
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", int(n));
        path = digits;
    } else {
        path = where.ToString(fn.Env).ToCStr();
        // Level names compare with case only when the current target's movie version is above 6.
        // With no target, case is ignored.
        const bool caseSensitive = fn.Env->GetTarget() && fn.Env->GetTarget()->GetVersion() > 6;
        if (GMvMovieRoot::NamesLevelPastRange(path.ToCStr(), caseSensitive)) {
            root->LogLevelPastRange(path.ToCStr());
            return;
        }
        if (GMvMovieRoot::ParseLevelName(path.ToCStr(), nullptr, caseSensitive) == -1) {
            root->LogNoLoadTarget(path.ToCStr());
            return;
        }
    }
    fn.Result->SetBool(root->AddLoadQueueEntryByPath(path.ToCStr(), url.ToCStr(), fn.Env, 0, loader));
}

void LoaderUnloadClip(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    if (fn.NArgs < 1 || !root)
        return;
    // Unlike loadClip, a target that is neither a clip nor a found path answers false and logs
    // nothing.
    if (GMvASCharacter* target = ResolveTarget(fn, fn.Arg(0)))
        fn.Result->SetBool(root->AddLoadQueueEntryForCharacter(target, "", 0, false));
}

void LoaderGetProgress(const GASFnCall& fn)
{
    GASMovieClipLoader* self = ThisLoader(fn);
    if (!self || fn.NArgs < 1)
        return;
    GASString path = fn.Arg(0).ToString(fn.Env);
    // An object is returned even when nothing was recorded, and then it has no byte members. The
    // argument's text must equal the stored absolute path exactly.
    GPtr<GASObject> result = GPtr<GASObject>::Adopt(new GASObject(fn.Env));
    if (const GASMovieClipLoader::Progress* p = self->GetProgress(path.ToCStr())) {
        result->SetMember(fn.Env, fn.Env->CreateConstString("bytesLoaded"), GASValue(SInt32(p->BytesLoaded)));
        result->SetMember(fn.Env, fn.Env->CreateConstString("bytesTotal"), GASValue(SInt32(p->BytesTotal)));
    }
    fn.Result->SetObject(result);
}

void LoaderCtor(const GASFnCall& fn)
{
    GASMovieClipLoader* self = ThisLoader(fn);
    if (!self) {
        fn.Result->SetNull();
        return;
    }
    // The loader listens to itself, so handlers defined on the loader object receive its own
    // broadcasts.
    GASAsBroadcaster::AddListener(fn.Env, self, self);
    fn.Result->SetObject(self);
}

// Pushes the target and the extra arguments (in call order), broadcasts, pops.
void Broadcast(GASEnvironment* env, GASObject* loader, const char* event, const GASValue& target,
               std::initializer_list<GASValue> extra)
{
    // Pushed from last to first so the target ends on top with the first extra argument below it.
    // For onLoadProgress the stack gets total, then loaded, then the target.
    for (auto it = extra.end(); it != extra.begin();)
        env->Push(*--it);
    env->Push(target);
    int nargs = int(extra.size()) + 1;
    // The top index tells BroadcastMessage where its nargs arguments lie; the same count is
    // dropped afterwards.
    GASAsBroadcaster::BroadcastMessage(env, loader, env->CreateConstString(event), nargs, env->GetTopIndex());
    env->Drop(nargs);
}

void Broadcast(GASEnvironment* env, GASObject* loader, const char* event, GMvASCharacter* target,
               std::initializer_list<GASValue> extra)
{
    GASValue t;
    // A null target is sent as undefined.
    if (target)
        t.SetCharacter(target);
    Broadcast(env, loader, event, t, extra);
}

}  // namespace

GASMovieClipLoader::GASMovieClipLoader(GASEnvironment* env) : GASObject(env->GetSC())
{
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_MovieClipLoader));
    // Made a broadcaster here, before LoaderCtor adds the object as a listener of itself.
    GASAsBroadcaster::Initialize(env->GetSC(), this);
}

void GASMovieClipLoader::NotifyOnLoadStart(GASEnvironment* env, GMvASCharacter* target)
{
    Broadcast(env, this, "onLoadStart", target, {});
}

void GASMovieClipLoader::NotifyOnLoadComplete(GASEnvironment* env, GMvASCharacter* target, int status)
{
    Broadcast(env, this, "onLoadComplete", target, {GASValue(SInt32(status))});
}

void GASMovieClipLoader::NotifyOnLoadInit(GASEnvironment* env, GMvASCharacter* target)
{
    Broadcast(env, this, "onLoadInit", target, {});
}

void GASMovieClipLoader::NotifyOnLoadError(GASEnvironment* env, GMvASCharacter* target, const char* error, int status)
{
    // Goes through the character's handle, so both overloads send the same kind of value.
    NotifyOnLoadError(env, target ? target->GetCharacterHandle() : nullptr, error, status);
}

void GASMovieClipLoader::NotifyOnLoadError(GASEnvironment* env, GMvCharacterHandle* target, const char* error,
                                           int status)
{
    GASValue t;
    if (target)
        t.SetCharacterHandle(target);
    Broadcast(env, this, "onLoadError", t, {GASValue(env->CreateString(error)), GASValue(SInt32(status))});
}

void GASMovieClipLoader::NotifyOnLoadProgress(GASEnvironment* env, GMvASCharacter* target, int loaded, int total)
{
    if (target) {
        GString path;
        target->GetAbsolutePath(&path);
        // Keyed by the absolute path with its size given explicitly. A later report for the same
        // path overwrites the earlier counts.
        ProgressByPath[std::string(path.ToCStr(), path.GetSize())] = Progress{loaded, total};
    }
    Broadcast(env, this, "onLoadProgress", target, {GASValue(SInt32(loaded)), GASValue(SInt32(total))});
}

const GASMovieClipLoader::Progress* GASMovieClipLoader::GetProgress(const char* path) const
{
    auto it = ProgressByPath.find(path);
    // The pointer aims into the map and stays valid until that entry is erased, since inserting
    // into a std::map moves no other entry.
    return it == ProgressByPath.end() ? nullptr : &it->second;
}

GASMovieClipLoaderProto::GASMovieClipLoaderProto(const GASStringContext* sc, GASObject* prototype,
                                                 const GASFunctionRef& constructor)
    : GASPrototype<GASMovieClipLoader>(sc, prototype, constructor)
{
    static const NameFunction methods[] = {{"getProgress", LoaderGetProgress},
                                           {"loadClip", LoaderLoadClip},
                                           {"unloadClip", LoaderUnloadClip},
                                           {nullptr, nullptr}};
    InitFunctionMembers(sc, methods);
}

GASMovieClipLoaderCtorFunction::GASMovieClipLoaderCtorFunction(const GASStringContext* sc)
    : GASCFunctionObject(sc, LoaderCtor)
{
}

GASFunctionRef GAS_RegisterMovieClipLoaderClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASMovieClipLoaderCtorFunction, GASMovieClipLoaderProto>(
        GASBuiltin_MovieClipLoader);
}
