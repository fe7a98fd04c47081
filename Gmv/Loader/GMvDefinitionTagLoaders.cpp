// Loaders of the definition, label, export, import, settings and GMV
// extension tags that the loader reads itself (see GMvTagTable.cpp).
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvSpriteDef.h"
#include "Gmv/Loader/GMvTagLoaders.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvButtonDefBase.h"

#include <cstring>
#include <vector>

// ---- definitions ---------------------------------------------------------------

void GMv_DefineSpriteLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    // The id comes first; GMvSpriteDef::Read then reads the rest of the tag through the same load
    // process.
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    p->LogParse("  sprite\n  char id = %d\n", id);
    GMvSpriteDef* def = new GMvSpriteDef(p->GetDataDef());
    def->Read(p, id);
    def->SetId(id);
    p->AddResource(id, def);
    // The reference from new is dropped only after AddResource has been handed the definition.
    def->Release();
}

// ---- labels, exports, imports -----------------------------------------------------------

void GMv_FrameLabelLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GString name;
    p->GetStream()->ReadString(&name);
    // A label names a frame of the sprite being loaded while a DefineSprite is in progress, and
    // otherwise a frame of the movie's own timeline.
    if (GMvSpriteDef* sprite = p->GetLoadingSprite())
        sprite->AddFrameName(name, p->GetLog());
    else
        p->AddFrameName(name);
}

void GMv_ExportLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* in = p->GetStream();
    // Each entry that follows is a 16-bit id and then a name.
    unsigned count = in->ReadU16();
    p->LogParse("  export: count = %d\n", count);
    for (unsigned i = 0; i < count; ++i) {
        if (in->GetTagBytesLeft() == 0)
            break;  // a count larger than the tag holds
        UInt16 id = in->ReadU16();
        GString name;
        in->ReadString(&name);
        p->LogParse("  export: id = %d, name = %s\n", id, name.ToCStr());
        GMvResourceHandle h;
        // Only ids the load process already resolves to a handle can be exported; any other id is
        // logged as an error and skipped, and the loop goes on.
        if (p->GetResourceHandle(&h, id))
            p->AddExport(name, h, id);
        else
            p->LogError("Export error: don't know how to export GMvResource '%s'\n", name.ToCStr());
    }
}

void GMv_ImportLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    GString url;
    in->ReadString(&url);
    // ImportAssets2 has two extra bytes after the URL; they are read and discarded so that the
    // count comes from the right place.
    if (info.TagType == GMvTag_ImportAssets2) {
        in->ReadU8();
        in->ReadU8();
    }
    unsigned count = in->ReadU16();
    p->LogParse(info.TagType == GMvTag_ImportAssets2 ? "  importAssets2: SourceUrl = %s, count = %d\n"
                                   : "  importAssets: SourceUrl = %s, count = %d\n",
                url.ToCStr(), count);
    // One import record per tag, tied to the frame being loaded.
    GMvImportData* import = new GMvImportData(url.ToCStr(), p->GetLoadingFrame());
    GMvMovieDataDef::LoadTaskData* data = p->GetLoadTaskData();
    for (unsigned i = 0; i < count; ++i) {
        if (in->GetTagBytesLeft() == 0)
            break;  // a count larger than the tag holds
        UInt16 id = in->ReadU16();
        GString name;
        in->ReadString(&name);
        p->LogParse("  import: id = %d, name = %s\n", id, name.ToCStr());
        // Each imported symbol gets a fresh bind index, and its id is registered as an index
        // handle, so the id resolves to that slot rather than to a loaded resource.
        unsigned index = data->AllocBindIndex();
        data->AddResourceHandle(id, GMvResourceHandle(GMvResourceHandle::RH_Index, index));
        import->AddSymbol(name.ToCStr(), id, index);
    }
    // The record is handed over before the init action that refers to it by ImportIndex is made.
    p->AddImportData(import);
    void* mem = p->AllocTagMemory(sizeof(GMvInitImportActions));
    // The init action is built in tag memory with placement new; if that allocation fails, no init
    // action is added, but the import record stays registered.
    if (mem)
        p->AddInitActionTag(new (mem) GMvInitImportActions(import->ImportIndex));
}

// ---- settings -----------------------------------------------------------------------------

void GMv_FileAttributesLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* in = p->GetStream();
    UInt32 lo = in->ReadU8();
    UInt32 hi = in->ReadU8();
    // Two bytes, low byte first: bytes 0x11 and 0x00 give flags 0x11.
    UInt32 flags = lo | (hi << 8);
    // The whole value is stored, including bits that the log below does not name.
    p->GetLoadTaskData()->FileAttributes = flags;
    // Only bits 0x01 and 0x10 are logged, with a comma between them when both are set: flags 0x11
    // logs " UseNetwork,HasMetadata".
    if (flags && p->IsVerboseParse()) {
        p->LogParse("  fileAttr:");
        bool network = (flags & 0x01) != 0;
        if (network)
            p->LogParse("%cUseNetwork", ' ');
        if (flags & 0x10)
            p->LogParse("%cHasMetadata", network ? ',' : ' ');
        p->LogParse("\n");
    }
}

