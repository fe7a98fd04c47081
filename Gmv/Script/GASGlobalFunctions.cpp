// The global functions parseInt, parseFloat, isNaN, isFinite,
// ifFrameLoaded, ASnative, the text escapes and the input-method functions,
// and the escaping helpers of the global context. None of them logs: bad
// arguments give the results stated by each.
#include "Gmv/Kernel/GString.h"
#include "Gmv/Player/GMvIMEManager.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASNumberUtil.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Each table holds 128 bits, one per ASCII byte. EscapeWithMask lets byte c through unchanged when
// bit c&31 of word c>>5 is set. EscapeMask serves Escape and EscapePathMask serves EscapePath.
const UInt32 EscapeMask[4] = {0x00000000u, 0x03FF0000u, 0x07FFFFFEu, 0x07FFFFFEu};
const UInt32 EscapePathMask[4] = {0x00000000u, 0x07FFC000u | 0x03FF0000u, 0x17FFFFFEu, 0x07FFFFFEu};

// These are the six C whitespace bytes, tested directly so that no locale is involved.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Letters of either case give 10 to 35. Every other byte, the terminating NUL included, gives 99,
// which is above any radix up to 36, so digit loops stop there.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Reads a signed integer in a radix; false when no digit was read.
bool ParseIntegerPrefix(const char* p, int radix, long long* out)
{
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The "0x" is skipped only in radix 16, so parseInt("0x1F", 16) reads 31. In any other radix
    // the 'x' ends the digits after the 0.
    if (radix == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    long long v = 0;
    bool any = false;
    for (; DigitValue(*p) < radix; ++p)
    {
        any = true;
        // Accumulation stops once v passes 2^31, so long digit runs cannot overflow long long. The
        // clamps below then saturate: "99999999999" gives 2147483647 and "-99999999999" gives
        // -2147483648.
        if (v <= 0x7FFFFFFFLL + 1)
            v = v * radix + DigitValue(*p);
    }
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFFLL)
        v = 0x7FFFFFFFLL;
    if (v < -0x80000000LL)
        v = -0x80000000LL;
    *out = v;
    // A sign alone, or nothing but spaces, answers false with *out set to 0.
    return any;
}

// GetStateAddRef hands back a reference the caller owns, so every caller wraps the result with
// GPtr::Adopt.
GMvIMEManager* GetIMEManager(const GASFnCall& fn)
{
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    return root ? static_cast<GMvIMEManager*>(root->GetStateAddRef(GMvState::State_IMEManager)) : nullptr;
}

void MouseButtonsDown(const GASFnCall& fn)
{
    // With no argument the result is left as it was.
    if (fn.NArgs < 1)
        return;
    UInt32 mask = fn.Arg(0).ToUInt32(fn.Env);
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    UInt32 buttons = root ? root->GetMouseButtonState(0) : 0;
    // The answer is true only when every bit of the mask is down, so a mask of 0 is always true.
    // Without a movie root, no buttons count as down.
    fn.Result->SetBool((buttons & mask) == mask);
}

typedef void (*TextTransform)(const char* bytes, UPInt n, GString* out);

void EscapeLike(const GASFnCall& fn, TextTransform transform)
{
    // Unless there is exactly one argument, the result is left untouched.
    if (fn.NArgs != 1)
        return;
    GASString s = fn.Arg(0).ToString(fn.Env);
    GString out;
    transform(s.ToCStr(), s.GetSize(), &out);
    fn.Result->SetString(fn.Env->CreateString(out));
}

struct IMEStyleMember
{
    const char* Name;
    UInt32 GMvIMECandidateListStyle::*Field;
    UInt16 Flag;
    bool Masked;
};

