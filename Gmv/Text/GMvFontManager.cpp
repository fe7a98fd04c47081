/*
 * Resolves font names to GMvFontHandles and caches them. CreateFontHandle splits comma lists and
 * passes each name to CreateFontHandleFromName. That function asks FindOrCreateHandle for the
 * styled request, and if it fails, for the plain one, making a faux-styled copy from the result.
 * FindOrCreateHandle tries, in order, the cache, the movie's fonts, the font map, the font
 * library, the font provider and the library without the device flag, and repeats once without the
 * device flag. Untraced handles enter CreatedFonts and leave it at their last release. A search
 * with a log makes uncached handles and writes indented lines.
 */
#include "Gmv/Text/GMvFontManager.h"

#include "Gmv/Kernel/GMvTranslator.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Text/GMvFontData.h"
#include "Gmv/Text/GMvSystemFontResource.h"

#include <cstring>

namespace {

bool SameNameNoCase(const char* a, const char* b)
{
    return G_stricmp(a ? a : "", b ? b : "") == 0;
}

const char* FlagText(UInt32 flags)
{
    static const char* const texts[] = {"", "[Italic]", "[Bold]", "[Bold,Italic]",
                                        "[Device]", "[Italic,Device]", "[Bold,Device]", "[Bold,Italic,Device]"};
    // Bits 0–1 pick the style and 0x10 adds 4. For example, flags 0x12 give 2|4 = 6,
    // "[Bold,Device]".
    return texts[(flags & 0x3) | ((flags & 0x10) ? 4 : 0)];
}

GString Quoted(const char* name)
{
    GString s("\"");
    s += name ? name : "";
    s += "\"";
    return s;
}

} // namespace

void GMvFontSearchLog::Line(const char* text)
{
    // Three spaces per indent level.
    for (int i = 0; i < IndentLevel; ++i)
        LogText += "   ";
    LogText += text;
    LogText += "\n";
}

// ---- cache keys ----------------------------------------------------------------------------

UInt32 GMvFontManager::HandleHash::operator()(const GMvFontHandle* h) const
{
    const char* n = h->GetFontName();
    // Only the two style bits enter the hash, so handles differing only in other flags share a
    // bucket and HandleEqual tells them apart.
    return GString::HashFunctionNoCase(n, std::strlen(n)) ^ (h->GetFontFlags() & 3);
}

UInt32 GMvFontManager::HandleHash::operator()(const Query& q) const
{
    return GString::HashFunctionNoCase(q.Name, std::strlen(q.Name)) ^ (q.Flags & 3);
}

bool GMvFontManager::HandleEqual::operator()(const GMvFontHandle* h, const Query& q) const
{
    // Style bits are always compared; 0x10 and 0x300 are compared only when the query sets them.
    // For example, a query of 0x2 matches a cached 0x12 handle, but a query of 0x12 does not match
    // a 0x2 handle.
    UInt32 mask = 3 | ((q.Flags & 0x10) ? 0x10 : 0) | ((q.Flags & 0x300) ? 0x300 : 0);
    return SameNameNoCase(h->GetFontName(), q.Name) && (h->GetFontFlags() & mask) == (q.Flags & 0x313);
}

// ---- manager -------------------------------------------------------------------------------

GMvFontManager::GMvFontManager(GMvMovieDefImpl* movieDef, GMvFontManagerStates* states)
    : pMovieDef(movieDef), pFontStates(states)
{
    // The empty font has no manager, so it is never cached and its release never calls
    // RemoveFontHandle.
    GPtr<GMvFontData> empty = GPtr<GMvFontData>::Adopt(new GMvFontData());
    GPtr<GMvFontResource> res = GPtr<GMvFontResource>::Adopt(new GMvFontResource(empty, (GMvMovieDefImpl*)nullptr));
    pEmptyFont = new GMvFontHandle(nullptr, res, nullptr);
    if (movieDef && movieDef->GetLoaderImpl())
        pResourceLib = movieDef->GetLoaderImpl()->GetWeakLib();
}

GMvFontManager::~GMvFontManager()
{
    // CleanCache detaches surviving handles first, so their later Release calls never reach this
    // freed manager.
    CleanCache();
    if (pIMECandidateFont)
        pIMECandidateFont->Release();
    pEmptyFont->Release();
}

