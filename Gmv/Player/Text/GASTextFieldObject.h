// The TextField class pieces the global context makes: the ActionScript
// object a text field keeps its script members in (object type 13), the
// TextField prototype with the AsBroadcaster methods and the text methods
// (GASTextFieldMethods.cpp), the constructor, and TextField.StyleSheet as a
// lazily registered class. The field's properties are answered by the
// field itself (GMvEditTextCharacterMembers.cpp).
//
// Not built yet: the methods that need the editor kit or the document's
// line queries (replaceSel, the clipboard methods, getCharBoundaries and the
// other position queries, getLine*), the input-method composition styles
// and the image substitutions.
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

    // The input-method composition styles scripts set on this object (null: none).
    const GMvTextCompositionStyles* GetIMECompositionStyles() const { return pIMEStyles.get(); }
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
