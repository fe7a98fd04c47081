// Drawing a text field: background and border, then the text, under its
// shadow copies when a shadow style is set.
#include "Gmv/Player/Text/GMvEditTextCharacter.h"

#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/Text/GMvTextDisplayContext.h"
#include "Gmv/Text/GMvTextEditorKit.h"

#include <cmath>

namespace {

bool Overlaps(const GRectF& a, const GRectF& b)
{
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

// The matrix moved by an offset given in the field's coordinates.
GMatrix2D Offset(const GMatrix2D& m, const GPointF& offset)
{
    GMatrix2D r = m;
    // The translation gains the offset passed through the matrix's linear part, so the offset is
    // in the field's coordinates: under a 2x scale, an offset of (10, 0) moves the drawing by 20.
    r.M[0][2] += m.M[0][0] * offset.x + m.M[0][1] * offset.y;
    r.M[1][2] += m.M[1][0] * offset.x + m.M[1][1] * offset.y;
    return r;
}

}  // namespace

void GMvEditTextCharacter::Display(GMvDisplayContext& context)
{
    GMvMovieRoot* root = GetMovieRoot();
    // Nothing is drawn without a renderer or movie root, or while the field is hidden.
    if (!context.GetRenderer() || !root || !GetVisible())
        return;
    GMvContextShapeDrawer drawer(context, GetActiveBlendMode());
    DisplayField(GMv_MakeTextDisplayEnv(context, &drawer), root->GetVisibleFrameRectTwips());
}

GMvGlyphDisplayParams GMvEditTextCharacter::MakeDisplayParams() const
{
    const unsigned options = pDocument->GetOptions();
    UByte flags = 0;
    if (options & GMvTextDocView::Option_AdvancedAA)
        flags |= GMvGlyphFilterParams::Flag_ExactSize;
    if (options & GMvTextDocView::Option_FitToPixels)
        flags |= GMvGlyphFilterParams::Flag_FitToPixels;
    return GMv_MakeGlyphDisplayParams(pDocument->GetFilter(), flags);
}

void GMvEditTextCharacter::DisplayBackground(const GMvTextDisplayEnv& env, const GMatrix2D& world,
                                             const GCxform& cxform)
{
    GRenderer* r = env.pRenderer;
    GMatrix2D m = world;
    GRectF box;
    // The matrix is adjusted so that the view rectangle fits 16-bit vertex coordinates; box is
    // that rectangle in the new space, with its corner at (0, 0).
    GMvTextLineBuffer::FitRectTo16Bit(&m, pDocument->GetViewRect(), &box);
    const SInt16 right = (SInt16)box.Right, bottom = (SInt16)box.Bottom;
    // The outline runs top-left, top-right, bottom-right, bottom-left and back to the start.
    const SInt16 outline[10] = {0, 0, right, 0, right, bottom, 0, bottom, 0, 0};
    r->SetCxform(cxform);
    r->SetMatrix(m);
    r->FillStyleColor(BackgroundColor);
    r->LineStyleDisable();
    GMvTextLineBuffer::FillQuad16(r, 0, 0, right, bottom);
    r->FillStyleDisable();
    r->LineStyleColor(BorderColor);
    // Five vertices close the outline, so the strip draws four segments.
    r->SetVertexData(outline, 5, GRenderer::Vertex_XY16i);
    r->DrawLineStrip(0, 4);
    r->LineStyleDisable();
    // The vertex data pointed at the local outline array; it is cleared before the array goes out
    // of scope.
    r->SetVertexData(nullptr, 0, GRenderer::Vertex_None);
}

void GMvEditTextCharacter::DisplayField(const GMvTextDisplayEnv& env, const GRectF& visibleFrame)
{
    if (!env.pRenderer)
        return;
    const GMatrix2D world = GetWorldMatrix();
    const GCxform cxform = GetWorldCxform();
    // The bounds are tested against the visible frame unless the environment asks for no culling;
    // rectangles that only touch at an edge still count as overlapping.
    if (!(env.RenderFlags & GMvTextDisplayEnv::Render_NoCulling) && !Overlaps(GetBounds(world), visibleFrame))
        return;
    const float alphaMult = cxform.M[GCxform::A][GCxform::Mult], alphaAdd = cxform.M[GCxform::A][GCxform::Add];
    // A near-zero alpha multiplier with an alpha add below one leaves the field invisible, so
    // nothing is drawn.
    if (std::fabs(alphaMult) < 0.001f && std::fabs(alphaAdd) < 1)
        return;

    // The background pass runs only when the fill or the border colour has some alpha.
    if (BackgroundColor.GetAlpha() || BorderColor.GetAlpha())
        DisplayBackground(env, world, cxform);

    const bool newFrame = (Flags & Flag_NewFrame) != 0;
    // The new-frame flag is consumed by one draw and passed on to the line buffer.
    Flags &= ~Flag_NewFrame;
    pDocument->FormatIfNeeded();
    // Selection and other highlights under the text, the caret over it.
    if (pEditorKit && KeyboardFocus)
        pEditorKit->UpdateWideCursor();
    // Changed highlights recolour glyphs: the glyph batch is built again.
    if (pDocument->HasHighlighter() && !pDocument->GetHighlighter()->IsValid())
        pDocument->GetLineBuffer().InvalidateCacheFlag();
    pDocument->DrawHighlightBackground(env, world, cxform);
    DisplayText(env, world, cxform, newFrame);
    if (pEditorKit && KeyboardFocus)
        pEditorKit->DrawCursor(env, world, cxform);
    InvokeDisplayCallback();
    // The highlighter is marked valid only after drawing, so the glyph cache is rebuilt just for
    // frames where highlights changed.
    if (pDocument->HasHighlighter())
        pDocument->GetHighlighter()->SetValid();
}

void GMvEditTextCharacter::DisplayText(const GMvTextDisplayEnv& env, const GMatrix2D& world, const GCxform& cxform,
                                       bool newFrame)
{
    GMvTextLineBuffer& lines = pDocument->GetLineBuffer();
    const GMvGlyphDisplayParams params = MakeDisplayParams();
    if (!pShadowStyle) {
        lines.Display(env, world, cxform, newFrame, params);
        return;
    }
    GCxform shadow = cxform;
    // Shadow copies keep the field's alpha but replace red, green and blue with the shadow
    // colour's bytes: for 0xFF336699 the adds are 51, 102 and 153, with the multipliers at zero.
    for (int c = 0; c < 3; ++c) {
        shadow.M[c][GCxform::Mult] = 0;
        shadow.M[c][GCxform::Add] = (float)((pShadowStyle->Color >> (16 - 8 * c)) & 0xFF);
    }
    for (const GPointF& offset : pShadowStyle->ShadowOffsets)
        lines.Display(env, Offset(world, offset), shadow, newFrame, params);
    // Without text offsets the text is drawn once in place; otherwise only at each listed offset,
    // after the shadows so it lies over them.
    if (pShadowStyle->TextOffsets.empty())
        lines.Display(env, world, cxform, newFrame, params);
    for (const GPointF& offset : pShadowStyle->TextOffsets)
        lines.Display(env, Offset(world, offset), cxform, newFrame, params);
}
