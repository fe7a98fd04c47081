// GMvFontCacheManager: the loader state (type 17) that makes text fast to
// draw. Every line buffer asks it, when drawn, which glyphs go through glyph
// textures (small ones) and which are drawn as shapes (large ones, or all
// when the raster cache is off); for the textured glyphs it builds a text
// batch of quads grouped by texture and layer (shadow, then text), kept while
// nothing changes; for the others it hands out glyph shapes from a bounded,
// least-recently-used cache, with faux bold and faux italic applied.
//
// The manager holds the settings; GMvFontCacheManagerImpl holds the caches,
// talks to the renderer and runs everything under one recursive lock, so
// that a font dying on another thread or a renderer event cannot interleave
// with drawing.
#pragma once

#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GRenderer.h"
#include "Gmv/Text/GMvGlyphParams.h"

#include <memory>

class GMvFontCacheManagerImpl;
class GMvFontResource;
class GMvShapeBase;
class GMvLog;
class GMvTextLineBuffer;

class GMvFontCacheManager : public GMvState
{
public:
    struct TextureConfig
    {
        UInt32 TextureWidth = 1024;
        UInt32 TextureHeight = 1024;
        UInt32 MaxNumTextures = 1;
        UInt32 MaxSlotHeight = 48;  // pixels
        UInt32 SlotPadding = 2;     // pixels
        UInt32 TexUpdWidth = 256;   // staging image of texture updates
        UInt32 TexUpdHeight = 512;
    };

    explicit GMvFontCacheManager(bool enableRasterCache = true);
    ~GMvFontCacheManager() override;

    // Applies the config, with the vector cache capacity, faux styles and
    // ageing interval, to the implementation (the raster cache starts over).
    void SetTextureConfig(const TextureConfig& config);
    const TextureConfig& GetTextureConfig() const { return Config; }
    // Reaches the implementation with the next SetTextureConfig.
    void SetMaxVectorCacheSize(UInt32 count) { MaxVectorCacheSize = count; }
    UInt32 GetMaxVectorCacheSize() const { return MaxVectorCacheSize; }

    bool IsDynamicCacheEnabled() const { return RasterCacheEnabled != 0; }
    void EnableDynamicCache(bool on) { RasterCacheEnabled = on ? 1 : 0; }
    float GetMaxRasterScale() const { return MaxRasterScale; }
    void SetMaxRasterScale(float s) { MaxRasterScale = s; }
    UInt32 GetSteadyCount() const { return SteadyCount; }
    void SetSteadyCount(UInt32 frames) { SteadyCount = frames; }
    float GetFauxItalicAngle() const { return FauxItalicAngle; }
    void SetFauxItalicAngle(float radians) { FauxItalicAngle = radians; }
    float GetFauxBoldRatio() const { return FauxBoldRatio; }
    void SetFauxBoldRatio(float ratio) { FauxBoldRatio = ratio; }
    UInt32 GetAgeingInterval() const { return AgeingInterval; }
    void SetAgeingInterval(UInt32 events) { AgeingInterval = events; }

    GMvFontCacheManagerImpl* GetImpl() const { return pImpl.get(); }

private:
    TextureConfig Config;
    UByte RasterCacheEnabled;
    float MaxRasterScale = 1.0f;
    UInt32 SteadyCount = 0;
    UInt32 MaxVectorCacheSize = 512;
    float FauxItalicAngle = 0.28f;
    float FauxBoldRatio = 0.045f;
    UInt32 AgeingInterval = 1;
    std::unique_ptr<GMvFontCacheManagerImpl> pImpl;
};

// The state a line buffer's display hands the font cache: the renderer and
// log of the display pass, and whether it draws a mask.
struct GMvTextBatchContext
{
    GRenderer* pRenderer = nullptr;
    GMvLog* pLog = nullptr;
    bool DrawingMask = false;
};

class GMvFontCacheManagerImpl
{
public:
    struct TextBatch;
    // A line buffer's handle on its batch: made and owned by one cache.
    struct TextBatchNode
    {
        GMvFontCacheManagerImpl* pOwner = nullptr;
        TextBatch* pBatch = nullptr;
        TextBatchNode* pPrev = nullptr;
        TextBatchNode* pNext = nullptr;
    };

    GMvFontCacheManagerImpl();
    ~GMvFontCacheManagerImpl();
    GMvFontCacheManagerImpl(const GMvFontCacheManagerImpl&) = delete;
    GMvFontCacheManagerImpl& operator=(const GMvFontCacheManagerImpl&) = delete;

    void Apply(const GMvFontCacheManager::TextureConfig& config, UInt32 maxVectorCacheSize, float fauxItalicAngle,
               float fauxBoldRatio, UInt32 ageingInterval);

    // The smallest of the 27 raster sizes not below s + (s + 3) / 4; 255 at most.
    static unsigned SnapRasterSize(unsigned pixelSize);
    // Drawn from a texture (true) or as a shape.
    bool IsRasterGlyph(const GRectF& glyphBounds, float fontSize, float scale, const GMvGlyphDisplayParams& params,
                       float maxRasterScale) const;

    // True when the batch can be drawn again unchanged at this scale (0:
    // sizes are not checked).
    bool VerifyTextBatch(TextBatchNode* node, const GMvTextBatchContext& ctx, float scale);
    // (Re)builds the batch of a line buffer's raster glyphs, glyphs that get
    // no texture room losing their raster flag; returns the node to keep.
    TextBatchNode* UpdateTextBatch(TextBatchNode* node, GMvTextLineBuffer* lines, const GMvTextBatchContext& ctx,
                                   const GMatrix2D& textMatrix, const GMvGlyphDisplayParams& params, float textScale,
                                   float yOffset);
    void DisplayTextBatch(TextBatchNode* node, GRenderer* renderer, const GMatrix2D& matrix, const GCxform& cxform);
    void ReleaseTextBatch(TextBatchNode* node);
    // Some glyphs of the text are not in the batch (drawn as shapes or not at all).
    static bool IsBatchPartial(const TextBatchNode* node);
    static bool IsBatchIncomplete(const TextBatchNode* node);
    static UPInt GetBatchQuadCount(const TextBatchNode* node);

    // A glyph shape with one reference for the caller, or null.
    GMvShapeBase* GetGlyphShape(GMvFontResource* font, int glyphIndex, unsigned glyphSize, bool fauxBold,
                                bool fauxItalic, GMvLog* log);

    // Fonts: a disposed font leaves every cache and batch.
    void OnFontDispose(GMvFontResource* font);
    // Renderer events: ageing; event 1 (released) from the renderer in use unbinds it.
    void OnRendererEvent(GRenderer* renderer, int event);

    // For tests and statistics.
    UPInt GetVectorGlyphCount() const;
    UPInt GetRegisteredFontCount() const;
    GRenderer* GetRenderer() const { return pRenderer; }
    class GMvGlyphRasterCache& GetRasterCache();

private:
    struct Impl;
    void BindRenderer(GRenderer* renderer);
    void RegisterFont(GMvFontResource* font);
    void ResetRasterCache();
    void EmptyBatch(TextBatch* batch);

    GRenderer* pRenderer = nullptr;  // not counted
    std::unique_ptr<Impl> p;
};
