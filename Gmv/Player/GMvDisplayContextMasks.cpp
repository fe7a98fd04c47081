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
        renderer->PushBlendMode(GRenderer::BlendTypeOf(character->GetBlendMode()));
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

void GMvDisplayContext::TrimMaskLevels()
{
    if (MaskDepth >= MasksSinceDisable || MaskDrawingDepth)
        return;
    GRenderer* renderer = GetRenderer();
    // The count is settled first and each slot emptied before its mask
    // draws: a mask whose own list comes back here finds nothing to take.
    const int from = MasksSinceDisable;
    MasksSinceDisable = MaskDepth;
    for (int level = from; level > MaskDepth; --level) {
        if (level > MaskStackSize || !MaskStack[level - 1])
            continue;
        GMvCharacter* mask = MaskStack[level - 1];
        MaskStack[level - 1] = nullptr;
        if (!renderer)
            continue;
        renderer->BeginSubmitMask(GRenderer::Mask_Decrement);
        ++MaskDrawingDepth;
        mask->Display(*this);
        --MaskDrawingDepth;
        renderer->EndSubmitMask();
    }
}
