/*
 * Loaders for text tags. Each definition tag reads its character id and body from the load
 * process's stream and registers a font, static text or edit text definition under that id. Font
 * info and CSMTextSettings tags instead look up a resource from an earlier tag and adjust it, so
 * they only work when that tag came first in the stream. GMv_RegisterTextTagLoaders binds each
 * loader to its tag codes and installs the text library's runtime hooks.
 */
#include "Gmv/Text/GMvTextTagLoaders.h"

#include "Gmv/Text/GMvTextClipboard.h"
#include "Gmv/Text/GMvTextKeyMap.h"

#include "Gmv/Loader/GMvRuntimeHooks.h"
#include "Gmv/Text/GMvFontCacheManager.h"
#include "Gmv/Text/GMvGlyphPacker.h"

#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Text/GMvFontData.h"
#include "Gmv/Loader/GMvEditTextCharacterDef.h"
#include "Gmv/Text/GMvEditTextReader.h"
#include "Gmv/Text/GMvFontDataCompacted.h"
#include "Gmv/Text/GMvStaticTextCharacterDef.h"

void GMv_DefineFontLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    p->LogParse("  Font: id = %d\n", id);
    // A compacted-font tag always uses the compacted reader, whatever the exporter or bind
    // settings.
    if (info.TagType == GMvTag_DefineCompactedFont) {
        GPtr<GMvFontDataCompactedGmv> font = GPtr<GMvFontDataCompactedGmv>::Adopt(new GMvFontDataCompactedGmv());
        font->Read(p, info);
        p->AddFontDataResource(id, font);
        return;
    }
    const GMvExporterInfo* exporter = p->GetExporterInfo();
    const bool gmvExport = exporter && (exporter->ExtraFlags & 0x10);
    // DefineFont2 and DefineFont3 are compacted at load time only when the bind states supply
    // compactor parameters and the exporter flag tested above is clear. DefineFont 1 never is.
    if ((info.TagType == GMvTag_DefineFont2 || info.TagType == GMvTag_DefineFont3) && !gmvExport &&
        p->GetLoadStates()->GetBindStates()->GetFontCompactorParams()) {
        GPtr<GMvFontDataCompactedSwf> font = GPtr<GMvFontDataCompactedSwf>::Adopt(new GMvFontDataCompactedSwf());
        font->Read(p, info);
        p->AddFontDataResource(id, font);
        return;
    }
    // Every other font tag goes to the plain font reader.
    GPtr<GMvFontData> font = GPtr<GMvFontData>::Adopt(new GMvFontData());
    font->Read(p, info);
    p->AddFontDataResource(id, font);
}

void GMv_DefineFontInfoLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    // The font must come from an earlier tag with this id; otherwise the tag is logged and
    // ignored.
    GMvFont* font = p->GetFontById(id);
    if (!font) {
        p->LogError("GMv_DefineFontInfoLoader: can't find GMvFontResource w/ id %d\n", id);
        return;
    }
    // Only fonts read from DefineFont tags take font info.
    if (GMvFontData* data = dynamic_cast<GMvFontData*>(font))
        data->ReadFontInfo(in, info.TagType);
}

void GMv_DefineTextLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    UInt16 id = p->GetStream()->ReadU16();
    GMvStaticTextCharacterDef* def = new GMvStaticTextCharacterDef();
    def->SetId(id);
    p->LogParse("TextCharacter, id = %d\n", id);
    def->ReadTextRecords(p, info.TagType);
    // While a sprite is being loaded, the definition is read but not added as a resource.
    if (!p->IsLoadingSprite())
        p->AddResource(id, def);
    // Release gives up the reference from new in both branches.
    def->Release();
}

void GMv_DefineEditTextLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    UInt16 id = p->GetStream()->ReadU16();
    GMvEditTextCharacterDef* def = new GMvEditTextCharacterDef();
    def->SetId(id);
    p->LogParse("EditTextChar, id = %d\n", id);
    GMv_ReadEditTextDef(def, p);
    // Same pattern as static text: read, add only outside a sprite, then release the loader's own
    // reference.
    if (!p->IsLoadingSprite())
        p->AddResource(id, def);
    def->Release();
}