const IMEStyleMember IMEStyleMembers[] = {
    {"textColor", &GMvIMECandidateListStyle::TextColor, 0x001, true},
    {"backgroundColor", &GMvIMECandidateListStyle::BackgroundColor, 0x002, true},
    {"indexBackgroundColor", &GMvIMECandidateListStyle::IndexBackgroundColor, 0x004, true},
    {"selectedTextColor", &GMvIMECandidateListStyle::SelectedTextColor, 0x008, true},
    {"selectedTextBackgroundColor", &GMvIMECandidateListStyle::SelectedTextBackgroundColor, 0x010, true},
    {"selectedIndexBackgroundColor", &GMvIMECandidateListStyle::SelectedIndexBackgroundColor, 0x020, true},
    {"fontSize", &GMvIMECandidateListStyle::FontSize, 0x040, false},
    {"readingWindowTextColor", &GMvIMECandidateListStyle::ReadingWindowTextColor, 0x080, false},
    {"readingWindowBackgroundColor", &GMvIMECandidateListStyle::ReadingWindowBackgroundColor, 0x100, false},
    {"readingWindowFontSize", &GMvIMECandidateListStyle::ReadingWindowFontSize, 0x200, false},
};

}  // namespace

// ---- escaping ----

void GASGlobalContext::EscapeWithMask(const char* bytes, UPInt n, GString* out, const UInt32* mask)
{
    static const char hex[] = "0123456789ABCDEF";
    char staging[100];
    UPInt used = 0;
    for (UPInt i = 0; i < n; ++i)
    {
        UByte c = UByte(bytes[i]);
        // Bytes of 128 and above are always escaped. For example, byte 0xE9 becomes "%E9".
        if (c < 128 && (mask[c >> 5] & (1u << (c & 31))))
            staging[used++] = char(c);
        else
        {
            staging[used++] = '%';
            staging[used++] = hex[c >> 4];
            staging[used++] = hex[c & 15];
        }
        // The buffer is flushed once fewer than 5 bytes are free, so the next three-byte escape
        // always fits; at most 98 of the 100 bytes are ever used.
        if (sizeof(staging) - used < 5)
        {
            out->AppendString(staging, SPInt(used));
            used = 0;
        }
    }
    if (used)
        out->AppendString(staging, SPInt(used));
}

void GASGlobalContext::Escape(const char* bytes, UPInt n, GString* out) { EscapeWithMask(bytes, n, out, EscapeMask); }

void GASGlobalContext::EscapePath(const char* bytes, UPInt n, GString* out)
{
    EscapeWithMask(bytes, n, out, EscapePathMask);
}

void GASGlobalContext::Unescape(const char* bytes, UPInt n, GString* out)
{
    std::string decoded;
    decoded.reserve(n);
    for (UPInt i = 0; i < n;)
    {
        char c = bytes[i];
        if (c != '%')
        {
            decoded.push_back(c);
            ++i;
            continue;
        }
        // A '%' with fewer than two bytes after it consumes them and writes nothing.
        if (n - i < 3)
        {
            i = n;
            break;
        }
        // Hex digits of either case are accepted. DigitValue returns up to 35, so the < 16 test
        // rejects 'g' to 'z'. An invalid sequence drops all three bytes: "%zz1" gives "1".
        int hi = DigitValue(bytes[i + 1]), lo = DigitValue(bytes[i + 2]);
        if (hi < 16 && lo < 16)
            decoded.push_back(char(hi * 16 + lo));
        i += 3;
    }
    out->AppendString(decoded.data(), SPInt(decoded.size()));
}

// ---- numbers ----

void GAS_GlobalParseInt(const GASFnCall& fn)
{
    if (fn.NArgs < 1)
        return;
    GASString s = fn.Arg(0).ToString(fn.Env);
    const char* text = s.ToCStr();
    int radix = 10;
    UPInt start = 0;
    // An explicit radix outside 2 to 36 answers NaN without reading the text.
    if (fn.NArgs >= 2)
    {
        SInt32 r = fn.Arg(1).ToInt32(fn.Env);
        if (r < 2 || r > 36)
        {
            fn.Result->SetNumber(GASNumberUtil::NaN());
            return;
        }
        radix = int(r);
    }
    else if (s.GetSize() >= 2 && text[0] == '0')
    {
        radix = 8;
        start = 1;
        if (text[1] == 'x' || text[1] == 'X')
        {
            radix = 16;
            start = 2;
        }
    }
    long long v = 0;
    bool any = ParseIntegerPrefix(text + start, radix, &v);
    // Octal with no digits answers 0 instead of NaN. "09" starts after the 0, '9' is not octal,
    // and the result is 0. "0x" alone answers NaN.
    if (!any && radix != 8)
        fn.Result->SetNumber(GASNumberUtil::NaN());
    else
        fn.Result->SetInt(SInt32(v));
}

