// Fuzz target: the HTML reader of text fields and the readers of font data.
// The first byte picks the reader:
//   0, 1  HTML as UTF-8 (multiline / single line), then written back, read
//         again and edited;
//   2     HTML as UTF-16;
//   3     a compact font block: header, lookups and every outline.
#include "Gmv/Kernel/GPodVector.h"
#include "Gmv/Text/GMvCompactedFont.h"
#include "Gmv/Text/GMvStyledText.h"

#include <cstring>

namespace {

class CountingSink : public GMvCompactedFont::OutlineSink
{
public:
    void MoveTo(SInt32, SInt32) override { ++Calls; }
    void LineTo(SInt32, SInt32) override { ++Calls; }
    void QuadTo(SInt32, SInt32, SInt32, SInt32) override { ++Calls; }
    void EndContour() override { ++Calls; }
    UPInt Calls = 0;
};

void FuzzHtml(const UByte* data, size_t size, bool multiline, bool wide)
{
    GPtr<GMvStyledText> text = GPtr<GMvStyledText>::Adopt(new GMvStyledText());
    GMvTextFormat f;
    f.InitByDefaultValues();
    text->SetDefaultTextFormat(f);
    GMvTextHTMLImageTagInfoArray images;
    if (wide) {
        garray<wchar16> chars;
        chars.Resize(size / 2 + 1);
        if (size >= 2)
            std::memcpy(chars.GetDataPtr(), data, (size / 2) * 2);
        chars.PopBack();
        text->ParseHtml(chars.GetDataPtr(), chars.GetSize(), &images, multiline, (size & 1) != 0);
    } else {
        text->ParseHtml(reinterpret_cast<const char*>(data), size, &images, multiline, (size & 1) != 0);
    }
    GString html;
    text->GetHtml(&html);
    GPtr<GMvStyledText> again = GPtr<GMvStyledText>::Adopt(new GMvStyledText(text->GetAllocator()));
    again->ParseHtml(html.ToCStr(), html.GetSize(), nullptr, multiline, false);

    // Edits over the text read.
    UPInt len = text->GetLength();
    if (len > 2) {
        GPtr<GMvStyledText> part = text->CopyRange(len / 3, len - len / 3);
        text->Remove(len / 4, (SPInt)(len / 2));
        text->InsertStyled(*part, text->GetLength() / 2);
        GMvTextFormat bold;
        bold.SetBold(true);
        text->SetTextFormat(bold, 1, (SPInt)(text->GetLength() - 1));
        GMvTextFormat common;
        GMvTextParagraphFormat para;
        text->GetFormats(&common, &para, 0, -1);
    }
}

void FuzzCompactFont(const UByte* data, size_t size)
{
    GPodVector<UByte> block;
    block.Resize(size);
    if (size)
        std::memcpy(block.GetDataPtr(), data, size);
    GMvCompactedFont font(GMvCompactFont::Reader::Over(block));
    font.ReadHeader(0);
    CountingSink sink;
    unsigned glyphs = font.GetNumGlyphs() < 4096 ? font.GetNumGlyphs() : 4096;
    for (unsigned i = 0; i < glyphs; ++i) {
        font.DecodeGlyph(i, &sink);
        font.GetGlyphIndex(font.GetGlyphCode(i));
        font.GetKerningAdjustment(font.GetGlyphCode(i), 'a');
    }
    font.GetCharRanges();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const UByte* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 4) {
    case 0: FuzzHtml(data + 1, size - 1, true, false); break;
    case 1: FuzzHtml(data + 1, size - 1, false, false); break;
    case 2: FuzzHtml(data + 1, size - 1, true, true); break;
    case 3: FuzzCompactFont(data + 1, size - 1); break;
    }
    return 0;
}
