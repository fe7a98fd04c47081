// Frame jumps: going to a frame, forward or back, leaves the display list as
// playing from the start to that frame does; labels and frame calls.
#include "PlayerFixture.h"

#include "Gmv/Loader/GMvSpriteDef.h"
#include "Gmv/Player/GMvExecuteTags.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <cmath>

using namespace qv::swf;

namespace {

// A small deterministic generator, so that a failing timeline can be rebuilt.
struct Lcg
{
    uint32_t State;
    uint32_t Next(uint32_t bound)
    {
        State = State * 1664525u + 1013904223u;
        return (State >> 8) % bound;
    }
};

Bytes RemoveObject(uint16_t id, uint16_t depth)
{
    BitWriter w;
    w.U16(id);
    w.U16(depth);
    return w.Take();
}

// A timeline of `frames` frames over three depths: each frame may place,
// move, replace or remove (both remove tags) at each depth.
MovieWriter GeneratedTimeline(uint32_t seed, uint16_t frames)
{
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(frames);
    for (uint16_t id = 1; id <= 3; ++id)
        m.Add(kDefineShape, tags::DefineShapeRect(id, {0, 200, 0, 200}, uint8_t(80 * id), 0, 0));
    Lcg rng{seed};
    uint16_t placed[4] = {};
    for (uint16_t f = 0; f < frames; ++f) {
        for (uint16_t depth = 1; depth <= 3; ++depth) {
            Matrix mx;
            mx.translateX = int32_t(rng.Next(100) * 20);
            mx.translateY = int32_t(rng.Next(100) * 20);
            uint32_t op = rng.Next(5);
            if (!placed[depth]) {
                if (op < 3) {
                    placed[depth] = uint16_t(1 + rng.Next(3));
                    m.Add(kPlaceObject2, tags::PlaceObject2(depth, placed[depth], &mx));
                }
            } else if (op == 0) {
                m.Add(kPlaceObject2, tags::PlaceObject2(depth, 0, &mx, std::string(), true));
            } else if (op == 1) {
                placed[depth] = uint16_t(placed[depth] % 3 + 1);
                m.Add(kPlaceObject2, tags::PlaceObject2(depth, placed[depth], nullptr, std::string(), true));
            } else if (op == 2) {
                // RemoveObject names the character; RemoveObject2 only the depth.
                if (depth == 2)
                    m.Add(kRemoveObject, RemoveObject(placed[depth], depth));
                else
                    m.Add(kRemoveObject2, tags::RemoveObject2(depth));
                placed[depth] = 0;
            }
        }
        m.ShowFrame();
    }
    m.End();
    return m;
}

// Depth, id and position of every child, in depth order.
std::string Snapshot(const GMvSprite* s)
{
    std::string out;
    const GMvDisplayList& list = s->GetDisplayList();
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        const GMvCharacter* ch = list.GetCharacter(i);
        const GMatrix2D& m = ch->GetMatrix();
        out += std::to_string(ch->GetDepth()) + ":" + std::to_string(ch->GetId()) + "@" +
               std::to_string(int(m.M[0][2])) + "," + std::to_string(int(m.M[1][2])) + " ";
    }
    return out;
}

class FrameJumpTest : public PlayerTest
{
protected:
    GPtr<GMvMovieRoot> PlayTo(GMvMovieDefImpl* def, unsigned frame)
    {
        GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
        for (unsigned i = 0; i < frame; ++i)
            root->Advance(root->GetFrameTime(), 0);
        return root;
    }
};

}  // namespace

TEST_F(FrameJumpTest, JumpingToAFrameGivesTheDisplayListOfPlayingToIt)
{
    const uint16_t frames = 8;
    for (uint32_t seed : {1u, 7u, 1234u}) {
        GPtr<GMvMovieDefImpl> def = Load("jumps" + std::to_string(seed) + ".swf", GeneratedTimeline(seed, frames).Build());
        ASSERT_TRUE(def) << Log->All();
        std::vector<std::string> played;
        for (unsigned b = 0; b < frames; ++b) {
            GPtr<GMvMovieRoot> root = PlayTo(def, b);
            ASSERT_EQ(root->GetCurrentFrame(), b);
            played.push_back(Snapshot(root->GetLevel0Movie()));
        }
        for (unsigned a = 0; a < frames; ++a) {
            for (unsigned b = 0; b < frames; ++b) {
                GPtr<GMvMovieRoot> root = PlayTo(def, a);
                root->GetLevel0Movie()->GotoFrame(b);
                EXPECT_EQ(root->GetCurrentFrame(), b);
                EXPECT_EQ(Snapshot(root->GetLevel0Movie()), played[b])
                    << "seed " << seed << ": from frame " << a << " to frame " << b;
            }
        }
    }
}

