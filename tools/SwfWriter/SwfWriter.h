#pragma once
// Everything of the SWF writer in one include.
#include "tools/SwfWriter/SwfActionAssembler.h"
#include "tools/SwfWriter/SwfBitWriter.h"
#include "tools/SwfWriter/SwfButtonTags.h"
#include "tools/SwfWriter/SwfFontTags.h"
#include "tools/SwfWriter/SwfJpegEncoder.h"
#include "tools/SwfWriter/SwfMovieWriter.h"
#include "tools/SwfWriter/SwfShapeWriter.h"
#include "tools/SwfWriter/SwfTagWriter.h"
