// Display passes, the view matrix, blend modes and masks of the renderer.
#include "Gmv/D3D9/GRendererD3D9Impl.h"

#include "Gmv/D3D9/GD3D9StateTables.h"
#include "Gmv/Kernel/GSaturate.h"

#include <cmath>
#include <cstring>

using namespace qv::d3d9;

namespace
{

// Sampler states take a DWORD, so a float such as the -0.5 mip LOD bias is passed as its bit
// pattern; memcpy copies the bits without breaking aliasing rules.
DWORD FloatBits(float v)
{
    DWORD bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Converts the background quad's corners through GSaturate into the SHORT2 positions of
// declaration 1, which BeginDisplay selects before drawing.
SInt16 ToInt16(float v) { return GSaturate<SInt16>(v); }

// One axis of a display pass: the viewport's start and extent in pixels and
// the frame's edges (twips) shown across it.
struct DisplayAxis
{
    float Start, Extent, Frame0, Frame1;

    // Cuts the viewport to [0, size); the frame's edges move with it (the
    // frame's extent counting at least 1).
    void ClipTo(float size)
    {
        // Frame units per pixel stay the ratio of the original frame extent to the original
        // viewport extent. Example: size 800, Start -100, Extent 1000, frame 0..2000. The left cut
        // gives Frame0 200, Start 0, Extent 900. The right cut, measured from the saved originals,
        // gives Extent 800 and Frame1 1800, still 2 units per pixel.
        const float scale = Frame1 - Frame0 < 1.0f ? 1.0f : Frame1 - Frame0;
        const float start = Start, extent = Extent, frame0 = Frame0;
        if (Start < 0) {
            if (Extent > 0)
                Frame0 += scale * -Start / Extent;
            Extent = -Start >= Extent ? 0 : Extent + Start;
            Start = 0;
        }
        if (start + extent > size) {
            Extent = size - Start > 0 ? size - Start : 0;
            if (extent > 0)
                Frame1 = frame0 + scale * (size - start) / extent;
        }
    }

    // Cuts the viewport to the scissor's span on this axis.
    void Narrow(float scissorStart, float scissorExtent)
    {
        // Intersects with the scissor span and moves the frame edges by the current units per
        // pixel. Example: a viewport of 0..800 over frame 0..1600 with a scissor at 100, 200 wide
        // gives Start 100, Extent 200 and frame 200..600. A scissor wholly outside the viewport
        // leaves Extent 0.
        const float start = scissorStart > Start ? scissorStart : Start;
        float extent = scissorExtent - (start - scissorStart);
        if (start + extent > Start + Extent)
            extent = Start + Extent - start;
        if (extent < 0)
            extent = 0;
        const float scale = Extent > 0 ? (Frame1 - Frame0) / Extent : 0;
        Frame0 += (start - Start) * scale;
        Frame1 = Frame0 + extent * scale;
        Start = start;
        Extent = extent;
    }
};

}  // namespace

void GRendererD3D9Impl::BeginDisplay(GColor backgroundColor, const GViewport& viewport, float x0, float x1, float y0,
                                     float y1)
{
    if (!ModeSet)
        return;
    // The unclipped frame edges are kept for the background quad, which the device viewport then
    // clips.
    const float frameX0 = x0, frameX1 = x1, frameY0 = y0, frameY1 = y1;
    AlphaComposite = viewport.Flags & GViewport::View_AlphaComposite;
    DisplayWidth = std::fabs(x1 - x0);
    DisplayHeight = std::fabs(y1 - y0);

    // The render target's size.
    float targetWidth = 0, targetHeight = 0;
    Surface* target = nullptr;
    // If the render target cannot be read, its size stays 0 and ClipTo leaves an empty viewport.
    if (!Failed(pDevice->GetRenderTarget(0, &target))) {
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        targetWidth = (float)desc.Width;
        targetHeight = (float)desc.Height;
        target->Release();
    }

    // Clip the viewport to the target, then to the scissor rectangle, moving
    // the frame's edges with it: each axis the same way.
    DisplayAxis horizontal{(float)viewport.Left, (float)viewport.Width, x0, x1};
    DisplayAxis vertical{(float)viewport.Top, (float)viewport.Height, y0, y1};
    horizontal.ClipTo(targetWidth);
    vertical.ClipTo(targetHeight);
    if (viewport.Flags & GViewport::View_UseScissorRect) {
        horizontal.Narrow((float)viewport.ScissorLeft, (float)viewport.ScissorWidth);
        vertical.Narrow((float)viewport.ScissorTop, (float)viewport.ScissorHeight);
    }
    const float left = horizontal.Start, width = horizontal.Extent, top = vertical.Start, height = vertical.Extent;
    x0 = horizontal.Frame0, x1 = horizontal.Frame1, y0 = vertical.Frame0, y1 = vertical.Frame1;

    D3DVIEWPORT9 deviceViewport;
    deviceViewport.X = (DWORD)left;
    deviceViewport.Y = (DWORD)top;
    deviceViewport.Width = (DWORD)width;
    deviceViewport.Height = (DWORD)height;
    // MinZ = MaxZ = 0 puts every vertex at depth 0. The depth-buffer mask path relies on this: a
    // clear mask resets depth to 1 and its shapes write 0, and after EndSubmitMask drawing passes
    // only where depth equals 0.
    deviceViewport.MinZ = 0;
    deviceViewport.MaxZ = 0;
    pDevice->SetViewport(&deviceViewport);

    // Movie rectangle to clip space, with the half-pixel shift of the
    // device's pixel centres. An empty rectangle keeps the matrix finite.
    const float extentX = x1 - x0 != 0 ? x1 - x0 : 1.0f;
    const float extentY = y1 - y0 != 0 ? y1 - y0 : 1.0f;
    ViewMatrix.SetIdentity();
    // Maps x0..x1 to -1..1 and y0..y1 to 1..-1. Example: x0 0 and x1 1600 across 800 pixels give
    // M[0][0] = 1/800 and M[0][2] = -1 - 1/800.
    ViewMatrix.M[0][0] = 2.0f / extentX;
    ViewMatrix.M[1][1] = -2.0f / extentY;
    ViewMatrix.M[0][2] = -1.0f - ViewMatrix.M[0][0] * x0 - (width != 0 ? 1.0f / width : 0.0f);
    ViewMatrix.M[1][2] = 1.0f - ViewMatrix.M[1][1] * y0 + (height != 0 ? 1.0f / height : 0.0f);
    ViewMatrix.Prepend(UserMatrix);

    // Each pass starts with an empty blend stack, and AppliedBlendMode -1 matches no key, so
    // ApplyBlendMode writes every blend render state afresh.
    BlendModeStack.Clear();
    CurrentBlendMode = Blend_None;
    AppliedBlendMode = AppliedAlphaBlend = -1;
    SetAlphaBlendEnable(true);
    ApplyBlendMode(Blend_None);

    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    StageFilter[0] = StageFilter[1] = Sample_Linear;
    pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    for (DWORD sampler = 0; sampler < 2; ++sampler) {
        pDevice->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        pDevice->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        pDevice->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    pDevice->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, FloatBits(-0.5f));
    pDevice->SetSamplerState(0, D3DSAMP_ELEMENTINDEX, 0);
    pDevice->SetSamplerState(1, D3DSAMP_ELEMENTINDEX, 0);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    pDevice->SetRenderState(D3DRS_ZENABLE, 0);
    pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    pDevice->SetRenderState(D3DRS_FOGENABLE, 0);
    pDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    for (DWORD stage = 0; stage < 3; ++stage)
        pDevice->SetTexture(stage, nullptr);
    pDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    pDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    pDevice->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);