TEST_F(FrameJumpTest, GoingBackRestoresWhatMovesAndRemovesChanged)
{
    // Frame 0 places shape 1 at (10, 10) and names it; frame 1 moves it;
    // frame 2 removes it by id. Back at frame 0 it stands where it was
    // placed, and the removed character is back at frame 1's position.
    Matrix at0, at1;
    at0.translateX = at0.translateY = 200;
    at1.translateX = 400;
    MovieWriter m = Movie(3);
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 200, 0, 200}, 255, 0, 0))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 1, &at0, "box"))
        .ShowFrame()
        .Add(kPlaceObject2, tags::PlaceObject2(1, 0, &at1, std::string(), true))
        .ShowFrame()
        .Add(kRemoveObject, RemoveObject(1, 1))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("back.swf", m);
    ASSERT_TRUE(root);
    GMvSprite* level0 = root->GetLevel0Movie();
    level0->GotoFrame(2);
    EXPECT_EQ(Snapshot(level0), "");
    level0->GotoFrame(1);
    EXPECT_EQ(Snapshot(level0), "1:1@400,0 ");
    level0->GotoFrame(0);
    EXPECT_EQ(Snapshot(level0), "1:1@200,200 ");
    EXPECT_EQ(level0->GetPlayState(), GMvSprite::State_Stopped);
}

TEST_F(FrameJumpTest, LabelsAndFrameCalls)
{
    ActionAssembler called;
    called.PushString("called").Op(aTrace).End();
    MovieWriter m = Movie(3);
    m.Add(kDoAction, tags::DoAction({0x07, 0x00}))
        .ShowFrame()
        .Add(kFrameLabel, tags::FrameLabel("second"))
        .Add(kDoAction, tags::DoAction(called.Finish()))
        .ShowFrame()
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("labels.swf", m);
    ASSERT_TRUE(root);
    GMvSprite* level0 = root->GetLevel0Movie();
    root->Advance(0, 0);

    // A frame call runs the frame's actions at once and leaves the frame.
    Log->Messages.clear();
    level0->CallFrame(1);
    EXPECT_TRUE(Log->Contains("called"));
    EXPECT_EQ(level0->GetCurrentFrame(), 0u);
    level0->CallFrame(7);
    EXPECT_TRUE(Log->Contains("Error: CallFrame('7') - unknown frame"));

    EXPECT_TRUE(level0->GotoLabeledFrame("second", 1));
    EXPECT_EQ(level0->GetCurrentFrame(), 2u);
    EXPECT_FALSE(level0->GotoLabeledFrame("nowhere", 0));
    EXPECT_TRUE(Log->Contains("unknown label"));
    EXPECT_EQ(level0->GetCurrentFrame(), 2u);
    // Going to the current frame only stops.
    level0->SetPlayState(GMvSprite::State_Playing);
    level0->GotoFrame(2);
    EXPECT_EQ(level0->GetPlayState(), GMvSprite::State_Stopped);
}

namespace {

using V = ActionAssembler::Value;

// A movie whose first frame runs the script, with a three-frame clip
// "clip" placed at depth 1 (frame 2 of it labelled "3", frame 3 "end").
MovieWriter ClipScriptMovie(ActionAssembler& a)
{
    TagList clip;
    clip.ShowFrame().Add(kFrameLabel, tags::FrameLabel("3")).ShowFrame();
    clip.Add(kFrameLabel, tags::FrameLabel("end")).ShowFrame().End();
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 3, clip))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "clip"))
        .Add(kDoAction, tags::DoAction(a.End().Finish()))
        .ShowFrame()
        .End();
    return m;
}

// clip.method(arg); trace(clip._currentframe);
void CallAndTraceFrame(ActionAssembler& a, const std::string& method, const V& arg)
{
    a.Push({arg, V::Int(1), V::Str("clip")}).Op(aGetVariable).PushString(method).Op(aCallMethod).Op(aPop);
    a.Push({V::Str("clip")}).Op(aGetVariable).PushString("_currentframe").Op(aGetMember).Op(aTrace);
}

}  // namespace

