// GPoint<T> {x, y} and GPointF.
#pragma once

#include "Gmv/Kernel/GTypes2D.h"
