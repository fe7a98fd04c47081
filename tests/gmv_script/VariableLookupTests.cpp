// Variables by name in a clip's own frame script: the clip's standard
// members against its script variables in other letter cases and versions,
// "this" in other letter cases, locals, with scopes, watch points, getters
// and setters, read-only members, the "__" names, and the variables of a
// clip that was removed. Plain variable names take a short way to the
// clip's member table; every row here is one where that way must step
// aside for the full look-up.
#include "ScriptFixture.h"

#include "Gmv/Player/GMvASCharacter.h"

using namespace script;

namespace {

class VariableLookupTest : public ScriptTest
{
};

// this.method(args...)
template <class... T>
Script& OnThis(Script& s, const std::string& method, T... args)
{
    PushAll(s, args...);
    return s.Push(int(sizeof...(T))).Push("this").Op(0x1C).Push(method).Op(0x52);
}

TEST_F(VariableLookupTest, NamesOfStandardMembersAndScopeNamesStepAsideInEveryVersion)
{
    struct Row
    {
        ScriptCase Case;
        uint8_t Version;
    };
    const Row rows[] = {
        // The SWF 4 properties match in any letter case, the later ones
        // exactly: "BlendMode" is a variable beside blendMode.
        {{"standard members in other letter cases", [](Script& s) {
              s.SetVar("_X", 30).GetVar("_x").Trace().GetVar("_X").Trace();
              s.SetVar("_ALPHA", 50).GetVar("_alpha").Trace();
              s.SetVar("BlendMode", "v").GetVar("BlendMode").Trace().GetVar("blendMode").Trace();
          }, "30|30|50|v|normal"}, 6},
        {{"standard members in other letter cases", [](Script& s) {
              s.SetVar("_X", 30).GetVar("_x").Trace().GetVar("_X").Trace();
              s.SetVar("_ALPHA", 50).GetVar("_alpha").Trace();
              s.SetVar("BlendMode", "v").GetVar("BlendMode").Trace().GetVar("blendMode").Trace();
          }, "30|30|50|v|normal"}, 8},
        // Below SWF 7 "THIS" is this; from 7 it is a variable like any other.
        {{"this in other letter cases", [](Script& s) {
              s.SetVar("v", 5).SetVar("THIS", 7).GetVar("This").GetMember("v").Trace();
              s.GetVar("this").GetMember("THIS").Trace();
          }, "5|7"}, 6},
        {{"this in other letter cases", [](Script& s) {
              s.SetVar("v", 5).SetVar("THIS", 7).GetVar("THIS").Trace().GetVar("this").GetMember("THIS").Trace();
          }, "7|7"}, 8},
        {{"variables in other letter cases", [](Script& s) {
              s.SetVar("Score", 1).Push("SCORE").GetVar("score").Push(1).Op(0x47).Op(0x1D).GetVar("Score").Trace();
          }, "2"}, 6},
        {{"variables in other letter cases", [](Script& s) {
              s.SetVar("Score", 1).Push("SCORE").GetVar("score").Push(1).Op(0x47).Op(0x1D);
              s.GetVar("Score").Trace().GetVar("SCORE").Trace();
          }, "1|NaN"}, 8},
    };
    for (const Row& r : rows)
        Check(r.Case, r.Version);
}

// A name remembers which standard member it is; a node freed and made again
// for another text must not keep the answer of the text it held before.
TEST(StandardMemberNames, ANamesAnswerGoesWithItsTextNotItsNode)
{
    GASStringBuiltinManager strings;
    const struct
    {
        const char* Text;
        int Index;
    } rows[] = {{"_x", 0}, {"_ALPHA", 6}, {"_Alpha", 6}, {"blendMode", 23}, {"BlendMode", -1},
                {"$version", 104}, {"score", -1}, {"_xx", -1}};
    for (const auto& r : rows)
    {
        GASStringNode* node;
        {
            GASString name = strings.CreateString(r.Text);
            node = name.GetNode();
            for (int again = 0; again < 2; ++again)
                EXPECT_EQ(GMvASCharacter::GetStandardMemberConstant(nullptr, name), r.Index) << r.Text;
        }
        // The freed node comes back first for the next text.
        GASString other = strings.CreateString((std::string(r.Text) + "_other").c_str());
        ASSERT_EQ(other.GetNode(), node) << r.Text;
        EXPECT_EQ(GMvASCharacter::GetStandardMemberConstant(nullptr, other), -1) << r.Text;
        GASString property = strings.CreateString("_y");
        EXPECT_EQ(GMvASCharacter::GetStandardMemberConstant(nullptr, property), 1) << r.Text;
    }
}

TEST_F(VariableLookupTest, ClipVariablesKeepWatchPointsPropertiesFlagsAndSpecialNames)
{
    const ScriptCase cases[] = {
        {"a watch point sees every assignment by name", [](Script& s) {
             s.SetVar("n", 1);
             s.Function("", {"p", "old", "v"}, [](Script& f) {
                 f.GetVar("p").Push(":").Op(0x47).GetVar("old").Op(0x47).Push(">").Op(0x47).GetVar("v").Op(0x47);
                 f.Trace().GetVar("v").Push(10).Op(0x0C).Op(0x3E);
             });
             s.Push("n");
             s.Push(2).Push("this").Op(0x1C).Push("watch").Op(0x52).Op(0x17);
             s.SetVar("n", 2).GetVar("n").Trace();
             OnThis(s, "unwatch", "n").Op(0x17);
             s.SetVar("n", 3).GetVar("n").Trace();
         }, "n:1>2|20|3"},
        {"a getter and setter of the clip run for variable reads and writes", [](Script& s) {
             s.Function("", {"v"}, [](Script& f) { f.Push("set ").GetVar("v").Op(0x47).Trace(); });
             s.Function("", {}, [](Script& f) { f.Push("got").Op(0x3E); });
             s.Push("p", 3).Push("this").Op(0x1C).Push("addProperty").Op(0x52).Op(0x17);
             s.SetVar("p", 3).GetVar("p").Trace();
         }, "set 3|got"},
        {"a read-only variable keeps its value", [](Script& s) {
             s.SetVar("r", 1);
             s.Push(4, "r").Push("this").Op(0x1C).Push(3, "ASSetPropFlags").Op(0x3D).Op(0x17);
             s.SetVar("r", 2).GetVar("r").Trace();
         }, "1"},
        {"__proto__ set by name changes the clip's prototype each time", [](Script& s) {
             s.Push("o", "q", "first", 1).Op(0x43).Op(0x1D).Push("o2", "q", "second", 1).Op(0x43).Op(0x1D);
             s.Push("__proto__").GetVar("o").Op(0x1D).GetVar("q").Trace();
             s.Push("__proto__").GetVar("o2").Op(0x1D).GetVar("q").Trace();
         }, "first|second"},
        {"a local hides the clip's variable; with scopes come first", [](Script& s) {
             s.Function("f", {}, [](Script& f) {
                 f.Push("n", "local").Op(0x3C).SetVar("n", "changed").GetVar("n").Trace();
             });
             s.SetVar("n", "clip").Call("f").Op(0x17).GetVar("n").Trace();
             s.Push("n", "in o", 1).Op(0x43).Store(1).Op(0x17).Push(Reg{1});
             s.With([](Script& w) { w.GetVar("n").Trace().SetVar("n", "set in o"); });
             s.GetVar("n").Trace().Push(Reg{1}).GetMember("n").Trace();
         }, "changed|clip|in o|clip|set in o"},
        {"a function called by name gets its owner as this", [](Script& s) {
             // function f() { trace(this.k); } k = "clip"; f();
             // (this preloaded in register 1: the call's this, no look-up)
             s.Function2("f", 2, 0x01, {}, [](Script& f) { f.Push(Reg{1}).GetMember("k").Trace(); });
             s.SetVar("k", "clip").Call("f").Op(0x17);
             // o = {k: "with", m: f}; with (o) { m(); }
             s.Push("o", "k", "with", "m").GetVar("f").Push(2).Op(0x43).Op(0x1D);
             s.GetVar("o").With([](Script& w) { w.Call("m").Op(0x17); });
             // _global.k = "global"; _global.g = f; g();
             s.GetVar("_global").Push("k", "global").Op(0x4F).GetVar("_global").Push("g").GetVar("f").Op(0x4F);
             s.Call("g").Op(0x17);
         }, "clip|with|global"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(VariableLookupTest, LocalsThroughTheClosureChainByVersion)
{
    // function f() { var Count = 1;
    //   var g = function2 () { COUNT = COUNT + 1; var Count = Count; return count; };
    //   var r = g(); trace(r); trace(Count); }
    // f(); trace(Count); trace(COUNT);
    // Below SWF 7 every spelling is the outer local, read and written through
    // the closure's frame, and DefineLocal of an outer local assigns it; from
    // 7 the other spellings are the clip's variables.
    const uint16_t none = 0x02 | 0x08 | 0x20;
    auto script = [none](Script& s) {
        s.Function("f", {}, [=](Script& f) {
            f.Push("Count", 1).Op(0x3C);
            f.Push("g").Function2("", 1, none, {}, [](Script& g) {
                g.Push("COUNT").GetVar("COUNT").Push(1).Op(0x47).Op(0x1D);
                g.Push("Count").GetVar("Count").Op(0x3C);
                g.GetVar("count").Op(0x3E);
            });
            f.Op(0x3C);
            f.Push("r").Push(0).GetVar("g").Push(Undef{}).Op(0x52).Op(0x3C);
            f.GetVar("r").Trace().GetVar("Count").Trace();
        });
        s.Call("f").Op(0x17).GetVar("Count").Trace().GetVar("COUNT").Trace();
    };
    const struct
    {
        uint8_t Version;
        const char* Expected;
    } rows[] = {{6, "2|2|undefined|undefined"}, {8, "undefined|1|undefined|NaN"}};
    for (const auto& r : rows)
        Check({"locals through the closure chain", script, r.Expected}, r.Version);
}

TEST_F(VariableLookupTest, ARememberedVariableFollowsDeletionAndTableGrowth)
{
    // n = 1; n = n + 1; delete n; trace(n); n = 5; v0 .. v63 = i; n = n + 1; trace(n); trace(v7)
    Script s;
    s.SetVar("n", 1).Push("n").GetVar("n").Push(1).Op(0x47).Op(0x1D).GetVar("n").Trace();
    s.Push("n").Op(0x3B).Op(0x17).GetVar("n").Trace();
    s.SetVar("n", 5);
    for (int i = 0; i < 64; ++i)
        s.SetVar("v" + std::to_string(i), i);
    s.Push("n").GetVar("n").Push(1).Op(0x47).Op(0x1D).GetVar("n").Trace().GetVar("v7").Trace();
    EXPECT_EQ(Run(s), "2|undefined|6|7") << Log->All();
}

TEST_F(VariableLookupTest, EveryAssignmentOfARendererMemberByNameReachesTheRenderer)
{
    // rendererString = "a"; rendererString = "b"; RendererFloat = 2.5 (SWF 6: any letter case)
    Script s;
    s.SetVar("rendererString", "a").SetVar("rendererString", "b").SetVar("RendererFloat", 2.5);
    s.GetVar("rendererString").Trace().GetVar("rendererFloat").Trace();
    EXPECT_EQ(Run(s, 6), "b|2.5") << Log->All();
    const GRenderer::UserData* data = Root->GetLevel0Movie()->GetRendererUserData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->pString && data->pFloat);
    EXPECT_STREQ(data->pString, "b");
    EXPECT_EQ(*data->pFloat, 2.5f);
}

TEST_F(VariableLookupTest, AFunctionOfARemovedClipRunsOnItsCallersVariables)
{
    using namespace qv::swf;
    // While the clip exists the function reads and writes the clip's v;
    // once it is gone, the caller's.
    // The clip: v = "kept"; _root.f = function () { v = v + "!"; return v; };
    Script inner;
    inner.SetVar("v", "kept").Push("_root").Op(0x1C).Push("f");
    inner.Function("", {}, [](Script& f) {
        f.Push("v").GetVar("v").Push("!").Op(0x47).Op(0x1D).GetVar("v").Op(0x3E);
    });
    inner.Op(0x4F);
    TagList clip;
    clip.Add(kDoAction, tags::DoAction(inner.Finish())).ShowFrame().End();
    Script before, after;
    before.Call("f").Trace();
    after.Call("f").Trace().GetVar("v").Trace();

    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(3);
    m.Add(kDefineSprite, tags::DefineSprite(1, 1, clip));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 1, nullptr, "c")).ShowFrame();
    m.Add(kDoAction, tags::DoAction(before.Finish())).ShowFrame();
    m.Add(kRemoveObject2, tags::RemoveObject2(1));
    m.Add(kDoAction, tags::DoAction(after.Finish())).ShowFrame().End();
    Root = StartMovie(m);
    ASSERT_TRUE(Root);
    for (int frame = 1; frame < 3; ++frame)
        Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "kept!|undefined!|undefined!") << Log->All();
}

}  // namespace

