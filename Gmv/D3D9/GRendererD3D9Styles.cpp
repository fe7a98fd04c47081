// Fill and line styles of the renderer and the pixel stage they set: the
// pixel program (or texture-stage settings), its constants and textures.
#include "Gmv/D3D9/GRendererD3D9Impl.h"

#include "Gmv/D3D9/GD3D9ShaderPrograms.h"
#include "Gmv/D3D9/GD3D9StateTables.h"
#include "Gmv/D3D9/GTextureD3D9Impl.h"

#include <cstring>

using namespace qv::d3d9;

namespace
{

// Whether any add term exceeds 1. Add terms are kept in 0-255 units (the pixel constants divide
// them by 255), so this is true for an add of more than one colour step on any channel, alpha
// included.
bool HasAddAboveOne(const GCxform& cx)
{
    return cx.M[0][1] > 1.0f || cx.M[1][1] > 1.0f || cx.M[2][1] > 1.0f || cx.M[3][1] > 1.0f;
}

// A colour-transform term in 0-255 units for a texture-factor byte.
DWORD FactorByte(float v)
{
    v *= 255.0f;
    // NaN and values at or below 0 give 0, and 1.0 or more gives 255. The rest truncate, so a term
    // of 0.5 becomes 127.5 and then 127.
    return !(v > 0) ? 0 : v >= 255.0f ? 255 : (DWORD)v;
}

}  // namespace

// ---- style records ---------------------------------------------------------------

void GRendererD3D9Impl::StyleState::Disable()
{
    // Only the first fill's texture is cleared; the colour, the captured transform and the second
    // fill stay as they were.
    Mode = Disabled;
    Fill[0].pTexture = nullptr;
}

void GRendererD3D9Impl::StyleState::SetSolid(GColor color, const GCxform& cxform)
{
    Mode = Solid;
    // The transform is applied now, so a colour transform set after this call does not change the
    // style's colour.
    Color = cxform.Transform(color);
}

// These setters read CurrentCxform at call time, so SetCxform must come before them for a
// transform to reach the colour.
void GRendererD3D9Impl::LineStyleDisable() { LineStyle.Disable(); }
void GRendererD3D9Impl::LineStyleColor(GColor color) { LineStyle.SetSolid(color, CurrentCxform); }
void GRendererD3D9Impl::FillStyleDisable() { FillStyle.Disable(); }
void GRendererD3D9Impl::FillStyleColor(GColor color) { FillStyle.SetSolid(color, CurrentCxform); }

void GRendererD3D9Impl::FillStyleBitmap(const FillTexture* fill)
{
    // The base colour is opaque white, so the texture's colours pass unchanged. The colour
    // transform is kept whole and is sent as pixel constants when the style is applied; HasAdd
    // marks add terms above one step.
    FillStyle.Mode = StyleState::Bitmap;
    FillStyle.Fill[0] = FillTextureState(fill);
    FillStyle.Color = GColor(0xFFFFFFFFu);
    FillStyle.Cxform = CurrentCxform;
    FillStyle.HasAdd = HasAddAboveOne(CurrentCxform);
}

void GRendererD3D9Impl::FillStyleGouraud(GouraudFillType type, const FillTexture* texture0,
                                         const FillTexture* texture1, const FillTexture* texture2)
{
    // Vertex colours only: the transform is captured, but Color and Fill[1] keep their last
    // values. ApplyStyle picks the slot from the vertex format.
    if (!texture0 && !texture1 && !texture2) {
        FillStyle.Cxform = CurrentCxform;
        FillStyle.HasAdd = HasAddAboveOne(CurrentCxform);
        FillStyle.GouraudType = type;
        FillStyle.Fill[0].pTexture = nullptr;
        FillStyle.Mode = StyleState::Gouraud;
        return;
    }
    // The bitmap path sets Fill[0], the colour and the transform first, with texture1 standing in
    // as the first texture when texture0 is null. Fill[1] always comes from texture1 and is empty
    // when texture1 is null; texture2 only takes part in the check above.
    const FillTexture* first = texture0 ? texture0 : texture1;
    FillStyleBitmap(first);
    FillStyle.Fill[1] = FillTextureState(texture1);
    FillStyle.GouraudType = type;
    FillStyle.Mode = StyleState::Gouraud;
}

