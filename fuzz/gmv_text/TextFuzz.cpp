// Fuzz target: the HTML reader of text fields and the readers of font data.
// The first byte picks the reader:
//   0, 1  HTML as UTF-8 (multiline / single line), then written back, read
//         again, laid out with its images and with image substitutions of
//         pieces of the input (sizes up to the 32-bit limit), and edited;
//   2     HTML as UTF-16;
//   3     a compact font block: header, lookups and every outline;
//   4     a font tag (DefineFont 1/2/3, DefineCompactedFont, then font info)
//         in a movie loaded from memory, queried, used for a layout and
//         drawn through the font cache (glyph textures and shapes, faux
//         styles) at a scale the input picks; with the top bit of the byte
//         that picks the tag, its glyphs are packed into textures first.
#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Kernel/GPodVector.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Shapes/GMvDrawingContext.h"
#include "Gmv/Shapes/GMvShape.h"
#include "Gmv/Text/GMvCompactedFont.h"
#include "Gmv/Text/GMvFontCacheManager.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvFontParams.h"
#include "Gmv/Text/GMvStyledText.h"
#include "Gmv/Text/GMvTextDocView.h"
#include "Gmv/Text/GMvTextTagLoaders.h"
#include "tests/support/NullRenderer.h"
#include "tools/SwfWriter/SwfWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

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

// The IMG tags get sizes and offsets from the input, as a text field sizes
// them once loaded; short pieces of the input become image substitutions
// (lengths 0 to 16: the view refuses the empty and the too long ones).
void AddImages(GMvTextDocView* view, GMvTextHTMLImageTagInfoArray& images, const UByte* data, size_t size)
{
    if (!size)
        return;
    auto sized = [&](GMvTextImageDesc* d, size_t at) {
        d->ScreenWidth = UInt32(data[at % size]) << (data[(at + 1) % size] % 32);
        d->ScreenHeight = UInt32(data[(at + 2) % size]) << (data[(at + 3) % size] % 32);
        d->Matrix = GMatrix2D::Translation(0, -float(SInt32(data[(at + 4) % size]) * 200 - 20000));
    };
    for (UPInt i = 0; i < images.GetSize(); ++i)
        if (GMvTextHTMLImageTagDesc* d = images[i].ImageDesc)
            sized(d, i * 5);
    for (size_t at = 0; at + 17 <= size && at < 17 * 40; at += 17) {
        wchar16 key[16];
        const UPInt length = data[at] % 17;
        for (UPInt k = 0; k < length; ++k)
            key[k] = data[at + 1 + k];
        GPtr<GMvTextImageDesc> image = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc());
        sized(image, at + 1);
        view->AddImageSubstitution(key, length, image);
    }
}

void FuzzHtml(const UByte* data, size_t size, bool multiline, bool wide)
{
    GPtr<GMvStyledText> text = GPtr<GMvStyledText>::Adopt(new GMvStyledText());
    GMvTextFormat f;
    f.InitByDefaultValues();
    text->SetDefaultTextFormat(f);
    GMvTextHTMLImageTagInfoArray images;
    (void)images;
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

    // The same HTML laid out at a width the input chooses.
    GPtr<GMvTextDocView> view = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(nullptr, nullptr, nullptr));
    view->SetViewRect(GRectF(0, 0, (float)(size % 4000), 2000));
    view->SetWordWrap((size & 2) != 0);
    view->SetMultiline(multiline);
    view->SetAutoFit((GMvTextDocView::AutoFit)(size % 3));
    GMvTextHTMLImageTagInfoArray laid;
    if (!wide)
        view->SetHtml(reinterpret_cast<const char*>(data), (SPInt)size, false, &laid);
    AddImages(view, laid, data, size);
    view->Format();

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

class MemoryOpener : public GMvFileOpener
{
public:
    GFile* OpenFileEx(const char* url, GMvLog*) override
    {
        return new GMemoryFile(url, Bytes.data(), (int)Bytes.size(), false);
    }
    SInt64 GetFileModifyTime(const char*) override { return ++Time; }  // never shared
    qv::swf::Bytes Bytes;
    SInt64 Time = 0;
};

class QuietLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned, const char*, va_list) override {}
};

