/*
 * Frames tag bodies with SWF record headers and builds the bodies of simple and GMV extension
 * tags, each into a fresh BitWriter whose bytes are returned. TagList concatenates framed tags, so
 * one list can serve as a movie body or as a sprite's contents. DefineShapeRect writes its shape
 * records by hand rather than through ShapeRecords, and the GMV bodies write names with
 * LengthString where the standard tags use String.
 */
#include "tools/SwfWriter/SwfTagWriter.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace qv { namespace swf {

Bytes TagHeader(uint16_t code, uint32_t length, bool forceLong) {
    BitWriter w;
    // The short form packs a 6-bit length under the code, and 0x3F there means a 32-bit length
    // follows, so lengths of 63 and up, or forceLong, take the long form; e.g. code 9 with 3 bytes
    // gives 0x0243.
    if (!forceLong && length < 0x3F) {
        w.U16(static_cast<uint16_t>((code << 6) | length));
    } else {
        w.U16(static_cast<uint16_t>((code << 6) | 0x3F));
        w.U32(length);
    }
    return w.Take();
}

Bytes Tag(uint16_t code, const Bytes& body, bool forceLong) {
    Bytes out = TagHeader(code, static_cast<uint32_t>(body.size()), forceLong);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TagList& TagList::Add(uint16_t code, const Bytes& body, bool forceLong) {
    Bytes t = Tag(code, body, forceLong);
    bytes_.insert(bytes_.end(), t.begin(), t.end());
    return *this;
}

TagList& TagList::Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes ZlibCompress(const Bytes& data) {
    // compressBound gives the largest possible output, so compress2 at level 9 has room; the
    // vector is then trimmed to the real size.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(size);
    return out;
}

namespace tags {

Bytes SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b) {
    BitWriter w;
    w.WriteRgb(r, g, b);
    return w.Take();
}

static void StraightEdge(BitWriter& w, int32_t dx, int32_t dy) {
    // The four-bit width field stores n-2, hence the floor of 2.
    unsigned n = std::max({BitWriter::SignedBits(dx), BitWriter::SignedBits(dy), 2u});
    w.WriteUB(1, 1);  // edge record
    w.WriteUB(1, 1);  // straight
    w.WriteUB(4, n - 2);
    if (dx != 0 && dy != 0) {
        w.WriteUB(1, 1);
        w.WriteSB(n, dx);
        w.WriteSB(n, dy);
    } else {
        w.WriteUB(1, 0);
        w.WriteUB(1, dx == 0);  // vertical line flag
        w.WriteSB(n, dx == 0 ? dy : dx);
    }
}

Bytes DefineShapeRect(uint16_t id, const Rect& b, uint8_t r, uint8_t g, uint8_t bl) {
    BitWriter w;
    w.U16(id);
    w.WriteRect(b);
    w.U8(1);  // fill styles
    // Fill type 0 is solid, with an RGB colour as DefineShape stores it.
    w.U8(0x00);
    w.WriteRgb(r, g, bl);
    w.U8(0);  // line styles
    w.WriteUB(4, 1);  // fill bits
    w.WriteUB(4, 0);  // line bits
    // style change: move to the corner and select fill 1
    w.WriteUB(1, 0);
    // Flags 0x03 select fill0 and a move; the fill0 index follows the move coordinates.
    w.WriteUB(5, 0x03);  // fill0 + moveTo
    unsigned n = std::max(BitWriter::SignedBits(b.xMin), BitWriter::SignedBits(b.yMin));
    w.WriteUB(5, n);
    w.WriteSB(n, b.xMin);
    w.WriteSB(n, b.yMin);
    // Fill0 index 1, in the one fill bit set above.
    w.WriteUB(1, 1);
    // The four edges go around the rectangle and back to the start; e.g. bounds 0..200 by 0..100
    // give (200,0), (0,100), (-200,0), (0,-100).
    StraightEdge(w, b.xMax - b.xMin, 0);
    StraightEdge(w, 0, b.yMax - b.yMin);
    StraightEdge(w, b.xMin - b.xMax, 0);
    StraightEdge(w, 0, b.yMin - b.yMax);
    w.WriteUB(6, 0);  // end of shape
    return w.Take();
}

Bytes PlaceObject2(uint16_t depth, uint16_t charId, const Matrix* matrix,
                   const std::string& name, bool move, uint16_t clipDepth, int ratio) {
    BitWriter w;
    // Each flag marks an optional field written below in the same order; a zero charId, a null
    // matrix, a negative ratio, an empty name or a zero clipDepth leaves its field out.
    uint8_t flags = 0;
    if (move) flags |= 0x01;
    if (charId) flags |= 0x02;
    if (matrix) flags |= 0x04;
    if (ratio >= 0) flags |= 0x10;
    if (!name.empty()) flags |= 0x20;
    if (clipDepth) flags |= 0x40;
    w.U8(flags);
    w.U16(depth);
    if (charId) w.U16(charId);
    if (matrix) w.WriteMatrix(*matrix);
    if (ratio >= 0) w.U16(uint16_t(ratio));
    if (!name.empty()) w.String(name);
    if (clipDepth) w.U16(clipDepth);
    return w.Take();
}

Bytes RemoveObject2(uint16_t depth) {
    BitWriter w;
    w.U16(depth);
    return w.Take();
}

Bytes FrameLabel(const std::string& name) {
    BitWriter w;
    w.String(name);
    return w.Take();
}

Bytes DefineSprite(uint16_t id, uint16_t frameCount, const TagList& tags) {
    BitWriter w;
    w.U16(id);
    w.U16(frameCount);
    w.Append(tags.Data());
    return w.Take();
}

static void WriteEntries(BitWriter& w, const Entries& entries) {
    w.U16(static_cast<uint16_t>(entries.size()));
    for (const auto& e : entries) {
        w.U16(e.first);
        w.String(e.second);
    }
}

Bytes ExportAssets(const Entries& entries) {
    BitWriter w;
    WriteEntries(w, entries);
    return w.Take();
}

Bytes ImportAssets(const std::string& url, const Entries& entries) {
    BitWriter w;
    w.String(url);
    WriteEntries(w, entries);
    return w.Take();
}

Bytes ImportAssets2(const std::string& url, const Entries& entries) {
    BitWriter w;
    w.String(url);
    // Two fixed bytes, 1 then 0, sit between the URL and the entries.
    w.U8(1);
    w.U8(0);
    WriteEntries(w, entries);
    return w.Take();
}

Bytes FileAttributes(uint32_t flags) {
    BitWriter w;
    w.U32(flags);
    return w.Take();
}

Bytes Metadata(const std::string& text) {
    BitWriter w;
    // The text bytes are written with no terminator.
    w.Append(text.data(), text.size());
    return w.Take();
}

Bytes DefineScalingGrid(uint16_t id, const Rect& grid) {
    BitWriter w;
    w.U16(id);
    w.WriteRect(grid);
    return w.Take();
}

Bytes DefineFont2(uint16_t id, const std::string& name, uint8_t flags) {
    BitWriter w;
    w.U16(id);
    // The 0x80 bit (layout) is cleared because no layout data follows.
    w.U8(flags & static_cast<uint8_t>(~0x80));  // no layout
    w.U8(0);                                      // language
    w.LengthString(name);
    w.U16(0);  // glyph count
    // With no glyphs the offset table is empty, so the code table starts right after this 16-bit
    // field.
    w.U16(2);  // code table offset (no offset table)
    return w.Take();
}

Bytes DoAction(const Bytes& actions) { return actions; }

Bytes DoInitAction(uint16_t spriteId, const Bytes& actions) {
    BitWriter w;
    w.U16(spriteId);
    w.Append(actions);
    return w.Take();
}

Bytes DefineBitsLosslessRaw(uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                            const Bytes& compressed, int colorTableSize) {
    BitWriter w;
    w.U16(id);
    w.U8(format);
    w.U16(width);
    w.U16(height);
    // Only format 3 has the colour table size byte; a negative size writes 0.
    if (format == 3) w.U8(static_cast<uint8_t>(colorTableSize < 0 ? 0 : colorTableSize));
    w.Append(compressed);
    return w.Take();
}

Bytes DefineBitsLossless(uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                         const Bytes& pixels, int colorTableSize) {
    return DefineBitsLosslessRaw(id, format, width, height, ZlibCompress(pixels), colorTableSize);
}

Bytes DefineBitsJpeg2(uint16_t id, const Bytes& jpeg) {
    BitWriter w;
    w.U16(id);
    w.Append(jpeg);
    return w.Take();
}

Bytes DefineBitsJpeg3(uint16_t id, const Bytes& jpeg, const Bytes& alpha) {
    BitWriter w;
    w.U16(id);
    // The JPEG length tells the reader where the zlib-compressed alpha starts.
    w.U32(static_cast<uint32_t>(jpeg.size()));
    w.Append(jpeg);
    w.Append(ZlibCompress(alpha));
    return w.Take();
}

// DefineBits has the same id-then-JPEG layout; its tables come from a separate JPEGTables tag.
Bytes DefineBits(uint16_t id, const Bytes& abbreviatedJpeg) { return DefineBitsJpeg2(id, abbreviatedJpeg); }

Bytes ExporterInfoBody(const ExporterInfo& info) {
    BitWriter w;
    w.U16(info.version);
    // Exporter versions 0x010A and later carry a 32-bit flags field; older ones omit it.
    if (info.version >= 0x010A) w.U32(info.flags);
    w.U16(info.imageFormat);
    w.LengthString(info.prefix);
    w.LengthString(info.swfName);
    return w.Take();
}

Bytes DefineExternalImage(uint16_t id, uint16_t format, uint16_t width, uint16_t height,
                          const std::string& exportName, const std::string& fileName) {
    BitWriter w;
    w.U16(id);
    w.U16(format);
    w.U16(width);
    w.U16(height);
    w.LengthString(exportName);
    w.LengthString(fileName);
    return w.Take();
}

Bytes DefineExternalGradientImage(uint16_t gradientId, uint16_t format, uint16_t size,
                                  const std::string& fileName) {
    BitWriter w;
    w.U16(gradientId);
    w.U16(format);
    w.U16(size);
    w.LengthString(fileName);
    return w.Take();
}

Bytes FontTextureInfoBody(const FontTextureInfo& info) {
    BitWriter w;
    w.U32(info.textureId);
    w.U16(info.format);
    w.LengthString(info.fileName);
    w.U16(info.width);
    w.U16(info.height);
    w.U8(info.padPixels);
    w.U16(info.nominalSize);
    // Texture glyphs are written as UV rectangles and origins in 32-bit floats; then each font
    // lists its pairs of glyph index and texture glyph index.
    w.U16(static_cast<uint16_t>(info.textureGlyphs.size()));
    for (const auto& g : info.textureGlyphs) {
        w.F32(g.uvLeft); w.F32(g.uvTop); w.F32(g.uvRight); w.F32(g.uvBottom);
        w.F32(g.originX); w.F32(g.originY);
    }
    w.U16(static_cast<uint16_t>(info.fonts.size()));
    for (const auto& f : info.fonts) {
        w.U16(f.fontId);
        w.U16(static_cast<uint16_t>(f.glyphs.size()));
        for (const auto& p : f.glyphs) {
            w.U16(p.first);
            w.U16(p.second);
        }
    }
    return w.Take();
}

}  // namespace tags
}}  // namespace qv::swf
