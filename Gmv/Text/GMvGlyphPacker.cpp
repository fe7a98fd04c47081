/*
 * Rasterises the glyph outlines of a set of fonts into 8-bit alpha textures for
 * GMv_GenerateFontBitmaps. CollectGlyphs turns each font's unplaced glyphs into entries in one
 * shared vector, and PackRun places them on texture-sized bins. TexturesWithinLimits drops the
 * textures past GMvGlyphTextureLimits, and Rasterise draws each placed outline. Entries move from
 * pixels around the glyph origin to texture pixels during packing, and a duplicate has no place of
 * its own but is read through DuplicateOf. Each texture made takes the next id from the caller's
 * counter and gives a texture glyph record to every entry on it.
 */
#include "Gmv/Text/GMvGlyphPacker.h"

#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvFont.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvShape.h"
#include "Gmv/Text/GMvAARasterizer.h"
#include "Gmv/Text/GMvFontParams.h"
#include "Gmv/Text/GMvRectPacker.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

struct Entry
{
    GMvFontResource* Font;
    unsigned Glyph;
    // Index in the shared entry vector of the first entry with equal geometry, or -1; duplicates
    // are never packed or drawn themselves.
    int DuplicateOf = -1;
    // Pack number, or -1 when the entry was set aside or is a duplicate.
    int Texture = -1;
    // Before packing, the scaled outline box widened by the padding, around the glyph origin;
    // after packing, the placed rectangle in texture pixels.
    float Left, Top, Right, Bottom;  // pixels: the outline's box and the padding
    float OriginX = 0, OriginY = 0;  // pixels in the texture of the glyph's origin
    GPtr<GMvShapeBase> Shape;
};

// The entries of one font: every glyph with an outline that is not already
// in a texture, equal outlines pointing to the first.
void CollectGlyphs(GMvFontResource* res, GMvTextureGlyphData* data, float scale, float pad, std::vector<Entry>* out)
{
    GMvFont* font = res->GetFont();
    const unsigned count = font->GetGlyphShapeCount();
    std::unordered_multimap<UInt32, int> outlines;  // geometry hash -> entry index
    for (unsigned g = 0; g < count; ++g) {
        // A glyph whose texture glyph already names an image, by pointer or by index, is not
        // collected again.
        if (data->GetTextureGlyph(g).ImageHandle.GetResourcePtr() || data->GetTextureGlyph(g).ImageHandle.IsIndex())
            continue;
        GPtr<GMvShapeBase> shape = GPtr<GMvShapeBase>::Adopt(font->GetGlyphShape((int)g, 0));
        if (!shape)
            continue;
        const GRectF b = shape->ComputeBound();
        // Written negated so that empty boxes and NaN bounds are both skipped.
        if (!(b.Right > b.Left && b.Bottom > b.Top))
            continue;
        Entry e;
        e.Font = res;
        e.Glyph = g;
        // With nominal 48 the scale is 48/1536 = 0.03125, so a box 0..1024 by -1200..300 with 3
        // pixels of padding becomes -3..35 by -40.5..12.375.
        e.Left = b.Left * scale - pad;
        e.Top = b.Top * scale - pad;
        e.Right = b.Right * scale + pad;
        e.Bottom = b.Bottom * scale + pad;
        // The hash only picks candidates; IsEqualGeometry confirms, so different outlines with
        // colliding hashes stay apart. The map is local to one call, so only glyphs of the same
        // font are merged.
        const UInt32 hash = shape->ComputeGeometryHash();
        for (auto range = outlines.equal_range(hash); range.first != range.second; ++range.first)
            if ((*out)[(size_t)range.first->second].Shape->IsEqualGeometry(*shape)) {
                e.DuplicateOf = range.first->second;
                break;
            }
        // Only originals enter the map, so every duplicate points straight at an original, never
        // at another duplicate.
        if (e.DuplicateOf < 0)
            outlines.emplace(hash, (int)out->size());
        e.Shape = shape;
        out->push_back(e);
    }
}

