/*
 * Implements the reference counting of a font handle and its name and flag answers. Both
 * constructors take a reference on the font resource and the source movie, and the destructor
 * gives them back. Release deletes the handle at zero, after removing it from the owner's cache
 * when there is one.
 */
#include "Gmv/Text/GMvFontHandle.h"

#include "Gmv/Kernel/GStd.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvFontResource.h"

GMvFontHandle::GMvFontHandle(GMvFontHandleCache* manager, GMvFontResource* font, const char* requestedName,
                             UInt32 overrideFlags, GMvMovieDefImpl* sourceMovie)
    : pOwnerManager(manager), OverrideFlags(overrideFlags), pFont(font), pSourceMovieDef(sourceMovie)
{
    if (pFont)
        pFont->AddRef();
    if (pSourceMovieDef)
        pSourceMovieDef->AddRef();
    const char* own = pFont ? pFont->GetName() : nullptr;
    // An empty requested name, or one equal to the font's name ignoring case, is not kept, so
    // GetFontName falls back to the font's own name.
    if (requestedName && *requestedName && (!own || G_stricmp(own, requestedName) != 0))
        FontName = requestedName;
}

// RefCount starts at 1 from its member initializer. The owner pointer is copied, but the copy is
// not in the cache until Cache puts it there.
GMvFontHandle::GMvFontHandle(const GMvFontHandle& o)
    : pOwnerManager(o.pOwnerManager), OverrideFlags(o.OverrideFlags), FontName(o.FontName),
      FontScaleFactor(o.FontScaleFactor), pFont(o.pFont), pSourceMovieDef(o.pSourceMovieDef)
{
    if (pFont)
        pFont->AddRef();
    if (pSourceMovieDef)
        pSourceMovieDef->AddRef();
}

GMvFontHandle::~GMvFontHandle()
{
    if (pSourceMovieDef)
        pSourceMovieDef->Release();
    if (pFont)
        pFont->Release();
}

void GMvFontHandle::Release()
{
    if (--RefCount > 0)
        return;
    // A null owner marks an uncached handle, so there is nothing to remove.
    if (pOwnerManager)
        pOwnerManager->RemoveFontHandle(this);
    delete this;
}

GMvFont* GMvFontHandle::GetFont() const
{
    return pFont ? pFont->GetFont() : nullptr;
}

const char* GMvFontHandle::GetFontName() const
{
    if (!FontName.IsEmpty())
        return FontName.ToCStr();
    const char* own = pFont ? pFont->GetName() : nullptr;
    return own ? own : "";
}

UInt32 GMvFontHandle::GetFontFlags() const
{
    // Override flags can only add bits; they never clear the font's own.
    return (pFont ? pFont->GetFontFlags() : 0) | OverrideFlags;
}

bool GMvFontHandle::RefersToSameFont(const GMvFontHandle& o) const
{
    // Compares every field except RefCount.
    return this == &o ||
           (pOwnerManager == o.pOwnerManager && pFont == o.pFont && pSourceMovieDef == o.pSourceMovieDef &&
            OverrideFlags == o.OverrideFlags && FontScaleFactor == o.FontScaleFactor && FontName == o.FontName);
}
