// Geometry and display members of a clip as scripts read and write them:
// each row sets members in order on a fresh clip and reads others back.
#include "PlayerFixture.h"
#include "gmv_script/ScriptFixture.h"

using namespace qv::swf;

namespace {

// One row of the geometry test: the Sets are written in order to a fresh clip, then each Reads
// member is fetched as a string and compared with its expected text.
struct MemberCase
{
    std::vector<std::pair<const char*, double>> Sets;
    std::vector<std::pair<const char*, const char*>> Reads;
};

}  // namespace

// The rectangle is 2000 x 1000 twips, which at 20 twips a pixel is 100 x 50 pixels, and the clip's
// translation of (400, 600) twips reads back as _x 20 and _y 30.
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
    // The definition is loaded once; every row makes its own instance of it below.
    GPtr<GMvMovieDefImpl> def = Load("geometry.swf", m.Build());
    ASSERT_TRUE(def);

    // Worked rows: _width 50 on the 100 pixel wide clip gives _xscale 50, and _height 100 on the
    // 50 pixel high clip gives _yscale 200. A 90 degree turn swaps the bounds to 50 x 100 while
    // _xscale stays 100. A turn of 270 reads back as -90. 0.01 pixel is 0.2 twips, which rounds to
    // 0. A mirrored _xscale of -100 still gives a positive _width.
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
        // A new instance per row, so one row's writes cannot leak into the next row's reads.
        GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
        std::string row;
        for (const auto& set : c.Sets) {
            // The row text is used only to label a failing expectation.
            row += std::string(set.first) + "=" + std::to_string(set.second) + " ";
            GMvValue v(set.second);
            // _visible is written as a Boolean rather than the row's number, so it reads back as
            // "false" and not as a number.
            if (std::string(set.first) == "_visible")
                v = GMvValue(set.second != 0);
            ASSERT_TRUE(root->SetVariable(("_root.clip." + std::string(set.first)).c_str(), v));
        }
        for (const auto& read : c.Reads) {
            GMvValue v;
            // Asking for a converted string makes GetVariable return the member as text, so
            // numbers compare as written, e.g. "10.5".
            v.Type = GMvValue::VT_ConvertFlag | GMvValue::VT_String;
            ASSERT_TRUE(root->GetVariable(&v, ("_root.clip." + std::string(read.first)).c_str()));
            EXPECT_STREQ(v.pString, read.second) << row << "-> " << read.first;
        }
    }
}

namespace {

using script::CallOn;
using script::Path;
using script::Script;

// "a" with a child "b" made by the script, then the rows' reads.
class SpriteMembersTest : public ScriptTest
{
protected:
    // Makes clip a at depth 1 of _root and clip b at depth 1 inside a; 0x17 (Pop) drops each
    // call's return value.
    static void MakeClips(Script& s)
    {
        CallOn(s, "_root", "createEmptyMovieClip", "a", 1).Op(0x17);
        CallOn(s, "a", "createEmptyMovieClip", "b", 1).Op(0x17);
    }
    // Looks the clip up on level 0's display list and returns null when the name is missing or the
    // character is not a sprite.
    GMvSprite* Clip(const char* name)
    {
        GMvCharacter* ch = Root->GetLevel0Movie()->GetDisplayList().GetCharacterByName(name, true);
        return ch ? ch->ToSprite() : nullptr;
    }
};

}  // namespace

// Expected _target values are "/a", "/a/b" and "/" for both _root and the script's own timeline.
// SetTarget2 (0x20) on "/a/b" makes b the target, so _name reads "b".
TEST_F(SpriteMembersTest, TargetIsThePathFromTheClipsRoot)
{
    Script s;
    MakeClips(s);
    for (const char* path : {"a._target", "a.b._target", "_root._target", "_target"}) {
        Path(s, path);
        s.Trace();
    }
    // tellTarget takes the same path back.
    Path(s, "a.b._target");
    s.Op(0x20);  // SetTarget2
    s.GetVar("_name").Trace();
    s.Raw(0x8B, {0});  // SetTarget ""
    EXPECT_EQ(Run(s), "/a|/a/b|/|/|b") << Log->All();
}

