// The image substitutions of TextField.prototype: setImageSubstitutions
// makes the layout show a BitmapData's image in place of every occurrence of
// a short string (at most 15 units once decoded as the field decodes its
// text), optionally registered under an id; updateImageSubstitution swaps or
// removes the image of an id. Both answer false. Every refused element logs
// a script warning naming the field and the element, and the other elements
// are still taken.
//
// Sizes given in pixels are limited to what a glyph can advance
// (GMvTextImageDesc::MaxScreenTwips); a number that is not a number takes
// its default, and an empty subString counts as not specified.
#include "Gmv/Player/Text/GASTextFieldMethods.h"

#include "Gmv/Kernel/GStd.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASBitmapData.h"

#include <algorithm>

namespace {

const unsigned kSubStringReadLimit = 19;

GASBitmapData* BitmapDataOf(GASEnvironment* env, const GASValue& v)
{
    GASObject* obj = v.IsObject() ? v.ToObject(env) : nullptr;
    return obj && obj->GetObjectType() == GASObjectInterface::ObjectType_BitmapData ? static_cast<GASBitmapData*>(obj)
                                                                                    : nullptr;
}

// A member of the element that is present and not undefined.
bool ElementMember(GASEnvironment* env, GASObject* element, const char* name, GASValue* out)
{
    return element->GetMember(env, env->CreateConstString(name), out) && !out->IsUndefined();
}

// An optional size in pixels, as twips within what a line can hold; the
// default (twips) when absent or not a number.
float TwipsMember(GASEnvironment* env, GASObject* element, const char* name, float defaultTwips, float lowest)
{
    GASValue v;
    if (!ElementMember(env, element, name, &v))
        return defaultTwips;
    const double px = v.ToNumber(env);
    if (!(px == px))
        return defaultTwips;
    const double limit = GMvTextImageDesc::MaxScreenTwips;
    return (float)std::min(limit, std::max((double)lowest, px * 20.0));
}

class SubstitutionReader
{
public:
    SubstitutionReader(const GASFnCall& fn, GMvEditTextCharacter* field) : Fn(fn), Field(field) {}

    void Add(const GASValue& value, int index)
    {
        GASEnvironment* env = Fn.Env;
        GASObject* element = value.IsObject() ? value.ToObject(env) : nullptr;
        if (!element)
            return;
        wchar16 text[kSubStringReadLimit + 1] = {};  // and the terminator
        GASValue v;
        UPInt length = 0;
        if (ElementMember(env, element, "subString", &v))
            length = ReadSubString(v, text);
        if (length == 0)
            return Warn(index, "subString should be specified");
        if (length > GMvTextDocView::ImageSubstitution::MaxLength)
            return Warn(index, "length of subString should not exceed 15 characters");
        GASValue imageValue;
        ElementMember(env, element, "image", &imageValue);
        GASBitmapData* bitmap = BitmapDataOf(env, imageValue);
        if (!bitmap)
            return Warn(index, "'image' is not specified or not a BitmapData");
        GMvImageResource* image = bitmap->GetImage();
        GImageInfoBase* info = image ? image->GetImageInfo() : nullptr;
        const float imageWidth = info ? info->GetWidth() * 20.0f : 0.0f;
        const float imageHeight = info ? info->GetHeight() * 20.0f : 0.0f;
        if (imageWidth <= 0 || imageHeight <= 0)
            return Warn(index, "image has one zero dimension");

        const float limit = (float)GMvTextImageDesc::MaxScreenTwips;
        const float width = TwipsMember(env, element, "width", std::min(imageWidth, limit), 0);
        const float height = TwipsMember(env, element, "height", std::min(imageHeight, limit), 0);
        const float baseLineX = TwipsMember(env, element, "baseLineX", 0, -limit);
        const float baseLineY = TwipsMember(env, element, "baseLineY", std::min(imageHeight - 20, limit), -limit);

        GPtr<GMvTextImageDesc> desc = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc());
        desc->SetImageResource(image);
        desc->BaseLineX = (SInt32)baseLineX;
        desc->BaseLineY = (SInt32)baseLineY;
        desc->ScreenWidth = (UInt32)width;
        desc->ScreenHeight = (UInt32)height;
        desc->Matrix = GMatrix2D::Scaling(width / imageWidth, height / imageHeight);
        desc->Matrix.Prepend(GMatrix2D::Translation(-baseLineX, -baseLineY));