// Packs entries [first, last) onto textures numbered from firstTexture;
// returns how many textures they took.
int PackRun(std::vector<Entry>& entries, size_t first, size_t last, int firstTexture, UInt32 texWidth,
            UInt32 texHeight)
{
    GMvRectPacker packer;
    packer.SetBinSize(texWidth, texHeight);
    for (size_t i = first; i < last; ++i) {
        const Entry& e = entries[i];
        if (e.DuplicateOf >= 0)
            continue;
        // Whole pixels covering the box: -3..35 by -40.5..12.375 gives 38 by 54.
        const float w = std::ceil(e.Right) - std::floor(e.Left), h = std::ceil(e.Bottom) - std::floor(e.Top);
        // The negated test also drops NaN sizes; a set-aside entry keeps Texture -1 and gets no
        // texture glyph.
        if (!(w >= 1 && h >= 1) || w > (float)texWidth || h > (float)texHeight)
            continue;  // set aside: no texture
        // The rectangle's id is the entry index, which is how placed rectangles find their entry
        // below.
        packer.AddRect((UInt32)w, (UInt32)h, (UInt32)i);
    }
    packer.Pack();
    for (UPInt p = 0; p < packer.GetNumPacks(); ++p) {
        const GMvRectPacker::PackEntry& pack = packer.GetPack(p);
        for (UInt32 r = 0; r < pack.NumRects; ++r) {
            const GMvRectPacker::DstRect& d = packer.GetDstRect(pack.FirstRect + r);
            Entry& e = entries[d.Id];
            // Recomputed from the unplaced box before Left and Top are overwritten.
            const float w = std::ceil(e.Right) - std::floor(e.Left), h = std::ceil(e.Bottom) - std::floor(e.Top);
            // The glyph origin lies -Left pixels right of the box's left edge, so a rectangle at X
            // 100 with Left -3 puts the origin at 103.
            e.OriginX = (float)d.X - e.Left;
            e.OriginY = (float)d.Y - e.Top;
            e.Left = (float)d.X;
            e.Top = (float)d.Y;
            e.Right = (float)d.X + w;
            e.Bottom = (float)d.Y + h;
            // Packs of this run are numbered from firstTexture, which keeps separately packed runs
            // from sharing texture numbers.
            e.Texture = firstTexture + (int)p;
        }
    }
    return (int)packer.GetNumPacks();
}

// Draws the outline of an entry into the alpha image, its origin at the entry's origin.
void Rasterise(GMvAARasterizer& rasterizer, const Entry& e, float scale, float tolerance, GImage* image)
{
    GMvCompoundShape cs;
    e.Shape->MakeCompoundShape(&cs, tolerance);
    rasterizer.Reset();
    // Scaling by the font scale and translating by the entry's origin puts the outline in texture
    // pixels.
    rasterizer.AddPaths(cs, scale, scale, e.OriginX, e.OriginY, -1);
    // When sorting fails nothing is drawn, and the texture keeps zeros in that place.
    if (!rasterizer.SortCells())
        return;
    std::vector<UByte> row;
    for (unsigned i = 0; i < rasterizer.GetScanlineCount(); ++i) {
        const SInt32 y = rasterizer.GetMinY() + (SInt32)i;
        // Scanlines outside the image are skipped rather than written.
        if (y < 0 || y >= (SInt32)image->Height)
            continue;
        const SInt32 minX = rasterizer.GetMinX(), width = rasterizer.GetMaxX() - minX + 1;
        row.assign((size_t)std::max<SInt32>(width, 1), 0);
        rasterizer.SweepScanline(i, row.data());
        UByte* line = image->GetScanline((UInt32)y);
        for (SInt32 x = 0; x < width; ++x) {
            const SInt32 px = minX + x;
            if (px >= 0 && px < (SInt32)image->Width && row[(size_t)x])
                line[px] = std::max(line[px], row[(size_t)x]);
        }
    }
}

