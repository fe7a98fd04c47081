#include "Gmv/Script/GASMovieClipObject.h"

#include "Gmv/Player/GMvSprite.h"

namespace {
GASMovieClipProto::MethodsInstaller MethodsInstallerSeam = nullptr;

void MovieClipCtor(const GASFnCall& fn) { fn.Result->SetUndefined(); }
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
    GPtr<GMvSprite> sprite = Sprite.GetPtr();
    if (!sprite)
        return;
    if (!env)
        env = sprite->GetASEnvironment();
    const GASStringContext* sc = env->GetSC();
    if (sc->CompareConstString_CaseCheck(name, GASBuiltin_rendererString))
        sprite->SetRendererString(value.ToString(env));
    else if (sc->CompareConstString_CaseCheck(name, GASBuiltin_rendererFloat))
        sprite->SetRendererFloat(float(value.ToNumber(env)));
}

bool GASMovieClipObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    PassRendererMember(env, name, value);
    return GASObject::SetMember(env, name, value, flags);
}

bool GASMovieClipObject::SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value,
                                      UByte flags)
{
    PassRendererMember(nullptr, name, value);
    return GASObject::SetMemberRaw(sc, name, value, flags);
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

GASObject* GASMovieClipCtorFunction::CreateNewObject(GASEnvironment* env) { return new GASMovieClipObject(env, nullptr); }
