// The loader library on its own, linked without the runtime above it: the
// tag table's registration rules, and movies whose runtime tags have no
// loader.
#include "LoaderFixture.h"
#include "Gmv/Loader/GMvTagTable.h"

using namespace qv::swf;

namespace {

void LoaderA(GMvLoadProcess*, const GMvTagInfo&) {}
void LoaderB(GMvLoadProcess*, const GMvTagInfo&) {}

}  // namespace

TEST(TagTableTest, EachCodeHasOneOwnerAndOnlyTableCodesTakeLoaders)
{
    // Codes 80 to 82 have no loader in any library.
    EXPECT_TRUE(GMv_RegisterTagLoaders({{GMvTagCode(80), LoaderA}}));
    EXPECT_TRUE(GMv_RegisterTagLoaders({{GMvTagCode(80), LoaderA}}));
    EXPECT_FALSE(GMv_RegisterTagLoaders({{GMvTagCode(80), LoaderB}}));
    EXPECT_EQ(GMv_GetTagLoader(80), LoaderA);
    EXPECT_FALSE(GMv_RegisterTagLoaders({{GMvTag_DefineBits, LoaderA}}));

    // A refused entry does not stop the others.
    const GMvTagLoaderEntry mixed[] = {{GMvTagCode(81), LoaderA}, {GMvTag_DefineSceneAndFrameLabelData, LoaderA},
                                       {GMvTagCode(1006), LoaderA}, {GMvTagCode(82), nullptr}};
    EXPECT_FALSE(GMv_RegisterTagLoaders(mixed));
    EXPECT_EQ(GMv_GetTagLoader(81), LoaderA);
    for (int code : {86, 1006, 82})
        EXPECT_EQ(GMv_GetTagLoader(code), nullptr) << code;
}

TEST(TagTableTest, NamesOfKnownAndUnknownCodes)
{
    struct Case { int code; const char* name; } cases[] = {
        {0, "End"}, {26, "PlaceObject2"}, {88, "DefineFontName"}, {1000, "ExporterInfo"},
        {1005, "DefineCompactedFont"}, {3, "Unknown"}, {87, "Unknown"}, {1006, "Unknown"}, {-1, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GMv_GetTagName(c.code), c.name) << c.code;
}

TEST_F(LoaderTest, WithoutTheRuntimeItsTagsAreTracedAndSkipped)
{
    GPtr<GMvParseControl> pc = GPtr<GMvParseControl>::Adopt(new GMvParseControl(GMvParseControl::VerboseParse));
    Loader->SetState(GMvState::State_ParseControl, pc);
    MovieWriter m = OneFrameMovie();
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 20, 0, 20}, 0, 0, 0))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 1))
        .Add(kDoAction, tags::DoAction({0x07, 0x00}))
        .Add(kSetBackgroundColor, tags::SetBackgroundColor(1, 2, 3))
        .ShowFrame()
        .End();
    GPtr<GMvMovieDefImpl> def = Load(Write("alone.swf", m.Build()));
    ASSERT_TRUE(def) << Log->All();
    EXPECT_EQ(def->GetCharacterDef(1), nullptr);  // shapes belong to the shape library
    EXPECT_EQ(def->GetDataDef()->GetPlaylist(0).TagCount, 0u);
    for (int code : {kDefineShape, kPlaceObject2, kDoAction, kSetBackgroundColor})
        EXPECT_TRUE(Log->Contains("*** no tag loader for type " + std::to_string(code), 0x30)) << code;

    EXPECT_EQ(def->CreateInstance(true), nullptr);
    EXPECT_TRUE(Log->Contains("no movie runtime is registered", 0x10));

    // An image movie still loads, with its image; it has no shape to place.
    std::string photo = Write("photo.jpg", EncodeJpeg(4, 2, Bytes(4 * 2 * 3, 200)));
    GPtr<GMvMovieDefImpl> image = Load(photo, GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles);
    ASSERT_TRUE(image) << Log->All();
    EXPECT_EQ(image->GetCharacterDef(1), nullptr);
    EXPECT_EQ(image->GetDataDef()->GetPlaylist(0).TagCount, 0u);
}
