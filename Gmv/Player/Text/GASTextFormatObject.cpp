/*
 * Implements TextFormat script objects, which keep a text format and a paragraph format next to
 * script members of the same names. A script assignment goes through SetMember to ApplyProperty,
 * which converts and clamps the value into the formats. SetTextFormat and SetParagraphFormat go
 * the other way, writing the formats back into the members raw so nothing is converted again. The
 * constructor starts each property as null and assigns positional arguments in order.
 * getTextExtent measures a string in a throw-away document view using the object's formats.
 */
#include "Gmv/Player/Text/GASTextFormatObject.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Loader/GMvFont.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASNumberUtil.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvTextDocView.h"

#include <cmath>
#include <cstring>

namespace {

// The members each TextFormat starts with, each null and undeletable; kerning, letterSpacing and
// alpha are added by the constructor on their own conditions.
const char* const PropertyNames[] = {"align",       "blockIndent", "bold", "bullet",   "color", "font",
                                     "indent",      "italic",      "leading", "leftMargin", "rightMargin",
                                     "size",        "tabStops",    "target",  "underline",  "url"};

// An absent property reads as null rather than as a default value.
GASValue NumberOrNull(bool present, double v)
{
    GASValue out;
    if (present)
        out.SetNumber(v);
    else
        out.SetNull();
    return out;
}

GASValue BoolOrNull(bool present, bool v)
{
    GASValue out;
    if (present)
        out.SetBool(v);
    else
        out.SetNull();
    return out;
}

}  // namespace

GASTextFormatObject::GASTextFormatObject(GASEnvironment* env) : GASObject(env->GetSC())
{
    const GASStringContext* sc = env->GetSC();
    Set__proto__(sc, env->GetPrototype(GASBuiltin_TextFormat));
    GASValue null;
    null.SetNull();
    for (const char* name : PropertyNames)
        SetMemberRaw(sc, env->CreateConstString(name), null, GASPropFlags::PropFlag_DontDelete);
    // kerning and letterSpacing are added only from version 8, and alpha only with extensions
    // enabled.
    if (env->GetVersion() >= 8) {
        SetMemberRaw(sc, env->CreateConstString("kerning"), null, GASPropFlags::PropFlag_DontDelete);
        SetMemberRaw(sc, env->CreateConstString("letterSpacing"), null, GASPropFlags::PropFlag_DontDelete);
    }
    if (env->GetGC()->AreExtensionsEnabled())
        SetMemberRaw(sc, env->CreateConstString("alpha"), null, GASPropFlags::PropFlag_DontDelete);
}

bool GASTextFormatObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags)
{
    // Only an unrecognised align string returns false; the assignment then reports success but
    // leaves the member at its earlier value. Otherwise the member stores the value as the script
    // gave it, while the formats hold the converted value: size = 300 keeps 300 in the member and
    // 127 in the format.
    if (!ApplyProperty(env, name.ToCStr(), value))
        return true;
    return GASObject::SetMember(env, name, value, flags);
}

