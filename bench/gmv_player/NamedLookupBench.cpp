// Named clips looked up among 4000 clips against the same lookups among 10:
// a lookup whose cost grows with the children makes the first side hundreds
// of times slower; a lookup of constant cost keeps the ratio near 1.
//
// Both movies end with ten clips made by createEmptyMovieClip, "n0" to
// "n9", at the highest depths; the large one has 3990 more before them,
// half made with createEmptyMovieClip ("e0", "e1", ...), half with
// attachMovie ("a0", "a1", ...). Rows:
//   - level 0's GetMember with n0 to n9, 400 times each, the way member
//     access and paths ask the player;
//   - a script function moving _root["n" + i % 10] for 4000 indices;
//   - GetMember with every clip's name once on the large side (the small
//     side cycles over its ten): this one also counts reaching 4000
//     different clips in memory, which the first two leave out;
//   - GetMember "hud" on a movie whose timeline placed "hud" at depth 1
//     and then 4000 clips without a name above it, against the same with
//     10 above it: clips after the answer are never asked for a name, so
//     they must cost nothing;
//   - GetMember "item" on a SWF 8 movie of 4000 clips named "Item" with one
//     "item" above them, against the same with 10 "Item": from SWF 7 letter
//     case counts, so the lookup must go straight to the one "item" and
//     never look at the children whose names differ only in letter case.
//
//   gmv_lookup_bench --write-movie FILE
// writes a movie of 2000 "e" and 2000 "a" clips whose first frame moves
// each of them by name ten times over (_x, _y, _alpha) and traces where
// three clips ended, for gmvrun and a profiler.
#include "BenchMoviePlayer.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASValue.h"
#include "bench/common/PairedRuns.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace qv::swf;

