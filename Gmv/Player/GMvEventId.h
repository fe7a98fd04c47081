// The event record given to characters: the event code, the key of key
// events, and which mouse caused a mouse or button event.
#pragma once

#include "Gmv/Kernel/GTypes.h"

struct GASStringContext;
class GASString;

struct GMvEventId
{
    enum IdCode : UInt32
    {
        Event_Invalid = 0,
        Event_Load = 0x000001,
        Event_EnterFrame = 0x000002,
        Event_Unload = 0x000004,
        Event_MouseMove = 0x000008,
        Event_MouseDown = 0x000010,
        Event_MouseUp = 0x000020,
        Event_KeyDown = 0x000040,
        Event_KeyUp = 0x000080,
        Event_Data = 0x000100,
        Event_Initialize = 0x000200,
        Event_Press = 0x000400,
        Event_Release = 0x000800,
        Event_ReleaseOutside = 0x001000,
        Event_RollOver = 0x002000,
        Event_RollOut = 0x004000,
        Event_DragOver = 0x008000,
        Event_DragOut = 0x010000,
        Event_KeyPress = 0x020000,
        Event_Construct = 0x040000,
        Event_LastSingleBit = 0x040000,
        // Button events of clip actions: press to key press.
        Event_ButtonEventsMask = 0x03FC00,
        Event_LoadStart = 0x080000,
        Event_LoadError = 0x080001,
        Event_LoadProgress = 0x080002,
        Event_LoadInit = 0x080003,
        Event_SockClose = 0x080004,
        Event_SockConnect = 0x080005,
        Event_SockData = 0x080006,
        Event_SockXML = 0x080007,
        Event_XMLLoad = 0x080008,
        Event_XMLData = 0x080009,
    };

    UInt32 Id = Event_Invalid;
    UInt32 WcharCode = 0;
    UInt16 KeyCode = 0;
    UByte AsciiCode = 0;
    SByte MouseIndex = -1;
    UByte NestingIndex = 0;
    UByte Reserved = 0;

    GMvEventId() {}
    explicit GMvEventId(UInt32 id, UInt16 keyCode = 0) : Id(id), KeyCode(keyCode) {}

    // Key down and key up match any key; every other id is used whole.
    GMvEventId Normalized() const
    {
        if (Id != Event_KeyDown && Id != Event_KeyUp)
            return *this;
        return GMvEventId(Id);
    }
    // Equal codes, and for key press equal key codes.
    bool SameHandlerKey(const GMvEventId& o) const
    {
        return Id == o.Id && (Id != Event_KeyPress || KeyCode == o.KeyCode);
    }

    // The handler method's name ("onEnterFrame", ...): for a single-bit code
    // the name of its highest bit; "<unknown>" for codes without one.
    const GASString& GetFunctionName(const GASStringContext* sc) const;
    // The same name as text, for logs written before any movie runs.
    const char* GetFunctionNameText() const;
    // The SWF button key code of a key event (0 when it has none).
    UByte GetKeyPressCode() const;
};
