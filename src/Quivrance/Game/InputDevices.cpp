/*
 * Reads the keyboard and mouse through OIS and Wii remotes through the game services once per
 * update, turning each bound button's down and was-down pair into one state bit that is ORed into
 * mEventTable under every event id bound to it. The previous states live in mKeyStates,
 * mMouseButtonStates and mWiiButtonStates, one vector per device. A process-wide block, kept in
 * static counters, marks input that arrives during or just after a block, and the swallow helpers
 * then hide keys and buttons pressed at that time until they are released, and zero the mouse
 * motion. setup or useDevices must run before update can read any keyboard or mouse.
 */
#include "Quivrance/Game/InputDevices.h"

#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Game/GameServices.h"

#include <OIS.h>

#include <mutex>

namespace qv::game {

// Indexed by the InputDevice values 0 to 4, so the index luaL_checkoption returns is the device
// number.
const char* const inputDeviceNames[] = {"Unknown", "Keyboard", "Wiimote", "Sixaxis", "Mouse", nullptr};

// For example, down with wasDown gives Held (4); up with wasDown gives Released (8).
int buttonStateBits(bool down, bool wasDown) {
    if (down)
        return wasDown ? Held : Pressed;
    return wasDown ? Released : Idle;
}

std::atomic<bool> InputDevices::sInputBlocked{false};
// Only ever compared for change, so wrapping around does no harm.
std::atomic<unsigned> InputDevices::sInputBlocks{0};
int InputDevices::sInputBlockHolders = 0;

// Starting from the current count keeps blocks begun before construction from marking the first
// update.
InputDevices::InputDevices()
    : mKeyStates(keyCount, false), mMouseButtonStates(mouseButtonCount, false),
      mInputBlocksSeen(sInputBlocks.load()), mSwallowedKeys(keyCount, false) {}

void InputDevices::blockInput(bool blocked) {
    // The holder count and the flag change together under this lock; update reads only the
    // atomics, without it.
    static std::mutex holdersLock;
    std::lock_guard<std::mutex> lock(holdersLock);
    if (blocked) {
        // Counted before the flag goes up, so an update never misses a block.
        if (sInputBlockHolders++ == 0)
            ++sInputBlocks;
    } else if (sInputBlockHolders > 0) {
        --sInputBlockHolders;
    }
    sInputBlocked = sInputBlockHolders > 0;
}

bool InputDevices::isInputBlocked() { return sInputBlocked.load(); }

bool InputDevices::takeBlockedInput() {
    const unsigned blocks = sInputBlocks.load();
    const bool blockedNow = sInputBlocked.load();
    // Input queued under a block is read at the first update after it.
    const bool blocked = blockedNow || blocks != mInputBlocksSeen || mBlockedAtLastUpdate;
    // Example: blocked at update N and released before N+1: at N+1 blockedNow is false and the
    // count is unchanged, but mBlockedAtLastUpdate makes it blocked; N+2 is clear.
    mInputBlocksSeen = blocks;
    mBlockedAtLastUpdate = blockedNow;
    return blocked;
}

// A key going down under a block is swallowed until it is seen up again; a
// key already down before the block goes on as it was.
void InputDevices::swallowKeys(bool blocked) {
    // mKeyStates changes only for bound keys, so an unbound key pressed under a block is always
    // swallowed.
    for (int key = 0; key < keyCount; ++key) {
        const bool down = mKeyboard->isKeyDown(static_cast<OIS::KeyCode>(key));
        if (!down)
            mSwallowedKeys[key] = false;
        else if (blocked && !mKeyStates[key])
            mSwallowedKeys[key] = true;
    }
}

void InputDevices::swallowMouseButtons(bool blocked) {
    const int mask = mMouse->getMouseState().buttons;
    // Swallow bits of released buttons are dropped: mask 0b101 with swallowed 0b011 leaves 0b001.
    mSwallowedMouseButtons &= mask;
    if (blocked) {
        for (int button = 0; button < mouseButtonCount; ++button)
            if ((mask & (1 << button)) && !mMouseButtonStates[button])
                mSwallowedMouseButtons |= 1 << button;
    }
    // Lasts for the whole update, so mouseAxis returns zero for axes 3 to 5.
    mMouseMotionSwallowed = blocked;
}

// Devices from useDevices are left to their owner; the input system is destroyed whenever one was
// made.
InputDevices::~InputDevices() {
    if (mInputManager) {
        if (mOwnsDevices) {
            if (mKeyboard)
                mInputManager->destroyInputObject(mKeyboard);
            if (mMouse)
                mInputManager->destroyInputObject(mMouse);
        }
        OIS::InputManager::destroyInputSystem(mInputManager);
    }
}

void InputDevices::setup(unsigned long windowHandle, bool keyboardEnabled, bool mouseEnabled) {
    core::MessageBuilder handleText;
    // OIS takes the window handle as decimal text.
    handleText << static_cast<unsigned long long>(windowHandle);
    OIS::ParamList params;
    params.insert({"WINDOW", handleText.str()});
    // The game shares the desktop: no grabs, the pointer stays visible.
    params.insert({"x11_keyboard_grab", "false"});
    params.insert({"x11_mouse_grab", "false"});
    params.insert({"x11_mouse_hide", "false"});
    // Leave the desktop's key repeat alone (OIS would switch it off server-wide).
    params.insert({"XAutoRepeatOn", "true"});
    mInputManager = OIS::InputManager::createInputSystem(params);
    mOwnsDevices = true;
    if (keyboardEnabled)
        mKeyboard = static_cast<OIS::Keyboard*>(mInputManager->createInputObject(OIS::OISKeyboard, false));
    // Cleared so the new keyboard starts with no held keys and reports no releases.
    mKeyStates.assign(keyCount, false);
    if (mouseEnabled)
        createMouse();
}

void InputDevices::createMouse() {
    // Buffered, but update only reads the captured state, not its events.
    mMouse = static_cast<OIS::Mouse*>(mInputManager->createInputObject(OIS::OISMouse, true));
    mMouseButtonStates.assign(mouseButtonCount, false);
    mSwallowedMouseButtons = 0;
}

// No input manager is made here, so the destructor destroys nothing for these devices.
void InputDevices::useDevices(OIS::Keyboard* keyboard, OIS::Mouse* mouse) {
    mKeyboard = keyboard;
    mMouse = mouse;
    mOwnsDevices = false;
}

void InputDevices::setupWiimotes(int remoteCount) {
    // The Bluetooth stack the remotes pair through; checked, not otherwise used.
    core::configOption("wiimoteChip");
    // The state vectors are sized for all padCount remotes, whatever remoteCount is.
    gameServices().initialiseWii(remoteCount);
    for (int remote = 0; remote < padCount; ++remote)
        mWiiButtonStates[remote].assign(wiiButtonCount, false);
}

void InputDevices::setupSixaxisStates() {
    for (int pad = 0; pad < padCount; ++pad)
        mSixaxisButtonStates[pad].assign(sixaxisButtonCount, false);
}

void InputDevices::setMouseArea(int width, int height) {
    if (!mMouse)
        return;
    const OIS::MouseState& state = mMouse->getMouseState();
    // OIS declares these fields mutable, which is what allows writing through the const reference;
    // axes 0 and 1 scale against them.
    state.width = width;
    state.height = height;
}

void InputDevices::destroyMouse() {
    if (mMouse && mInputManager && mOwnsDevices)
        mInputManager->destroyInputObject(mMouse);
    // Cleared even when the mouse is not owned, so hasMouse turns false.
    mMouse = nullptr;
}

void InputDevices::recreateMouse(bool mouseEnabled, int width, int height) {
    // Without an input manager (as after useDevices) no mouse is created; the states are reset
    // either way.
    if (mouseEnabled && mInputManager)
        createMouse();
    mMouseButtonStates.assign(mouseButtonCount, false);
    setMouseArea(width, height);
}

bool InputDevices::buttonInRange(InputDevice device, int button) {
    switch (device) {
    case InputDevice::Keyboard: return button >= 0 && button < keyCount;
    case InputDevice::Mouse: return button >= 0 && button < mouseButtonCount;
    case InputDevice::Wiimote: return button >= 0 && button < wiiButtonCount;
    case InputDevice::Sixaxis: return button >= 0 && button < sixaxisButtonCount;
    // Unknown binds nothing, so any button passes; values outside the enum fail.
    case InputDevice::Unknown: return true;
    }
    return false;
}

// Map entries are made on first use; binding one id twice adds it twice, which ORs the same bits
// again.
void InputDevices::bindButtonEvent(int eventId, InputDevice device, int button, int controller) {
    switch (device) {
    case InputDevice::Keyboard:
        mKeyBindings[button].push_back(eventId);
        break;
    case InputDevice::Wiimote:
        // Wiimote bindings for a remote beyond the current remote count are dropped.
        if (controller >= 0 && controller < gameServices().wiiRemoteCount())
            mWiiBindings[button][controller].push_back(eventId);
        break;
    case InputDevice::Sixaxis:
        mSixaxisBindings[button][controller].push_back(eventId);
        break;
    case InputDevice::Mouse:
        mMouseBindings[button].push_back(eventId);
        break;
    case InputDevice::Unknown:
        break;
    }
}

// Sixaxis and Unknown always report false.
bool InputDevices::isDeviceDataValid(InputDevice device, int controller) const {
    switch (device) {
    case InputDevice::Keyboard: return mKeyboard != nullptr;
    case InputDevice::Wiimote: return gameServices().wiiRemoteConnected(controller);
    case InputDevice::Mouse: return mMouse != nullptr;
    default: return false;
    }
}

float InputDevices::mouseAxis(int axis) const {
    if (!mMouse)
        return 0.0f;
    // Motion made under an input block is dropped.
    if (axis >= 3 && mMouseMotionSwallowed)
        return 0.0f;
    const OIS::MouseState& state = mMouse->getMouseState();
    // A zero-sized area would divide by zero; it reads as the centre.
    const float w = state.width > 0 ? static_cast<float>(state.width) : 2.0f;
    const float h = state.height > 0 ? static_cast<float>(state.height) : 2.0f;
    // Axes 0 and 1 map the absolute position to -1..1: width 800, X.abs 600 gives 2*600/800-1 =
    // 0.5. The wheel (2, 5) divides by 120 in integers first: 250 gives 2. Axes 3 and 4 scale
    // relative motion by a fixed 800x600: X.rel 40 gives 0.1.
    switch (axis) {
    case 0: return state.width > 0 ? 2.0f * state.X.abs / w - 1.0f : 0.0f;
    case 1: return state.height > 0 ? 2.0f * state.Y.abs / h - 1.0f : 0.0f;
    case 2: return static_cast<float>(state.Z.abs / 120);
    case 3: return 2.0f * state.X.rel / 800.0f;
    case 4: return 2.0f * state.Y.rel / 600.0f;
    case 5: return static_cast<float>(state.Z.rel / 120);
    default: return 0.0f;
    }
}

// Several buttons can share an event id: one pressed (2) and one held (4) give 6.
void InputDevices::orInto(const std::deque<int>& eventIds, int state) {
    for (int id : eventIds)
        mEventTable[id] |= state;
}

void InputDevices::update() {
    // Only event ids bound to a read button appear; last update's bits are gone.
    mEventTable.clear();
    // Read once, so keyboard and mouse agree on whether this update is blocked.
    const bool blocked = takeBlockedInput();
    if (mKeyboard) {
        mKeyboard->capture();
        swallowKeys(blocked);
        for (const auto& [key, ids] : mKeyBindings) {
            // A swallowed key is stored as up, so once it is pressed again after the release it
            // reports Pressed.
            const bool down = mKeyboard->isKeyDown(static_cast<OIS::KeyCode>(key)) && !mSwallowedKeys[key];
            const int state = buttonStateBits(down, mKeyStates[key]);
            mKeyStates[key] = down;
            orInto(ids, state);
        }
    }
    if (mMouse) {
        mMouse->capture();
        swallowMouseButtons(blocked);
        const int mask = mMouse->getMouseState().buttons & ~mSwallowedMouseButtons;
        for (const auto& [button, ids] : mMouseBindings) {
            // Button n is bit n of the OIS mask: button 0 is 1, button 2 is 4.
            const bool down = (mask & (1 << button)) != 0;
            const int state = buttonStateBits(down, mMouseButtonStates[button]);
            mMouseButtonStates[button] = down;
            orInto(ids, state);
        }
    }
    GameServices& services = gameServices();
    // Polled before any remote's buttons are read.
    services.updateWii();
    const int remotes = services.wiiRemoteCount();
    for (const auto& [button, byRemote] : mWiiBindings) {
        for (const auto& [remote, ids] : byRemote) {
            // A remote beyond the current count reads as up, so its bound events go Released, then
            // Idle.
            const bool down = remote < remotes && services.wiiButtonDown(remote, button);
            std::vector<bool>& states = mWiiButtonStates[remote];
            // Sized here because setupWiimotes may not have run before this binding was read.
            if (states.size() < static_cast<size_t>(wiiButtonCount))
                states.assign(wiiButtonCount, false);
            const int state = buttonStateBits(down, states[button]);
            states[button] = down;
            orInto(ids, state);
        }
    }
}

// Mouse and Sixaxis bindings are kept.
void InputDevices::clearKeyboardAndWiiBindings() {
    mKeyBindings.clear();
    mWiiBindings.clear();
}

}  // namespace qv::game
