// Fonts as the loader sees them. Minimal: the text subsystem reads glyph
// shapes, layout and code tables; here a font keeps its name, flags and
// glyph count, which is what binding and font lookup use.
#pragma once

#include "Gmv/Loader/GMvMovieDataDef.h"
#include "Gmv/Kernel/GPtr.h"

class GMvLoadProcess;
class GMvStream;
struct GMvTagInfo;
class GMvMovieDefImpl;
class GMvTextureGlyphData;

class GMvFont : public GRefCountBase<GMvFont>
{
public:
    enum FontFlags
    {
        FF_Italic = 0x1, FF_Bold = 0x2, FF_DeviceFont = 0x10, FF_GlyphsElsewhere = 0x40,
        FF_CodePage_Mask = 0x300, FF_Style_Mask = 0x3,
    };
    explicit GMvFont(UInt32 flags = 0) : Flags(flags) {}
    virtual GMvTextureGlyphData* GetTextureGlyphData() const { return pTextureGlyphData; }
    virtual void SetTextureGlyphData(GMvTextureGlyphData* data);
    virtual int GetGlyphShapeCount() const { return 0; }
    virtual const char* GetName() const = 0;
    virtual bool HasVectorOrRasterGlyphs() const { return GetGlyphShapeCount() > 0 || pTextureGlyphData; }

    UInt32 GetFontFlags() const { return Flags; }
    void SetFontFlags(UInt32 f) { Flags = f; }
    bool MatchFont(const char* name, UInt32 matchFlags) const;

protected:
    UInt32 Flags;
    GPtr<GMvTextureGlyphData> pTextureGlyphData;
};

class GMvFontData : public GMvFont
{
public:
    GMvFontData() {}
    GMvFontData(const char* name, UInt32 flags) : GMvFont(flags), Name(name ? name : "") {}

    // Reads the header of DefineFont (10), DefineFont2 (48), DefineFont3 (75):
    // name, flags and glyph count; glyph outlines are left to the text engine.
    virtual void Read(GMvLoadProcess* p, const GMvTagInfo& info);
    void ReadFontInfo(GMvStream* in, int tagType);

    const char* GetName() const override { return Name.ToCStr(); }
    int GetGlyphShapeCount() const override { return GlyphCount; }

protected:
    GString Name;
    int GlyphCount = 0;
};

// The font data a GMV exporter compacted (tag 1005): read as DefineFont3.
class GMvFontDataCompactedGmv : public GMvFontData
{
public:
    void Read(GMvLoadProcess* p, const GMvTagInfo& info) override;
};

class GMvFontDataCompactedSwf : public GMvFontData {};

// Pre-rendered glyph textures of one font (FontTextureInfo).
class GMvTextureGlyph : public GRefCountBase<GMvTextureGlyph>
{
public:
    GMvResourceHandle ImageHandle;
    float UvBounds[4] = {0, 0, 0, 0};
    float UvOrigin[2] = {0, 0};
};

class GMvTextureGlyphData : public GRefCountBase<GMvTextureGlyphData>
{
public:
    GMvTextureGlyphData(unsigned glyphCount, UInt32 flags) : Glyphs(glyphCount), Flags(flags) {}
    void AddTexture(UInt32 textureId, const GMvResourceHandle& h) { Textures[textureId] = h; }
    void AddTextureGlyph(unsigned index, GMvTextureGlyph* glyph)
    {
        if (index < Glyphs.size())
            Glyphs[index] = glyph;
    }
    unsigned GetTextureCount() const { return static_cast<unsigned>(Textures.size()); }
    GMvTextureGlyph* GetTextureGlyph(unsigned i) const { return i < Glyphs.size() ? Glyphs[i].GetPtr() : nullptr; }
    unsigned GetGlyphCount() const { return static_cast<unsigned>(Glyphs.size()); }
    UInt32 GetFlags() const { return Flags; }

    int NominalSize = 48, PadPixels = 3, TextureWidth = 1024, TextureHeight = 1024;

private:
    std::vector<GPtr<GMvTextureGlyph>> Glyphs;
    std::unordered_map<UInt32, GMvResourceHandle> Textures;
    UInt32 Flags;
};

class GMvFontResource : public GMvResource
{
public:
    GMvFontResource(GMvFont* font, GMvMovieDefImpl* binding) : pFont(font), pBinding(binding) {}
    unsigned GetResourceTypeCode() const override { return RT_Font; }
    GMvFont* GetFont() const { return pFont; }
    GMvMovieDefImpl* GetBinding() const { return pBinding; }
    UInt32 GetFontFlags() const { return pFont->GetFontFlags(); }
    const char* GetName() const { return pFont->GetName(); }

private:
    GPtr<GMvFont> pFont;
    GMvMovieDefImpl* pBinding;
};

// Bind-time creator of font resources (with "_glyphs" substitution).
class GMvFontResourceCreator : public GMvResourceData::DataInterface
{
public:
    static GMvResourceData CreateFontResourceData(GMvFontData* font);
    void AddRef(void* data) override;
    void Release(void* data) override;
    // out->pBinding names the binding the font belongs to (set by the caller).
    bool CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const override;
};
