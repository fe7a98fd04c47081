/*
 * Implements font matching, the per-font table of pre-rendered glyph texture records, and
 * GMvFontResource. A GMvFontResource ties a font to a movie binding or a library key. It keeps one
 * handler, or an array of them, to call on destruction, and measures hinting heights lazily on the
 * first getter call. GMvFontResourceCreator builds these resources at bind time, preferring a
 * bound glyph font found in any "_glyphs" movie over a new resource.
 */
#include "Gmv/Loader/GMvFontResource.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"

bool GMvFont::MatchFont(const char* name, UInt32 matchFlags) const
{
    // A null name never matches. Names compare ignoring case, and only the italic and bold bits of
    // the flags are compared.
    return name && G_stricmp(GetName(), name) == 0 && (Flags & FF_Style_Mask) == (matchFlags & FF_Style_Mask);
}

// ---- texture glyphs --------------------------------------------------------------------

GMvTextureGlyph& GMvTextureGlyph::operator=(const GMvTextureGlyph& o)
{
    // Copies only the placement fields, leaving this object's reference count as it is.
    ImageHandle = o.ImageHandle;
    for (int i = 0; i < 4; ++i)
        UvBounds[i] = o.UvBounds[i];
    UvOrigin[0] = o.UvOrigin[0];
    UvOrigin[1] = o.UvOrigin[1];
    return *this;
}

GMvTextureGlyphData::GMvTextureGlyphData(unsigned glyphCount, bool fileTextures) : FileTextures(fileTextures)
{
    SetRefCountMode(1);
    // Starts with glyphCount empty records; AddTextureGlyph can grow the array later.
    Glyphs.Resize(glyphCount);
}

const GMvTextureGlyph& GMvTextureGlyphData::GetTextureGlyph(unsigned glyphIndex) const
{
    static const GMvTextureGlyph empty;
    // Every index outside the array gets the same default record, which has no image.
    return glyphIndex < Glyphs.GetSize() ? Glyphs[glyphIndex] : empty;
}

void GMvTextureGlyphData::AddTextureGlyph(unsigned glyphIndex, const GMvTextureGlyph& glyph)
{
    // When the resize fails, the record is dropped without any report.
    if (glyphIndex >= Glyphs.GetSize() && !Glyphs.Resize((UPInt)glyphIndex + 1))
        return;
    Glyphs[glyphIndex] = glyph;
}

void GMvTextureGlyphData::AddTexture(UInt32 textureId, const GMvResourceHandle& image)
{
    // Set replaces any existing entry with the same id.
    Textures.Set(textureId, image);
}

// ---- font resources ---------------------------------------------------------------------

GMvFontResource::GMvFontResource(GMvFont* font, GMvMovieDefImpl* binding)
    : pFont(font), pBinding(binding), pHandler(nullptr)
{
    // The resource shares the font's texture glyph data, if the font has any.
    if (pFont)
        pTextureGlyphs = pFont->GetTextureGlyphData();
}

GMvFontResource::GMvFontResource(GMvFont* font, const GMvResourceKey& key)
    : pFont(font), pBinding(nullptr), Key(key), pHandler(nullptr)
{
    if (pFont)
        pTextureGlyphs = pFont->GetTextureGlyphData();
}

GMvFontResource::~GMvFontResource()
{
    // Every handler hears of the end before anything is released.
    if (HandlerIsArray) {
        // The handlers are walked from a copy, so a handler that removes itself in OnDispose does
        // not change the list being walked.
        garray<DisposeHandler*> handlers(*pHandlers);
        for (DisposeHandler* h : handlers)
            h->OnDispose(this);
        delete pHandlers;
    } else if (pHandler) {
        pHandler->OnDispose(this);
    }
}

const char* GMvFontResource::GetName() const
{
    const char* n = pFont ? pFont->GetName() : nullptr;
    // Never returns null: a missing font or name gives an empty string.
    return n ? n : "";
}

void GMvFontResource::SetTextureGlyphData(GMvTextureGlyphData* data)
{
    pTextureGlyphs = data;
    if (pFont)
        pFont->SetTextureGlyphData(data);
}

float GMvFontResource::GetTextureGlyphHeight() const
{
    // With the default nominal size of 48 this gives 32.
    return (pTextureGlyphs ? (float)pTextureGlyphs->NominalSize : 48.0f) * 2.0f / 3.0f;
}

void GMvFontResource::AddDisposeHandler(DisposeHandler* handler)
{
    if (!handler)
        return;
    // A single handler lives in pHandler. Adding a second turns the storage into an array holding
    // both, so while HandlerIsArray is set the array has at least two entries. The same handler
    // can be added twice.
    if (HandlerIsArray) {
        pHandlers->PushBack(handler);
    } else if (!pHandler) {
        pHandler = handler;
    } else {
        auto* list = new garray<DisposeHandler*>();
        list->PushBack(pHandler);
        list->PushBack(handler);
        pHandlers = list;
        HandlerIsArray = true;
    }
}

