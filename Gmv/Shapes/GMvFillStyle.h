// GMvFillStyle and GMvLineStyle: the style records of shapes, read from
// DefineShape and DefineMorphShape bodies or built by the drawing context.
//
// A fill is a solid colour, a gradient (linear, radial, radial with a focal
// point) or a bitmap; it owns one reference to its gradient data and, when
// its image handle holds a pointer, one to the image resource. A line has a
// width in twips, a colour, join, cap and scaling flags, a miter limit and
// optionally a fill of its own (the complex fill).
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GNewOverrideBase.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GRenderer.h"
#include "Gmv/Loader/GMvResource.h"
#include "Gmv/Shapes/GMvGradientData.h"

class GMvLoadProcess;
class GMvDisplayContext;
class GMvImageResource;

class GMvFillStyle : public GNewOverrideBase
{
public:
    enum FillType
    {
        Fill_Solid = 0x00,
        Fill_LinearGradient = 0x10,
        Fill_RadialGradient = 0x12,
        Fill_FocalGradient = 0x13,
        Fill_TiledBitmap = 0x40,
        Fill_ClippedBitmap = 0x41,
        Fill_TiledBitmapNearest = 0x42,
        Fill_ClippedBitmapNearest = 0x43,
        FillBit_Gradient = 0x10,
        FillBit_Bitmap = 0x40,
    };
    enum FillFlags { Flag_LinearRGB = 1, Flag_NeedsBlend = 2 };

    GMvFillStyle() = default;
    GMvFillStyle(const GMvFillStyle& other) { *this = other; }
    GMvFillStyle& operator=(const GMvFillStyle& other);

    UByte GetType() const { return Type; }
    UByte GetFlags() const { return Flags; }
    bool IsSolid() const { return Type == Fill_Solid; }
    bool IsGradient() const { return (Type & FillBit_Gradient) != 0; }
    bool IsBitmap() const { return (Type & FillBit_Bitmap) != 0; }
    GColor GetColor() const { return Color; }
    void SetColor(GColor c);
    GMvGradientData* GetGradientData() const { return IsGradient() ? pGradient.GetPtr() : nullptr; }
    const GMvResourceHandle& GetImageHandle() const { return Image; }
    void SetImageHandle(const GMvResourceHandle& h) { Image = h; }
    const GMatrix2D& GetMatrix() const { return Matrix; }
    void SetMatrix(const GMatrix2D& m) { Matrix = m; }

    // Drops the gradient data when leaving a gradient type.
    void SetType(UByte type);
    // A bitmap fill; the matrix is in image pixels and becomes twips.
    void SetImageFill(UByte type, GMvResource* image, const GMatrix2D& m);
    // A gradient fill; the matrix's translation is in pixels and becomes twips.
    void SetGradientFill(UByte type, GMvGradientData* data, const GMatrix2D& m);

    // One FILLSTYLE record of a shape tag.
    void Read(GMvLoadProcess* p, int tagType);
    // The fill of a morph at ratio t between two fills of the same type.
    void SetLerp(const GMvFillStyle& a, const GMvFillStyle& b, float t);

    // The texture of a gradient or bitmap fill for the context's renderer,
    // with the matrix from mesh coordinates (shape units times scale) to its
    // texels; region, when given, follows the fill matrix. False for solid
    // fills and for images that cannot be found or made.
    bool GetTextureInfo(GRenderer::FillTexture* out, GMvDisplayContext* context, float scale,
                        const GMatrix2D* region) const;
    // Sets the renderer's fill to this style; false, with the renderer's
    // fill left alone, for a gradient or bitmap without a texture: what it
    // fills is then not drawn.
    bool Apply(GMvDisplayContext* context, float scale, const GMatrix2D* region) const;

private:
    // The image of the fill (a new reference), found through the handle, the
    // context's binding or, for gradients, the gradient library.
    GMvImageResource* GetImage(GMvDisplayContext* context) const;

    UByte Type = Fill_Solid;
    UByte Flags = Flag_NeedsBlend;
    GColor Color = GColor(0);
    GPtr<GMvGradientData> pGradient;
    // A gradient's image is found on first display and kept.
    mutable GMvResourceHandle Image;
    GMatrix2D Matrix;
};

class GMvLineStyle : public GNewOverrideBase
{
public:
    enum LineFlags
    {
        Line_PixelHinting = 0x0001,
        Line_NoVScale = 0x0002,
        Line_NoHScale = 0x0004,
        Line_HasFill = 0x0008,
        Line_JoinMask = 0x0030,
        Line_JoinRound = 0x0000,
        Line_JoinBevel = 0x0010,
        Line_JoinMiter = 0x0020,
        Line_StartCapMask = 0x00C0,
        Line_EndCapMask = 0x0300,
        Line_CapRound = 0,
        Line_CapNone = 1,
        Line_CapSquare = 2,
        Line_NoClose = 0x0400,
        Line_ScaleMask = Line_NoVScale | Line_NoHScale,
    };

    GMvLineStyle() = default;
    GMvLineStyle(const GMvLineStyle& other) { *this = other; }
    GMvLineStyle& operator=(const GMvLineStyle& other);
    virtual ~GMvLineStyle();

    UInt16 GetWidth() const { return Width; }
    void SetWidth(UInt16 w) { Width = w; }
    GColor GetColor() const { return Color; }
    void SetColor(GColor c) { Color = c; }
    UInt16 GetFlags() const { return Flags; }
    void SetFlags(UInt16 f) { Flags = f; }
    float GetMiterLimit() const { return MiterLimit; }
    void SetMiterLimit(float m) { MiterLimit = m; }
    unsigned GetJoin() const { return Flags & Line_JoinMask; }
    unsigned GetStartCap() const { return (Flags & Line_StartCapMask) >> 6; }
    unsigned GetEndCap() const { return (Flags & Line_EndCapMask) >> 8; }

    bool HasComplexFill() const { return pComplexFill != nullptr; }
    const GMvFillStyle* GetComplexFillIfAny() const { return pComplexFill; }
    // The complex fill, created (solid) when there is none.
    GMvFillStyle* GetComplexFill();
    void SetComplexFill(const GMvFillStyle& fill);

    // One LINESTYLE (or LINESTYLE2) record of a shape tag.
    void Read(GMvLoadProcess* p, int tagType);

private:
    UInt16 Width = 0;
    GColor Color = GColor(0);
    GMvFillStyle* pComplexFill = nullptr;  // owned
    UInt16 Flags = 0;
    float MiterLimit = 1.0f;
};

typedef garray<GMvFillStyle> GMvFillStyleArray;
typedef garray<GMvLineStyle> GMvLineStyleArray;

// Read a count and that many styles into the array (or log an error when the
// shape has no array). Both return the stream position after the count.
int GMv_ReadFillStyles(GMvLoadProcess* p, GMvFillStyleArray* fills, int tagType);
int GMv_ReadLineStyles(GMvLineStyleArray* lines, GMvLoadProcess* p, int tagType);
