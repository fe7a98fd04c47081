// What the loader needs from the libraries above it: movie roots for
// GMvMovieDefImpl::CreateInstance, the shape and place tag of an image
// movie's one frame, and the font cache manager of new loaders. The runtime installs them (GMv_RegisterRuntime); without
// them a definition has no instances and an image movie's frame is empty.
#pragma once

#include "Gmv/Loader/GMvMovieDataDef.h"

class GASExecuteTag;
class GMvCharacterDef;
class GMvFontResource;
class GMvImageCreator;
class GMvLoadStates;
class GMvMovieDefImpl;
class GMvMovieRoot;
class GMvState;

struct GMvRuntimeHooks
{
    // A movie root over a bound definition, with one reference for the
    // caller, or null.
    GMvMovieRoot* (*CreateMovieRoot)(GMvMovieDefImpl* def, bool initFirstFrame) = nullptr;
    // A tag in the data's tag memory that places a character at a depth (a
    // PlaceObject with no transform), or null when memory runs out.
    GASExecuteTag* (*CreatePlaceTag)(GMvMovieDataDef::LoadTaskData* data, int depth, UInt32 charId) = nullptr;
    // The shape that shows an image (a rectangle of its size filled with it),
    // with one reference for the caller.
    GMvCharacterDef* (*CreateImageShape)(GMvResource* image, bool smoothing) = nullptr;
    // The font cache manager a new loader installs (state 17), with one
    // reference for the caller; the text library provides it.
    GMvState* (*CreateFontCacheManager)(bool enableRasterCache) = nullptr;
    // The text clipboard (state 23) and the editing key map with its default
    // bindings (state 24) a new loader installs, with one reference for the
    // caller; the text library provides them.
    GMvState* (*CreateTextClipboard)() = nullptr;
    GMvState* (*CreateTextKeyMap)() = nullptr;
    // Packs the glyphs of fonts a movie has just bound into glyph textures
    // made by the image creator (packParams: the binding's state 16); the
    // text library provides it.
    void (*GenerateFontBitmaps)(GMvState* packParams, GMvFontResource* const* fonts, UPInt count,
                                GMvImageCreator* creator, GMvLoadStates* ls, UInt32* textureIdGen) = nullptr;
};

// Safe while other threads load and instantiate movies.
void GMv_InstallRuntimeHooks(const GMvRuntimeHooks& hooks);
GMvRuntimeHooks GMv_GetRuntimeHooks();
