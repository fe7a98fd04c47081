// The host's side of a movie's variables: values and arrays by path, type
// conversion on the way out, and sticky and permanent values that wait for
// a movie at their path.
#include "PlayerFixture.h"

using namespace qv::swf;

namespace {

class HostVariablesTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        MovieWriter empty = Movie(1);
        empty.ShowFrame().End();
        ASSERT_TRUE(WriteFile(Dir + "/level.swf", empty.Build()));
        Root = Play("main.swf", empty);
        ASSERT_TRUE(Root);
        Root->Advance(0, 0);
    }
    // Loads level.swf into a level and plays the load.
    void LoadLevel(int level)
    {
        Root->AddLoadQueueEntryByPath(("_level" + std::to_string(level)).c_str(), "level.swf", nullptr, 0);
        Root->Advance(Root->GetFrameTime(), 0);
    }
    std::string Get(const char* path)
    {
        GMvValue v;
        v.Type = GMvValue::VT_ConvertFlag | GMvValue::VT_String;
        return Root->GetVariable(&v, path) ? v.pString : "<none>";
    }
    GPtr<GMvMovieRoot> Root;
};

}  // namespace

TEST_F(HostVariablesTest, ValuesByPathAndTheirConversions)
{
    EXPECT_TRUE(Root->SetVariable("_root.score", GMvValue(1.5)));
    GMvValue number;
    ASSERT_TRUE(Root->GetVariable(&number, "_level0.score"));
    EXPECT_EQ(number.Type, unsigned(GMvValue::VT_Number));
    EXPECT_EQ(number.NValue, 1.5);
    EXPECT_EQ(Get("score"), "1.5");
    EXPECT_TRUE(Root->IsAvailable("score"));
    EXPECT_FALSE(Root->IsAvailable("nothing"));
    EXPECT_FALSE(Root->SetVariable(nullptr, GMvValue(1.0)));
    EXPECT_TRUE(Log->Contains("NULL pathToVar passed to SetVariable"));
    // A type outside the list (a conversion request here) is no value.
    GMvValue request("text");
    request.Type = GMvValue::VT_ConvertFlag | GMvValue::VT_String;
    EXPECT_TRUE(Root->SetVariable("score", request));
    GMvValue cleared;
    ASSERT_TRUE(Root->GetVariable(&cleared, "score"));
    EXPECT_EQ(cleared.Type, unsigned(GMvValue::VT_Undefined));
}

TEST_F(HostVariablesTest, WideTextIsHandedOutAsWideStrings)
{
    ASSERT_TRUE(Root->SetVariable("title", GMvValue("h\xC3\xA9llo")));
    ASSERT_TRUE(Root->SetVariable("score", GMvValue(1.5)));
    GMvValue title, score;
    title.Type = score.Type = GMvValue::VT_ConvertFlag | GMvValue::VT_StringW;
    ASSERT_TRUE(Root->GetVariable(&title, "title"));
    ASSERT_EQ(title.Type, unsigned(GMvValue::VT_StringW));
    EXPECT_EQ(std::u16string(title.pStringW), u"h\u00e9llo");
    ASSERT_TRUE(Root->GetVariable(&score, "score"));
    ASSERT_EQ(score.Type, unsigned(GMvValue::VT_StringW));
    EXPECT_EQ(std::u16string(score.pStringW), u"1.5");
    // A value read as its own kind stays narrow text.
    GMvValue own;
    ASSERT_TRUE(Root->GetVariable(&own, "title"));
    EXPECT_EQ(own.Type, unsigned(GMvValue::VT_String));
    EXPECT_STREQ(own.pString, "h\xC3\xA9llo");
    // A kind beyond the list leaves the record as it was.
    GMvValue odd(2.0);
    odd.Type = GMvValue::VT_ConvertFlag | 7;
    ASSERT_TRUE(Root->GetVariable(&odd, "score"));
    EXPECT_EQ(odd.Type, unsigned(GMvValue::VT_ConvertFlag | 7));
    EXPECT_EQ(odd.NValue, 2.0);
    // Wide results of one call stay valid together until the next call.
    GMvValue both[2];
    both[0].Type = both[1].Type = GMvValue::VT_ConvertFlag | GMvValue::VT_StringW;
    ASSERT_TRUE(Root->SetVariableArray(GMvMovieRoot::SA_Double, "list", 0, std::vector<double>{4, 5}.data(), 2));
    ASSERT_TRUE(Root->GetVariableArray(GMvMovieRoot::SA_Value, "list", 0, both, 2));
    EXPECT_EQ(std::u16string(both[0].pStringW), u"4");
    EXPECT_EQ(std::u16string(both[1].pStringW), u"5");
}

