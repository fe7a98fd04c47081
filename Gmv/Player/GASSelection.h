// The Selection class: the script's view of the keyboard focus and of the
// selection in the focused text field. A static class whose class object
// is a broadcaster of "onSetFocus"; with the player's extensions on it also
// steers focus handling (captureFocus, moveFocus, the focus options and the
// modal clip).
#pragma once

#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASPrototype.h"

class GASGlobalContext;

class GASSelection : public GASObject
{
public:
    explicit GASSelection(const GASStringContext* sc) : GASObject(sc) {}
};

class GASSelectionProto : public GASPrototype<GASSelection>
{
public:
    GASSelectionProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASSelectionCtorFunction : public GASCFunctionObject
{
public:
    explicit GASSelectionCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
};

// The lazily run registration of class 21 ("Selection").
GASFunctionRef GAS_RegisterSelectionClass(GASGlobalContext* gc);