bool GASTextFormatObject::ApplyProperty(GASEnvironment* env, const char* name, const GASValue& value)
{
    typedef GMvTextParagraphFormat PF;
    GMvTextFormat& text = TextFormat;
    PF& para = ParagraphFormat;
    const bool v8 = env->GetVersion() >= 8;
    // Names match exactly and case-sensitively. A name not handled below, such as target, changes
    // no format but is still stored as a member.
    if (!std::strcmp(name, "align")) {
        static const struct { const char* Name; PF::AlignType Align; } aligns[] = {
            {"left", PF::Align_Left}, {"right", PF::Align_Right}, {"center", PF::Align_Center},
            {"justify", PF::Align_Justify}};
        // Alignment names also match case-sensitively, so "Center" is refused.
        const GASString s = value.ToString(env);
        for (const auto& a : aligns)
            if (!std::strcmp(s.ToCStr(), a.Name)) {
                para.SetAlignment(a.Align);
                return true;
            }
        return false;
    }
    // blockIndent and the margins are clamped to 0..720, and indent and leading to -720..720, so
    // leftMargin = 1000 keeps 720.
    if (!std::strcmp(name, "blockIndent"))
        para.SetBlockIndent(GSaturate<UInt16>(value.ToNumber(env), 0, 720));
    else if (!std::strcmp(name, "bold"))
        text.SetBold(value.ToBool(env));
    else if (!std::strcmp(name, "bullet"))
        para.SetBullet(value.ToBool(env));
    else if (!std::strcmp(name, "color")) {
        const double v = value.ToNumber(env);
        // Negative, NaN and infinite colours are ignored; others are floored and wrapped modulo
        // 2^32, so 4294967297 sets 1.
        if (v >= 0 && std::isfinite(v))
            text.SetColor((UInt32)(UInt64)std::fmod(std::floor(v), 4294967296.0));
    } else if (!std::strcmp(name, "font"))
        text.SetFontList(value.ToString(env).ToCStr());
    else if (!std::strcmp(name, "indent"))
        para.SetIndent(GSaturate<SInt16>(value.ToNumber(env), -720, 720));
    else if (!std::strcmp(name, "italic"))
        text.SetItalic(value.ToBool(env));
    else if (!std::strcmp(name, "leading"))
        para.SetLeading(GSaturate<SInt16>(value.ToNumber(env), -720, 720));
    else if (!std::strcmp(name, "leftMargin"))
        para.SetLeftMargin(GSaturate<UInt16>(value.ToNumber(env), 0, 720));
    else if (!std::strcmp(name, "rightMargin"))
        para.SetRightMargin(GSaturate<UInt16>(value.ToNumber(env), 0, 720));
    else if (!std::strcmp(name, "size")) {
        // Whole pixels up to 127; a negative size or NaN changes nothing.
        const double v = value.ToNumber(env);
        if (v >= 0)
            text.SetFontSize((float)GSaturate<int>(v, 0, 127));
    } else if (!std::strcmp(name, "tabStops")) {
        // Any value but an Array leaves the tab stops as they were.
        GASObject* obj = value.IsObject() ? value.ToObject(env) : nullptr;
        if (obj && obj->GetObjectType() == ObjectType_Array) {
            GASArrayObject* array = static_cast<GASArrayObject*>(obj);
            const UInt32 n = (UInt32)array->GetSize();
            para.SetTabStopsNum(n);
            for (UInt32 i = 0; i < n; ++i) {
                const GASValue* e = array->GetElementPtr((int)i);
                // A missing element reads 0. Each element goes through ToInt32 and is kept as
                // unsigned, and the array itself is rewritten with that value, so a stop of -1
                // reads back as 4294967295.
                const SInt32 stop = e ? e->ToInt32(env) : 0;
                para.SetTabStopsElement(i, (UInt32)stop);
                array->SetElement((int)i, GASValue((double)(UInt32)stop));
            }
        }
    } else if (!std::strcmp(name, "underline"))
        text.SetUnderline(value.ToBool(env));
    else if (!std::strcmp(name, "url"))
        text.SetUrl(value.ToString(env).ToCStr());
    else if (!std::strcmp(name, "letterSpacing")) {
        // Ignored before version 8, as is kerning.
        if (v8)
            text.SetLetterSpacing((float)GSaturate<int>(value.ToNumber(env), -720, 720));
    } else if (!std::strcmp(name, "kerning")) {
        if (v8)
            text.SetKerning(value.ToBool(env));
    } else if (!std::strcmp(name, "alpha")) {
        // A percentage clamped to 0..100 is scaled to 0..255 with integer arithmetic: 50 gives
        // 127.
        if (env->GetGC()->AreExtensionsEnabled())
            text.SetAlpha((UByte)(GSaturate<int>(value.ToNumber(env), 0, 100) * 255 / 100));
    }
    return true;
}

void GASTextFormatObject::SetRaw(GASEnvironment* env, const char* name, const GASValue& value)
{
    // Writes past SetMember, so ApplyProperty does not run and the formats are left as they are.
    SetMemberRaw(env->GetSC(), env->CreateConstString(name), value, GASPropFlags::PropFlag_DontDelete);
}

