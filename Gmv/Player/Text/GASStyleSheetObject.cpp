/*
 * Script side of StyleSheet: native functions on the prototype act on the object's style table.
 * They turn CSS text, style objects and loaded files into table entries, and turn table entries
 * back into plain objects or TextFormats. Each method checks its this through ThisStyleSheet first
 * and returns with the result untouched when that fails. setStyle and transform both walk a member
 * visitor over a script object: the first writes CSS text for the table to parse, the second fills
 * a TextFormat directly. Loads go through the movie root's CSS queue, which later reports back
 * through NotifyLoad.
 */
#include "Gmv/Player/Text/GASStyleSheetObject.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/Text/GASTextFormatObject.h"
#include "Gmv/Player/Text/GMvCSSFileLoader.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASAsBroadcaster.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASNumberUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

GASStyleSheetObject::GASStyleSheetObject(GASEnvironment* env) : GASObject(env->GetSC())
{
    // The order is prototype, then broadcaster set-up, then the object as its own listener. Adding
    // itself is what lets an onLoad member on the object receive the broadcast.
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_StyleSheet));
    GASAsBroadcaster::Initialize(env->GetSC(), this);
    GASAsBroadcaster::AddListener(env, this, this);
}

void GASStyleSheetObject::NotifyLoad(GASEnvironment* env, bool success)
{
    // Held for the whole broadcast, since a listener may drop the last script reference to this
    // object.
    GPtr<GASStyleSheetObject> keep(this);
    // The single argument is pushed before the broadcast and popped after, so the stack is left as
    // found. BroadcastMessage is told there is 1 argument, starting at the current top.
    env->Push(GASValue(success));
    GASAsBroadcaster::BroadcastMessage(env, this, env->CreateConstString("onLoad"), 1, env->GetTopIndex());
    env->Drop1();
}

namespace {

// Style object member names and their CSS property names.
const struct { const char* Member; const char* Property; } CssNames[] = {
    {"fontFamily", "font-family"},       {"fontSize", "font-size"},         {"fontStyle", "font-style"},
    {"fontWeight", "font-weight"},       {"letterSpacing", "letter-spacing"}, {"marginLeft", "margin-left"},
    {"marginRight", "margin-right"},     {"textAlign", "text-align"},       {"textDecoration", "text-decoration"},
    {"textIndent", "text-indent"}};

// A selector name: ".x" names the class style x, anything else a tag style.
UInt32 StyleType(const char* name, const char** rest)
{
    // ".heading" gives a class key with rest "heading", past the dot. "p", or an empty name, gives
    // a tag key with rest set to the whole name.
    if (*name == '.') {
        *rest = name + 1;
        return GMvTextStyleKey::Type_Class;
    }
    *rest = name;
    return GMvTextStyleKey::Type_Tag;
}

// setStyle: one CSS block from a style object's members.
class CSSStringBuilder : public GASObjectInterface::MemberVisitor
{
public:
    CSSStringBuilder(GASEnvironment* env, std::string* out) : pEnv(env), pOut(out) {}
    void Visit(const GASString& name, const GASValue& value, UByte) override
    {
        // Members with no CSS spelling, such as color or kerning, pass through unchanged. For
        // example, fontSize 12 appends "font-size:12;", with the value in its script string form
        // and unquoted.
        const char* property = name.ToCStr();
        for (const auto& n : CssNames)
            if (!std::strcmp(property, n.Member))
                property = n.Property;
        *pOut += property;
        *pOut += ':';
        *pOut += value.ToString(pEnv).ToCStr();
        *pOut += ';';
    }

private:
    GASEnvironment* pEnv;
    std::string* pOut;
};

// transform: a style object's members into a TextFormat's formats. Keywords
// compare over the shorter of value and keyword, case included.
class CSSTextFormatLoader : public GASObjectInterface::MemberVisitor
{
public:
    CSSTextFormatLoader(GASEnvironment* env, GASTextFormatObject* target) : pEnv(env), pTarget(target) {}

