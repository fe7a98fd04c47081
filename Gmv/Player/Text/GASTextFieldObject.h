// The TextField class pieces the global context makes: the ActionScript
// object a text field keeps its script members in (object type 13), the
// TextField prototype with the AsBroadcaster methods, the methods of
// GASTextFieldMethods.h and the default composition styles, the
// constructor, and TextField.StyleSheet as a lazily registered class. The field's properties are answered by the
// field itself (GMvEditTextCharacterMembers.cpp).
#pragma once

#include "Gmv/Script/GASPrototype.h"
#include "Gmv/Text/GMvTextCompositionString.h"

#include <memory>

class GMvEditTextCharacter;
class GASGlobalContext;

class GASTextFieldObject : public GASObject
{
public:
    // The prototype's object part.
    explicit GASTextFieldObject(const GASStringContext* sc) : GASObject(sc) {}
    // The object of a field; its prototype is the TextField prototype.
    GASTextFieldObject(const GASStringContext* sc, GMvEditTextCharacter* field);
    // new TextField(): an object without a field.
    explicit GASTextFieldObject(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_TextFieldObject; }
    // The field, with a reference, or null once it died.
    GMvASCharacter* GetASCharacter() override;
    // Runs a watch point set on a name the field answers itself; true with
    // the value to assign when there is one.
    bool InvokeFieldWatchpoint(GASEnvironment* env, const GASString& name, const GASValue& value, GASValue* result)
    {
        return InvokeWatchpoint(env, name, value, result);
    }

    // The input-method composition styles scripts set on this object (null: none).
    const GMvTextCompositionStyles* GetIMECompositionStyles() const { return pIMEStyles.get(); }
    // The first styles up the prototype chain from an object, or null (the
    // depth bound ends a chain that loops).
    static const GMvTextCompositionStyles* FindIMECompositionStyles(GASObject* start);
    GMvTextCompositionStyles& EnsureIMECompositionStyles()
    {
        if (!pIMEStyles)
            pIMEStyles.reset(new GMvTextCompositionStyles());
        return *pIMEStyles;
    }

private:
    GWeakPtr<GMvEditTextCharacter> Field;
    std::unique_ptr<GMvTextCompositionStyles> pIMEStyles;
};

class GASTextFieldProto : public GASPrototype<GASTextFieldObject>
{
public:
    GASTextFieldProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASTextFieldCtorFunction : public GASCFunctionObject
{
public:
    explicit GASTextFieldCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASTextFieldObject(env); }
};

// The lazily run registration of class 10 ("TextField").
GASFunctionRef GAS_RegisterTextFieldClass(GASGlobalContext* gc);
