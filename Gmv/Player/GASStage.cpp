/*
 * Implements the Stage class. Its class object is a broadcaster whose width, height, scaleMode and
 * align are computed live from the movie root, on both ordinary and raw member access, while other
 * names fall through to stored members. With extensions on it also yields visibleRect, safeRect
 * and originalRect as Rectangle objects. Switching the scale mode into noScale, or a call to
 * OnResizeAction, broadcasts onResize to Stage listeners.
 */
#include "Gmv/Player/GASStage.h"

#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvStream.h"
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

// ScaleModeNames is indexed by the root's scale mode, and AlignNames by the values AlignFromText
// returns.
const char* const ScaleModeNames[4] = {"noScale", "showAll", "exactFit", "noBorder"};
const char* const AlignNames[9] = {"", "T", "B", "L", "R", "LT", "TR", "LB", "RB"};

// Member names follow the string context's case rule, while scale-mode values are always matched
// without case.
bool NameIs(const GASStringContext* sc, const GASString& name, const char* text)
{
    return sc->IsCaseSensitive() ? std::strcmp(name.ToCStr(), text) == 0 : strcasecmp(name.ToCStr(), text) == 0;
}

// A side of the visible frame in pixels: the twips are subtracted first, so
// a fractional edge cannot cost a pixel.
SInt32 PixelSpan(float lowTwips, float highTwips) { return SInt32(GMvStream::TwipsToPixels(highTwips - lowTwips)); }

// Reads at most two characters, without case, in either order. For example "tl" and "LT" both give
// 5, shown as "LT", and "br" gives 8, "RB". An empty string gives 0 without reading past its
// terminator.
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

// A new flash.geom.Rectangle made as "new" makes it (a class a script put
// there is used), its four members stored as numbers.
bool SetRectangle(GASEnvironment* env, const GRectF& pixels, GASValue* out)
{
    const GASStringContext* sc = env->GetSC();
    GASObject* package = env->GetGC()->GetPackage(sc, "flash.geom");
    // Returns false when the package or the class is missing, leaving the caller to fall back.
    GPtr<GASObject> rect = package ? env->OperatorNew(package, env->GetBuiltin(GASBuiltin_Rectangle), 0) : nullptr;
    if (!rect)
        return false;
    rect->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_x), GASValue(double(pixels.Left)), 0);
    rect->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_y), GASValue(double(pixels.Top)), 0);
    // Width and height are derived from the edges, so a rectangle of Left 10 and Right 110 stores
    // width 100.
    rect->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_width), GASValue(double(pixels.Right - pixels.Left)), 0);
    rect->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_height), GASValue(double(pixels.Bottom - pixels.Top)), 0);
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
    // The broadcaster setup supplies addListener, removeListener and broadcastMessage on the class
    // object itself.
    GASAsBroadcaster::Initialize(sc, this);
    // Stored past the raw override: the placeholders only hold the names.
    for (const char* name : {"width", "height", "scaleMode", "align"})
        GASCFunctionObject::SetMemberRaw(sc, sc->CreateConstString(name), GASValue::Unset(), 0);
    GASCFunctionObject::SetMemberRaw(sc, sc->CreateConstString("showMenu"), GASValue(true), 0);
}

GASObject* GASStageCtorFunction::CreateNewObject(GASEnvironment* env) { return new GASStageObject(env->GetSC()); }