void GAS_GlobalParseFloat(const GASFnCall& fn)
{
    if (fn.NArgs < 1)
        return;
    GASString s = fn.Arg(0).ToString(fn.Env);
    const char* p = s.ToCStr();
    while (IsSpace(*p))
        ++p;
    // The longest prefix of the form [sign] digits [. digits] [e [sign] digits].
    const char* q = p;
    if (*q == '+' || *q == '-')
        ++q;
    const char* digits = q;
    while (std::isdigit(UByte(*q)))
        ++q;
    if (*q == '.')
    {
        ++q;
        while (std::isdigit(UByte(*q)))
            ++q;
    }
    // "." and "-" alone answer NaN. ".5" passes because q has moved two bytes past digits.
    if (q == digits || (q == digits + 1 && *digits == '.'))
    {
        fn.Result->SetNumber(GASNumberUtil::NaN());
        return;
    }
    // An exponent counts only when digits follow it, so "1e+" gives 1.
    if (*q == 'e' || *q == 'E')
    {
        const char* e = q + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (std::isdigit(UByte(*e)))
        {
            while (std::isdigit(UByte(*e)))
                ++e;
            q = e;
        }
    }
    // strtod sees only the checked prefix, so forms it would also accept never reach it. "0x10"
    // gives 0, and "Infinity" already answered NaN above.
    std::string number(p, UPInt(q - p));
    fn.Result->SetNumber(std::strtod(number.c_str(), nullptr));
}

void GAS_GlobalIsNaN(const GASFnCall& fn)
{
    // With no argument, isNaN answers true.
    fn.Result->SetBool(fn.NArgs < 1 || GASNumberUtil::IsNaN(fn.Arg(0).ToNumber(fn.Env)));
}

void GAS_GlobalIsFinite(const GASFnCall& fn)
{
    // With no argument, isFinite answers false.
    fn.Result->SetBool(fn.NArgs >= 1 && std::isfinite(fn.Arg(0).ToNumber(fn.Env)));
}

void GAS_GlobalIfFrameLoaded(const GASFnCall& fn)
{
    if (fn.NArgs < 1)
        return;
    // The result is false until a clip is found. A `this` that is not a sprite answers false
    // without falling back to the target.
    fn.Result->SetBool(false);
    GMvSprite* clip = nullptr;
    if (fn.ThisPtr)
    {
        clip = fn.ThisPtr->ToSprite();
        if (!clip)
            return;
    }
    else if (GMvASCharacter* target = fn.Env->GetTarget())
        clip = target->ToSprite();
    if (!clip)
        return;
    // The answer is true when the frame argument is below the loading frame. With a loading frame
    // of 3, an argument of 2 is true and 3 is false.
    fn.Result->SetBool(fn.Arg(0).ToInt32(fn.Env) < SInt32(clip->GetLoadingFrame()));
}

void GAS_GlobalASnative(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    if (fn.NArgs < 2)
        return;
    // Only the pair 800, 2 gives a function; every other pair leaves undefined.
    if (fn.Arg(0).ToUInt32(fn.Env) != 800 || fn.Arg(1).ToUInt32(fn.Env) != 2)
        return;
    fn.Result->SetFunction(GASFunctionRef::Adopt(new GASCFunctionObject(MouseButtonsDown)));
}

// ---- text escapes ----