// ---- pixel stage -------------------------------------------------------------------

void GRendererD3D9Impl::SetAlphaBlendEnable(bool on)
{
    // AppliedAlphaBlend starts at -1, which matches neither state, so the first call always
    // reaches the device; later calls send only changes.
    if (AppliedAlphaBlend == (int)on)
        return;
    AppliedAlphaBlend = on;
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? 1 : 0);
}

void GRendererD3D9Impl::SetDeclarationAndShader(int declaration, int shader)
{
    // Both indices are cached, so repeated draws with the same layout make no device calls. They
    // index Declarations (5 entries) and VertexShaders (6 entries).
    if (declaration != CurrentDeclaration) {
        pDevice->SetVertexDeclaration(Declarations[declaration]);
        CurrentDeclaration = declaration;
    }
    if (shader != CurrentVertexShader) {
        pDevice->SetVertexShader(VertexShaders[shader]);
        CurrentVertexShader = shader;
    }
}

void GRendererD3D9Impl::SetPixelSlot(int slot, int pass)
{
    // Without a separate alpha blend, alpha-composited drawing uses each slot's premultiplied
    // program, which sits PremultipliedOffset further on; slot 0 never shifts.
    int program = slot;
    if (AlphaComposite && !SeparateAlphaBlend && slot > 0)
        program += GD3D9Programs::PremultipliedOffset;
    const bool known = program > 0 && program < GD3D9Programs::PixelSlotCount;
    // The plain program is chosen only with pixel shaders, an identity transform and a plain form
    // present. For example, slot 2 after SetCxformConstants saw {1,1,1,1,0,0,0,0} binds
    // PlainPixelShaders[2] in the unshifted case.
    const bool plain = UsePixelShaders && IdentityCxform && known && PlainPixelShaders[program];
    // The cache compares the slot rather than the shifted program, together with the pass and the
    // plain flag; an unchanged triple skips all device work.
    if (slot == CurrentPixelSlot && pass == CurrentPixelPass && plain == CurrentPixelPlain)
        return;
    CurrentPixelSlot = slot;
    CurrentPixelPass = pass;
    CurrentPixelPlain = plain;
    // Slot 0, or a program outside the table, binds no pixel shader. Without shaders, the slot and
    // pass pick texture-stage settings instead.
    if (UsePixelShaders)
        pDevice->SetPixelShader(!known ? nullptr : plain ? PlainPixelShaders[program] : PixelShaders[program]);
    else
        ApplyFixedFunction(slot, pass);
}

