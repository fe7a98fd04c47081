// The Key object of _global (object type 22): key constants, the state
// queries, and the listeners that hear key events. It remembers the last
// key, and holds its listeners and the keyboard state weakly.
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GMvKeyboardState.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <vector>

namespace {

class GASKeyAsObject;

// This bridges keyboard-state events to the Key object; each forwarded call does nothing once that
// object is gone.
class KeyListener : public GMvKeyboardState::IListener
{
public:
    explicit KeyListener(GASKeyAsObject* key);
    void OnKeyDown(const GASStringContext* sc, int keyCode, UByte asciiCode, UInt32 wideChar) override;
    void OnKeyUp(const GASStringContext* sc, int keyCode, UByte asciiCode, UInt32 wideChar) override;
    void Update(int keyCode, UByte asciiCode, UInt32 wideChar) override;

private:
    // A weak pointer, because the Key object holds this listener strongly through its Listener
    // field; a strong pointer here would form a cycle.
    GWeakPtr<GASObject> Key;
};

class GASKeyAsObject : public GASObject
{
public:
    GASKeyAsObject(const GASStringContext* sc, GMvKeyboardState* keyboard);

    int GetObjectType() const override { return ObjectType_Key; }
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    void ClearReferences() override
    {
        GASObject::ClearReferences();
        // Script listeners are dropped along with the other references.
        Listeners.clear();
    }

    void NotifyKeyListeners(const GASStringContext* sc, int keyCode, UByte ascii, UInt32 wideChar, bool down);
    // This records the last key, which getCode and getAscii read back.
    void Update(int keyCode, UByte ascii, UInt32 wideChar)
    {
        LastKeyCode = keyCode;
        LastAscii = ascii;
        LastWideChar = wideChar;
    }

    // Ref tells whether the listener still lives. Interface is what gets compared and called, and
    // is only valid while Ref is alive.
    struct ListenerRef
    {
        GWeakPtr<GRefCountBaseImpl> Ref;  // the object or character
        GASObjectInterface* Interface;
    };
    // Listeners are notified in the order they were added.
    std::vector<ListenerRef> Listeners;
    int LastKeyCode = 0;
    UByte LastAscii = 0;
    UInt32 LastWideChar = 0;
    // Once the keyboard state is gone, isDown and isToggled answer false.
    GWeakPtr<GMvKeyboardState> KeyboardState;
    GPtr<KeyListener> Listener;

