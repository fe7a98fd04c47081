// The event record given to characters: the event code, the key of key
// events, and which mouse caused a mouse or button event.
#pragma once

#include "Gmv/Kernel/GTypes.h"

struct GMvEventId
{
    enum IdCode : UInt32
    {
        Event_Invalid = 0,
        Event_Load = 0x000001,
        Event_EnterFrame = 0x000002,
        Event_Unload = 0x000004,
        Event_KeyDown = 0x000040,
        Event_KeyUp = 0x000080,
        Event_Initialize = 0x000200,
        Event_Press = 0x000400,
        Event_Release = 0x000800,
        Event_KeyPress = 0x020000,
        Event_Construct = 0x040000,
        Event_LastSingleBit = 0x040000,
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
};
