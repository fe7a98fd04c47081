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

// config.wiimoteChip is checked before the Wii client starts: a value that
// is not one of the two chips stops the start-up, naming the key.
TEST_F(InputDevicesTest, TheWiimoteChipIsCheckedBeforeTheClientStarts) {
    struct Case {
        const char* config;
        const char* error;  // null: accepted
    } cases[] = {
        {"config = {}", nullptr},
        {"config = { wiimoteChip = 'Microsoft' }", nullptr},
        {"config = { wiimoteChip = 'Widcomm' }", nullptr},
        {"config = { wiimoteChip = 'widcomm' }",
         "config.wiimoteChip is a string (\"widcomm\"): it must be one of \"Microsoft\", \"Widcomm\""},
        {"config = { wiimoteChip = true }",
         "config.wiimoteChip is a boolean (true): it must be one of \"Microsoft\", \"Widcomm\""},
    };
    lua_State* L = lua().getMainState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        ASSERT_EQ(core::runChunk("test", c.config, L), 0);
        calls.clear();
        if (!c.error) {
            input.setupWiimotes(2);
            EXPECT_EQ(calls, std::vector<std::string>{"initialiseWii 2"});
            continue;
        }
        try {
            input.setupWiimotes(2);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_TRUE(calls.empty());
    }
    ASSERT_EQ(core::runChunk("test", "config = nil", L), 0);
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

// Keyboard and mouse input made under a block (the intro, the loading
// screen) has no effect, also when it is read only after the block ended:
// a key or button pressed then counts once released and pressed again.
TEST_F(InputDevicesTest, InputMadeUnderABlockHasNoEffect) {
    input.bindButtonEvent(1, InputDevice::Keyboard, 30, 0);  // pressed under the block
    input.bindButtonEvent(2, InputDevice::Keyboard, 31, 0);  // held from before the block
    input.bindButtonEvent(3, InputDevice::Mouse, 0, 0);
    input.setMouseArea(800, 600);
    keyboard.set(31, true);
    input.update();
    EXPECT_EQ(state(2), Pressed);

    struct Frame {
        bool blocked, key, button;
        int rel;
        int key1, key2, mouse;
        float motion;
    } frames[] = {
        // Read while blocked: nothing new gets through; the old key is held.
        {true, true, true, 40, Idle, Held, Idle, 0.0f},
        // The first read after the block still drops what was queued.
        {false, true, true, 40, Idle, Held, Idle, 0.0f},
        {false, true, true, 0, Idle, Held, Idle, 0.0f},
        {false, false, false, 40, Idle, Held, Idle, 0.1f},
        {false, true, true, 0, Pressed, Held, Pressed, 0.0f},
    };
    int frame = 0;
    for (const Frame& f : frames) {
        InputDevices::blockInput(f.blocked);
        keyboard.set(30, f.key);
        mouse.state().buttons = f.button ? 1 : 0;
        mouse.state().X.rel = f.rel;
        input.update();
        EXPECT_EQ(state(1), f.key1) << "frame " << frame;
        EXPECT_EQ(state(2), f.key2) << "frame " << frame;
        EXPECT_EQ(state(3), f.mouse) << "frame " << frame;
        EXPECT_NEAR(input.mouseAxis(3), f.motion, 1e-6) << "frame " << frame;
        ++frame;
    }
    EXPECT_FALSE(InputDevices::isInputBlocked());
}

// The intro and a loading screen a script starts while it plays each hold a
// block: the intro's end leaves the loading screen's on.
TEST_F(InputDevicesTest, TheBlockHoldsUntilEachHolderHasEndedIt) {
    InputDevices::blockInput(true);   // the intro
    InputDevices::blockInput(true);   // a loading screen
    InputDevices::blockInput(false);  // the intro ends
    EXPECT_TRUE(InputDevices::isInputBlocked());
    InputDevices::blockInput(false);  // the loading screen stops
    EXPECT_FALSE(InputDevices::isInputBlocked());
    InputDevices::blockInput(false);  // an end without a block changes nothing
    InputDevices::blockInput(true);
    EXPECT_TRUE(InputDevices::isInputBlocked());
    InputDevices::blockInput(false);
    EXPECT_FALSE(InputDevices::isInputBlocked());
}

// The intro blocks and unblocks before the game reads any input: what was
// pressed meanwhile is dropped at the first read.
TEST_F(InputDevicesTest, ABlockEndedBeforeTheFirstReadStillDropsItsInput) {
    input.bindButtonEvent(1, InputDevice::Keyboard, 30, 0);
    InputDevices::blockInput(true);
    keyboard.set(30, true);
    InputDevices::blockInput(false);
    input.update();
    EXPECT_EQ(state(1), Idle);
    keyboard.set(30, false);
    input.update();
    keyboard.set(30, true);
    input.update();
    EXPECT_EQ(state(1), Pressed);
}

}  // namespace
}  // namespace qv::game::test
