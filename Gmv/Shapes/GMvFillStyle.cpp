/*
 * Fill and line styles as values: copying a fill shares its gradient data through GPtr and copies
 * its image handle, while a line deep-copies the complex fill it owns and creates a solid one on
 * demand. The fill setters keep the data consistent with the type: SetType drops gradient data,
 * the image and gradient setters turn their matrices into twips, and SetLerp builds one morph
 * frame from two fills.
 */
#include "Gmv/Shapes/GMvFillStyle.h"

GMvFillStyle& GMvFillStyle::operator=(const GMvFillStyle& other)
{
    Type = other.Type;
    Flags = other.Flags;
    Color = other.Color;
    pGradient = other.pGradient;
    Image = other.Image;
    Matrix = other.Matrix;
    return *this;
}

void GMvFillStyle::SetColor(GColor c)
{
    Color = c;
}

void GMvFillStyle::SetType(UByte type)
{
    // Tests the current type, not the new one, so a gradient-to-gradient change also drops the
    // data; the image handle is kept.
    if (IsGradient())
        pGradient = nullptr;
    Type = type;
}

void GMvFillStyle::SetImageFill(UByte type, GMvResource* image, const GMatrix2D& m)
{
    SetType(type);
    Flags = Flag_NeedsBlend;
    Matrix = m;
    // Every entry is scaled, the scale entries as well as the translation: a translation of 3
    // becomes 60 and a scale of 1 becomes 20.
    for (auto& row : Matrix.M)
        for (float& v : row)
            v *= 20.0f;
    Image = GMvResourceHandle(image);
}

void GMvFillStyle::SetGradientFill(UByte type, GMvGradientData* data, const GMatrix2D& m)
{
    // When the same data is already held, SetType would release that reference before it is taken
    // again, so the type is left as it is.
    if (!(IsGradient() && pGradient.GetPtr() == data)) {
        SetType(type);
        pGradient = data;
    }
    Matrix = m;
    Matrix.M[0][2] *= 20.0f;
    Matrix.M[1][2] *= 20.0f;
}

void GMvFillStyle::SetLerp(const GMvFillStyle& a, const GMvFillStyle& b, float t)
{
    SetType(a.Type);
    Flags = a.Flags;
    if (a.IsGradient()) {
        const GMvGradientData* ga = a.pGradient;
        const GMvGradientData* gb = b.pGradient;
        if (ga) {
            GPtr<GMvGradientData> g = GPtr<GMvGradientData>::Adopt(
                new GMvGradientData(ga->GetType(), ga->GetRecordCount(), ga->IsLinearRGB()));
            unsigned n = g->GetRecordCount();
            for (unsigned i = 0; i < n; ++i) {
                const GMvGradientRecord& ra = ga->GetRecord(i);
                const GMvGradientRecord& rb = (gb && i < gb->GetRecordCount()) ? gb->GetRecord(i) : ra;
                // Rounded by adding 0.5: ratios 0 and 100 at t 0.257 give 26.2, stored as 26.
                g->GetRecord(i).Ratio = UByte(float(ra.Ratio) + t * (float(rb.Ratio) - float(ra.Ratio)) + 0.5f);
                g->GetRecord(i).Color = GColor::Blend(ra.Color, rb.Color, t);
            }
            float fb = gb ? gb->GetFocalRatio() : ga->GetFocalRatio();
            g->SetFocalRatio(ga->GetFocalRatio() + t * (fb - ga->GetFocalRatio()));
            pGradient = g;
        } else {
            pGradient = nullptr;
        }
        // The image is found again for the new data.
        Image = GMvResourceHandle();
    } else if (a.IsBitmap()) {
        Image = a.Image;
    } else {
        Color = GColor::Blend(a.Color, b.Color, t);
    }
    Matrix.SetLerp(a.Matrix, b.Matrix, t);
}

GMvLineStyle& GMvLineStyle::operator=(const GMvLineStyle& other)
{
    // Needed because pComplexFill is deleted before the other line's fill is copied.
    if (this == &other)
        return *this;
    Width = other.Width;
    Color = other.Color;
    Flags = other.Flags;
    MiterLimit = other.MiterLimit;
    delete pComplexFill;
    pComplexFill = other.pComplexFill ? new GMvFillStyle(*other.pComplexFill) : nullptr;
    return *this;
}

GMvLineStyle::~GMvLineStyle()
{
    delete pComplexFill;
}

GMvFillStyle* GMvLineStyle::GetComplexFill()
{
    if (!pComplexFill)
        pComplexFill = new GMvFillStyle();
    return pComplexFill;
}

void GMvLineStyle::SetComplexFill(const GMvFillStyle& fill)
{
    // The copy is made before the old fill is deleted, so passing this line's own complex fill
    // still works.
    GMvFillStyle* copy = new GMvFillStyle(fill);
    delete pComplexFill;
    pComplexFill = copy;
}