// Textures that accept every image and read what each update names; a
// renderer that counts the glyph quads it is given.
class SinkTexture : public qvtest::NullTexture
{
public:
    bool InitDynamicTexture(int, int, int, int, int, int) override { return true; }
    bool InitTexture(GImageBase*, int, int) override { return true; }
    void Update(int, int count, const UpdateRect* rects, const GImageBase* image) override
    {
        for (int i = 0; i < count; ++i)  // touch what the update names
            for (SInt32 y = rects[i].Source.Top; y < rects[i].Source.Bottom; ++y)
                Sum += image->pData[(UPInt)y * image->Pitch + (UPInt)rects[i].Source.Left];
    }
    bool IsDataValid() const override { return true; }
    unsigned Sum = 0;
};

class SinkRenderer : public qvtest::NullRenderer
{
public:
    GTexture* CreateTexture() override { return new SinkTexture(); }
    void DrawBitmaps(const BitmapDesc* quads, int, int start, int count, const GTexture*, const GMatrix2D&,
                     CachedData*) override
    {
        for (int i = start; i < start + count; ++i)
            Quads += quads[i].Coords.Left < quads[i].Coords.Right;
    }
    unsigned Quads = 0;
};

class CountingShapes : public GMvTextShapeDrawer
{
public:
    void DrawGlyphShape(GMvShapeBase* shape, const GMatrix2D&, const GCxform&) override
    {
        GRectF b = shape->ComputeBound();
        Count += b.Left <= b.Right;
    }
    void DrawImageShape(GMvShapeBase*, const GMatrix2D&, const GCxform&) override { ++Count; }
    void DrawDecorations(GMvDrawingContext* d, const GMatrix2D&, const GCxform&) override
    {
        GRectF b = d->GetBounds();
        Count += b.Left <= b.Right;
    }
    unsigned Count = 0;
};

// Lays a short text out in a narrow, wrapping field with the font and draws
// it at a scale (and with faux styles and filters) the input picks.
void LayOut(GMvFontResource* res, const UByte* data, size_t size)
{
    GMvFontHandle* handle = new GMvFontHandle(nullptr, res, "Fuzz");
    GPtr<GMvTextDocView> view = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(nullptr, nullptr, nullptr));
    GMvTextFormat f;
    f.InitByDefaultValues();
    f.SetFontHandle(handle);
    f.SetKerning(true);
    view->SetDefaultTextFormat(f);
    view->SetViewRect(GRectF(0, 0, 900, 900));
    view->SetWordWrap(true);
    view->SetText("Wave AV to-day\tok\nnext");
    view->Format();
    handle->Release();

    static GPtr<GMvFontCacheManager> cache = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true));
    GPtr<SinkRenderer> renderer = GPtr<SinkRenderer>::Adopt(new SinkRenderer());
    CountingShapes shapes;
    GMvTextDisplayEnv env;
    env.pRenderer = renderer;
    env.pFontCache = cache;
    env.pShapeDrawer = &shapes;
    const UByte pick = size > 1 ? data[size - 1] : 0;
    const float scale = 0.25f * (1 + (pick & 15));
    env.ViewportMatrix = GMatrix2D::Scaling(0.05f * scale, 0.05f * scale);
    GMvGlyphDisplayParams params;
    params.Text.BlurX = (pick & 0x10) ? 24 : 0;
    params.Text.BlurY = (pick & 0x20) ? 40 : 0;
    if (pick & 0x40) {
        params.ShadowColor = 0x80000000u;
        params.Shadow.BlurX = params.Shadow.BlurY = 64;
        params.Shadow.Flags = (pick & 0x80) ? GMvGlyphFilterParams::Flag_Knockout : 0;
    }
    view->GetLineBuffer().Display(env, GMatrix2D(), GCxform(), true, params);
    view->GetLineBuffer().Display(env, GMatrix2D::Translation(3, 7), GCxform(), true, params);
    for (int glyph = 0; glyph < 8; ++glyph) {
        GPtr<GMvShapeBase> faux = GPtr<GMvShapeBase>::Adopt(
            cache->GetImpl()->GetGlyphShape(res, glyph, 30, (pick & 1) != 0, (pick & 2) != 0, nullptr));
        if (faux)
            faux->ComputeBound();
    }
}

