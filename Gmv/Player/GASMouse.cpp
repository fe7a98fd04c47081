/*
 * Implements the Mouse class. Its class object registers itself as the movie root's mouse listener
 * when built, and the root's move, button and wheel callbacks reach script through Broadcast. The
 * script natives find that object again through the root, so they do nothing while no listener is
 * registered. Listeners are held weakly and pruned on each add or remove. With extensions on,
 * GetMember also exposes setCursorType, named constants and per-mouse queries.
 */
#include "Gmv/Player/GASMouse.h"

#include "Gmv/Loader/GMvState.h"
#include "Gmv/Player/GMvInputEvent.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASInvoke.h"
#include "Gmv/Script/GASNumberUtil.h"
#include "Gmv/Script/GASPointObject.h"

#include <cmath>
#include <cstring>

namespace {

// Calling Mouse as a function yields null.
void NullNative(const GASFnCall& fn) { fn.Result->SetNull(); }
void Placeholder(const GASFnCall& fn) { fn.Result->SetUndefined(); }

// Null when there is no environment, no root or no registered listener; the cast relies on the
// listener slot holding the object the constructor below stores there.
GASMouseCtorFunction* MouseOf(const GASFnCall& fn)
{
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    return root ? static_cast<GASMouseCtorFunction*>(root->GetMouseListener()) : nullptr;
}

// Sends a cursor request to the host; false without a handler.
bool SendUserEvent(GMvMovieRoot* root, UInt32 type, UInt32 cursor, UInt32 mouse)
{
    // GetStateAddRef returns an already referenced handler, so Adopt takes that reference over
    // rather than adding one.
    GPtr<GMvUserEventHandler> handler = GPtr<GMvUserEventHandler>::Adopt(
        static_cast<GMvUserEventHandler*>(root->GetStateAddRef(GMvState::State_UserEventHandler)));
    if (!handler)
        return false;
    GMvUserEvent e;
    e.Type = type;
    e.CursorShape = cursor;
    e.MouseIndex = mouse;
    handler->HandleEvent(root, e);
    return true;
}

void ShowOrHide(const GASFnCall& fn, bool show)
{
    fn.Result->SetUndefined();
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    if (!root)
        return;
    const UInt32 mouse = fn.NArgs >= 1 ? fn.Arg(0).ToUInt32(fn.Env) : 0;
    // Show and hide carry no cursor shape, so that field is 0.
    if (!SendUserEvent(root, show ? GMvUserEvent::ShowMouse : GMvUserEvent::HideMouse, 0, mouse))
        fn.Env->LogScriptWarning(show ? "Warning: no user event handler interface is installed; Mouse.show failed.\n"
                                      : "Warning: no user event handler interface is installed; Mouse.hide failed.\n");
}

void Show(const GASFnCall& fn) { ShowOrHide(fn, true); }
void Hide(const GASFnCall& fn) { ShowOrHide(fn, false); }

SInt32 IntArg(const GASFnCall& fn, int i)
{
    // NaN reads as index 0; beyond 32 bits the shared truncation gives INT32_MIN.
    const double v = fn.Arg(i).ToNumber(fn.Env);
    return std::isnan(v) ? 0 : GASNumberUtil::TruncateToInt32(v);
}

void SetCursorType(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    if (!root)
        return;
    // Both indices default to 0; negative values wrap when cast, so -1 reaches the handler as
    // 4294967295.
    const SInt32 cursor = fn.NArgs >= 1 ? IntArg(fn, 0) : 0;
    const SInt32 mouse = fn.NArgs >= 2 ? IntArg(fn, 1) : 0;
    if (!SendUserEvent(root, GMvUserEvent::SetCursorType, UInt32(cursor), UInt32(mouse)))
        fn.Env->LogScriptWarning("Warning: no user event handler interface is installed; Mouse.setCursorType failed.\n");
}

// Mouse.addListener and Mouse.removeListener.
void ChangeListeners(const GASFnCall& fn, bool add)
{
    fn.Result->SetUndefined();
    // Without a registered class object the call returns undefined and logs nothing.
    GASMouseCtorFunction* mouse = MouseOf(fn);
    if (!mouse)
        return;
    const char* method = add ? "addListener" : "removeListener";
    if (fn.NArgs < 1) {
        // The two messages differ in the case of "argument", as users know them.
        fn.Env->LogScriptError(add ? "Error: Mouse.addListener needs one argument (the listener object)\n"
                                   : "Error: Mouse.removeListener needs one Argument (the listener object)\n");
        return;
    }
    // Both calls return false only for a value that is neither an object nor a character; adding a
    // duplicate or removing an absent listener still counts as done.
    const bool done = add ? mouse->AddListener(fn.Env, fn.Arg(0)) : mouse->RemoveListener(fn.Env, fn.Arg(0));
    if (!done)
        fn.Env->LogScriptError("Error: Mouse.%s passed a NULL object; ignored\n", method);
}

void AddListener(const GASFnCall& fn) { ChangeListeners(fn, true); }
void RemoveListener(const GASFnCall& fn) { ChangeListeners(fn, false); }

void GetPosition(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    const SInt32 mouse = fn.NArgs >= 1 ? IntArg(fn, 0) : 0;
    // A negative or too-large mouse index, or no root, leaves the result undefined.
    if (!root || mouse < 0 || unsigned(mouse) >= root->GetMouseCount())
        return;
    const GPointF p = root->GetMousePosition(unsigned(mouse));
    GPtr<GASPointObject> point = GASPointObject::Create(fn.Env);
    // Coordinates are rounded to the nearest whole unit, then divided by 20; for example 123.6
    // becomes floor(124.1) = 124, then 6.2.
    point->SetCoordinates(fn.Env, std::floor(p.x + 0.5) / 20, std::floor(p.y + 0.5) / 20);
    fn.Result->SetObject(point);
}

void GetButtonsState(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    const SInt32 mouse = fn.NArgs >= 1 ? IntArg(fn, 0) : 0;
    if (root && mouse >= 0 && unsigned(mouse) < root->GetMouseCount())
        fn.Result->SetNumber(double(root->GetMouseButtonState(unsigned(mouse))));
}

// Accepts (x, y[, testAll]), (testAll[, mouse]), (mouse) or no arguments. A first argument that is
// not boolean selects the point form only when a second argument follows. The defaults are mouse 0
// and testAll true.
void GetTopMostEntity(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    if (!root)
        return;
    bool testAll = true;
    GPointF point;
    if (fn.NArgs >= 2 && fn.Arg(0).GetType() != GASValue::BOOLEAN) {
        GMvSprite* level0 = root->GetLevel0Movie();
        if (!level0)
            return;
        // The coordinates are scaled by 20, undoing GetPosition's division, so (6.2, 2) becomes
        // (124, 40) before level 0's world matrix maps it.
        const GPointF local(float(fn.Arg(0).ToNumber(fn.Env) * 20), float(fn.Arg(1).ToNumber(fn.Env) * 20));
        point = level0->GetWorldMatrix().Transform(local);
        if (fn.NArgs >= 3)
            testAll = fn.Arg(2).ToBool(fn.Env);
    } else {
        SInt32 mouse = 0;
        if (fn.NArgs >= 1 && fn.Arg(0).GetType() == GASValue::BOOLEAN) {
            testAll = fn.Arg(0).ToBool(fn.Env);
            if (fn.NArgs >= 2)
                mouse = IntArg(fn, 1);
        } else if (fn.NArgs == 1) {
            mouse = IntArg(fn, 0);
        }
        if (mouse < 0 || unsigned(mouse) >= root->GetMouseCount())
            return;
        point = root->GetMousePosition(unsigned(mouse));
    }
    GMvCharacter* hit = root->GetTopMostEntity(point, testAll);
    // Characters without a script side give undefined.
    if (GMvASCharacter* as = hit ? hit->ToASCharacter() : nullptr)
        fn.Result->SetCharacter(as);
}

}  // namespace

