// The value records the stream reads: rectangle, matrix, colour transform
// and colour, with the trace formatting the parse log uses.
#pragma once

#include "Gmv/Kernel/GTypes.h"

#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GRect.h"

void GMvFormatMatrix(const GMatrix2D& m, char* buffer, unsigned size);
void GMvFormatCxform(const GCxform& cx, char* buffer, unsigned size);
void GMvFormatColor(const GColor& c, char* buffer, unsigned size);
