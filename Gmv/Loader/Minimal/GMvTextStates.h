// Text-engine states the loader installs at construction. Minimal: the text
// subsystem gives them their behaviour; here they are only the typed states
// with their default construction. The font cache manager is the text
// library's (made through the runtime hooks).
#pragma once

#include "Gmv/Kernel/GMvState.h"

class GMvTextClipboard : public GMvState
{
public:
    GMvTextClipboard() : GMvState(State_TextClipboard) {}
};

class GMvTextKeyMap : public GMvState
{
public:
    GMvTextKeyMap() : GMvState(State_TextKeyMap) {}
    // Fills the default bindings (minimal: the edit-text subsystem owns them).
    GMvTextKeyMap* InitWindowsKeyMap() { return this; }
};
