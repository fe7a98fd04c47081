// What one display pass gives text drawing: the renderer, the log, the font
// cache manager, the viewport matrix, the mask state and the drawer of vector
// glyphs and images. The display context of the movie fills it for every
// text character it draws.
#pragma once

#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GRenderer.h"

class GMvFontCacheManager;
class GMvLog;
class GMvDrawingContext;
class GMvShapeBase;

// Draws shapes for text: glyph outlines filled with the glyph fill (non-zero
// rule), image glyphs with their own fill and the underlines' drawing
// context. Provided by the shape display.
class GMvTextShapeDrawer
{
public:
    virtual ~GMvTextShapeDrawer() {}
    virtual void DrawGlyphShape(GMvShapeBase* shape, const GMatrix2D& matrix, const GCxform& cxform) = 0;
    virtual void DrawImageShape(GMvShapeBase* shape, const GMatrix2D& matrix, const GCxform& cxform) = 0;
    // Underlines: what the drawing context holds, in normal blend.
    virtual void DrawDecorations(GMvDrawingContext* decorations, const GMatrix2D& matrix, const GCxform& cxform) = 0;
};

struct GMvTextDisplayEnv
{
    enum RenderFlagBits : UInt32 { Render_NoCulling = 0x100 };

    GRenderer* pRenderer = nullptr;
    GMvLog* pLog = nullptr;
    GMvFontCacheManager* pFontCache = nullptr;  // null: every glyph is a shape
    GMatrix2D ViewportMatrix;                   // twips to device pixels
    UInt32 RenderFlags = 0;
    bool DrawingMask = false;                   // the pass draws a mask into the stencil
    unsigned MaskLevel = 0;                     // masks open in the pass
    GMvTextShapeDrawer* pShapeDrawer = nullptr; // null: vector glyphs, images and underlines are not drawn
};