    // The list is rebuilt with only live entries, keeping their order.
    void PurgeDead()
    {
        std::vector<ListenerRef> kept;
        for (ListenerRef& l : Listeners)
            if (l.Ref.IsAlive())
                kept.push_back(l);
        Listeners.swap(kept);
    }
};

KeyListener::KeyListener(GASKeyAsObject* key) : Key(key) {}

void KeyListener::OnKeyDown(const GASStringContext* sc, int keyCode, UByte asciiCode, UInt32 wideChar)
{
    // The cast holds because the constructor only ever points Key at a GASKeyAsObject.
    if (GPtr<GASObject> key = Key.GetPtr())
        static_cast<GASKeyAsObject*>(key.GetPtr())->NotifyKeyListeners(sc, keyCode, asciiCode, wideChar, true);
}

void KeyListener::OnKeyUp(const GASStringContext* sc, int keyCode, UByte asciiCode, UInt32 wideChar)
{
    if (GPtr<GASObject> key = Key.GetPtr())
        static_cast<GASKeyAsObject*>(key.GetPtr())->NotifyKeyListeners(sc, keyCode, asciiCode, wideChar, false);
}

void KeyListener::Update(int keyCode, UByte asciiCode, UInt32 wideChar)
{
    if (GPtr<GASObject> key = Key.GetPtr())
        static_cast<GASKeyAsObject*>(key.GetPtr())->Update(keyCode, asciiCode, wideChar);
}

// Listeners that are plain objects are called in the main movie's environment.
GASEnvironment* DefaultEnvironment(const GASStringContext* sc)
{
    // This yields null when there is no context, no root or no level 0.
    GMvMovieRoot* root = sc->pContext ? sc->pContext->GetMovieRoot() : nullptr;
    GMvSprite* level0 = root ? root->GetLevelMovie(0) : nullptr;
    return level0 ? level0->GetASEnvironment() : nullptr;
}

GASKeyAsObject* ThisKey(const GASFnCall& fn)
{
    // For a wrong this, the function returns null and callers leave the result unset.
    if (!fn.CheckThisPtr(GASObjectInterface::ObjectType_Key))
        return nullptr;
    return static_cast<GASKeyAsObject*>(fn.ThisPtr->ToGASObject());
}

// The listener an argument names: an object or a clip. Functions and
// primitives hear nothing.
GASObjectInterface* ListenerOf(const GASFnCall& fn)
{
    const GASValue& arg = fn.Arg(0);
    if (arg.IsObject())
        return arg.ToObject(fn.Env);
    return arg.ToASCharacter(fn.Env);
}

void KeyAddListener(const GASFnCall& fn)
{
    GASKeyAsObject* key = ThisKey(fn);
    if (!key)
        return;
    if (fn.NArgs < 1)
    {
        fn.LogScriptError("Error: KeyAddListener needs one Argument (the listener object)\n");
        return;
    }
    GASObjectInterface* listener = ListenerOf(fn);
    if (!listener)
    {
        fn.LogScriptError("Error: KeyAddListener passed a NULL object; ignored\n");
        return;
    }
    // Purging first keeps a dead entry, whose interface address may have been reused by a new
    // object, from being taken for this listener.
    key->PurgeDead();
    // Adding the same listener again is ignored and keeps its first position.
    for (auto& l : key->Listeners)
        if (l.Interface == listener)
            return;
    key->Listeners.push_back({GWeakPtr<GRefCountBaseImpl>(listener->GetRefCountBase()), listener});
}

void KeyRemoveListener(const GASFnCall& fn)
{
    GASKeyAsObject* key = ThisKey(fn);
    if (!key)
        return;
    if (fn.NArgs < 1)
    {
        fn.LogScriptError("Error: KeyRemoveListener needs one Argument (the listener object)\n");
        return;
    }
    GASObjectInterface* listener = ListenerOf(fn);
    if (!listener)
    {
        fn.LogScriptError("Error: KeyRemoveListener passed a NULL object; ignored\n");
        return;
    }
    // Every entry for this listener is removed; the others keep their order.
    key->PurgeDead();
    std::vector<GASKeyAsObject::ListenerRef> kept;
    for (auto& l : key->Listeners)
        if (l.Interface != listener)
            kept.push_back(l);
    key->Listeners.swap(kept);
}

void KeyIsDown(const GASFnCall& fn)
{
    GASKeyAsObject* key = ThisKey(fn);
    if (!key)
        return;
    if (fn.NArgs < 1)
    {
        fn.LogScriptError("Error: KeyIsDown needs one Argument (the key code)\n");
        return;
    }
    GPtr<GMvKeyboardState> keyboard = key->KeyboardState.GetPtr();
    // The key code argument goes through ToInt32; a missing keyboard state answers false.
    fn.Result->SetBool(keyboard && keyboard->IsKeyDown(fn.Arg(0).ToInt32(fn.Env)));
}

void KeyIsToggled(const GASFnCall& fn)
{
    GASKeyAsObject* key = ThisKey(fn);
    if (!key)
        return;
    if (fn.NArgs < 1)
    {
        fn.LogScriptError("Error: KeyIsToggled needs one Argument (the key code)\n");
        return;
    }
    GPtr<GMvKeyboardState> keyboard = key->KeyboardState.GetPtr();
    fn.Result->SetBool(keyboard && keyboard->IsKeyToggled(fn.Arg(0).ToInt32(fn.Env)));
}

void KeyGetCode(const GASFnCall& fn)
{
    // This reads 0 until the first key event or update.
    if (GASKeyAsObject* key = ThisKey(fn))
        fn.Result->SetInt(key->LastKeyCode);
}

void KeyGetAscii(const GASFnCall& fn)
{
    if (GASKeyAsObject* key = ThisKey(fn))
        fn.Result->SetInt(key->LastAscii);
}

GASKeyAsObject::GASKeyAsObject(const GASStringContext* sc, GMvKeyboardState* keyboard)
    : GASObject(sc), KeyboardState(keyboard)
{
    static const struct
    {
        const char* Name;
        int Code;
    } keys[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40},
                {"END", 35},      {"ENTER", 13},    {"ESCAPE", 27},  {"HOME", 36},      {"INSERT", 45},
                {"LEFT", 37},     {"PGDN", 34},     {"PGUP", 33},    {"RIGHT", 39},     {"SHIFT", 16},
                {"SPACE", 32},    {"TAB", 9},       {"UP", 38}};
    // The key constants become plain members with flags 0.
    for (const auto& k : keys)
        SetMemberRaw(sc, sc->CreateConstString(k.Name), GASValue(k.Code), 0);
    static const NameFunction methods[] = {{"addListener", KeyAddListener},   {"getAscii", KeyGetAscii},
                                           {"getCode", KeyGetCode},           {"isDown", KeyIsDown},
                                           {"isToggled", KeyIsToggled},       {"removeListener", KeyRemoveListener},
                                           {nullptr, nullptr}};
    // The table ends at its null entry, where the loop stops.
    for (const NameFunction* f = methods; f->Name; ++f)
        SetMemberRaw(sc, sc->CreateConstString(f->Name), GASValue(f->Function), 0);
    // Adopt takes the new listener's single reference. Without a keyboard nothing is registered,
    // so no key events ever arrive.
    Listener = GPtr<KeyListener>::Adopt(new KeyListener(this));
    if (keyboard)
        keyboard->AddListener(Listener);
}

