/*
 * Implements the BitmapData script object: a GASObject holding one counted image resource, whose
 * width and height are read live from the image's info while writes to those names are ignored.
 * The constructor's loadBitmap member hands a name to LoadBitmap. LoadBitmap either loads a host
 * image URL through the movie root's image loader and log, or looks up an exported resource of the
 * target's movie whose type code falls in 0x100 to 0x1FF. SetImage swaps the counted reference and
 * publishes a read-only "rectangle" member, a flash.geom Rectangle at 0,0 sized to the image.
 * Registration places the class in the flash.display package.
 */
#include "Gmv/Script/GASBitmapData.h"

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <cctype>
#include <cstring>

namespace {

// True only for exactly "width" or "height". It points *which at the name's own text so callers
// can tell the two apart by the first character, and leaves *which untouched on false.
bool IsSizeName(const GASString& name, const char** which)
{
    const char* text = name.ToCStr();
    if (std::strcmp(text, "width") == 0 || std::strcmp(text, "height") == 0) {
        *which = text;
        return true;
    }
    return false;
}

void BitmapDataCall(const GASFnCall& fn)
{
    // Calling BitmapData as a function gives a fresh object with no image, so its width and height
    // fall through to the Unset placeholders.
    fn.Result->SetObject(GPtr<GASObject>::Adopt(new GASBitmapData(fn.Env)));
}

void BitmapDataLoadBitmap(const GASFnCall& fn)
{
    // Null is the answer both when there is no argument and when LoadBitmap resolves nothing.
    fn.Result->SetNull();
    if (fn.NArgs == 0)
        return;
    // The argument goes through ToString, so a number or other value is used as a name too.
    GASString name = fn.Arg(0).ToString(fn.Env);
    if (GPtr<GASBitmapData> bitmap = GASBitmapData::LoadBitmap(fn.Env, GString(name.ToCStr(), name.GetSize())))
        fn.Result->SetObject(bitmap);
}

}  // namespace

GASBitmapData::GASBitmapData(GASEnvironment* env) : GASObject(env->GetSC())
{
    const GASStringContext* sc = env->GetSC();
    Set__proto__(sc, env->GetPrototype(GASBuiltin_BitmapData));
    // Read-only Unset slots reserve both names; while an image is set, GetMember answers them from
    // the image instead.
    SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_width), GASValue::Unset(), GASPropFlags::PropFlag_ReadOnly);
    SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_height), GASValue::Unset(), GASPropFlags::PropFlag_ReadOnly);
}

GASBitmapData::~GASBitmapData()
{
    // Gives back the one reference SetImage took.
    if (pImage)
        pImage->Release();
}

bool GASBitmapData::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    const char* which = nullptr;
    // Without an image the size names fall through to the stored placeholders.
    if (pImage && IsSizeName(name, &which)) {
        GImageInfoBase* info = pImage->GetImageInfo();
        // A missing image info reads as 0 for both sizes.
        UInt32 size = info ? (which[0] == 'w' ? info->GetWidth() : info->GetHeight()) : 0;
        out->SetNumber(double(size));
        return true;
    }
    return GASObject::GetMember(env, name, out);
}

bool GASBitmapData::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    const char* which = nullptr;
    // Writes to width or height are dropped but reported as success, with or without an image.
    if (IsSizeName(name, &which))
        return true;
    return GASObject::SetMember(env, name, value, flags);
}

void GASBitmapData::SetImage(GASEnvironment* env, GMvImageResource* image)
{
    // AddRef comes before Release so that setting the same image again never lets its count reach
    // zero in between.
    if (image)
        image->AddRef();
    if (pImage)
        pImage->Release();
    pImage = image;
    GImageInfoBase* info = image ? image->GetImageInfo() : nullptr;
    double w = info ? double(info->GetWidth()) : 0, h = info ? double(info->GetHeight()) : 0;
    // The Rectangle comes from the flash.geom package's constructor; if it cannot be made, rect is
    // null and "rectangle" holds null. A 64 by 32 image gives x=0, y=0, width=64, height=32, and a
    // null image gives a 0 by 0 rectangle.
    GASObject* package = env->GetGC()->GetPackage(env->GetSC(), "flash.geom");
    GPtr<GASObject> rect = env->OperatorNew(package, env->GetBuiltin(GASBuiltin_Rectangle), 0);
    if (rect) {
        rect->SetMember(env, env->GetBuiltin(GASBuiltin_x), GASValue(0));
        rect->SetMember(env, env->GetBuiltin(GASBuiltin_y), GASValue(0));
        rect->SetMember(env, env->GetBuiltin(GASBuiltin_width), GASValue(w));
        rect->SetMember(env, env->GetBuiltin(GASBuiltin_height), GASValue(h));
    }
    SetMemberRaw(env->GetSC(), env->CreateConstString("rectangle"), GASValue(rect.GetPtr()),
                 GASPropFlags::PropFlag_ReadOnly);
}

