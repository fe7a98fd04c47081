// Drawing a display list: children in depth order, mask layers (children
// with a clip depth) drawn into the renderer's mask over the depths they
// clip.
#include "Gmv/Player/GMvDisplayList.h"

#include "Gmv/Loader/GMvDisplayContext.h"

void GMvDisplayList::Display(GMvDisplayContext& context)
{
    GRenderer* renderer = context.GetRenderer();
    int openMasks = 0;
    int maskClipDepth = 0;
    for (const Entry& entry : Entries) {
        GMvCharacter* ch = entry.Character.GetPtr();
        if (!ch || !ch->GetVisible() || ch->IsUsedAsMask() || (ch->GetFlags() & GMvCharacter::Flag_TopmostLevel))
            continue;
        if (openMasks > 0 && ch->GetDepth() > maskClipDepth) {
            context.PopMask();
            --openMasks;
        }
        // Levels left in the stencil by masks of other lists that closed
        // inside ours are taken away again.
        context.TrimMaskLevels();
        if (ch->GetClipDepth() == 0 || context.MaskDrawingDepth) {
            if (renderer)
                renderer->PushBlendMode(GRenderer::BlendTypeOf(ch->GetBlendMode()));
            ch->Display(context);
            if (renderer)
                renderer->PopBlendMode();
        } else {
            context.PushMask(ch);
            ++openMasks;
            maskClipDepth = ch->GetClipDepth();
        }
    }
    while (openMasks-- > 0)
        context.PopMask();
}
