// The Mouse class: shows and hides the host's cursor, changes its shape,
// and passes the movie root's mouse activity to script listeners. A static
// class: its class object holds the listeners and is the movie root's mouse
// listener. With the player's extensions on it also reads the state of each
// mouse and the character under it.
#pragma once

#include "Gmv/Player/GMvASMouseListener.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASPrototype.h"

#include <vector>

class GASGlobalContext;
class GMvMovieRoot;

class GASMouse : public GASObject
{
public:
    explicit GASMouse(const GASStringContext* sc) : GASObject(sc) {}
};

class GASMouseProto : public GASPrototype<GASMouse>
{
public:
    GASMouseProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASMouseCtorFunction : public GASCFunctionObject, public GMvASMouseListener
{
public:
    explicit GASMouseCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override;
    ~GASMouseCtorFunction() override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
    void ClearReferences() override;

    bool AddListener(GASEnvironment* env, const GASValue& listener);
    bool RemoveListener(GASEnvironment* env, const GASValue& listener);
    unsigned GetListenerCount() const { return unsigned(Listeners.size()); }

    // GMvASMouseListener
    void OnMouseMove(GASEnvironment* env, unsigned mouse) override;
    void OnMouseDown(GASEnvironment* env, unsigned mouse, unsigned button, GMvCharacter* target) override;
    void OnMouseUp(GASEnvironment* env, unsigned mouse, unsigned button, GMvCharacter* target) override;
    void OnMouseWheel(GASEnvironment* env, unsigned mouse, int delta, GMvCharacter* target) override;
    bool IsEmpty() const override { return Listeners.empty(); }

private:
    struct Listener
    {
        GWeakPtr<GASObject> Object;     // an object listener
        GWeakPtr<GMvCharacter> Character;  // or a character
        GASObjectInterface* Interface;
        bool IsAlive() const { return Object.IsAlive() || Character.IsAlive(); }
    };
    enum EventKind { Move, Down, Up, Wheel };
    void Broadcast(GASEnvironment* env, EventKind kind, unsigned mouse, int number, GMvCharacter* target);
    void DropDeadListeners();

    std::vector<Listener> Listeners;
    GASFunctionRef SetCursorTypeFunc;
    GMvMovieRoot* pRoot;  // the root that created the global context outlives this class
};

// The lazily run registration of class 27 ("Mouse").
GASFunctionRef GAS_RegisterMouseClass(GASGlobalContext* gc);
