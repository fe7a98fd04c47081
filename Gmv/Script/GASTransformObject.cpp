/*
 * The script Transform class: a Transform holds a counted handle to a character and a weak pointer
 * to the movie root, and looks the character up again on every access through ResolveTarget. Reads
 * of matrix, colorTransform and pixelBounds refill one cached Matrix, ColorTransform or Rectangle
 * that the constructor made, and hand back that same object each time. The concatenated forms
 * build a new object on each read. Writes of matrix and colorTransform copy the given object into
 * the character; other names fall through to the plain object store. The prototype registers the
 * five names as undefined placeholders with delete and write flags.
 */
#include "Gmv/Script/GASTransformObject.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASColorTransformObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASMatrixObject.h"

#include <cmath>
#include <cstring>

namespace {

// This is an exact, byte-by-byte comparison, so the special member names match only in exactly
// this case.
bool IsName(const GASString& name, const char* text) { return std::strcmp(name.ToCStr(), text) == 0; }

// Gives true only when every element is finite; a NaN or an infinity anywhere rejects the matrix.
bool IsFinite(const GMatrix2D& m)
{
    for (const auto& row : m.M)
        for (float e : row)
            if (!std::isfinite(e))
                return false;
    return true;
}

GPtr<GASObject> NewGeomObject(GASEnvironment* env, GASBuiltinType className)
{
    // The geometry objects are built through the constructors of the flash.geom package, with no
    // arguments, rather than allocated directly.
    GASObject* package = env->GetGC()->GetPackage(env->GetSC(), "flash.geom");
    return env->OperatorNew(package, env->GetBuiltin(className), 0);
}

// Pixels from twips, rounded half up and cut toward zero as a 32-bit float;
// bounds past what an int holds (a clip scaled by 1e15 %) are held to it.
double WholePixels(float twips) { return double(GSaturate<SInt32>(float(twips / 20.0f + 0.5f))); }

void TransformCtor(const GASFnCall& fn)
{
    // With no argument, or an argument that names no character, the function returns without
    // setting a result.
    if (fn.NArgs == 0)
        return;
    GMvASCharacter* target = fn.Env->FindTargetByValue(fn.Arg(0));
    if (!target)
        return;
    GPtr<GASTransformObject> obj;
    // When the call runs as a constructor on a fresh Transform, the object made by CreateNewObject
    // is reused. When it is called as a plain function, or with the prototype itself as this, a
    // new object is made and returned.
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_Transform) && !fn.ThisPtr->IsBuiltinPrototype())
        obj = static_cast<GASTransformObject*>(fn.ThisPtr->ToGASObject());
    else
        obj = GPtr<GASTransformObject>::Adopt(new GASTransformObject(fn.Env, nullptr));
    // SetTarget replaces any earlier handle, so a reused object takes on the new character.
    obj->SetTarget(target);
    fn.Result->SetObject(obj);
}

}  // namespace

GASTransformObject::GASTransformObject(GASEnvironment* env, GMvASCharacter* target) : GASObject(env->GetSC())
{
    SetTarget(target);
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Transform));
    // The three cached objects are made once here and refilled on each read. An object built with
    // only a string context leaves them null, and its getters then answer undefined.
    MatrixObject = NewGeomObject(env, GASBuiltin_Matrix);
    ColorTransformObject = NewGeomObject(env, GASBuiltin_ColorTransform);
    PixelBoundsObject = NewGeomObject(env, GASBuiltin_Rectangle);
}

GASTransformObject::~GASTransformObject()
{
    // Only the handle is counted by hand; the weak root and the GPtr members let go on their own.
    if (pTargetHandle)
        pTargetHandle->Release();
}

void GASTransformObject::ClearReferences()
{
    // Only the cached geometry objects are dropped here; the character handle is kept until
    // destruction.
    MatrixObject = nullptr;
    ColorTransformObject = nullptr;
    PixelBoundsObject = nullptr;
    GASObject::ClearReferences();
}