void FuzzFontTag(const UByte* data, size_t size)
{
    static GPtr<MemoryOpener> opener = GPtr<MemoryOpener>::Adopt(new MemoryOpener());
    static GMvLoader* loader = [] {
        GMv_RegisterTextTagLoaders();
        GMvLoader* l = new GMvLoader(opener, nullptr, nullptr);
        l->SetState(GMvState::State_Log, GPtr<GMvState>::Adopt(new QuietLog()));
        l->SetState(GMvState::State_ImageCreator, GPtr<GMvState>::Adopt(new GMvImageCreator(true)));
        return l;
    }();
    if (size < 1)
        return;
    static const uint16_t codes[] = {10, 48, 75, 1005, 48};
    const uint16_t code = codes[data[0] % 5];
    const bool compact = data[0] % 5 == 4;
    loader->SetState(GMvState::State_FontCompactorParams,
                     compact ? GPtr<GMvState>::Adopt(new GMvFontCompactorParams(1024)) : GPtr<GMvState>());
    // Every other input packs the font's glyphs into small textures at bind time.
    static GPtr<GMvFontPackParams> pack = [] {
        GPtr<GMvFontPackParams> p = GPtr<GMvFontPackParams>::Adopt(new GMvFontPackParams());
        p->TextureWidth = p->TextureHeight = 128;
        return p;
    }();
    loader->SetState(GMvState::State_FontPackParams, (data[0] & 0x80) ? pack.GetPtr() : nullptr);
    qv::swf::MovieWriter m(code == 1005 ? qv::swf::Signature::Gmv : qv::swf::Signature::Fws, 8);
    m.SetFrameCount(1);
    qv::swf::Bytes body{1, 0};
    body.insert(body.end(), data + 1, data + size);
    m.Add(code, body);
    qv::swf::Bytes info{1, 0};
    info.insert(info.end(), data + 1, data + (size > 40 ? 40 : size));
    m.Add(code == 10 ? 13 : 62, info);
    opener->Bytes = m.ShowFrame().End().Build();
    GPtr<GMvMovieDefImpl> def = GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie("fuzz.swf", GMvLoader::LoadWaitCompletion));
    if (!def)
        return;
    GMvFont* font = def->GetDataDef()->GetLoadTaskData()->GetFontById(1);
    if (!font)
        return;
    for (unsigned c = 0; c < 300; c += 7) {
        int index = font->GetGlyphIndex((UInt16)c);
        GRectF r;
        font->GetGlyphBounds(index, &r);
        font->GetAdvance(index);
        font->GetGlyphWidth(index);
        font->GetKerningAdjustment(c, c + 1);
    }
    font->GetCharRanges();
    GPtr<GMvFontResource> res = GPtr<GMvFontResource>::Adopt(new GMvFontResource(font, (GMvMovieDefImpl*)nullptr));
    res->GetUpperCaseTop(nullptr);
    LayOut(res, data, size);
}

} // namespace

namespace {

void WriteSeed(const std::string& path, UByte mode, const qv::swf::Bytes& body)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputc(4, f);  // the font tag reader
        std::fputc(mode, f);
        std::fwrite(body.data() + 2, 1, body.size() - 2, f);  // without the font id
        std::fclose(f);
    }
}

} // namespace

// Seeds of the font tag reader, written into an empty corpus folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qv::swf::FontDesc d;
    d.name = "Seed";
    d.glyphs.resize(3);
    d.glyphs[0].Box(0, -700, 500, 0);
    d.glyphs[1].Box(0, -500, 400, 0);
    d.glyphs[2].Box(0, -700, 600, 200);
    d.codes = {'A', 'V', 'e'};
    d.advances = {600, 500, 700};
    d.ascent = 900;
    d.descent = 200;
    d.kerning = {{'A', 'V', -80}};
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-')
            continue;
        WriteSeed(std::string(arg) + "/seed-font2", 1, qv::swf::tags::DefineFontFull(1, d));
        WriteSeed(std::string(arg) + "/seed-font3", 2, qv::swf::tags::DefineFontFull(1, d));
        WriteSeed(std::string(arg) + "/seed-font1", 0, qv::swf::tags::DefineFont1(1, d.glyphs));
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const UByte* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 5) {
    case 0: FuzzHtml(data + 1, size - 1, true, false); break;
    case 1: FuzzHtml(data + 1, size - 1, false, false); break;
    case 2: FuzzHtml(data + 1, size - 1, true, true); break;
    case 3: FuzzCompactFont(data + 1, size - 1); break;
    case 4: FuzzFontTag(data + 1, size - 1); break;
    }
    return 0;
}
