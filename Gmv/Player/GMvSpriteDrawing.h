// The drawing methods of the MovieClip class (entries of its method table).
#pragma once

class GASMovieClipProto;
class GASObject;
class GMvResource;
struct GASStringContext;

void GMv_InstallMovieClipDrawingMethods(GASMovieClipProto* proto, const GASStringContext* sc);

// beginBitmapFill draws the image of a BitmapData object; the BitmapData
// class tells it where that image is (null: not a bitmap with an image).
typedef GMvResource* (*GMvBitmapImageSource)(GASObject* bitmapData);
void GMv_SetBitmapImageSource(GMvBitmapImageSource source);