        GASValue id;
        if (ElementMember(env, element, "id", &id)) {
            const GASString name = id.ToString(env);
            Field->EnsureImageSubstIds().Set(GString(name.ToCStr(), name.GetSize()), desc);
        }
        GMvTextDocView* view = Field->GetDocument();
        view->AddImageSubstitution(text, length, desc);
        view->InvalidateLayout();
        Field->SetRedrawFlag();
    }

private:
    // The first characters of the string form, decoded as the field decodes
    // its own text (a character beyond 16 bits reads as U+FFFD there too), so
    // that a subString matches exactly what the text holds. More units than a
    // substitution may hold tell that it is too long.
    UPInt ReadSubString(const GASValue& v, wchar16* text) const
    {
        const GASString s = v.ToString(Fn.Env);
        GUTF8Util::DecodeString(text, s.ToCStr(), (SPInt)kSubStringReadLimit);
        return G_wcslen(text);
    }

    void Warn(int index, const char* why) const
    {
        Fn.Env->LogScriptWarning("%s.setImageSubstitutions() failed for #%d element - %s\n",
                                 Field->GetName().ToCStr(), index, why);
    }

    const GASFnCall& Fn;
    GMvEditTextCharacter* Field;
};

void TextFieldSetImageSubstitutions(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field)
        return;
    fn.Result->SetBool(false);
    const GASValue& arg = fn.Arg(0);
    if (arg.IsNull()) {
        field->ClearImageSubstitutions();
        return;
    }
    GASObject* obj = arg.IsObject() ? arg.ToObject(fn.Env) : nullptr;
    if (!obj) {
        fn.Env->LogScriptWarning(
            "%s.setImageSubstitutions() failed: parameter should be either 'null', object or array\n",
            field->GetName().ToCStr());
        return;
    }
    SubstitutionReader reader(fn, field);
    if (obj->GetObjectType() == GASObjectInterface::ObjectType_Array) {
        // Held: an element's getters could drop the array's last reference.
        GPtr<GASObject> keep(obj);
        const GASArrayObject* array = static_cast<const GASArrayObject*>(obj);
        for (UPInt i = 0; i < array->GetSize(); ++i) {
            const GASValue* e = array->GetElementPtr((int)i);
            reader.Add(e ? GASValue(*e) : GASValue(), (int)i);
        }
    } else {
        reader.Add(arg, 0);
    }
}

void TextFieldUpdateImageSubstitution(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = GAS_ThisTextField(fn);
    if (!field)
        return;
    fn.Result->SetBool(false);
    GMvEditTextCharacter::ImageSubstIdMap* ids = field->GetImageSubstIds();
    if (fn.NArgs < 1 || !ids)
        return;
    const GASString idText = fn.Arg(0).ToString(fn.Env);
    const GString id(idText.ToCStr(), idText.GetSize());
    GPtr<GMvTextImageDesc>* found = ids->Get(id);
    if (!found || fn.NArgs < 2)
        return;
    GPtr<GMvTextImageDesc> desc = *found;
    const GASValue& value = fn.Arg(1);
    if (value.IsNull() || value.IsUndefined()) {
        field->GetDocument()->RemoveImageSubstitution(desc);
        field->GetDocument()->InvalidateLayout();
        ids->Remove(id);
        field->SetRedrawFlag();
    } else if (GASBitmapData* bitmap = BitmapDataOf(fn.Env, value)) {
        // Size, baseline and matrix stay: only the image changes.
        if (bitmap->GetImage()) {
            desc->SetImageResource(bitmap->GetImage());
            field->SetRedrawFlag();
        }
    }
}

}  // namespace

void GAS_InstallTextFieldImageSubstitutions(GASObject* proto, const GASStringContext* sc)
{
    static const GASObject::NameFunction methods[] = {{"setImageSubstitutions", TextFieldSetImageSubstitutions},
                                                      {"updateImageSubstitution", TextFieldUpdateImageSubstitution},
                                                      {nullptr, nullptr}};
    proto->InitFunctionMembers(sc, methods);
}