// How many of the packed textures are made: the limits of a movie's glyph
// textures cut the rest, and their glyphs are counted in the warning.
int TexturesWithinLimits(const std::vector<Entry>& entries, int textures, UInt32 texWidth, UInt32 texHeight,
                         GMvLog* log)
{
    const UInt64 textureBytes = static_cast<UInt64>(texWidth) * texHeight;
    // At one byte a pixel, a 1024x1024 texture is 1 MiB, so at most 64 fit the byte bound;
    // 4096x4096 allows 4.
    const UInt64 byBytes = GMvGlyphTextureLimits::MaxBytes / textureBytes;
    const int allowed = static_cast<int>(std::min<UInt64>({static_cast<UInt64>(textures),
                                                            GMvGlyphTextureLimits::MaxTextures, byBytes}));
    // Without a log the cut still applies; only the warning is left out.
    if (allowed == textures || !log)
        return allowed;
    unsigned left = 0;
    for (const Entry& e : entries) {
        const Entry& placed = e.DuplicateOf >= 0 ? entries[(size_t)e.DuplicateOf] : e;
        // Duplicates are counted through their original; set-aside entries (Texture -1) are not
        // counted.
        left += placed.Texture >= allowed;
    }
    log->LogMessage(GMvLog::Log_Warning,
                    "Warning: the glyphs of this movie's fonts need %d textures of %ux%u; glyph textures stop at %u "
                    "textures and %u MiB, so %u glyphs are drawn without them\n",
                    textures, texWidth, texHeight, GMvGlyphTextureLimits::MaxTextures,
                    unsigned(GMvGlyphTextureLimits::MaxBytes >> 20), left);
    return allowed;
}

}  // namespace