    if (!(VideoModeFlags & VMF_NoSceneCalls))
        pDevice->BeginScene();

    // The cached declaration, shader and pixel-slot ids are reset before the following calls, so
    // no value from a previous pass is taken as current.
    CurrentDeclaration = CurrentVertexShader = 0;
    CurrentPixelSlot = CurrentPixelPass = -1;
    IdentityCxform = CurrentPixelPlain = false;
    SetDeclarationAndShader(1, 1);
    SetPixelSlot(1, 0);

    // Buffers are recreated at pass start after SetLost or if never made. ForgetBinding makes the
    // pass's first BindVertices call SetStreamSource.
    if (Buffers.IsLost() || !Buffers.IsCreated())
        Buffers.Create(pDevice);
    Buffers.ForgetBinding();
    pDevice->SetStreamSourceFreq(0, 1);
    Buffers.BindIndices();

    // With MaskProbed false, the first BeginSubmitMask of each pass probes the depth-stencil
    // surface again.
    MaskProbed = StencilAvailable = MultiBitStencil = DepthAvailable = DrawingMask = false;
    StencilLevel = 0;

    // A background with zero alpha is not drawn, and an opaque one (alpha 255) is drawn with
    // blending off. The quad's corners are in triangle-strip order: (x0,y0), (x1,y0), (x0,y1),
    // (x1,y1).
    if (backgroundColor.GetAlpha() != 0) {
        SetPixelSlot(1, 0);
        SetSolidColor(backgroundColor);
        SetMatrix(GMatrix2D::Identity);
        UploadMatrices(CurrentMatrix);
        SetAlphaBlendEnable(backgroundColor.GetAlpha() != 255);
        const SInt16 quad[8] = {ToInt16(frameX0), ToInt16(frameY0), ToInt16(frameX1), ToInt16(frameY0),
                                ToInt16(frameX0), ToInt16(frameY1), ToInt16(frameX1), ToInt16(frameY1)};
        pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 4);
        // Memory draws leave the stream unbound.
        Buffers.ForgetBinding();
    }
}

