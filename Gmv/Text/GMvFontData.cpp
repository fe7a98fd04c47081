/*
 * Loads a font's outlines, code table, layout and kerning from DefineFont, DefineFont2,
 * DefineFont3 and DefineFontInfo tags, and answers the GMvFont queries from those tables. Read
 * dispatches by tag type, and both font readers check glyph spans before reading any outline. On
 * an inconsistency they keep the glyph count and either mark FF_GlyphShapesStripped, skip the
 * outlines or drop the layout. Each glyph shape is parsed into one shared path allocator, and its
 * bounds go to the shape and, with layout, into the advance table in 1/20 units. The width, height
 * and bounds queries divide by 20 again and fall back to fixed defaults without layout.
 */
#include "Gmv/Text/GMvFontData.h"

#include <algorithm>

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Text/GMvCompactedFont.h"
#include "Gmv/Text/GMvFontTagReader.h"
#include "Gmv/Shapes/GMvPathData.h"
#include "Gmv/Shapes/GMvShape.h"

#include <vector>

GMvFontData::GMvFontData() : GMvFont(0) {}

// Layout is on for a font built by name, whatever flags are passed.
GMvFontData::GMvFontData(const char* name, UInt32 flags) : GMvFont(flags | FF_HasLayout), Name(name ? name : "") {}

GMvFontData::~GMvFontData() = default;

void GMvFontData::SetName(const char* name)
{
    Name = name ? name : "";
}

// Only the reported count changes; SetGlyphShape grows the Glyphs array.
void GMvFontData::SetGlyphCount(unsigned n)
{
    GlyphCount = n;
}

void GMvFontData::SetGlyphShape(unsigned i, GMvShapeBase* shape)
{
    // Grows to fit i; slots in between are default-constructed.
    if (i >= Glyphs.GetSize())
        Glyphs.Resize(i + 1);
    // The added reference is the font's own; Adopt takes it over without adding another, so the
    // caller keeps its own reference.
    if (shape)
        shape->AddRef();
    Glyphs[i] = GPtr<GMvShapeBase>::Adopt(shape);
}

void GMvFontData::SetTextureGlyphData(GMvTextureGlyphData* data)
{
    pTextureGlyphData = data;
}

// ---- queries ------------------------------------------------------------------------------

int GMvFontData::GetGlyphIndex(UInt16 code) const
{
    // Codes absent from the table give -1.
    const UInt16* index = CodeTable.Get(code);
    return index ? (int)*index : -1;
}

GMvShapeBase* GMvFontData::GetGlyphShape(int glyphIndex, unsigned)
{
    if (glyphIndex < 0 || (UPInt)glyphIndex >= Glyphs.GetSize())
        return nullptr;
    GMvShapeBase* shape = Glyphs[(UPInt)glyphIndex].GetPtr();
    // The returned shape carries a reference for the caller.
    if (shape)
        shape->AddRef();
    return shape;
}

float GMvFontData::GetAdvance(int glyphIndex) const
{
    // A negative index or a font without layout gives the default advance of 512; an index past
    // the table gives 0.
    if (glyphIndex < 0 || AdvanceTable.IsEmpty())
        return 512;
    if ((UPInt)glyphIndex < AdvanceTable.GetSize())
        return AdvanceTable[(UPInt)glyphIndex].Advance;
    return 0;
}

float GMvFontData::GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const
{
    // Codes are cut to 16 bits for the lookup; an unknown pair adjusts by 0.
    const float* adj = KerningPairs.Get(KerningPair{(UInt16)lastCode, (UInt16)thisCode});
    return adj ? *adj : 0;
}

float GMvFontData::GetGlyphWidth(int glyphIndex) const
{
    if (glyphIndex < 0)
        return 512;
    if ((UPInt)glyphIndex < AdvanceTable.GetSize()) {
        // Width is stored in 1/20 units, so 2000 gives 100. A zero width, from invalid bounds or
        // an empty glyph, falls back to the advance.
        float w = AdvanceTable[(UPInt)glyphIndex].Width / 20.0f;
        if (w != 0)
            return w;
    }
    return GetAdvance(glyphIndex);
}

float GMvFontData::GetGlyphHeight(int glyphIndex) const
{
    // Defaults mirror GetAdvance: 1024 for a negative index or no layout, 0 past the table.
    if (glyphIndex < 0 || AdvanceTable.IsEmpty())
        return 1024;
    if ((UPInt)glyphIndex < AdvanceTable.GetSize())
        return AdvanceTable[(UPInt)glyphIndex].Height / 20.0f;
    return 0;
}

