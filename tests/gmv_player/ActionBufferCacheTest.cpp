// Frame actions share one view of their byte code per movie root when every
// run meets the same constant pool, and get a view per run otherwise.
#include "Gmv/Player/GMvActionBufferCache.h"
#include "Gmv/Script/GASStringBuiltinManager.h"

#include "PlayerFixture.h"

using namespace qv::swf;
using V = ActionAssembler::Value;

namespace {

GPtr<GASActionBufferData> DataOf(const std::vector<UByte>& bytes)
{
    GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(new GASActionBufferData());
    data->SetData(bytes.data(), unsigned(bytes.size()), "test");
    return data;
}

}  // namespace

TEST(GMvActionBufferCache, SharesAViewOnlyWhenEveryRunMeetsTheSamePool)
{
    struct Case
    {
        const char* What;
        std::vector<UByte> Bytes;
        bool Shared;
    };
    const Case cases[] = {
        {"no pool", {0x07, 0x00}, true},
        {"one pool, first", {0x88, 4, 0, 1, 0, 'a', 0, 0x07, 0x00}, true},
        {"one pool after an action", {0x07, 0x88, 4, 0, 1, 0, 'a', 0, 0x00}, false},
        {"two pools", {0x88, 4, 0, 1, 0, 'a', 0, 0x88, 4, 0, 1, 0, 'b', 0, 0x00}, false},
        {"pool record cut by the end, after an action", {0x07, 0x88, 40}, false},
        {"one pool, first, whose last string runs out", {0x88, 5, 0, 2, 0, 'a', 0, 'b', 0x07, 0x00}, false},
    };
    GASStringBuiltinManager strings;
    GASStringContext sc(&strings, 8);
    GMvActionBufferCache cache;
    for (const Case& c : cases)
    {
        GPtr<GASActionBufferData> data = DataOf(c.Bytes);
        GPtr<GASActionBuffer> first = cache.Get(&sc, data);
        GPtr<GASActionBuffer> second = cache.Get(&sc, data);
        ASSERT_TRUE(first && second) << c.What;
        EXPECT_EQ(first.GetPtr() == second.GetPtr(), c.Shared) << c.What;
        EXPECT_EQ(first->GetData(), data.GetPtr()) << c.What;
    }
    EXPECT_FALSE(cache.Get(&sc, DataOf({0x00})));
    // Cleared views go with their strings; the next run gets a new one.
    GPtr<GASActionBufferData> data = DataOf({0x07, 0x00});
    GASActionBuffer* before = cache.Get(&sc, data).GetPtr();
    GPtr<GASActionBuffer> held = cache.Get(&sc, data);
    cache.Clear();
    EXPECT_EQ(held.GetPtr(), before);
    EXPECT_NE(cache.Get(&sc, data).GetPtr(), before);
}

TEST_F(PlayerTest, RunsOfOneFrameScriptKeepTheirOwnPoolWhenItIsNotFirst)
{
    // trace(pool[0]) before the pool, then after it: every run of the clip's
    // frame, in each of its two instances, starts without a pool.
    ActionAssembler a;
    a.Push({V::Const(0)}).Op(aTrace);
    a.ConstantPool({"late"});
    a.Push({V::Const(0)}).Op(aTrace).End();
    TagList clip;
    clip.Add(kDoAction, tags::DoAction(a.Finish())).ShowFrame().ShowFrame().End();
    MovieWriter m = Movie(1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 2, clip))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 2))
        .Add(kPlaceObject2, tags::PlaceObject2(2, 2))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("pools.swf", m);
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    for (int i = 0; i < 2; ++i)
        root->Advance(root->GetFrameTime(), 0);
    std::string once = Traces();
    ASSERT_FALSE(once.empty());
    const std::string run = once.substr(0, once.size() / 4);
    EXPECT_EQ(once, run + run + run + run);
    EXPECT_NE(run.find("late\n"), std::string::npos) << once;
}

TEST_F(PlayerTest, APoolThatRunsOutIsReportedByEveryRun)
{
    const Bytes actions = {0x88, 5, 0, 2, 0, 'a', 0, 'b', 0x96, 2, 0, 8, 0, 0x26, 0x00};  // trace(pool[0])
    MovieWriter m = Movie(2);
    m.Add(kDoAction, tags::DoAction(actions)).ShowFrame().ShowFrame().End();
    GPtr<GMvMovieRoot> root = Play("overrun.swf", m);
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    for (int i = 0; i < 2; ++i)
        root->Advance(root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "a\na\n");
    int reports = 0;
    for (const auto& message : Log->Messages)
        reports += message.second == "Error: Action buffer dict length exceeded\n";
    EXPECT_EQ(reports, 2) << Log->All();
}

TEST_F(PlayerTest, FrameScriptsOfSharedAndOwnViewsRunInTheOrderTheyAreQueued)
{
    // Two clips whose frames hold a script of a shared view and one of a
    // view per run (its pool comes late) in either order, under a root
    // frame script: each clip runs its frame's scripts in timeline order;
    // the first frame's clips run in the order they were placed, the later
    // frames' from the top of the display list down.
    auto traceScript = [](const std::string& text, bool latePool) {
        ActionAssembler a;
        a.Push({V::Str(text)}).Op(aTrace);
        if (latePool)
            a.ConstantPool({text + " late"}).Push({V::Const(0)}).Op(aTrace);
        return a.End().Finish();
    };
    auto clip = [&](const std::string& name, bool lateFirst) {
        TagList t;
        for (int frame = 0; frame < 2; ++frame) {
            std::string f = name + std::to_string(frame + 1);
            t.Add(kDoAction, tags::DoAction(traceScript(f + "a", lateFirst)));
            t.Add(kDoAction, tags::DoAction(traceScript(f + "b", !lateFirst)));
            t.ShowFrame();
        }
        return t.End();
    };
    MovieWriter m = Movie(1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 2, clip("A", false)))
        .Add(kDefineSprite, tags::DefineSprite(3, 2, clip("B", true)))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 2))
        .Add(kPlaceObject2, tags::PlaceObject2(2, 3))
        .Add(kDoAction, tags::DoAction(traceScript("root", false)))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("order.swf", m);
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    for (int i = 0; i < 2; ++i)
        root->Advance(root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "A1a\nA1b\nA1b late\nB1a\nB1a late\nB1b\nroot\n"
                        "B2a\nB2a late\nB2b\nA2a\nA2b\nA2b late\n"
                        "B1a\nB1a late\nB1b\nA1a\nA1b\nA1b late\n");
}