void GASTextFormatObject::SetTextFormat(GASEnvironment* env, const GMvTextFormat& format)
{
    TextFormat = format;
    const GMvTextFormat& f = TextFormat;
    SetRaw(env, "bold", BoolOrNull(f.IsBoldPresent(), f.IsBold()));
    SetRaw(env, "italic", BoolOrNull(f.IsItalicPresent(), f.IsItalic()));
    SetRaw(env, "underline", BoolOrNull(f.IsUnderlinePresent(), f.IsUnderline()));
    // The size is held in twips, so 240 twips reads back as 12.
    SetRaw(env, "size", NumberOrNull(f.IsFontSizePresent(), f.GetFontSizeInTwips() / 20.0));
    GASValue font;
    if (f.IsFontListPresent())
        font.SetString(env->CreateString(f.GetFontList().ToCStr()));
    else
        font.SetNull();
    SetRaw(env, "font", font);
    // The top byte is masked off, so 0xFF336699 reads back as 0x336699; the alpha member depends
    // on the same colour flag.
    SetRaw(env, "color", NumberOrNull(f.IsColorPresent(), f.GetColor32() & 0x00FFFFFFu));
    SetRaw(env, "letterSpacing", NumberOrNull(f.IsLetterSpacingPresent(), f.GetLetterSpacingInTwips() / 20.0));
    SetRaw(env, "kerning", BoolOrNull(f.IsKerningPresent(), f.IsKerning()));
    GASValue url;
    if (f.HasUrl())
        url.SetString(env->CreateString(f.GetUrl().ToCStr()));
    else
        url.SetNull();
    SetRaw(env, "url", url);
    if (env->GetGC()->AreExtensionsEnabled())
        SetRaw(env, "alpha", NumberOrNull(f.IsColorPresent(), f.GetAlpha() * 100 / 255));
}

void GASTextFormatObject::SetParagraphFormat(GASEnvironment* env, const GMvTextParagraphFormat& format)
{
    typedef GMvTextParagraphFormat PF;
    ParagraphFormat = format;
    const PF& p = ParagraphFormat;
    GASValue align;
    if (p.IsPresent(PF::Present_Alignment)) {
        const PF::AlignType a = p.GetAlignment();
        // Any alignment other than right, justify or center reads as "left".
        align.SetString(env->CreateConstString(a == PF::Align_Right     ? "right"
                                               : a == PF::Align_Justify ? "justify"
                                               : a == PF::Align_Center  ? "center"
                                                                        : "left"));
    } else {
        align.SetNull();
    }
    SetRaw(env, "align", align);
    SetRaw(env, "bullet", BoolOrNull(p.IsPresent(PF::Present_Bullet), p.IsBullet()));
    SetRaw(env, "blockIndent", NumberOrNull(p.IsPresent(PF::Present_BlockIndent), p.GetBlockIndent()));
    SetRaw(env, "indent", NumberOrNull(p.IsPresent(PF::Present_Indent), p.GetIndent()));
    SetRaw(env, "leading", NumberOrNull(p.IsPresent(PF::Present_Leading), p.GetLeading()));
    SetRaw(env, "leftMargin", NumberOrNull(p.IsPresent(PF::Present_LeftMargin), p.GetLeftMargin()));
    SetRaw(env, "rightMargin", NumberOrNull(p.IsPresent(PF::Present_RightMargin), p.GetRightMargin()));
    GASValue stops;
    UInt32 count = 0;
    const UInt32* positions = p.IsPresent(PF::Present_TabStops) ? p.GetTabStops(&count) : nullptr;
    // A present tab-stop list always gives an array, which is empty when no positions come back.
    if (p.IsPresent(PF::Present_TabStops)) {
        GPtr<GASArrayObject> array = GPtr<GASArrayObject>::Adopt(new GASArrayObject(env));
        for (UInt32 i = 0; positions && i < count; ++i)
            array->PushBack(GASValue((double)positions[i]));
        stops.SetObject(array);
    } else {
        stops.SetNull();
    }
    SetRaw(env, "tabStops", stops);
}