GASMouseProto::GASMouseProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASMouse>(sc, prototype, constructor)
{
    // Instances only get these placeholders; the working versions are the read-only statics on the
    // class object.
    static const NameFunction methods[] = {{"addListener", Placeholder}, {"removeListener", Placeholder},
                                           {"show", Placeholder},        {"hide", Placeholder},
                                           {nullptr, nullptr}};
    InitFunctionMembers(sc, methods);
}

GASObject* GASMouseCtorFunction::CreateNewObject(GASEnvironment* env) { return new GASMouse(env->GetSC()); }

// The root is taken from the context once, and the constructor installs this object as that root's
// mouse listener.
GASMouseCtorFunction::GASMouseCtorFunction(const GASStringContext* sc)
    : GASCFunctionObject(sc, NullNative), pRoot(sc->pContext->GetMovieRoot())
{
    // Kept as a field so that a script replacement, recorded by SetMember, is what GetMember later
    // returns.
    SetCursorTypeFunc = GASFunctionRef::Adopt(new GASCFunctionObject(sc, SetCursorType));
    static const NameFunction statics[] = {{"addListener", ::AddListener},
                                           {"removeListener", ::RemoveListener},
                                           {"show", Show},
                                           {"hide", Hide},
                                           {nullptr, nullptr}};
    InitFunctionMembers(sc, statics,
                        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                            GASPropFlags::PropFlag_ReadOnly);
    if (pRoot)
        pRoot->SetMouseListener(this);
}

