// The parts of DefineFont2 and DefineFont3 that every font reader shares:
// the header (flags, name, glyph count), the offset table, the code table
// and the layout (metrics, advances, kerning). The readers decide what to do
// with the values; this one checks them against the tag, logs what does not
// fit and never reads past the tag.
#pragma once

#include "Gmv/Kernel/GString.h"

#include <vector>

class GMvLoadProcess;
class GMvStream;
struct GMvTagInfo;

struct GMvDefineFont2Header
{
    bool Font3 = false;
    UInt32 HasLayout = 0, ShiftJis = 0, Ansi = 0, WideOffsets = 0, WideCodes = 0, Italic = 0, Bold = 0;
    UInt32 Language = 0;
    GString Name;
    unsigned Count = 0;
    int Table = 0;       // stream position of the offset table
    int TagEnd = 0;
    std::vector<UInt32> Offsets;
    UInt32 CodeTableOffset = 0;
    bool Failed = false;  // a zero first offset: the tag carries no outlines

    // Reads and traces the header and the offset table.
    void Read(GMvLoadProcess* p, const GMvTagInfo& info);
    // GMvFont flags of the header (code page, italic, bold, wide codes, layout).
    UInt32 FontFlags() const;
    // The glyph spans follow each other up to the code table inside the tag;
    // logs an error when they do not.
    bool SpansAreConsistent(GMvLoadProcess* p) const;
    // Start and byte length of glyph i's shape record.
    int GlyphStart(unsigned i) const { return Table + (int)Offsets[i]; }
    UInt32 GlyphLength(unsigned i) const
    {
        return (i + 1 < Count ? Offsets[i + 1] : CodeTableOffset) - Offsets[i];
    }
    // Scale of the layout values: 1/20 for DefineFont3.
    float LayoutScale() const { return Font3 ? 0.05f : 1.0f; }
};

// Reads count codes (UInt16 or UInt8); false (logged) when the tag ends first.
template <class F>
bool GMv_ReadFontCodes(GMvStream* in, unsigned count, bool wide, const char* fontName, F onCode);

// The layout after the code table: onMetrics(ascent, descent, leading),
// onAdvance(glyph, raw unsigned value), onKerning(code 1, code 2, raw value),
// as stored; false (logged) when a table is cut by the tag's end.
struct GMvFontLayoutSink
{
    virtual ~GMvFontLayoutSink() {}
    virtual void OnMetrics(SInt32 ascent, SInt32 descent, SInt32 leading) = 0;
    virtual void OnAdvance(unsigned glyph, UInt32 advance) = 0;
    virtual void OnKerning(UInt16 code1, UInt16 code2, SInt32 adjustment) = 0;
};
bool GMv_ReadFontLayout(GMvLoadProcess* p, const GMvDefineFont2Header& h, GMvFontLayoutSink* sink);

#include "Gmv/Loader/GMvStream.h"

template <class F>
bool GMv_ReadFontCodes(GMvStream* in, unsigned count, bool wide, const char* fontName, F onCode)
{
    in->LogParse("reading code table at offset %d\n", in->GetPosition());
    for (unsigned i = 0; i < count; ++i) {
        if (in->GetTagBytesLeft() < (wide ? 2u : 1u)) {
            in->LogError("Error: font \"%s\": the code table ends after %u of %u glyphs\n", fontName, i, count);
            return false;
        }
        onCode(i, wide ? in->ReadU16() : (UInt16)in->ReadU8());
    }
    return true;
}