void GRendererD3D9Impl::ApplyFixedFunction(int slot, int pass)
{
    // An empty list leaves every stage as it was, including the alpha-composite stage and the
    // terminating stage below.
    const GD3D9States::StageList list = GD3D9States::FixedFunctionStages(slot, pass);
    if (!list.Count)
        return;
    for (unsigned i = 0; i < list.Count; ++i)
        pDevice->SetTextureStageState(list.Settings[i].Stage, list.Settings[i].Type, list.Settings[i].Value);
    // When alpha compositing, the stage after the table's last one premultiplies: colour becomes
    // the current colour times the replicated current alpha, and alpha passes through. For
    // example, colour 0.8 with alpha 0.5 gives 0.4.
    DWORD next = list.LastStage + 1;
    if (AlphaComposite) {
        pDevice->SetTextureStageState(next, D3DTSS_COLOROP, D3DTOP_MODULATE);
        pDevice->SetTextureStageState(next, D3DTSS_COLORARG1, D3DTA_CURRENT);
        pDevice->SetTextureStageState(next, D3DTSS_COLORARG2, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
        pDevice->SetTextureStageState(next, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        pDevice->SetTextureStageState(next, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        ++next;
    }
    // Disabling the next stage ends the chain, so no stage left over from an earlier, longer list
    // still runs.
    pDevice->SetTextureStageState(next, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetTextureStageState(next, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void GRendererD3D9Impl::SetSolidColor(GColor color)
{
    // Fixed function reads the solid colour as the texture factor, in the raw ARGB form it is
    // stored in.
    if (!UsePixelShaders) {
        pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, color.Raw);
        return;
    }
    const float a = color.GetAlpha() / 255.0f;
    float rgb[3] = {color.GetRed() / 255.0f, color.GetGreen() / 255.0f, color.GetBlue() / 255.0f};
    // Multiply and darken draw without alpha: fade toward white instead.
    if (CurrentBlendMode == Blend_Multiply || CurrentBlendMode == Blend_Darken)
        for (float& v : rgb)
            v = a * (v - 1.0f) + 1.0f;
    // The colour is normalised to 0-1 and goes into pixel constant c0. Under multiply, red 0.2
    // with alpha 0.5 becomes 0.5*(0.2-1)+1 = 0.6, and alpha 0 gives 1, which leaves the
    // destination unchanged.
    const float constant[4] = {rgb[0], rgb[1], rgb[2], a};
    pDevice->SetPixelShaderConstantF(0, constant, 1);
}

void GRendererD3D9Impl::SetCxformConstants(const GCxform& cx)
{
    if (UsePixelShaders) {
        // Multiply terms go to c2 and add terms to c3, in red, green, blue, alpha order. The add
        // terms are divided by 255 to match normalised colours.
        const float constants[8] = {cx.M[0][0],          cx.M[1][0],          cx.M[2][0],          cx.M[3][0],
                                    cx.M[0][1] / 255.0f, cx.M[1][1] / 255.0f, cx.M[2][1] / 255.0f, cx.M[3][1] / 255.0f};
        pDevice->SetPixelShaderConstantF(2, constants, 2);
        // Under the identity the slot's plain form draws the same pixels.
        const float identity[8] = {1, 1, 1, 1, 0, 0, 0, 0};
        // The comparison is exact, so only terms of precisely 1 and 0 count as identity.
        IdentityCxform = std::memcmp(constants, identity, sizeof constants) == 0;
        // The bound slot is re-selected so that its plain or full form follows the new transform.
        // The slot must therefore be set before the constants for the right program to be picked.
        if (CurrentPixelSlot > 0)
            SetPixelSlot(CurrentPixelSlot, CurrentPixelPass);
    } else {
        // Without shaders only the multiply terms reach the device: each is clamped to a byte and
        // packed into the texture factor as alpha, red, green, blue. The add terms are not sent
        // here.
        pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, ColorArgb(FactorByte(cx.M[3][0]), FactorByte(cx.M[0][0]),
                                                               FactorByte(cx.M[1][0]), FactorByte(cx.M[2][0])));
    }
}

BaseTexture* GRendererD3D9Impl::TextureOf(const GTexture* texture)
{
    // Null means nothing to bind: a null texture, one owned by another renderer, or one whose
    // device texture is gone and that no change handler could rebuild.
    if (!texture)
        return nullptr;
    auto* own = const_cast<GTextureD3D9Impl*>(static_cast<const GTextureD3D9Impl*>(texture));
    if (own->GetRenderer() != this)
        return nullptr;
    BaseTexture* d3d = own->GetD3DTexture();
    // A dropped device texture is rebuilt on demand through the texture's change handlers and then
    // read again.
    if (!d3d && own->RecreateThroughHandlers())
        d3d = own->GetD3DTexture();
    return d3d;
}

void GRendererD3D9Impl::SetStageFilter(int stage, UInt32 sampleMode)
{
    // Every mode other than point sampling counts as linear. StageFilter starts at 1 for both
    // stages, so the first switch to point is what reaches the device.
    const UInt32 linear = sampleMode != Sample_Point;
    if (StageFilter[stage] == linear)
        return;
    StageFilter[stage] = linear;
    const DWORD filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    pDevice->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
    pDevice->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
}

bool GRendererD3D9Impl::SetTextureStage(int stage, const FillTextureState& fill)
{
    BaseTexture* d3d = TextureOf(fill.pTexture);
    // The texture is bound even when null, which clears the stage.
    pDevice->SetTexture(stage, d3d);
    const DWORD address = fill.WrapMode == Wrap_Clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    pDevice->SetSamplerState(stage, D3DSAMP_ADDRESSU, address);
    pDevice->SetSamplerState(stage, D3DSAMP_ADDRESSV, address);
    const GTextureD3D9Impl* texture = static_cast<const GTextureD3D9Impl*>(fill.pTexture);
    // A logical side of 0, or no texture at all, divides by 1 instead.
    const float width = texture && texture->GetLogicalWidth() ? (float)texture->GetLogicalWidth() : 1.0f;
    const float height = texture && texture->GetLogicalHeight() ? (float)texture->GetLogicalHeight() : 1.0f;
    const GMatrix2D& m = fill.TextureMatrix;
    // Dividing by the logical size turns the pixel-space texture matrix into normalised
    // coordinates. For a 256-wide texture, a scale of 1 and an offset of 64 become 1/256 and 0.25.
    const float rows[8] = {m.M[0][0] / width,  m.M[0][1] / width,  0, m.M[0][2] / width,
                           m.M[1][0] / height, m.M[1][1] / height, 0, m.M[1][2] / height};
    // Stage 0's rows go to vertex constants c4-c5 and stage 1's to c6-c7.
    pDevice->SetVertexShaderConstantF(4 + 2 * stage, rows, 2);
    // True only when a device texture was bound.
    return d3d != nullptr;
}

void GRendererD3D9Impl::ApplyStyle(const StyleState& style, int vertexFormat)
{
    ApplyBlendMode(CurrentBlendMode);
    // Blending is turned on for translucent colours, for modes past Blend_Layer and for every
    // Gouraud fill; textured fills turn it on below in any case.
    SetAlphaBlendEnable(style.Color.GetAlpha() != 255 || CurrentBlendMode > Blend_Layer ||
                        style.Mode == StyleState::Gouraud);
    // Multiply and darken use the whitened programs: slot 3 for bitmaps, and Gouraud slots shifted
    // by 4 (7-10 become 11-14).
    const bool whitened = CurrentBlendMode == Blend_Multiply || CurrentBlendMode == Blend_Darken;
    switch (style.Mode) {
    case StyleState::Solid:
        SetPixelSlot(1, 0);
        SetSolidColor(style.Color);
        break;
    case StyleState::Bitmap:
        SetSolidColor(style.Color);
        SetStageFilter(0, style.Fill[0].SampleMode);
        // A bitmap fill without a texture binds no pixel program (slot 0) and leaves the earlier
        // textures and constants in place.
        if (!style.Fill[0].pTexture) {
            SetPixelSlot(0, 0);
            break;
        }
        SetAlphaBlendEnable(true);
        // The slot is set before the constants because SetCxformConstants re-selects the current
        // slot's plain or full form.
        SetPixelSlot(whitened ? 3 : 2, 0);
        SetCxformConstants(style.Cxform);
        SetTextureStage(0, style.Fill[0]);
        break;
    case StyleState::Gouraud: {
        SetAlphaBlendEnable(true);
        int slot;
        if (!style.Fill[0].pTexture) {
            // Vertex colours only: slot 8 for the XY16iC32 format and 7 for the others.
            slot = vertexFormat == Vertex_XY16iC32 ? 8 : 7;
        } else {
            SetTextureStage(0, style.Fill[0]);
            SetStageFilter(0, style.Fill[0].SampleMode);
            // One-texture types use slot 9 and only stage 0; the other types blend two textures
            // with slot 10.
            if (style.GouraudType == Gouraud_1Texture || style.GouraudType == Gouraud_1TextureColor) {
                slot = 9;
            } else {
                SetTextureStage(1, style.Fill[1]);
                SetStageFilter(1, style.Fill[1].SampleMode);
                slot = 10;
            }
        }
        SetPixelSlot(whitened ? slot + 4 : slot, 0);
        SetCxformConstants(style.Cxform);
        break;
    }
    // Disabled and unknown modes change only the blend states.
    default:
        break;
    }
}
