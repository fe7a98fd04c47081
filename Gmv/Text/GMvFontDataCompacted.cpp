/*
 * Answers the GMvFont queries over a compacted font block and fills that block from two kinds of
 * tags. Glyph outlines are decoded on request through ShapeBuilder into a new shape. Metric
 * queries read values in the block's nominal units and multiply them by Scale(), falling back to
 * fixed values when the nominal size is 0 or the index is out of range.
 * GMvFontDataCompactedGmv::Read copies a tag body into Data as it stands.
 * GMvFontDataCompactedSwf::Read feeds a DefineFont2/3 tag's outlines, codes and layout into a
 * GMvFontCompactor that writes Data. Both end by giving Font a reader over Data and reading its
 * header at offset 0.
 */
#include "Gmv/Text/GMvFontDataCompacted.h"

#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Text/GMvFontParams.h"
#include "Gmv/Text/GMvFontTagReader.h"
#include "Gmv/Shapes/GMvPathData.h"
#include "Gmv/Shapes/GMvShape.h"

// ---- answers ------------------------------------------------------------------------------

void GMvCompactedFontBase::SetTextureGlyphData(GMvTextureGlyphData* data)
{
    pTextureGlyphData = data;
}

int GMvCompactedFontBase::GetGlyphIndex(UInt16 code) const
{
    // A nominal size of 0 answers -1 (no glyph) without consulting the reader.
    return IsUsable() ? Font.GetGlyphIndex(code) : -1;
}

namespace {

// Packs a decoded outline into a glyph shape: one path a contour, fill 1 on
// its first side, coordinates scaled from nominal units in integers.
class ShapeBuilder : public GMvCompactedFont::OutlineSink
{
public:
    // Nominal is widened to 64 bits so that the multiply in Scale cannot overflow 32 bits.
    ShapeBuilder(GMvShapeNoStyles* shape, UInt32 nominal) : pShape(shape), Nominal((SInt64)nominal) {}
    void MoveTo(SInt32 x, SInt32 y) override
    {
        // Each contour starts from an empty packer, so one contour's edges never carry into the
        // next path.
        Packer.Reset();
        Packer.SetFill0(1);
        Packer.SetFill1(0);
        Packer.SetMoveTo(Scale(x), Scale(y));
    }
    void LineTo(SInt32 x, SInt32 y) override { Packer.LineToAbs(Scale(x), Scale(y)); }
    void QuadTo(SInt32 cx, SInt32 cy, SInt32 ax, SInt32 ay) override
    {
        Packer.CurveToAbs(Scale(cx), Scale(cy), Scale(ax), Scale(ay));
    }
    void EndContour() override
    {
        // A contour that has a MoveTo but no edges is dropped rather than packed as an empty path.
        if (!Packer.GetEdgeCount())
            return;
        Packer.ClosePath();
        Packer.PackPath(pShape->GetAllocator(), pShape->GetPathData());
        // Lets GetGlyphShape discard a glyph whose contours all came out empty.
        HasEdges = true;
    }
    bool HasEdges = false;

private:
    // Truncates toward zero. For example, nominal 2048 and v = 1000 give 1000*1024/2048 = 500.
    // Nominal must not be 0; GetGlyphShape only builds after ValidIndex has checked this.
    SInt32 Scale(SInt32 v) const { return (SInt32)((SInt64)v * 1024 / Nominal); }
    GMvShapeNoStyles* pShape;
    SInt64 Nominal;
    GMvPathPacker Packer;
};

} // namespace

// The glyph size argument is ignored, because outlines are always built at 1024 units per em.
GMvShapeBase* GMvCompactedFontBase::GetGlyphShape(int glyphIndex, unsigned)
{
    if (!ValidIndex(glyphIndex))
        return nullptr;
    GMvShapeNoStyles* shape = new GMvShapeNoStyles(242);
    ShapeBuilder builder(shape, Font.GetNominalSize());
    Font.DecodeGlyph((unsigned)glyphIndex, &builder);
    // A glyph with no packed path, such as a space, yields nullptr rather than an empty shape.
    if (!builder.HasEdges) {
        shape->Release();
        return nullptr;
    }
    GRectF b = shape->ComputeBound();
    // Bounds are stored and marked valid only when they are not inverted; otherwise
    // Flag_ValidBounds stays unset.
    if (b.Left <= b.Right && b.Top <= b.Bottom) {
        shape->SetShapeBounds(b);
        shape->SetFlag(GMvShapeBase::Flag_ValidBounds, true);
    }
    return shape;
}

float GMvCompactedFontBase::GetAdvance(int glyphIndex) const
{
    if (!ValidIndex(glyphIndex))
        return 512;
    // For example, an advance of 1229 in a 2048-unit font gives 1229 * 0.5 = 614.5.
    return (float)Font.GetAdvance((unsigned)glyphIndex) * Scale();
}

float GMvCompactedFontBase::GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const
{
    if (!IsUsable())
        return 0;
    // Codes above 0xFFFF are truncated to 16 bits before the pair search.
    return (float)Font.GetKerningAdjustment((UInt16)lastCode, (UInt16)thisCode) * Scale();
}