// _level0 resolves only as the first element of a path: after a clip name it finds nothing and
// reads undefined. The slash form "/_level0/a:_name" resolves like the dotted one.
TEST_F(SpriteMembersTest, LevelNamesOnlyStartAPath)
{
    Script s;
    MakeClips(s);
    for (const char* path : {"_level0.a._name", "_level0.a.b._name", "a._level0._name", "a.b._level0._name", "/_level0/a:_name"})
        s.GetVar(path).Trace();
    EXPECT_EQ(Run(s), "a|b|undefined|undefined|a") << Log->All();
}

// 0x4F is SetMember. hitTestDisable is written on a before gmvExtensions is on, and on b after it
// is on, so only b gets the flag and reads true.
TEST_F(SpriteMembersTest, VersionHitTestDisableAndScale9Grid)
{
    Script s;
    MakeClips(s);
    // $version answers for level movies only.
    Path(s, "_root.$version");
    s.Trace();
    Path(s, "a.$version");
    s.Trace();
    // hitTestDisable is a plain member until the extensions are on.
    s.GetVar("a").Push("hitTestDisable", true).Op(0x4F);
    s.GetVar("_global").Push("gmvExtensions", true).Op(0x4F);
    Path(s, "a.b");
    s.Push("hitTestDisable", true).Op(0x4F);
    Path(s, "a.b.hitTestDisable");
    s.Trace();
    // scale9Grid: a Rectangle in pixels, undefined without a grid.
    Path(s, "a.scale9Grid");
    s.Trace();
    s.GetVar("a").Push("scale9Grid");
    script::NewOn(s, "flash.geom", "Rectangle", 1, 2, 30, 40);
    s.Op(0x4F);
    Path(s, "a.scale9Grid");
    s.Trace();
    EXPECT_EQ(Run(s), "WIN 8,0,0,0|undefined|true|undefined|(x=1, y=2, width=30, height=40)") << Log->All();
    GMvSprite* a = Clip("a");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->HasASFlag(GMvASCharacter::Flag_HitTestDisable));
    // b is the first entry of a's display list.
    GMvSprite* b = a->GetDisplayList().GetCharacter(0)->ToSprite();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->HasASFlag(GMvASCharacter::Flag_HitTestDisable));
    GRectF grid;
    ASSERT_TRUE(a->GetScale9Grid(&grid));
    // Pixels become twips: left 1 x 20 = 20, top 2 x 20 = 40, right (1 + 30) x 20 = 620, bottom (2
    // + 40) x 20 = 840.
    EXPECT_EQ(grid, GRectF(20, 40, 620, 840));
    // The grid came after the child: setting it marks the children.
    EXPECT_TRUE(b->GetFlags() & GMvCharacter::Flag_Scale9GridExists);

    // Anything but a Rectangle removes the grid; before SWF 8 the member is a
    // plain one.
    for (uint8_t version : {uint8_t(8), uint8_t(7)}) {
        // The log is cleared so each version is checked against its own messages.
        ClearLog();
        Script t;
        MakeClips(t);
        t.GetVar("a").Push("scale9Grid");
        script::NewOn(t, "flash.geom", "Rectangle", 1, 2, 30, 40);
        t.Op(0x4F);
        t.GetVar("a").Push("scale9Grid", 5).Op(0x4F);
        Path(t, "a.scale9Grid");
        t.Trace();
        // In SWF 8 the number 5 removes the grid and the member reads undefined. In SWF 7 the
        // member is a plain one and keeps 5. Neither version leaves a grid on the clip.
        EXPECT_EQ(Run(t, version), version >= 8 ? "undefined" : "5") << int(version);
        EXPECT_FALSE(Clip("a")->GetScale9Grid(nullptr)) << int(version);
    }
}

