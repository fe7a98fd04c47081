// The display context of a pass (its states and masks) and the filter
// lists of placements.
#include "CapturingLog.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvFilters.h"
#include "Gmv/Loader/GMvState.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Loader/GMvStream.h"
#include "Gmv/Player/GMvCharacter.h"
#include "support/NullRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Records the mask and blend calls of a pass.
class MaskRecorder : public qvtest::NullRenderer {
public:
    // Returns no texture, so the context draws with none.
    GTexture* CreateTexture() override { return nullptr; }
    // Each call is logged as text, so a whole pass can be compared with one expected list.
    void BeginSubmitMask(SubmitMaskMode mode) override { calls.push_back("begin " + std::to_string(mode)); }
    void EndSubmitMask() override { calls.push_back("end"); }
    void DisableMask() override { calls.push_back("disable"); }
    void PushBlendMode(BlendType mode) override { calls.push_back("push " + std::to_string(mode)); }
    void PopBlendMode() override { calls.push_back("pop"); }
    std::vector<std::string> calls;
};

// A mask character: notes how deep in mask drawing it was displayed.
class MaskShape : public GMvCharacter {
public:
    // Multiplicative blending is the default. The blend-mode test passes values outside the
    // enumeration instead.
    explicit MaskShape(MaskRecorder* recorder, int blendMode = GRenderer::Blend_Multiply)
        : GMvCharacter(nullptr, 1), mRecorder(recorder), mBlendMode(blendMode) {}
    GMvCharacterDef* GetCharacterDef() const override { return nullptr; }
    int GetBlendMode() const override { return mBlendMode; }
    // Logs MaskDrawingDepth at display time, which shows the context raises the depth while it
    // draws a mask.
    void Display(GMvDisplayContext& context) override {
        mRecorder->calls.push_back("display at " + std::to_string(context.MaskDrawingDepth));
    }

private:
    MaskRecorder* mRecorder;
    int mBlendMode;
};

// The renderer is declared first, so it is destroyed last, after the states and config that point
// at it.
struct PassStates {
    MaskRecorder renderer;
    GPtr<GMvSharedStateImpl> states = GPtr<GMvSharedStateImpl>::Adopt(new GMvSharedStateImpl());
    GPtr<GMvRenderConfig> config;
    GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(new GMvLog());
    PassStates() {
        // Built in the body because it needs the renderer member's address.
        config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(&renderer, 0x10));
        states->SetState(GMvState::State_RenderConfig, config);
        states->SetState(GMvState::State_Log, log);
    }
};

// The context takes one reference to the config and one to the log for its lifetime and drops both
// when destroyed. The counts are sampled before it exists.
TEST(DisplayContext, HoldsThePassStatesWhileItLives) {
    PassStates pass;
    const SInt32 configCount = pass.config->GetRefCount(), logCount = pass.log->GetRefCount();
    {
        GMvDisplayContext context(pass.states, nullptr, nullptr, 2.0f, GMatrix2D::Scaling(3, 3));
        EXPECT_EQ(context.pRenderConfig, pass.config.GetPtr());
        EXPECT_EQ(context.pLog, pass.log.GetPtr());
        EXPECT_EQ(context.pImageCreator, nullptr);  // not installed
        EXPECT_EQ(context.GetRenderer(), &pass.renderer);
        EXPECT_EQ(context.PixelScale, 2.0f);
        EXPECT_EQ(context.ViewportMatrix, GMatrix2D::Scaling(3, 3));
        EXPECT_EQ(pass.config->GetRefCount(), configCount + 1);
        EXPECT_EQ(pass.log->GetRefCount(), logCount + 1);
    }
    EXPECT_EQ(pass.config->GetRefCount(), configCount);
    EXPECT_EQ(pass.log->GetRefCount(), logCount);
}

