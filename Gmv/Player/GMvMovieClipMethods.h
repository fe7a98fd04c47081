// The MovieClip prototype's methods other than drawing, written against
// the sprite: the runtime adds them to each MovieClip prototype the script
// machine builds.
#pragma once

class GASMovieClipProto;
class GMvSprite;
struct GASFnCall;
struct GASStringContext;

void GMv_InstallMovieClipMethods(GASMovieClipProto* proto, const GASStringContext* sc);
// The clip a MovieClip method runs on: this when it is a clip, the
// environment's target without a this; null for any other object.
GMvSprite* GMv_MovieClipMethodThis(const GASFnCall& fn);
// MovieClip.getDepth, shared with the Button prototype: undefined on an
// object that is no character (the rule above), not the target's depth.
void GMv_MovieClipGetDepth(const GASFnCall& fn);