namespace {

using V = ActionAssembler::Value;

const int ManyClips = 4000;
const int FewClips = 10;
const int Lookups = 4000;          // per side and row
const int TouchesPerRound = 2000;  // indices per round of the written movie
const uint8_t aModulo = 0x3F, aLess2 = 0x48, aIncrement = 0x50;

// for (reg = 0; reg < limit; ++reg) body; pushLimit pushes the limit.
void Loop(ActionAssembler& a, uint8_t reg, const std::function<void()>& pushLimit,
          const std::function<void()>& body)
{
    a.Push({V::Int(0)}).StoreRegister(reg).Op(aPop);
    ActionAssembler::Label top = a.NewLabel(), end = a.NewLabel();
    a.Bind(top);
    a.Push({V::Reg(reg)});
    pushLimit();
    a.Op(aLess2).Op(aNot).If(end);
    body();
    a.Push({V::Reg(reg)}).Op(aIncrement).StoreRegister(reg).Op(aPop);
    a.Jump(top);
    a.Bind(end);
}

// touch(count, modulo, prefix, member, delta): for i below count,
// _root[prefix + i % modulo][member] += delta.
void DefineTouch(ActionAssembler& a)
{
    ActionAssembler::Label bodyEnd = a.NewLabel();
    a.DefineFunction2("touch", 8, 0, {{1, "count"}, {2, "modulo"}, {3, "prefix"}, {4, "member"}, {5, "delta"}},
                      bodyEnd);
    Loop(a, 6, [&] { a.Push({V::Reg(1)}); }, [&] {
        a.Push({V::Str("_root")}).Op(aGetVariable);
        a.Push({V::Reg(3), V::Reg(6), V::Reg(2)}).Op(aModulo).Op(aAdd2).Op(aGetMember);
        a.StoreRegister(7).Op(aPop);
        a.Push({V::Reg(7), V::Reg(4), V::Reg(7), V::Reg(4)}).Op(aGetMember);
        a.Push({V::Reg(5)}).Op(aAdd2).Op(aSetMember);
    });
    a.Bind(bodyEnd);
}

void CallTouch(ActionAssembler& a, int perPrefix, const char* prefix, const char* member, int delta)
{
    a.Push({V::Int(delta), V::Str(member), V::Str(prefix), V::Int(perPrefix), V::Int(TouchesPerRound), V::Int(5),
            V::Str("touch")});
    a.Op(aCallFunction).Op(aPop);
}

// A movie whose first frame makes `spread` clips ("e" and "a", half each),
// then `last` clips "n0", "n1", ... above them, defines touch() and
// round() (one round of touches over the "e" and "a" clips) and runs
// round() `rounds` times, tracing where three clips ended.
Bytes LookupMovie(int spread, int last, int rounds)
{
    const int perPrefix = spread / 2;
    ActionAssembler a;
    // _root.createEmptyMovieClip("e" + i, i)
    Loop(a, 1, [&] { a.Push({V::Int(perPrefix)}); }, [&] {
        a.Push({V::Reg(1), V::Str("e"), V::Reg(1)}).Op(aAdd2);
        a.Push({V::Int(2), V::Str("_root")}).Op(aGetVariable);
        a.Push({V::Str("createEmptyMovieClip")}).Op(aCallMethod).Op(aPop);
    });
    // _root.attachMovie("dot", "a" + i, perPrefix + i)
    Loop(a, 1, [&] { a.Push({V::Int(perPrefix)}); }, [&] {
        a.Push({V::Reg(1), V::Int(perPrefix)}).Op(aAdd2);
        a.Push({V::Str("a"), V::Reg(1)}).Op(aAdd2);
        a.Push({V::Str("dot"), V::Int(3), V::Str("_root")}).Op(aGetVariable);
        a.Push({V::Str("attachMovie")}).Op(aCallMethod).Op(aPop);
    });
    // _root.createEmptyMovieClip("n" + i, spread + i)
    Loop(a, 1, [&] { a.Push({V::Int(last)}); }, [&] {
        a.Push({V::Reg(1), V::Int(spread)}).Op(aAdd2);
        a.Push({V::Str("n"), V::Reg(1)}).Op(aAdd2);
        a.Push({V::Int(2), V::Str("_root")}).Op(aGetVariable);
        a.Push({V::Str("createEmptyMovieClip")}).Op(aCallMethod).Op(aPop);
    });
    DefineTouch(a);
    ActionAssembler::Label roundEnd = a.NewLabel();
    a.DefineFunction("round", {}, roundEnd);
    CallTouch(a, perPrefix, "e", "_x", 1);
    CallTouch(a, perPrefix, "a", "_y", 1);
    CallTouch(a, perPrefix, "e", "_alpha", -1);
    a.Bind(roundEnd);
    Loop(a, 2, [&] { a.Push({V::Int(rounds)}); }, [&] {
        a.Push({V::Int(0), V::Str("round")}).Op(aCallFunction).Op(aPop);
    });
    for (const char* path : {"e0._x", "a1._y", "e1._alpha"}) {
        if (rounds == 0)
            break;
        std::string clip(path, std::strchr(path, '.'));
        a.Push({V::Str("_root")}).Op(aGetVariable).Push({V::Str(clip)}).Op(aGetMember);
        a.Push({V::Str(std::strchr(path, '.') + 1)}).Op(aGetMember).Op(aTrace);
    }
    Bytes script = a.End().Finish();

    TagList dot;
    dot.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame().End();
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 40, 0, 40}, 255, 0, 0));
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, dot));
    m.Add(kExportAssets, tags::ExportAssets({{2, "dot"}}));
    m.Add(kDoAction, tags::DoAction(script));
    m.ShowFrame().End();
    return m.Build();
}

// The movie with `clips` clips, the last ten of them "n0" to "n9"; null
// when it does not load or lacks clips.
GPtr<GMvMovieRoot> Instantiate(BenchMoviePlayer& player, const std::string& fileName, int clips)
{
    GPtr<GMvMovieRoot> root = player.Play(fileName, LookupMovie(clips - FewClips, FewClips, 0));
    if (!root || !root->GetLevel0Movie() || root->GetLevel0Movie()->GetDisplayList().GetCount() != unsigned(clips))
        return nullptr;
    return root;
}

// Names of the movie's clips, `count` of them, cycling from the first
// (every clip's, in creation order, then again).
std::vector<GASString> ClipNames(GMvMovieRoot* root, int clips, int count, bool onlyLast)
{
    GASEnvironment* env = root->GetLevel0Movie()->GetASEnvironment();
    const int spread = clips - FewClips;
    std::vector<GASString> names;
    for (int i = 0; i < count; ++i) {
        int n = onlyLast ? spread + i % FewClips : i % clips;
        std::string name = n >= spread ? "n" + std::to_string(n - spread)
                                       : (n < spread / 2 ? "e" + std::to_string(n) : "a" + std::to_string(n - spread / 2));
        names.push_back(env->CreateString(name.c_str()));
    }
    return names;
}

