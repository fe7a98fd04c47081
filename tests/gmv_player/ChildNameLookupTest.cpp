// Children found by instance name: the display list's indexed lookup
// against a plain walk over the children in depth order, row by row, on
// fresh movies. Both must give the row's answer and leave the same names
// behind (a walk names the unnamed children it passes on the way). Below
// SWF 7 names are compared through their lower-case forms.
#include "PlayerFixture.h"
#include "gmv_script/ScriptFixture.h"

#include "Gmv/Kernel/GString.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASValue.h"

#include <cstring>

using namespace qv::swf;

namespace {

using script::CallOn;
using script::Path;
using script::Script;

// What the player did before children were indexed: every child in depth
// order, its name asked for (which names an unnamed one), first match wins.
GMvCharacter* WalkForChild(const GMvDisplayList& list, const char* name, bool caseSensitive)
{
    if (!*name)
        return nullptr;
    const GString lowerName = GString(name).ToLower();
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        const GString& childName = list.GetCharacter(i)->GetName();
        if (!childName.IsEmpty() &&
            std::strcmp(caseSensitive ? childName.ToCStr() : childName.ToLower().ToCStr(),
                        caseSensitive ? name : lowerName.ToCStr()) == 0)
            return list.GetCharacter(i);
    }
    return nullptr;
}

struct LookupCase
{
    const char* Name;
    uint8_t Version;
    std::function<void(Script&)> Build;  // after the timeline placed "instance1" at 1, "t3" at 3, "t5" at 5
    bool SecondFrame;  // the timeline then replaces the children at 1 and 5 by unnamed ones
    const char* Lookup;
    const char* Expected;  // "name@depth" or "none"
    bool ThroughMember = false;  // the index side asks through member access
};

void MakeClip(Script& s, const char* name, int depth)
{
    CallOn(s, "_root", "createEmptyMovieClip", name, depth).Op(0x17);
}
void RenameClip(Script& s, const char* path, const char* name)
{
    Path(s, path);
    s.Push("_name", name).Op(0x4F);
}
void RemoveClip(Script& s, const char* path)
{
    CallOn(s, path, "removeMovieClip").Op(0x17);
}
// "d" at script depth 3 and a second "d" at 5, kept in the variable k.
void TwoOfOneName(Script& s)
{
    MakeClip(s, "d", 3);
    MakeClip(s, "e", 5);
    s.Push("k").GetVar("e").Op(0x1D);
    RenameClip(s, "e", "d");
}

class ChildNameLookupTest : public ScriptTest
{
protected:
    // Sprite 2 is an empty clip; the first frame places it unnamed at depth 1,
    // as "t3" at depth 3 and as "t5" at depth 5, then runs the script; the
    // second replaces the ones at depths 1 and 5 by new instances without a
    // name (which, unlike the timeline's new clips, get none when made).
    GPtr<GMvMovieRoot> StartWithTimeline(Script& s, uint8_t version, bool secondFrame)
    {
        TagList empty;
        empty.ShowFrame().End();
        MovieWriter m(Signature::Fws, version);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(2);
        m.Add(kDefineSprite, tags::DefineSprite(2, 1, empty))
            .Add(kPlaceObject2, tags::PlaceObject2(1, 2))
            .Add(kPlaceObject2, tags::PlaceObject2(3, 2, nullptr, "t3"))
            .Add(kPlaceObject2, tags::PlaceObject2(5, 2, nullptr, "t5"))
            .Add(kDoAction, tags::DoAction(s.Finish()))
            .ShowFrame()
            .Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "", true))
            .Add(kPlaceObject2, tags::PlaceObject2(5, 2, nullptr, "", true))
            .Add(kDoAction, tags::DoAction(Script().Op(0x07).Finish()))  // stop
            .ShowFrame()
            .End();
        GPtr<GMvMovieRoot> root = StartMovie(m);
        if (root && secondFrame)
            root->Advance(root->GetFrameTime(), 0);
        return root;
    }
    static std::string Describe(GMvCharacter* ch)
    {
        if (!ch)
            return "none";
        GMvASCharacter* as = ch->ToASCharacter();
        return std::string(as ? as->GetNameNoCreate().ToCStr() : "?") + "@" + std::to_string(ch->GetDepth());
    }
    // The names the children have now, without naming any.
    static std::string Names(const GMvDisplayList& list)
    {
        std::string out;
        for (unsigned i = 0; i < list.GetCount(); ++i) {
            GMvASCharacter* as = list.GetCharacter(i)->ToASCharacter();
            out += std::to_string(list.GetCharacter(i)->GetDepth()) + ":" +
                   (as && as->HasCharacterHandle() ? as->GetNameNoCreate().ToCStr() : "-") + " ";
        }
        return out;
    }
};

}  // namespace

