// Sources of fonts beyond a movie's own that a host may install: the font
// map (state 20) renames fonts, the font provider (state 19) makes device
// fonts. The font library (state 18) is the loader's GMvFontLib. No part of
// this system installs any of them; the font manager asks them when present.
#pragma once

#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GString.h"

class GMvFont;

struct GMvFontMapping
{
    enum { KeepStyle = 4 };
    GString NewName;
    float ScaleFactor = 1.0f;
    UInt32 StyleCode = KeepStyle;  // 0..3: the bold and italic bits to use instead
};

class GMvFontMap : public GMvState
{
public:
    GMvFontMap() : GMvState(State_FontMap) {}
    // True when the map has an entry for the name (ignoring case).
    virtual bool GetFontMapping(GMvFontMapping* out, const char* name) = 0;
};

class GMvFontProvider : public GMvState
{
public:
    GMvFontProvider() : GMvState(State_FontProvider) {}
    // A font with one reference for the caller, or null.
    virtual GMvFont* CreateFont(const char* name, UInt32 fontFlags) = 0;
};