// The root is cleared only if it still points here, so a listener installed later is left in
// place.
GASMouseCtorFunction::~GASMouseCtorFunction()
{
    if (pRoot && pRoot->GetMouseListener() == this)
        pRoot->SetMouseListener(nullptr);
}

void GASMouseCtorFunction::ClearReferences()
{
    // Teardown: the root stops calling before the objects go.
    if (pRoot && pRoot->GetMouseListener() == this)
        pRoot->SetMouseListener(nullptr);
    // Releases the listeners and the cursor function, so nothing held here keeps script objects
    // alive during teardown.
    Listeners.clear();
    SetCursorTypeFunc = GASFunctionRef();
    GASCFunctionObject::ClearReferences();
}

void GASMouseCtorFunction::DropDeadListeners()
{
    // Rebuilds the list with the entries whose object or character still lives, keeping their
    // order.
    std::vector<Listener> alive;
    for (const Listener& l : Listeners)
        if (l.IsAlive())
            alive.push_back(l);
    Listeners.swap(alive);
}

bool GASMouseCtorFunction::AddListener(GASEnvironment* env, const GASValue& value)
{
    // An object or a clip: functions and primitives hear nothing.
    Listener l{};
    if (value.GetType() == GASValue::OBJECT) {
        GASObject* obj = value.ToObject(env);
        if (!obj)
            return false;
        l.Object = obj;
        l.Interface = obj;
    } else if (GMvASCharacter* ch = value.ToASCharacter(env)) {
        // Interface is a raw pointer. It is trusted only while one of the weak pointers is alive,
        // which Broadcast checks before every call.
        l.Character = static_cast<GMvCharacter*>(ch);
        l.Interface = ch;
    } else {
        return false;
    }
    // Pruning first means the duplicate test compares only against live entries, matched by
    // interface pointer.
    DropDeadListeners();
    for (const Listener& existing : Listeners)
        if (existing.Interface == l.Interface)
            return true;
    Listeners.push_back(l);
    return true;
}

bool GASMouseCtorFunction::RemoveListener(GASEnvironment* env, const GASValue& value)
{
    GASObjectInterface* iface = nullptr;
    if (value.GetType() == GASValue::OBJECT)
        iface = value.ToObject(env);
    else
        iface = value.ToASCharacter(env);
    if (!iface)
        return false;
    DropDeadListeners();
    // Walking backwards keeps indices valid across erase, so every matching entry is removed.
    for (size_t i = Listeners.size(); i-- > 0;)
        if (Listeners[i].Interface == iface)
            Listeners.erase(Listeners.begin() + long(i));
    return true;
}

void GASMouseCtorFunction::Broadcast(GASEnvironment* env, EventKind kind, unsigned mouse, int number,
                                     GMvCharacter* target)
{
    if (Listeners.empty() || !env)
        return;
    // Indexed by EventKind: Move 0, Down 1, Up 2, Wheel 3.
    static const char* const names[] = {"onMouseMove", "onMouseDown", "onMouseUp", "onMouseWheel"};
    const std::vector<Listener> listeners = Listeners;  // handlers may add or remove listeners
    const bool extensions = env->GetGC()->AreExtensionsEnabled();
    GASValue targetPath;
    targetPath.SetNull();
    // The target path stays null unless the target has a script side, and it is built once for all
    // listeners.
    if (GMvASCharacter* as = target ? target->ToASCharacter() : nullptr) {
        GString path;
        as->GetAbsolutePath(&path);
        targetPath.SetString(env->CreateString(path));
    }
    // One position serves every listener of this event; without a root it is (0, 0).
    const GPointF pos = pRoot ? pRoot->GetMousePosition(mouse) : GPointF(0, 0);
    const double x = std::floor(pos.x + 0.5) / 20, y = std::floor(pos.y + 0.5) / 20;

    for (const Listener& l : listeners) {
        // The strong references keep the listener alive while its handler runs.
        GPtr<GASObject> objHold = const_cast<Listener&>(l).Object.GetPtr();
        GPtr<GMvCharacter> chHold = const_cast<Listener&>(l).Character.GetPtr();
        if (!objHold && !chHold)
            continue;
        // A character listener runs in its own environment when it has one, otherwise in the
        // caller's.
        GASEnvironment* callEnv = env;
        if (chHold)
            if (GASEnvironment* own = chHold->GetASEnvironment())
                callEnv = own;
        GASValue handler;
        if (!l.Interface->GetMemberRaw(callEnv->GetSC(), callEnv->CreateConstString(names[kind]), &handler))
            continue;
        bool extended = extensions;
        // Under extensions, a button handler must be a function. A handler that declares no
        // parameters hears only button 1, and then in the plain, argument-less form. For example,
        // a right-button press, number 2, skips function(){}.
        if (extended && (kind == Down || kind == Up) && number >= 1) {
            GASFunctionRef f = handler.ToFunction(callEnv);
            if (f.IsNull())
                continue;
            if (f->GetArgCount() < 1) {
                if (number != 1)
                    continue;
                extended = false;
            }
        }
        // nargs counts the pushes, so exactly that many values are dropped after the call.
        int nargs = 0;
        auto push = [&](const GASValue& v) {
            callEnv->Push(v);
            ++nargs;
        };
        // Arguments are pushed last first.
        if (extended) {
            // The handler receives (mouse, x, y) for a move, and (number, targetPath, mouse, x, y)
            // for the other events. The number is an int for wheel deltas and a double for
            // buttons.
            push(GASValue(y));
            push(GASValue(x));
            push(GASValue(int(mouse)));
            if (kind != Move) {
                push(targetPath);
                push(kind == Wheel ? GASValue(number) : GASValue(double(number)));
            }
        } else if (kind == Wheel) {
            // Without extensions only the wheel passes arguments: (delta) or, with a target,
            // (delta, targetPath).
            if (target)
                push(targetPath);
            push(GASValue(number));
        }
        GASValue result;
        // The listener is passed as the handler's this, and the arguments start at the current top
        // of the stack.
        GAS_Invoke(handler, &result, l.Interface, callEnv, nargs, callEnv->GetTopIndex());
        callEnv->Drop(nargs);
    }
}

