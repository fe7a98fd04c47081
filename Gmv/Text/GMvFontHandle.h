// GMvFontHandle: the result of a font lookup by the font manager: the font
// resource plus what the lookup decided (faux bold or italic, a scale, the
// name the font was asked for). Counted with a plain integer: handles live
// on the thread that runs the movie. At its last release a handle leaves the
// cache of the manager that made it.
#pragma once

#include "Gmv/Kernel/GNewOverrideBase.h"
#include "Gmv/Kernel/GString.h"

class GMvFontResource;
class GMvFont;
class GMvMovieDefImpl;
class GMvFontHandle;

// The cache a handle leaves at its last release (the font manager).
class GMvFontHandleCache
{
public:
    virtual ~GMvFontHandleCache() {}
    virtual void RemoveFontHandle(GMvFontHandle* handle) = 0;
};

class GMvFontHandle : public GNewOverrideBase
{
public:
    // Counts the font and the source movie; keeps requestedName only when it
    // differs (ignoring case) from the font's own name.
    GMvFontHandle(GMvFontHandleCache* manager, GMvFontResource* font, const char* requestedName,
                  UInt32 overrideFlags = 0, GMvMovieDefImpl* sourceMovie = nullptr);
    // A copy with every reference taken anew, count 1.
    GMvFontHandle(const GMvFontHandle& other);
    GMvFontHandle& operator=(const GMvFontHandle&) = delete;

    void AddRef() { ++RefCount; }
    void Release();
    SInt32 GetRefCount() const { return RefCount; }

    GMvFontResource* GetFontResource() const { return pFont; }
    GMvFont* GetFont() const;
    // The requested name when kept, else the font's own name.
    const char* GetFontName() const;
    // The font's flags with the override flags added.
    UInt32 GetFontFlags() const;
    UInt32 GetOverrideFlags() const { return OverrideFlags; }
    bool IsFauxBold() const { return (OverrideFlags & 0x2) != 0; }
    bool IsFauxItalic() const { return (OverrideFlags & 0x1) != 0; }
    float GetFontScaleFactor() const { return FontScaleFactor; }
    void SetFontScaleFactor(float s) { FontScaleFactor = s; }
    GMvMovieDefImpl* GetSourceMovieDef() const { return pSourceMovieDef; }
    GMvFontHandleCache* GetOwnerManager() const { return pOwnerManager; }
    void SetOwnerManager(GMvFontHandleCache* m) { pOwnerManager = m; }
    void AddOverrideFlags(UInt32 flags) { OverrideFlags |= flags; }

    // Same handle, or one that refers to the same font the same way.
    bool RefersToSameFont(const GMvFontHandle& other) const;

private:
    ~GMvFontHandle();

    SInt32 RefCount = 1;
    GMvFontHandleCache* pOwnerManager;   // not counted; null when not cached
    UInt32 OverrideFlags;
    GString FontName;
    float FontScaleFactor = 1.0f;
    GMvFontResource* pFont;          // counted
    GMvMovieDefImpl* pSourceMovieDef;  // counted
};
