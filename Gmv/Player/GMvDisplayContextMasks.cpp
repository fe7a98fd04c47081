// The display context's masks: they draw characters, so they are defined
// with them (see Gmv/Loader/GMvDisplayContext.h).
#include "Gmv/Loader/GMvDisplayContext.h"

#include "Gmv/Player/GMvCharacter.h"

void GMvDisplayContext::PushMask(GMvCharacter* character)
{
    GRenderer* renderer = GetRenderer();
    if (renderer)
        renderer->BeginSubmitMask(MaskDepth ? GRenderer::Mask_Increment : GRenderer::Mask_Clear);
    // A mask nested deeper than the stack still counts and still draws.
    if (MaskDepth < MaskStackSize)
        MaskStack[MaskDepth] = character;
    ++MaskDepth;
    ++MasksSinceDisable;
    ++MaskDrawingDepth;
    if (renderer)
        renderer->PushBlendMode(GRenderer::BlendType(character->GetBlendMode()));
    character->Display(*this);
    if (renderer)
        renderer->PopBlendMode();
    --MaskDrawingDepth;
    if (renderer)
        renderer->EndSubmitMask();
}

void GMvDisplayContext::PopMask()
{
    if (MaskDepth <= 0)
        return;
    if (--MaskDepth == 0) {
        if (GRenderer* renderer = GetRenderer())
            renderer->DisableMask();
        MasksSinceDisable = 0;
    }
}