void GAS_GlobalEscape(const GASFnCall& fn) { EscapeLike(fn, GASGlobalContext::Escape); }
void GAS_GlobalUnescape(const GASFnCall& fn) { EscapeLike(fn, GASGlobalContext::Unescape); }
void GAS_GlobalEscapeSpecialHTML(const GASFnCall& fn) { EscapeLike(fn, GString::EscapeSpecialHTML); }
void GAS_GlobalUnescapeSpecialHTML(const GASFnCall& fn) { EscapeLike(fn, GString::UnescapeSpecialHTML); }

// ---- input method ----

void GAS_GlobalImeCommand(const GASFnCall& fn)
{
    if (fn.NArgs < 2)
        return;
    GPtr<GMvIMEManager> ime = GPtr<GMvIMEManager>::Adopt(GetIMEManager(fn));
    if (!ime)
        return;
    GASString parameter = fn.Arg(1).ToString(fn.Env);
    GASString command = fn.Arg(0).ToString(fn.Env);
    ime->HandleCommand(fn.Env->GetMovieRoot(), command.ToCStr(), parameter.ToCStr());
}

void GAS_GlobalSetIMECandidateListStyle(const GASFnCall& fn)
{
    if (fn.NArgs < 1)
        return;
    GPtr<GMvIMEManager> ime = GPtr<GMvIMEManager>::Adopt(GetIMEManager(fn));
    if (!ime)
        return;
    GASObject* obj = fn.Arg(0).ToObject(fn.Env);
    if (!obj)
        return;
    // The hold keeps a reference to the object for the whole member loop.
    GPtr<GASObject> hold(obj);
    GMvIMECandidateListStyle style;
    for (const IMEStyleMember& m : IMEStyleMembers)
    {
        GASValue v;
        if (!obj->GetMember(fn.Env, fn.Env->CreateConstString(m.Name), &v))
            continue;
        double d = v.ToNumber(fn.Env);
        // The range test keeps the cast to long long defined. The value is then cut to its low 32
        // bits: -1 becomes 0xFFFFFFFF and 4294967296 becomes 0. Flags records each member that was
        // read.
        if (!std::isfinite(d) || d > 9.2e18 || d < -9.2e18)
            continue;
        style.*(m.Field) = UInt32(UInt64((long long)d));
        style.Flags |= m.Flag;
    }
    ime->SetCandidateListStyle(fn.Env->GetMovieRoot(), style);
}

void GAS_GlobalGetIMECandidateListStyle(const GASFnCall& fn)
{
    GPtr<GMvIMEManager> ime = GPtr<GMvIMEManager>::Adopt(GetIMEManager(fn));
    if (!ime)
        return;
    GMvIMECandidateListStyle style;
    // When the manager has no style, the result is left untouched.
    if (!ime->GetCandidateListStyle(fn.Env->GetMovieRoot(), &style))
        return;
    GPtr<GASObject> obj = GPtr<GASObject>::Adopt(new GASObject(fn.Env));
    for (const IMEStyleMember& m : IMEStyleMembers)
    {
        if (!(style.Flags & m.Flag))
            continue;
        // Members marked Masked report only their low 24 bits, so 0xFF112233 reads back as
        // 0x112233.
        UInt32 v = style.*(m.Field);
        obj->SetMemberRaw(fn.Env->GetSC(), fn.Env->CreateConstString(m.Name),
                          GASValue(double(m.Masked ? (v & 0xFFFFFF) : v)), 0);
    }
    fn.Result->SetObject(obj);
}

void GAS_GlobalGetInputLanguage(const GASFnCall& fn)
{
    if (!fn.Env)
        return;
    // "UNKNOWN" is set first and stays when no IME manager is installed.
    fn.Result->SetString(fn.Env->CreateConstString("UNKNOWN"));
    GPtr<GMvIMEManager> ime = GPtr<GMvIMEManager>::Adopt(GetIMEManager(fn));
    if (ime)
        fn.Result->SetString(fn.Env->CreateString(ime->GetInputLanguage()));
}
