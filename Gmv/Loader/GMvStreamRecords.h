// The value records the stream reads: rectangle, matrix, colour transform
// and colour (the parse log writes them with their own Format).
#pragma once

#include "Gmv/Kernel/GTypes.h"

#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GRect.h"