GRectF& GMvFontData::GetGlyphBounds(int glyphIndex, GRectF* r) const
{
    if (glyphIndex < 0) {
        *r = GRectF(0, 0, GetGlyphWidth(-1), GetGlyphHeight(-1));
        return *r;
    }
    if ((UPInt)glyphIndex < AdvanceTable.GetSize()) {
        const AdvanceEntry& e = AdvanceTable[(UPInt)glyphIndex];
        float w = e.Width / 20.0f;
        // As in GetGlyphWidth, a zero stored width is replaced by the advance: Left 100, Width 0
        // and Advance 600 give Left 5 and Right 605.
        if (w == 0)
            w = e.Advance;
        r->Left = e.Left / 20.0f;
        r->Top = e.Top / 20.0f;
        r->Right = r->Left + w;
        r->Bottom = r->Top + e.Height / 20.0f;
        return *r;
    }
    // Without a layout entry, the shape's own bounds are used if ReadGlyphShape marked them valid;
    // otherwise the result is an empty rectangle at the origin.
    const GMvShapeBase* shape = (UPInt)glyphIndex < Glyphs.GetSize() ? Glyphs[(UPInt)glyphIndex].GetPtr() : nullptr;
    if (shape && (shape->GetFlags() & GMvShapeBase::Flag_ValidBounds)) {
        const GRectF& b = shape->GetShapeBounds();
        if (b.Left <= b.Right && b.Top <= b.Bottom) {
            *r = b;
            return *r;
        }
    }
    *r = GRectF(0, 0, 0, 0);
    return *r;
}

GString GMvFontData::GetCharRanges() const
{
    std::vector<GMvCodeRun> runs;
    // Codes that follow each other in iteration order merge into one run: 65, 66, 67, 70 yield
    // runs 65-67 and 70-70, and a code out of order starts a new run.
    for (const auto& e : CodeTable) {
        UInt32 c = e.First;
        if (!runs.empty() && runs.back().Last + 1 == c)
            runs.back().Last = c;
        else
            runs.push_back(GMvCodeRun{c, c});
    }
    return GMv_FormatCharRanges(runs.data(), runs.size());
}

// ---- readers ------------------------------------------------------------------------------

void GMvFontData::Read(GMvLoadProcess* p, const GMvTagInfo& info)
{
    // Other tag types are ignored.
    if (info.TagType == GMvTag_DefineFont)
        ReadDefineFont(p, info);
    else if (info.TagType == GMvTag_DefineFont2 || info.TagType == GMvTag_DefineFont3)
        ReadDefineFont2(p, info);
}

void GMvFontData::ReadDefineFont(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    p->LogParse("reading DefineFont\n");
    // Offsets are relative to the start of the offset table. Its first entry also gives the
    // table's length at one 16-bit offset per glyph, so a first offset of 8 means 4 glyphs.
    const int table = in->GetPosition();
    const int tagEnd = info.TagDataOffset + info.TagLength;
    UInt32 first = in->ReadU16();
    p->LogParse("offset[0] = %d\n", (int)first);
    const unsigned count = first >> 1;
    std::vector<UInt32> offsets(1, first);
    bool failed = false;
    // Fewer than 2 bytes left in the tag or a zero offset ends the read as a failure.
    for (unsigned i = 1; i < count; ++i) {
        if (in->GetTagBytesLeft() < 2) {
            p->LogError("Error: DefineFont has %u glyphs but its offset table ends after %u entries\n", count, i);
            failed = true;
            break;
        }
        UInt32 o = in->ReadU16();
        p->LogParse("offset[%d] = %d\n", (int)i, (int)o);
        if (o == 0) {
            failed = true;
            break;
        }
        offsets.push_back(o);
    }
    // The glyph count is kept even on failure, though no outlines are read.
    GlyphCount = count;
    if (failed) {
        Flags |= FF_GlyphShapesStripped;
        return;
    }
    // Every glyph spans from its offset to the next one, the last to the tag's end.
    for (unsigned i = 0; i < count; ++i) {
        // All spans are checked before any shape is read, so a bad span anywhere leaves no
        // outlines at all rather than a partial set.
        UInt32 start = offsets[i];
        UInt32 end = i + 1 < count ? offsets[i + 1] : (UInt32)(tagEnd - table);
        if (start > end || table + (int)end > tagEnd) {
            p->LogError("Error: DefineFont glyph %u lies outside the tag; the font keeps no outlines\n", i);
            Flags |= FF_GlyphShapesStripped;
            return;
        }
    }
    Glyphs.Resize(count);
    for (unsigned i = 0; i < count; ++i) {
        UInt32 end = i + 1 < count ? offsets[i + 1] : (UInt32)(tagEnd - table);
        // Each read starts at the glyph's own offset, so a short read of one shape does not shift
        // the next.
        in->SetPosition(table + (int)offsets[i]);
        ReadGlyphShape(p, 2, i, end - offsets[i], false);
    }
}

