/*
 * Implements the character format. Each setter stores its value and sets its presence bit. The
 * bold, italic and font-list setters also release the cached font handle when the font they
 * describe really changes. The font handle is counted by hand with AddRef and Release in the copy
 * constructor, assignment, destructor and SetFontHandle, while the image descriptor is held by a
 * GPtr. Merge lays present properties over a copy, Intersection keeps what two formats share, and
 * equality and GetHash treat font lists and URLs without case so formats can be interned by value.
 */
#include "Gmv/Text/GMvTextFormat.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Text/GMvFontHandle.h"

#include <cstring>

// Hashes the bytes from the last to the first, and UInt32 arithmetic wraps. Size 0 returns the
// seed 5381. A single byte 0x01 gives 5381 * 65599 + 1 = 352988220.
UInt32 GMv_TextFormatByteHash(const UByte* bytes, UPInt size)
{
    UInt32 h = 5381;
    while (size > 0)
        h = h * 65599u + bytes[--size];
    return h;
}

namespace {

const GString& SharedEmptyString()
{
    // A function-local static, so GetFontList can hand out a reference that does not belong to any
    // format.
    static const GString empty;
    return empty;
}

bool SameTextNoCase(const GString& a, const GString& b)
{
    // Sizes are compared first, so the case-insensitive compare runs only for strings of the same
    // length.
    return a.GetSize() == b.GetSize() && GString::CompareNoCase(a.ToCStr(), b.ToCStr()) == 0;
}

// The same pointer, including both null, counts as equal. Otherwise only two HTML image tags can
// match, through IsEqual; any other pair of descriptors differs.
bool SameImage(const GMvTextImageDesc* a, const GMvTextImageDesc* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    const GMvTextHTMLImageTagDesc* ha = a->AsHtmlImageTag();
    const GMvTextHTMLImageTagDesc* hb = b->AsHtmlImageTag();
    return ha && hb && ha->IsEqual(*hb);
}

} // namespace

// Writes v low byte first: 0x11223344 becomes 44 33 22 11. The hashed bytes therefore do not
// depend on the host byte order.
void GMv_PutWordLE(UByte* out, UInt32 v)
{
    out[0] = (UByte)v;
    out[1] = (UByte)(v >> 8);
    out[2] = (UByte)(v >> 16);
    out[3] = (UByte)(v >> 24);
}

// ---- character format ---------------------------------------------------------------

GMvTextFormat::GMvTextFormat(const GMvTextFormat& o)
    : GRefCountBase<GMvTextFormat>(), FontList(o.FontList), Url(o.Url), pImageDesc(o.pImageDesc),
      pFontHandle(o.pFontHandle), Color(o.Color), LetterSpacing(o.LetterSpacing), FontSize(o.FontSize),
      StyleFlags(o.StyleFlags), PresentMask(o.PresentMask)
{
    // The copy shares the handle, so it takes its own reference, which its destructor releases.
    if (pFontHandle)
        pFontHandle->AddRef();
}

GMvTextFormat& GMvTextFormat::operator=(const GMvTextFormat& o)
{
    if (this == &o)
        return *this;
    FontList = o.FontList;
    Url = o.Url;
    pImageDesc = o.pImageDesc;
    // AddRef comes before Release, so assigning from a format that holds the same handle cannot
    // drop the count to zero in between.
    if (o.pFontHandle)
        o.pFontHandle->AddRef();
    if (pFontHandle)
        pFontHandle->Release();
    pFontHandle = o.pFontHandle;
    Color = o.Color;
    LetterSpacing = o.LetterSpacing;
    FontSize = o.FontSize;
    StyleFlags = o.StyleFlags;
    PresentMask = o.PresentMask;
    return *this;
}

GMvTextFormat::~GMvTextFormat()
{
    if (pFontHandle)
        pFontHandle->Release();
}

