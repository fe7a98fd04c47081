// The MovieClip prototype's methods other than drawing, written against
// the sprite: the runtime adds them to each MovieClip prototype the script
// machine builds.
#pragma once

class GASMovieClipProto;
struct GASStringContext;

void GMv_InstallMovieClipMethods(GASMovieClipProto* proto, const GASStringContext* sc);