// Returns false for names it does not compute, which sends the caller to the stored members.
bool GASStageCtorFunction::ReadView(GASEnvironment* env, const GASStringContext* sc, const GASString& name,
                                    GASValue* out)
{
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (!root)
        return false;
    if (NameIs(sc, name, "width") || NameIs(sc, name, "height")) {
        const GRectF& twips = root->GetVisibleFrameRectTwips();
        out->SetInt(NameIs(sc, name, "width") ? PixelSpan(twips.Left, twips.Right) : PixelSpan(twips.Top, twips.Bottom));
        return true;
    }
    if (NameIs(sc, name, "scaleMode")) {
        const int mode = root->GetViewScaleMode();
        // An out-of-range scale mode reads as "showAll", and an out-of-range alignment reads as
        // "".
        out->SetString(sc->CreateConstString(ScaleModeNames[mode >= 0 && mode < 4 ? mode : 1]));
        return true;
    }
    if (NameIs(sc, name, "align")) {
        const int align = root->GetViewAlignment();
        out->SetString(sc->CreateConstString(AlignNames[align >= 0 && align < 9 ? align : 0]));
        return true;
    }
    // The rectangle names exist only with extensions on.
    if (!env->GetGC()->AreExtensionsEnabled())
        return false;
    const GRectF visible = root->GetVisibleFrameRect();
    if (NameIs(sc, name, "visibleRect"))
        return SetRectangle(env, visible, out);
    if (NameIs(sc, name, "safeRect")) {
        const GRectF& safe = root->GetSafeRect();
        // An empty or inverted safe rectangle reads as the visible one.
        const bool empty = safe.Right <= safe.Left || safe.Bottom <= safe.Top;
        return SetRectangle(env, empty ? visible : safe, out);
    }
    // The movie's frame rectangle is kept in pixels.
    if (NameIs(sc, name, "originalRect") && root->GetMovieDef())
        return SetRectangle(env, root->GetMovieDef()->GetFrameRect(), out);
    return false;
}

bool GASStageCtorFunction::WriteView(GASEnvironment* env, const GASStringContext* sc, const GASString& name,
                                     const GASValue& value)
{
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (!root)
        return false;
    if (NameIs(sc, name, "width") || NameIs(sc, name, "height"))
        return true;  // read-only: dropped without a word
    if (NameIs(sc, name, "scaleMode")) {
        const GASString text = value.ToString(env);
        int mode = 1;
        // Any text other than noScale, exactFit or noBorder, including showAll, selects mode 1.
        // For example "NOSCALE" gives 0.
        for (int m : {0, 2, 3})
            if (strcasecmp(text.ToCStr(), ScaleModeNames[m]) == 0)
                mode = m;
        const int previous = root->GetViewScaleMode();
        root->SetViewScaleMode(mode);
        // onResize is sent only when the mode changes into noScale, and not on leaving it.
        if (mode != previous && mode == 0)
            NotifyOnResize(env, this);
        return true;
    }
    if (NameIs(sc, name, "align")) {
        // The alignment is stored as the code AlignFromText derives, so reading it back yields the
        // canonical name.
        root->SetViewAlignment(AlignFromText(value.ToString(env).ToCStr()));
        return true;
    }
    return false;
}

// Raw reads and writes (a with-block, enumeration, addProperty) follow the
// same rules; their conversions run in level 0's environment.
GASEnvironment* GASStageCtorFunction::RawEnvironment(const GASStringContext* sc)
{
    // Null without a global context or root; ReadView and WriteView then return false and raw
    // access sees only stored members.
    GMvMovieRoot* root = sc && sc->GetGC() ? sc->GetGC()->GetMovieRoot() : nullptr;
    return root ? root->GetLevel0Environment() : nullptr;
}

bool GASStageCtorFunction::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    // The fallback read is raw, so the stored values are returned as they are.
    return ReadView(env, env->GetSC(), name, out) || GASCFunctionObject::GetMemberRaw(env->GetSC(), name, out);
}

bool GASStageCtorFunction::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    return WriteView(env, env->GetSC(), name, value) || GASCFunctionObject::SetMember(env, name, value, flags);
}

bool GASStageCtorFunction::GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out)
{
    return ReadView(RawEnvironment(sc), sc, name, out) || GASCFunctionObject::GetMemberRaw(sc, name, out);
}

bool GASStageCtorFunction::SetMemberRaw(const GASStringContext* sc, const GASString& name, const GASValue& value,
                                        UByte flags)
{
    return WriteView(RawEnvironment(sc), sc, name, value) || GASCFunctionObject::SetMemberRaw(sc, name, value, flags);
}

void GASStageCtorFunction::NotifyOnResize(GASEnvironment* env, GASObjectInterface* stage)
{
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (!root)
        return;
    const GASString onResize = env->CreateConstString("onResize");
    // With extensions the listeners get the visible Rectangle, or undefined if it cannot be built,
    // as their one argument, which is dropped after the broadcast. Without extensions they get no
    // arguments.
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