TEST_F(FrameJumpTest, FrameNumbersFarBeyondTheTimelineClampWithoutWrapping)
{
    // Frame numbers near 2^32 go to the last frame, numbers below 1 to the
    // first; neither steps through billions of frames.
    struct Case
    {
        const char* method;
        V arg;
        const char* frame;
    };
    const Case cases[] = {
        {"gotoAndStop", V::Dbl(4294967296.0), "3"}, {"gotoAndStop", V::Int(-1), "1"},
        {"gotoAndPlay", V::Dbl(4294967297.0), "3"}, {"gotoAndStop", V::Dbl(1e300), "3"},
        {"gotoAndStop", V::Dbl(-1e300), "1"},        {"gotoAndStop", V::Dbl(0.5), "1"},
        // Infinite numbers name no frame, as NaN does: the clip stays.
        {"gotoAndStop", V::Dbl(HUGE_VAL), "2"},     {"gotoAndPlay", V::Dbl(-HUGE_VAL), "2"},
    };
    ActionAssembler a;
    std::string expected;
    for (const Case& c : cases) {
        CallAndTraceFrame(a, c.method, V::Int(2));
        CallAndTraceFrame(a, c.method, c.arg);
        expected += std::string("2\n") + c.frame + "\n";
    }
    // GotoFrame2 with frame numbers near and past 2^32, with and without a
    // bias; a fraction of the first frame truncates to it; a number below
    // the first frame goes to the first (with the bias added first); an
    // infinite one names no frame and leaves the clip where it is.
    struct Goto2Case
    {
        double number;
        uint8_t flags;
        const char* frame;
    };
    const Goto2Case goto2Cases[] = {
        {4294967296.0, 0, "3"}, {4294967296.0, 2, "3"}, {4294967297.0, 0, "3"},
        {1e300, 2, "3"},        {0.5, 0, "1"},          {-1.0, 0, "1"},
        {0.0, 0, "1"},          {-1e300, 0, "1"},       {-65534.0, 2, "1"},
        {-65533.0, 2, "2"},     {HUGE_VAL, 0, "2"},     {HUGE_VAL, 2, "2"},
        {-HUGE_VAL, 0, "2"},
    };
    for (const Goto2Case& c : goto2Cases) {
        CallAndTraceFrame(a, "gotoAndStop", V::Int(2));
        a.SetTarget("clip").Push({V::Dbl(c.number)});
        a.Raw(aGotoFrame2, c.flags ? Bytes{c.flags, 0xFF, 0xFF} : Bytes{c.flags});
        a.SetTarget("");
        a.Push({V::Str("clip")}).Op(aGetVariable).PushString("_currentframe").Op(aGetMember).Op(aTrace);
        expected += std::string("2\n") + c.frame + "\n";
    }
    GPtr<GMvMovieRoot> root = Play("farframes.swf", ClipScriptMovie(a));
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), expected);
}

TEST_F(FrameJumpTest, FrameZeroOfGotoFrame2StopsAPlayingMovieOnItsFirstFrame)
{
    // gotoAndStop(0) in frame 2 of a playing movie: the first frame, stopped
    // there. A frame call of frame 0 is refused by the sprite with the
    // index it names; a wait for frame 0 finds it loaded and skips nothing.
    ActionAssembler second;
    second.Push({V::Int(0)}).Raw(0x9E, {});  // CallFrame
    second.Push({V::Int(0)}).Raw(0x8D, {1})  // WaitForFrame2
        .PushString("skipped").Op(aTrace);
    second.Push({V::Int(0)}).Raw(aGotoFrame2, {0}).End();
    ActionAssembler first;
    first.PushString("first").Op(aTrace).End();
    MovieWriter m = Movie(3);
    m.Add(kDoAction, tags::DoAction(first.Finish()))
        .ShowFrame()
        .Add(kDoAction, tags::DoAction(second.Finish()))
        .ShowFrame()
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("zero.swf", m);
    ASSERT_TRUE(root);
    for (int i = 0; i < 4; ++i)
        root->Advance(1.0f / 12, 0);
    GMvSprite* level0 = root->GetLevel0Movie();
    EXPECT_EQ(level0->GetCurrentFrame(), 0u);
    EXPECT_EQ(level0->GetPlayState(), GMvSprite::State_Stopped);
    EXPECT_EQ(Traces(), "first\nskipped\nfirst\n");
    EXPECT_TRUE(Log->Contains("Error: CallFrame('-1') - unknown frame"));
}

TEST_F(FrameJumpTest, NumericTextGoesToThatFrameOfANestedClip)
{
    // The clip's frame 2 is labelled "3" and frame 3 "end"; its labels match
    // exactly, and numeric text is a frame number before any label.
    struct Case
    {
        const char* text;
        const char* frame;
    };
    const Case cases[] = {
        {"3", "3"},          {" +3 ", "3"},     {"end", "3"},   {"END", "2"}, {"1 2", "2"},
        {"4294967296", "3"}, {"99999999999999999999", "3"},     {"0", "1"},   {"-5", "1"},
    };
    ActionAssembler a;
    std::string expected;
    for (const Case& c : cases) {
        CallAndTraceFrame(a, "gotoAndStop", V::Int(2));
        CallAndTraceFrame(a, "gotoAndStop", V::Str(c.text));
        expected += std::string("2\n") + c.frame + "\n";
    }
    // GotoFrame2 with numeric text, and the label of a clip named in the text.
    CallAndTraceFrame(a, "gotoAndStop", V::Int(1));
    a.SetTarget("clip").PushString("3").Raw(aGotoFrame2, {0}).SetTarget("");
    a.Push({V::Str("clip")}).Op(aGetVariable).PushString("_currentframe").Op(aGetMember).Op(aTrace);
    CallAndTraceFrame(a, "gotoAndStop", V::Int(1));
    a.PushString("clip:end").Raw(aGotoFrame2, {0});
    a.Push({V::Str("clip")}).Op(aGetVariable).PushString("_currentframe").Op(aGetMember).Op(aTrace);
    // A target part with an empty component is an invalid path, said.
    a.PushString("clip//x:end").Raw(aGotoFrame2, {0});
    expected += "1\n3\n1\n3\n";
    GPtr<GMvMovieRoot> root = Play("numeric.swf", ClipScriptMovie(a));
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), expected);
    EXPECT_TRUE(Log->Contains("Error: invalid path 'clip//x'")) << Log->All();
}