    void Visit(const GASString& name, const GASValue& value, UByte) override
    {
        typedef GMvTextParagraphFormat PF;
        // Every value is read through its string form, so the number 12 and the string "12" give
        // the same result. Member names not listed below are ignored.
        const GASString text = value.ToString(pEnv);
        const char* v = text.ToCStr();
        const char* n = name.ToCStr();
        GMvTextFormat& tf = pTarget->TextFormat;
        PF& pf = pTarget->ParagraphFormat;
        if (!std::strcmp(n, "color")) {
            UInt32 rgb = 0;
            // The first character is skipped as the '#', then hex digits are read until the first
            // non-hex one. "#FF8000" gives 0xFF8000 and an empty string gives 0. Beyond eight
            // digits, the leading ones are shifted out.
            for (const char* p = *v ? v + 1 : v; IsHex(*p); ++p)
                rgb = (rgb << 4) | HexValue(*p);
            tf.SetColor(rgb);
        } else if (!std::strcmp(n, "fontFamily")) {
            tf.SetFontList(v);
        } else if (!std::strcmp(n, "fontSize")) {
            tf.SetFontSize((float)Number(v));
        } else if (!std::strcmp(n, "fontStyle")) {
            // Matches compares over the shorter length, so "ital" selects italic. An empty value
            // matches the first keyword tried, here "normal".
            if (Matches(v, "normal"))
                tf.SetItalic(false);
            else if (Matches(v, "italic"))
                tf.SetItalic(true);
        } else if (!std::strcmp(n, "fontWeight")) {
            if (Matches(v, "normal"))
                tf.SetBold(false);
            else if (Matches(v, "bold"))
                tf.SetBold(true);
        } else if (!std::strcmp(n, "kerning")) {
            if (Matches(v, "true"))
                tf.SetKerning(true);
            else if (Matches(v, "false"))
                tf.SetKerning(false);
        } else if (!std::strcmp(n, "letterSpacing")) {
            tf.SetLetterSpacing((float)Number(v));
        } else if (!std::strcmp(n, "marginLeft")) {
            // The bounds given to Clamp are the target type's range, so the cast that follows
            // cannot wrap: 70000 gives 65535 and -5 gives 0.
            pf.SetLeftMargin((UInt16)Clamp(Number(v), 0, 65535));
        } else if (!std::strcmp(n, "marginRight")) {
            pf.SetRightMargin((UInt16)Clamp(Number(v), 0, 65535));
        } else if (!std::strcmp(n, "textIndent")) {
            // The indent may be negative, hence the SInt16 bounds rather than UInt16.
            pf.SetIndent((SInt16)Clamp(Number(v), -32768, 32767));
        } else if (!std::strcmp(n, "textAlign")) {
            if (Matches(v, "left"))
                pf.SetAlignment(PF::Align_Left);
            else if (Matches(v, "center"))
                pf.SetAlignment(PF::Align_Center);
            else if (Matches(v, "right"))
                pf.SetAlignment(PF::Align_Right);
            else if (Matches(v, "justify"))
                pf.SetAlignment(PF::Align_Justify);
        } else if (!std::strcmp(n, "textDecoration")) {
            if (Matches(v, "none"))
                tf.SetUnderline(false);
            else if (Matches(v, "underline"))
                tf.SetUnderline(true);
        }
    }

private:
    static bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    // c | 0x20 folds uppercase letters to lowercase, so 'A' reads as 'a' and gives 10. It is only
    // called after IsHex has accepted c.
    static UInt32 HexValue(char c) { return c <= '9' ? UInt32(c - '0') : UInt32((c | 0x20) - 'a' + 10); }
    static bool Matches(const char* value, const char* keyword)
    {
        // Example: "bolder" against "bold" compares 4 characters and matches.
        const size_t n = std::min(std::strlen(value), std::strlen(keyword));
        return std::strncmp(value, keyword, n) == 0;
    }
    // Decimal text only (a sign allowed): "0x14" and "Infinity" read as 0.
    static double Number(const char* v) { return GASNumberUtil::LeadingNumber(v); }
    static int Clamp(double v, int lo, int hi)
    {
        return GSaturate<int>(v, lo, hi);
    }