void GRendererD3D9Impl::EndDisplay()
{
    if (pDevice) {
        // Pixel slot 0 has no program, so this clears the pixel stage before the vertex shader and
        // texture are unset.
        SetPixelSlot(0, 0);
        pDevice->SetVertexShader(nullptr);
        CurrentVertexShader = 0;
        pDevice->SetTexture(0, nullptr);
        if (!(VideoModeFlags & VMF_NoSceneCalls))
            pDevice->EndScene();
    }
    ReleaseDeferredTextures();
}

void GRendererD3D9Impl::UploadMatrices(const GMatrix2D& m)
{
    // The four rows go to c0-c3 as the vertex shaders expect. c0 and c1 carry the 2D transform,
    // with its translation in the w column, and c2-c3 pass z and w through.
    GMatrix2D combined = ViewMatrix;
    combined.Prepend(m);
    const float rows[16] = {combined.M[0][0], combined.M[0][1], 0, combined.M[0][2],
                            combined.M[1][0], combined.M[1][1], 0, combined.M[1][2],
                            0, 0, 1, 0,
                            0, 0, 0, 1};
    pDevice->SetVertexShaderConstantF(0, rows, 4);
}

void GRendererD3D9Impl::PushBlendMode(BlendType mode)
{
    // The previous mode is pushed on every call so each PopBlendMode has an entry to remove. Modes
    // up to Blend_Layer leave the current mode unchanged, so their content keeps the enclosing
    // mode.
    BlendModeStack.PushBack(CurrentBlendMode);
    if (mode > Blend_Layer && mode != CurrentBlendMode) {
        CurrentBlendMode = mode;
        if (ModeSet)
            ApplyBlendMode(CurrentBlendMode);
    }
}

void GRendererD3D9Impl::PopBlendMode()
{
    if (BlendModeStack.IsEmpty())
        return;
    // Restores the nearest mode above Blend_Layer, scanning from the top. Example: Push(Multiply)
    // then Push(Normal) leaves [None, Multiply] with Multiply current. The first pop finds
    // Multiply and changes nothing; the second finds only None and restores it.
    int found = Blend_None;
    for (UPInt i = BlendModeStack.GetSize(); i-- > 0;) {
        if (BlendModeStack[i] > Blend_Layer) {
            found = BlendModeStack[i];
            break;
        }
    }
    BlendModeStack.PopBack();
    if (found != CurrentBlendMode) {
        CurrentBlendMode = found;
        if (ModeSet)
            ApplyBlendMode(CurrentBlendMode);
    }
}

void GRendererD3D9Impl::ApplyBlendMode(int mode)
{
    if (mode < 0 || mode >= Blend_Count)
        mode = Blend_None;
    // The colour write mask of composing passes depends on the mask state too.
    const int key = mode | (DrawingMask ? 0x100 : 0);
    if (key == AppliedBlendMode)
        return;
    AppliedBlendMode = key;
    const GD3D9States::BlendSetting& blend = GD3D9States::Blend(mode);
    // Chooses one of four paths by device ability and pass. Separate alpha blending while
    // composing gives colour and alpha their own factors; without composing, separate alpha
    // blending is turned off. Composing without separate blending uses the composite colour
    // factors for all channels and, unless a mask is being drawn, blocks alpha writes for add (0x7
    // is red, green and blue).
    if (SeparateAlphaBlend && AlphaComposite) {
        pDevice->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
        pDevice->SetRenderState(D3DRS_BLENDOP, blend.CompositeOp);
        pDevice->SetRenderState(D3DRS_BLENDOPALPHA, blend.CompositeOp);
        pDevice->SetRenderState(D3DRS_SRCBLEND, blend.CompositeSource);
        pDevice->SetRenderState(D3DRS_DESTBLEND, blend.CompositeDestination);
        pDevice->SetRenderState(D3DRS_SRCBLENDALPHA, blend.CompositeSourceAlpha);
        pDevice->SetRenderState(D3DRS_DESTBLENDALPHA, blend.CompositeDestinationAlpha);
    } else if (SeparateAlphaBlend) {
        pDevice->SetRenderState(D3DRS_BLENDOP, blend.Op);
        pDevice->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
        pDevice->SetRenderState(D3DRS_SRCBLEND, blend.Source);
        pDevice->SetRenderState(D3DRS_DESTBLEND, blend.Destination);
    } else if (AlphaComposite) {
        pDevice->SetRenderState(D3DRS_BLENDOP, blend.CompositeOp);
        pDevice->SetRenderState(D3DRS_SRCBLEND, blend.CompositeSource);
        pDevice->SetRenderState(D3DRS_DESTBLEND, blend.CompositeDestination);
        if (!DrawingMask)
            pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, mode == Blend_Add ? 0x7 : 0xF);
    } else {
        pDevice->SetRenderState(D3DRS_BLENDOP, blend.Op);
        pDevice->SetRenderState(D3DRS_SRCBLEND, blend.Source);
        pDevice->SetRenderState(D3DRS_DESTBLEND, blend.Destination);
    }
}

