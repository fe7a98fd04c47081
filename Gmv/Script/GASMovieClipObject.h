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
    // rendererString and rendererFloat also go to the sprite's renderer data.
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
    bool SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value,
                      UByte flags = 0) override;
    // Set when clip actions or script give the clip button events.
    bool HasButtonHandlers() const { return ButtonHandlers; }
    void SetHasButtonHandlers(bool on) { ButtonHandlers = on; }

private:
    void PassRendererMember(GASEnvironment* env, const GASString& name, const GASValue& value);
    GWeakPtr<GMvSprite> Sprite;
    bool ButtonHandlers = false;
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