void GMv_MetadataLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    std::vector<UByte> body;
    // The whole tag body is kept as metadata, as raw bytes.
    p->ReadTagBody(&body);
    p->GetLoadTaskData()->SetMetadata(body.data(), static_cast<unsigned>(body.size()));
    if (p->IsVerboseParse()) {
        char shown[256];
        // The copy is cut to 255 bytes to leave room for the terminator in the 256-byte buffer; a
        // zero byte inside the body ends the logged text early.
        UPInt n = body.size() < 255 ? body.size() : 255;
        std::memcpy(shown, body.data(), n);
        shown[n] = 0;
        p->LogParse("  metadata: %s\n", shown);
    }
}

void Scale9GridLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    GRectF r;
    in->ReadRect(&r);
    p->LogParse("Scale9GridLoader, id=%d, x=%d, y=%d, w=%d, h=%d\n", id, static_cast<int>(r.Left),
                static_cast<int>(r.Top), static_cast<int>(r.Right), static_cast<int>(r.Bottom));
    // A zero or negative width or height is rejected with a warning and leaves the character
    // without a grid: Left 100 and Right 100 give width 0, so the grid is dropped. The warnings
    // divide by 20 to report the size.
    if (r.Right <= r.Left) {
        p->LogWarning("Scale9Grid has negative width %f\n", (r.Right - r.Left) / 20.0f);
        return;
    }
    if (r.Bottom <= r.Top) {
        p->LogWarning("Scale9Grid has negative height %f\n", (r.Bottom - r.Top) / 20.0f);
        return;
    }
    GMvResourceHandle h;
    // Only a loaded definition can take a grid; unknown ids, index handles from imports and empty
    // pointers are skipped without a message.
    if (!p->GetResourceHandle(&h, id) || h.IsIndex() || !h.GetResourcePtr())
        return;
    GMvResource* res = h.GetResourcePtr();
    // The type code is masked to its kind before the comparison; kinds other than sprite and
    // button ignore the grid.
    unsigned kind = res->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask;
    if (kind == GMvResource::RT_SpriteDef)
        static_cast<GMvSpriteDef*>(res)->SetScale9Grid({r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top});
    else if (kind == GMvResource::RT_ButtonDef)
        static_cast<GMvButtonDefBase*>(res)->SetScale9Grid({r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top});
}

// ---- GMV extension tags -----------------------------------------------------------------------

// Images whose id has 6 in bits 16 to 27 are alpha-only (use 3).
static UInt32 GMv_ImageUseOfId(UInt32 id)
{
    // Id 0x60005 has 6 in bits 16 to 27 and gets use 3, while id 0x5 gets use 1.
    return ((id >> 16) & 0xFFF) == 6 ? 3 : 1;
}

static GPtr<GMvImageFileInfo> GMv_NewImageFileInfo(GMvLoadProcess* p, UInt32 format, const GString& fileName,
                                                   UInt16 w, UInt16 h, UInt32 use, const GString& exportName)
{
    // Adopt takes over the reference from new, so no extra reference is added.
    GPtr<GMvImageFileInfo> info = GPtr<GMvImageFileInfo>::Adopt(new GMvImageFileInfo());
    info->Format = format;
    info->pExporterInfo = p->GetExporterInfo();
    info->FileName = fileName;
    info->TargetWidth = w;
    info->TargetHeight = h;
    info->Use = use;
    info->ExportName = exportName;
    return info;
}

void GMv_DefineExternalImageLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt32 id = in->ReadU16();
    UInt16 format = in->ReadU16();
    UInt16 w = in->ReadU16();
    UInt16 h = in->ReadU16();
    GString exportName, fileName;
    // Both strings carry a length prefix; the export name comes before the file name.
    in->ReadStringWithLength(&exportName);
    in->ReadStringWithLength(&fileName);
    p->LogParse("  DefineExternalImage: tagInfo.TagType = %d, id = 0x%X, fmt = %d, name = '%s', exp = '%s', w = %d, h = %d\n",
                info.TagType, id, format, fileName.ToCStr(), exportName.ToCStr(), w, h);
    GPtr<GMvImageFileInfo> fi = GMv_NewImageFileInfo(p, format, fileName, w, h, GMv_ImageUseOfId(id), exportName);
    // The file info is wrapped as resource data and registered under the tag's id.
    p->AddDataResource(static_cast<int>(id), GMvImageFileResourceCreator::CreateImageFileResourceData(fi));
}