void GRendererD3D9Impl::ProbeDepthStencil()
{
    MaskProbed = true;
    StencilAvailable = MultiBitStencil = DepthAvailable = false;
    Surface* surface = nullptr;
    // Without a depth-stencil surface, neither stencil nor depth is used, and mask calls only
    // change the colour mask state and the count.
    if (Failed(pDevice->GetDepthStencilSurface(&surface)) || !surface)
        return;
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    surface->Release();
    DepthAvailable = true;
    // Any surface counts as depth. D15S1 has a single stencil bit, enough for clear masks but not
    // for nesting, while the three listed 24-bit-depth formats have several.
    switch (desc.Format) {
    case D3DFMT_D15S1: StencilAvailable = true; break;
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D24FS8: StencilAvailable = MultiBitStencil = true; break;
    default: break;
    }
}

void GRendererD3D9Impl::BeginSubmitMask(SubmitMaskMode mode)
{
    if (!ModeSet)
        return;
    DrawingMask = true;
    if (!MaskProbed)
        ProbeDepthStencil();
    // Nesting needs several stencil bits and a StencilIncrement other than REPLACE; otherwise a
    // non-clear mask leaves the stencil as it is.
    const bool nesting = MultiBitStencil && StencilIncrement != D3DSTENCILOP_REPLACE;
    if (StencilAvailable) {
        pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        pDevice->SetRenderState(D3DRS_STENCILENABLE, 1);
        pDevice->SetRenderState(D3DRS_STENCILMASK, 0xFF);
        pDevice->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        pDevice->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        // A clear mask zeroes the stencil and its shapes write 1, at level 1. An increment mask at
        // level 1 applies StencilIncrement only where the stencil equals 1 and raises the level to
        // 2 for the EQUAL test that EndSubmitMask sets.
        if (mode == Mask_Clear) {
            pDevice->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
            pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
            pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
            pDevice->SetRenderState(D3DRS_STENCILREF, 1);
            StencilLevel = 1;
        } else if (nesting) {
            pDevice->SetRenderState(D3DRS_STENCILREF, StencilLevel);
            pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
            if (mode == Mask_Increment) {
                pDevice->SetRenderState(D3DRS_STENCILPASS, StencilIncrement);
                ++StencilLevel;
            } else {
                pDevice->SetRenderState(D3DRS_STENCILPASS, StencilDecrement);
                --StencilLevel;
            }
        } else {
            pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        }
    } else if (DepthAvailable) {
        // On the depth path, a clear mask resets depth to 1.0 and lets its shapes write depth 0
        // (ALWAYS) with only alpha writable; other mask modes write nothing.
        if (mode == Mask_Clear) {
            pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0x8);
            pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
            pDevice->SetRenderState(D3DRS_ZENABLE, 1);
            pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        } else {
            pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
            pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
            pDevice->SetRenderState(D3DRS_ZENABLE, 0);
        }
    }
    ++RenderStats.Masks;
}

void GRendererD3D9Impl::EndSubmitMask()
{
    if (!ModeSet)
        return;
    DrawingMask = false;
    // Content after the mask draws where the stencil equals the current level, or on the depth
    // path where depth equals the 0 the mask wrote.
    pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    if (StencilAvailable) {
        pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        pDevice->SetRenderState(D3DRS_STENCILREF, StencilLevel);
        pDevice->SetRenderState(D3DRS_STENCILMASK, 0xFF);
    } else if (DepthAvailable) {
        pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        pDevice->SetRenderState(D3DRS_ZENABLE, 1);
        pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    }
    // Composing passes chose their colour mask with the mask in mind.
    AppliedBlendMode = -1;
}

void GRendererD3D9Impl::DisableMask()
{
    if (!ModeSet)
        return;
    pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    if (StencilAvailable) {
        StencilLevel = 0;
        pDevice->SetRenderState(D3DRS_STENCILENABLE, 0);
    } else if (DepthAvailable) {
        pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        pDevice->SetRenderState(D3DRS_ZENABLE, 0);
        pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }
    // Makes the next ApplyBlendMode rewrite its states, including a composing pass's colour mask,
    // over the 0xF set here.
    AppliedBlendMode = -1;
}
