// Script values that hold characters: members set on a sprite, the sprite
// as `this` of its own toString and watch callbacks, and a value kept in a
// variable that follows the character's name when the character is gone
// and another takes its place.
#include "ScriptFixture.h"

using namespace script;

namespace {

class CharacterValueTest : public ScriptTest
{
protected:
    // Three frames: the sprite "c" is placed in frame 1, removed in frame 2
    // and placed again (a new instance) in frame 3; each frame runs its script.
    GPtr<GMvMovieRoot> StartThreeFrames(Script& one, Script& two, Script& three)
    {
        using namespace qv::swf;
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(3);
        TagList inner;
        inner.ShowFrame().End();
        m.Add(kDefineSprite, tags::DefineSprite(1, 1, inner));
        m.Add(kPlaceObject2, tags::PlaceObject2(1, 1, nullptr, "c"));
        m.Add(kDoAction, tags::DoAction(one.Finish())).ShowFrame();
        m.Add(kRemoveObject2, tags::RemoveObject2(1));
        m.Add(kDoAction, tags::DoAction(two.Finish())).ShowFrame();
        m.Add(kPlaceObject2, tags::PlaceObject2(1, 1, nullptr, "c"));
        m.Add(kDoAction, tags::DoAction(three.Finish())).ShowFrame().End();
        GPtr<GMvMovieRoot> root = StartMovie(m);
        if (root)
            for (int frame = 1; frame < 3; ++frame)
                root->Advance(root->GetFrameTime(), 0);
        return root;
    }
};

TEST_F(CharacterValueTest, ASpriteIsThisOfItsOwnMethodsAndWatchCallbacks)
{
    Script s;
    s.GetVar("c").Push("foo", 5).Op(0x4F);
    s.GetVar("c").GetMember("foo").Trace();
    s.GetVar("c").Push("toString");
    s.Function("", {}, [](Script& b) { b.Push("I am ").Push("this").Op(0x1C).GetMember("foo").Op(0x47).Op(0x3E); });
    s.Op(0x4F);
    s.GetVar("c").Trace();
    // c.watch("w", function (name, old, value) { trace(name + " " + this.foo); return value + 1; })
    s.Function("", {"name", "old", "value"}, [](Script& b) {
        b.GetVar("name").Push(" ").Op(0x47).Push("this").Op(0x1C).GetMember("foo").Op(0x47).Trace();
        b.GetVar("value").Op(0x50).Op(0x3E);
    });
    s.Push("w", 2).GetVar("c").Push("watch").Op(0x52).Op(0x17);
    s.GetVar("c").Push("w", 10).Op(0x4F);
    s.GetVar("c").GetMember("w").Trace();
    Script none, alsoNone;
    Root = StartThreeFrames(s, none, alsoNone);
    EXPECT_EQ(Traces(), "5|I am 5|w 5|11") << Log->All();
}

TEST_F(CharacterValueTest, AKeptValueFollowsTheNameToTheNextInstance)
{
    Script one, two, three;
    one.GetVar("c").Push("foo", 5).Op(0x4F);
    one.SetVar("keep", 0).Push("keep").GetVar("c").Op(0x1D);
    one.GetVar("keep").GetMember("foo").Trace();
    two.GetVar("keep").GetMember("foo").Trace();
    three.GetVar("keep").GetMember("foo").Trace();
    three.GetVar("keep").Push("bar", 7).Op(0x4F);
    three.GetVar("c").GetMember("bar").Trace();
    Root = StartThreeFrames(one, two, three);
    EXPECT_EQ(Traces(), "5|undefined|undefined|7") << Log->All();
}

}  // namespace
