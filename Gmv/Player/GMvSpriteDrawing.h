// The drawing methods of the MovieClip class (entries of its method table).
#pragma once

class GASMovieClipProto;
struct GASStringContext;

void GMv_InstallMovieClipDrawingMethods(GASMovieClipProto* proto, const GASStringContext* sc);