void GMvFontResource::RemoveDisposeHandler(DisposeHandler* handler)
{
    if (!HandlerIsArray) {
        if (pHandler == handler)
            pHandler = nullptr;
        return;
    }
    // Only the first matching entry is removed.
    for (UPInt i = 0; i < pHandlers->GetSize(); ++i) {
        if ((*pHandlers)[i] == handler) {
            pHandlers->RemoveAt(i);
            break;
        }
    }
    // When the array is down to one handler it collapses back to the single pointer, keeping the
    // two-or-more rule for arrays.
    if (pHandlers->GetSize() == 1) {
        DisposeHandler* last = (*pHandlers)[0];
        delete pHandlers;
        pHandler = last;
        HandlerIsArray = false;
    }
}

bool GMvFontResource::HasDisposeHandler(DisposeHandler* handler) const
{
    // In the single-handler form a null handler never matches.
    if (!HandlerIsArray)
        return handler && pHandler == handler;
    for (DisposeHandler* h : *pHandlers)
        if (h == handler)
            return true;
    return false;
}

void GMvFontResource::MeasureHintingHeights(GMvLog* log)
{
    // Both fields at 0 mean not yet measured. -1 marks a font already found without hinting
    // letters, so the warning is logged only once.
    if (LowerCaseTop != 0 || UpperCaseTop != 0 || !pFont)
        return;
    auto height = [this](char c) -> SInt16 {
        int index = pFont->GetGlyphIndex((UInt16)(unsigned char)c);
        if (index < 0)
            return 0;
        GRectF r;
        pFont->GetGlyphBounds(index, &r);
        // Glyph space has y down, so the height above the baseline is minus Top: a Top of -700
        // gives 700. A glyph missing from the font, or with its top on the baseline, gives 0.
        return (SInt16)(SInt32)-r.Top;
    };
    // The first capital with a height is used. If no lowercase letter then has a height, the
    // search ends there and no later capital is tried.
    for (const char* cap = "HEFTUVWXZ"; *cap; ++cap) {
        SInt16 upper = height(*cap);
        if (!upper)
            continue;
        for (const char* low = "zxvwy"; *low; ++low) {
            SInt16 lower = height(*low);
            if (lower) {
                UpperCaseTop = upper;
                LowerCaseTop = lower;
                return;
            }
        }
        break;
    }
    if (log)
        log->LogMessage(GMvLogConstants::Log_Warning,
                        "Warning: Font '%s%s%s': No hinting chars (any of 'HEFTUVWXZ' and 'zxvwy'). Auto-Hinting is disabled\n",
                        GetName(), pFont->IsBold() ? " Bold" : "", pFont->IsItalic() ? " Italic" : "");
    LowerCaseTop = UpperCaseTop = -1;
}

SInt32 GMvFontResource::GetUpperCaseTop(GMvLog* log)
{
    if (UpperCaseTop == 0)
        MeasureHintingHeights(log);
    // The -1 of a font without hinting letters is reported as 0.
    return UpperCaseTop > 0 ? UpperCaseTop : 0;
}

SInt32 GMvFontResource::GetLowerCaseTop(GMvLog* log)
{
    if (LowerCaseTop == 0)
        MeasureHintingHeights(log);
    return LowerCaseTop > 0 ? LowerCaseTop : 0;
}

// ---- bind-time creation ------------------------------------------------------------------

static GMvFontResourceCreator GMv_FontResourceCreatorInstance;

GMvResourceData GMvFontResourceCreator::CreateFontResourceData(GMvFont* font)
{
    // The shared static creator gives this resource data its AddRef, Release and CreateResource
    // behaviour for a GMvFont pointer.
    return GMvResourceData(&GMv_FontResourceCreatorInstance, font);
}

void GMvFontResourceCreator::AddRef(void* data) { if (data) static_cast<GMvFont*>(data)->AddRef(); }
void GMvFontResourceCreator::Release(void* data) { if (data) static_cast<GMvFont*>(data)->Release(); }

bool GMvFontResourceCreator::CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const
{
    auto* font = static_cast<GMvFont*>(data);
    if (!font)
        return false;
    // A movie imported from a "_glyphs" file may carry this font's glyphs:
    // the first of its fonts with glyphs that can stand in for it.
    for (auto& def : ls->GetGlyphsDefs()) {
        GMvResourceBindData pair;
        if (!def->FindGlyphFont(font, &pair))
            continue;
        if (!pair.pResource)
            continue;  // not bound: the next movie may have one
        // The pair found carries its own reference, which replaces whatever out held.
        if (out->pResource)
            out->pResource->Release();
        *out = pair;  // the reference moves to out
        return true;
    }
    // A named font with no vector or raster glyphs is marked FF_NotResolved before it is wrapped.
    if (!font->HasVectorOrRasterGlyphs() && *font->GetName())
        font->SetFontFlags(font->GetFontFlags() | GMvFont::FF_NotResolved);
    // The new resource's creation reference moves into out.
    GMvFontResource* res = new GMvFontResource(font, out->pBinding);
    if (out->pResource)
        out->pResource->Release();
    out->pResource = res;
    return true;
}
