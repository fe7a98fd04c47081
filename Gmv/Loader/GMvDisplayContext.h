// What one display pass of a movie carries while its display tree is
// walked: the render configuration with its renderer, the states that
// shapes, gradients and text consult, the pixel scale and viewport matrix,
// and the mask stack. The movie view makes one on the stack for every
// Display, between the renderer's BeginDisplay and EndDisplay.
//
// The mask operations draw characters, which live above this layer: they
// are defined with the characters (Gmv/Player/GMvDisplayContextMasks.cpp).
#pragma once

#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GRenderer.h"

class GMvCharacter;
class GMvImageCreator;
class GMvLog;
class GMvRenderConfig;
class GMvResourceBinding;
class GMvResourceLib;
class GMvSharedState;
class GMvState;

// Triangles made while displaying, for whoever installs a counter.
struct GMvTessellationStats
{
    UInt32 Triangles = 0;
};

class GMvDisplayContext
{
public:
    enum { MaskStackSize = 64 };

    // Takes the render configuration (1), gradient state (21), image
    // creator (12), font cache manager (17) and log (4) from the shared
    // state, each with a reference (a missing one stays null), and the
    // resource library with a reference.
    GMvDisplayContext(const GMvSharedState* sharedState, GMvResourceLib* library, GMvResourceBinding* binding,
                      float pixelScale, const GMatrix2D& viewportMatrix);
    ~GMvDisplayContext();
    GMvDisplayContext(const GMvDisplayContext&) = delete;
    GMvDisplayContext& operator=(const GMvDisplayContext&) = delete;

    // The configuration's renderer, or null.
    GRenderer* GetRenderer() const;

    // Draws a character into the mask (stencil or depth) and opens a mask.
    void PushMask(GMvCharacter* character);
    // Closes one mask; the last one switches masking off.
    void PopMask();
    // Takes away the stencil levels that masks closed since masking was
    // last switched off still hold above the open ones.
    void TrimMaskLevels();

    GMvRenderConfig* pRenderConfig = nullptr;
    GMvTessellationStats* pStats = nullptr;  // not owned
    GMvState* pGradientState = nullptr;
    GMvImageCreator* pImageCreator = nullptr;
    GMvState* pFontCacheManager = nullptr;
    GMvLog* pLog = nullptr;
    GMvResourceLib* pResourceLib = nullptr;
    GMvResourceBinding* pResourceBinding = nullptr;  // not owned
    float PixelScale = 1.0f;
    GMatrix2D ViewportMatrix;
    // Non-zero while a mask character is drawn: its children draw plainly.
    int MaskDrawingDepth = 0;
    int MasksSinceDisable = 0;
    int MaskDepth = 0;
    GMvCharacter* MaskStack[MaskStackSize] = {};  // not owned; kept for inspection
};
