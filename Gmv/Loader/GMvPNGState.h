// GMvPNGState (state 31): PNG reading that a host installs on the loader.
// The default image loader hands it the PNG files of external images and of
// image movies; without one such a file is refused with a message. This
// system installs none.
#pragma once

#include "Gmv/Loader/GMvState.h"

class GFile;
class GImage;

class GMvPNGState : public GMvState
{
public:
    GMvPNGState() : GMvState(State_PNGSupport) {}
    // A new image of the file (one reference for the caller), or null.
    virtual GImage* ReadImage(GFile* file) = 0;
};
