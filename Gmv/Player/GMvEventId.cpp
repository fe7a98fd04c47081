#include "Gmv/Player/GMvEventId.h"

#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASStringBuiltinManager.h"

namespace {

// Handler names of the single-bit codes, lowest bit first.
const GASBuiltinType BitHandlerNames[] = {
    GASBuiltin_onLoad,          GASBuiltin_onEnterFrame, GASBuiltin_onUnload,     GASBuiltin_onMouseMove,
    GASBuiltin_onMouseDown,     GASBuiltin_onMouseUp,    GASBuiltin_onKeyDown,    GASBuiltin_onKeyUp,
    GASBuiltin_onData,          GASBuiltin_initialize_,  GASBuiltin_onPress,      GASBuiltin_onRelease,
    GASBuiltin_onReleaseOutside, GASBuiltin_onRollOver,  GASBuiltin_onRollOut,    GASBuiltin_onDragOver,
    GASBuiltin_onDragOut,       GASBuiltin_keyPress_,    GASBuiltin_onConstruct,
};

// Handler names of the sequential codes from load start on.
const GASBuiltinType SequentialHandlerNames[] = {
    GASBuiltin_onLoadStart, GASBuiltin_onLoadError,  GASBuiltin_onLoadProgress, GASBuiltin_onLoadInit,
    GASBuiltin_onSockClose, GASBuiltin_onSockConnect, GASBuiltin_onSockData,    GASBuiltin_onSockXML,
    GASBuiltin_onXMLLoad,   GASBuiltin_onXMLData,
};

// The handler name of an event code: for the single-bit codes the name of
// the highest bit set.
GASBuiltinType FunctionNameOf(UInt32 id)
{
    if (id >= 1 && id <= GMvEventId::Event_LastSingleBit) {
        int bit = 31;
        while (!(id & (1u << bit)))
            --bit;
        return BitHandlerNames[bit];
    }
    if (id >= GMvEventId::Event_LoadStart && id <= GMvEventId::Event_XMLData)
        return SequentialHandlerNames[id - GMvEventId::Event_LoadStart];
    return GASBuiltin_unknown_;
}

}  // namespace

const GASString& GMvEventId::GetFunctionName(const GASStringContext* sc) const
{
    return sc->pStrings->GetBuiltin(FunctionNameOf(Id));
}

const char* GMvEventId::GetFunctionNameText() const
{
    return GASStringBuiltinManager::GetBuiltinCString(FunctionNameOf(Id));
}

UByte GMvEventId::GetKeyPressCode() const
{
    // Key codes of the Key object to the key codes of button key presses.
    switch (KeyCode) {
    case 37: return 1;   // left
    case 39: return 2;   // right
    case 36: return 3;   // home
    case 35: return 4;   // end
    case 45: return 5;   // insert
    case 46: return 6;   // delete
    case 8: return 8;    // backspace
    case 13: return 13;  // enter
    case 38: return 14;  // up
    case 40: return 15;  // down
    case 33: return 16;  // page up
    case 34: return 17;  // page down
    case 9: return 18;   // tab
    case 27: return 19;  // escape
    default: return AsciiCode >= 32 ? AsciiCode : 0;  // Latin-1 letters too
    }
}
