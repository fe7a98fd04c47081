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