GMvFontHandle* GMvFontManager::GetEmptyFont()
{
    // Each caller gets its own reference and must release it.
    pEmptyFont->AddRef();
    return pEmptyFont;
}

void GMvFontManager::SetIMECandidateFont(GMvFontHandle* handle)
{
    // Adding the reference before releasing makes setting the same handle again harmless.
    if (handle)
        handle->AddRef();
    if (pIMECandidateFont)
        pIMECandidateFont->Release();
    pIMECandidateFont = handle;
}

void GMvFontManager::CleanCache()
{
    // Handles stay alive for their holders; only their link back to this manager is cut.
    for (auto& e : CreatedFonts)
        e.First->SetOwnerManager(nullptr);
    CreatedFonts.Clear();
}

void GMvFontManager::RemoveFontHandle(GMvFontHandle* handle)
{
    if (handle == pEmptyFont)
        return;
    CreatedFonts.Remove(handle);
}

GMvFontHandle* GMvFontManager::FindCached(const char* name, UInt32 flags) const
{
    if (CreatedFonts.IsEmpty())
        return nullptr;
    auto it = CreatedFonts.Find(Query{name, flags});
    // No reference is added here; callers AddRef what they keep.
    return it != CreatedFonts.end() ? it.GetKey() : nullptr;
}

void GMvFontManager::Cache(GMvFontHandle* handle)
{
    handle->SetOwnerManager(this);
    CreatedFonts.Set(handle, 0);
}

GMvFontHandle* GMvFontManager::NewHandle(GMvFontResource* font, const char* name, UInt32 overrideFlags,
                                         GMvMovieDefImpl* source, float scale, GMvFontSearchLog* log)
{
    // Handles of a traced search stay out of the cache (no owner).
    GMvFontHandle* h = new GMvFontHandle(log ? nullptr : this, font, name, overrideFlags, source);
    h->SetFontScaleFactor(scale);
    return h;
}

GMvFontHandle* GMvFontManager::CreateFontHandle(const char* name, bool bold, bool italic, bool device,
                                                bool allowList, GMvFontSearchLog* log)
{
    UInt32 flags = (bold ? Request_Bold : 0) | (italic ? Request_Italic : 0) | (device ? Request_Device : 0);
    return CreateFontHandle(name, flags, allowList, log);
}

GMvFontHandle* GMvFontManager::CreateFontHandle(const char* name, UInt32 flags, bool allowList, GMvFontSearchLog* log)
{
    // A null name finds nothing.
    if (!name)
        return nullptr;
    if (!allowList)
        return CreateFontHandleFromName(name, flags, log);
    const char* p = name;
    for (;;) {
        const char* comma = std::strchr(p, ',');
        // The last name, or a name with no comma, is used without copying, so its length is not
        // limited.
        if (!comma)
            return CreateFontHandleFromName(p, flags, log);  // the last name as it stands
        UPInt len = (UPInt)(comma - p);
        // A list entry of MaxListNameLength or more characters is skipped, because the buffer
        // needs room for the terminator. Spaces are not trimmed, so "Arial, Verdana" tries "Arial"
        // and then " Verdana".
        if (len < MaxListNameLength) {
            char buffer[MaxListNameLength];
            std::memcpy(buffer, p, len);
            buffer[len] = 0;
            if (GMvFontHandle* h = CreateFontHandleFromName(buffer, flags, log))
                return h;
        }
        p = comma + 1;
    }
}

