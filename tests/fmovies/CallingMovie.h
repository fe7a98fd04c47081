#pragma once
// The movie of the movie-call tests, written by the SWF writer: one frame
// that defines
//   ask(x)  returns "answered " + x + " " + typeof ExternalInterface.call("asked", x, 2.5, true, undefined, null)
//   ping()  calls ExternalInterface.call("ping")

#include "tools/SwfWriter/SwfWriter.h"

namespace fmoviestest {

qv::swf::Bytes callingMovie();

}  // namespace fmoviestest