TEST_F(ChildNameLookupTest, IndexedLookupAnswersAsTheWalkDoes)
{
    const LookupCase cases[] = {
        {"exact name", 8, [](Script& s) { MakeClip(s, "a", 1); MakeClip(s, "b", 2); }, false, "b", "b@16386"},
        {"timeline child", 8, [](Script&) {}, false, "t3", "t3@3"},
        {"no such child", 8, [](Script& s) { MakeClip(s, "a", 1); }, false, "b", "none"},
        {"empty name", 8, [](Script& s) { MakeClip(s, "a", 1); }, false, "", "none"},
        {"case ignored below 7", 6, [](Script& s) { MakeClip(s, "Clip", 1); }, false, "cLIP", "Clip@16385"},
        {"case kept from 7", 7, [](Script& s) { MakeClip(s, "Clip", 1); }, false, "clip", "none"},
        {"case kept from 7, exact one further on", 7,
         [](Script& s) { MakeClip(s, "Clip", 1); MakeClip(s, "clip", 2); }, false, "clip", "clip@16386"},
        {"case-blind duplicates in depth order", 6,
         [](Script& s) { MakeClip(s, "D", 5); MakeClip(s, "d", 3); }, false, "D", "d@16387"},
        {"renamed by _name: new name", 8,
         [](Script& s) { MakeClip(s, "a", 1); Path(s, "a._name"); s.Op(0x17); RenameClip(s, "a", "z"); }, false, "z",
         "z@16385"},
        {"renamed by _name: old name", 8,
         [](Script& s) { MakeClip(s, "a", 1); Path(s, "a._name"); s.Op(0x17); RenameClip(s, "a", "z"); }, false, "a", "none"},
        {"renamed to the empty name", 8, [](Script& s) { MakeClip(s, "a", 1); RenameClip(s, "a", ""); }, false, "a", "none"},
        {"renamed onto a lower sibling's name", 8,
         [](Script& s) { MakeClip(s, "a", 1); MakeClip(s, "b", 2); RenameClip(s, "b", "a"); }, false, "a", "a@16385"},
        {"removed", 8, [](Script& s) { MakeClip(s, "a", 1); Path(s, "a"); s.Op(0x17); RemoveClip(s, "a"); }, false, "a",
         "none"},
        {"duplicates keep the lowest depth", 8, [](Script& s) { MakeClip(s, "d", 5); MakeClip(s, "d", 3); }, false, "d",
         "d@16387"},
        {"duplicates after the lower one moved up", 8,
         [](Script& s) { MakeClip(s, "d", 5); MakeClip(s, "d", 3); CallOn(s, "d", "swapDepths", 9).Op(0x17); }, false,
         "d", "d@16389"},
        {"duplicates after the lower one was removed", 8,
         [](Script& s) { MakeClip(s, "d", 5); MakeClip(s, "d", 3); RemoveClip(s, "d"); }, false, "d", "d@16389"},
        {"a depth taken over by a new clip", 8,
         [](Script& s) { MakeClip(s, "a", 1); MakeClip(s, "b", 1); }, false, "a", "none"},
        {"the given instance name of an unnamed child", 8, [](Script&) {}, false, "instance1", "instance1@1"},
        // The child the second frame put at depth 1 has no name until asked.
        {"an unnamed child gets the next instance name", 8, [](Script&) {}, true, "instance2", "instance2@1"},
        {"an unnamed child before the answer is named, the one after it not", 8, [](Script&) {}, true, "t3", "t3@3"},
        {"unnamed children before no answer are named", 8, [](Script&) {}, true, "nothing", "none"},
        {"unnamed children are named in display order", 8, [](Script&) {}, true, "instance3", "instance3@5"},
        {"an unnamed child below 7, letter case", 6, [](Script&) {}, true, "INSTANCE2", "instance2@1"},
        {"the empty name through member access", 8, [](Script&) {}, true, "", "none", true},
        {"a name through member access", 8, [](Script&) {}, true, "t3", "t3@3", true},
        {"non-ASCII letters below 7: lower-case forms", 6, [](Script& s) { MakeClip(s, "\xC3\x89mile", 1); }, false,
         "\xC3\xA9MILE", "\xC3\x89mile@16385"},
        {"non-ASCII letters from 7: case kept", 7, [](Script& s) { MakeClip(s, "\xC3\x89mile", 1); }, false,
         "\xC3\xA9mile", "none"},
        {"non-ASCII letters from 7: the same text", 7, [](Script& s) { MakeClip(s, "\xC3\x89mile", 1); }, false,
         "\xC3\x89mile", "\xC3\x89mile@16385"},
        {"a lower-case form shorter than the name below 7", 6, [](Script& s) { MakeClip(s, "\xC4\xB0X", 1); }, false,
         "ix", "\xC4\xB0X@16385"},
        {"duplicates after the higher one moved below the other", 8,
         [](Script& s) { TwoOfOneName(s); CallOn(s, "k", "swapDepths", 1).Op(0x17); }, false, "d", "d@16385"},
        {"duplicates after exchanging their depths", 8,
         [](Script& s) { TwoOfOneName(s); CallOn(s, "k", "swapDepths", 3).Op(0x17); }, false, "d", "d@16387"},
    };
    for (const LookupCase& c : cases) {
        std::string namesAfter[2];
        for (int walk = 0; walk < 2; ++walk) {
            ClearLog();
            Script s;
            c.Build(s);
            Root = StartWithTimeline(s, c.Version, c.SecondFrame);
            ASSERT_TRUE(Root) << c.Name;
            const GMvDisplayList& list = Root->GetLevel0Movie()->GetDisplayList();
            if (c.SecondFrame) {
                ASSERT_EQ(Names(list), "1:- 3:t3 5:- ") << c.Name << ": the children at 1 and 5 should have no name yet";
            }
            const bool caseSensitive = c.Version >= 7;
            GMvCharacter* found = nullptr;
            if (walk) {
                found = WalkForChild(list, c.Lookup, caseSensitive);
            } else if (c.ThroughMember) {
                GMvSprite* level0 = Root->GetLevel0Movie();
                GASEnvironment* env = level0->GetASEnvironment();
                GASValue value;
                if (level0->GetMember(env, env->CreateString(c.Lookup), &value))
                    found = value.ToASCharacter(env);
            } else {
                found = list.GetCharacterByName(c.Lookup, caseSensitive);
            }
            EXPECT_EQ(Describe(found), c.Expected) << c.Name << (walk ? " (walk)" : " (index)") << "\n" << Log->All();

            namesAfter[walk] = Names(list);
        }
        EXPECT_EQ(namesAfter[0], namesAfter[1]) << c.Name << ": the index named other children than the walk";
    }
}