GMvFontHandle* GMvFontManager::CreateFontHandleFromName(const char* name, UInt32 flags, GMvFontSearchLog* log)
{
    // The indent is saved so that it can be restored however deep the search went.
    int indent = log ? log->IndentLevel : 0;
    if (log)
        log->Line((GString("Searching for font: ") + Quoted(name) + " " + FlagText(flags)).ToCStr());
    GMvFontResource* emptyResource = nullptr;
    // emptyResource may receive a styled resource without glyphs, and this function then owns its
    // reference.
    GMvFontHandle* handle = FindOrCreateHandle(name, flags, &emptyResource, log);
    // A failed styled request retries plain. Passing null as emptyOut means a plain resource
    // without glyphs is released rather than returned.
    if (!handle && (flags & 3)) {
        const UInt32 plainFlags = flags & ~3u;
        if (log) {
            ++log->IndentLevel;
            log->Line((GString("Searching for font: ") + Quoted(name) + " " + FlagText(plainFlags)).ToCStr());
        }
        GMvFontHandle* plain = FindOrCreateHandle(name, plainFlags, nullptr, log);
        if (plain) {
            // The copy holds its own references, so releasing plain below does not affect it.
            handle = new GMvFontHandle(*plain);
            handle->AddOverrideFlags(flags & 3);  // faux bold or italic
            if (log) {
                // Under a log, the copy must not point back at a cache it was never added to.
                handle->SetOwnerManager(nullptr);
                log->Line((GString("Font ") + Quoted(name) + " " + FlagText(flags) + " will be generated from " +
                           Quoted(name) + FlagText(plainFlags)).ToCStr());
            } else {
                Cache(handle);
            }
            plain->Release();
        }
    }
    if (log)
        log->IndentLevel = indent;
    if (handle) {
        // Found a usable handle, so the glyphless styled resource is no longer needed.
        if (emptyResource)
            emptyResource->Release();
        return handle;
    }
    if (emptyResource) {
        if (log)
            log->Line((GString("Empty font: ") + Quoted(name) + " is created").ToCStr());
        // As a last resort, a handle is built over the styled resource without glyphs.
        handle = NewHandle(emptyResource, name, 0, nullptr, 1.0f, log);
        emptyResource->Release();
        if (!log)
            Cache(handle);
        return handle;
    }
    if (log)
        log->Line("Font not found.");
    return nullptr;
}

namespace {

void TraceMovieSearch(GMvFontSearchLog* log, const char* name, UInt32 flags,
                      const GMvMovieDef::FontSearchInfo& info, bool fontLibInstalled)
{
    typedef GMvMovieDef::FontSearchInfo S;
    char buf[1024];
    const GString q = Quoted(name);
    const char* ft = FlagText(flags);
    switch (info.SearchStatus) {
    case S::FoundInResources:
        G_sprintf(buf, sizeof(buf), "Movie resource: %s %s found.", q.ToCStr(), ft);
        log->Line(buf);
        return;
    case S::FoundInResourcesNeedFaux:
        G_sprintf(buf, sizeof(buf), "Movie resource: %s %s found, requires faux", q.ToCStr(), ft);
        log->Line(buf);
        return;
    case S::FoundInResourcesNoGlyphs:
        G_sprintf(buf, sizeof(buf), "Movie resource: %s %s ref found, requires FontLib/Map/Provider.", q.ToCStr(), ft);
        log->Line(buf);
        return;
    default:
        break;
    }
    G_sprintf(buf, sizeof(buf), "Movie resource: %s %s not found.", q.ToCStr(), ft);
    log->Line(buf);
    // An import that delegates to the font library is reported as found at its URL when no library
    // is installed.
    if (info.SearchStatus == S::FoundInImports || (info.SearchStatus == S::FoundInImportsFontLib && !fontLibInstalled)) {
        G_sprintf(buf, sizeof(buf), "Imports       : %s %s found in %s.", q.ToCStr(), ft,
                  Quoted(info.ImportFoundUrl.ToCStr()).ToCStr());
        log->Line(buf);
        return;
    }
    if (info.SearchStatus == S::FoundInImportsFontLib) {
        G_sprintf(buf, sizeof(buf), "Imports       : %s %s import delegates to font library.", q.ToCStr(), ft);
        log->Line(buf);
        return;
    }
    G_sprintf(buf, sizeof(buf), "Imports       : %s %s not found.", q.ToCStr(), ft);
    log->Line(buf);
    if (!info.ImportSearchUrls.empty()) {
        GString urls("              : ");
        for (UPInt i = 0; i < info.ImportSearchUrls.size(); ++i) {
            if (i)
                urls += ", ";
            urls += Quoted(info.ImportSearchUrls[i].ToCStr());
        }
        urls += ".";
        log->Line(urls.ToCStr());
    }
    G_sprintf(buf, sizeof(buf), "Exported      : %s %s %s", q.ToCStr(), ft,
              info.SearchStatus == S::FoundInExports ? "found." : "not found.");
    log->Line(buf);
}

void TraceFound(GMvFontSearchLog* log, const char* what, const char* name, UInt32 flags, bool found)
{
    log->Line((GString(what) + Quoted(name) + " " + FlagText(flags) + (found ? " found." : " not found.")).ToCStr());
}

} // namespace