void GASMouseCtorFunction::OnMouseMove(GASEnvironment* env, unsigned mouse) { Broadcast(env, Move, mouse, 0, nullptr); }
void GASMouseCtorFunction::OnMouseDown(GASEnvironment* env, unsigned mouse, unsigned button, GMvCharacter* target)
{
    Broadcast(env, Down, mouse, int(button), target);
}
void GASMouseCtorFunction::OnMouseUp(GASEnvironment* env, unsigned mouse, unsigned button, GMvCharacter* target)
{
    Broadcast(env, Up, mouse, int(button), target);
}
void GASMouseCtorFunction::OnMouseWheel(GASEnvironment* env, unsigned mouse, int delta, GMvCharacter* target)
{
    Broadcast(env, Wheel, mouse, delta, target);
}

// These names are checked only with extensions on; otherwise every lookup goes to the ordinary
// members.
bool GASMouseCtorFunction::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    if (env && env->GetGC()->AreExtensionsEnabled()) {
        const char* text = name.ToCStr();
        if (std::strcmp(text, "setCursorType") == 0) {
            out->SetFunction(SetCursorTypeFunc);
            return true;
        }
        static const struct
        {
            const char* Name;
            int Value;
        } constants[] = {{"LEFT", 1}, {"RIGHT", 2}, {"MIDDLE", 3}, {"ARROW", 0}, {"HAND", 1}, {"IBEAM", 2}};
        for (const auto& c : constants)
            if (std::strcmp(text, c.Name) == 0) {
                out->SetInt(c.Value);
                // An ordinary member of that name wins over the number.
                return GASCFunctionObject::GetMember(env, name, out);
            }
        static const struct
        {
            const char* Name;
            GASCFunctionPtr Function;
        } natives[] = {{"getTopMostEntity", GetTopMostEntity},
                       {"getPosition", GetPosition},
                       {"getButtonsState", GetButtonsState}};
        for (const auto& n : natives)
            if (std::strcmp(text, n.Name) == 0) {
                // Each read creates a new function object, so two reads never yield the same
                // object.
                out->SetFunction(GASFunctionRef::Adopt(new GASCFunctionObject(env->GetSC(), n.Function)));
                return true;
            }
    }
    return GASCFunctionObject::GetMember(env, name, out);
}

bool GASMouseCtorFunction::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    // The replacement becomes the function GetMember hands out, and the root is told about it; the
    // value is also stored as an ordinary member below.
    if (env && env->GetGC()->AreExtensionsEnabled() && std::strcmp(name.ToCStr(), "setCursorType") == 0) {
        SetCursorTypeFunc = value.ToFunction(env);
        if (pRoot)
            pRoot->SetCursorTypeFuncReplaced(true);
    }
    return GASCFunctionObject::SetMember(env, name, value, flags);
}

GASFunctionRef GAS_RegisterMouseClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASMouseCtorFunction, GASMouseProto>(GASBuiltin_Mouse);
}
