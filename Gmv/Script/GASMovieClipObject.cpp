/*
 * Backs the script MovieClip object with a sprite reference that may no longer yield a sprite. It
 * does two kinds of bookkeeping as members change. Renderer members assigned on the object are
 * passed on to the sprite. A bit mask records which of seven button-handler names the object holds
 * itself. Each member write or delete runs these checks before the base object acts, so they see
 * the members as they were before the change.
 */
#include "Gmv/Script/GASMovieClipObject.h"

#include "Gmv/Player/GMvSprite.h"

namespace {
// Set through SetMethodsInstaller and read only while a GASMovieClipProto is being built, so it
// must be set before that prototype exists.
GASMovieClipProto::MethodsInstaller MethodsInstallerSeam = nullptr;

// Scripts make clips with attachMovie and its kin; called on a MovieClip
// object (as a class's super constructor is), it answers that object.
void MovieClipCtor(const GASFnCall& fn)
{
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_MovieClipObject)
        fn.Result->SetObjectInterface(fn.ThisPtr);
    else
        fn.Result->SetUndefined();
}
}  // namespace

GASMovieClipObject::GASMovieClipObject(GASEnvironment* env, GMvSprite* sprite) : GASObject(env->GetSC()), Sprite(sprite)
{
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_MovieClip));
}

GMvASCharacter* GASMovieClipObject::GetASCharacter()
{
    GPtr<GMvSprite> sprite = Sprite.GetPtr();
    return sprite.Detach();
}

void GASMovieClipObject::PassRendererMember(GASEnvironment* env, const GASString& name, const GASValue& value)
{
    // A quick test on the name comes first, so ordinary members skip the sprite look-up.
    if (!MayBeRendererMember(name.ToCStr()))
        return;
    GPtr<GMvSprite> sprite = Sprite.GetPtr();
    if (!sprite)
        return;
    // SetMemberRaw passes no environment, so the sprite's own is used.
    if (!env)
        env = sprite->GetASEnvironment();
    const GASStringContext* sc = env->GetSC();
    if (sc->CompareConstString_CaseCheck(name, GASBuiltin_rendererString))
        sprite->SetRendererString(value.ToString(env));
    else if (sc->CompareConstString_CaseCheck(name, GASBuiltin_rendererFloat))
        sprite->SetRendererFloat(float(value.ToNumber(env)));
}

// Bit i stands for the i-th name from GASBuiltin_onPress on, so onPress gives 1 and the next name
// gives 2. Any other name gives 0.
UByte GASMovieClipObject::GetHandlerBit(const GASStringContext* sc, const GASString& name)
{
    // The seven handler names follow one another in the built-in strings.
    for (unsigned i = 0; i < 7; ++i)
        if (name == sc->GetBuiltin(GASBuiltinType(GASBuiltin_onPress + i)))
            return UByte(1u << i);
    return 0;
}

void GASMovieClipObject::NoteHandler(const GASStringContext* sc, const GASString& name)
{
    const char* text = name.ToCStr();
    if (name.GetSize() <= 2 || text[0] != 'o' || text[1] != 'n')
        return;
    // A level movie never acts as a button. A movie loaded into a clip that
    // locks its root does, though it is its own _root.
    GPtr<GMvSprite> sprite = Sprite.GetPtr();
    if (sprite && sprite->GetLevel() >= 0)
        return;
    GASMember existing;
    // A bit is set only when the member is new. This runs before the base class stores the value,
    // so assigning an existing member leaves the mask as it is.
    if (!GASObject::FindMember(sc, name, &existing))
        OwnHandlerBits |= GetHandlerBit(sc, name);
}

bool GASMovieClipObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    NoteHandler(env->GetSC(), name);
    PassRendererMember(env, name, value);
    return GASObject::SetMember(env, name, value, flags);
}

bool GASMovieClipObject::SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value,
                                      UByte flags)
{
    NoteHandler(sc, name);
    PassRendererMember(nullptr, name, value);
    return GASObject::SetMemberRaw(sc, name, value, flags);
}

bool GASMovieClipObject::DeleteMember(const GASStringContext* sc, const GASString& name)
{
    GASMember existing;
    // Cleared before the base deletion, while FindMember can still see the member. A name that is
    // not a handler clears nothing, since its bit is 0.
    if (GASObject::FindMember(sc, name, &existing))
        OwnHandlerBits &= UByte(~GetHandlerBit(sc, name));
    return GASObject::DeleteMember(sc, name);
}

namespace {
// Whether an object's own members hold a button handler name.
struct HandlerNameFinder : GASObjectInterface::MemberVisitor
{
    const GASStringContext* SC;
    bool Found = false;
    void Visit(const GASString& name, const GASValue&, UByte) override
    {
        Found = Found || GASMovieClipObject::GetHandlerBit(SC, name) != 0;
    }
};
}  // namespace

void GASMovieClipObject::Set__proto__(const GASStringContext* sc, GASObject* proto)
{
    GASObject::Set__proto__(sc, proto);
    // Prototypes of the MovieClip type are not scanned. The flag is only raised here, so a later
    // prototype without handlers leaves it set.
    if (!proto || proto->GetObjectType() == ObjectType_MovieClipObject)
        return;
    HandlerNameFinder finder;
    finder.SC = sc;
    proto->VisitMembers(sc, &finder, VisitMember_DontEnum);
    if (finder.Found)
        InheritedHandlers = true;
}

GASMovieClipProto::GASMovieClipProto(const GASStringContext* sc, GASObject* prototype,
                                     const GASFunctionRef& constructor)
    : GASPrototype<GASMovieClipObject>(sc, prototype, constructor)
{
    if (MethodsInstallerSeam)
        MethodsInstallerSeam(this, sc);
}

void GASMovieClipProto::SetMethodsInstaller(MethodsInstaller installer) { MethodsInstallerSeam = installer; }

GASMovieClipCtorFunction::GASMovieClipCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, MovieClipCtor)
{}

// Made without a sprite, so renderer members assigned on it reach no sprite.
GASObject* GASMovieClipCtorFunction::CreateNewObject(GASEnvironment* env) { return new GASMovieClipObject(env, nullptr); }