void GMv_GenerateFontBitmaps(GMvState* packParams, GMvFontResource* const* fonts, UPInt count,
                             GMvImageCreator* creator, GMvLoadStates* ls, UInt32* textureIdGen)
{
    GMvFontPackParams defaults;
    // Any state of another type, or none, gives the defaults from GMvFontPackParams.
    const GMvFontPackParams& params =
        packParams && packParams->GetStateType() == GMvState::State_FontPackParams
            ? *static_cast<const GMvFontPackParams*>(packParams)
            : defaults;
    if (!creator || !textureIdGen)
        return;
    // A nominal size of at least 1 keeps the tolerance below finite; textures are held between 1
    // and 4096 pixels a side.
    const UInt32 nominal = std::max<UInt32>(params.NominalSize, 1);
    const UInt32 texWidth = std::min<UInt32>(std::max<UInt32>(params.TextureWidth, 1), 4096);
    const UInt32 texHeight = std::min<UInt32>(std::max<UInt32>(params.TextureHeight, 1), 4096);
    const float scale = (float)nominal / 1536.0f, pad = (float)params.PadPixels;

    // Fonts without texture glyphs, within the glyph count limit, each with its run of entries.
    std::vector<Entry> entries;
    std::vector<size_t> runStarts;
    for (UPInt f = 0; f < count; ++f) {
        GMvFontResource* res = fonts[f];
        // A font that already has texture glyph data is left alone, which also skips fonts packed
        // by an earlier call.
        if (!res || !res->GetFont() || res->GetTextureGlyphData())
            continue;
        const unsigned glyphs = res->GetFont()->GetGlyphShapeCount();
        if (!glyphs || (params.GlyphCountLimit && glyphs > params.GlyphCountLimit))
            continue;
        GPtr<GMvTextureGlyphData> data = GPtr<GMvTextureGlyphData>::Adopt(new GMvTextureGlyphData(glyphs, false));
        data->NominalSize = nominal;
        data->PadPixels = params.PadPixels;
        data->TextureWidth = texWidth;
        data->TextureHeight = texHeight;
        // The data is attached before any glyph is placed, so the font counts as packed even if
        // none of its glyphs ends up on a texture.
        res->SetTextureGlyphData(data);
        // Where this font's entries begin in the shared vector.
        runStarts.push_back(entries.size());
        CollectGlyphs(res, data, scale, pad, &entries);
    }
    if (entries.empty())
        return;

    int textures = 0;
    if (params.SeparateTextures) {
        // The end of the vector closes the list, so each pair of neighbouring starts bounds one
        // font's run.
        runStarts.push_back(entries.size());
        for (size_t r = 0; r + 1 < runStarts.size(); ++r)
            textures += PackRun(entries, runStarts[r], runStarts[r + 1], textures, texWidth, texHeight);
    } else {
        textures = PackRun(entries, 0, entries.size(), 0, texWidth, texHeight);
    }
    // Textures past the returned count are never drawn, and their glyphs keep no texture glyph.
    textures = TexturesWithinLimits(entries, textures, texWidth, texHeight, ls ? ls->GetLog() : nullptr);

    GMvAARasterizer rasterizer;
    // Half a pixel in glyph units: 16 units at nominal 48.
    const float tolerance = 1536.0f / (float)nominal * 0.5f;
    for (int t = 0; t < textures; ++t) {
        // Every texture has the full size: glyph quads are scaled from their
        // texture coordinates by the font's texture size, which a smaller
        // last texture would not match.
        const UInt32 width = texWidth, height = texHeight;
        GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, width, height));
        // A failed image stops the whole loop, leaving the remaining textures undone.
        if (!image)
            return;
        // Cleared first because Rasterise merges by maximum.
        for (UInt32 y = 0; y < height; ++y)
            std::fill(image->GetScanline(y), image->GetScanline(y) + width, 0);
        for (const Entry& e : entries)
            if (e.DuplicateOf < 0 && e.Texture == t)
                Rasterise(rasterizer, e, scale, tolerance, image);

        GMvImageCreateInfo info;
        info.Type = GMvImageCreateInfo::Input_Image;
        info.Use = 3;
        info.pImage = image;
        info.pRenderConfig = ls ? ls->GetRenderConfig() : nullptr;
        info.pLog = ls ? ls->GetLog() : nullptr;
        GPtr<GImageInfoBaseImpl> made = GPtr<GImageInfoBaseImpl>::Adopt(creator->CreateImage(info));
        // When the creator fails, that texture's glyphs get no texture glyph and no id is taken
        // from the counter.
        if (!made)
            continue;
        GPtr<GMvImageResource> res = GPtr<GMvImageResource>::Adopt(new GMvImageResource(made, 3));
        const GMvResourceHandle handle(res);
        const UInt32 id = (*textureIdGen)++;
        // Duplicates take the place of their original but are recorded under their own glyph
        // index.
        for (const Entry& e : entries) {
            const Entry& placed = e.DuplicateOf >= 0 ? entries[(size_t)e.DuplicateOf] : e;
            if (placed.Texture != t)
                continue;
            GMvTextureGlyph glyph;
            glyph.ImageHandle = handle;
            // Texture pixels become UV coordinates: Left 100 in a 1024-wide texture gives about
            // 0.098.
            glyph.UvBounds[0] = placed.Left / (float)width;
            glyph.UvBounds[1] = placed.Top / (float)height;
            glyph.UvBounds[2] = placed.Right / (float)width;
            glyph.UvBounds[3] = placed.Bottom / (float)height;
            glyph.UvOrigin[0] = placed.OriginX / (float)width;
            glyph.UvOrigin[1] = placed.OriginY / (float)height;
            GMvTextureGlyphData* data = e.Font->GetTextureGlyphData();
            data->AddTextureGlyph(e.Glyph, glyph);
            data->AddTexture(id, handle);
        }
    }
}