TEST_F(HostVariablesTest, ArraysReadAndWrittenInPieces)
{
    const double three[3] = {1, 2, 3};
    ASSERT_TRUE(Root->SetVariableArray(GMvMovieRoot::SA_Double, "list", 0, three, 3));
    const SInt32 two[2] = {40, 50};
    ASSERT_TRUE(Root->SetVariableArray(GMvMovieRoot::SA_Int, "list", 4, two, 2));
    EXPECT_EQ(Root->GetVariableArraySize("list"), 6u);
    GMvValue values[10];
    ASSERT_TRUE(Root->GetVariableArray(GMvMovieRoot::SA_Value, "list", 2, values, 10));
    EXPECT_EQ(values[0].NValue, 3);
    EXPECT_EQ(values[1].Type, unsigned(GMvValue::VT_Undefined));  // never written
    EXPECT_EQ(values[2].NValue, 40);
    EXPECT_EQ(values[3].NValue, 50);

    // Reading past the end writes only what is there.
    SInt32 ints[10] = {7, 7, 7, 7};
    ASSERT_TRUE(Root->GetVariableArray(GMvMovieRoot::SA_Int, "list", 3, ints, 10));
    EXPECT_EQ(ints[0], 0);
    EXPECT_EQ(ints[1], 40);
    EXPECT_EQ(ints[2], 50);
    EXPECT_EQ(ints[3], 7);

    // Strings, narrow and wide: every pointer stays good together.
    const char* names[3] = {"one", "two", "three"};
    ASSERT_TRUE(Root->SetVariableArray(GMvMovieRoot::SA_String, "names", 0, names, 3));
    const char* narrow[3] = {};
    ASSERT_TRUE(Root->GetVariableArray(GMvMovieRoot::SA_String, "names", 0, narrow, 3));
    EXPECT_STREQ(narrow[0], "one");
    EXPECT_STREQ(narrow[2], "three");
    const wchar16* wide[3] = {};
    ASSERT_TRUE(Root->GetVariableArray(GMvMovieRoot::SA_StringW, "names", 0, wide, 3));
    EXPECT_EQ(wide[0][0], wchar16('o'));
    EXPECT_EQ(wide[2][4], wchar16('e'));
    EXPECT_EQ(wide[2][5], wchar16(0));

    EXPECT_FALSE(Root->GetVariableArray(GMvMovieRoot::SA_Int, "nothing", 0, ints, 1));
    EXPECT_TRUE(Root->SetVariableArraySize("list", 2));
    EXPECT_EQ(Root->GetVariableArraySize("list"), 2u);
}

