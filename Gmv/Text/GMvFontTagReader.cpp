/*
 * Reads the shared parts of a DefineFont2 or DefineFont3 tag from the load process's stream. Read
 * takes the flags, name, glyph count and offset table. SpansAreConsistent checks those offsets
 * against the tag's end. GMv_ReadFontLayout, called once the stream stands after the code table,
 * passes metrics, advances and kerning pairs to a sink. Offsets are relative to Table, the stream
 * position right after the glyph count, so Read must come before the other two.
 */
#include "Gmv/Text/GMvFontTagReader.h"

#include "Gmv/Loader/GMvFont.h"
#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvTagTable.h"

// Trace text only; ShiftJIS wins over ANSI when both bits are set, the same order FontFlags uses.
static const char* GMv_CodePageName(UInt32 shiftJis, UInt32 ansi)
{
    return shiftJis ? "ShiftJIS" : ansi ? "ANSI" : "Unicode";
}

void GMvDefineFont2Header::Read(GMvLoadProcess* p, const GMvTagInfo& info)
{
    GMvStream* in = p->GetStream();
    Font3 = info.TagType == GMvTag_DefineFont3;
    p->LogParse(Font3 ? "reading DefineFont3: " : "reading DefineFont2: ");
    // Eight one-bit flags in this order; the third (small text) is read only to keep the bit
    // position.
    HasLayout = in->ReadUInt(1);
    ShiftJis = in->ReadUInt(1);
    in->ReadUInt(1);  // small text
    Ansi = in->ReadUInt(1);
    WideOffsets = in->ReadUInt(1);
    WideCodes = in->ReadUInt(1);
    Italic = in->ReadUInt(1);
    Bold = in->ReadUInt(1);
    Language = in->ReadU8();
    in->ReadStringWithLength(&Name);
    Count = in->ReadU16();
    if (p->IsVerboseParse()) {
        p->LogParse("  Name = %s, %d glyphs\n", Name.IsEmpty() ? "(none)" : Name.ToCStr(), (int)Count);
        p->LogParse("  HasLayout = %d, CodePage = %s, Italic = %d, Bold = %d\n", (int)HasLayout,
                    GMv_CodePageName(ShiftJis, Ansi), (int)Italic, (int)Bold);
        p->LogParse("  LangCode = %d\n", (int)Language);
    }
    // Glyph offsets count from this position, while TagEnd is absolute, so SpansAreConsistent
    // compares Table plus an offset against it.
    Table = in->GetPosition();
    TagEnd = info.TagDataOffset + info.TagLength;
    auto readOffset = [&]() { return WideOffsets ? in->ReadU32() : (UInt32)in->ReadU16(); };
    // Clearing the vector and the failure mark lets one header object be read for several tags.
    Offsets.clear();
    Failed = false;
    if (Count > 0) {
        UInt32 first = readOffset();
        // A zero first offset leaves Offsets empty and sets Failed.
        if (first == 0) {
            Failed = true;
        } else {
            // A count larger than the tag can hold reads zeros past its end,
            // which the span check refuses.
            Offsets.reserve(Count);
            Offsets.push_back(first);
            for (unsigned i = 1; i < Count; ++i)
                Offsets.push_back(readOffset());
        }
    }
    // The offset after the glyph offsets, with the same 16- or 32-bit width, locates the code
    // table.
    CodeTableOffset = readOffset();
}

UInt32 GMvDefineFont2Header::FontFlags() const
{
    UInt32 f = 0;
    if (ShiftJis)
        f |= GMvFont::FF_CodePage_ShiftJis;
    else if (Ansi)
        f |= GMvFont::FF_CodePage_Ansi;
    if (Italic)
        f |= GMvFont::FF_Italic;
    if (Bold)
        f |= GMvFont::FF_Bold;
    if (WideCodes)
        f |= GMvFont::FF_WideCodes;
    if (HasLayout)
        f |= GMvFont::FF_HasLayout;
    return f;
}

bool GMvDefineFont2Header::SpansAreConsistent(GMvLoadProcess* p) const
{
    // Computed in 64 bits so a large 32-bit offset cannot wrap past TagEnd. Each glyph offset must
    // not exceed the next, and the last must not exceed the code table. For example, offsets 8 and
    // 20 with a code table at 30 give spans of 12 and 10 bytes, while 20 and 8 fail. This keeps
    // GlyphLength from going negative.
    bool ok = (SInt64)Table + CodeTableOffset <= TagEnd;
    for (unsigned i = 0; ok && i < Count; ++i)
        ok = Offsets[i] <= (i + 1 < Count ? Offsets[i + 1] : CodeTableOffset);
    if (!ok)
        p->LogError("Error: %s \"%s\": %u glyph offsets disagree with the tag; no outlines, code table or layout read\n",
                    Font3 ? "DefineFont3" : "DefineFont2", Name.ToCStr(), Count);
    return ok;
}

bool GMv_ReadFontLayout(GMvLoadProcess* p, const GMvDefineFont2Header& h, GMvFontLayoutSink* sink)
{
    GMvStream* in = p->GetStream();
    // The sink gets the raw values; only the trace applies LayoutScale, so a DefineFont3 ascent of
    // 18000 is logged as 900.
    SInt32 ascent = in->ReadS16(), descent = in->ReadS16(), leading = in->ReadS16();
    const float s = h.LayoutScale();
    p->LogParse("  Ascent = %d, Descent = %d, Leading = %d\n", (int)(ascent * s), (int)(descent * s),
                (int)(leading * s));
    sink->OnMetrics(ascent, descent, leading);
    for (unsigned i = 0; i < h.Count; ++i) {
        // Two bytes are checked before each advance so a cut table stops with an error instead of
        // reading past the tag.
        if (in->GetTagBytesLeft() < 2) {
            p->LogError("Error: font \"%s\": the advance table ends after %u of %u glyphs\n", h.Name.ToCStr(), i, h.Count);
            return false;
        }
        sink->OnAdvance(i, in->ReadU16());
    }
    // The bounds table is read and discarded only to reach the kerning count.
    for (unsigned i = 0; i < h.Count; ++i) {
        GRectF ignored;
        in->ReadRect(&ignored);
    }
    const unsigned pairs = in->ReadU16();
    p->LogParse("  KerningCount = %d\n", (int)pairs);
    const unsigned codeBytes = h.WideCodes ? 2 : 1;
    for (unsigned i = 0; i < pairs; ++i) {
        // A pair takes 4 bytes with 8-bit codes and 6 with 16-bit codes; returning false leaves
        // the stream inside the table.
        if (in->GetTagBytesLeft() < 2 * codeBytes + 2) {
            p->LogError("Error: font \"%s\": the kerning table ends after %u of %u pairs\n", h.Name.ToCStr(), i, pairs);
            return false;
        }
        UInt16 c1 = h.WideCodes ? in->ReadU16() : in->ReadU8();
        UInt16 c2 = h.WideCodes ? in->ReadU16() : in->ReadU8();
        SInt16 adj = in->ReadS16();
        p->LogParse("     Pair: %d - %d,\tadj = %d\n", (int)c1, (int)c2, (int)adj);
        sink->OnKerning(c1, c2, adj);
    }
    return true;
}
