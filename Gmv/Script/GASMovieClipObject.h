// The MovieClip class pieces the global context makes: the ActionScript
// object a sprite keeps its script members in (object type 11), the
// MovieClip prototype and the MovieClip constructor. The prototype's
// methods belong to the movie-clip part of the player, which installs
// them through SetMethodsInstaller.
#pragma once

#include "Gmv/Script/GASPrototype.h"

class GMvSprite;

class GASMovieClipObject : public GASObject
{
public:
    // A prototype object (no sprite).
    explicit GASMovieClipObject(const GASStringContext* sc) : GASObject(sc) {}
    // The object of a sprite; its prototype is the MovieClip prototype.
    GASMovieClipObject(GASEnvironment* env, GMvSprite* sprite);

    int GetObjectType() const override { return ObjectType_MovieClipObject; }
    GMvASCharacter* GetASCharacter() override;
    // A new button handler (onPress, onRelease, onReleaseOutside, onRollOver,
    // onRollOut, onDragOver, onDragOut) is noted, except on a level movie;
    // rendererString and rendererFloat also go to the sprite's renderer data.
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
    bool SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value,
                      UByte flags = 0) override;
    // SetMember's common case alone, for the own member slot of name (as
    // FindOwnMemberSlot gives it): replaces its value when it is no
    // getter/setter and not read-only, the object has no watch points and
    // the name is neither special ("__") nor passed to the renderer. False,
    // storing nothing, in every other case.
    bool StoreInOwnSlot(GASMember* slot, const GASString& name, const GASValue& value)
    {
        return StoreInOwnSlot(slot, name.ToCStr(), value);
    }
    // The same by the name's text.
    bool StoreInOwnSlot(GASMember* slot, const char* name, const GASValue& value)
    {
        if (HasWatchpoints() || value.GetType() == GASValue::PROPERTY || slot->GetType() == GASValue::PROPERTY ||
            (slot->GetMemberFlags() & GASPropFlags::PropFlag_ReadOnly) || MayBeSpecialMember(name) ||
            MayBeRendererMember(name))
            return false;
        // An existing member: no handler to note, the table keeps its layout.
        *slot = value;
        return true;
    }
    bool DeleteMember(const GASStringContext* sc, const GASString& name) override;
    // A prototype that is no MovieClip object is searched for button handlers.
    void Set__proto__(const GASStringContext* sc, GASObject* proto) override;
    // Own button handlers, or ones the clip has otherwise: from its place
    // tag's clip events, a class prototype, or the clip it was copied from.
    bool HasButtonHandlers() const { return OwnHandlerBits != 0 || InheritedHandlers; }
    void SetHasButtonHandlers(bool on) { InheritedHandlers = on; }
    // The bit of a button handler name (0 for any other name).
    static UByte GetHandlerBit(const GASStringContext* sc, const GASString& name);

private:
    // "rendererString" and "rendererFloat" begin so in every letter case (a
    // byte above ASCII may lower-case to anything).
    static bool MayBeRendererMember(const char* name)
    {
        const unsigned char first = static_cast<unsigned char>(name[0]);
        return (first | 0x20) == 'r' || first >= 0x80;
    }
    // "__proto__" and "__resolve" in every letter case begin so.
    static bool MayBeSpecialMember(const char* name) { return name[0] == '_' && name[1] == '_'; }
    void PassRendererMember(GASEnvironment* env, const GASString& name, const GASValue& value);
    void NoteHandler(const GASStringContext* sc, const GASString& name);
    GWeakPtr<GMvSprite> Sprite;
    UByte OwnHandlerBits = 0;
    bool InheritedHandlers = false;
};

class GASMovieClipProto : public GASPrototype<GASMovieClipObject>
{
public:
    typedef void (*MethodsInstaller)(GASMovieClipProto* proto, const GASStringContext* sc);

    GASMovieClipProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
    // The seam of the movie-clip part: its installer adds the methods.
    static void SetMethodsInstaller(MethodsInstaller installer);
};

class GASMovieClipCtorFunction : public GASCFunctionObject
{
public:
    explicit GASMovieClipCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override;
};