float GMvCompactedFontBase::GetGlyphWidth(int glyphIndex) const
{
    SInt32 x0, y0, x1, y1;
    if (!ValidIndex(glyphIndex) || !Font.GetGlyphBounds((unsigned)glyphIndex, &x0, &y0, &x1, &y1))
        return 512;
    // A box with area gives the ink width. An empty box, as for a space, falls back to the
    // advance.
    if (x0 < x1 && y0 < y1)
        return (float)(x1 - x0) * Scale();
    return GetAdvance(glyphIndex);
}

float GMvCompactedFontBase::GetGlyphHeight(int glyphIndex) const
{
    SInt32 x0, y0, x1, y1;
    if (!ValidIndex(glyphIndex) || !Font.GetGlyphBounds((unsigned)glyphIndex, &x0, &y0, &x1, &y1))
        return 1024;
    // A glyph whose box is empty has height 0.
    return (x0 < x1 && y0 < y1) ? (float)(y1 - y0) * Scale() : 0;
}

GRectF& GMvCompactedFontBase::GetGlyphBounds(int glyphIndex, GRectF* r) const
{
    SInt32 x0, y0, x1, y1;
    if (!ValidIndex(glyphIndex) || !Font.GetGlyphBounds((unsigned)glyphIndex, &x0, &y0, &x1, &y1)) {
        *r = GRectF(0, 0, 512, 1024);
        return *r;
    }
    const float s = Scale();
    // An empty box becomes a zero-height rectangle as wide as the advance.
    if (x0 < x1 && y0 < y1)
        *r = GRectF(x0 * s, y0 * s, x1 * s, y1 * s);
    else
        *r = GRectF(0, 0, (float)Font.GetAdvance((unsigned)glyphIndex) * s, 0);
    return *r;
}

// ---- DefineCompactedFont ------------------------------------------------------------------

void GMvFontDataCompactedGmv::Read(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    p->LogParse("reading DefineCompactedFont:\n");
    // The body is TagLength less 2 bytes; a length of 2 or less reads nothing.
    UInt32 left = info.TagLength > 2 ? (UInt32)info.TagLength - 2 : 0;
    while (left > 0) {
        // Reads in pieces of at most 4096 bytes. If Resize fails, the loop stops and keeps
        // whatever was read.
        UInt32 piece = left < 4096 ? left : 4096;
        UPInt at = Data.GetSize();
        if (!Data.Resize(at + piece))
            break;
        UInt32 got = (UInt32)in->ReadToBuffer(Data.GetDataPtr() + at, piece);
        // A short read trims Data to the bytes actually received, so the reader never sees unread
        // bytes.
        if (got < piece) {
            Data.Resize(at + got);
            p->LogError("Could not read tag DefineCompactedFont. Broken gmv file.\n");
            break;
        }
        left -= piece;
    }
    Font.SetBlock(GMvCompactFont::Reader::Over(Data));
    Font.ReadHeader(0);
    // A cut block is logged but still used.
    if (Font.IsTruncated())
        p->LogError("Error: DefineCompactedFont \"%s\": the font block is cut; what it holds is used\n",
                    Font.GetName());
    // Guards the divide. For example, nominal 2048 and ascent 1900 give 950.
    if (Font.GetNominalSize() != 0) {
        const float s = 1024.0f / (float)Font.GetNominalSize();
        Ascent = Font.GetAscent() * s;
        Descent = Font.GetDescent() * s;
        Leading = Font.GetLeading() * s;
        p->LogParse("read font \"%s\"\n", Font.GetName());
        // Flags are taken only from a block with a valid nominal size.
        Flags = Font.GetFlags();
    } else {
        p->LogError("Invalid nominal size for DefineCompactedFont, font %s. Broken gmv file.\n", Font.GetName());
        Ascent = 960;
        Descent = 64;
        Leading = 0;
    }
}

// ---- DefineFont2/3 compacted while loading --------------------------------------------------

namespace {

// Hands the layout to the compactor in its nominal units.
class CompactorLayout : public GMvFontLayoutSink
{
public:
    CompactorLayout(GMvFontCompactor* c, UInt32 nominal, float scale, float* metrics)
        : pCompactor(c), Nominal((SInt32)nominal), Scale(scale), pMetrics(metrics) {}
    void OnMetrics(SInt32 a, SInt32 d, SInt32 l) override
    {
        // The caller receives the metrics in 1024 units, while the compactor receives them
        // truncated to integers and converted back into nominal units. For example, nominal 256
        // and ascent 960 give 256*960/1024 = 240.
        pMetrics[0] = a * Scale;
        pMetrics[1] = d * Scale;
        pMetrics[2] = l * Scale;
        pCompactor->SetFontMetrics(Nominal * (SInt32)pMetrics[0] / 1024, Nominal * (SInt32)pMetrics[1] / 1024,
                                   Nominal * (SInt32)pMetrics[2] / 1024);
    }
    void OnAdvance(unsigned glyph, UInt32 advance) override
    {
        // The advance is scaled to 1024 units and truncated, then converted into nominal units.
        pCompactor->SetGlyphAdvance(glyph, Nominal * (SInt32)((float)advance * Scale) / 1024);
    }
    void OnKerning(UInt16 c1, UInt16 c2, SInt32 adj) override
    {
        pCompactor->AddKerningPair(c1, c2, (SInt32)(adj * Scale) * Nominal / 1024);
    }

private:
    GMvFontCompactor* pCompactor;
    SInt32 Nominal;
    float Scale;
    float* pMetrics;
};

} // namespace

