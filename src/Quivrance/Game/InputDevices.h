#pragma once
#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace OIS {
class InputManager;
class Keyboard;
class Mouse;
}  // namespace OIS

namespace qv::game {

// Device numbers used by the Lua functions, in the order of their names.
enum class InputDevice { Unknown = 0, Keyboard = 1, Wiimote = 2, Sixaxis = 3, Mouse = 4 };
extern const char* const inputDeviceNames[];  // null-terminated, for luaL_checkoption

// Button state bits ORed into the event table.
enum ButtonState { Idle = 1, Pressed = 2, Held = 4, Released = 8 };

// 1 idle, 2 pressed, 4 held, 8 released.
int buttonStateBits(bool down, bool wasDown);

// Keyboard and mouse through OIS, Wii remotes through the Wii client seam and
// Sixaxis pads (bindings only: no pad is ever read). Every frame the bound
// buttons' states are ORed into the event table by event id.
class InputDevices {
public:
    static constexpr int keyCount = 256;
    static constexpr int mouseButtonCount = 8;
    static constexpr int wiiButtonCount = 13;
    static constexpr int sixaxisButtonCount = 16;
    static constexpr int padCount = 4;

    InputDevices();
    ~InputDevices();

    // Creates the OIS input manager on the native window (the render window's
    // "WINDOW" attribute) with keyboard and mouse grabs off, then the
    // unbuffered keyboard unless disabled and the buffered mouse when enabled.
    void setup(unsigned long windowHandle, bool keyboardEnabled, bool mouseEnabled);
    // Checks config.wiimoteChip ("Microsoft" or "Widcomm", the default; any
    // other value is Lua's argument error), then starts the Wii client.
    void setupWiimotes(int remoteCount);
    void setupSixaxisStates();
    // Tests drive the devices with their own OIS objects (not owned).
    void useDevices(OIS::Keyboard* keyboard, OIS::Mouse* mouse);

    void setMouseArea(int width, int height);
    // Device loss takes the mouse away; the restore makes a new one.
    void destroyMouse();
    void recreateMouse(bool mouseEnabled, int width, int height);

    // Binders; the caller has checked the button range (see buttonInRange).
    void bindButtonEvent(int eventId, InputDevice device, int button, int controller);
    static bool buttonInRange(InputDevice device, int button);
    bool isDeviceDataValid(InputDevice device, int controller) const;
    float mouseAxis(int axis) const;

    // The frame's input step: empties the event table, reads every device
    // and ORs the bound buttons' state bits into it.
    void update();

    const std::unordered_map<int, int>& eventTable() const { return mEventTable; }
    void clearEventTable() { mEventTable.clear(); }
    bool hasKeyboard() const { return mKeyboard != nullptr; }
    bool hasMouse() const { return mMouse != nullptr; }

    // Drops the keyboard and Wii bindings (the game manager's release).
    void clearKeyboardAndWiiBindings();

    // Process-wide input block, called from any thread (the intro and the
    // loading screen): while it is on, keyboard and mouse input has no effect.
    // Each holder's block counts: the intro ending while a loading screen
    // plays leaves the loading screen's block on.
    // The window system still queues that input, so the first update after
    // a block drops it too: a key or button pressed then counts only once it
    // was released and pressed again, and the mouse motion read is zero.
    static void blockInput(bool blocked);
    static bool isInputBlocked();

private:
    void createMouse();
    // True when this update's input arrived (partly) under a block.
    bool takeBlockedInput();
    void swallowKeys(bool blocked);
    void swallowMouseButtons(bool blocked);
    void orInto(const std::deque<int>& eventIds, int state);

    OIS::InputManager* mInputManager = nullptr;
    OIS::Keyboard* mKeyboard = nullptr;
    OIS::Mouse* mMouse = nullptr;
    bool mOwnsDevices = false;

    std::vector<bool> mKeyStates;
    std::unordered_map<int, std::deque<int>> mKeyBindings;
    std::vector<bool> mMouseButtonStates;
    std::unordered_map<int, std::deque<int>> mMouseBindings;
    std::map<int, std::vector<bool>> mWiiButtonStates;
    std::unordered_map<int, std::map<int, std::deque<int>>> mWiiBindings;
    std::map<int, std::vector<bool>> mSixaxisButtonStates;
    std::unordered_map<int, std::map<int, std::deque<int>>> mSixaxisBindings;
    std::unordered_map<int, int> mEventTable;

    static std::atomic<bool> sInputBlocked;
    static std::atomic<unsigned> sInputBlocks;  // blocks begun so far
    static int sInputBlockHolders;  // under blockInput's lock
    unsigned mInputBlocksSeen = 0;
    bool mBlockedAtLastUpdate = false;
    std::vector<bool> mSwallowedKeys;
    int mSwallowedMouseButtons = 0;
    bool mMouseMotionSwallowed = false;
};

}  // namespace qv::game