void GMvFontData::ReadGlyphShape(GMvLoadProcess* p, int shapeTagType, unsigned i, UInt32 length, bool layout)
{
    // One allocator, created on first use, holds the path records of every glyph of this font and
    // lives as long as the font.
    if (!pOutlineMemory)
        pOutlineMemory.reset(new GMvPathAllocator());
    GMvConstShapeNoStyles* shape = new GMvConstShapeNoStyles();
    shape->Read(p, shapeTagType, length, false, pOutlineMemory.get());
    // The outline's bounds (curve extrema included) stay with the shape.
    GRectF b = shape->ComputeBound();
    // Bounds with Left > Right or Top > Bottom get no Flag_ValidBounds and a zero layout entry.
    const bool valid = b.Left <= b.Right && b.Top <= b.Bottom;
    if (valid) {
        shape->SetShapeBounds(b);
        shape->SetFlag(GMvShapeBase::Flag_ValidBounds, true);
    }
    Glyphs[i] = GPtr<GMvShapeBase>::Adopt(shape);
    if (layout && i < AdvanceTable.GetSize()) {
        AdvanceEntry& e = AdvanceTable[i];
        // Outlines of any size from a file: the table keeps what 16 bits hold.
        if (valid) {
            // Stored in 1/20 units and saturated: Left -3.5 becomes -70, and a width of 4000
            // (80000) becomes 65535.
            e.Left = GSaturate<SInt16>(b.Left * 20);
            e.Top = GSaturate<SInt16>(b.Top * 20);
            e.Width = GSaturate<UInt16>((b.Right - b.Left) * 20);
            e.Height = GSaturate<UInt16>((b.Bottom - b.Top) * 20);
        } else {
            e.Left = e.Top = 0;
            e.Width = e.Height = 0;
        }
    }
}

void GMvFontData::ReadFlags(UInt32 shiftJis, UInt32 ansi, UInt32 italic, UInt32 bold, UInt32 wideCodes)
{
    // The four flag groups are cleared first, so a later info tag replaces rather than adds.
    // Shift-JIS wins when both code-page bits are set.
    Flags &= ~(FF_CodePage_Mask | FF_Italic | FF_Bold | FF_WideCodes);
    if (shiftJis)
        Flags |= FF_CodePage_ShiftJis;
    else if (ansi)
        Flags |= FF_CodePage_Ansi;
    if (italic)
        Flags |= FF_Italic;
    if (bold)
        Flags |= FF_Bold;
    if (wideCodes)
        Flags |= FF_WideCodes;
}

namespace {

// Stores the layout of a DefineFont2/3 tag in a font's tables.
class LayoutTables : public GMvFontLayoutSink
{
public:
    LayoutTables(float scale, float* metrics, garray<GMvFontData::AdvanceEntry>* advances, GMvFontData* font)
        : Scale(scale), pMetrics(metrics), pAdvances(advances), pFont(font) {}
    void OnMetrics(SInt32 a, SInt32 d, SInt32 l) override
    {
        // All three metrics, every advance and every kerning adjustment are multiplied by the
        // header's layout scale before storage.
        pMetrics[0] = a * Scale;
        pMetrics[1] = d * Scale;
        pMetrics[2] = l * Scale;
    }
    // Indexes the advance table directly; ReadDefineFont2 sizes it to the glyph count before the
    // layout is read.
    void OnAdvance(unsigned glyph, UInt32 advance) override { (*pAdvances)[glyph].Advance = (float)advance * Scale; }
    void OnKerning(UInt16 c1, UInt16 c2, SInt32 adj) override { pFont->AddKerningPair(c1, c2, adj * Scale); }

private:
    float Scale;
    float* pMetrics;
    garray<GMvFontData::AdvanceEntry>* pAdvances;
    GMvFontData* pFont;
};

} // namespace