// A movie whose first frame places an empty clip named "hud" at depth 1
// and `unnamed` clips at the depths above it; the second frame replaces
// each of those by a new clip without a name (which, unlike a clip the
// timeline adds, is not given one when it is made).
Bytes UnnamedAboveMovie(int unnamed)
{
    TagList empty;
    empty.ShowFrame().End();
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(2);
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, empty));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "hud"));
    for (int i = 0; i < unnamed; ++i)
        m.Add(kPlaceObject2, tags::PlaceObject2(uint16_t(2 + i), 2));
    m.ShowFrame();
    for (int i = 0; i < unnamed; ++i)
        m.Add(kPlaceObject2, tags::PlaceObject2(uint16_t(2 + i), 2, nullptr, "", true));
    m.Add(kDoAction, tags::DoAction(ActionAssembler().Op(aStop).End().Finish()));
    m.ShowFrame().End();
    return m.Build();
}

// The movie with "hud" and `unnamed` clips above it, in its second frame;
// null when it does not load, lacks clips, or the clips above have names.
GPtr<GMvMovieRoot> InstantiateUnnamed(BenchMoviePlayer& player, const std::string& fileName, int unnamed)
{
    GPtr<GMvMovieRoot> root = player.Play(fileName, UnnamedAboveMovie(unnamed));
    if (!root || !root->GetLevel0Movie())
        return nullptr;
    root->Advance(root->GetFrameTime(), 0);
    const GMvDisplayList& list = root->GetLevel0Movie()->GetDisplayList();
    if (list.GetCount() != unsigned(1 + unnamed) || list.GetCharacter(1)->ToASCharacter()->HasCharacterHandle())
        return nullptr;
    return root;
}

// A SWF 8 movie whose first frame makes `sameFolded` clips named "Item" and
// one named "item" above them.
Bytes CaseVariantsMovie(int sameFolded)
{
    ActionAssembler a;
    // _root.createEmptyMovieClip("Item", i)
    Loop(a, 1, [&] { a.Push({V::Int(sameFolded)}); }, [&] {
        a.Push({V::Reg(1), V::Str("Item"), V::Int(2), V::Str("_root")}).Op(aGetVariable);
        a.Push({V::Str("createEmptyMovieClip")}).Op(aCallMethod).Op(aPop);
    });
    a.Push({V::Int(sameFolded), V::Str("item"), V::Int(2), V::Str("_root")}).Op(aGetVariable);
    a.Push({V::Str("createEmptyMovieClip")}).Op(aCallMethod).Op(aPop);
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    m.Add(kDoAction, tags::DoAction(a.End().Finish()));
    m.ShowFrame().End();
    return m.Build();
}

