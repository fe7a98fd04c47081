// Exports and imports between movies: symbol binding, the ".gmv" first rule,
// font libraries, self and recursive imports.
#include "LoaderFixture.h"
#include "Gmv/Loader/GASExecuteTag.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvPNGState.h"
#include "Gmv/Shapes/GMvShapeCharacterDef.h"

using namespace qv::swf;

namespace {

// A library exporting a shape under `symbol`; `width` tells the copies apart.
Bytes Library(Signature sig, const std::string& symbol, int32_t width)
{
    // Shape id 3 spans from 0 to width, and its right edge is what ShapeWidth reads to tell the
    // library copies apart.
    MovieWriter m(sig, 8);
    m.SetFrameCount(1);
    m.Add(kDefineShape, tags::DefineShapeRect(3, {0, width, 0, 20}, 0, 0, 255));
    m.Add(kExportAssets, tags::ExportAssets({{3, symbol}}));
    m.ShowFrame().End();
    return m.Build();
}

// Each pair becomes one ImportAssets2 tag: a URL followed by its id-and-name entries.
Bytes Importer(Signature sig, const std::vector<std::pair<std::string, Entries>>& imports)
{
    MovieWriter m(sig, 8);
    m.SetFrameCount(1);
    for (const auto& imp : imports)
        m.Add(kImportAssets2, tags::ImportAssets2(imp.first, imp.second));
    m.ShowFrame().End();
    return m.Build();
}

float ShapeWidth(GMvCharacterDef* def)
{
    // Returning -1 for an unbound id keeps a missing definition apart from any width the libraries
    // use; the cast treats the definition as a shape.
    return def ? static_cast<GMvShapeBaseCharacterDef*>(def)->GetBounds().Right : -1.0f;
}

}  // namespace

TEST_F(LoaderTest, ImportedSymbolsBindToTheExportingMovie)
{
    struct Visitor : GMvImportVisitor
    {
        // Records each imported movie's URL as the loader passes it.
        void Visit(GMvMovieDef*, GMvMovieDef*, const char* url) override { Urls.push_back(url); }
        std::vector<std::string> Urls;
    };
    GPtr<Visitor> visitor = GPtr<Visitor>::Adopt(new Visitor());
    Loader->SetState(GMvState::State_ImportVisitor, visitor);
    Write("lib.swf", Library(Signature::Fws, "Box", 400));
    // Id 7 asks for the exported "Box" and id 8 for "Nope", which lib.swf does not export.
    GPtr<GMvMovieDefImpl> def = Load(Write("main.swf", Importer(Signature::Fws, {{"lib.swf", {{7, "Box"}, {8, "Nope"}}}})));
    ASSERT_TRUE(def) << Log->All();
    EXPECT_EQ(ShapeWidth(def->GetCharacterDef(7)), 400.0f);
    // The unexported name leaves its id unbound and logs an import error, while the other entry of
    // the same import still binds.
    EXPECT_EQ(def->GetCharacterDef(8), nullptr);
    EXPECT_TRUE(Log->Contains("Import error: GMvResource 'Nope' is not exported from movie 'lib.swf'", 0x10));
    // One import tag gives one imported movie, and the visitor sees its URL as written in the tag.
    EXPECT_EQ(def->GetImportedMovieCount(), 1u);
    ASSERT_EQ(visitor->Urls.size(), 1u);
    EXPECT_EQ(visitor->Urls[0], "lib.swf");
    // The init-action list of frame 0 holds the import's execute tag.
    GMvTimelineDef::Frame init;
    ASSERT_TRUE(def->GetDataDef()->GetInitActions(&init, 0));
    EXPECT_TRUE(init.pTagPtrList[0]->IsInitImportActionsTag());
}

