// What a host reports to a movie (GMvMovieRoot::HandleEvent): mouse moves,
// presses, releases and wheel steps, keys, typed characters, movie focus
// and input-method messages; and the user events a movie sends back to the
// host (GMvUserEventHandler, state 7) to show the cursor or change its shape.
#pragma once

#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GTypes.h"

#include <cfloat>

class GMvMovieRoot;

struct GMvEvent
{
    enum EventType : UInt32
    {
        None = 0,
        MouseMove = 1,
        MouseDown = 2,
        MouseUp = 3,
        MouseWheel = 4,
        KeyDown = 5,
        KeyUp = 6,
        SetFocus = 8,
        KillFocus = 9,
        Char = 13,
        IME = 14,
    };
    // Modifier bits. Shift steers Tab navigation; the lock bits are copied
    // into the keyboard state; all of them travel with key entries.
    enum Modifiers : UByte
    {
        Mod_Shift = 0x01,
        Mod_Ctrl = 0x02,
        Mod_Alt = 0x04,
        Mod_CapsToggled = 0x08,
        Mod_NumToggled = 0x10,
        Mod_ScrollToggled = 0x20,
    };
    // HandleEvent's answers: not used, taken by the movie focus, queued.
    enum Result : UInt32 { Result_Ignored = 0, Result_Focus = 1, Result_Queued = 3 };

    UInt32 Type = None;
    UByte Modifiers = 0;
    // Mouse events: viewport pixels, the wheel steps, the button's bit
    // position (0 left) and which mouse.
    float X = 0, Y = 0;
    float WheelDelta = 0;
    UInt32 Button = 0;
    UInt32 MouseIndex = 0;
    // Key events: key code, ASCII code and wide character; character events
    // use the wide character only.
    UInt32 KeyCode = 0;
    UByte AsciiCode = 0;
    UInt32 WcharCode = 0;
    // Input-method events: the window message, its two arguments and the
    // window it was sent to (whose input-method session it reports). Sub-kind
    // 1 marks the host's own messages, which the movie leaves alone.
    UInt32 IMESubKind = 0;
    UInt32 IMEMessage = 0;
    UPInt IMEWParam = 0, IMELParam = 0;
    void* IMEWindow = nullptr;

    static GMvEvent Mouse(UInt32 type, float x, float y, UInt32 button = 0, UInt32 mouse = 0)
    {
        GMvEvent e;
        e.Type = type;
        e.X = x;
        e.Y = y;
        e.Button = button;
        e.MouseIndex = mouse;
        return e;
    }
    static GMvEvent Wheel(float x, float y, float delta, UInt32 mouse = 0)
    {
        GMvEvent e = Mouse(MouseWheel, x, y, 0, mouse);
        e.WheelDelta = delta;
        return e;
    }
    static GMvEvent Key(UInt32 type, UInt32 keyCode, UByte ascii = 0, UInt32 wchar = 0, UByte modifiers = 0)
    {
        GMvEvent e;
        e.Type = type;
        e.KeyCode = keyCode;
        e.AsciiCode = ascii;
        e.WcharCode = wchar;
        e.Modifiers = modifiers;
        return e;
    }
    static GMvEvent Character(UInt32 wchar)
    {
        GMvEvent e;
        e.Type = Char;
        e.WcharCode = wchar;
        return e;
    }
    static GMvEvent InputMethod(UInt32 message, UPInt wParam, UPInt lParam, void* window, UInt32 subKind = 0)
    {
        GMvEvent e;
        e.Type = IME;
        e.IMESubKind = subKind;
        e.IMEMessage = message;
        e.IMEWParam = wParam;
        e.IMELParam = lParam;
        e.IMEWindow = window;
        return e;
    }
    static GMvEvent Focus(bool gained)
    {
        GMvEvent e;
        e.Type = gained ? SetFocus : KillFocus;
        return e;
    }
};

// A point that stands for "no position": mouse entries made without one
// keep the mouse's pending move.
constexpr float GMv_NoPosition = FLT_MIN;

// The movie's requests to the host about the cursor.
struct GMvUserEvent
{
    enum EventType : UInt32 { ShowMouse = 10, HideMouse = 11, SetCursorType = 12 };
    enum CursorType : UInt32 { Cursor_Arrow = 0, Cursor_Hand = 1, Cursor_IBeam = 2 };

    UInt32 Type = ShowMouse;
    UByte Modifiers = 0;
    UInt32 CursorShape = 0;
    UInt32 MouseIndex = 0;
};

class GMvUserEventHandler : public GMvState
{
public:
    GMvUserEventHandler() : GMvState(State_UserEventHandler) {}
    virtual void HandleEvent(GMvMovieRoot* movie, const GMvUserEvent& event) = 0;
};
