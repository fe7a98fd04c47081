// Text drawing inside a movie's display pass: the shape drawer that draws
// vector glyphs (one white solid fill, coloured by the colour transform),
// image glyphs and underlines through the shape display of the pass (edge
// anti-aliasing included when the host asks for it), and the text display
// environment taken from the pass's display context.
#pragma once

#include "Gmv/Shapes/GMvFillStyle.h"
#include "Gmv/Text/GMvGlyphParams.h"
#include "Gmv/Text/GMvTextDisplay.h"
#include "Gmv/Text/GMvTextFilter.h"

class GMvDisplayContext;

class GMvContextShapeDrawer : public GMvTextShapeDrawer
{
public:
    GMvContextShapeDrawer(GMvDisplayContext& context, int blendMode);

    void DrawGlyphShape(GMvShapeBase* shape, const GMatrix2D& matrix, const GCxform& cxform) override;
    void DrawImageShape(GMvShapeBase* shape, const GMatrix2D& matrix, const GCxform& cxform) override;
    void DrawDecorations(GMvDrawingContext* decorations, const GMatrix2D& matrix, const GCxform& cxform) override;

private:
    GMvDisplayContext& Context;
    int BlendMode;
    GMvFillStyle GlyphFill;
};

// Renderer, log, font cache manager (when the pass has one), viewport matrix
// and mask state of the pass, with the given shape drawer.
GMvTextDisplayEnv GMv_MakeTextDisplayEnv(const GMvDisplayContext& context, GMvTextShapeDrawer* drawer);

// The glyph parameters of a text filter (blur, drop shadow), with the
// given GMvGlyphFilterParams flags (snapping, fitting to pixels) added to
// both the text and the shadow flags.
GMvGlyphDisplayParams GMv_MakeGlyphDisplayParams(const GMvTextFilter& filter, UByte extraFlags);
