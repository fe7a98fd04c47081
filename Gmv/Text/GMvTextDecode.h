// UTF-8 text of a given byte length to UTF-16, for the text engine's
// entry points. The decoder never reads past the range: a sequence cut by
// the range's end decodes as a replacement character.
#pragma once

#include "Gmv/Kernel/GArray.h"

// out gets the characters and a closing 0 (length -1: up to the first 0;
// a 0 inside the range ends the text there). False when memory runs out.
bool GMv_DecodeUtf8Text(garray<wchar16>* out, const char* utf8, SPInt byteLength);
