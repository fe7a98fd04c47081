// GRect<T> {Left, Top, Right, Bottom} and GRectF.
#pragma once

#include "Gmv/Kernel/GTypes2D.h"