void GMvTextFormat::InitByDefaultValues()
{
    // Opaque black. The alpha byte lives inside Color, but only the colour bit is marked present.
    Color = 0xFF000000u;
    PresentMask = (UInt16)((PresentMask | Present_Color) & ~Present_Alpha);
    SetFontList("Times New Roman");
    // 240 twips is 12 pixels.
    SetFontSizeInTwips(240);
    // Through the setters: a handle made for a bold or italic font leaves
    // with that style, as it does on every style change.
    SetBold(false);
    SetItalic(false);
    SetUnderline(false);
    SetKerning(false);
    // Set directly rather than through SetLetterSpacingInTwips, which would mark the spacing
    // present.
    LetterSpacing = 0;
    PresentMask &= ~Present_LetterSpacing;
    ClearUrl();
}

void GMvTextFormat::DropFontHandle()
{
    // The bit is cleared even when the pointer is already null, since SetFontHandle(nullptr) sets
    // it.
    if (pFontHandle) {
        pFontHandle->Release();
        pFontHandle = nullptr;
    }
    PresentMask &= ~Present_FontHandle;
}

void GMvTextFormat::SetBold(bool v)
{
    // Compared before StyleFlags changes, so setting the same value keeps the handle; only a real
    // switch drops it.
    if (IsFontHandlePresent() && v != IsBold())
        DropFontHandle();
    StyleFlags = v ? (StyleFlags | Style_Bold) : (StyleFlags & ~Style_Bold);
    PresentMask |= Present_Bold;
}

void GMvTextFormat::SetItalic(bool v)
{
    if (IsFontHandlePresent() && v != IsItalic())
        DropFontHandle();
    StyleFlags = v ? (StyleFlags | Style_Italic) : (StyleFlags & ~Style_Italic);
    PresentMask |= Present_Italic;
}

// Underline and kerning leave the font handle untouched.
void GMvTextFormat::SetUnderline(bool v)
{
    StyleFlags = v ? (StyleFlags | Style_Underline) : (StyleFlags & ~Style_Underline);
    PresentMask |= Present_Underline;
}

void GMvTextFormat::SetKerning(bool v)
{
    StyleFlags = v ? (StyleFlags | Style_Kerning) : (StyleFlags & ~Style_Kerning);
    PresentMask |= Present_Kerning;
}

// Pixels times 20: for example, 12.5 pixels is stored as 250 twips.
void GMvTextFormat::SetFontSize(float pixels)
{
    // Negative and NaN sizes mean no size.
    FontSize = GSaturate<UInt16>(pixels * 20.0f, 0, MaxFontSizeTwips);
    PresentMask |= Present_FontSize;
}

void GMvTextFormat::SetLetterSpacing(float pixels)
{
    // Stored as signed twips: -1.5 pixels gives -30.
    LetterSpacing = GSaturate<SInt16>(pixels * 20.0f);  // NaN means none
    PresentMask |= Present_LetterSpacing;
}

void GMvTextFormat::SetFontList(const GString& list)
{
    // A change in case only keeps the handle, matching the case-insensitive compare in IsFontSame.
    if (IsFontHandlePresent() && !SameTextNoCase(list, FontList))
        DropFontHandle();
    FontList = list;
    PresentMask |= Present_FontList;
    // "Arial" sets SingleFontNameFlag and "Arial,Verdana" clears it. An empty list counts as one
    // name.
    if (std::strchr(FontList.ToCStr(), ','))
        PresentMask &= ~SingleFontNameFlag;
    else
        PresentMask |= SingleFontNameFlag;
}

void GMvTextFormat::SetFontList(const char* text, SPInt length)
{
    // A negative length reads up to the terminator, and a null text then gives an empty list.
    SetFontList(length < 0 ? GString(text ? text : "") : GString(text, (UPInt)length));
}

void GMvTextFormat::SetFontList(const wchar16* text, SPInt length)
{
    GString s;
    // A null text still marks the list present, holding an empty string.
    if (text)
        s.AppendString(text, length);
    SetFontList(s);
}

const GString& GMvTextFormat::GetFontList() const
{
    // When the bit is clear, callers get the shared empty string rather than the stored field.
    return IsFontListPresent() ? FontList : SharedEmptyString();
}

