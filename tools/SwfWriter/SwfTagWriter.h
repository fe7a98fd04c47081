#pragma once
// Tag headers and the bodies of the tags the movie loader reads. Each body
// function returns the bytes after the tag header; TagList frames them.
#include "tools/SwfWriter/SwfBitWriter.h"

#include <utility>

namespace qv { namespace swf {

enum TagCode : uint16_t {
    kEnd = 0, kShowFrame = 1, kDefineShape = 2, kPlaceObject = 4, kRemoveObject = 5,
    kDefineBits = 6, kDefineButton = 7, kJpegTables = 8, kSetBackgroundColor = 9,
    kDefineFont = 10, kDoAction = 12, kDefineFontInfo = 13, kDefineBitsLossless = 20,
    kDefineBitsJpeg2 = 21, kDefineShape2 = 22, kProtect = 24, kPlaceObject2 = 26,
    kRemoveObject2 = 28, kDefineShape3 = 32, kDefineButton2 = 34, kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36, kDefineSprite = 39, kFrameLabel = 43, kDefineMorphShape = 46, kDefineFont2 = 48,
    kExportAssets = 56, kImportAssets = 57, kDoInitAction = 59, kFileAttributes = 69,
    kPlaceObject3 = 70, kImportAssets2 = 71, kDefineFont3 = 75, kMetadata = 77,
    kDefineScalingGrid = 78, kDefineShape4 = 83, kDefineMorphShape2 = 84, kExporterInfo = 1000, kDefineExternalImage = 1001,
    kFontTextureInfo = 1002, kDefineExternalGradientImage = 1003, kDefineGradientMap = 1004,
    kDefineCompactedFont = 1005,
};

// Short header when the length fits in 6 bits (and is not 0x3F), else long.
Bytes TagHeader(uint16_t code, uint32_t length, bool forceLong = false);
Bytes Tag(uint16_t code, const Bytes& body, bool forceLong = false);

// A sequence of framed tags (a movie body or a sprite's tag list).
class TagList {
public:
    TagList& Add(uint16_t code, const Bytes& body = {}, bool forceLong = false);
    // Appends bytes as they are: malformed headers for corrupt-movie tests.
    TagList& Raw(const Bytes& bytes);
    TagList& ShowFrame() { return Add(kShowFrame); }
    TagList& End() { return Add(kEnd); }
    const Bytes& Data() const { return bytes_; }
private:
    Bytes bytes_;
};

using Entries = std::vector<std::pair<uint16_t, std::string>>;

namespace tags {
Bytes SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b);
// A solid rectangle shape (DefineShape, one fill style, four edges).
Bytes DefineShapeRect(uint16_t id, const Rect& bounds, uint8_t r, uint8_t g, uint8_t b);
// clipDepth: a mask layer up to that depth; ratio: a morph ratio (0-65535), none when negative.
Bytes PlaceObject2(uint16_t depth, uint16_t charId, const Matrix* matrix = nullptr,
                   const std::string& name = std::string(), bool move = false, uint16_t clipDepth = 0,
                   int ratio = -1);
Bytes RemoveObject2(uint16_t depth);
Bytes FrameLabel(const std::string& name);
Bytes DefineSprite(uint16_t id, uint16_t frameCount, const TagList& tags);
Bytes ExportAssets(const Entries& entries);
Bytes ImportAssets(const std::string& url, const Entries& entries);
Bytes ImportAssets2(const std::string& url, const Entries& entries);
Bytes FileAttributes(uint32_t flags);
Bytes Metadata(const std::string& text);
Bytes DefineScalingGrid(uint16_t id, const Rect& grid);
// A DefineFont2/DefineFont3 body with a name and no glyphs.
Bytes DefineFont2(uint16_t id, const std::string& name, uint8_t flags = 0);
Bytes DoAction(const Bytes& actions);

Bytes DoInitAction(uint16_t spriteId, const Bytes& actions);

// Lossless bitmaps; `pixels` is the uncompressed payload exactly as the
// format lays it out (colour table included for format 3), compressed here.
Bytes DefineBitsLossless(uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                         const Bytes& pixels, int colorTableSize = -1);
// Same, with the already compressed data given (short or broken streams).
Bytes DefineBitsLosslessRaw(uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                            const Bytes& compressed, int colorTableSize = -1);
Bytes DefineBitsJpeg2(uint16_t id, const Bytes& jpeg);
Bytes DefineBitsJpeg3(uint16_t id, const Bytes& jpeg, const Bytes& alpha);
Bytes DefineBits(uint16_t id, const Bytes& abbreviatedJpeg);

// GMV extension tags.
struct ExporterInfo {
    uint16_t version = 0x0200;
    uint32_t flags = 0;
    uint16_t imageFormat = 1;
    std::string prefix;
    std::string swfName;
};
Bytes ExporterInfoBody(const ExporterInfo& info);
Bytes DefineExternalImage(uint16_t id, uint16_t format, uint16_t width, uint16_t height,
                          const std::string& exportName, const std::string& fileName);
Bytes DefineExternalGradientImage(uint16_t gradientId, uint16_t format, uint16_t size,
                                  const std::string& fileName);

struct TextureGlyph { float uvLeft, uvTop, uvRight, uvBottom, originX, originY; };
struct FontTextureFont {
    uint16_t fontId;
    std::vector<std::pair<uint16_t, uint16_t>> glyphs;  // {glyph index, texture glyph index}
};
struct FontTextureInfo {
    uint32_t textureId = 0;
    uint16_t format = 1;
    std::string fileName;
    uint16_t width = 256, height = 256;
    uint8_t padPixels = 3;
    uint16_t nominalSize = 48;
    std::vector<TextureGlyph> textureGlyphs;
    std::vector<FontTextureFont> fonts;
};
Bytes FontTextureInfoBody(const FontTextureInfo& info);
}  // namespace tags

// zlib (with header) compression, as SWF and its bitmap tags use it.
Bytes ZlibCompress(const Bytes& data);

}}  // namespace qv::swf
