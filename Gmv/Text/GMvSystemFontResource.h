// Device fonts made by a font provider, shared through the resource library:
// one font resource per {name, bold and italic, provider}, made once while
// other threads asking for it wait.
#pragma once

#include "Gmv/Kernel/GTypes.h"

class GMvFontProvider;
class GMvFontResource;
class GMvResourceWeakLib;

// The shared resource with one reference for the caller, or null when the
// provider cannot make the font (waiting callers then get null as well).
GMvFontResource* GMv_CreateSystemFontResource(const char* name, UInt32 fontFlags, GMvFontProvider* provider,
                                              GMvResourceWeakLib* library);
