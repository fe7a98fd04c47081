// The object "super" names inside a method: member operations go to the
// prototype it stands for, calls made through it run on the real this, and
// calling it runs the superclass constructor.
#pragma once

#include "Gmv/Script/GASObject.h"

class GASSuperObject : public GASObject
{
public:
    GASSuperObject(const GASStringContext* sc, GASObject* superProto, GASObjectInterface* realThis,
                   const GASFunctionRef& constructor);
    ~GASSuperObject() override;

    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool FindMember(const GASStringContext* sc, const GASString& name, GASMember* out) override;
    bool DeleteMember(const GASStringContext* sc, const GASString& name) override;
    bool SetMemberFlags(const GASStringContext* sc, const GASString& name, UByte flags) override;
    void VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const override;
    bool HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes) override;
    bool SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value,
                      UByte flags = 0) override;
    bool GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out) override;
    GASFunctionRef GetConstructor(const GASStringContext* sc) override { return Constructor; }
    bool IsSuper() const override { return true; }

    GASObjectInterface* GetRealThis() const { return RealThis; }
    GASObject* GetSuperProto() const { return SuperProto; }
    // Moves the prototype to the object that holds a called method,
    // remembering the previous one.
    void SetSuperProto(const GASStringContext* sc, GASObject* proto);
    // Puts back the prototype a method call moved.
    void ResetAltProto();
    void ClearReferences() override;
    void VisitReferences(GASReferenceVisitor& visitor) const override;

private:
    GPtr<GASObject> SuperProto;
    GPtr<GASObject> SavedProto;
    GASObjectInterface* RealThis;  // counted through its owner
    GASFunctionRef Constructor;
    GASStringContext SC;
};
