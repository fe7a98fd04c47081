// Fonts as movie resources: GMvFontResource wraps a GMvFont for a movie's
// resource table, with the font's pre-rendered glyph textures
// (GMvTextureGlyphData), the binding of the movie that defined it, a key for
// fonts shared through the resource library (system fonts), the handlers to
// tell when it dies and the auto-hinting heights the glyph rasteriser asks
// for. GMvEmptyFont stands for a font without glyphs (a placeholder for an
// import that did not resolve).
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Loader/GMvFont.h"
#include "Gmv/Loader/GMvMovieDataDef.h"

class GMvLog;
class GMvMovieDefImpl;
class GMvLoadStates;

// Where one glyph lies in a glyph texture.
class GMvTextureGlyph : public GRefCountBase<GMvTextureGlyph>
{
public:
    GMvTextureGlyph() = default;
    GMvTextureGlyph(const GMvTextureGlyph& o)
        : GRefCountBase<GMvTextureGlyph>(), ImageHandle(o.ImageHandle)
    {
        for (int i = 0; i < 4; ++i)
            UvBounds[i] = o.UvBounds[i];
        UvOrigin[0] = o.UvOrigin[0];
        UvOrigin[1] = o.UvOrigin[1];
    }
    GMvTextureGlyph& operator=(const GMvTextureGlyph& o);
    bool HasImage() const { return !ImageHandle.IsNull(); }

    GMvResourceHandle ImageHandle;          // the texture's GMvImageResource; empty: no image
    float UvBounds[4] = {0, 0, 0, 0};       // left, top, right, bottom (texture coordinates)
    float UvOrigin[2] = {0, 0};             // the glyph origin (texture coordinates)
};

// Pre-rendered glyph textures of one font.
class GMvTextureGlyphData : public GRefCountBase<GMvTextureGlyphData>
{
public:
    GMvTextureGlyphData(unsigned glyphCount, bool fileTextures);

    // The record of a glyph; an index outside the array gives an empty record.
    const GMvTextureGlyph& GetTextureGlyph(unsigned glyphIndex) const;
    // Grows the array to glyphIndex + 1 when needed and copies the record.
    void AddTextureGlyph(unsigned glyphIndex, const GMvTextureGlyph& glyph);
    // Enters or replaces a texture.
    void AddTexture(UInt32 textureId, const GMvResourceHandle& image);
    const GMvResourceHandle* GetTexture(UInt32 textureId) const { return Textures.Get(textureId); }
    unsigned GetTextureCount() const { return (unsigned)Textures.GetSize(); }
    unsigned GetGlyphCount() const { return (unsigned)Glyphs.GetSize(); }
    bool IsFileTextures() const { return FileTextures; }
    // Glyph units per texture pixel: 1536 / NominalSize.
    float GetTextureGlyphScale() const { return NominalSize ? 1536.0f / (float)NominalSize : 32.0f; }

    UInt32 NominalSize = 48;   // pixels for 1536 glyph units (1.5 em)
    UInt32 PadPixels = 3;
    UInt32 TextureWidth = 1024;
    UInt32 TextureHeight = 1024;

private:
    garray<GMvTextureGlyph> Glyphs;
    GHash<UInt32, GMvResourceHandle> Textures;
    bool FileTextures;
};

class GMvFontResource : public GMvResource
{
public:
    class DisposeHandler
    {
    public:
        virtual ~DisposeHandler() {}
        virtual void OnDispose(GMvFontResource* font) = 0;
    };

    // A font of a movie (binding may be null).
    GMvFontResource(GMvFont* font, GMvMovieDefImpl* binding);
    // A font shared through the resource library (system fonts).
    GMvFontResource(GMvFont* font, const GMvResourceKey& key);
    ~GMvFontResource() override;

    GMvResourceKey GetKey() override { return Key; }
    unsigned GetResourceTypeCode() const override { return RT_Font; }

    GMvFont* GetFont() const { return pFont; }
    GMvMovieDefImpl* GetBinding() const { return pBinding; }
    UInt32 GetFontFlags() const { return pFont->GetFontFlags(); }
    const char* GetName() const;
    GMvTextureGlyphData* GetTextureGlyphData() const { return pTextureGlyphs; }
    // The packer's or the texture tag's data; the font keeps it too.
    void SetTextureGlyphData(GMvTextureGlyphData* data);
    // Two thirds of the texture glyphs' nominal size (48 without them).
    float GetTextureGlyphHeight() const;

    void AddDisposeHandler(DisposeHandler* handler);
    void RemoveDisposeHandler(DisposeHandler* handler);
    bool HasDisposeHandler(DisposeHandler* handler) const;

    // Heights of the hinting letters ("HEFTUVWXZ", "zxvwy") in glyph units,
    // measured together on first use; a font without them logs a warning
    // once and reports 0 for both.
    SInt32 GetUpperCaseTop(GMvLog* log);
    SInt32 GetLowerCaseTop(GMvLog* log);
    void MeasureHintingHeights(GMvLog* log);

private:
    GPtr<GMvFont> pFont;
    GPtr<GMvTextureGlyphData> pTextureGlyphs;
    GMvMovieDefImpl* pBinding;  // not counted: the binding outlives its resources
    GMvResourceKey Key;
    // One handler, or an array of them (HandlerIsArray).
    bool HandlerIsArray = false;
    union {
        DisposeHandler* pHandler;
        garray<DisposeHandler*>* pHandlers;
    };
    SInt16 LowerCaseTop = 0;
    SInt16 UpperCaseTop = 0;
};

// A font without glyphs: a name and flags. Advances are half an em, heights
// a whole one.
class GMvEmptyFont : public GMvFont
{
public:
    GMvEmptyFont(const char* name, UInt32 flags) : GMvFont(flags), Name(name ? name : "") {}

    GMvTextureGlyphData* GetTextureGlyphData() const override { return nullptr; }
    int GetGlyphIndex(UInt16) const override { return -1; }
    bool IsHintedVectorGlyph(int, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(int, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(int, unsigned) override { return nullptr; }
    const GMvGlyphRaster* GetGlyphRaster(int, unsigned) override { return nullptr; }
    float GetAdvance(int) const override { return 512; }
    float GetKerningAdjustment(unsigned, unsigned) const override { return 0; }
    float GetGlyphWidth(int) const override { return 512; }
    float GetGlyphHeight(int) const override { return 1024; }
    GRectF& GetGlyphBounds(int glyphIndex, GRectF* r) const override
    {
        *r = glyphIndex < 0 ? GRectF(0, 0, 512, 1024) : GRectF(0, 0, 0, 0);
        return *r;
    }
    const char* GetName() const override { return Name.ToCStr(); }
    bool HasVectorOrRasterGlyphs() const override { return false; }

private:
    GString Name;
};

// Bind-time creator of font resources (with "_glyphs" substitution).
class GMvFontResourceCreator : public GMvResourceData::DataInterface
{
public:
    static GMvResourceData CreateFontResourceData(GMvFont* font);
    void AddRef(void* data) override;
    void Release(void* data) override;
    // out->pBinding names the binding the font belongs to (set by the caller).
    bool CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const override;
};