    GASEnvironment* pEnv;
    GASTextFormatObject* pTarget;
};

GASStyleSheetObject* ThisStyleSheet(const GASFnCall& fn)
{
    // On failure, ThisPtrError reports the wrong this, and the null return tells the caller to
    // stop with the result untouched.
    if (fn.CheckThisPtr(GASObjectInterface::ObjectType_StyleSheet))
        return static_cast<GASStyleSheetObject*>(fn.ThisPtr->ToGASObject());
    fn.ThisPtrError("StyleSheet");
    return nullptr;
}

void SetStringMember(GASEnvironment* env, GASObject* obj, const char* name, const char* value)
{
    obj->SetMember(env, env->CreateConstString(name), GASValue(env->CreateString(value)));
}

void SetNumberMember(GASEnvironment* env, GASObject* obj, const char* name, double value)
{
    obj->SetMember(env, env->CreateConstString(name), GASValue(value));
}

void StyleSheetClear(const GASFnCall& fn)
{
    if (GASStyleSheetObject* self = ThisStyleSheet(fn))
        self->GetTable().ClearStyles();
}

void StyleSheetGetStyle(const GASFnCall& fn)
{
    typedef GMvTextParagraphFormat PF;
    GASStyleSheetObject* self = ThisStyleSheet(fn);
    if (!self)
        return;
    // Null is the answer for a missing argument or an unknown style; only a found style replaces
    // it with an object.
    fn.Result->SetNull();
    if (fn.NArgs < 1)
        return;
    GASEnvironment* env = fn.Env;
    const GASString name = fn.Arg(0).ToString(env);
    const char* key = nullptr;
    // This is the same selector split as setStyle, so getStyle(".x") finds what setStyle(".x",
    // ...) stored.
    const UInt32 type = StyleType(name.ToCStr(), &key);
    const GMvTextStyle* style = self->GetTable().GetStyle(type, GString(key));
    if (!style)
        return;
    // Only formats the style actually carries become members, so an absent member means the style
    // leaves that format unset. The member names are the ones transform reads.
    GPtr<GASObject> out = GPtr<GASObject>::Adopt(new GASObject(env));
    const GMvTextFormat& tf = style->TextFormat;
    const PF& pf = style->ParagraphFormat;
    if (tf.IsColorPresent()) {
        char buf[16];
        // Alpha is masked off and six uppercase hex digits are forced: 0xFF0080FF reads as
        // "#0080FF".
        std::snprintf(buf, sizeof buf, "#%06X", (unsigned)(tf.GetColor32() & 0x00FFFFFFu));
        SetStringMember(env, out, "color", buf);
    }
    if (tf.IsFontListPresent())
        SetStringMember(env, out, "fontFamily", tf.GetFontList().ToCStr());
    if (tf.IsFontSizePresent())
        SetNumberMember(env, out, "fontSize", tf.GetFontSizeInTwips() / 20.0);
    if (tf.IsItalicPresent())
        SetStringMember(env, out, "fontStyle", tf.IsItalic() ? "italic" : "normal");
    if (tf.IsBoldPresent())
        SetStringMember(env, out, "fontWeight", tf.IsBold() ? "bold" : "normal");
    if (tf.IsKerningPresent())
        SetStringMember(env, out, "kerning", tf.IsKerning() ? "true" : "false");
    if (tf.IsLetterSpacingPresent())
        SetNumberMember(env, out, "letterSpacing", tf.GetLetterSpacingInTwips() / 20.0);
    if (pf.IsPresent(PF::Present_LeftMargin))
        SetNumberMember(env, out, "marginLeft", pf.GetLeftMargin());
    if (pf.IsPresent(PF::Present_RightMargin))
        SetNumberMember(env, out, "marginRight", pf.GetRightMargin());
    if (pf.IsPresent(PF::Present_Alignment)) {
        const PF::AlignType a = pf.GetAlignment();
        // Any alignment other than left, center or right reads as "justify".
        SetStringMember(env, out, "textAlign",
                        a == PF::Align_Left ? "left" : a == PF::Align_Center ? "center"
                                                   : a == PF::Align_Right  ? "right"
                                                                           : "justify");
    }
    if (tf.IsUnderlinePresent())
        SetStringMember(env, out, "textDecoration", tf.IsUnderline() ? "underline" : "none");
    if (pf.IsPresent(PF::Present_Indent))
        SetNumberMember(env, out, "textIndent", pf.GetIndent());
    fn.Result->SetObject(out);
}

void StyleSheetGetStyleNames(const GASFnCall& fn)
{
    GASStyleSheetObject* self = ThisStyleSheet(fn);
    if (!self)
        return;
    GASEnvironment* env = fn.Env;
    // The array is made through the script's Array constructor. When the constructed object is not
    // an array, it is answered without names.
    GPtr<GASObject> obj = env->OperatorNewByName(GASBuiltin_Array);
    if (!obj)
        return;
    if (obj->GetObjectType() == GASObjectInterface::ObjectType_Array) {
        GASArrayObject* names = static_cast<GASArrayObject*>(obj.GetPtr());
        for (auto it = self->GetTable().begin(); it != self->GetTable().end(); ++it) {
            const GMvTextStyleKey& key = it.GetKey();
            // Class keys get their dot back, the reverse of StyleType: class "heading" is listed
            // as ".heading" and tag "p" as "p".
            GString name = key.Type == GMvTextStyleKey::Type_Class ? GString(".") + key.Name : key.Name;
            names->PushBack(GASValue(env->CreateString(name.ToCStr())));
        }
    }
    fn.Result->SetObject(obj);
}

void StyleSheetLoad(const GASFnCall& fn)
{
    GASStyleSheetObject* self = ThisStyleSheet(fn);
    if (!self)
        return;
    // False is the answer to a bad call; it becomes true only when the root accepts the queue
    // entry.
    fn.Result->SetBool(false);
    if (fn.NArgs < 1)
        return;
    const GASString url = fn.Arg(0).ToString(fn.Env);
    GPtr<GMvCSSFileLoaderAndParserImpl> loader =
        GPtr<GMvCSSFileLoaderAndParserImpl>::Adopt(new GMvCSSFileLoaderAndParserImpl());
    // False when nothing is queued (the queue is full).
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    // Without a movie root the answer also stays false.
    fn.Result->SetBool(root && root->AddCssLoadQueueEntry(self, loader, url.ToCStr(), 0));
}

void StyleSheetParseCSS(const GASFnCall& fn)
{
    GASStyleSheetObject* self = ThisStyleSheet(fn);
    if (!self)
        return;
    fn.Result->SetBool(false);
    if (fn.NArgs < 1)
        return;
    const GASString text = fn.Arg(0).ToString(fn.Env);
    // The size is passed along with the text, so parsing is bounded by it rather than by a
    // terminator.
    fn.Result->SetBool(self->GetTable().ParseCSS(text.ToCStr(), text.GetSize()));
}

void StyleSheetSetStyle(const GASFnCall& fn)
{
    GASStyleSheetObject* self = ThisStyleSheet(fn);
    if (!self || fn.NArgs < 1)
        return;
    GASEnvironment* env = fn.Env;
    const GASString name = fn.Arg(0).ToString(env);
    // With no second argument, or a null one, the named style is removed; an empty name removes
    // nothing.
    if (fn.NArgs < 2 || fn.Arg(1).IsNull()) {
        if (name.GetSize() == 0)
            return;
        const char* key = nullptr;
        const UInt32 type = StyleType(name.ToCStr(), &key);
        self->GetTable().ClearStyle(type, GString(key));
        return;
    }
    // An undefined value, or one with no object form, leaves the table unchanged.
    GASObject* style = fn.Arg(1).IsUndefined() ? nullptr : fn.Arg(1).ToObject(env);
    if (!style)
        return;
    // Example: setStyle(".hl", {color: "#FF0000", fontWeight: "bold"}) parses
    // ".hl{color:#FF0000;font-weight:bold;}". Members appear in whatever order VisitMembers yields
    // them.
    std::string css = name.ToCStr();
    css += '{';
    CSSStringBuilder builder(env, &css);
    style->VisitMembers(env->GetSC(), &builder, 0);
    css += '}';
    // The parse result is dropped; setStyle answers nothing.
    self->GetTable().ParseCSS(css.data(), css.size());
}

void StyleSheetTransform(const GASFnCall& fn)
{
    GASStyleSheetObject* self = ThisStyleSheet(fn);
    if (!self || fn.NArgs < 1)
        return;
    GASEnvironment* env = fn.Env;
    GASObject* style = fn.Arg(0).IsUndefined() ? nullptr : fn.Arg(0).ToObject(env);
    if (!style)
        return;
    // The TextFormat is made through its script constructor, and unrecognized members leave it as
    // constructed.
    GPtr<GASObject> format = env->OperatorNewByName(GASBuiltin_TextFormat);
    if (!format)
        return;
    // Same guard as in getStyleNames: a constructed object of another type is returned without the
    // style applied.
    if (format->GetObjectType() == GASObjectInterface::ObjectType_TextFormat) {
        CSSTextFormatLoader loader(env, static_cast<GASTextFormatObject*>(format.GetPtr()));
        style->VisitMembers(env->GetSC(), &loader, 0);
    }
    fn.Result->SetObject(format);
}

void StyleSheetCtor(const GASFnCall& fn)
{
    GPtr<GASStyleSheetObject> obj;
    // Under new, this is the object CreateNewObject just made, and it is kept. A call with the
    // built-in prototype or any other this gets a fresh object, so the prototype is never handed
    // out as an instance.
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObjectInterface::ObjectType_StyleSheet &&
        !fn.ThisPtr->IsBuiltinPrototype())
        obj = static_cast<GASStyleSheetObject*>(fn.ThisPtr->ToGASObject());
    else
        obj = GPtr<GASStyleSheetObject>::Adopt(new GASStyleSheetObject(fn.Env));
    fn.Result->SetObject(obj);
}