// Each push brackets its mask's display in begin/push blend/pop/end at drawing depth 1. The nested
// push begins with a different mode than the outermost one. No pop draws anything, and only the
// pop that empties the stack disables masking.
TEST(DisplayContext, MasksNestAndTheLastCloseDisablesThem) {
    PassStates pass;
    GPtr<MaskShape> outer = GPtr<MaskShape>::Adopt(new MaskShape(&pass.renderer));
    GPtr<MaskShape> inner = GPtr<MaskShape>::Adopt(new MaskShape(&pass.renderer));
    GMvDisplayContext context(pass.states, nullptr, nullptr, 1.0f, GMatrix2D());
    context.PushMask(outer);
    context.PushMask(inner);
    EXPECT_EQ(context.MaskDepth, 2);
    EXPECT_EQ(context.MaskDrawingDepth, 0);
    EXPECT_EQ(context.MaskStack[1], inner.GetPtr());
    context.PopMask();
    context.PopMask();
    context.PopMask();  // one too many: nothing happens
    const std::vector<std::string> expected = {
        "begin 0", "push 3", "display at 1", "pop", "end",
        "begin 1", "push 3", "display at 1", "pop", "end",
        "disable"};
    EXPECT_EQ(pass.renderer.calls, expected);
    // Disabling also zeroes the count of masks since the last disable.
    EXPECT_EQ(context.MasksSinceDisable, 0);
}

TEST(DisplayContext, BlendModesOutsideTheEnumerationDrawAsNone) {
    // Values below zero and past the enumeration, including one past a byte-sized value.
    for (int mode : {-1, 15, 16, 255}) {
        PassStates pass;
        GPtr<MaskShape> mask = GPtr<MaskShape>::Adopt(new MaskShape(&pass.renderer, mode));
        GMvDisplayContext context(pass.states, nullptr, nullptr, 1.0f, GMatrix2D());
        context.PushMask(mask);
        // The second call of the pass is the blend push, so at least two calls must exist.
        ASSERT_GE(pass.renderer.calls.size(), 2u);
        EXPECT_EQ(pass.renderer.calls[1], "push 0") << "blend mode " << mode;
        context.PopMask();
    }
}

// 65 pushes still each display their mask, and MaskDepth and MasksSinceDisable keep counting past
// the stack. Popping all of them disables once.
TEST(DisplayContext, MasksDeeperThanTheStackStillDraw) {
    PassStates pass;
    GPtr<MaskShape> mask = GPtr<MaskShape>::Adopt(new MaskShape(&pass.renderer));
    GMvDisplayContext context(pass.states, nullptr, nullptr, 1.0f, GMatrix2D());
    for (int i = 0; i < 65; ++i) context.PushMask(mask);
    EXPECT_EQ(context.MaskDepth, 65);
    EXPECT_EQ(context.MasksSinceDisable, 65);
    for (int i = 0; i < 65; ++i) context.PopMask();
    EXPECT_EQ(std::count(pass.renderer.calls.begin(), pass.renderer.calls.end(), "display at 1"), 65);
    EXPECT_EQ(std::count(pass.renderer.calls.begin(), pass.renderer.calls.end(), "disable"), 1);
}

// Filter lists as the tags carry them.
struct FilterBytes {
    // Builds filter tag bytes little-endian, low byte first.
    std::vector<UByte> bytes;
    FilterBytes& u8(unsigned v) { bytes.push_back(UByte(v)); return *this; }
    FilterBytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    FilterBytes& fixed(double v) {
        // 16.16 fixed point, rounded and taken through a signed value so that negative angles
        // encode. For example, 1.5 becomes 98304, or 0x00018000, written as the halves 0x8000 and
        // then 0x0001.
        const UInt32 f = UInt32(SInt32(std::lround(v * 65536)));
        return u16(f & 0xFFFF).u16(f >> 16);
    }
    // 8.8 fixed point. For example, 1.5 becomes 384, or 0x0180.
    FilterBytes& fixed8(double v) { return u16(unsigned(std::lround(v * 256))); }
    FilterBytes& rgba(UByte r, UByte g, UByte b, UByte a) { return u8(r).u8(g).u8(b).u8(a); }
    // A glow is a kind byte, a colour, blur X and Y, a strength and a flags byte.
    FilterBytes& glow(double blur) { return u8(2).rgba(255, 0, 0, 128).fixed(blur).fixed(blur).fixed8(1.5).u8(0x21); }
    FilterBytes& shadow(double angle, UByte flags) {
        // A shadow carries blur 4 on both axes, the given angle, distance 2.5 and strength 2.
        return u8(0).rgba(0, 0, 0, 255).fixed(4).fixed(4).fixed(angle).fixed(2.5).fixed8(2).u8(flags);
    }
};

