// Lays out a 10,000-character styled text (several fonts, sizes, colours,
// bold and italic runs, word wrapped) again and again at alternating widths,
// and, in the same run, only measures its characters through the font (the
// floor no layout can beat: glyph lookup and advance per character). Prints
// the time per layout, the floor and their ratio. Then draws the laid-out
// text through the font cache to a renderer that only counts (glyph textures
// rendered once): a draw that keeps its text batch against one that rebuilds
// it every time, with their ratio. Last, a typed key: in one paragraph of
// 400,000 characters against the same text in paragraphs of about 400.
// Usage: gmv_text_bench [rounds] (rounds: 50, or QV_BENCH_REPS)
#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Text/GMvFontCacheManager.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvTextDocView.h"
#include "Gmv/Text/GMvTextTagLoaders.h"
#include "Gmv/Text/GMvTextDisplay.h"
#include "tools/SwfWriter/SwfWriter.h"
#include "support/NullRenderer.h"
#include "bench/common/PairedRuns.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qv::swf;

namespace {

class MemoryOpener : public GMvFileOpener
{
public:
    explicit MemoryOpener(Bytes bytes) : Movie(std::move(bytes)) {}
    GFile* OpenFileEx(const char* url, GMvLog*) override
    {
        return new GMemoryFile(url, Movie.data(), static_cast<int>(Movie.size()), false);
    }
    SInt64 GetFileModifyTime(const char*) override { return 0; }
    Bytes Movie;
};

class QuietLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned, const char*, va_list) override {}
};

// Printable ASCII with widths that vary as in a proportional face.
FontDesc BenchFont(const char* name, bool bold)
{
    FontDesc d;
    d.name = name;
    d.bold = bold;
    d.ascent = 900;
    d.descent = 250;
    d.leading = 40;
    for (uint16_t c = 32; c < 127; ++c) {
        int w = 300 + (c * 37) % 400 + (bold ? 60 : 0);
        GlyphOutline g;
        if (c != ' ')
            g.Box(40, -700 - (c % 3) * 50, w - 40, 0);
        d.glyphs.push_back(g);
        d.codes.push_back(c);
        d.advances.push_back(uint16_t(w));
    }
    d.kerning = {{'A', 'V', -80}, {'T', 'o', -60}, {'W', 'a', -40}};
    return d;
}

// About `chars` characters of HTML text in paragraphs of styled runs.
std::string StyledHtml(size_t chars, size_t* plainLength)
{
    static const char* words[] = {"Quivrance", "adventure", "lantern", "harbour", "Avenue", "Tower", "with", "a",
                                  "the", "of", "gate", "wandering", "keeper", "Waves", "tonight", "map"};
    static const char* colors[] = {"#202020", "#803010", "#105080", "#406020"};
    std::string html;
    size_t plain = 0;
    unsigned n = 0;
    while (plain < chars) {
        html += "<p>";
        for (int run = 0; run < 6 && plain < chars; ++run, ++n) {
            std::string open, close;
            switch (n % 5) {
            case 0: open = "<b>"; close = "</b>"; break;
            case 1: open = "<i>"; close = "</i>"; break;
            case 2: open = std::string("<font color='") + colors[n % 4] + "' size='" + std::to_string(12 + n % 9) + "'>";
                    close = "</font>"; break;
            case 3: open = "<font face='BenchSerif'>"; close = "</font>"; break;
            default: break;
            }
            html += open;
            for (int w = 0; w < 7 && plain < chars; ++w) {
                std::string word = words[(n * 7 + w * 3) % 16];
                html += word + " ";
                plain += word.size() + 1;
            }
            html += close;
        }
        html += "</p>";
        ++plain;  // the paragraph end
    }
    *plainLength = plain;
    return html;
}

// Textures that take their glyphs and a renderer that counts the quads it is given.
class CountingTexture : public qvtest::NullTexture
{
public:
    explicit CountingTexture(GRenderer* r) : pRenderer(r) {}
    bool InitDynamicTexture(int, int, int, int, int, int) override { return true; }
    GRenderer* GetRenderer() const override { return pRenderer; }
    bool IsDataValid() const override { return true; }

private:
    GRenderer* pRenderer;
};

