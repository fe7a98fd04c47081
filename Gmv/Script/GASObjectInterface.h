// The one interface through which the machine reaches every script object
// and every scriptable character: members, the prototype link, and casts.
#pragma once

#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Script/GASFunctionRef.h"
#include "Gmv/Script/GASValue.h"

class GASObject;
class GMvASCharacter;
class GMvSprite;

// Member flags, stored in the member value's flags byte.
struct GASPropFlags
{
    enum
    {
        PropFlag_DontEnum = 0x01,
        PropFlag_DontDelete = 0x02,
        PropFlag_ReadOnly = 0x04
    };
};

// A member: the value's MemberFlags byte carries the GASPropFlags.
typedef GASValue GASMember;

class GASObjectInterface
{
public:
    enum ObjectType
    {
        ObjectType_None = 0,
        ObjectType_Character = 1,
        ObjectType_Sprite = 2,
        ObjectType_Button = 3,
        ObjectType_TextField = 4,
        ObjectType_Object = 6,
        ObjectType_Array = 7,
        ObjectType_String = 8,
        ObjectType_Number = 9,
        ObjectType_Boolean = 10,
        ObjectType_MovieClipObject = 11,
        ObjectType_ButtonObject = 12,
        ObjectType_TextFieldObject = 13,
        ObjectType_Matrix = 15,
        ObjectType_Point = 16,
        ObjectType_Rectangle = 17,
        ObjectType_ColorTransform = 18,
        ObjectType_Transform = 20,
        ObjectType_Color = 21,
        ObjectType_Key = 22,
        ObjectType_Function = 23,
        ObjectType_Stage = 24,
        ObjectType_MovieClipLoader = 25,
        ObjectType_BitmapData = 26,
        ObjectType_LoadVars = 27,
        ObjectType_TextFormat = 30,
        ObjectType_StyleSheet = 31,
        ObjectType_Date = 34,
        ObjectType_AsBroadcaster = 35
    };

    enum VisitMemberFlags
    {
        VisitMember_Prototypes = 0x01,
        VisitMember_ChildClips = 0x02,
        VisitMember_DontEnum = 0x04
    };

    class MemberVisitor
    {
    public:
        virtual ~MemberVisitor() {}
        virtual void Visit(const GASString& name, const GASValue& value, UByte flags) = 0;
    };

    GASObjectInterface() : Proto(nullptr) {}
    virtual ~GASObjectInterface();
    GASObjectInterface(const GASObjectInterface&) = delete;
    GASObjectInterface& operator=(const GASObjectInterface&) = delete;

    virtual const char* GetTextValue(GASEnvironment* env) const { return nullptr; }
    virtual int GetObjectType() const { return ObjectType_None; }
    virtual bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) = 0;
    virtual bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) = 0;
    virtual bool FindMember(const GASStringContext* sc, const GASString& name, GASMember* out) = 0;
    virtual bool DeleteMember(const GASStringContext* sc, const GASString& name) = 0;
    virtual bool SetMemberFlags(const GASStringContext* sc, const GASString& name, UByte flags) = 0;
    virtual void VisitMembers(const GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags) const = 0;
    virtual bool HasMember(const GASStringContext* sc, const GASString& name, bool includePrototypes) = 0;
    virtual bool SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value, UByte flags = 0) = 0;
    virtual bool GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out) = 0;
    virtual GASFunctionRef ToFunction() { return GASFunctionRef(); }
    virtual void Set__proto__(const GASStringContext* sc, GASObject* proto) = 0;
    virtual GASFunctionRef GetConstructor(const GASStringContext* sc);
    virtual bool IsSuper() const { return false; }
    virtual bool IsBuiltinPrototype() const { return false; }
    virtual void AddInterface(const GASStringContext* sc, int index, GASFunctionObject* ctor) {}
    virtual bool InstanceOf(GASEnvironment* env, const GASObject* proto, bool includeInterfaces = true) const { return false; }
    virtual bool Watch(const GASStringContext* sc, const GASString& name, const GASFunctionRef& callback,
                       const GASValue& userData) { return false; }
    virtual bool Unwatch(const GASStringContext* sc, const GASString& name) { return false; }
    // The counted object behind the interface (the object, or the character).
    virtual GRefCountBaseImpl* GetRefCountBase() = 0;

    bool IsASCharacter() const { int t = GetObjectType(); return t >= 2 && t <= 5; }
    bool IsASObject() const { int t = GetObjectType(); return t >= 6 && t <= 34; }
    bool IsFunction() const { return GetObjectType() == ObjectType_Function; }
    GASObject* ToASObject();
    const GASObject* ToASObject() const;
    // Every interface that is no character is a GASObject.
    GASObject* ToGASObject();
    GMvASCharacter* ToASCharacter();
    GMvSprite* ToSprite();

    GASObject* Get__proto__() const { return Proto; }
    // The first object of the chain (this one included) that has the name as
    // its own member.
    GASObject* FindOwner(const GASStringContext* sc, const GASString& name);

    // Prototype chains are cut at this depth (a chain that loops through
    // characters cannot be refused when it is made).
    enum { MaxProtoDepth = 256 };

protected:
    GASObject* Proto;  // owned reference
};

// Holds a reference to an object or character for a scope.
class GASObjectHold
{
public:
    explicit GASObjectHold(GASObjectInterface* object) : pOwner(object ? object->GetRefCountBase() : nullptr)
    {
        if (pOwner)
            pOwner->AddRef();
    }
    ~GASObjectHold()
    {
        if (pOwner)
            pOwner->Release();
    }
    GASObjectHold(const GASObjectHold&) = delete;
    GASObjectHold& operator=(const GASObjectHold&) = delete;

private:
    GRefCountBaseImpl* pOwner;
};
