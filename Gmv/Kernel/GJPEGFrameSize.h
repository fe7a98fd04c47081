// The picture size a JPEG stream declares, read from its frame header
// without decoding: loaders check what the pixels would take before the
// decoder allocates them.
#pragma once

#include "Gmv/Kernel/GTypes.h"

// Walks the marker segments of the stream up to its first frame header
// (SOF0 to SOF15, the table and arithmetic-coding markers among them
// excepted) and gives its width and height. Start and end-of-image markers
// are stepped over, so that tables and image joined in one stream, and
// movie JPEG data that begins with an end-of-image marker, are read too.
// False when no frame header comes before the first scan or the data ends.
bool GJPEG_ReadFrameSize(const UByte* data, UPInt size, UInt32* width, UInt32* height);