void GMv_CSMTextSettingsLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* in = p->GetStream();
    const UInt16 id = in->ReadU16();
    const UInt32 flashType = in->ReadUInt(2);
    const UInt32 gridFit = in->ReadUInt(3);
    const float thickness = in->ReadFloat();
    const float sharpness = in->ReadFloat();
    if (p->IsVerboseParse()) {
        static const char* const grids[] = {"None", "Pixel", "LCD", "Unknown", "Unknown", "Unknown", "Unknown",
                                            "Unknown"};
        p->LogParse("CSMTextSettings, id = %d\n", id);
        // grids has eight entries, so gridFit & 7 always indexes inside it.
        p->LogParse("  FlagType = %s, GridFit = %s\n", flashType ? "Internal" : "System", grids[gridFit & 7]);
        p->LogParse("  Thinkness = %f, Sharpnesss = %f\n", thickness, sharpness);
    }
    GMvResourceHandle h;
    // Only a resource loaded as a pointer takes the settings. A missing id, an index handle or a
    // null pointer ends the tag with no effect.
    if (!p->GetResourceHandle(&h, id) || h.IsIndex() || !h.GetResourcePtr())
        return;
    GMvResource* res = h.GetResourcePtr();
    // The type code selects the class for the cast. Only edit text and static text get the
    // readability flag; other types are left as they are.
    switch (res->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) {
    case GMvResource::RT_EditTextDef:
        static_cast<GMvEditTextCharacterDef*>(res)->SetFlag(GMvEditTextCharacterDef::Flag_AAForReadability, true);
        break;
    case GMvResource::RT_TextDef:
        static_cast<GMvStaticTextCharacterDef*>(res)->Flags |= GMvStaticTextCharacterDef::Flag_AAForReadability;
        break;
    default:
        break;
    }
}

bool GMv_RegisterTextTagLoaders()
{
    // The three font versions share one loader, as do the two font info versions and the two text
    // versions; each loader branches on info.TagType.
    static const GMvTagLoaderEntry entries[] = {
        {GMvTag_DefineFont, GMv_DefineFontLoader},
        {GMvTag_DefineFontInfo, GMv_DefineFontInfoLoader},
        {GMvTag_DefineFont2, GMv_DefineFontLoader},
        {GMvTag_DefineFontInfo2, GMv_DefineFontInfoLoader},
        {GMvTag_DefineFont3, GMv_DefineFontLoader},
        {GMvTag_DefineCompactedFont, GMv_DefineFontLoader},
        {GMvTag_DefineText, GMv_DefineTextLoader},
        {GMvTag_DefineText2, GMv_DefineTextLoader},
        {GMvTag_DefineEditText, GMv_DefineEditTextLoader},
        {GMvTag_CSMTextSettings, GMv_CSMTextSettingsLoader},
    };
    // New loaders get this library's font cache manager; bound fonts are
    // packed into glyph textures when the host asks for it.
    GMvRuntimeHooks hooks = GMv_GetRuntimeHooks();
    // The hook passes enableRasterCache straight to the new font cache manager.
    hooks.CreateFontCacheManager = [](bool enableRasterCache) -> GMvState* {
        return new GMvFontCacheManager(enableRasterCache);
    };
    hooks.GenerateFontBitmaps = GMv_GenerateFontBitmaps;
    hooks.CreateTextClipboard = []() -> GMvState* { return new GMvTextClipboard(); };
    // The key map hook returns whatever InitWindowsKeyMap returns on the new key map.
    hooks.CreateTextKeyMap = []() -> GMvState* { return (new GMvTextKeyMap())->InitWindowsKeyMap(); };
    // The hooks are installed before the tag codes are registered, so they stay installed even
    // when registration fails.
    GMv_InstallRuntimeHooks(hooks);
    return GMv_RegisterTagLoaders(entries);
}