TEST_F(LoaderTest, GmvMoviesAskForTheGmvLibraryFirst)
{
    Write("lib.swf", Library(Signature::Fws, "Box", 100));
    Write("lib.gmv", Library(Signature::Gmv, "Box", 200));
    // The importer names lib.swf but is a GMV movie, so lib.gmv is taken, as its 200-wide shape
    // shows, and lib.swf is never opened.
    GPtr<GMvMovieDefImpl> gmv = Load(Write("main.gmv", Importer(Signature::Gmv, {{"lib.swf", {{7, "Box"}}}})));
    ASSERT_TRUE(gmv) << Log->All();
    EXPECT_EQ(ShapeWidth(gmv->GetCharacterDef(7)), 200.0f);
    EXPECT_FALSE(Opener->WasOpened("/lib.swf"));

    // A plain SWF importer opens the name as written and binds the 100-wide copy.
    GPtr<GMvMovieDefImpl> swf = Load(Write("main.swf", Importer(Signature::Fws, {{"lib.swf", {{7, "Box"}}}})));
    ASSERT_TRUE(swf);
    EXPECT_EQ(ShapeWidth(swf->GetCharacterDef(7)), 100.0f);
    EXPECT_TRUE(Opener->WasOpened("/lib.swf"));

    // Without a .gmv copy, a GMV movie falls back to the name as written,
    // also when opening the .gmv name throws.
    Write("other.swf", Library(Signature::Fws, "Box", 300));
    // The fixture's opener throws when asked for other.gmv, and only other.swf exists.
    Opener->ThrowOn = "other.gmv";
    GPtr<GMvMovieDefImpl> fallback = Load(Write("main2.gmv", Importer(Signature::Gmv, {{"other.swf", {{7, "Box"}}}})));
    ASSERT_TRUE(fallback) << Log->All();
    EXPECT_TRUE(Opener->WasOpened("/other.gmv"));
    EXPECT_EQ(ShapeWidth(fallback->GetCharacterDef(7)), 300.0f);
}

TEST_F(LoaderTest, ImportedMoviesKeepOneEntryPerImport)
{
    Write("a.swf", Library(Signature::Fws, "A", 100));
    Write("b.swf", Library(Signature::Fws, "B", 200));
    // The first import names a symbol a.swf does not export, so it binds nothing.
    GPtr<GMvMovieDefImpl> def =
        Load(Write("main.swf", Importer(Signature::Fws, {{"a.swf", {{7, "Missing"}}}, {"b.swf", {{8, "B"}}}})));
    ASSERT_TRUE(def);
    ASSERT_EQ(def->GetImportedMovieCount(), 2u);
    // The failed import still takes slot 0, so b.swf stays at index 1 in import order.
    EXPECT_EQ(def->GetBindData()->GetImportedMovie(0), nullptr);
    GMvMovieDefImpl* b = def->GetBindData()->GetImportedMovie(1);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(std::string(b->GetFileURL()).find("b.swf"), std::string::npos);
}

// A font search names each import URL it looked in once, in import order;
// URLs differing in case are different URLs.
TEST_F(LoaderTest, AFontSearchListsEachImportUrlOnce)
{
    Write("a.swf", Library(Signature::Fws, "A", 100));
    Write("A.SWF", Library(Signature::Fws, "A", 150));
    Write("b.swf", Library(Signature::Fws, "B", 200));
    // a.swf is imported twice and A.SWF once, so the search list must hold a.swf once at its first
    // place and A.SWF as an entry of its own.
    GPtr<GMvMovieDefImpl> def = Load(Write(
        "main.swf", Importer(Signature::Fws,
                             {{"a.swf", {{7, "A"}}}, {"b.swf", {{8, "B"}}}, {"a.swf", {{9, "A"}}}, {"A.SWF", {{10, "A"}}}})));
    ASSERT_TRUE(def) << Log->All();
    GMvMovieDef::FontSearchInfo info;
    // No import exports a font named Missing, so the search ends NotFound after looking in every
    // import URL.
    EXPECT_EQ(def->GetFontResource("Missing", 0, &info), nullptr);
    EXPECT_EQ(info.SearchStatus, GMvMovieDef::FontSearchInfo::NotFound);
    std::vector<std::string> urls;
    for (const GString& url : info.ImportSearchUrls)
        urls.push_back(url.ToCStr());
    EXPECT_EQ(urls, (std::vector<std::string>{"a.swf", "b.swf", "A.SWF"}));
}

