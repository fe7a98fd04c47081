// Fill styles at display time: their textures and texture matrices.
#include "Gmv/Shapes/GMvFillStyle.h"

#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvResourceLib.h"

// Each resource found comes back with a reference for the caller; one that is not an image is
// released and null is returned. A gradient's image, once made, is stored in the mutable handle so
// that later calls take the pointer branch.
GMvImageResource* GMvFillStyle::GetImage(GMvDisplayContext* context) const
{
    GMvResource* res = nullptr;
    if (Image.IsIndex()) {
        if (!context->pResourceBinding)
            return nullptr;
        GMvResourceBindData pair;
        context->pResourceBinding->GetResourceData(&pair, Image.GetBindIndex());
        res = pair.pResource;
    } else if (Image.GetResourcePtr()) {
        res = Image.GetResourcePtr();
        // AddRef gives the caller a reference of its own.
        res->AddRef();
    } else if (IsGradient() && pGradient && context->pResourceLib) {
        res = GMv_GetGradientImage(pGradient, context->pResourceLib->GetWeakLib(),
                                   static_cast<const GMvGradientParams*>(context->pGradientState),
                                   context->pImageCreator, context->pRenderConfig, context->pLog);
        if (res)
            Image = GMvResourceHandle(res);
    }
    if (res && (res->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) != GMvResource::RT_Image) {
        res->Release();
        res = nullptr;
    }
    return static_cast<GMvImageResource*>(res);
}

bool GMvFillStyle::GetTextureInfo(GRenderer::FillTexture* out, GMvDisplayContext* context, float scale,
                                  const GMatrix2D* region) const
{
    // Solid fills have no texture, and a null context gives none either.
    if (IsSolid() || !context)
        return false;
    GRenderer* renderer = context->GetRenderer();
    GPtr<GMvImageResource> image = GPtr<GMvImageResource>::Adopt(GetImage(context));
    if (!renderer || !image || !image->GetImageInfo())
        return false;
    GTexture* texture = image->GetImageInfo()->GetTexture(renderer);
    if (!texture)
        return false;
    out->pTexture = texture;

    GMatrix2D texels;
    if (IsGradient()) {
        out->WrapMode = GRenderer::Wrap_Clamp;
        out->SampleMode = GRenderer::Sample_Linear;
        if (Type == Fill_LinearGradient) {
            // The gradient square, -16384 to 16384, onto the 256 texels.
            texels = GMatrix2D(1.0f / 128, 0, 128, 0, 1.0f / 128, 0);
        } else {
            int n = int(image->GetImageInfo()->GetWidth());
            // For a 64-wide image f is 32768 / 62 = 528, so the gradient radius 16384 spans about
            // 31 texels from the centre 32, which is the radius r that CreateGradientImage uses.
            int f = n > 2 ? 32768 / (n - 2) : 32768;
            texels = GMatrix2D(1.0f / float(f), 0, float(n / 2), 0, 1.0f / float(f), float(n / 2));
        }
    } else {
        // Tiled types repeat and the others clamp, while the Nearest types sample by point:
        // Fill_ClippedBitmapNearest clamps and point-samples.
        bool repeat = Type == Fill_TiledBitmap || Type == Fill_TiledBitmapNearest;
        bool smooth = Type == Fill_TiledBitmap || Type == Fill_ClippedBitmap;
        out->WrapMode = repeat ? GRenderer::Wrap_Repeat : GRenderer::Wrap_Clamp;
        out->SampleMode = smooth ? GRenderer::Sample_Linear : GRenderer::Sample_Point;
    }
    // The region is appended before inversion so that it is inverted together with the fill
    // matrix; the result maps mesh coordinates through the scaling, that inverse and the texel
    // matrix, in the order of the Append calls.
    GMatrix2D fill = Matrix;
    if (region)
        fill.Append(*region);
    GMatrix2D m = GMatrix2D::Scaling(scale, scale);
    m.Append(fill.GetInverse());
    m.Append(texels);
    out->TextureMatrix = m;
    return true;
}

bool GMvFillStyle::Apply(GMvDisplayContext* context, float scale, const GMatrix2D* region) const
{
    // With no renderer the result is false and nothing is set.
    GRenderer* renderer = context ? context->GetRenderer() : nullptr;
    if (!renderer)
        return false;
    if (IsSolid()) {
        renderer->FillStyleColor(Color);
        return true;
    }
    GRenderer::FillTexture info;
    if (!GetTextureInfo(&info, context, scale, region))
        return false;
    renderer->FillStyleBitmap(&info);
    return true;
}
