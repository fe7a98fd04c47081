// The Button class: the ActionScript object a button keeps its script
// members in (object type 12), the Button prototype (getDepth, and
// useHandCursor true) and the constructor.
#pragma once

#include "Gmv/Script/GASPrototype.h"

class GMvButtonCharacter;
class GASGlobalContext;

class GASButtonObject : public GASObject
{
public:
    // The prototype's object part.
    explicit GASButtonObject(const GASStringContext* sc) : GASObject(sc) {}
    // The object of a button; its prototype is the Button prototype.
    GASButtonObject(const GASStringContext* sc, GMvButtonCharacter* button);
    // new Button(): an object without a button.
    explicit GASButtonObject(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_ButtonObject; }
    // The button, with a reference, or null once it died.
    GMvASCharacter* GetASCharacter() override;

private:
    GWeakPtr<GMvButtonCharacter> Button;
};

class GASButtonProto : public GASPrototype<GASButtonObject>
{
public:
    GASButtonProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASButtonCtorFunction : public GASCFunctionObject
{
public:
    explicit GASButtonCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASButtonObject(env); }
};

// The lazily run registration of class 9 ("Button").
GASFunctionRef GAS_RegisterButtonClass(GASGlobalContext* gc);
