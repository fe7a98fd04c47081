// The event record given to characters: event bits, and the key code of a
// key-press clip event.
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
        Event_Construct = 0x040000,
        Event_KeyPress = 0x020000,
        Event_Initialize = 0x400000,
    };

    UInt32 Id = Event_Invalid;
    UInt16 WcharCode = 0;
    UByte KeyCode = 0;
    UByte AsciiCode = 0;
    UByte KeysState = 255;

    GMvEventId() {}
    explicit GMvEventId(UInt32 id, UByte keyCode = 0) : Id(id), KeyCode(keyCode) {}
};