// Member access, paths, eval and tellTarget all find children through the
// display list. A level name keeps its meaning next to a child of that name
// at the start of a path. A child named "_global" is what _global means in
// its parent, since a clip's children come before the built-in name; in a
// clip without such a child _global stays the global object.
TEST_F(ChildNameLookupTest, EveryWayOfNamingAChildFindsIt)
{
    auto build = [](Script& s) {
        MakeClip(s, "a", 1);
        CallOn(s, "a", "createEmptyMovieClip", "b", 1).Op(0x17);
        MakeClip(s, "_global", 2);
        Path(s, "a.b");
        s.Push("v", 7).Op(0x4F);
        s.GetVar("_global").Push("g", 5).Op(0x4F);
        Path(s, "a.b.v");  // member access
        s.Trace();
        s.GetVar("a/b:v").Trace();  // slash path
        s.GetVar("_level0.a.b.v").Trace();  // level path
        s.Push("_root.A.b.v").Op(0x1C).Trace();  // letter case, by version
        s.Raw(0x8B, {'a', '/', 'b', 0});  // tellTarget("a/b")
        s.GetVar("v").Trace();
        s.GetVar("_global").Op(0x44).Trace();  // typeof: the global object here
        s.GetVar("_global.g").Trace();         // which has no g
        s.Raw(0x8B, {0});
        s.GetVar("_global").Op(0x44).Trace();  // the child, beside it in _root
        s.GetVar("_global.g").Trace();
        s.GetVar("_root._global._name").Trace();
        RenameClip(s, "a", "c");
        s.GetVar("c.b.v").Trace();  // found by its new name at once
        s.GetVar("a").Trace();
    };
    for (uint8_t version : {6, 8}) {
        ClearLog();
        Script s;
        build(s);
        const char* expected = version < 7 ? "7|7|7|7|7|object|undefined|movieclip|5|_global|7|undefined"
                                           : "7|7|7|undefined|7|object|undefined|movieclip|5|_global|7|undefined";
        EXPECT_EQ(Run(s, version), expected) << "SWF " << int(version) << "\n" << Log->All();
    }
}