bool GASKeyAsObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    if (name == env->GetBuiltin(GASBuiltin__listeners))
    {
        // _listeners is a fresh Array of the live listeners on each read, so changing it leaves
        // the real list alone.
        GPtr<GASObject> array = env->OperatorNewByName(GASBuiltin_Array, 0);
        if (array && array->GetObjectType() == ObjectType_Array)
        {
            GASArrayObject* a = static_cast<GASArrayObject*>(array.GetPtr());
            for (auto& l : Listeners)
            {
                if (!l.Ref.IsAlive())
                    continue;
                GASValue v;
                v.SetObjectInterface(l.Interface);
                a->PushBack(v);
            }
            out->SetObject(array);
        }
    }
    return GASObject::GetMember(env, name, out);
}

void GASKeyAsObject::NotifyKeyListeners(const GASStringContext* sc, int keyCode, UByte ascii, UInt32 wideChar,
                                        bool down)
{
    // The last key is recorded before the empty check, so getCode works even with no listeners.
    Update(keyCode, ascii, wideChar);
    if (Listeners.empty())
        return;
    // Handlers iterate over a copy, so one that adds or removes listeners does not disturb the
    // loop; a removed listener still hears this event. self keeps the Key object alive if a
    // handler drops its last reference.
    std::vector<ListenerRef> copy = Listeners;
    GPtr<GASObject> self(this);
    for (ListenerRef& l : copy)
    {
        // hold keeps the listener alive through its handler call.
        GPtr<GRefCountBaseImpl> hold = l.Ref.GetPtr();
        if (!hold)
            continue;
        GASObjectInterface* listener = l.Interface;
        const GASStringContext* listenerSC = sc;
        GASEnvironment* env = nullptr;
        // A clip runs in its own environment and string context; a plain object, or a clip without
        // an environment, falls back to level 0's.
        if (GMvASCharacter* ch = listener->ToASCharacter())
            if ((env = ch->GetASEnvironment()))
                listenerSC = env->GetSC();
        if (!env)
            env = DefaultEnvironment(sc);
        const GASString& handler = listenerSC->GetBuiltin(down ? GASBuiltin_onKeyDown : GASBuiltin_onKeyUp);
        GASValue method;
        // Listeners that have no onKeyDown or onKeyUp member are skipped.
        if (!listener->GetMemberRaw(listenerSC, handler, &method))
            continue;
        GASValue result;
        // Handlers get no arguments, and their results are ignored.
        GAS_Invoke(method, &result, listener, env, 0, 0, nullptr);
    }
}

}  // namespace

GASObject* GAS_CreateKeyObject(const GASStringContext* sc, GMvKeyboardState* keyboard)
{
    return new GASKeyAsObject(sc, keyboard);
}
