// Clip-event handlers of scriptable characters and the dispatch of events
// to them and to the handler methods of the character's script object.
#include "Gmv/Player/GMvASCharacter.h"

#include <new>

#include "Gmv/Script/GMvKeyboardState.h"

#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASObject.h"

namespace {

// A handler member of the character's script object as handlers read it:
// the member itself, or what its getter answers.
bool ReadHandlerMember(GASEnvironment* env, GASObjectInterface* self, GASObject* object, const GASString& name,
                       GASValue* out)
{
    // An empty name, a character without a script object or a failed raw read all count as no
    // handler. A getter/setter member is resolved by calling its getter with the character as
    // this, so callers only ever see a plain value.
    if (name.IsEmpty() || !object || !object->GetMemberRaw(env->GetSC(), name, out))
        return false;
    if (out->IsProperty()) {
        GASValue got;
        out->GetPropertyValue(env, self, &got);
        *out = got;
    }
    return true;
}

}  // namespace

void GMvASCharacter::SetEventHandlers(const GMvEventId& id, const GASValue& handler)
{
    // The placement tags give clip-event flags: one handler per set bit,
    // from the lowest up, whatever the bits (a word without bits adds none).
    const UInt32 code = id.Id;
    // A word with exactly one bit set (e.g. 0x10, since 0x10 & 0x0F == 0) is added as given. A
    // zero word fails the first test, and the loop below then adds nothing.
    if (code != 0 && (code & (code - 1)) == 0) {
        AddEventHandler(id, handler);
        return;
    }
    for (UInt32 rest = code; rest; rest &= rest - 1) {
        GMvEventId single = id;
        // rest & (~rest + 1) keeps only the lowest set bit. For example, with rest = 0x0C it gives
        // 0x04, and the next rest &= rest - 1 leaves 0x08.
        single.Id = rest & (~rest + 1);
        AddEventHandler(single, handler);
    }
}

const GMvASCharacter::HandlerEntry* GMvASCharacter::FindHandlers(const GMvEventId& id) const
{
    if (!pEventHandlers)
        return nullptr;
    // Entries are stored normalized (see AddEventHandler), so the key is normalized too before
    // comparing. The search is linear and answers the first matching entry.
    GMvEventId key = id.Normalized();
    for (const HandlerEntry& e : *pEventHandlers)
        if (e.Id.SameHandlerKey(key))
            return &e;
    return nullptr;
}

void GMvASCharacter::AddEventHandler(const GMvEventId& id, const GASValue& handler)
{
    if (!pEventHandlers)
        pEventHandlers = new std::vector<HandlerEntry>();
    // A second handler for the same key joins the existing entry, so the handlers of one event run
    // in the order they were added.
    if (const HandlerEntry* found = FindHandlers(id)) {
        // The found entry lives in this character's own vector, so the const pointer FindHandlers
        // answers is written through in place.
        const_cast<HandlerEntry*>(found)->Handlers.push_back(handler);
        return;
    }
    // A new key gets its own entry, stored in normalized form to match the lookup in FindHandlers.
    pEventHandlers->push_back(HandlerEntry{id.Normalized(), {handler}});
}

bool GMvASCharacter::HasEventHandler(const GMvEventId& id) const
{
    return FindHandlers(id) != nullptr;
}

void GMvASCharacter::CopyEventHandlers(const GMvASCharacter* other)
{
    if (other == this)
        return;
    // The old list is dropped before copying. An absent or empty source, or a failed nothrow
    // allocation, leaves pEventHandlers null, so HasEventHandler answers false afterwards.
    delete pEventHandlers;
    pEventHandlers = other->pEventHandlers && !other->pEventHandlers->empty()
                         ? new (std::nothrow) std::vector<HandlerEntry>(*other->pEventHandlers)
                         : nullptr;
}

bool GMvASCharacter::RunEventHandlers(GASEnvironment* env, const GMvEventId& id)
{
    const HandlerEntry* entry = FindHandlers(id);
    if (!entry)
        return false;
    // A copy: a handler may add handlers to this character.
    std::vector<GASValue> handlers = entry->Handlers;
    for (const GASValue& handler : handlers) {
        GASValue result;
        // Clip-event handlers get no arguments and run with this character as this.
        GAS_Invoke(handler, &result, static_cast<GASObjectInterface*>(this), env, 0, env->GetTopIndex());
    }
    return true;
}

