/*
 * Reads the body of a DefineText or DefineText2 tag. It reads the bounds, the matrix and the bit
 * widths of glyph indices and advances, then text records until a zero byte or the end of the tag.
 * Each style-change byte updates a running style. Each non-empty glyph run becomes a heap record,
 * which TextRecords owns and the destructor deletes.
 */
#include "Gmv/Text/GMvStaticTextCharacterDef.h"

#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvTagTable.h"

GMvStaticTextCharacterDef::~GMvStaticTextCharacterDef()
{
    for (GMvStaticTextRecord* r : TextRecords)
        delete r;
}

void GMvStaticTextCharacterDef::ReadTextRecords(GMvLoadProcess* p, int tagType)
{
    GMvStream* in = p->GetStream();
    in->ReadRect(&TextRect);
    p->LogParse("  TextRect = { l: %f, t: %f, r: %f, b: %f }\n", TextRect.Left, TextRect.Top, TextRect.Right,
                TextRect.Bottom);
    in->ReadMatrix(&Matrix);
    if (p->IsVerboseParse()) {
        p->LogParse("  mat:\n");
        in->LogParseMatrix(Matrix);
    }
    const unsigned glyphBits = in->ReadU8();
    const unsigned advanceBits = in->ReadU8();
    p->LogParse("begin text records\n");

    // The style carries over from run to run.
    GMvStaticTextRecord style;
    bool hasFont = false;
    for (;;) {
        if (in->GetTagBytesLeft() == 0)
            break;  // the tag ends without its closing zero
        // Flag bits read below: 0x08 font id, with its text height read last; 0x04 colour; 0x01 x
        // offset; 0x02 y offset.
        const UInt32 s = in->ReadU8();
        if (s == 0)
            break;
        p->LogParse("  text style change\n");
        if (s & 0x08) {
            style.FontId = in->ReadU16();
            p->LogParse("  HasFont: font id = %d\n", style.FontId);
            GMvResourceHandle h;
            hasFont = p->GetResourceHandle(&h, style.FontId);
            // An id with no resource leaves the run with an empty handle rather than the previous
            // font.
            style.Font = hasFont ? h : GMvResourceHandle();
        }
        if (s & 0x04) {
            p->LogParse("  HasColor\n");
            // Only DefineText2 stores colours with alpha.
            if (tagType == GMvTag_DefineText2)
                in->ReadRgba(&style.Color);
            else
                in->ReadRgb(&style.Color);
        }
        if (s & 0x01) {
            style.OffsetX = in->ReadS16();
            p->LogParse("  XOffset = %g\n", style.OffsetX);
        }
        if (s & 0x02) {
            style.OffsetY = in->ReadS16();
            p->LogParse("  YOffset = %g\n", style.OffsetY);
        }
        if (s & 0x08) {
            style.TextHeight = in->ReadU16();
            p->LogParse("  TextHeight = %g\n", style.TextHeight);
        }
        const unsigned count = in->ReadU8();
        // A zero glyph count ends the records without adding a run.
        if (count == 0)
            break;
        auto* record = new GMvStaticTextRecord();
        record->Font = style.Font;
        record->Color = style.Color;
        record->OffsetX = style.OffsetX;
        record->OffsetY = style.OffsetY;
        record->TextHeight = style.TextHeight;
        record->FontId = style.FontId;
        record->Glyphs.Resize(count);
        // Sums the advances: with OffsetX 100 and advances 20 and 30, the next run starts at 150
        // unless its own 0x01 flag sets a new x.
        float x = 0;
        for (unsigned i = 0; i < count; ++i) {
            record->Glyphs[i].GlyphIndex = (SInt32)in->ReadUInt(glyphBits);
            record->Glyphs[i].Advance = (float)in->ReadSInt(advanceBits);
            x += record->Glyphs[i].Advance;
        }
        p->LogParse("  GlyphRecords: count = %d\n", (int)count);
        TextRecords.PushBack(record);
        // A run without its own x continues where this one ended.
        style.OffsetX += x;
    }
    p->LogParse("end text records\n");
}