GMvFontHandle* GMvFontManager::FindOrCreateHandle(const char* name, UInt32 flags, GMvFontResource** emptyOut,
                                                  GMvFontSearchLog* log)
{
    // The IME candidate font answers any request with its name, whatever the flags.
    if (pIMECandidateFont && SameNameNoCase(pIMECandidateFont->GetFontName(), name)) {
        pIMECandidateFont->AddRef();
        return pIMECandidateFont;
    }
    GMvFontLib* lib = pFontStates ? pFontStates->GetFontLib() : nullptr;
    GMvFontMap* map = pFontStates ? pFontStates->GetFontMap() : nullptr;
    GMvFontProvider* provider = pFontStates ? pFontStates->GetFontProvider() : nullptr;
    GString searchName(name);
    float scale = 1.0f;
    UInt32 f = flags;
    bool firstPass = true;
    int raises = 0;
    GMvFontHandle* handle = nullptr;
    bool fromCache = false;
    // Runs at most twice. A second pass happens only for an unfound device request; it has
    // firstPass false, so it tries only the cache, the movie and the map.
    for (;;) {
        // A traced search bypasses the cache. raises counts the indent steps so that they can be
        // undone at the end.
        if (log) {
            ++log->IndentLevel;
            ++raises;
        } else if (GMvFontHandle* cached = FindCached(name, f)) {
            cached->AddRef();
            handle = cached;
            fromCache = true;
            break;
        }
        // The movie's own fonts, imports and exports.
        GMvMovieDef::FontSearchInfo info;
        // info is filled only when tracing.
        GMvFontResource* res = pMovieDef ? pMovieDef->GetFontResource(name, f, log ? &info : nullptr) : nullptr;
        if (log)
            TraceMovieSearch(log, name, f, info, lib != nullptr);
        if (res && (res->GetFontFlags() & GMvFont::FF_NotResolved)) {
            res->Release();
            res = nullptr;
        }
        // A styled request that hits a font without glyphs ends the search here, so the plain
        // search in CreateFontHandleFromName can try.
        if (res && (f & 3) && !res->GetFont()->HasVectorOrRasterGlyphs()) {
            // A styled font without glyphs: the plain search may find better.
            if (emptyOut)
                *emptyOut = res;
            else
                res->Release();
            break;
        }
        if (res) {
            handle = NewHandle(res, name, 0, nullptr, 1.0f, log);
            res->Release();
        }
        // The font map renames the font and may change its style and scale.
        if (!handle && map && map->GetFontMapping(&FontMapEntry, name)) {
            searchName = FontMapEntry.NewName;
            if (FontMapEntry.StyleCode != GMvFontMapping::KeepStyle)
                f = (f & ~3u) | (FontMapEntry.StyleCode & 3);
            scale = FontMapEntry.ScaleFactor;
            if (log) {
                log->Line((GString("Applying GMvFontMap: ") + Quoted(name) + "  mapped to " +
                           Quoted(searchName.ToCStr()) + FlagText(f)).ToCStr());
            } else {
                // Looks in the cache under the mapped name first, then under the requested name.
                GMvFontHandle* cached = FindCached(searchName.ToCStr(), f);
                if (!cached)
                    cached = FindCached(name, f);
                if (cached) {
                    if (cached->GetFontScaleFactor() == scale) {
                        cached->AddRef();
                        handle = cached;
                        fromCache = true;
                        break;
                    }
                    // With a different scale, the cached resource is reused under the requested
                    // flags as overrides.
                    handle = NewHandle(cached->GetFontResource(), name, flags, cached->GetSourceMovieDef(), scale, log);
                }
            }
        }
        // The font library.
        if (!handle && lib && firstPass) {
            GMvFontLibResult found;
            bool ok = lib->FindFont(&found, searchName.ToCStr(), f, pMovieDef, pFontStates);
            if (ok && found.pFont)
                handle = NewHandle(found.pFont, name, 0, found.pSourceMovie, scale, log);
            if (found.pFont)
                found.pFont->Release();
            if (found.pSourceMovie)
                found.pSourceMovie->Release();
            if (log)
                TraceFound(log, "Searching GMvFontLib: ", searchName.ToCStr(), f, handle != nullptr);
        } else if (!handle && log && firstPass && !lib &&
                   info.SearchStatus == GMvMovieDef::FontSearchInfo::FoundInResourcesNoGlyphs) {
            log->Line("GMvFontLib not installed.");
        }
        // The font provider.
        if (!handle && provider && firstPass) {
            GMvFontResource* sys = GMv_CreateSystemFontResource(searchName.ToCStr(), f, provider, pResourceLib);
            if (sys) {
                handle = NewHandle(sys, name, 0, nullptr, scale, log);
                sys->Release();
            }
            if (log)
                TraceFound(log, "Searching GMvFontProvider: ", searchName.ToCStr(), f, handle != nullptr);
        } else if (!handle && log && firstPass && !provider &&
                   info.SearchStatus == GMvMovieDef::FontSearchInfo::FoundInResourcesNoGlyphs) {
            log->Line("GMvFontProvider not installed.");
        }
        // The library once more, without the device flag.
        if (!handle && lib && firstPass && (f & 0x10)) {
            GMvFontLibResult found;
            bool ok = lib->FindFont(&found, searchName.ToCStr(), f & ~0x10u, pMovieDef, pFontStates);
            if (ok && found.pFont)
                handle = NewHandle(found.pFont, name, 0x10, found.pSourceMovie, scale, log);
            if (found.pFont)
                found.pFont->Release();
            if (found.pSourceMovie)
                found.pSourceMovie->Release();
            if (log)
                TraceFound(log, "Searching GMvFontLib without [Device] flag: ", searchName.ToCStr(), f & ~0x10u,
                           handle != nullptr);
        }
        // Only an unfound device request loops again.
        if (handle || !(f & 0x10))
            break;
        // A device font nothing supplies: once more as an embedded one.
        if (log)
            log->Line("Searching again without [Device] flag:");
        f &= ~0x10u;
        firstPass = false;
    }
    // Untraced handles that did not come from the cache are cached here.
    if (log)
        log->IndentLevel -= raises;
    else if (handle && !fromCache)
        Cache(handle);
    return handle;
}