class GASStyleSheetProto : public GASPrototype<GASStyleSheetObject>
{
public:
    GASStyleSheetProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASStyleSheetObject>(sc, prototype, constructor)
    {
        // The null pair ends the table for InitFunctionMembers.
        static const NameFunction methods[] = {
            {"clear", StyleSheetClear},   {"getStyle", StyleSheetGetStyle}, {"getStyleNames", StyleSheetGetStyleNames},
            {"load", StyleSheetLoad},     {"parseCSS", StyleSheetParseCSS}, {"setStyle", StyleSheetSetStyle},
            {"transform", StyleSheetTransform}, {nullptr, nullptr}};
        InitFunctionMembers(sc, methods);
    }
};

class GASStyleSheetCtorFunction : public GASCFunctionObject
{
public:
    explicit GASStyleSheetCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, StyleSheetCtor) {}
    // This is the object new creates and passes to StyleSheetCtor as this.
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASStyleSheetObject(env); }
};

}  // namespace

GASFunctionRef GAS_RegisterStyleSheetClass(GASGlobalContext* gc)
{
    // The owner is the TextField constructor, which is what resolves the name.
    GASStringContext sc(gc, 8);
    GASObject* owner = gc->GetGlobal();
    GASValue ctor;
    // Falls back to the global object when TextField's prototype is missing or its constructor
    // member is not a function.
    if (GASObject* proto = gc->GetPrototype(GASBuiltin_TextField))
        if (proto->GetMemberRaw(&sc, sc.GetBuiltin(GASBuiltin_constructor), &ctor) && !ctor.ToFunction(nullptr).IsNull())
            owner = ctor.ToFunction(nullptr).GetObjectPtr();
    return gc->RegisterBuiltinClass<GASStyleSheetCtorFunction, GASStyleSheetProto>(GASBuiltin_StyleSheet, owner);
}
