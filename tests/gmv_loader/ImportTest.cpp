// Exports and imports between movies: symbol binding, the ".gmv" first rule,
// font libraries, self and recursive imports.
#include "LoaderFixture.h"
#include "Gmv/Loader/GASExecuteTag.h"
#include "Gmv/Loader/Minimal/GMvFontData.h"
#include "Gmv/Loader/Minimal/GMvShapeCharacterDef.h"

using namespace qv::swf;

namespace {

// A library exporting a shape under `symbol`; `width` tells the copies apart.
Bytes Library(Signature sig, const std::string& symbol, int32_t width)
{
    MovieWriter m(sig, 8);
    m.SetFrameCount(1);
    m.Add(kDefineShape, tags::DefineShapeRect(3, {0, width, 0, 20}, 0, 0, 255));
    m.Add(kExportAssets, tags::ExportAssets({{3, symbol}}));
    m.ShowFrame().End();
    return m.Build();
}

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
    return def ? static_cast<GMvShapeCharacterDef*>(def)->GetBounds().Right : -1.0f;
}

}  // namespace

TEST_F(LoaderTest, ImportedSymbolsBindToTheExportingMovie)
{
    struct Visitor : GMvImportVisitor
    {
        void Visit(GMvMovieDef*, GMvMovieDef*, const char* url) override { Urls.push_back(url); }
        std::vector<std::string> Urls;
    };
    GPtr<Visitor> visitor = GPtr<Visitor>::Adopt(new Visitor());
    Loader->SetState(GMvState::State_ImportVisitor, visitor);
    Write("lib.swf", Library(Signature::Fws, "Box", 400));
    GPtr<GMvMovieDefImpl> def = Load(Write("main.swf", Importer(Signature::Fws, {{"lib.swf", {{7, "Box"}, {8, "Nope"}}}})));
    ASSERT_TRUE(def) << Log->All();
    EXPECT_EQ(ShapeWidth(def->GetCharacterDef(7)), 400.0f);
    EXPECT_EQ(def->GetCharacterDef(8), nullptr);
    EXPECT_TRUE(Log->Contains("Import error: GMvResource 'Nope' is not exported from movie 'lib.swf'", 0x10));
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
    GPtr<GMvMovieDefImpl> gmv = Load(Write("main.gmv", Importer(Signature::Gmv, {{"lib.swf", {{7, "Box"}}}})));
    ASSERT_TRUE(gmv) << Log->All();
    EXPECT_EQ(ShapeWidth(gmv->GetCharacterDef(7)), 200.0f);
    EXPECT_FALSE(Opener->WasOpened("/lib.swf"));

    GPtr<GMvMovieDefImpl> swf = Load(Write("main.swf", Importer(Signature::Fws, {{"lib.swf", {{7, "Box"}}}})));
    ASSERT_TRUE(swf);
    EXPECT_EQ(ShapeWidth(swf->GetCharacterDef(7)), 100.0f);
    EXPECT_TRUE(Opener->WasOpened("/lib.swf"));

    // Without a .gmv copy, a GMV movie falls back to the name as written,
    // also when opening the .gmv name throws.
    Write("other.swf", Library(Signature::Fws, "Box", 300));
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
    GPtr<GMvMovieDefImpl> def =
        Load(Write("main.swf", Importer(Signature::Fws, {{"a.swf", {{7, "Missing"}}}, {"b.swf", {{8, "B"}}}})));
    ASSERT_TRUE(def);
    ASSERT_EQ(def->GetImportedMovieCount(), 2u);
    EXPECT_EQ(def->GetBindData()->GetImportedMovie(0), nullptr);
    GMvMovieDefImpl* b = def->GetBindData()->GetImportedMovie(1);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(std::string(b->GetFileURL()).find("b.swf"), std::string::npos);
}

