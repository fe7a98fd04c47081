// zlib support (state 29): inflating files for compressed movies and the
// inflate of a compressed block inside a movie stream.
#pragma once

#include "Gmv/Kernel/GFile.h"
#include "Gmv/Kernel/GMvState.h"

class GMvStream;

class GMvZlibSupport : public GMvState
{
public:
    GMvZlibSupport() : GMvState(State_ZlibSupport) {}
    // A file inflating the zlib stream that starts at the source's position,
    // with one reference for the caller.
    virtual GFile* CreateZlibFile(GFile* source);
    // Inflates the zlib data that follows in the stream into the buffer, in
    // chunks, and leaves the stream right behind the compressed data (or at
    // the end of the open tag). Returns the bytes produced; the rest of the
    // buffer is left as it was. Data cut short (the tag or the data ends
    // before the zlib stream does) and data longer than the buffer are
    // logged with zlib's result.
    virtual int InflateWrapper(GMvStream* stream, void* buffer, int bufferSize);
};
