#include "GameTestSupport.h"

namespace qv::game::test {
namespace {

TEST(ButtonStateBits, FollowTheDownAndPreviousStates) {
    EXPECT_EQ(buttonStateBits(false, false), 1);
    EXPECT_EQ(buttonStateBits(true, false), 2);
    EXPECT_EQ(buttonStateBits(true, true), 4);
    EXPECT_EQ(buttonStateBits(false, true), 8);
}

class InputDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto services = std::make_unique<RecordingServices>(calls);
        services->remotes = 2;
        setGameServices(std::move(services));
        input.useDevices(&keyboard, &mouse);
        input.setupWiimotes(2);
        input.setupSixaxisStates();
    }
    void TearDown() override { setGameServices(nullptr); }
    int state(int eventId) {
        auto it = input.eventTable().find(eventId);
        return it == input.eventTable().end() ? 0 : it->second;
    }

    std::vector<std::string> calls;
    FakeKeyboard keyboard;
    FakeMouse mouse;
    InputDevices input;
};

TEST_F(InputDevicesTest, AKeyHeldThreeFramesReportsPressedHeldHeldThenReleased) {
    input.bindButtonEvent(3, InputDevice::Keyboard, 57, 0);
    input.bindButtonEvent(3, InputDevice::Mouse, 1, 0);  // ORed with the key
    const bool down[] = {false, true, true, true, false, false};
    const int expected[] = {1, 2, 4, 4, 8, 1};
    for (int i = 0; i < 6; ++i) {
        keyboard.set(57, down[i]);
        input.update();
        EXPECT_EQ(state(3), expected[i] | 1) << "frame " << i;  // the idle mouse button adds 1
    }
    mouse.state().buttons = 1 << 1;
    input.update();
    EXPECT_EQ(state(3), 2 | 1);
    EXPECT_EQ(keyboard.captures, 7);
}

TEST_F(InputDevicesTest, WiiBindingsBeyondTheRemoteCountAreIgnored) {
    input.bindButtonEvent(9, InputDevice::Wiimote, 3, 5);
    input.bindButtonEvent(10, InputDevice::Wiimote, 3, 1);
    input.bindButtonEvent(11, InputDevice::Sixaxis, 3, 0);  // never read
    input.update();
    EXPECT_EQ(state(9), 0);
    EXPECT_EQ(state(10), 1);
    EXPECT_EQ(state(11), 0);
}

TEST_F(InputDevicesTest, ButtonRangesMatchTheStateVectors) {
    struct Case {
        InputDevice device;
        int button;
        bool inRange;
    } cases[] = {
        {InputDevice::Keyboard, 0, true},  {InputDevice::Keyboard, 255, true}, {InputDevice::Keyboard, 256, false},
        {InputDevice::Keyboard, -1, false}, {InputDevice::Mouse, 7, true},      {InputDevice::Mouse, 8, false},
        {InputDevice::Wiimote, 12, true},  {InputDevice::Wiimote, 13, false},  {InputDevice::Sixaxis, 15, true},
        {InputDevice::Sixaxis, 16, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputDevices::buttonInRange(c.device, c.button), c.inRange)
            << int(c.device) << " " << c.button;
}

TEST_F(InputDevicesTest, MouseAxesFollowTheWindowArea) {
    input.setMouseArea(800, 600);
    OIS::MouseState& s = mouse.state();
    s.X.abs = 800;
    s.Y.abs = 0;
    s.Z.abs = 250;
    s.X.rel = 40;
    s.Y.rel = -30;
    s.Z.rel = -119;
    const float expected[] = {1.0f, -1.0f, 2.0f, 0.1f, -0.1f, 0.0f, 0.0f};
    for (int axis = 0; axis < 7; ++axis)
        EXPECT_NEAR(input.mouseAxis(axis), expected[axis], 1e-6) << "axis " << axis;
    EXPECT_TRUE(input.isDeviceDataValid(InputDevice::Mouse, 0));
    EXPECT_FALSE(input.isDeviceDataValid(InputDevice::Sixaxis, 0));
    input.destroyMouse();
    EXPECT_FALSE(input.isDeviceDataValid(InputDevice::Mouse, 0));
    EXPECT_EQ(input.mouseAxis(0), 0.0f);
}

}  // namespace
}  // namespace qv::game::test
