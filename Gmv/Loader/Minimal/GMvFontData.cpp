/*
 * Reads font header tags into GMvFontData and turns that data into bound font resources. Read and
 * ReadFontInfo fill the name, flags and glyph count. The creator is handed to GMvResourceData as
 * one shared static interface. At bind time CreateResource either reuses a font with shapes from
 * an imported glyphs movie or wraps this data in a new GMvFontResource.
 */
#include "Gmv/Loader/Minimal/GMvFontData.h"

#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Kernel/GStd.h"

void GMvFont::SetTextureGlyphData(GMvTextureGlyphData* data) { pTextureGlyphData = data; }

bool GMvFont::MatchFont(const char* name, UInt32 matchFlags) const
{
    // Only the bold and italic bits are compared, the name ignores case, and a null name never
    // matches.
    return name && G_stricmp(GetName(), name) == 0 && (Flags & FF_Style_Mask) == (matchFlags & FF_Style_Mask);
}

void GMvFontData::Read(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    if (info.TagType == GMvTag_DefineFont) {
        // DefineFont: an offset table of 16-bit entries, one per glyph.
        UInt16 firstOffset = in->ReadU16();
        // The first offset equals the table size in bytes, so a first offset of 20 means 10
        // glyphs.
        GlyphCount = firstOffset / 2;
        return;
    }
    UByte flags = in->ReadU8();
    in->ReadU8();  // language code
    char* name = in->ReadStringWithLength();
    Name = name ? name : "";
    GMemory::Free(name);
    GlyphCount = in->ReadU16();
    // Flags are rebuilt from the tag, so flags given at construction are dropped.
    Flags = 0;
    if (flags & 0x01) Flags |= FF_Bold;
    if (flags & 0x02) Flags |= FF_Italic;
    if (flags & 0x04) Flags |= 0x100;  // wide codes
    if (flags & 0x20) Flags |= 0x200;  // shift-JIS
}

void GMvFontDataCompactedGmv::Read(GMvLoadProcess* p, const GMvTagInfo& info)
{
    // The type is forced on a copy so the base skips the DefineFont offset branch and reads the
    // full header.
    GMvTagInfo asFont3 = info;
    asFont3.TagType = GMvTag_DefineFont3;
    GMvFontData::Read(p, asFont3);
}

void GMvFontData::ReadFontInfo(GMvStream* in, int tagType)
{
    char* name = in->ReadStringWithLength();
    if (name)
        Name = name;
    GMemory::Free(name);
    UByte flags = in->ReadU8();
    // Other flags are kept; note the bits here are 0x02 for bold and 0x04 for italic, unlike Read.
    Flags &= ~(FF_Bold | FF_Italic);
    if (flags & 0x02) Flags |= FF_Bold;
    if (flags & 0x04) Flags |= FF_Italic;
}

// ---- creator ---------------------------------------------------------------------

static GMvFontResourceCreator GMv_FontResourceCreatorInstance;

GMvResourceData GMvFontResourceCreator::CreateFontResourceData(GMvFontData* font)
{
    return GMvResourceData(&GMv_FontResourceCreatorInstance, font);
}

void GMvFontResourceCreator::AddRef(void* data) { if (data) static_cast<GMvFontData*>(data)->AddRef(); }
void GMvFontResourceCreator::Release(void* data) { if (data) static_cast<GMvFontData*>(data)->Release(); }

bool GMvFontResourceCreator::CreateResource(void* data, GMvResourceBindData* out, GMvLoadStates* ls) const
{
    auto* font = static_cast<GMvFontData*>(data);
    if (!font)
        return false;
    // A movie imported from a "_glyphs" file may carry this font's glyphs.
    for (auto& def : ls->GetGlyphsDefs()) {
        GMvMovieDefImpl::FontSearchInfo info;
        GMvFontResource* found = def->GetFontResource(font->GetName(), font->GetFontFlags(), &info);
        // A found font counts only if it has glyph shapes; its reference passes to out->pResource,
        // replacing any earlier one.
        if (found && found->GetFont()->GetGlyphShapeCount() > 0) {
            if (out->pResource)
                out->pResource->Release();
            out->pResource = found;  // GetFontResource gave a reference
            out->pBinding = found->GetBinding();
            return true;
        }
        // Drops the reference of a found font without shapes before trying the next movie.
        if (found)
            found->Release();
    }
    // A named font with no glyphs of its own is marked FF_GlyphsElsewhere before it is wrapped.
    if (!font->HasVectorOrRasterGlyphs() && *font->GetName())
        font->SetFontFlags(font->GetFontFlags() | GMvFont::FF_GlyphsElsewhere);
    // The new resource takes the binding the caller put in out->pBinding.
    GMvFontResource* res = new GMvFontResource(font, out->pBinding);
    if (out->pResource)
        out->pResource->Release();
    out->pResource = res;
    return true;
}
