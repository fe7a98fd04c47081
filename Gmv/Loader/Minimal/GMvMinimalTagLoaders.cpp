// Loaders of the stand-in shape, morph and button definitions.
// The shape and text libraries replace them with their own loaders.
#include "Gmv/Loader/Minimal/GMvMinimalTagLoaders.h"

#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Loader/Minimal/GMvShapeCharacterDef.h"

namespace {

void ShapeLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    p->LogParse("  ShapeLoader: id = %d\n", id);
    GMvConstShapeCharacterDef* def = new GMvConstShapeCharacterDef();
    def->SetId(id);
    def->Read(p, info.TagType, in->GetTagBytesLeft(), true);
    if (p->IsVerboseParse()) {
        p->LogParse("  bound rect:");
        in->LogParseRect(def->GetBounds());
    }
    if (!p->IsLoadingSprite())
        p->AddResource(id, def);
    def->Release();
}

void ShapeMorphLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    p->LogParse("  ShapeMorphLoader: id = %d\n", id);
    GMvMorphCharacterDef* def = new GMvMorphCharacterDef();
    def->SetId(id);
    def->Read(p, info.TagType, true);
    if (!p->IsLoadingSprite())
        p->AddResource(id, def);
    def->Release();
}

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

const GMvTagLoaderEntry MinimalTags[] = {
    {GMvTag_DefineShape, ShapeLoader},
    {GMvTag_DefineButton, GMv_ButtonCharacterLoader},
    {GMvTag_DefineShape2, ShapeLoader},
    {GMvTag_DefineShape3, ShapeLoader},
    {GMvTag_DefineButton2, GMv_ButtonCharacterLoader},
    {GMvTag_DefineMorphShape, ShapeMorphLoader},
    {GMvTag_DefineShape4, ShapeLoader},
    {GMvTag_DefineMorphShape2, ShapeMorphLoader},
};

}  // namespace

void GMv_RegisterMinimalTagLoaders()
{
    GMv_RegisterTagLoaders(MinimalTags);
}