TEST_F(FrameJumpTest, ClipLabelsMarkTheButtonStatesAndALabelGivenTwiceMoves)
{
    TagList clip;
    clip.Add(kFrameLabel, tags::FrameLabel("_up")).ShowFrame();
    clip.Add(kFrameLabel, tags::FrameLabel("_Down")).Add(kFrameLabel, tags::FrameLabel("_over")).ShowFrame();
    clip.Add(kFrameLabel, tags::FrameLabel("_over")).ShowFrame().End();
    MovieWriter m = Movie(1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 3, clip)).ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load("states.swf", m.Build());
    ASSERT_TRUE(def);
    auto* sprite = static_cast<GMvSpriteDef*>(def->GetCharacterDef(2));
    ASSERT_NE(sprite, nullptr);
    // "_Down" differs in case: no flag, and "_down" is no label of it.
    EXPECT_EQ(sprite->GetButtonStateFlags(), GMvSpriteDef::ButtonState_Up | GMvSpriteDef::ButtonState_Over);
    unsigned frame = 0;
    EXPECT_FALSE(sprite->GetLabeledFrame("_down", &frame, false));
    EXPECT_TRUE(sprite->GetLabeledFrame("_over", &frame, false));
    EXPECT_EQ(frame, 2u);
    EXPECT_TRUE(Log->Contains("AddFrameName(2, '_over') -- frame name already assigned to frame 1; overriding\n",
                              GMvLog::Log_Warning))
        << Log->All();
}

// Frame 1 goes to frame 2 and runs a loop of some two thousand actions;
// frame 2 goes back to frame 1: each jump queues the other frame's actions
// in the same run of the queue, each run of them far within the limit. The
// script time limit covers the whole run of the queue: it aborts the script
// that passes it and drops what is left queued, with its messages, in every
// frame.
TEST_F(FrameJumpTest, AGotoCycleBetweenFrameActionsEndsAtTheScriptTimeLimit)
{
    typedef ActionAssembler::Value V;
    ActionAssembler first;
    ActionAssembler::Label loop = first.NewLabel(), done = first.NewLabel();
    first.GotoFrame(1).Op(aPlay);
    first.Push({V::Str("i"), V::Int(0)}).Op(aSetVariable);
    first.Bind(loop);
    first.Push({V::Str("i")}).Op(aGetVariable).Push({V::Int(200)}).Op(0x48).Op(aNot).If(done);  // !(i < 200)
    first.Push({V::Str("i"), V::Str("i")}).Op(aGetVariable).Push({V::Int(1)}).Op(aAdd2).Op(aSetVariable);
    first.Jump(loop);
    first.Bind(done);
    first.End();
    ActionAssembler second;
    second.GotoFrame(0).Op(aPlay).End();

    MovieWriter m = Movie(2);
    m.Add(kDoAction, tags::DoAction(first.Finish()))
        .ShowFrame()
        .Add(kDoAction, tags::DoAction(second.Finish()))
        .ShowFrame()
        .End();
    GPtr<GMvMovieDefImpl> def = Load("gotocycle.swf", m.Build());
    ASSERT_TRUE(def) << Log->All();
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(false));
    root->GetGlobalContext()->ScriptTimeLimitMs = 30;
    const unsigned frames = 2;
    for (unsigned i = 0; i < frames; ++i)
        root->Advance(1.0f / 12, 0);

    unsigned cuts = 0, timeLimits = 0;
    for (const auto& message : Log->Messages) {
        if (message.second.find("the script time limit (30 ms) drops the") != std::string::npos)
            ++cuts;
        if (message.second.find("scripts ran longer than 30 ms") != std::string::npos)
            ++timeLimits;
    }
    EXPECT_GE(cuts, frames) << Log->All();
    EXPECT_GE(timeLimits, frames);
    EXPECT_FALSE(Log->Contains("more than 200000 queued actions")) << "the time limit cut the run first";
}