TEST_F(LoaderTest, FontLibraryImportsBindPlaceholderFonts)
{
    GPtr<GMvFontLib> fontLib = GPtr<GMvFontLib>::Adopt(new GMvFontLib());
    // With a font library set, imports from the font-library movie become placeholder fonts and
    // the movie is not opened.
    Loader->SetState(GMvState::State_FontLib, fontLib);
    MovieWriter m(Signature::Gmv, 8);
    m.SetFrameCount(1);
    m.Add(kDefineFont2, tags::DefineFont2(1, "Arial"));
    // Neither the .SWF name nor a .gmv form of it is opened, yet the import keeps its one entry
    // with no movie bound.
    m.Add(kImportAssets2, tags::ImportAssets2("fonts/GmvFontLib.SWF", {{20, "Verdana"}, {21, "Times"}}));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("fonts.gmv", m.Build()));
    ASSERT_TRUE(def) << Log->All();
    EXPECT_FALSE(Opener->WasOpened("GmvFontLib.SWF"));
    EXPECT_FALSE(Opener->WasOpened("GmvFontLib.gmv"));
    ASSERT_EQ(def->GetImportedMovieCount(), 1u);
    EXPECT_EQ(def->GetBindData()->GetImportedMovie(0), nullptr);

    GMvMovieDef::FontSearchInfo info;
    // The lookup by lowercase "verdana" finds the placeholder named "Verdana", flagged
    // FF_NotResolved and reported as found in the imports' font library.
    GMvFontResource* verdana = def->GetFontResource("verdana", 0, &info);
    ASSERT_NE(verdana, nullptr);
    EXPECT_STREQ(verdana->GetName(), "Verdana");
    EXPECT_TRUE(verdana->GetFontFlags() & GMvFont::FF_NotResolved);
    EXPECT_EQ(info.SearchStatus, GMvMovieDef::FontSearchInfo::FoundInImportsFontLib);
    // GetFontResource hands out a reference the caller must release.
    verdana->Release();
    // The movie's own font without glyphs is marked as having them elsewhere.
    GMvFontResource* arial = def->GetFontResource("Arial", 0, &info);
    ASSERT_NE(arial, nullptr);
    EXPECT_EQ(info.SearchStatus, GMvMovieDef::FontSearchInfo::FoundInResourcesNoGlyphs);
    arial->Release();
    // Asking for Arial in bold returns nothing.
    EXPECT_EQ(def->GetFontResource("Arial", GMvFont::FF_Bold, &info), nullptr);

    // Without a font library only an IME candidate-font import stays unloaded.
    Loader->SetState(GMvState::State_FontLib, nullptr);
    // With no font library, the IME candidate-list font import loads without gmvfontlib.swf ever
    // being opened.
    GPtr<GMvMovieDefImpl> ime = Load(Write("ime.swf", Importer(Signature::Fws,
                                                               {{"gmvfontlib.swf", {{5, "$IMECandidateListFont"}}}})));
    ASSERT_TRUE(ime);
    EXPECT_FALSE(Opener->WasOpened("gmvfontlib.swf"));
    // An Arial import from the same URL makes the loader open gmvfontlib.swf, which was never
    // written, so the load fails.
    EXPECT_FALSE(Load(Write("needs.swf", Importer(Signature::Fws, {{"gmvfontlib.swf", {{5, "Arial"}}}}))));
    EXPECT_TRUE(Opener->WasOpened("gmvfontlib.swf"));
}

