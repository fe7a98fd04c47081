// Reading fill and line styles, and their arrays, from shape tag bodies.
#include "Gmv/Shapes/GMvFillStyle.h"

#include "Gmv/Loader/GMvCharacterDef.h"
#include "Gmv/Loader/GMvLoadProcess.h"

namespace {

// RGBA from DefineShape3 on (and in the morph tags), RGB before.
GColor ReadStyleColor(GMvStream* in, int tagType)
{
    GColor c;
    if (tagType > 22)
        in->ReadRgba(&c);
    else
        in->ReadRgb(&c);
    return c;
}

// A corrupt count cannot make more styles than there are bytes to read them
// from (every style takes at least one).
unsigned LimitCount(GMvStream* in, unsigned count)
{
    // The bytes left come from the open tag, or else from the stream's end limit (zero once past
    // it); with neither, the count is returned unchanged. Example: a count of 300 with 40 bytes
    // left gives 40.
    unsigned left;
    if (in->GetOpenTagCount())
        left = in->GetTagBytesLeft();
    else if (in->GetEndLimit())
        left = in->GetEndLimit() > UInt32(in->GetPosition()) ? in->GetEndLimit() - UInt32(in->GetPosition()) : 0;
    else
        return count;
    return count < left ? count : left;
}

}  // namespace

void GMvFillStyle::Read(GMvLoadProcess* p, int tagType)
{
    GMvStream* in = p->GetStream();
    SetType(in->ReadU8());
    // Flags is reset so that none carries over from an earlier read into this style.
    Flags = 0;
    p->LogParse("  FillStyle read type = 0x%X\n", Type);

    if (Type == Fill_Solid) {
        Color = ReadStyleColor(in, tagType);
        p->LogParse("  color: ");
        in->LogParseColor(Color);
        // Any alpha below 255 marks the fill for blending.
        if (Color.GetAlpha() != 255)
            Flags |= Flag_NeedsBlend;
        return;
    }
    if (Type & FillBit_Gradient) {
        in->ReadMatrix(&Matrix);
        // The low four bits give the record count, 0 to 15, and bit 0x10 selects linear RGB.
        // Example: 0x13 gives three records in linear RGB.
        UByte b = in->ReadU8();
        bool linearRGB = (b & 0x10) != 0;
        unsigned count = b & 0x0F;
        if (linearRGB)
            Flags |= Flag_LinearRGB;
        GPtr<GMvGradientData> data = GPtr<GMvGradientData>::Adopt(new GMvGradientData(Type, UInt16(count), linearRGB));
        if (data->GetRecordCount() != count) {
            // No memory for the records: a transparent black fill.
            pGradient = nullptr;
            Type = Fill_Solid;
            Color = GColor(0);
            return;
        }
        for (unsigned i = 0; i < count; ++i) {
            GMvGradientRecord& r = data->GetRecord(i);
            // Each record is a ratio byte followed by a colour.
            r.Ratio = in->ReadU8();
            r.Color = ReadStyleColor(in, tagType);
            if (r.Color.GetAlpha() != 255)
                Flags |= Flag_NeedsBlend;
        }
        p->LogParse("  gradients: numGradients = %d\n", int(count));
        if (Type == Fill_FocalGradient)
            data->SetFocalRatio(float(in->ReadS16()) / 256.0f);
        pGradient = data;

        // Each gradient gets its own id above CharId_GradientBase, which keys its image resource.
        unsigned gradientId = GMvCharacterDef::CharId_GradientBase + p->AllocGradientId();
        const GMvExporterInfo* exporter = p->GetExporterInfo();
        if (exporter && (exporter->ExtraFlags & 0x02)) {
            // The image is an external file, filled in by its own tag.
            p->GetResourceHandle(&Image, int(gradientId));
        } else {
            Image = p->AddDataResourceWithHandle(int(gradientId),
                                                 GMvGradientImageResourceCreator::CreateGradientResourceData(data));
        }
        return;
    }
    if (Type & FillBit_Bitmap) {
        // A bitmap fill gives its character id before its matrix, and it always needs blending.
        int id = in->ReadU16();
        p->LogParse("  BitmapChar = %d\n", id);
        p->GetResourceHandle(&Image, id);
        in->ReadMatrix(&Matrix);
        in->LogParseMatrix(Matrix);
        Flags |= Flag_NeedsBlend;
    }
}

void GMvLineStyle::Read(GMvLoadProcess* p, int tagType)
{
    GMvStream* in = p->GetStream();
    Width = in->ReadU16();
    // Only tag 83 carries the flags word and the miter limit; the limit is 8.8 fixed point, so 512
    // reads as 2.0.
    if (tagType == 83) {
        Flags = in->ReadU16();
        // Join bits 3 carry the miter bit too, and the field with it.
        if (Flags & Line_JoinMiter)
            MiterLimit = float(in->ReadU16()) / 256.0f;
    }
    // Without the fill flag, a plain colour follows the width.
    if (!(Flags & Line_HasFill)) {
        Color = ReadStyleColor(in, tagType);
        return;
    }
    // The fill is read even when it cannot be kept, so the stream stays in step.
    GMvFillStyle* fill = GetComplexFill();
    fill->Read(p, tagType);
    // The line colour follows the fill: its solid colour, or else its first gradient record's
    // colour; a bitmap fill leaves Color as it was.
    if (fill->IsSolid())
        Color = fill->GetColor();
    else if (const GMvGradientData* g = fill->GetGradientData())
        if (g->GetRecordCount())
            Color = g->GetRecord(0).Color;
}

int GMv_ReadFillStyles(GMvLoadProcess* p, GMvFillStyleArray* fills, int tagType)
{
    GMvStream* in = p->GetStream();
    unsigned count = in->ReadU8();
    // For fills, the 255 escape to a 16-bit count applies only above tag type 2; for lines it
    // always applies.
    if (tagType > 2 && count == 255)
        count = in->ReadU16();
    // The returned position is just after the count, not after the styles.
    int afterCount = in->GetPosition();
    // With no array, the count is logged and the styles are left unread.
    if (!fills) {
        if (count)
            p->LogError("Error: GMv_ReadFillStyles, trying to read %d fillstyles into no-style shape\n", int(count));
        return afterCount;
    }
    p->LogParse("  GMv_ReadFillStyles: count = %d\n", int(count));
    // New styles are appended after the ones already held.
    UPInt base = fills->GetSize();
    count = LimitCount(in, count);
    // If the array cannot grow, no style is read.
    if (!fills->Resize(base + count))
        return afterCount;
    for (unsigned i = 0; i < count; ++i)
        (*fills)[base + i].Read(p, tagType);
    return afterCount;
}

int GMv_ReadLineStyles(GMvLineStyleArray* lines, GMvLoadProcess* p, int tagType)
{
    GMvStream* in = p->GetStream();
    unsigned count = in->ReadU8();
    p->LogParse("  GMv_ReadLineStyles: count = %d\n", int(count));
    if (count == 255) {
        count = in->ReadU16();
        p->LogParse("  GMv_ReadLineStyles: count2 = %d\n", int(count));
    }
    int afterCount = in->GetPosition();
    if (!lines) {
        if (count)
            p->LogError("Error: GMv_ReadLineStyles, trying to read %d linestyles into no-style shape\n", int(count));
        return afterCount;
    }
    UPInt base = lines->GetSize();
    count = LimitCount(in, count);
    // Line styles follow the same limit and growth rule as fills.
    if (!lines->Resize(base + count))
        return afterCount;
    for (unsigned i = 0; i < count; ++i)
        (*lines)[base + i].Read(p, tagType);
    return afterCount;
}