TEST_F(SpriteMembersTest, AClipTakesItsSymbolsGridAsItsOwnThatScriptsCanClear)
{
    // Symbol 2 (empty) has a grid of (1, 2, 30, 40) pixels; the timeline
    // places it as g, whose script reads the grid, clears it and reads again.
    Script s;
    Path(s, "g.scale9Grid");
    s.Trace();
    // The push record of type 0x03 pushes undefined as the value to store.
    s.GetVar("g").Push("scale9Grid").Raw(0x96, {0x03}).Op(0x4F);  // g.scale9Grid = undefined
    Path(s, "g.scale9Grid");
    s.Trace();
    qv::swf::TagList empty;
    empty.ShowFrame().End();
    qv::swf::MovieWriter m(qv::swf::Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    // The scaling grid's twips are given as (xmin, xmax, ymin, ymax), so {20, 620, 40, 840} reads
    // back as x 1, y 2, width 30, height 40 pixels.
    m.Add(qv::swf::kDefineSprite, qv::swf::tags::DefineSprite(2, 1, empty))
        .Add(qv::swf::kDefineScalingGrid, qv::swf::tags::DefineScalingGrid(2, {20, 620, 40, 840}))
        .Add(qv::swf::kPlaceObject2, qv::swf::tags::PlaceObject2(1, 2, nullptr, "g"))
        .Add(qv::swf::kDoAction, qv::swf::tags::DoAction(s.Finish()))
        .ShowFrame()
        .End();
    Root = StartMovie(m);
    ASSERT_TRUE(Root);
    EXPECT_EQ(Traces(), "(x=1, y=2, width=30, height=40)|undefined") << Log->All();
    GMvSprite* g = Clip("g");
    ASSERT_TRUE(g);
    // The clear reached the instance itself, not only the script's view of it.
    EXPECT_FALSE(g->GetScale9Grid(nullptr));
}

TEST_F(SpriteMembersTest, NewChildrenInheritTheGridAndFindTheirStickyValues)
{
    // The host set a value for a clip that is not there yet.
    Script s;
    // gridded gets its grid before make runs, so inner is created under a clip that already has
    // one.
    CallOn(s, "_root", "createEmptyMovieClip", "gridded", 1).Op(0x17);
    s.GetVar("gridded").Push("scale9Grid");
    script::NewOn(s, "flash.geom", "Rectangle", 0, 0, 10, 10);
    s.Op(0x4F);
    // 0x1D (SetVariable) stores the function as the variable make, which the host invokes after
    // the sticky write.
    s.Push("make").Function("", {}, [](Script& f) {
        CallOn(f, "_root.gridded", "createEmptyMovieClip", "inner", 1).Op(0x17);
        CallOn(f, "_root", "createEmptyMovieClip", "later", 2).Op(0x17);
        Path(f, "_root.later.score");
        f.Trace();
    }).Op(0x1D);
    Root = Start(s);
    ASSERT_TRUE(Root);
    // The path does not exist yet, so SetVariable fails; the sticky value is still kept and given
    // to later when make creates it, which is why the trace reads 7.
    EXPECT_FALSE(Root->SetVariable("_root.later.score", GMvValue(7.0), GMvMovieRoot::SV_Sticky));
    ASSERT_TRUE(Root->Invoke("make", nullptr, nullptr, 0));
    EXPECT_EQ(Traces(), "7");
    GMvSprite* gridded = Clip("gridded");
    GMvSprite* later = Clip("later");
    ASSERT_TRUE(gridded && later);
    // The flag goes to gridded's new child, not to the unrelated later and not to gridded itself.
    EXPECT_TRUE(gridded->GetDisplayList().GetCharacter(0)->GetFlags() & GMvCharacter::Flag_Scale9GridExists);
    EXPECT_FALSE(later->GetFlags() & GMvCharacter::Flag_Scale9GridExists);
    EXPECT_FALSE(gridded->GetFlags() & GMvCharacter::Flag_Scale9GridExists);
}

TEST_F(SpriteMembersTest, PropertyActionsReachOnlyTheNumberedProperties)
{
    // _lockroot (28), focusEnabled (33) and tabChildren (34) are members of a
    // clip, not properties: GetProperty and SetProperty refuse their numbers.
    Script s;
    MakeClips(s);
    for (const char* member : {"_lockroot", "focusEnabled", "tabChildren"})
        s.GetVar("a").Push(member, true).Op(0x4F);
    for (int n : {28, 33, 34})
        s.Push("a", n).Op(0x22).Trace();
    for (int n : {28, 33, 34})
        s.Push("a", n, false).Op(0x23);
    for (const char* member : {"a._lockroot", "a.focusEnabled", "a.tabChildren"}) {
        Path(s, member);
        s.Trace();
    }
    EXPECT_EQ(Run(s), "undefined|undefined|undefined|true|true|true") << Log->All();
    for (int n : {28, 33, 34}) {
        EXPECT_TRUE(Log->Contains(("Invalid GetProperty query, property number " + std::to_string(n)).c_str())) << n;
        EXPECT_TRUE(Log->Contains(("Invalid SetProperty request, property number " + std::to_string(n)).c_str())) << n;
    }
}