// ---- states --------------------------------------------------------------------------------

GMvFontManagerStates::GMvFontManagerStates(GMvSharedStateImpl* delegate) : pDelegate(delegate) {}

// The four font states are held here; any other type is asked of the delegate. Each state returned
// carries a new reference.
GMvState* GMvFontManagerStates::GetStateAddRef(GMvState::StateType type) const
{
    GMvState* s = nullptr;
    switch (type) {
    case GMvState::State_FontLib: s = pFontLib; break;
    case GMvState::State_FontMap: s = pFontMap; break;
    case GMvState::State_FontProvider: s = pFontProvider; break;
    case GMvState::State_Translator: s = pTranslator; break;
    default: return pDelegate ? pDelegate->GetStateAddRef(type) : nullptr;
    }
    if (s)
        s->AddRef();
    return s;
}

void GMvFontManagerStates::SetState(GMvState::StateType type, GMvState* state)
{
    // States are only forwarded to the delegate; the local ones change only through
    // CheckStateChange.
    if (pDelegate)
        pDelegate->SetState(type, state);
}

UInt32 GMvFontManagerStates::CheckStateChange(GMvFontLib* lib, GMvFontMap* map, GMvFontProvider* provider,
                                              GMvTranslator* translator)
{
    UInt32 bits = 0;
    // A library change is stored but sets no bit in the result.
    if (pFontLib != lib)
        pFontLib = lib;
    if (pFontMap != map) {
        pFontMap = map;
        bits |= Changed_FontMap;
    }
    if (pFontProvider != provider) {
        pFontProvider = provider;
        bits |= Changed_FontProvider;
    }
    if (pTranslator != translator) {
        pTranslator = translator;
        bits |= Changed_Translator;
    }
    return bits;
}