GPtr<GASTextFormatObject> GAS_CreateTextFormat(GASEnvironment* env)
{
    // Built through the TextFormat constructor by name; anything that is not a TextFormat object
    // yields null, which callers treat as failure.
    GPtr<GASObject> obj = env->OperatorNewByName(GASBuiltin_TextFormat);
    if (!obj || obj->GetObjectType() != GASObjectInterface::ObjectType_TextFormat)
        return nullptr;
    return GPtr<GASTextFormatObject>(static_cast<GASTextFormatObject*>(obj.GetPtr()));
}

namespace {

// ---- getTextExtent ----------------------------------------------------------------------

void SetNumberMember(GASEnvironment* env, GASObject* obj, const char* name, double v)
{
    obj->SetMember(env, env->CreateConstString(name), GASValue(v));
}

void TextFormatGetTextExtent(const GASFnCall& fn)
{
    // When called on anything but a TextFormat, it reports the this-pointer error and answers
    // undefined.
    if (!fn.CheckThisPtr(GASObjectInterface::ObjectType_TextFormat)) {
        fn.ThisPtrError("TextFormat");
        return;
    }
    GASTextFormatObject* self = static_cast<GASTextFormatObject*>(fn.ThisPtr->ToGASObject());
    GASEnvironment* env = fn.Env;
    GMvASCharacter* target = env->GetTarget();
    GMvMovieRoot* root = env->GetMovieRoot();
    // Without a string argument, a target or a movie root, the call answers undefined.
    if (fn.NArgs < 1 || !target || !root)
        return;
    GPtr<GASObject> result = GPtr<GASObject>::Adopt(new GASObject(env));
    const GASString text = fn.Arg(0).ToString(env);

    // A document of its own, measured with the fonts the target's text
    // fields would get.
    GPtr<GMvFontManager> fonts = target->GetFontManager();
    // When the target has no font manager, a new one is made from the target's resource movie
    // definition and the root's font manager states.
    if (!fonts)
        fonts = GPtr<GMvFontManager>::Adopt(
            new GMvFontManager(target->GetResourceMovieDef(), root->GetFontManagerStates()));
    GPtr<GMvTextDocView> view = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(root->GetTextAllocator(), fonts, nullptr));
    // Auto width and height let the formatted size follow the text.
    view->GetDocument()->SetCREndChar(true);
    view->SetAutoWidth(true);
    view->SetAutoHeight(true);
    view->SetMultiline(true);
    // From version 7, a second argument fixes the width in pixels, scaled to twips, and turns on
    // word wrap: 100 gives a view 2000 twips wide.
    if (env->GetVersion() >= 7 && fn.NArgs >= 2) {
        const double width = fn.Arg(1).ToNumber(env);
        view->SetAutoWidth(false);
        view->SetWordWrap(true);
        view->SetViewRect(GRectF(0, 0, (float)(GSaturateToInt(width * 20)), 0));
    }
    // The measuring formats start from default values and take what Merge brings from this
    // object's formats.
    GMvTextFormat format;
    format.InitByDefaultValues();
    format = format.Merge(self->TextFormat);
    GMvTextParagraphFormat para;
    para.InitByDefaultValues();
    para = para.Merge(self->ParagraphFormat);
    view->SetDefaultTextFormat(format);
    view->SetDefaultParagraphFormat(para);
    view->SetText(text.ToCStr());
    view->Format();

    const double width = view->GetTextWidth(), height = view->GetTextHeight();
    // The field sizes add 80 twips to the text size: text 1000 twips wide answers width 50 and
    // textFieldWidth 54.
    SetNumberMember(env, result, "textFieldWidth", (width + 80) / 20);
    SetNumberMember(env, result, "textFieldHeight", (height + 80) / 20);
    SetNumberMember(env, result, "width", width / 20);
    SetNumberMember(env, result, "height", height / 20);

