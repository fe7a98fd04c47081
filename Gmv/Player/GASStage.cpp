#include "Gmv/Player/GASStage.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASAsBroadcaster.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

void NullNative(const GASFnCall& fn) { fn.Result->SetNull(); }
void Placeholder(const GASFnCall& fn) { fn.Result->SetUndefined(); }

const char* const ScaleModeNames[4] = {"noScale", "showAll", "exactFit", "noBorder"};
const char* const AlignNames[9] = {"", "T", "B", "L", "R", "LT", "TR", "LB", "RB"};

bool NameIs(const GASEnvironment* env, const GASString& name, const char* text)
{
    return env->IsCaseSensitive() ? std::strcmp(name.ToCStr(), text) == 0 : strcasecmp(name.ToCStr(), text) == 0;
}

int AlignFromText(const char* text)
{
    const char a = char(std::toupper(static_cast<unsigned char>(text[0])));
    const char b = a ? char(std::toupper(static_cast<unsigned char>(text[1]))) : 0;
    switch (a) {
    case 'T': return b == 'L' ? 5 : b == 'R' ? 6 : 1;
    case 'L': return b == 'T' ? 5 : b == 'B' ? 7 : 3;
    case 'R': return b == 'T' ? 6 : b == 'B' ? 8 : 4;
    case 'B': return b == 'L' ? 7 : b == 'R' ? 8 : 2;
    default: return 0;
    }
}

bool SetRectangle(GASEnvironment* env, const GRectF& pixels, GASValue* out)
{
    GPtr<GASObject> rect = GAS_NewRectangle(env, pixels);
    if (!rect)
        return false;
    out->SetObject(rect);
    return true;
}

}  // namespace

GASStageProto::GASStageProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASStageObject>(sc, prototype, constructor)
{
    static const NameFunction methods[] = {{"addListener", Placeholder}, {"removeListener", Placeholder},
                                           {"broadcastMessage", Placeholder}, {nullptr, nullptr}};
    InitFunctionMembers(sc, methods);
}

GASStageCtorFunction::GASStageCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, NullNative)
{
    GASAsBroadcaster::Initialize(sc, this);
    for (const char* name : {"width", "height", "scaleMode", "align"})
        SetMemberRaw(sc, sc->CreateConstString(name), GASValue::Unset(), 0);
    SetMemberRaw(sc, sc->CreateConstString("showMenu"), GASValue(true), 0);
}

GASObject* GASStageCtorFunction::CreateNewObject(GASEnvironment* env) { return new GASStageObject(env->GetSC()); }

bool GASStageCtorFunction::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (root) {
        const GRectF visible = root->GetVisibleFrameRect();
        if (NameIs(env, name, "width")) {
            out->SetInt(SInt32(visible.Right - visible.Left));
            return true;
        }
        if (NameIs(env, name, "height")) {
            out->SetInt(SInt32(visible.Bottom - visible.Top));
            return true;
        }
        if (NameIs(env, name, "scaleMode")) {
            const int mode = root->GetViewScaleMode();
            out->SetString(env->CreateConstString(ScaleModeNames[mode >= 0 && mode < 4 ? mode : 1]));
            return true;
        }
        if (NameIs(env, name, "align")) {
            const int align = root->GetViewAlignment();
            out->SetString(env->CreateConstString(AlignNames[align >= 0 && align < 9 ? align : 0]));
            return true;
        }
        if (env->GetGC()->AreExtensionsEnabled()) {
            if (NameIs(env, name, "visibleRect"))
                return SetRectangle(env, visible, out);
            if (NameIs(env, name, "safeRect")) {
                const GRectF& safe = root->GetSafeRect();
                const bool empty = safe.Right <= safe.Left || safe.Bottom <= safe.Top;
                return SetRectangle(env, empty ? visible : safe, out);
            }
            // The movie's frame rectangle is kept in pixels.
            if (NameIs(env, name, "originalRect") && root->GetMovieDef())
                return SetRectangle(env, root->GetMovieDef()->GetFrameRect(), out);
        }
    }
    return GASCFunctionObject::GetMember(env, name, out);
}

bool GASStageCtorFunction::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (root) {
        if (NameIs(env, name, "width") || NameIs(env, name, "height"))
            return true;  // read-only: dropped without a word
        if (NameIs(env, name, "scaleMode")) {
            const GASString text = value.ToString(env);
            int mode = 1;
            for (int m : {0, 2, 3})
                if (strcasecmp(text.ToCStr(), ScaleModeNames[m]) == 0)
                    mode = m;
            const int previous = root->GetViewScaleMode();
            root->SetViewScaleMode(mode);
            if (mode != previous && mode == 0)
                NotifyOnResize(env, this);
            return true;
        }
        if (NameIs(env, name, "align")) {
            root->SetViewAlignment(AlignFromText(value.ToString(env).ToCStr()));
            return true;
        }
    }
    return GASCFunctionObject::SetMember(env, name, value, flags);
}

void GASStageCtorFunction::NotifyOnResize(GASEnvironment* env, GASObjectInterface* stage)
{
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (!root)
        return;
    const GASString onResize = env->CreateConstString("onResize");
    if (env->GetGC()->AreExtensionsEnabled()) {
        GASValue rect;
        if (!SetRectangle(env, root->GetVisibleFrameRect(), &rect))
            rect.SetUndefined();
        env->Push(rect);
        GASAsBroadcaster::BroadcastMessage(env, stage, onResize, 1, env->GetTopIndex());
        env->Drop(1);
    } else {
        GASAsBroadcaster::BroadcastMessage(env, stage, onResize, 0, env->GetTopIndex());
    }
}

void GASStageCtorFunction::OnResizeAction(GMvASCharacter* level0, const GASValue*, unsigned)
{
    GASEnvironment* env = level0 ? level0->GetASEnvironment() : nullptr;
    if (!env)
        return;
    GASValue stage;
    // A movie that never named Stage still holds the lazy stub.
    if (!env->GetGC()->GetGlobal()->GetMemberRaw(env->GetSC(), env->GetBuiltin(GASBuiltin_Stage), &stage) ||
        (stage.GetType() != GASValue::FUNCTION && stage.GetType() != GASValue::OBJECT))
        return;
    if (GASObject* object = stage.ToObject(env))
        NotifyOnResize(env, object);
}

GASFunctionRef GAS_RegisterStageClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASStageCtorFunction, GASStageProto>(GASBuiltin_Stage);
}