bool GMvASCharacter::ExecuteEvent(const GMvEventId& id)
{
    // Both this character and the environment's target stay referenced for the whole call, because
    // the handlers run script that may remove them.
    GPtr<GMvCharacter> keep(this);
    GASEnvironment* env = GetASEnvironment();
    if (!env)
        return false;
    GPtr<GMvCharacter> keepTarget(env->GetTarget());
    bool handled = false;
    // Key.getCode and getAscii answer the key this handler runs for, even
    // when later keys were pressed before the queue got here.
    if (id.Id == GMvEventId::Event_KeyDown || id.Id == GMvEventId::Event_KeyUp)
        if (GMvMovieRoot* root = GetMovieRoot())
            if (GMvKeyboardState* keys = root->GetKeyboardState())
                keys->UpdateListeners(id.KeyCode, id.AsciiCode, id.WcharCode);

    // Clip-event handlers run only for nesting index 0; nested events can reach only the script
    // method below.
    if (id.NestingIndex == 0 && HasEventHandler(id))
        handled = RunEventHandlers(env, id);

    const GASString& methodName = id.GetFunctionName(env->GetSC());
    GASValue method;
    if (!ReadHandlerMember(env, static_cast<GASObjectInterface*>(this), GetASObject(), methodName, &method))
        return handled;
    // A missing or null method leaves the result to whatever the clip-event handlers did.
    if (method.IsNull())
        return handled;

    int pushed = 0;
    GASGlobalContext* gc = env->GetGC();
    if (gc && gc->AreExtensionsEnabled()) {
        // With extensions on, a nested event reaches a function only if it declares at least two
        // parameters. A value that is not a function skips this test.
        if (id.NestingIndex != 0 && method.IsFunction()) {
            GASFunctionRef fn = method.ToFunction(env);
            if (!fn.IsNull() && fn->GetArgCount() < 2)
                return handled;
        }
        // Arguments are pushed last to first, so the mouse index ends on top as the first argument
        // and the nesting index comes second. For example, RollOver with mouse 1 and nesting 2
        // calls the method with (1, 2).
        bool rollOrDrag = id.Id == GMvEventId::Event_RollOver || id.Id == GMvEventId::Event_RollOut ||
                          id.Id == GMvEventId::Event_DragOver || id.Id == GMvEventId::Event_DragOut;
        if (rollOrDrag) {
            env->Push(int(id.NestingIndex));
            ++pushed;
        }
        // For roll and drag events the mouse index is pushed even when negative, so the nesting
        // index stays the second argument. Other events get it only when it is 0 or more.
        if (id.MouseIndex >= 0 || pushed) {
            env->Push(int(id.MouseIndex));
            ++pushed;
        }
    } else if (id.NestingIndex != 0) {
        return handled;
    }

    bool verbose = IsVerboseAction();
    if (verbose)
        env->LogAction("\n!!! ExecuteEvent started '%s' = %p\n", methodName.ToCStr(), method.ToFunction(env).GetObjectPtr());
    GASValue result;
    GAS_Invoke(method, &result, static_cast<GASObjectInterface*>(this), env, pushed, env->GetTopIndex(),
               methodName.ToCStr());
    if (verbose)
        env->LogAction("!!! ExecuteEvent finished '%s' = %p\n\n", methodName.ToCStr(), method.ToFunction(env).GetObjectPtr());
    // The pushed arguments are removed after the call to restore the stack depth.
    if (pushed)
        env->Drop(pushed);
    // Answers true once the method was invoked, whatever it returned.
    return true;
}

bool GMvASCharacter::ExecuteFunction(const GASFunctionRef& function, const GASValue* args, unsigned argCount)
{
    GASEnvironment* env = GetASEnvironment();
    if (function.IsNull() || !env)
        return false;
    GPtr<GMvCharacter> keep(this);
    // Arguments are pushed from last to first, so args[0] sits at the top index passed as the
    // first argument.
    for (unsigned i = argCount; i-- > 0;)
        env->Push(args[i]);
    GASValue result;
    function.Invoke(GASFnCall(&result, static_cast<GASObjectInterface*>(this), env, int(argCount), env->GetTopIndex()));
    // Exactly the argCount pushed values are dropped, leaving the stack as it was.
    env->Drop(int(argCount));
    return true;
}

bool GMvASCharacter::ExecuteCFunction(GASCFunctionPtr function, const GASValue* args, unsigned argCount)
{
    GASEnvironment* env = GetASEnvironment();
    if (!function || !env)
        return false;
    GPtr<GMvCharacter> keep(this);
    for (unsigned i = argCount; i-- > 0;)
        env->Push(args[i]);
    GASValue result;
    function(GASFnCall(&result, static_cast<GASObjectInterface*>(this), env, int(argCount), env->GetTopIndex()));
    env->Drop(int(argCount));
    return true;
}

void GMvASCharacter::OnFocus(int type, GMvASCharacter* other, int /*moveType*/)
{
    GASEnvironment* env = GetASEnvironment();
    GASObject* object = GetASObject();
    if (!env || !object)
        return;
    // Type 1 selects onSetFocus; any other type selects onKillFocus.
    const GASString& name = env->GetBuiltin(type == 1 ? GASBuiltin_onSetFocus : GASBuiltin_onKillFocus);
    GASValue method;
    if (!ReadHandlerMember(env, static_cast<GASObjectInterface*>(this), object, name, &method))
        return;
    GASFunctionRef function = method.ToFunction(env);
    if (function.IsNull())
        return;
    GASValue arg;
    // The other character is passed as the single argument, or null when there is none.
    if (other)
        arg.SetCharacter(other);
    else
        arg.SetNull();
    ExecuteFunction(function, &arg, 1);
}