TEST_F(VariableLookupTest, NumberNamesStayNumbersWhenTheClipHasSuchVariables)
{
    // The clip's variables "NaN", "Infinity" and "-Infinity" (and "nan" and
    // "INFINITY" below version 7), remembered by the clip, are read twice;
    // a short name of the same first letter beside them is an ordinary
    // variable.
    const struct
    {
        uint8_t Version;
        const char* NaN;
        const char* Infinity;
        const char* Expected;
    } rows[] = {
        {8, "NaN", "Infinity", "NaN|Infinity|-Infinity|NaN|Infinity|-Infinity|1|2"},
        {6, "nan", "INFINITY", "NaN|Infinity|-Infinity|NaN|Infinity|-Infinity|1|2"},
    };
    for (const auto& r : rows) {
        auto script = [&r](Script& s) {
            // The second assignment finds the variable and remembers it.
            for (int pass = 0; pass < 2; ++pass)
                s.SetVar(r.NaN, 5).SetVar(r.Infinity, 6).SetVar("-Infinity", 7).SetVar("n", 1).SetVar("I", 2);
            for (int pass = 0; pass < 2; ++pass)
                s.GetVar(r.NaN).Trace().GetVar(r.Infinity).Trace().GetVar("-Infinity").Trace();
            s.GetVar("n").Trace().GetVar("I").Trace();
        };
        Check({r.NaN, script, r.Expected}, r.Version);
    }
}

TEST_F(VariableLookupTest, ALevelNameOfAnEmptyLevelNamesNothingEvenWhenGlobalHasIt)
{
    // A member of _global named like a level is not read in place of the
    // empty level, neither as a name nor as a path's first part; a name
    // with text after the number is an ordinary one and finds it.
    auto script = [](Script& s) {
        s.GetVar("_global").Push("_level7", "x").Op(0x4F);
        s.GetVar("_global").Push("_level7b", "y").Op(0x4F);
        s.GetVar("_level7").Trace().GetVar("_level7.length").Trace();
        s.GetVar("_level7b").Trace().GetVar("_level0").Op(0x44).Trace();
    };
    Check({"empty level", script, "undefined|undefined|y|movieclip"}, 8);
    Check({"empty level", script, "undefined|undefined|y|movieclip"}, 6);
}
