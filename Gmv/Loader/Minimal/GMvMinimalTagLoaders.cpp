// Loaders of the stand-in button and text definitions. The text library
// replaces the text ones with its own loaders.
#include "Gmv/Loader/Minimal/GMvMinimalTagLoaders.h"

#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Loader/Minimal/GMvEditTextCharacterDef.h"
#include "Gmv/Loader/Minimal/GMvButtonCharacterDef.h"

namespace {

void GMv_ButtonCharacterLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    UInt16 id = p->GetStream()->ReadU16();
    p->LogParse("  button GMvCharacter loader: CharId = %d\n", id);
    GMvButtonCharacterDef* def = new GMvButtonCharacterDef();
    def->SetId(id);
    def->Read(p, info.TagType);
    if (!p->IsLoadingSprite())
        p->AddResource(id, def);
    def->Release();
}

void GMv_DefineTextLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    UInt16 id = p->GetStream()->ReadU16();
    GMvStaticTextCharacterDef* def = new GMvStaticTextCharacterDef();
    def->SetId(id);
    if (!p->IsLoadingSprite())
        p->AddResource(id, def);
    def->Release();
}

void GMv_DefineEditTextLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    UInt16 id = p->GetStream()->ReadU16();
    GMvEditTextCharacterDef* def = new GMvEditTextCharacterDef();
    def->SetId(id);
    if (!p->IsLoadingSprite())
        p->AddResource(id, def);
    def->Release();
}

void GMv_CSMTextSettingsLoader(GMvLoadProcess*, const GMvTagInfo&) {}

const GMvTagLoaderEntry MinimalTags[] = {
    {GMvTag_DefineButton, GMv_ButtonCharacterLoader},
    {GMvTag_DefineText, GMv_DefineTextLoader},
    {GMvTag_DefineText2, GMv_DefineTextLoader},
    {GMvTag_DefineButton2, GMv_ButtonCharacterLoader},
    {GMvTag_DefineEditText, GMv_DefineEditTextLoader},
    {GMvTag_CSMTextSettings, GMv_CSMTextSettingsLoader},
};

}  // namespace

void GMv_RegisterMinimalTagLoaders()
{
    GMv_RegisterTagLoaders(MinimalTags);
}
