// Loaders of the stand-in button definitions, until a button library
// replaces them with its own.
#include "Gmv/Loader/Minimal/GMvMinimalTagLoaders.h"

#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Loader/Minimal/GMvButtonCharacterDef.h"

namespace {

// Reads the id and builds a definition whose Read consumes nothing more, then enters it by id
// unless a sprite is loading; the local reference is then released, so the definition outlives
// this call only through what AddResource holds.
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

// Both button tag types share one loader.
const GMvTagLoaderEntry MinimalTags[] = {
    {GMvTag_DefineButton, GMv_ButtonCharacterLoader},
    {GMvTag_DefineButton2, GMv_ButtonCharacterLoader},
};

}  // namespace

void GMv_RegisterMinimalTagLoaders()
{
    // Installs this table's entries in the loader tag table.
    GMv_RegisterTagLoaders(MinimalTags);
}