bool GASBitmapData::IsImageURL(const char* name) { return GMvMovieRoot::IsImageURL(name); }

GPtr<GASBitmapData> GASBitmapData::LoadBitmap(GASEnvironment* env, const GString& name)
{
    GMvASCharacter* target = env->GetTarget();
    // With no target or no resource movie the answer is null, even for an image URL, because this
    // test runs before the URL test.
    GPtr<GMvMovieDefImpl> def(target ? target->GetResourceMovieDef() : nullptr);
    if (!def)
        return nullptr;
    GPtr<GMvImageResource> image;
    if (IsImageURL(name.ToCStr())) {
        GMvMovieRoot* root = env->GetMovieRoot();
        GPtr<GMvLog> log;
        GPtr<GMvImageLoader> loader;
        if (root) {
            // GetStateAddRef hands back a counted reference that Adopt takes over, so it is
            // released at scope exit. Without a root, loader and log stay null and are passed as
            // null.
            log = GPtr<GMvLog>::Adopt(static_cast<GMvLog*>(root->GetStateAddRef(GMvState::State_Log)));
            loader = GPtr<GMvImageLoader>::Adopt(
                static_cast<GMvImageLoader*>(root->GetStateAddRef(GMvState::State_ImageLoader)));
        }
        GMvResource* res = GMvLoaderImpl::LoadUserImage(name.ToCStr(), loader, log);
        if (!res) {
            env->LogScriptWarning("GASBitmapData::LoadBitmap: LoadMovieImageCallback failed to load image \"%s\"\n",
                                  name.ToCStr());
            return nullptr;
        }
        // Adopt takes over the reference LoadUserImage returned.
        image = GPtr<GMvImageResource>::Adopt(static_cast<GMvImageResource*>(res));
    } else {
        GMvResourceBindData bound;
        if (!def->GetExportedResource(&bound, name))
            return nullptr;
        // The bind data's resource reference is adopted here, so it is released with res.
        GPtr<GMvResource> res = GPtr<GMvResource>::Adopt(bound.pResource);
        unsigned type = res ? res->GetResourceTypeCode() : 0;
        // Only type codes 0x100 through 0x1FF are taken as images; any other code, or a missing
        // resource (code 0), gives null.
        if (type < 0x100 || type > 0x1FF)
            return nullptr;
        // Assigning the raw pointer takes image's own reference, and res's reference is released
        // when res goes out of scope.
        image = static_cast<GMvImageResource*>(res.GetPtr());
    }
    GPtr<GASBitmapData> bitmap = GPtr<GASBitmapData>::Adopt(new GASBitmapData(env));
    bitmap->SetImage(env, image);
    return bitmap;
}

GASBitmapDataProto::GASBitmapDataProto(const GASStringContext* sc, GASObject* prototype,
                                       const GASFunctionRef& constructor)
    : GASPrototype<GASBitmapData>(sc, prototype, constructor)
{
    // The prototype's loadBitmap only returns undefined; the working loadBitmap is the
    // constructor's member.
    static const NameFunction methods[] = {{"loadBitmap", [](const GASFnCall& fn) { fn.Result->SetUndefined(); }},
                                           {nullptr, nullptr}};
    InitFunctionMembers(sc, methods);
}

GASBitmapDataCtorFunction::GASBitmapDataCtorFunction(const GASStringContext* sc)
    : GASCFunctionObject(sc, BitmapDataCall)
{
    // Hidden from enumeration, undeletable and read-only, so scripts cannot replace the
    // constructor's loadBitmap.
    SetMemberRaw(sc, sc->CreateConstString("loadBitmap"), GASValue(BitmapDataLoadBitmap),
                 GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                     GASPropFlags::PropFlag_ReadOnly);
}

GASFunctionRef GAS_RegisterBitmapDataClass(GASGlobalContext* gc)
{
    GASStringContext sc(gc, 8);
    return gc->RegisterBuiltinClass<GASBitmapDataCtorFunction, GASBitmapDataProto>(
        GASBuiltin_BitmapData, gc->GetPackage(&sc, "flash.display"));
}
