// What the loader needs from the movie runtime above it: movie roots for
// GMvMovieDefImpl::CreateInstance, and the place tag of an image movie's one
// frame. The runtime installs both (GMv_RegisterRuntime); without them a
// definition has no instances and an image movie's frame places nothing.
#pragma once

#include "Gmv/Loader/GMvMovieDataDef.h"

class GASExecuteTag;
class GMvMovieDefImpl;
class GMvMovieRoot;

struct GMvRuntimeHooks
{
    // A movie root over a bound definition, with one reference for the
    // caller, or null.
    GMvMovieRoot* (*CreateMovieRoot)(GMvMovieDefImpl* def, bool initFirstFrame) = nullptr;
    // A tag in the data's tag memory that places a character at a depth (a
    // PlaceObject with no transform), or null when memory runs out.
    GASExecuteTag* (*CreatePlaceTag)(GMvMovieDataDef::LoadTaskData* data, int depth, UInt32 charId) = nullptr;
};

// Safe while other threads load and instantiate movies.
void GMv_InstallRuntimeHooks(const GMvRuntimeHooks& hooks);
GMvRuntimeHooks GMv_GetRuntimeHooks();
