// Geometry and display members of a clip as scripts read and write them:
// each row sets members in order on a fresh clip and reads others back.
#include "PlayerFixture.h"

using namespace qv::swf;

namespace {

struct MemberCase
{
    std::vector<std::pair<const char*, double>> Sets;
    std::vector<std::pair<const char*, const char*>> Reads;
};

}  // namespace

TEST_F(PlayerTest, GeometryMembersOfAClip)
{
    // A clip holding a 100 x 50 pixel rectangle from its origin, at (20, 30).
    TagList inner;
    inner.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame().End();
    Matrix at;
    at.translateX = 400;
    at.translateY = 600;
    MovieWriter m = Movie(1);
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 2000, 0, 1000}, 0, 0, 255))
        .Add(kDefineSprite, tags::DefineSprite(2, 1, inner))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 2, &at, "clip"))
        .ShowFrame()
        .End();
    GPtr<GMvMovieDefImpl> def = Load("geometry.swf", m.Build());
    ASSERT_TRUE(def);

    const MemberCase cases[] = {
        {{}, {{"_x", "20"}, {"_y", "30"}, {"_width", "100"}, {"_height", "50"}, {"_xscale", "100"}, {"_rotation", "0"}}},
        {{{"_x", 10.5}, {"_y", -3.25}}, {{"_x", "10.5"}, {"_y", "-3.25"}}},
        {{{"_x", 0.01}}, {{"_x", "0"}}},  // whole twips
        {{{"_xscale", 200}}, {{"_width", "200"}, {"_xscale", "200"}, {"_height", "50"}}},
        {{{"_width", 50}}, {{"_xscale", "50"}, {"_width", "50"}}},
        {{{"_height", 100}}, {{"_yscale", "200"}}},
        {{{"_rotation", 90}}, {{"_rotation", "90"}, {"_xscale", "100"}, {"_width", "50"}, {"_height", "100"}}},
        {{{"_rotation", 270}}, {{"_rotation", "-90"}}},
        {{{"_rotation", 30}, {"_xscale", 200}}, {{"_rotation", "30"}, {"_xscale", "200"}, {"_yscale", "100"}}},
        {{{"_xscale", -100}}, {{"_xscale", "-100"}, {"_width", "100"}}},
        {{{"_alpha", 50}}, {{"_alpha", "50"}}},
        {{{"_visible", 0}}, {{"_visible", "false"}}},
    };
    for (const MemberCase& c : cases) {
        GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
        std::string row;
        for (const auto& set : c.Sets) {
            row += std::string(set.first) + "=" + std::to_string(set.second) + " ";
            GMvValue v(set.second);
            if (std::string(set.first) == "_visible")
                v = GMvValue(set.second != 0);
            ASSERT_TRUE(root->SetVariable(("_root.clip." + std::string(set.first)).c_str(), v));
        }
        for (const auto& read : c.Reads) {
            GMvValue v;
            v.Type = GMvValue::VT_ConvertFlag | GMvValue::VT_String;
            ASSERT_TRUE(root->GetVariable(&v, ("_root.clip." + std::string(read.first)).c_str()));
            EXPECT_STREQ(v.pString, read.second) << row << "-> " << read.first;
        }
    }
}