// The timeline's PlaceObject (the first form of the tag) adds a clip at a
// depth in use without replacing what is there: the new clip goes in front
// of the one at that depth, and both stay. Of two children of one name at
// one depth the one in front is the answer, whichever the index files
// first; a lookup keeping letter case skips a tie whose case differs.
TEST_F(ChildNameLookupTest, TwoChildrenAtOneDepth)
{
    TagList empty;
    empty.ShowFrame().End();
    BitWriter place;  // PlaceObject: character 2 at depth 3
    place.U16(2);
    place.U16(3);
    place.WriteMatrix(Matrix());
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, empty))
        .Add(kPlaceObject2, tags::PlaceObject2(3, 2, nullptr, "t3"))
        .Add(kPlaceObject, place.Take())
        .ShowFrame()
        .End();
    Root = StartMovie(m);
    ASSERT_TRUE(Root);
    const GMvDisplayList& list = Root->GetLevel0Movie()->GetDisplayList();
    ASSERT_EQ(list.GetCount(), 2u);
    GMvASCharacter* front = list.GetCharacter(0)->ToASCharacter();
    GMvASCharacter* older = list.GetCharacter(1)->ToASCharacter();
    ASSERT_TRUE(front && older);
    ASSERT_EQ(front->GetDepth(), 3);
    ASSERT_EQ(older->GetDepth(), 3);
    ASSERT_STREQ(older->GetNameNoCreate().ToCStr(), "t3");

    struct Row
    {
        const char* FrontName;  // given to the clip in front first; null: keeps its own
        const char* Lookup;
        bool CaseSensitive;
        GMvASCharacter* Expected;
    };
    const Row rows[] = {
        {nullptr, "t3", true, older},  // the one in front has another name
        {"t3", "t3", true, front},     // both named t3: the one in front
        {"t3", "T3", false, front},
        {"T3", "t3", true, older},     // letter case kept: the tie in front differs
        {"T3", "T3", true, front},
        {"T3", "t3", false, front},    // letter case ignored: the one in front
    };
    for (const Row& r : rows) {
        if (r.FrontName)
            front->SetName(GString(r.FrontName));
        const std::string what = std::string(front->GetNameNoCreate().ToCStr()) + " in front, " + r.Lookup +
                                 (r.CaseSensitive ? " keeping case" : " ignoring case");
        EXPECT_EQ(list.GetCharacterByName(r.Lookup, r.CaseSensitive), r.Expected) << what << " (index)";
        EXPECT_EQ(WalkForChild(list, r.Lookup, r.CaseSensitive), r.Expected) << what << " (walk)";
    }
}

// A movie loaded into a named clip takes the clip's place under its name;
// unloading it leaves an empty clip of that name. Each is found by name at
// once, the clip it replaced never again. SWF 6: the load's target differs
// from the name in letter case.
TEST_F(ChildNameLookupTest, LoadedAndUnloadedClipsAreFoundByTheirName)
{
    Script loaded;
    loaded.SetVar("x", 5);
    MovieWriter child(Signature::Fws, 6);
    child.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    child.Add(kDoAction, tags::DoAction(loaded.Finish())).ShowFrame().End();
    ASSERT_TRUE(WriteFile(Dir + "/child.swf", child.Build()));

    Script first;
    MakeClip(first, "Holder", 1);
    MakeClip(first, "other", 2);
    Script load;
    load.A.GetUrl("child.swf", "HOLDER");
    Script second;  // after the load
    second.GetVar("holder.x").Trace().GetVar("_root.HOLDER._name").Trace();
    second.A.GetUrl("", "holder");  // unloadMovie
    Script third;  // after the unload
    third.GetVar("holder.x").Trace().GetVar("holder._name").Trace().GetVar("other._name").Trace();
    MovieWriter m(Signature::Fws, 6);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(4);
    for (Script* frame : {&first, &load, &second, &third})
        m.Add(kDoAction, tags::DoAction(frame->Finish())).ShowFrame();
    m.End();
    Root = StartMovie(m);
    ASSERT_TRUE(Root);
    const GMvDisplayList& list = Root->GetLevel0Movie()->GetDisplayList();
    GPtr<GMvCharacter> before = list.GetCharacterByName("holder", false);
    ASSERT_TRUE(before);

    Root->Advance(Root->GetFrameTime(), 0);
    GPtr<GMvCharacter> afterLoad = list.GetCharacterByName("holder", false);
    ASSERT_TRUE(afterLoad && afterLoad->ToSprite());
    EXPECT_NE(afterLoad, before) << "the clip the movie replaced is still found";
    EXPECT_NE(std::string(afterLoad->ToSprite()->GetResourceMovieDef()->GetFileURL()).find("child.swf"),
              std::string::npos);

    Root->Advance(Root->GetFrameTime(), 0);
    Root->Advance(Root->GetFrameTime(), 0);
    GMvCharacter* afterUnload = list.GetCharacterByName("HOLDER", false);
    ASSERT_TRUE(afterUnload);
    EXPECT_NE(afterUnload, afterLoad.GetPtr()) << "the unloaded movie is still found";
    EXPECT_EQ(afterUnload->GetDepth(), 16385);
    EXPECT_EQ(Traces(), "5|Holder|undefined|Holder|other") << Log->All();
}