TEST_F(LoaderTest, FontsWithoutGlyphsTakeTheFirstStandInOfAGlyphsImport)
{
    // The "_glyphs" movie has three fonts named "Face": the first without
    // glyphs, the second with one glyph but another code page, the third
    // with two glyphs and the plain style. Only the third can stand in.
    auto face = [](unsigned glyphs, bool ansi) {
        FontDesc f;
        f.name = "Face";
        f.ansi = ansi;
        for (unsigned i = 0; i < glyphs; ++i) {
            f.glyphs.emplace_back();
            f.glyphs.back().Box(0, -700, 500, 0);
            f.codes.push_back(uint16_t('a' + i));
            f.advances.push_back(560);
        }
        return f;
    };
    MovieWriter lib(Signature::Fws, 8);
    lib.SetFrameCount(1);
    lib.Add(kDefineFont2, tags::DefineFontFull(1, face(0, false)));
    lib.Add(kDefineFont2, tags::DefineFontFull(2, face(1, true)));
    lib.Add(kDefineFont2, tags::DefineFontFull(4, face(2, false)));
    // Only font 4, the third "Face", is exported.
    lib.Add(kExportAssets, tags::ExportAssets({{4, "Face"}}));
    lib.ShowFrame().End();
    Write("fonts_glyphs.swf", lib.Build());

    MovieWriter m(Signature::Fws, 8);
    m.SetFrameCount(1);
    m.Add(kImportAssets2, tags::ImportAssets2("fonts_glyphs.swf", {{9, "Face"}}));
    m.Add(kDefineFont2, tags::DefineFont2(3, "Face"));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("text.swf", m.Build()));
    ASSERT_TRUE(def) << Log->All();
    GMvMovieDef::FontSearchInfo info;
    GMvFontResource* font = def->GetFontResource("Face", 0, &info);
    ASSERT_NE(font, nullptr);
    // The result counts as found in the movie's own resources, carries the two glyphs of font 4,
    // and is not marked unresolved.
    EXPECT_EQ(info.SearchStatus, GMvMovieDef::FontSearchInfo::FoundInResources);
    EXPECT_EQ(font->GetFont()->GetGlyphShapeCount(), 2u);
    EXPECT_FALSE(font->GetFontFlags() & GMvFont::FF_NotResolved);
    font->Release();
}

TEST_F(LoaderTest, SelfImportsWarnAndCyclesFail)
{
    MovieWriter self(Signature::Fws, 8);
    self.SetFrameCount(1);
    self.Add(kDefineShape, tags::DefineShapeRect(3, {0, 60, 0, 20}, 0, 0, 0));
    self.Add(kExportAssets, tags::ExportAssets({{3, "Me"}}));
    // self.swf imports its own export "Me" under id 9.
    self.Add(kImportAssets, tags::ImportAssets("self.swf", {{9, "Me"}}));
    self.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("self.swf", self.Build()));
    ASSERT_TRUE(def) << Log->All();
    EXPECT_TRUE(Log->Contains("Warning: Self recursive import detected in 'self.swf'", 0x11));
    // After the warning, id 9 is bound to the movie's own 60-wide shape.
    EXPECT_EQ(ShapeWidth(def->GetCharacterDef(9)), 60.0f);

    Write("ping.swf", Importer(Signature::Fws, {{"pong.swf", {{1, "X"}}}}));
    Write("pong.swf", Importer(Signature::Fws, {{"ping.swf", {{1, "X"}}}}));
    // ping imports pong, which imports ping again, so the load closes a cycle and is refused.
    EXPECT_FALSE(Load(Dir + "/ping.swf"));
    EXPECT_TRUE(Log->Contains("Error: Recursive import detected. Import stack:\n", 0x10));
    // The stack lists each URL from the first load through the repeated one.
    EXPECT_TRUE(Log->Contains("ping.swf\n" + Dir + "/pong.swf\n" + Dir + "/ping.swf\n"));
}

namespace {

// An uncompressed 24-bit TGA of one colour, top row first.
Bytes Tga(uint16_t w, uint16_t h, UByte r, UByte g, UByte b)
{
    BitWriter t;
    // Header per the TGA format: no id field, no colour map, type 2 for uncompressed true-colour,
    // five empty colour-map bytes, origin, size, 24 bits per pixel and descriptor 0x20 for a
    // top-left origin.
    t.U8(0);
    t.U8(0);
    t.U8(2);
    for (int i = 0; i < 5; ++i)
        t.U8(0);
    t.U16(0);
    t.U16(0);
    t.U16(w);
    t.U16(h);
    t.U8(24);
    t.U8(0x20);
    // Each pixel is stored blue, green, red.
    for (int i = 0; i < w * h; ++i) {
        t.U8(b);
        t.U8(g);
        t.U8(r);
    }
    return t.Take();
}

struct CountingVisitor : GMvMovieDef::ResourceVisitor
{
    void Visit(GMvMovieDef*, GMvResource*, int id, const char* name) override
    {
        Ids.push_back(id);
        // An unnamed resource is recorded as an empty string so Names stays aligned with Ids.
        Names.push_back(name ? name : "");
    }
    std::vector<int> Ids;
    std::vector<std::string> Names;
};

}  // namespace