void GMvFontDataCompactedSwf::Read(GMvLoadProcess* p, const GMvTagInfo& info)
{
    // Any other tag leaves the object untouched.
    if (info.TagType != GMvTag_DefineFont2 && info.TagType != GMvTag_DefineFont3)
        return;
    auto* params = static_cast<GMvFontCompactorParams*>(p->GetLoadStates()->GetBindStates()->GetFontCompactorParams());
    // Without compactor parameters, or with a zero size, the nominal size is 256 and contours are
    // merged.
    const UInt32 nominal = params && params->NominalSize ? params->NominalSize : 256;
    const bool merge = params ? params->MergeContours : true;
    GMvStream* in = p->GetStream();
    GMvFontCompactor compactor(&Data);
    GMvDefineFont2Header h;
    h.Read(p, info);
    Flags = h.FontFlags();
    TagGlyphCount = h.Count;
    compactor.StartFont(h.Name.ToCStr(), Flags, nominal);
    if (!h.Failed) {
        // On inconsistent spans the function returns before EndFont and SetBlock, so Font gets no
        // block from this tag.
        if (!h.SpansAreConsistent(p))
            return;  // no compacted font
        // Each outline is read into a passing shape and handed over path by
        // path in nominal units.
        GMvPathAllocator scratch;
        const int shapeTagType = h.Font3 ? GMvTag_DefineFont3 : 22;
        struct Feed
        {
            GMvFontCompactor* c;
            SInt64 n;
            // Converts 1024-unit coordinates to nominal units through double. For example, v = 512
            // with n = 256 gives 128.
            SInt32 Nominal(float v) const { return (SInt32)(SInt64)(n * (double)v / 1024); }
            void NewLayer() {}
            bool BeginPath(UInt32, UInt32, UInt32, float x, float y)
            {
                c->MoveTo(Nominal(x), Nominal(y));
                return true;
            }
            void Edge(const GMvPathEdge& e)
            {
                if (e.Curve)
                    c->QuadTo(Nominal(e.Cx), Nominal(e.Cy), Nominal(e.Ax), Nominal(e.Ay));
                else
                    c->LineTo(Nominal(e.Ax), Nominal(e.Ay));
            }
            void EndPath() {}
        } feed = {&compactor, (SInt64)nominal};
        for (unsigned i = 0; i < h.Count; ++i) {
            // Each glyph is read from its own start offset, so whatever lies between outlines is
            // skipped.
            in->SetPosition(h.GlyphStart(i));
            GMvConstShapeNoStyles glyph;
            glyph.Read(p, shapeTagType, h.GlyphLength(i), false, &scratch);
            compactor.StartGlyph();
            glyph.Walk(feed, false);
            compactor.EndGlyph(merge);
            // Scratch path memory is freed after every glyph so that it does not grow over the
            // loop.
            scratch.Clear();
        }
        // After the last outline the stream must sit exactly at the code table; otherwise no
        // compacted font is built.
        if (in->GetPosition() != h.Table + (int)h.CodeTableOffset)
            return;  // no compacted font
        in->SetPosition(h.Table + (int)h.CodeTableOffset);
    } else {
        // For a failed header, the code table must start inside the tag or nothing is built.
        if ((SInt64)h.Table + h.CodeTableOffset >= h.TagEnd)
            return;
        in->SetPosition(h.Table + (int)h.CodeTableOffset);
        Flags |= FF_GlyphShapesStripped;
    }
    // The tag's count: a stripped font started no glyph, yet its code table
    // must be read past to reach the layout (the compactor drops the codes).
    GMv_ReadFontCodes(in, h.Count, h.WideCodes != 0, h.Name.ToCStr(),
                      [&](unsigned i, UInt16 code) { compactor.SetGlyphCode(i, code); });
    // Without a layout, Ascent, Descent and Leading keep their earlier values.
    if (h.HasLayout) {
        float metrics[3] = {0, 0, 0};
        CompactorLayout sink(&compactor, nominal, h.LayoutScale(), metrics);
        GMv_ReadFontLayout(p, h, &sink);
        Ascent = metrics[0];
        Descent = metrics[1];
        Leading = metrics[2];
    }
    compactor.EndFont();
    // Font reads Data only after EndFont has finished writing it.
    Font.SetBlock(GMvCompactFont::Reader::Over(Data));
    Font.ReadHeader(0);
}
