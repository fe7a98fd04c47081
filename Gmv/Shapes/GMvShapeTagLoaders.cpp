// The loaders of the shape and morph tags, the shape of image movies, and
// their registration.
#include "Gmv/Shapes/GMvShapeCharacterDef.h"

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvRuntimeHooks.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Shapes/GMvMorphCharacterDef.h"
#include "Gmv/Shapes/GMvPreTessellationState.h"

namespace {

// The tag starts with a 16-bit id, and the definition reads the rest of the tag.
void ShapeLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    p->LogParse("  ShapeLoader: id = %d\n", id);
    GMvConstShapeCharacterDef* def = new GMvConstShapeCharacterDef();
    def->SetId(id);
    def->Read(p, info.TagType, in->GetTagBytesLeft());
    // Tessellation happens only when the bind states hold a preprocess-shape state.
    if (GMvState* state = p->GetLoadStates()->GetBindStates()->GetPreprocessShape()) {
        // Tessellated once now, for the display scale the host asks for.
        const auto* ahead = static_cast<const GMvPreTessellationState*>(state);
        // The render config takes the edge antialiasing flag from that state, with both other
        // masks all ones.
        GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(
            new GMvRenderConfig(ahead->EdgeAA ? UInt32(GMvRenderConfig::RF_EdgeAA) : 0u, 0xFFFFFFFFu, 0xFFFFFFFFu));
        def->PreTessellate(ahead->Scale, config);
    }
    if (p->IsVerboseParse()) {
        p->LogParse("  bound rect:");
        in->LogParseRect(def->GetBounds());
    }
    // Inside a sprite the definition is not added as a resource. Either way, the reference from
    // new is released at the end.
    if (!p->IsLoadingSprite())
        p->AddResource(id, def);
    def->Release();
}

// Morph definitions read their own tag with no byte length passed.
void ShapeMorphLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    UInt16 id = in->ReadU16();
    p->LogParse("  ShapeMorphLoader: id = %d\n", id);
    GMvMorphCharacterDef* def = new GMvMorphCharacterDef();
    def->SetId(id);
    def->Read(p, info.TagType);
    if (!p->IsLoadingSprite())
        p->AddResource(id, def);
    def->Release();
}

// The four shape tags share ShapeLoader, and the two morph tags share ShapeMorphLoader.
const GMvTagLoaderEntry ShapeTags[] = {
    {GMvTag_DefineShape, ShapeLoader},
    {GMvTag_DefineShape2, ShapeLoader},
    {GMvTag_DefineShape3, ShapeLoader},
    {GMvTag_DefineShape4, ShapeLoader},
    {GMvTag_DefineMorphShape, ShapeMorphLoader},
    {GMvTag_DefineMorphShape2, ShapeMorphLoader},
};

}  // namespace

GMvCharacterDef* GMv_CreateImageShapeDef(GMvResource* imageResource, bool smoothing)
{
    GMvShapeCharacterDef* shape = new GMvShapeCharacterDef();
    GMvImageResource* image = nullptr;
    // Only a resource whose masked type code is RT_Image is passed on; any other resource, or
    // null, sets the shape to a null image.
    if (imageResource && (imageResource->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) == GMvResource::RT_Image)
        image = static_cast<GMvImageResource*>(imageResource);
    shape->SetToImage(image, smoothing);
    return shape;
}

bool GMv_RegisterShapes()
{
    // The current hooks are copied so that only the image-shape hook changes when they are
    // installed again.
    GMvRuntimeHooks hooks = GMv_GetRuntimeHooks();
    hooks.CreateImageShape = GMv_CreateImageShapeDef;
    GMv_InstallRuntimeHooks(hooks);
    // Returns whatever registering the tag table returns.
    return GMv_RegisterTagLoaders(ShapeTags);
}