TEST_F(LoaderTest, ExternalImagesAreSharedAndVisited)
{
    Write("ext.tga", Tga(4, 2, 10, 20, 30));
    Write("grad.tga", Tga(16, 16, 1, 2, 3));
    auto movie = [](uint16_t bitmapId) {
        MovieWriter m(Signature::Gmv, 8);
        m.SetFrameCount(1);
        // Only the bitmap id differs between the two movies, 2 or 5, while the external images
        // keep ids 4 and 3.
        m.Add(kDefineBitsLossless, tags::DefineBitsLossless(bitmapId, 5, 1, 1, {0, 1, 2, 3}));
        // The tag gives a zero size; the width 4 checked below comes from ext.tga itself.
        m.Add(kDefineExternalImage, tags::DefineExternalImage(4, 13, 0, 0, "Ext", "ext.tga"));
        m.Add(kDefineExternalGradientImage, tags::DefineExternalGradientImage(3, 13, 16, "grad.tga"));
        m.Add(kDefineFont2, tags::DefineFont2(9, "Arial"));
        m.Add(kExportAssets, tags::ExportAssets({{bitmapId, "Dot"}}));
        return m.ShowFrame().End().Build();
    };
    GPtr<GMvMovieDefImpl> a = Load(Write("a.gmv", movie(2)));
    GPtr<GMvMovieDefImpl> b = Load(Write("b.gmv", movie(5)));
    ASSERT_TRUE(a && b) << Log->All();
    GImage* ext = ImageOf(a, 4);
    ASSERT_NE(ext, nullptr) << Log->All();
    EXPECT_EQ(ext->Width, 4u);
    // The gradient image defined with id 3 is found under 0x50003, with grad.tga's 16-pixel width.
    EXPECT_EQ(ImageOf(a, 0x50003)->Width, 16u);
    // Same file, opener and creator: one image resource for both movies.
    EXPECT_EQ(Resource(a, 4), Resource(b, 4));

    CountingVisitor bitmaps;
    a->VisitResources(&bitmaps, GMvMovieDef::ResVisit_Bitmaps);
    // Bitmaps are visited in definition order with the gradient image among them, and the exported
    // bitmap carries its export name "Dot".
    EXPECT_EQ(bitmaps.Ids, (std::vector<int>{2, 4, 0x50003}));
    EXPECT_EQ(bitmaps.Names[0], "Dot");
    CountingVisitor gradients;
    a->VisitResources(&gradients, GMvMovieDef::ResVisit_GradientImages);
    // The gradient image is not reported under the gradient-image visit.
    EXPECT_TRUE(gradients.Ids.empty());
    CountingVisitor fonts;
    a->VisitResources(&fonts, GMvMovieDef::ResVisit_Fonts);
    EXPECT_EQ(fonts.Ids, (std::vector<int>{9}));
}

// A host's PNG reader: a 3 x 2 image whatever the file holds.
class FakePng : public GMvPNGState
{
public:
    GImage* ReadImage(GFile* file) override
    {
        ++Calls;
        // Counts each call and returns a 3-by-2 ARGB image for any valid file, so a width of 3 can
        // only come from this reader.
        return file && file->IsValid() ? GImage::CreateImage(GImageBase::Image_ARGB_8888, 3, 2) : nullptr;
    }
    int Calls = 0;
};