void GASTransformObject::SetTarget(GMvASCharacter* target)
{
    // The new handle is counted before the old one is released. Passing the current target again
    // therefore never lets its count touch zero in between.
    GMvCharacterHandle* handle = target ? target->GetCharacterHandle() : nullptr;
    if (handle)
        handle->AddRef();
    if (pTargetHandle)
        pTargetHandle->Release();
    pTargetHandle = handle;
    // A null target clears both the handle and the root, so ResolveTarget then answers null.
    MovieRoot = target ? target->GetMovieRoot() : nullptr;
}

GMvASCharacter* GASTransformObject::ResolveTarget()
{
    // The root is pinned for the duration of the lookup. Once the movie is gone, the weak pointer
    // gives null and every getter reads undefined.
    GPtr<GMvMovieRoot> root = MovieRoot.GetPtr();
    if (!root || !pTargetHandle)
        return nullptr;
    return pTargetHandle->ResolveCharacter(root);
}

bool GASTransformObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    // The prototype answers with its placeholders.
    if (IsBuiltinPrototype())
        return GASObject::GetMember(env, name, out);
    if (IsName(name, "pixelBounds")) {
        GMvASCharacter* ch = ResolveTarget();
        if (!ch || !PixelBoundsObject) {
            out->SetUndefined();
            return false;
        }
        // The bounds are taken under the character's own matrix, so they come out in its parent's
        // space, in twips.
        GRectF b = ch->GetBounds(ch->GetMatrix());
        // Stored raw, as the Rectangle writes its edges: no watch point runs
        // and no flag a script set holds the old value.
        GASObject* r = PixelBoundsObject;
        const GASStringContext* sc = env->GetSC();
        // Width and height are differenced in twips before rounding. For example, Left 10 and
        // Right 65 give 55 / 20 + 0.5 = 3.25, cut to 3. Left -50 gives -2.5 + 0.5 = -2.
        r->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_x), GASValue(WholePixels(b.Left)), 0);
        r->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_y), GASValue(WholePixels(b.Top)), 0);
        r->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_width), GASValue(WholePixels(b.Right - b.Left)), 0);
        r->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_height), GASValue(WholePixels(b.Bottom - b.Top)), 0);
        out->SetObject(r);
        return true;
    }
    if (IsName(name, "colorTransform")) {
        GMvASCharacter* ch = ResolveTarget();
        // The type check guards the static_cast below, because the cached slot holds whatever
        // OperatorNew produced.
        if (!ch || !ColorTransformObject ||
            ColorTransformObject->GetObjectType() != ObjectType_ColorTransform) {
            out->SetUndefined();
            return false;
        }
        // The colour transform is copied in again on every read. Edits a script makes to the
        // returned object reach the character only when the object is assigned back.
        static_cast<GASColorTransformObject*>(ColorTransformObject.GetPtr())->Cxform = ch->GetCxform();
        out->SetObject(ColorTransformObject);
        return true;
    }
    if (IsName(name, "matrix")) {
        GMvASCharacter* ch = ResolveTarget();
        if (!ch || !MatrixObject || MatrixObject->GetObjectType() != ObjectType_Matrix) {
            out->SetUndefined();
            return false;
        }
        static_cast<GASMatrixObject*>(MatrixObject.GetPtr())->SetMatrixTwips(env, ch->GetMatrix());
        out->SetObject(MatrixObject);
        return true;
    }
    // The concatenated forms compose as the display list draws: the
    // character's own transform first, then each parent's.
    if (IsName(name, "concatenatedColorTransform")) {
        GMvASCharacter* ch = ResolveTarget();
        // A new object is made on every read. When there is no character it keeps its default
        // transform, and the member is still reported as found.
        GPtr<GASColorTransformObject> cx = GPtr<GASColorTransformObject>::Adopt(new GASColorTransformObject(env));
        if (ch)
            cx->Cxform = ch->GetWorldCxform();
        out->SetObject(cx);
        return true;
    }
    if (IsName(name, "concatenatedMatrix")) {
        GMvASCharacter* ch = ResolveTarget();
        GPtr<GASMatrixObject> m = GPtr<GASMatrixObject>::Adopt(new GASMatrixObject(env));
        if (ch)
            m->SetMatrixTwips(env, ch->GetWorldMatrix());
        out->SetObject(m);
        return true;
    }
    return GASObject::GetMember(env, name, out);
}