    float ascent = 0, descent = 0;
    const UInt32 flags = (format.IsBold() ? GMvFont::FF_Bold : 0) | (format.IsItalic() ? GMvFont::FF_Italic : 0) |
                         GMvFont::FF_Device;
    // The handle is released once its font's ascent and descent are read; a handle or font not
    // found leaves both at 0.
    if (GMvFontHandle* handle = fonts->CreateFontHandle(format.GetFontList().ToCStr(), flags, true, nullptr)) {
        if (GMvFont* font = handle->GetFont()) {
            ascent = font->GetAscent();
            descent = font->GetDescent();
        }
        handle->Release();
    }
    // A zero ascent falls back to 960 and a zero descent to 1024 minus the ascent, which is 64
    // when both fell back.
    if (ascent == 0)
        ascent = 960;
    if (descent == 0)
        descent = 1024 - ascent;
    const double size = format.GetFontSizeInTwips();
    // Each metric is the size in twips over 1024, times the font value, divided by 20 and
    // truncated. At 240 twips with the fallbacks, ascent is 240/1024*960/20 = 11.25, answered as
    // 11, and descent 0.75, answered as 0.
    SetNumberMember(env, result, "ascent", std::fabs((double)(int)(size / 1024 * ascent / 20)));
    SetNumberMember(env, result, "descent", std::fabs((double)(int)(size / 1024 * descent / 20)));
    fn.Result->SetObject(result);
}

// ---- class ---------------------------------------------------------------------------------

void TextFormatCtor(const GASFnCall& fn)
{
    GPtr<GASTextFormatObject> obj;
    // new TextFormat(...) arrives with the object CreateNewObject made and fills that object. A
    // plain call, or one on the prototype itself, makes a fresh object.
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_TextFormat &&
        !fn.ThisPtr->IsBuiltinPrototype())
        obj = static_cast<GASTextFormatObject*>(fn.ThisPtr->ToGASObject());
    else
        obj = GPtr<GASTextFormatObject>::Adopt(new GASTextFormatObject(fn.Env));
    enum Kind { Str, Num, Bool };
    // Positional arguments are converted to each entry's type and assigned through SetMember, so
    // ApplyProperty runs on them. Arguments past the thirteenth are ignored, and TextFormat("x",
    // 12) sets only font and size.
    static const struct { const char* Name; Kind Type; } args[] = {
        {"font", Str},  {"size", Num},   {"color", Num},      {"bold", Bool},        {"italic", Bool},
        {"underline", Bool}, {"url", Str}, {"target", Str},   {"align", Str},        {"leftMargin", Num},
        {"rightMargin", Num}, {"indent", Num}, {"leading", Num}};
    GASEnvironment* env = fn.Env;
    for (int i = 0; i < fn.NArgs && i < (int)(sizeof(args) / sizeof(args[0])); ++i) {
        const GASValue& a = fn.Arg(i);
        GASValue v;
        switch (args[i].Type) {
        case Str: v.SetString(a.ToString(env)); break;
        case Num: v.SetNumber(a.ToNumber(env)); break;
        case Bool: v.SetBool(a.ToBool(env)); break;
        }
        obj->SetMember(env, env->CreateConstString(args[i].Name), v);
    }
    fn.Result->SetObject(obj);
}

class GASTextFormatProto : public GASPrototype<GASTextFormatObject>
{
public:
    GASTextFormatProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASTextFormatObject>(sc, prototype, constructor)
    {
        static const NameFunction methods[] = {{"getTextExtent", TextFormatGetTextExtent}, {nullptr, nullptr}};
        InitFunctionMembers(sc, methods);
    }
};

class GASTextFormatCtorFunction : public GASCFunctionObject
{
public:
    explicit GASTextFormatCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, TextFormatCtor) {}
    // new TextFormat() gets an object with all its null members before the constructor function
    // fills it.
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASTextFormatObject(env); }
};

}  // namespace

GASFunctionRef GAS_RegisterTextFormatClass(GASGlobalContext* gc)
{
    // Ties the TextFormat constructor and prototype to the builtin TextFormat class.
    return gc->RegisterBuiltinClass<GASTextFormatCtorFunction, GASTextFormatProto>(GASBuiltin_TextFormat);
}
