// GMvTextFormat: the character format of styled text. Every property may
// be absent; a bit of PresentMask tells which ones hold a value, so that
// formats can be laid over each other (Merge), reduced to what a range of
// text shares (Intersection) and interned by value (equality, GetHash).
//
// Units: FontSize and LetterSpacing in twips (20 per pixel), Color is
// 0xAARRGGBB. Formats handed out by a text allocator are shared and must not
// be changed; a change works on a copy.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Text/GMvTextImageDesc.h"

class GMvFontHandle;

class GMvTextFormat : public GRefCountBase<GMvTextFormat>
{
public:
    enum PresentBits : UInt16
    {
        Present_Color = 0x0001,
        Present_LetterSpacing = 0x0002,
        Present_FontList = 0x0004,
        Present_FontSize = 0x0008,
        Present_Bold = 0x0010,
        Present_Italic = 0x0020,
        Present_Underline = 0x0040,
        Present_Kerning = 0x0080,
        Present_Url = 0x0100,
        Present_ImageDesc = 0x0200,
        Present_Alpha = 0x0400,
        Present_FontHandle = 0x0800,
        // Not a property: the font list holds one name (no comma).
        SingleFontNameFlag = 0x1000
    };
    enum StyleBits : UByte { Style_Bold = 0x1, Style_Italic = 0x2, Style_Underline = 0x4, Style_Kerning = 0x8 };
    enum : UInt16 { MaxFontSizeTwips = 65535 };

    GMvTextFormat() = default;
    GMvTextFormat(const GMvTextFormat& other);
    GMvTextFormat& operator=(const GMvTextFormat& other);
    ~GMvTextFormat() override;

    // The default character format: "Times New Roman", 12 pixels, black,
    // bold/italic/underline/kerning false, all present; letter spacing,
    // alpha and URL absent.
    void InitByDefaultValues();

    // ---- styles (bold and italic drop a cached font handle when they change)
    void SetBold(bool v);
    void SetItalic(bool v);
    void SetUnderline(bool v);
    void SetKerning(bool v);
    bool IsBold() const { return (StyleFlags & Style_Bold) != 0; }
    bool IsItalic() const { return (StyleFlags & Style_Italic) != 0; }
    bool IsUnderline() const { return (StyleFlags & Style_Underline) != 0; }
    bool IsKerning() const { return (StyleFlags & Style_Kerning) != 0; }
    UByte GetStyleFlags() const { return StyleFlags; }

    // ---- colour: SetColor keeps the alpha byte, SetAlpha the colour
    void SetColor(UInt32 rgb) { Color = (Color & 0xFF000000u) | (rgb & 0x00FFFFFFu); PresentMask |= Present_Color; }
    void SetColor32(UInt32 argb) { Color = argb; PresentMask |= Present_Color; }
    void SetAlpha(UByte a) { Color = (Color & 0x00FFFFFFu) | ((UInt32)a << 24); PresentMask |= Present_Alpha; }
    UInt32 GetColor32() const { return Color; }
    UByte GetAlpha() const { return (UByte)(Color >> 24); }

    // ---- sizes (pixels in, twips stored)
    void SetFontSize(float pixels);
    void SetFontSizeInTwips(UInt16 twips) { FontSize = twips; PresentMask |= Present_FontSize; }
    UInt16 GetFontSizeInTwips() const { return FontSize; }
    float GetFontSize() const { return FontSize / 20.0f; }
    void SetLetterSpacing(float pixels);
    void SetLetterSpacingInTwips(SInt16 twips) { LetterSpacing = twips; PresentMask |= Present_LetterSpacing; }
    SInt16 GetLetterSpacingInTwips() const { return LetterSpacing; }
    float GetLetterSpacing() const { return LetterSpacing / 20.0f; }