bool GASTransformObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    // A write to pixelBounds is swallowed and reported as done, so the property cannot be changed.
    if (IsName(name, "pixelBounds"))
        return true;
    if (IsName(name, "colorTransform")) {
        GMvASCharacter* ch = ResolveTarget();
        GASObject* obj = value.ToObject(env);
        // A value that is not a ColorTransform, or a character that no longer resolves, is
        // ignored. The write is still reported as done, so nothing reaches the ordinary member
        // store.
        if (ch && obj && obj->GetObjectType() == ObjectType_ColorTransform) {
            ch->SetCxform(static_cast<GASColorTransformObject*>(obj)->Cxform);
            ch->SetAcceptAnimMoves(false);
        }
        return true;
    }
    if (IsName(name, "matrix")) {
        GMvASCharacter* ch = ResolveTarget();
        GASObject* obj = value.ToObject(env);
        GMatrix2D m;
        // GetMatrixTwips runs only for a Matrix object; otherwise m stays default-built and the
        // check below rejects the write anyway.
        if (obj && obj->GetObjectType() == ObjectType_Matrix)
            m = GASMatrixObject::GetMatrixTwips(env, obj);
        // A matrix with an element that is not a finite float is not
        // drawable; a finite translation past the twips is held to them.
        if (ch && obj && obj->GetObjectType() == ObjectType_Matrix && IsFinite(m)) {
            ch->SetMatrix(m);
            // The script geometry (_x, _rotation, ...) starts again from here.
            if (ch->HasGeomData())
                ch->SetGeomData(GMvASCharacter::GeomData(m));
            // These calls run only after both the matrix and any script geometry hold the new
            // value.
            ch->SetAcceptAnimMoves(false);
            ch->SetDirtyFlag();
        }
        return true;
    }
    // Every name other than the three special ones is stored as an ordinary member.
    return GASObject::SetMember(env, name, value, flags);
}

GASTransformProto::GASTransformProto(const GASStringContext* sc, GASObject* prototype,
                                     const GASFunctionRef& constructor)
    : GASPrototype<GASTransformObject>(sc, prototype, constructor)
{
    // readOnly includes DontDelete. The concatenated forms become read-only, while the other three
    // are only protected from deletion. All five start undefined, and instances answer them
    // through GetMember.
    const UByte dontDelete = GASPropFlags::PropFlag_DontDelete;
    const UByte readOnly = GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly;
    SetMemberRaw(sc, sc->CreateConstString("matrix"), GASValue(), dontDelete);
    SetMemberRaw(sc, sc->CreateConstString("concatenatedMatrix"), GASValue(), readOnly);
    SetMemberRaw(sc, sc->CreateConstString("colorTransform"), GASValue(), dontDelete);
    SetMemberRaw(sc, sc->CreateConstString("concatenatedColorTransform"), GASValue(), readOnly);
    SetMemberRaw(sc, sc->CreateConstString("pixelBounds"), GASValue(), dontDelete);
}

GASTransformCtorFunction::GASTransformCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, TransformCtor)
{
}

GASFunctionRef GAS_RegisterTransformClass(GASGlobalContext* gc)
{
    // This temporary string context is used only to find the flash.geom package, into which the
    // class is registered.
    GASStringContext sc(gc, 8);
    return gc->RegisterBuiltinClass<GASTransformCtorFunction, GASTransformProto>(GASBuiltin_Transform,
                                                                                gc->GetPackage(&sc, "flash.geom"));
}
