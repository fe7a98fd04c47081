// GMvPreTessellationState (state 25): a host that installs it on the loader
// has every DefineShape tessellated once at load time, for one display
// scale, with or without edge anti-aliasing, so that the first display of
// the shape at that scale finds its meshes made. It is one of the binding
// states (part of a movie's identity). This system installs none.
#pragma once

#include "Gmv/Loader/GMvState.h"

class GMvPreTessellationState : public GMvState
{
public:
    GMvPreTessellationState(float scale, bool edgeAA)
        : GMvState(State_PreprocessShape), Scale(scale), EdgeAA(edgeAA ? 1 : 0) {}
    float Scale;   // the display scale tessellated for
    UByte EdgeAA;  // with edge anti-aliasing
};
