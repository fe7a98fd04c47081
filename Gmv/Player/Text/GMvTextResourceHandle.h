// Resolving the resource handles that text definitions keep (their fonts):
// a pointer handle directly, a binding index through the movie definition
// the character was bound with.
#pragma once

class GMvMovieDefImpl;
class GMvResource;
class GMvResourceHandle;

// The resource the handle names, with a reference for the caller, or null.
GMvResource* GMv_ResolveTextResource(const GMvResourceHandle& handle, GMvMovieDefImpl* binding);