// The movie of `sameFolded` "Item" clips and one "item"; null when it does
// not load or lacks clips.
GPtr<GMvMovieRoot> InstantiateCaseVariants(BenchMoviePlayer& player, const std::string& fileName, int sameFolded)
{
    GPtr<GMvMovieRoot> root = player.Play(fileName, CaseVariantsMovie(sameFolded));
    if (!root || !root->GetLevel0Movie() ||
        root->GetLevel0Movie()->GetDisplayList().GetCount() != unsigned(sameFolded + 1))
        return nullptr;
    return root;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-movie") == 0)
        return WriteFile(argv[2], LookupMovie(ManyClips, 0, 10)) ? 0 : 1;

    qvbench::PairedRuns runs(argc, argv, "Named clips looked up among 4000 clips against the same lookups among 10");
    BenchMoviePlayer player("gmv_lookup_bench");
    GPtr<GMvMovieRoot> many = Instantiate(player, "many.swf", ManyClips);
    GPtr<GMvMovieRoot> few = Instantiate(player, "few.swf", FewClips);
    if (!many || !few) {
        std::fprintf(stderr, "gmv_lookup_bench: the benchmark movies did not load or lack their clips\n");
        return 1;
    }

    unsigned missed = 0;
    auto lookUp = [&missed](GMvMovieRoot* root, const std::vector<GASString>& names) {
        GMvSprite* level0 = root->GetLevel0Movie();
        GASEnvironment* env = level0->GetASEnvironment();
        GASValue value;
        for (const GASString& name : names)
            if (!level0->GetMember(env, name, &value) || !value.ToASCharacter(env))
                ++missed;
    };
    const std::vector<GASString> manyLast = ClipNames(many, ManyClips, Lookups, true);
    const std::vector<GASString> fewLast = ClipNames(few, FewClips, Lookups, true);
    runs.compare(
        "GetMember n0-n9: 4000 clips / 10", [&] { lookUp(many, manyLast); }, [&] { lookUp(few, fewLast); },
        qvbench::Clock::ThreadCpu);

    // touch(4000, 10, "n", "_x", 1)
    const GMvValue touchArgs[] = {GMvValue(double(Lookups)), GMvValue(double(FewClips)), GMvValue("n"), GMvValue("_x"),
                                  GMvValue(1.0)};
    auto touch = [&touchArgs](GMvMovieRoot* root) { root->Invoke("touch", nullptr, touchArgs, 5); };
    runs.compare(
        "script _root[\"n\" + i % 10]._x += 1: 4000 / 10", [&] { touch(many); }, [&] { touch(few); },
        qvbench::Clock::ThreadCpu);

    const std::vector<GASString> manyAll = ClipNames(many, ManyClips, Lookups, false);
    const std::vector<GASString> fewAll = ClipNames(few, FewClips, Lookups, false);
    runs.compare(
        "GetMember every clip: 4000 clips / 10", [&] { lookUp(many, manyAll); }, [&] { lookUp(few, fewAll); },
        qvbench::Clock::ThreadCpu);

    GPtr<GMvMovieRoot> manyUnnamed = InstantiateUnnamed(player, "many-unnamed.swf", ManyClips);
    GPtr<GMvMovieRoot> fewUnnamed = InstantiateUnnamed(player, "few-unnamed.swf", FewClips);
    if (!manyUnnamed || !fewUnnamed) {
        std::fprintf(stderr, "gmv_lookup_bench: the movies of unnamed clips did not load or lack their clips\n");
        return 1;
    }
    const std::vector<GASString> huds(
        Lookups, manyUnnamed->GetLevel0Movie()->GetASEnvironment()->CreateString("hud"));
    const std::vector<GASString> fewHuds(
        Lookups, fewUnnamed->GetLevel0Movie()->GetASEnvironment()->CreateString("hud"));
    runs.compare(
        "GetMember hud below 4000 unnamed clips / below 10", [&] { lookUp(manyUnnamed, huds); },
        [&] { lookUp(fewUnnamed, fewHuds); }, qvbench::Clock::ThreadCpu);
    // Clips above the answer keep having no name, as the walk left them.
    if (manyUnnamed->GetLevel0Movie()->GetDisplayList().GetCharacter(1)->ToASCharacter()->HasCharacterHandle()) {
        std::fprintf(stderr, "gmv_lookup_bench: looking up hud named a clip above it\n");
        return 1;
    }

    GPtr<GMvMovieRoot> manyItems = InstantiateCaseVariants(player, "many-items.swf", ManyClips);
    GPtr<GMvMovieRoot> fewItems = InstantiateCaseVariants(player, "few-items.swf", FewClips);
    if (!manyItems || !fewItems) {
        std::fprintf(stderr, "gmv_lookup_bench: the movies of \"Item\" clips did not load or lack their clips\n");
        return 1;
    }
    const std::vector<GASString> items(Lookups,
                                       manyItems->GetLevel0Movie()->GetASEnvironment()->CreateString("item"));
    const std::vector<GASString> fewItemNames(Lookups,
                                              fewItems->GetLevel0Movie()->GetASEnvironment()->CreateString("item"));
    runs.compare(
        "GetMember item beside 4000 Item clips (SWF 8) / beside 10", [&] { lookUp(manyItems, items); },
        [&] { lookUp(fewItems, fewItemNames); }, qvbench::Clock::ThreadCpu);
    // The answer is the one "item", above the others.
    for (GMvMovieRoot* root : {manyItems.GetPtr(), fewItems.GetPtr()}) {
        GMvSprite* level0 = root->GetLevel0Movie();
        GASEnvironment* env = level0->GetASEnvironment();
        GASValue value;
        const GMvDisplayList& list = level0->GetDisplayList();
        GMvASCharacter* found =
            level0->GetMember(env, env->CreateString("item"), &value) ? value.ToASCharacter(env) : nullptr;
        if (!found || found != list.GetCharacter(list.GetCount() - 1)) {
            std::fprintf(stderr, "gmv_lookup_bench: \"item\" did not find the clip of that exact name\n");
            return 1;
        }
    }
    if (std::strcmp(few->GetLevel0Movie()->GetDisplayList().GetCharacter(0)->GetName().ToCStr(), "n0") != 0)
        ++missed;
    if (missed) {
        std::fprintf(stderr, "gmv_lookup_bench: %u lookups found no clip\n", missed);
        return 1;
    }
    return runs.finish();
}