void GMv_DefineExternalGradientImageLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt16 gradientId = in->ReadU16();
    UInt16 format = in->ReadU16();
    UInt16 size = in->ReadU16();
    GString fileName;
    in->ReadStringWithLength(&fileName);
    // Gradient images get their own id range above the 16-bit ids that the other tags read:
    // gradient 3 becomes 0x50003.
    UInt32 id = GMvCharacterDef::CharId_GradientBase + gradientId;
    p->LogParse("  DefineExternalGradientImage: tagInfo.TagType = %d, id = 0x%X, fmt = %d, name = '%s', size = %d\n",
                info.TagType, id, format, fileName.ToCStr(), size);
    // A gradient image is square, so size serves as both width and height; it has use 1 and no
    // export name.
    GPtr<GMvImageFileInfo> fi = GMv_NewImageFileInfo(p, format, fileName, size, size, 1, GString());
    p->AddDataResource(static_cast<int>(id), GMvImageFileResourceCreator::CreateImageFileResourceData(fi));
}

void DefineGradientMapLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    // The tag body is not read here.
    p->LogWarning("Deprecated tag 1004 - DefineGradientMapLoader encountered, ignored\n");
}

void GMv_FontTextureInfoLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    // This id is read as 32 bits, so bits 16 to 27 can select use 3 below.
    UInt32 textureId = in->ReadU32();
    UInt16 format = in->ReadU16();
    GString fileName;
    in->ReadStringWithLength(&fileName);
    UInt16 w = in->ReadU16();
    UInt16 h = in->ReadU16();
    UByte pad = in->ReadU8();
    UInt16 nominal = in->ReadU16();
    p->LogParse("  FontTextureInfo: tagInfo.TagType = %d, id = 0x%X, fmt = %d, name = '%s', w = %d, h = %d\n",
                info.TagType, textureId, format, fileName.ToCStr(), w, h);
    GPtr<GMvImageFileInfo> fi = GMv_NewImageFileInfo(p, format, fileName, w, h, GMv_ImageUseOfId(textureId), GString());
    // The handle is kept so that each texture glyph and each font can point back to this image.
    GMvResourceHandle texture = p->AddDataResourceWithHandle(
        static_cast<int>(textureId), GMvImageFileResourceCreator::CreateImageFileResourceData(fi));

    unsigned glyphCount = in->ReadU16();
    p->LogParse("  PadPixels = %d, nominal glyph size = %d, numTexGlyphs = %d\n", pad, nominal, glyphCount);
    std::vector<GMvTextureGlyph> glyphs;
    for (unsigned i = 0; i < glyphCount; ++i) {
        // One glyph is six 4-byte floats, four UV bounds followed by the UV origin, hence the
        // 24-byte check.
        if (in->GetTagBytesLeft() < 24)
            break;  // a count larger than the tag holds
        GMvTextureGlyph g;
        for (float& f : g.UvBounds)
            f = in->ReadFloat();
        g.UvOrigin[0] = in->ReadFloat();
        g.UvOrigin[1] = in->ReadFloat();
        g.ImageHandle = texture;
        p->LogParse("  TEXGLYPH[%d]: uvBnd.Left = %f, uvBnd.Top = %f, uvBnd.Right = %f, uvBnd.Bottom = %f\n", i,
                    g.UvBounds[0], g.UvBounds[1], g.UvBounds[2], g.UvBounds[3]);
        p->LogParse("                uvOrigin.x = %f, uvOrigin.y = %f\n", g.UvOrigin[0], g.UvOrigin[1]);
        // Glyphs keep their tag order, and the font pairs below refer to them by that position.
        glyphs.push_back(g);
    }
    unsigned fontCount = in->ReadU16();
    p->LogParse("  NumFonts = %d\n", fontCount);
    // Font entries stop at the end of the tag even if the count says there are more.
    for (unsigned f = 0; f < fontCount && in->GetTagBytesLeft() > 0; ++f) {
        UInt16 fontId = in->ReadU16();
        unsigned pairs = in->ReadU16();
        // For an unknown font id, the pairs are still read to keep the stream in step, but nothing
        // is stored.
        GMvFont* font = p->GetFontById(fontId);
        GPtr<GMvTextureGlyphData> tgd;
        if (font) {
            tgd = font->GetTextureGlyphData();
            // The first texture tag to reach a font creates the font's glyph data, sized to its
            // glyph shape count, and sets the nominal size, padding and texture size; later tags
            // only add their texture and glyphs to it.
            if (!tgd) {
                tgd = GPtr<GMvTextureGlyphData>::Adopt(new GMvTextureGlyphData(font->GetGlyphShapeCount(), true));
                tgd->NominalSize = nominal;
                tgd->PadPixels = pad;
                tgd->TextureWidth = w;
                tgd->TextureHeight = h;
                font->SetTextureGlyphData(tgd);
            }
            // Every texture that serves a font is registered with that font by id.
            tgd->AddTexture(textureId, texture);
        }
        for (unsigned i = 0; i < pairs; ++i) {
            // Each pair maps one of the font's glyph indices to a texture glyph of this tag, by
            // that glyph's position in the tag.
            UInt16 glyphIndex = in->ReadU16();
            UInt16 texGlyph = in->ReadU16();
            // Pairs naming a texture glyph the tag does not have are ignored.
            if (tgd && texGlyph < glyphs.size())
                tgd->AddTextureGlyph(glyphIndex, glyphs[texGlyph]);
        }
    }
    p->LogParse("\n");
}
