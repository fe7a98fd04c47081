// Function objects (object type 23): the base every callable derives from,
// and the native function object that wraps a C++ function taking a call
// record. Built-in methods are native function objects without prototype;
// class constructors derive from GASCFunctionObject and make their instances
// in CreateNewObject.
#pragma once

#include "Gmv/Script/GASObject.h"

class GASFunctionObject : public GASObject
{
public:
    GASFunctionObject() : GASObject(static_cast<const GASStringContext*>(nullptr)) {}
    explicit GASFunctionObject(const GASStringContext* sc) : GASObject(sc) {}

    int GetObjectType() const override { return ObjectType_Function; }
    GASFunctionRef ToFunction() override { return GASFunctionRef(this); }

    // The environment the function runs in; a character found for it is
    // handed out with a reference in heldCharacter.
    virtual GASEnvironment* GetEnvironment(const GASFnCall& call, GPtr<GMvASCharacter>* heldCharacter);
    virtual void Invoke(const GASFnCall& call, GASLocalFrame* localFrame, const char* methodName) = 0;
    virtual bool IsNull() const { return false; }
    virtual bool IsEqual(const GASFunctionObject* other) const { return other == this; }
    virtual bool IsCFunction() const { return false; }
    virtual bool IsAsFunction() const { return false; }
    // The instance that `new` on this function starts from (null: none).
    virtual GASObject* CreateNewObject(GASEnvironment* env) { return nullptr; }
    // Declared parameters; -1 for native functions.
    virtual int GetArgCount() const { return -1; }
    // A script function whose call takes the lean path (GASAsFunctionObject::InvokeLean).
    bool IsLeanScriptCall() const { return LeanScriptCall; }

protected:
    bool LeanScriptCall = false;
};

class GASCFunctionObject : public GASFunctionObject
{
public:
    // An empty function: calling it does nothing.
    GASCFunctionObject() : pFunction(nullptr) {}
    // No members, no prototype.
    explicit GASCFunctionObject(GASCFunctionPtr function) : pFunction(function) {}
    // A built-in method: a "__proto__" placeholder member and no prototype.
    GASCFunctionObject(const GASStringContext* sc, GASCFunctionPtr function);

    void Invoke(const GASFnCall& call, GASLocalFrame* localFrame, const char* methodName) override;
    bool IsNull() const override { return pFunction == nullptr; }
    bool IsEqual(const GASFunctionObject* other) const override;
    bool IsCFunction() const override { return true; }
    GASCFunctionPtr GetFunctionPtr() const { return pFunction; }

protected:
    GASCFunctionPtr pFunction;
};
