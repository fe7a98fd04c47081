// Text-engine states the loader installs at construction. Minimal: the text
// subsystem gives them their behaviour; here they are only the typed states
// with their default construction.
#pragma once

#include "Gmv/Kernel/GMvState.h"

class GMvFontCacheManager : public GMvState
{
public:
    explicit GMvFontCacheManager(bool enableDynamicCache = true)
        : GMvState(State_FontCacheManager), DynamicCacheEnabled(enableDynamicCache) {}
    bool IsDynamicCacheEnabled() const { return DynamicCacheEnabled; }
private:
    bool DynamicCacheEnabled;
};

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