void GMvTextFormat::ClearFontList()
{
    // Clearing the list also drops any handle, and both the list bit and SingleFontNameFlag go.
    if (IsFontHandlePresent())
        DropFontHandle();
    FontList.Clear();
    PresentMask &= ~(Present_FontList | SingleFontNameFlag);
}

void GMvTextFormat::SetFontHandle(GMvFontHandle* handle)
{
    // AddRef comes before Release for the same reason as in assignment. A null handle still marks
    // the handle present.
    if (handle)
        handle->AddRef();
    if (pFontHandle)
        pFontHandle->Release();
    pFontHandle = handle;
    PresentMask |= Present_FontHandle;
}

void GMvTextFormat::ClearFontHandle()
{
    DropFontHandle();
}

bool GMvTextFormat::IsFontSame(const GMvTextFormat& o) const
{
    // Underline and kerning play no part here; bold and italic must match.
    if ((StyleFlags & (Style_Bold | Style_Italic)) != (o.StyleFlags & (Style_Bold | Style_Italic)))
        return false;
    // The same list or the same handle: other lists may have led to one font.
    if (IsFontListPresent() && o.IsFontListPresent() && SameTextNoCase(FontList, o.FontList))
        return true;
    // Handles are compared by pointer only, unlike operator==, which also accepts
    // RefersToSameFont.
    return IsFontHandlePresent() && o.IsFontHandlePresent() && pFontHandle == o.pFontHandle;
}

void GMvTextFormat::SetUrl(const GString& url)
{
    Url = url;
    PresentMask |= Present_Url;
}

void GMvTextFormat::SetUrl(const char* text, SPInt length)
{
    SetUrl(length < 0 ? GString(text ? text : "") : GString(text, (UPInt)length));
}

void GMvTextFormat::SetUrl(const wchar16* text, SPInt length)
{
    GString s;
    if (text)
        s.AppendString(text, length);
    SetUrl(s);
}

void GMvTextFormat::SetImageDesc(GMvTextImageDesc* desc)
{
    pImageDesc = desc;
    PresentMask |= Present_ImageDesc;
}

GMvTextFormat GMvTextFormat::Merge(const GMvTextFormat& o) const
{
    // Goes through r's setters, so a bold, italic or font-list change from other drops the copied
    // handle. Other's own handle is set after its font list, so that handle survives.
    GMvTextFormat r(*this);
    if (o.IsBoldPresent())
        r.SetBold(o.IsBold());
    if (o.IsItalicPresent())
        r.SetItalic(o.IsItalic());
    if (o.IsUnderlinePresent())
        r.SetUnderline(o.IsUnderline());
    if (o.IsKerningPresent())
        r.SetKerning(o.IsKerning());
    // Copies all 32 bits, alpha byte included, but marks only the colour bit.
    if (o.IsColorPresent())
        r.SetColor32(o.Color);
    if (o.IsAlphaPresent())
        r.SetAlpha(o.GetAlpha());
    if (o.IsLetterSpacingPresent())
        r.SetLetterSpacingInTwips(o.LetterSpacing);
    if (o.IsFontSizePresent())
        r.SetFontSizeInTwips(o.FontSize);
    if (o.IsFontListPresent())
        r.SetFontList(o.FontList);
    if (o.IsFontHandlePresent())
        r.SetFontHandle(o.pFontHandle);
    if (o.IsUrlPresent()) {
        if (o.Url.IsEmpty())
            r.ClearUrl();
        else
            r.SetUrl(o.Url);
    }
    if (o.IsImageDescPresent())
        r.SetImageDesc(o.pImageDesc);
    return r;
}

