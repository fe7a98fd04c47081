// Numbers in spline, cut-scene and particle emitter descriptions are the
// leading decimal number of their text (0 when there is none): no NaN,
// infinity or hexadecimal, which a general-purpose parser would take.

#include "DecorsTestEnvironment.h"

#include "Quivrance/Resource/CutScene/RTCManager.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"
#include "Quivrance/Resource/Splines/SplineManager.h"

#include <gtest/gtest.h>

namespace {

using qv::resource::ParticleEmitterManager;
using qv::resource::RTCDescription;
using qv::resource::SplineManager;

TEST(DescriptionNumbers, EveryReaderTakesTheLeadingDecimalNumber) {
    qvtest::ensureDecorsEnvironment();
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"12.5m", 12.5}, {"  -2.5e1abc", -25}, {"+.5", 0.5}, {"3e", 3},       {"abc", 0},   {"", 0},
        {"nan", 0},      {"-NaN", 0},          {"inf", 0},   {"-Infinity", 0}, {"0x10", 0}, {"0x1p3", 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string id = "leadingNumber" + std::to_string(index++);
        const std::string text = c.text;

        qvtest::archive().add(id, 13, "<spline><vertex x='" + text + "' y='1' z='2'/></spline>");
        auto spline = SplineManager::getInstance()->get(id);
        ASSERT_EQ(spline->pointCount(), 1u) << text;
        EXPECT_EQ(spline->controlPoints()[0].x, float(c.expected)) << "spline: " << text;

        const RTCDescription cutScene =
            RTCDescription::parse("<rtc><markers><marker name='m' time='" + text + "'/></markers></rtc>", id);
        ASSERT_EQ(cutScene.markers.size(), 1u) << text;
        EXPECT_EQ(cutScene.markers.begin()->first, c.expected) << "marker: " << text;

        qvtest::archive().add(id + "Template", 15,
                              "<particleEmitterTemplate><compensation>" + text +
                                  "</compensation></particleEmitterTemplate>");
        // An empty element has no text child: the compensation stays unset (0).
        EXPECT_EQ(ParticleEmitterManager::getInstance()->linkTemplate(id + "Template")->compensation(), double(float(c.expected)))
            << "compensation: " << text;
    }
}

}  // namespace
