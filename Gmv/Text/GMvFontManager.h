// GMvFontManager: turns a requested font (a name or a comma-separated list,
// bold, italic, device) into a GMvFontHandle. It searches, in a fixed order,
// the movie's own fonts and imports, a font map, a font library and a font
// provider (the last three only when a host installed them; this system
// installs none), falls back to the plain style with faux bold or italic,
// and caches every handle it makes. A traced search writes its steps to a
// GMvFontSearchLog and bypasses the cache.
//
// GMvFontManagerStates holds, for a movie root, the four states that change
// the search (font library, map, provider, translator).
#pragma once

#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Loader/GMvState.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvFontProviders.h"

class GMvMovieDefImpl;
class GMvResourceWeakLib;
class GMvFontResource;
class GMvFontLib;
class GMvTranslator;
class GMvFontManagerStates;

// The trace of a search: every line indented by three spaces a level.
struct GMvFontSearchLog
{
    int IndentLevel = 0;
    GString LogText;
    void Line(const char* text);
};

class GMvFontManager : public GRefCountBase<GMvFontManager>, public GMvFontHandleCache
{
public:
    enum RequestFlags : UInt32 { Request_Italic = 0x1, Request_Bold = 0x2, Request_Device = 0x10 };
    enum { MaxListNameLength = 127 };

    GMvFontManager(GMvMovieDefImpl* movieDef, GMvFontManagerStates* states);
    ~GMvFontManager() override;

    // A counted handle (the caller releases it) or null. With allowList the
    // name is split at commas and the names are tried in order (not trimmed;
    // names of 127 characters or more are skipped).
    GMvFontHandle* CreateFontHandle(const char* name, UInt32 flags, bool allowList = true,
                                    GMvFontSearchLog* log = nullptr);
    GMvFontHandle* CreateFontHandle(const char* name, bool bold, bool italic, bool device, bool allowList = true,
                                    GMvFontSearchLog* log = nullptr);
    GMvFontHandle* CreateFontHandleFromName(const char* name, UInt32 flags, GMvFontSearchLog* log);

    // The handle over an empty font, with one more reference.
    GMvFontHandle* GetEmptyFont();
    // The font the input-method candidate list is shown in: the answer for
    // its name ("$IMECandidateListFont"), or null.
    void SetIMECandidateFont(GMvFontHandle* handle);
    GMvFontHandle* GetIMECandidateFont() const { return pIMECandidateFont; }
    // Detaches every cached handle; their holders keep them.
    void CleanCache();
    void RemoveFontHandle(GMvFontHandle* handle) override;

    UPInt GetCachedHandleCount() const { return CreatedFonts.GetSize(); }
    void SetResourceLib(GMvResourceWeakLib* lib) { pResourceLib = lib; }

private:
    struct Query
    {
        const char* Name;
        UInt32 Flags;
    };
    struct HandleHash
    {
        UInt32 operator()(const GMvFontHandle* h) const;
        UInt32 operator()(const Query& q) const;
    };
    struct HandleEqual
    {
        bool operator()(const GMvFontHandle* a, const GMvFontHandle* b) const { return a == b; }
        bool operator()(const GMvFontHandle* h, const Query& q) const;
    };

    GMvFontHandle* FindOrCreateHandle(const char* name, UInt32 flags, GMvFontResource** emptyFontResource,
                                      GMvFontSearchLog* log);
    GMvFontHandle* FindCached(const char* name, UInt32 flags) const;
    void Cache(GMvFontHandle* handle);
    GMvFontHandle* NewHandle(GMvFontResource* font, const char* name, UInt32 overrideFlags,
                             GMvMovieDefImpl* source, float scale, GMvFontSearchLog* log);

    GHash<GMvFontHandle*, char, HandleHash, HandleEqual> CreatedFonts;
    GMvMovieDefImpl* pMovieDef;       // not counted
    GMvResourceWeakLib* pResourceLib = nullptr;
    // Counted: a manager may outlive the movie root that made the states.
    GPtr<GMvFontManagerStates> pFontStates;
    GMvFontHandle* pEmptyFont;          // counted
    GMvFontMapping FontMapEntry;
    GMvFontHandle* pIMECandidateFont = nullptr;  // counted
};

class GMvFontManagerStates : public GRefCountBase<GMvFontManagerStates>, public GMvSharedState
{
public:
    enum ChangeBits : UInt32 { Changed_FontMap = 1, Changed_FontProvider = 2, Changed_Translator = 3 };

    explicit GMvFontManagerStates(GMvSharedStateImpl* delegate = nullptr);

    // Types 18, 19, 20 and 3 answer from here, the others from the delegate;
    // states asked for together (GetStatesAddRef) all come from the delegate.
    GMvState* GetStateAddRef(GMvState::StateType type) const override;
    GMvSharedStateImpl* GetSharedImpl() const override { return pDelegate; }
    void SetState(GMvState::StateType type, GMvState* state) override;

    // Stores the states that differ; returns the change bits (a changed
    // font library alone reports none).
    UInt32 CheckStateChange(GMvFontLib* lib, GMvFontMap* map, GMvFontProvider* provider, GMvTranslator* translator);

    GMvFontLib* GetFontLib() const { return pFontLib; }
    GMvFontMap* GetFontMap() const { return pFontMap; }
    GMvFontProvider* GetFontProvider() const { return pFontProvider; }
    GMvTranslator* GetTranslator() const { return pTranslator; }

private:
    GPtr<GMvFontLib> pFontLib;
    GPtr<GMvFontMap> pFontMap;
    GPtr<GMvFontProvider> pFontProvider;
    GPtr<GMvTranslator> pTranslator;
    GPtr<GMvSharedStateImpl> pDelegate;
};
