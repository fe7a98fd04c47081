#pragma once
// Bodies of the font and text tags: glyph outlines as SWF shape records,
// DefineFont 1/2/3, DefineFontInfo 1/2, DefineText 1/2, DefineEditText,
// CSMTextSettings and the GMV DefineCompactedFont.
#include "tools/SwfWriter/SwfTagWriter.h"

namespace qv { namespace swf {

enum TextTagCode : uint16_t {
    kDefineText = 11, kDefineText2 = 33, kDefineEditText = 37, kDefineFontInfo2 = 62,
    kCSMTextSettings = 74,
};

// One glyph outline: closed contours of lines and quadratic curves, in the
// font's units (1024 an em for DefineFont/DefineFont2, 20480 for
// DefineFont3), y growing downward.
struct GlyphOutline {
    struct Segment {
        bool curve = false;
        int32_t cx = 0, cy = 0;  // control point (curves)
        int32_t x = 0, y = 0;    // end point
    };
    struct Contour {
        int32_t startX = 0, startY = 0;
        std::vector<Segment> segments;
    };
    std::vector<Contour> contours;

    // A closed rectangle contour.
    GlyphOutline& Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
};

// The glyph's SWF shape record (one fill, no line styles).
Bytes GlyphShapeRecord(const GlyphOutline& glyph);

struct KerningPair { uint16_t code1, code2; int16_t adjustment; };

struct FontDesc {
    std::string name;
    bool bold = false, italic = false;
    bool wideCodes = true;
    bool hasLayout = true;
    bool shiftJis = false, ansi = false;
    bool wideOffsets = false;
    uint8_t language = 0;
    std::vector<GlyphOutline> glyphs;
    std::vector<uint16_t> codes;      // one per glyph
    int16_t ascent = 0, descent = 0, leading = 0;
    std::vector<uint16_t> advances;   // one per glyph (layout)
    std::vector<KerningPair> kerning;
};

namespace tags {
// DefineFont (10): the offset table and the glyph shapes.
Bytes DefineFont1(uint16_t id, const std::vector<GlyphOutline>& glyphs);
// DefineFont2 (48) or DefineFont3 (75) with everything in desc.
Bytes DefineFontFull(uint16_t id, const FontDesc& desc);
// DefineFontInfo (13) or DefineFontInfo2 (62, with a language code).
Bytes DefineFontInfo(uint16_t fontId, const std::string& name, uint8_t flags, const std::vector<uint16_t>& codes,
                     bool wideCodes, bool version2 = false, uint8_t language = 0);
// DefineCompactedFont (1005): the id and a compact font block.
Bytes DefineCompactedFont(uint16_t fontId, const Bytes& block);

struct TextGlyph { uint32_t index; int32_t advance; };
struct TextRecord {
    bool hasFont = false, hasColor = false, hasX = false, hasY = false;
    uint16_t fontId = 0;
    uint16_t height = 0;   // twips
    uint8_t r = 0, g = 0, b = 0, a = 255;
    int16_t x = 0, y = 0;  // twips
    std::vector<TextGlyph> glyphs;
};
// DefineText (11) or, with alpha colours, DefineText2 (33).
Bytes DefineText(uint16_t id, const Rect& bounds, const Matrix& matrix, const std::vector<TextRecord>& records,
                 bool version2 = false);

struct EditTextDesc {
    Rect bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = true;
    bool autoSize = false, noSelect = false, border = false, html = false, useOutlines = true;
    bool hasFontClass = false, wasStatic = false;
    bool hasFont = false;
    uint16_t fontId = 0, fontHeight = 240;
    bool hasColor = false;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool hasMaxLength = false;
    uint16_t maxLength = 0;
    bool hasLayout = false;
    uint8_t align = 0;
    uint16_t leftMargin = 0, rightMargin = 0;
    int16_t indent = 0, leading = 0;
    std::string variableName;
    bool hasText = false;
    std::string initialText;
};
Bytes DefineEditText(uint16_t id, const EditTextDesc& desc);
Bytes CSMTextSettings(uint16_t textId, uint8_t useFlashType, uint8_t gridFit, float thickness, float sharpness);
}  // namespace tags

}}  // namespace qv::swf