// Wide array elements are decoded as a single wide value is: a character
// beyond 16 bits becomes U+FFFD in both forms, never its low 16 bits.
TEST_F(HostVariablesTest, WideArrayElementsDecodeAsWideValuesDo)
{
    const char* texts[3] = {"a\xF0\x9F\x98\x80" "b", "h\xC3\xA9", ""};
    ASSERT_TRUE(Root->SetVariableArray(GMvMovieRoot::SA_String, "texts", 0, texts, 3));
    const std::u16string expected[3] = {u"a\uFFFDb", u"h\u00e9", u""};
    const wchar16* wide[3] = {};
    ASSERT_TRUE(Root->GetVariableArray(GMvMovieRoot::SA_StringW, "texts", 0, wide, 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::u16string(wide[i]), expected[i]) << i;
    GMvValue values[3];
    for (GMvValue& v : values)
        v.Type = GMvValue::VT_ConvertFlag | GMvValue::VT_StringW;
    ASSERT_TRUE(Root->GetVariableArray(GMvMovieRoot::SA_Value, "texts", 0, values, 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::u16string(values[i].pStringW), expected[i]) << i;
}

TEST_F(HostVariablesTest, StickyValuesWaitForTheirMovie)
{
    // Sticky: kept while level 3 is missing, set once when it arrives.
    EXPECT_FALSE(Root->SetVariable("_level3.x", GMvValue(1.0), GMvMovieRoot::SV_Sticky));
    // Permanent: set now where possible, and again on every later arrival.
    EXPECT_FALSE(Root->SetVariable("_level3.y", GMvValue(2.0), GMvMovieRoot::SV_Permanent));
    LoadLevel(3);
    ASSERT_TRUE(Root->GetLevelMovie(3));
    EXPECT_EQ(Get("_level3.x"), "1");
    EXPECT_EQ(Get("_level3.y"), "2");

    LoadLevel(3);
    EXPECT_EQ(Get("_level3.x"), "<none>");
    EXPECT_EQ(Get("_level3.y"), "2");
}

TEST_F(HostVariablesTest, StickyValuesOfAPathAreSetFirstThenNewestFirst)
{
    // A level movie 100 pixels wide. Its values wait in the order _x, then
    // _width (recorded last, applied second), then _xscale, which is applied
    // last and so decides the scale and the width.
    MovieWriter wide = Movie(1);
    wide.Add(kDefineShape, tags::DefineShapeRect(1, {0, 2000, 0, 200}, 0, 0, 0))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 1))
        .ShowFrame()
        .End();
    ASSERT_TRUE(WriteFile(Dir + "/wide.swf", wide.Build()));
    EXPECT_FALSE(Root->SetVariable("_level3._x", GMvValue(5.0), GMvMovieRoot::SV_Sticky));
    EXPECT_FALSE(Root->SetVariable("_level3._xscale", GMvValue(50.0), GMvMovieRoot::SV_Sticky));
    EXPECT_FALSE(Root->SetVariable("_level3._width", GMvValue(200.0), GMvMovieRoot::SV_Sticky));
    Root->AddLoadQueueEntryByPath("_level3", "wide.swf", nullptr, 0);
    Root->Advance(Root->GetFrameTime(), 0);
    ASSERT_TRUE(Root->GetLevelMovie(3));
    EXPECT_EQ(Get("_level3._x"), "5");
    EXPECT_EQ(Get("_level3._xscale"), "50");
    EXPECT_EQ(Get("_level3._width"), "50");
}

TEST_F(HostVariablesTest, TheExternalInterfaceResultKeepsItsValueForATypeOutsideTheList)
{
    Root->SetExternalInterfaceRetVal(GMvValue(42.0));
    ASSERT_TRUE(Root->GetExternalInterfaceRetVal().IsNumber());
    GMvValue request("text"), odd;
    request.Type = GMvValue::VT_ConvertFlag | GMvValue::VT_String;
    odd.Type = 7;
    for (const GMvValue& kept : {request, odd})
    {
        Root->SetExternalInterfaceRetVal(kept);
        ASSERT_TRUE(Root->GetExternalInterfaceRetVal().IsNumber()) << kept.Type;
        EXPECT_EQ(Root->GetExternalInterfaceRetVal().GetNumberRaw(), 42.0);
    }
    Root->SetExternalInterfaceRetVal(GMvValue("done"));
    EXPECT_TRUE(Root->GetExternalInterfaceRetVal().IsString());
    Root->SetExternalInterfaceRetVal(GMvValue());
    EXPECT_TRUE(Root->GetExternalInterfaceRetVal().IsUndefined());
}
