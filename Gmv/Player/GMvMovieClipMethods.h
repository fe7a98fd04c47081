// The MovieClip prototype's methods other than drawing, written against
// the sprite: the runtime adds them to each MovieClip prototype the script
// machine builds.
#pragma once

class GASMovieClipProto;
struct GASFnCall;
struct GASStringContext;

void GMv_InstallMovieClipMethods(GASMovieClipProto* proto, const GASStringContext* sc);
// MovieClip.getDepth, shared with the Button prototype.
void GMv_MovieClipGetDepth(const GASFnCall& fn);