GMvTextFormat GMvTextFormat::Intersection(const GMvTextFormat& o) const
{
    // Starts from an empty format, so any property absent on either side, or different, stays
    // absent.
    GMvTextFormat r;
    const UInt16 both = PresentMask & o.PresentMask;
    if ((both & Present_Bold) && IsBold() == o.IsBold())
        r.SetBold(IsBold());
    if ((both & Present_Italic) && IsItalic() == o.IsItalic())
        r.SetItalic(IsItalic());
    if ((both & Present_Underline) && IsUnderline() == o.IsUnderline())
        r.SetUnderline(IsUnderline());
    if ((both & Present_Kerning) && IsKerning() == o.IsKerning())
        r.SetKerning(IsKerning());
    if ((both & Present_Color) && Color == o.Color)
        r.SetColor32(Color);
    if ((both & Present_Alpha) && GetAlpha() == o.GetAlpha())
        r.SetAlpha(GetAlpha());
    if ((both & Present_LetterSpacing) && GetLetterSpacing() == o.GetLetterSpacing())
        r.SetLetterSpacingInTwips(LetterSpacing);
    if ((both & Present_FontSize) && FontSize == o.FontSize)
        r.SetFontSizeInTwips(FontSize);
    if ((both & Present_FontList) && SameTextNoCase(FontList, o.FontList))
        r.SetFontList(FontList);
    if ((both & Present_FontHandle) && pFontHandle == o.pFontHandle)
        r.SetFontHandle(pFontHandle);
    // An empty URL is never kept, even when both sides have it present.
    if ((both & Present_Url) && !Url.IsEmpty() && SameTextNoCase(Url, o.Url))
        r.SetUrl(Url);
    if ((both & Present_ImageDesc) && pImageDesc == o.pImageDesc)
        r.SetImageDesc(pImageDesc);
    return r;
}

bool GMvTextFormat::operator==(const GMvTextFormat& o) const
{
    // PresentMask includes SingleFontNameFlag, so that must match too. Color and FontSize are
    // compared even when their bits are clear.
    if (PresentMask != o.PresentMask || StyleFlags != o.StyleFlags || Color != o.Color || FontSize != o.FontSize)
        return false;
    if (IsFontListPresent() && !SameTextNoCase(FontList, o.FontList))
        return false;
    if (LetterSpacing != o.LetterSpacing)
        return false;
    // Equal when it is the same pointer, or two non-null handles naming the same font. Null
    // against non-null differs.
    if (IsFontHandlePresent()) {
        if (pFontHandle != o.pFontHandle &&
            (!pFontHandle || !o.pFontHandle || !pFontHandle->RefersToSameFont(*o.pFontHandle)))
            return false;
    }
    // Only non-empty URLs are compared, and case is ignored.
    if (HasUrl() != o.HasUrl() || (HasUrl() && !SameTextNoCase(Url, o.Url)))
        return false;
    return SameImage(pImageDesc, o.pImageDesc);
}

UInt32 GMvTextFormat::GetHash() const
{
    // StyleFlags is ORed over the alpha byte: colour 0x00336699 with bold present gives w1 =
    // 0x01336699. Colour counts only when its bit or the alpha bit is set.
    UInt32 w1 = ((PresentMask & (Present_Color | Present_Alpha)) ? Color : 0) | ((UInt32)StyleFlags << 24);
    // Letter spacing is sign-extended, so a negative value fills the upper half too. Only the low
    // eight bits of PresentMask survive the shift by 24.
    UInt32 w2 = (IsLetterSpacingPresent() ? (UInt32)(SInt32)LetterSpacing : 0) |
                (IsFontSizePresent() ? (UInt32)FontSize << 16 : 0) | ((UInt32)PresentMask << 24);
    // Only whether a handle exists counts, since operator== accepts different handles naming one
    // font.
    UInt32 w3 = pFontHandle ? 1 : 0;
    const GMvTextHTMLImageTagDesc* image = pImageDesc ? pImageDesc->AsHtmlImageTag() : nullptr;
    UInt32 w4 = (IsImageDescPresent() && image) ? image->GetHash() : 0;
    UByte bytes[16];
    GMv_PutWordLE(bytes, w1);
    GMv_PutWordLE(bytes + 4, w2);
    GMv_PutWordLE(bytes + 8, w3);
    GMv_PutWordLE(bytes + 12, w4);
    UInt32 h = GMv_TextFormatByteHash(bytes, sizeof(bytes));
    // Case-insensitive hashes, matching the compares in operator==, so equal formats still hash
    // equally.
    if (IsFontListPresent())
        h ^= FontList.GetHashNoCase();
    if (HasUrl())
        h ^= Url.GetHashNoCase();
    return h;
}