    // ---- font: a name or a comma-separated list (length -1: to the terminator)
    void SetFontList(const GString& list);
    void SetFontList(const char* text, SPInt length = -1);
    void SetFontList(const wchar16* text, SPInt length = -1);
    // The list when present, else a shared empty string.
    const GString& GetFontList() const;
    void ClearFontList();
    void SetFontHandle(GMvFontHandle* handle);
    GMvFontHandle* GetFontHandle() const { return IsFontHandlePresent() ? pFontHandle : nullptr; }
    void ClearFontHandle();
    // Both name the same font (same list ignoring case, or same handle) in
    // the same bold and italic style.
    bool IsFontSame(const GMvTextFormat& other) const;

    // ---- link
    void SetUrl(const GString& url);
    void SetUrl(const char* text, SPInt length = -1);
    void SetUrl(const wchar16* text, SPInt length = -1);
    const GString& GetUrl() const { return Url; }
    void ClearUrl() { Url.Clear(); PresentMask &= ~Present_Url; }
    bool HasUrl() const { return IsUrlPresent() && !Url.IsEmpty(); }

    // ---- image standing for one character (null allowed; the bit stays set)
    void SetImageDesc(GMvTextImageDesc* desc);
    GMvTextImageDesc* GetImageDesc() const { return IsImageDescPresent() ? pImageDesc.GetPtr() : nullptr; }

    // ---- presence
    UInt16 GetPresentMask() const { return PresentMask; }
    bool IsColorPresent() const { return (PresentMask & Present_Color) != 0; }
    bool IsAlphaPresent() const { return (PresentMask & Present_Alpha) != 0; }
    bool IsLetterSpacingPresent() const { return (PresentMask & Present_LetterSpacing) != 0; }
    bool IsFontListPresent() const { return (PresentMask & Present_FontList) != 0; }
    bool IsFontSizePresent() const { return (PresentMask & Present_FontSize) != 0; }
    bool IsBoldPresent() const { return (PresentMask & Present_Bold) != 0; }
    bool IsItalicPresent() const { return (PresentMask & Present_Italic) != 0; }
    bool IsUnderlinePresent() const { return (PresentMask & Present_Underline) != 0; }
    bool IsKerningPresent() const { return (PresentMask & Present_Kerning) != 0; }
    bool IsUrlPresent() const { return (PresentMask & Present_Url) != 0; }
    bool IsImageDescPresent() const { return (PresentMask & Present_ImageDesc) != 0; }
    bool IsFontHandlePresent() const { return (PresentMask & Present_FontHandle) != 0; }
    bool IsSingleFontName() const { return (PresentMask & SingleFontNameFlag) != 0; }
    void ClearKerning() { StyleFlags &= ~Style_Kerning; PresentMask &= ~Present_Kerning; }
    void ClearFontSize() { FontSize = 0; PresentMask &= ~Present_FontSize; }

    // A copy with every property present in other laid over it (an empty
    // present URL in other removes the URL).
    GMvTextFormat Merge(const GMvTextFormat& other) const;
    // The properties present in both with equal values.
    GMvTextFormat Intersection(const GMvTextFormat& other) const;

    bool operator==(const GMvTextFormat& other) const;
    bool operator!=(const GMvTextFormat& other) const { return !(*this == other); }
    // Equal formats hash equally.
    UInt32 GetHash() const;

private:
    void DropFontHandle();

    GString FontList;
    GString Url;
    GPtr<GMvTextImageDesc> pImageDesc;
    GMvFontHandle* pFontHandle = nullptr;  // counted
    UInt32 Color = 0xFF000000u;
    SInt16 LetterSpacing = 0;
    UInt16 FontSize = 0;
    UByte StyleFlags = 0;
    UInt16 PresentMask = 0;
};

// Hash helpers shared by the format records: h = h * 65599 + byte, over the
// bytes from the last to the first, seed 5381.
UInt32 GMv_TextFormatByteHash(const UByte* bytes, UPInt size);
void GMv_PutWordLE(UByte* out, UInt32 v);