// Reads a filter list from the bytes and returns how many filters were kept. Where the stream
// ended and whether an unknown kind stopped the list are reported only through non-null pointers.
unsigned Read(const FilterBytes& data, GMvFilterDesc* out, int* position = nullptr, bool* unknown = nullptr,
              GMvLog* log = nullptr) {
    GMvStream stream(data.bytes.data(), UInt32(data.bytes.size()), log, nullptr);
    const unsigned kept = GMv_ReadFilters(&stream, out, unknown);
    if (position) *position = stream.GetPosition();
    return kept;
}

TEST(FilterList, KeepsFourFiltersAndReadsTheRest) {
    FilterBytes data;
    data.u8(5);
    // The count byte says five, and the blurs are 1 to 5.
    for (int i = 0; i < 5; ++i) data.glow(1 + i);
    GMvFilterDesc out[4];
    int position = 0;
    // Only four are kept, yet the stream is read to the end of the fifth.
    EXPECT_EQ(Read(data, out, &position), 4u);
    EXPECT_EQ(position, int(data.bytes.size()));
    // Blur 4 becomes 0x40 and strength 1.5 becomes 0x18, so both are held in sixteenths.
    EXPECT_EQ(out[3].BlurX, 0x40);
    EXPECT_EQ(out[0].GetKind(), GMvFilterDesc::Filter_Glow);
    EXPECT_EQ(out[0].Strength, 0x18);  // 1.5
    EXPECT_EQ(out[0].Color.Raw, GColor(255, 0, 0, 128).Raw);
    EXPECT_EQ(Read(data, nullptr, &position), 0u);  // only read over
    EXPECT_EQ(position, int(data.bytes.size()));
}

TEST(FilterList, ValuesBecomeTheCompactForm) {
    struct Case {
        const char* name;
        FilterBytes data;
        UByte flags, blurX;
        SInt16 angle, distance;
    };
    // The angles come out in tenths of a degree: -pi/4 gives -450 and pi/2 gives 900. Distance 2.5
    // gives 50, twenty units per pixel.
    const double pi = 3.14159265358979;
    const Case cases[] = {
        {"blur of 20.5 pixels, 3 passes", FilterBytes().u8(1).u8(1).fixed(20.5).fixed(1).u8(3 << 3),
         GMvFilterDesc::Filter_Blur | GMvFilterDesc::Flag_HighQuality, 0xF8, 0, 0},
        {"shadow at -pi/4, knockout, 3 passes, source hidden", FilterBytes().u8(1).shadow(-pi / 4, 0x40 | 0x03),
         0x80 | 0x20 | 0x40, 0x40, -450, 50},
        {"shadow composing its source", FilterBytes().u8(1).shadow(pi / 2, 0x20 | 0x01), 0, 0x40, 900, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GMvFilterDesc out[4];
        ASSERT_EQ(Read(c.data, out), 1u);
        EXPECT_EQ(out[0].Flags, c.flags);
        EXPECT_EQ(out[0].BlurX, c.blurX);
        EXPECT_EQ(out[0].Angle, c.angle);
        EXPECT_EQ(out[0].Distance, c.distance);
    }
}

TEST(FilterList, OtherKindsAreReadOverAndUnknownOnesStopTheList) {
    FilterBytes data;
    // The count byte of six covers the four kinds that are read over, the glow and the unknown
    // kind.
    data.u8(6).u8(3);
    data.bytes.insert(data.bytes.end(), 27, 0);  // bevel
    data.u8(4).u8(2);
    data.bytes.insert(data.bytes.end(), 29, 0);  // gradient glow of two colours
    data.u8(5).u8(2).u8(3);
    data.bytes.insert(data.bytes.end(), 37, 0);  // convolution of 2 x 3
    data.u8(6);
    data.bytes.insert(data.bytes.end(), 80, 0);  // colour matrix
    data.glow(3).u8(9);                          // then an unknown kind
    GMvFilterDesc out[4];
    bool unknown = false;
    GPtr<qvtest::CapturingLog> log = GPtr<qvtest::CapturingLog>::Adopt(new qvtest::CapturingLog());
    // Only the glow after the skipped kinds is kept, with blur 3 as 0x30. The unknown code ends
    // the list, raises the flag and logs one line.
    EXPECT_EQ(Read(data, out, nullptr, &unknown, log), 1u);
    EXPECT_EQ(out[0].BlurX, 0x30);
    EXPECT_TRUE(unknown);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], "Unknown filter code 9\n");
}

}  // namespace