TEST_F(LoaderTest, FontLibraryImportsBindPlaceholderFonts)
{
    GPtr<GMvFontLib> fontLib = GPtr<GMvFontLib>::Adopt(new GMvFontLib());
    Loader->SetState(GMvState::State_FontLib, fontLib);
    MovieWriter m(Signature::Gmv, 8);
    m.SetFrameCount(1);
    m.Add(kDefineFont2, tags::DefineFont2(1, "Arial"));
    m.Add(kImportAssets2, tags::ImportAssets2("fonts/GmvFontLib.SWF", {{20, "Verdana"}, {21, "Times"}}));
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("fonts.gmv", m.Build()));
    ASSERT_TRUE(def) << Log->All();
    EXPECT_FALSE(Opener->WasOpened("GmvFontLib.SWF"));
    EXPECT_FALSE(Opener->WasOpened("GmvFontLib.gmv"));
    ASSERT_EQ(def->GetImportedMovieCount(), 1u);
    EXPECT_EQ(def->GetBindData()->GetImportedMovie(0), nullptr);

    GMvMovieDef::FontSearchInfo info;
    GMvFontResource* verdana = def->GetFontResource("verdana", 0, &info);
    ASSERT_NE(verdana, nullptr);
    EXPECT_STREQ(verdana->GetName(), "Verdana");
    EXPECT_TRUE(verdana->GetFontFlags() & GMvFont::FF_GlyphsElsewhere);
    EXPECT_EQ(info.SearchStatus, GMvMovieDef::FontSearchInfo::FoundInImportsFontLib);
    verdana->Release();
    // The movie's own font without glyphs is marked as having them elsewhere.
    GMvFontResource* arial = def->GetFontResource("Arial", 0, &info);
    ASSERT_NE(arial, nullptr);
    EXPECT_EQ(info.SearchStatus, GMvMovieDef::FontSearchInfo::FoundInResourcesNoGlyphs);
    arial->Release();
    EXPECT_EQ(def->GetFontResource("Arial", GMvFont::FF_Bold, &info), nullptr);

    // Without a font library only an IME candidate-font import stays unloaded.
    Loader->SetState(GMvState::State_FontLib, nullptr);
    GPtr<GMvMovieDefImpl> ime = Load(Write("ime.swf", Importer(Signature::Fws,
                                                               {{"gmvfontlib.swf", {{5, "$IMECandidateListFont"}}}})));
    ASSERT_TRUE(ime);
    EXPECT_FALSE(Opener->WasOpened("gmvfontlib.swf"));
    EXPECT_FALSE(Load(Write("needs.swf", Importer(Signature::Fws, {{"gmvfontlib.swf", {{5, "Arial"}}}}))));
    EXPECT_TRUE(Opener->WasOpened("gmvfontlib.swf"));
}

TEST_F(LoaderTest, SelfImportsWarnAndCyclesFail)
{
    MovieWriter self(Signature::Fws, 8);
    self.SetFrameCount(1);
    self.Add(kDefineShape, tags::DefineShapeRect(3, {0, 60, 0, 20}, 0, 0, 0));
    self.Add(kExportAssets, tags::ExportAssets({{3, "Me"}}));
    self.Add(kImportAssets, tags::ImportAssets("self.swf", {{9, "Me"}}));
    self.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load(Write("self.swf", self.Build()));
    ASSERT_TRUE(def) << Log->All();
    EXPECT_TRUE(Log->Contains("Warning: Self recursive import detected in 'self.swf'", 0x11));
    EXPECT_EQ(ShapeWidth(def->GetCharacterDef(9)), 60.0f);

    Write("ping.swf", Importer(Signature::Fws, {{"pong.swf", {{1, "X"}}}}));
    Write("pong.swf", Importer(Signature::Fws, {{"ping.swf", {{1, "X"}}}}));
    EXPECT_FALSE(Load(Dir + "/ping.swf"));
    EXPECT_TRUE(Log->Contains("Error: Recursive import detected. Import stack:\n", 0x10));
    EXPECT_TRUE(Log->Contains("ping.swf\n" + Dir + "/pong.swf\n" + Dir + "/ping.swf\n"));
}