TEST_F(LoaderTest, PngFilesGoToTheHostsPngState)
{
    // Only the eight-byte PNG signature is written, and FakePng never reads it.
    Write("pic.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    MovieWriter m(Signature::Gmv, 8);
    m.SetFrameCount(1);
    m.Add(kDefineExternalImage, tags::DefineExternalImage(4, 11, 0, 0, "", "pic.png"));
    const std::string movie = Write("png.gmv", m.ShowFrame().End().Build());

    // Without a PNG state the file is refused with the loader's message.
    GPtr<GMvMovieDefImpl> without = Load(movie);
    ASSERT_TRUE(without) << Log->All();
    // The movie still loads; only image 4 is missing, with the loader's message logged.
    EXPECT_EQ(ImageOf(without, 4), nullptr);
    EXPECT_TRUE(Log->Contains("- GMvPNGState not set")) << Log->All();

    GPtr<FakePng> png = GPtr<FakePng>::Adopt(new FakePng());
    // A fresh loader takes the PNG state set next, and one call shows the image was read once.
    MakeLoader();
    Loader->SetState(GMvState::State_PNGSupport, png);
    GPtr<GMvMovieDefImpl> with = Load(movie);
    ASSERT_TRUE(with) << Log->All();
    GImage* image = ImageOf(with, 4);
    ASSERT_NE(image, nullptr) << Log->All();
    EXPECT_EQ(image->Width, 3u);
    EXPECT_EQ(png->Calls, 1);
}

TEST_F(LoaderTest, FontTexturesReachTheirFontsPastUnknownIds)
{
    Write("glyphs.tga", Tga(8, 8, 255, 255, 255));
    BitWriter font;  // a DefineFont2 header with two glyphs
    // The body follows the SWF DefineFont2 header: font id 8, a flags byte, a language byte, the
    // name "Serif" and a glyph count of 2.
    font.U16(8);
    font.U8(0);
    font.U8(0);
    font.LengthString("Serif");
    font.U16(2);
    tags::FontTextureInfo fti;
    fti.textureId = 0x20001;
    fti.format = 13;
    fti.fileName = "glyphs.tga";
    fti.width = fti.height = 8;
    // Each texture glyph gives six floats; the fifth of the second one, 0.75, is what UvOrigin[0]
    // shows below.
    fti.textureGlyphs.push_back({0, 0, 0.5f, 0.5f, 0.25f, 0.5f});
    fti.textureGlyphs.push_back({0.5f, 0, 1, 0.5f, 0.75f, 0.5f});
    fti.fonts.push_back({99, {{0, 0}, {1, 1}}});      // no such font: skipped
    fti.fonts.push_back({8, {{1, 1}, {0, 7}}});       // texture glyph 7 does not exist
    MovieWriter m(Signature::Gmv, 8);
    m.SetFrameCount(1);
    const Bytes fontBody = font.Take();
    m.Add(kDefineFont2, fontBody).Add(kFontTextureInfo, tags::FontTextureInfoBody(fti));
    GPtr<GMvMovieDefImpl> def = Load(Write("tex.gmv", m.ShowFrame().End().Build()));
    ASSERT_TRUE(def) << Log->All();
    GMvFont* serif = def->GetDataDef()->GetLoadTaskData()->GetFontById(8);
    ASSERT_NE(serif, nullptr);
    GMvTextureGlyphData* tex = serif->GetTextureGlyphData();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->GetTextureCount(), 1u);
    // One texture, and one texture glyph entry for each of the font's two glyphs.
    EXPECT_EQ(tex->GetGlyphCount(), 2u);
    // Glyph 0 was mapped to texture glyph 7, which does not exist, so it has no image, while glyph
    // 1 took texture glyph 1.
    EXPECT_FALSE(tex->GetTextureGlyph(0).HasImage());
    ASSERT_TRUE(tex->GetTextureGlyph(1).HasImage());
    EXPECT_FLOAT_EQ(tex->GetTextureGlyph(1).UvOrigin[0], 0.75f);
    EXPECT_EQ(tex->TextureWidth, 8u);
    ASSERT_NE(ImageOf(def, 0x20001), nullptr);
    // This 24-bit TGA, stored under 0x20001, loads as RGB.
    EXPECT_EQ(ImageOf(def, 0x20001)->Format, GImageBase::Image_RGB_888);

    // A texture id with 6 in bits 16 to 27 is read as alpha only, as an
    // external image of such an id is.
    Write("alphaglyphs.tga", Tga(8, 8, 255, 255, 255));
    fti.textureId = 0x60001;
    fti.fileName = "alphaglyphs.tga";
    MovieWriter alpha(Signature::Gmv, 8);
    alpha.SetFrameCount(1);
    alpha.Add(kDefineFont2, fontBody).Add(kFontTextureInfo, tags::FontTextureInfoBody(fti));
    GPtr<GMvMovieDefImpl> glyphs = Load(Write("alpha.gmv", alpha.ShowFrame().End().Build()));
    ASSERT_TRUE(glyphs) << Log->All();
    ASSERT_NE(ImageOf(glyphs, 0x60001), nullptr) << Log->All();
    // The same TGA under 0x60001 loads as an 8-bit alpha image instead.
    EXPECT_EQ(ImageOf(glyphs, 0x60001)->Format, GImageBase::Image_A_8);
}