class CountingRenderer : public qvtest::NullRenderer
{
public:
    ~CountingRenderer() override
    {
        for (GTexture* t : Textures)
            t->Release();
    }
    GTexture* CreateTexture() override
    {
        CountingTexture* t = new CountingTexture(this);
        t->AddRef();
        Textures.push_back(t);
        return t;
    }
    void DrawBitmaps(const BitmapDesc*, int, int, int count, const GTexture*, const GMatrix2D&, CachedData*) override
    {
        Quads += (UPInt)count;
    }
    UPInt Quads = 0;
    std::vector<GTexture*> Textures;
};

class CountingShapes : public GMvTextShapeDrawer
{
public:
    void DrawGlyphShape(GMvShapeBase*, const GMatrix2D&, const GCxform&) override { ++Shapes; }
    void DrawImageShape(GMvShapeBase*, const GMatrix2D&, const GCxform&) override { ++Shapes; }
    void DrawDecorations(GMvDrawingContext*, const GMatrix2D&, const GCxform&) override { ++Shapes; }
    UPInt Shapes = 0;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Milliseconds a typed key costs (one character inserted in the middle of
// the text, then the layout brought up to date).
double TypingMsAKey(GMvTextDocView* view, const std::string& text, int keys)
{
    view->SetText(text.c_str());
    view->Format();
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < keys; ++k) {
        GMvTextDocView::EditParams p;
        p.Pos = text.size() / 2 + (UPInt)k;
        p.Char = 'x';
        view->EditCommand(GMvTextDocView::Edit_InsertChar, p);
        view->Format();
    }
    return 1000 * Seconds(std::chrono::steady_clock::now() - t0) / keys;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : qvbench::repsFromEnvironment(50);

    GMv_RegisterTextTagLoaders();
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameCount(1);
    m.Add(kDefineFont2, tags::DefineFontFull(1, BenchFont("BenchSans", false)));
    m.Add(kDefineFont2, tags::DefineFontFull(2, BenchFont("BenchSans", true)));
    m.Add(kDefineFont2, tags::DefineFontFull(3, BenchFont("BenchSerif", false)));
    GPtr<MemoryOpener> opener = GPtr<MemoryOpener>::Adopt(new MemoryOpener(m.ShowFrame().End().Build()));
    GPtr<QuietLog> log = GPtr<QuietLog>::Adopt(new QuietLog());
    GMvLoader loader(opener, nullptr, nullptr);
    loader.SetState(GMvState::State_Log, log);
    GPtr<GMvMovieDefImpl> def = GPtr<GMvMovieDefImpl>::Adopt(loader.CreateMovie("bench.swf", GMvLoader::LoadWaitCompletion));
    if (!def) {
        std::printf("gmv_text_bench: the font movie did not load\n");
        return 1;
    }

    GPtr<GMvFontManager> fonts = GPtr<GMvFontManager>::Adopt(new GMvFontManager(def, nullptr));
    GPtr<GMvTextAllocator> alloc = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator());
    GPtr<GMvTextDocView> view = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(alloc, fonts, log));
    GMvTextFormat format;
    format.InitByDefaultValues();
    format.SetFontList("BenchSans");
    format.SetFontSize(14);
    view->SetDefaultTextFormat(format);
    view->SetMultiline(true);
    view->SetWordWrap(true);
    const float widths[2] = {12000, 11000};
    view->SetViewRect(GRectF(0, 0, widths[0], 400000));

    size_t plainLength = 0;
    std::string html = StyledHtml(10000, &plainLength);
    view->SetHtml(html.c_str(), (SPInt)html.size());
    view->Format();
    GString text;
    view->GetText(&text);
    const UPInt lines = view->GetLinesCount();
    view->SetViewRect(GRectF(0, 0, widths[1], 400000));
    const UPInt narrowLines = view->GetLinesCount();

    // Floor: every character's glyph and advance from the plain face.
    GMvFontHandle* plainFace = fonts->CreateFontHandle("BenchSans", 0);
    if (!plainFace || !plainFace->GetFont()) {
        std::printf("gmv_text_bench: BenchSans not found\n");
        return 1;
    }
    GMvFont* font = plainFace->GetFont();
    const char* chars = text.ToCStr();
    const UPInt byteLength = text.GetSize();
    volatile double sink = 0;
    auto floorTime = std::chrono::steady_clock::duration::zero();
    auto layoutTime = floorTime;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        double sum = 0;
        for (UPInt i = 0; i < byteLength; ++i) {
            int index = font->GetGlyphIndex((UByte)chars[i]);
            sum += index >= 0 ? font->GetAdvance(index) : 0;
        }
        sink = sink + sum;
        auto t1 = std::chrono::steady_clock::now();
        floorTime += t1 - t0;

        view->SetViewRect(GRectF(0, 0, widths[r & 1], 400000));
        t0 = std::chrono::steady_clock::now();
        view->Format();
        t1 = std::chrono::steady_clock::now();
        layoutTime += t1 - t0;
    }
    plainFace->Release();

    // Drawing: every line is visible; 14-pixel glyphs come from the glyph textures.
    GPtr<CountingRenderer> renderer = GPtr<CountingRenderer>::Adopt(new CountingRenderer());
    GPtr<GMvFontCacheManager> cache = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true));
    CountingShapes shapes;
    GMvTextDisplayEnv env;
    env.pRenderer = renderer;
    env.pLog = log;
    env.pFontCache = cache;
    env.ViewportMatrix = GMatrix2D::Scaling(0.05f, 0.05f);
    env.pShapeDrawer = &shapes;
    GMvTextLineBuffer& drawn = view->GetLineBuffer();
    const GMvGlyphDisplayParams params;
    drawn.Display(env, GMatrix2D(), GCxform(), true, params);  // renders the glyphs into the textures
    const UPInt quadsPerDraw = renderer->Quads, shapesPerDraw = shapes.Shapes;
    auto keptTime = std::chrono::steady_clock::duration::zero();
    auto rebuiltTime = keptTime;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        drawn.Display(env, GMatrix2D(), GCxform(), true, params);
        auto t1 = std::chrono::steady_clock::now();
        keptTime += t1 - t0;
        drawn.InvalidateCacheFlag();  // as a changed text or colour does
        t0 = std::chrono::steady_clock::now();
        drawn.Display(env, GMatrix2D(), GCxform(), true, params);
        t1 = std::chrono::steady_clock::now();
        rebuiltTime += t1 - t0;
    }

    // Typing: the edited paragraph is laid out again whole, so a key in one
    // paragraph of 400,000 characters against the same text in paragraphs
    // of 400.
    std::string oneParagraph, manyParagraphs;
    while (oneParagraph.size() < 400000) {
        const char* words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
        oneParagraph += words;
        manyParagraphs += words;
        if (manyParagraphs.size() % 400 < 57)
            manyParagraphs += "\n";
    }
    const double longKey = TypingMsAKey(view, oneParagraph, 20);
    const double shortKey = TypingMsAKey(view, manyParagraphs, 20);

    std::printf("text: %zu characters (%zu of HTML), %zu lines at %.0f twips, %zu at %.0f\n",
                (size_t)text.GetLength(), html.size(), (size_t)lines, widths[0], (size_t)narrowLines, widths[1]);
    std::printf("rounds: %d\n", rounds);
    std::printf("measure floor: %.3f ms a pass\n", 1000 * Seconds(floorTime) / rounds);
    std::printf("layout:        %.3f ms a layout\n", 1000 * Seconds(layoutTime) / rounds);
    std::printf("layout / floor: %.1fx\n", Seconds(layoutTime) / Seconds(floorTime));
    std::printf("draw: %zu glyph quads and %zu glyph shapes a draw\n", (size_t)quadsPerDraw, (size_t)shapesPerDraw);
    std::printf("draw, batch kept:    %.3f ms a draw\n", 1000 * Seconds(keptTime) / rounds);
    std::printf("draw, batch rebuilt: %.3f ms a draw\n", 1000 * Seconds(rebuiltTime) / rounds);
    std::printf("rebuilt / kept: %.1fx\n", Seconds(rebuiltTime) / Seconds(keptTime));
    std::printf("typing, one paragraph of %zu characters: %.3f ms a key\n", oneParagraph.size(), longKey);
    std::printf("typing, paragraphs of about 400:         %.3f ms a key\n", shortKey);
    std::printf("one paragraph / short paragraphs: %.1fx\n", longKey / shortKey);
    return 0;
}
