#pragma once
// The movies of the movie-manager tests, written by the SWF writer.
//
// The probe movie: a 160 x 120 stage (the test window's size) with a red
// rectangle over its top-left quarter and a picture (exported as "picture")
// over its bottom-right quarter, and a button over the red quarter whose
// release sets clicked = "yes"; two frames. Frame 1 sets count = 3,
// label = "hello", flag = true, list = [1, 2, 3], stage = 1 and defines
// join(a, b) = a + "-" + b and argc() = arguments.length; frame 2 sets
// stage = 2 and stops.

#include "tools/SwfWriter/SwfWriter.h"

#include <string>

namespace fmoviestest {

constexpr int kStageWidth = 160, kStageHeight = 120;

qv::swf::Bytes probeMovie(qv::swf::Signature signature = qv::swf::Signature::Fws);

}  // namespace fmoviestest