void GMvFontData::ReadDefineFont2(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    GMvDefineFont2Header h;
    h.Read(p, info);
    Name = h.Name;
    // FF_HasLayout is cleared with the other header flags, so the font keeps layout only if
    // h.FontFlags() sets it.
    Flags = (Flags & ~(FF_CodePage_Mask | FF_Italic | FF_Bold | FF_WideCodes | FF_HasLayout)) | h.FontFlags();
    GlyphCount = h.Count;
    if (!h.Failed) {
        // Inconsistent spans leave the glyph count set but no outlines, codes or layout.
        if (!h.SpansAreConsistent(p))
            return;
        if (h.HasLayout) {
            AdvanceTable.Resize(h.Count);
            for (AdvanceEntry& e : AdvanceTable)
                e = AdvanceEntry{0, 0, 0, 0, 0};
        }
        Glyphs.Resize(h.Count);
        const int shapeTagType = h.Font3 ? GMvTag_DefineFont3 : 22;
        for (unsigned i = 0; i < h.Count; ++i) {
            in->SetPosition(h.GlyphStart(i));
            ReadGlyphShape(p, shapeTagType, i, h.GlyphLength(i), h.HasLayout != 0);
        }
        // The last shape must end exactly where the code table begins. Otherwise the layout
        // entries filled from the bounds are discarded and the code table is not read.
        if (in->GetPosition() != h.Table + (int)h.CodeTableOffset) {
            AdvanceTable.Clear();  // outlines kept, no code table and no layout
            return;
        }
        in->SetPosition(h.Table + (int)h.CodeTableOffset);
    } else {
        // With a failed header, the code table is still read if it starts inside the tag, but the
        // font is marked as having lost its outlines.
        if ((SInt64)h.Table + h.CodeTableOffset >= h.TagEnd)
            return;
        in->SetPosition(h.Table + (int)h.CodeTableOffset);
        Flags |= FF_GlyphShapesStripped;
    }
    // Layout is read only after a complete code table, and only for headers that announce it.
    if (!ReadCodeTable(in, &info) || !h.HasLayout)
        return;
    // In the failed-header path no advance table exists yet, so it is sized and zeroed here;
    // bounds stay zero.
    if (AdvanceTable.GetSize() != h.Count) {
        AdvanceTable.Resize(h.Count);
        for (AdvanceEntry& e : AdvanceTable)
            e = AdvanceEntry{0, 0, 0, 0, 0};
    }
    // Metrics are collected locally and copied to the font only after the layout read.
    float metrics[3] = {0, 0, 0};
    LayoutTables sink(h.LayoutScale(), metrics, &AdvanceTable, this);
    GMv_ReadFontLayout(p, h, &sink);
    Ascent = metrics[0];
    Descent = metrics[1];
    Leading = metrics[2];
}

bool GMvFontData::ReadCodeTable(GMvStream* in, const GMvTagInfo*)
{
    // Each code maps to the index of its glyph. Wide codes follow FF_WideCodes, so the flags must
    // be set before the table is read.
    return GMv_ReadFontCodes(in, GlyphCount, (Flags & FF_WideCodes) != 0, Name.ToCStr(),
                             [this](unsigned i, UInt16 code) { CodeTable.Set(code, (UInt16)i); });
}

void GMvFontData::ReadFontInfo(GMvStream* in, int tagType)
{
    const bool info2 = tagType == GMvTag_DefineFontInfo2;
    in->LogParse(info2 ? "reading DefineFontInfo2\n" : "reading DefineFontInfo\n");
    GString name;
    in->ReadStringWithLength(&name);
    Name = name;
    // Flag bits map as 0x10 Shift-JIS, 0x08 ANSI, 0x04 italic, 0x02 bold and 0x01 wide codes; the
    // language byte exists only in DefineFontInfo2 and is only logged.
    const UInt32 flags = in->ReadU8();
    ReadFlags(flags & 0x10, flags & 0x08, flags & 0x04, flags & 0x02, flags & 0x01);
    UInt32 language = info2 ? in->ReadU8() : 0;
    if (in->IsVerboseParse()) {
        in->LogParse("  Name = %s\n", Name.IsEmpty() ? "(none)" : Name.ToCStr());
        in->LogParse("  CodePage = %s, Italic = %d, Bold = %d\n", (flags & 0x10) ? "ShiftJIS" : (flags & 0x08) ? "ANSI" : "Unicode", (flags & 0x04) ? 1 : 0,
                     (flags & 0x02) ? 1 : 0);
        if (info2)
            in->LogParse("  LangCode = %d\n", (int)language);
    }
    // Codes are read against the glyph count that the earlier font tag set.
    ReadCodeTable(in, nullptr);
}
