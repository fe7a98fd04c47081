#include "Gmv/Text/GMvTextTagLoaders.h"

#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Text/GMvFontData.h"
#include "Gmv/Text/GMvFontDataCompacted.h"

void GMv_DefineFontLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    p->LogParse("  Font: id = %d\n", id);
    if (info.TagType == GMvTag_DefineCompactedFont) {
        GPtr<GMvFontDataCompactedGmv> font = GPtr<GMvFontDataCompactedGmv>::Adopt(new GMvFontDataCompactedGmv());
        font->Read(p, info);
        p->AddFontDataResource(id, font);
        return;
    }
    const GMvExporterInfo* exporter = p->GetExporterInfo();
    const bool gmvExport = exporter && (exporter->ExtraFlags & 0x10);
    if ((info.TagType == GMvTag_DefineFont2 || info.TagType == GMvTag_DefineFont3) && !gmvExport &&
        p->GetLoadStates()->GetBindStates()->GetFontCompactorParams()) {
        GPtr<GMvFontDataCompactedSwf> font = GPtr<GMvFontDataCompactedSwf>::Adopt(new GMvFontDataCompactedSwf());
        font->Read(p, info);
        p->AddFontDataResource(id, font);
        return;
    }
    GPtr<GMvFontData> font = GPtr<GMvFontData>::Adopt(new GMvFontData());
    font->Read(p, info);
    p->AddFontDataResource(id, font);
}

void GMv_DefineFontInfoLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    GMvFont* font = p->GetFontById(id);
    if (!font) {
        p->LogError("GMv_DefineFontInfoLoader: can't find GMvFontResource w/ id %d\n", id);
        return;
    }
    // Only fonts read from DefineFont tags take font info.
    if (GMvFontData* data = dynamic_cast<GMvFontData*>(font))
        data->ReadFontInfo(in, info.TagType);
}

bool GMv_RegisterTextTagLoaders()
{
    static const GMvTagLoaderEntry entries[] = {
        {GMvTag_DefineFont, GMv_DefineFontLoader},
        {GMvTag_DefineFontInfo, GMv_DefineFontInfoLoader},
        {GMvTag_DefineFont2, GMv_DefineFontLoader},
        {GMvTag_DefineFontInfo2, GMv_DefineFontInfoLoader},
        {GMvTag_DefineFont3, GMv_DefineFontLoader},
        {GMvTag_DefineCompactedFont, GMv_DefineFontLoader},
    };
    return GMv_RegisterTagLoaders(entries);
}
