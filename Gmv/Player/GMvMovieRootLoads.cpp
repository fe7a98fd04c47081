// The movie root's load queue: movies that scripts load into levels and
// clips, carried out in order at the end of an advance (variables files,
// XML and style sheets are in GMvMovieRootContentLoads.cpp). Each load goes
// through the level-0 movie's loader and file opener, with relative URLs
// taken from the level-0 movie's folder.
//
// Without a task manager (this system installs none) every load runs here,
// on the advancing thread; the task path is GMvMovieRootLoadTasks.cpp.
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Kernel/GFile.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDataDef.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASMovieClipLoader.h"

#include <cctype>
#include <cstring>
#include <new>

namespace {

// The level the whole path names: its number, or LevelPastRange (a number
// past the highest, in any form a script writes numbers); -1 when the path
// is not a level name.
int LevelTarget(GMvMovieRoot* root, const char* path)
{
    const char* rest = nullptr;
    GMvSprite* level0 = root->GetLevel0Movie();
    bool caseSensitive = level0 && level0->GetVersion() > 6;
    int n = GMvMovieRoot::ParseLevelName(path, &rest, caseSensitive, true);
    if (rest && !*rest)
        return n;
    return GMvMovieRoot::NamesLevelPastRange(path, caseSensitive) ? GMvMovieRoot::LevelPastRange : -1;
}

bool IsGMVMovie(const GMvASCharacter* ch)
{
    const GMvMovieDefImpl* def = ch ? ch->GetResourceMovieDef() : nullptr;
    return def && (def->GetSWFFlags() & GMvMovieHeaderData::SWF_Stripped);
}

GASMovieClipLoader* LoaderOf(const GMvLoadQueueEntry& entry)
{
    GASObject* obj = entry.MovieClipLoader.GetObjectRaw();
    return obj && obj->GetObjectType() == GASObjectInterface::ObjectType_MovieClipLoader
               ? static_cast<GASMovieClipLoader*>(obj)
               : nullptr;
}

// A load pass that stops at one of its bounds says so once per root.
void WarnOnce(GMvLog* log, bool* warned, const char* format, unsigned bound)
{
    if (!*warned && log)
        log->LogMessage(GMvLog::Log_Warning, format, int(bound));
    *warned = true;
}

}  // namespace

// ---- requests ----

bool GMvMovieRoot::QueueLoad(const char* target, const char* url, GASEnvironment* env, int method, UInt32 type,
                             const GASValue& movieClipLoader, bool sayNothingNamed)
{
    if (!target || !url)
        return false;
    GMvLoadQueueEntry entry;
    entry.URL = url;
    entry.Method = method;
    entry.Type = type | (*url ? 0 : GMvLoadQueueEntry::Type_Unload);
    entry.MovieClipLoader = movieClipLoader;
    GASEnvironment* where = env ? env : GetLevel0Environment();
    GMvASCharacter* found = where && *target ? where->FindTarget(where->CreateString(target)) : nullptr;
    GMvSprite* sprite = found ? found->ToSprite() : nullptr;
    if (sprite && sprite->GetLevel() >= 0) {
        entry.Type |= GMvLoadQueueEntry::Type_Level;
        entry.Level = sprite->GetLevel();
    } else if (found) {
        entry.Target = GPtr<GMvCharacterHandle>(found->GetCharacterHandle());
    } else if ((entry.Level = LevelTarget(this, target)) >= 0) {
        entry.Type |= GMvLoadQueueEntry::Type_Level;
    } else {
        // Nothing is loaded, and the script is told. Letter case is read by
        // level 0's version here: a level name that the calling movie's
        // version read as one may end here too.
        if (entry.Level == LevelPastRange)
            LogLevelPastRange(target);
        else if (sayNothingNamed || HasLevelPrefix(target, false))
            LogNoLoadTarget(target);
        return false;
    }
    return AddLoadQueueEntry(entry);
}

void GMvMovieRoot::LogNoLoadTarget(const char* target) const
{
    if (pCachedLog)
        pCachedLog->LogMessage(GMvLog::Log_Error, "Error: '%s' names no clip or level; nothing is loaded\n", target);
}

bool GMvMovieRoot::AddLoadQueueEntryByPath(const char* target, const char* url, GASEnvironment* env, int method,
                                           const GASValue& movieClipLoader)
{
    return QueueLoad(target, url, env, method, 0, movieClipLoader);
}

bool GMvMovieRoot::AddGetURLEntryByPath(const char* target, const char* url, GASEnvironment* env)
{
    return QueueLoad(target, url, env, 0, 0, GASValue(), false);
}

bool GMvMovieRoot::AddVarsLoadQueueEntryByPath(const char* target, const char* url, int method)
{
    return QueueLoad(target, url, nullptr, method, GMvLoadQueueEntry::Type_Variables, GASValue());
}

bool GMvMovieRoot::AddLoadQueueEntryForCharacter(GMvASCharacter* ch, const char* url, int method, bool variables,
                                                 const GASValue& movieClipLoader)
{
    if (!ch || !url)
        return false;
    GMvLoadQueueEntry entry;
    entry.URL = url;
    entry.Method = method;
    entry.Type = (variables ? GMvLoadQueueEntry::Type_Variables : 0) | (*url ? 0 : GMvLoadQueueEntry::Type_Unload);
    entry.MovieClipLoader = movieClipLoader;
    GMvSprite* sprite = ch->ToSprite();
    if (sprite && sprite->GetLevel() >= 0) {
        entry.Type |= GMvLoadQueueEntry::Type_Level;
        entry.Level = sprite->GetLevel();
    } else {
        entry.Target = GPtr<GMvCharacterHandle>(ch->GetCharacterHandle());
    }
    return AddLoadQueueEntry(entry);
}

void GMvMovieRoot::ProcessLoadQueue()
{
    // Loads that the loaded movies ask for in their first frame join the
    // same pass, for a bounded number of generations and loads: a movie that
    // loads itself would otherwise load without end in one Advance.
    size_t leftInGeneration = LoadQueue.size();
    unsigned generation = 0;
    unsigned loads = 0;
    while (!LoadQueue.empty()) {
        if (leftInGeneration == 0) {
            leftInGeneration = LoadQueue.size();
            if (++generation == MaxLoadGenerations) {
                WarnOnce(pCachedLog, &LoadChainWarned,
                         "Warning: movies loaded in this frame asked for loads %d deep; the rest wait for the next "
                         "frame\n",
                         MaxLoadGenerations);
                break;
            }
        }
        if (loads++ == MaxLoadsPerPass) {
            WarnOnce(pCachedLog, &LoadCountWarned,
                     "Warning: more than %d loads were asked for in this frame; the rest wait for the next frame\n",
                     MaxLoadsPerPass);
            break;
        }
        --leftInGeneration;
        GMvLoadQueueEntry entry = LoadQueue.front();
        LoadQueue.pop_front();
        if (entry.Type & GMvLoadQueueEntry::Type_Variables)
            ProcessLoadVars(entry);
        else if (entry.Type & (GMvLoadQueueEntry::Type_XML | GMvLoadQueueEntry::Type_CSS))
            ProcessLoadContent(entry);
        else
            ProcessLoadMovie(entry);
    }
    ProcessTaskEntries();
    // A queue that has emptied says its next refusal again.
    if (GetQueuedLoadCount() == 0)
        LoadQueueFullSaid = false;
}

// ---- URLs ----

GString GMvMovieRoot::MakeGMVURL(const GString& url)
{
    UPInt n = url.GetSize();
    if (n <= 4 || GString::CompareNoCase(url.ToCStr() + n - 4, ".swf") != 0)
        return GString();
    GString gmv(url.ToCStr(), n - 4);
    gmv += ".gmv";
    return gmv;
}

bool GMvMovieRoot::IsImageURL(const char* url)
{
    auto hasPrefix = [url](const char* prefix) {
        for (const char* p = url; *prefix; ++p, ++prefix)
            if (!*p || std::tolower(UByte(*p)) != *prefix)
                return false;
        return true;
    };
    return url && (hasPrefix("img://") || hasPrefix("imgps://"));
}

// ---- movies ----

GPtr<GMvLoadStates> GMvMovieRoot::CreateLoadStates(GString* parentPath) const
{
    if (!pLevel0Def || !pLevel0Def->GetLoaderImpl())
        return nullptr;
    *parentPath = pLevel0Def->GetFileURL();
    if (!GMv_ExtractFilePath(parentPath))
        *parentPath = "";
    return GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(pLevel0Def->GetLoaderImpl(), pStateBag));
}

GMvMovieDefImpl* GMvMovieRoot::LoadMovieDef(const GString& url, bool fromGMV)
{
    GString parent;
    GPtr<GMvLoadStates> ls = CreateLoadStates(&parent);
    if (!ls || !ls->GetLib())
        return nullptr;
    // The main movie's own load settings (imports, SWF files refused...)
    // hold for what it loads, read whole and with image files admitted.
    UInt32 flags = pLevel0Def->GetBindData() ? pLevel0Def->GetBindData()->LoadFlags : 0;
    flags |= GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles;
    // A movie exported for this player looks for the exported form of its
    // loads first; the URL it names is the fallback.
    GString gmv = fromGMV ? MakeGMVURL(url) : GString();
    if (!gmv.IsEmpty()) {
        GMvMovieDefImpl* def = GMvLoaderImpl::CreateMovieFromLoadStates(
            ls, GMvURLInfo(GMvURLInfo::Use_LoadMovie, gmv, parent), flags | GMvLoader::LoadQuietOpen, nullptr);
        if (def)
            return def;
    }
    return GMvLoaderImpl::CreateMovieFromLoadStates(ls, GMvURLInfo(GMvURLInfo::Use_LoadMovie, url, parent), flags,
                                                    nullptr);
}

GMvMovieDefImpl* GMvMovieRoot::LoadImageMovieDef(const GString& url)
{
    GPtr<GMvImageLoader> imageLoader =
        GPtr<GMvImageLoader>::Adopt(static_cast<GMvImageLoader*>(GetStateAddRef(GMvState::State_ImageLoader)));
    GPtr<GMvResource> image =
        GPtr<GMvResource>::Adopt(GMvLoaderImpl::LoadUserImage(url.ToCStr(), imageLoader, pCachedLog));
    if (!image) {
        if (pCachedLog)
            pCachedLog->LogMessage(GMvLog::Log_Error, "LoadMovieImageCallback failed to load image \"%s\"\n",
                                   url.ToCStr());
        return nullptr;
    }
    // "img://" images are drawn smoothed, "imgps://" ones pixel for pixel.
    bool smoothing = url.GetSize() > 3 && (url.ToCStr()[3] == ':');
    return CreateImageMovieDef(image, smoothing, url.ToCStr());
}

GMvMovieDefImpl* GMvMovieRoot::CreateImageMovieDef(GMvResource* image, bool smoothing, const char* url)
{
    GString parent;
    GPtr<GMvLoadStates> ls = CreateLoadStates(&parent);
    if (!ls || !image)
        return nullptr;
    GPtr<GMvMovieDataDef> data = GPtr<GMvMovieDataDef>::Adopt(
        new (std::nothrow) GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Image, url ? url : ""));
    if (!data)
        return nullptr;
    ls->SetRelativePathForDataDef(data);
    data->InitImageMovie(0, image, smoothing);
    return BindBuiltMovieDef(ls, data);
}

GMvMovieDefImpl* GMvMovieRoot::BindBuiltMovieDef(GMvLoadStates* ls, GMvMovieDataDef* data)
{
    GMvLoaderImpl* impl = ls->GetLoaderImpl();
    GMvMovieDefImpl* def = new (std::nothrow) GMvMovieDefImpl(
        data, ls->GetBindStates(), impl, GMvLoader::LoadWaitCompletion, impl ? impl->GetSharedImpl() : nullptr, true);
    if (!def)
        return nullptr;
    GMvMovieDefImpl::BindTaskData* bind = def->GetBindData();
    bind->ResourceBinding.Freeze();
    bind->SetBindState(GMvMovieDefImpl::BS_Finished | GMvMovieDefImpl::BSF_Frame1Loaded |
                       GMvMovieDefImpl::BSF_LastFrameLoaded);
    return def;
}

GMvASCharacter* GMvMovieRoot::ResolveLoadTargetClip(const GMvLoadQueueEntry& entry)
{
    GMvASCharacter* clip = entry.Target ? entry.Target->ResolveCharacter(this) : nullptr;
    GMvASCharacter* parent = clip ? clip->GetParent() : nullptr;
    // A removed clip that something still holds has had its unload event.
    GMvSprite* sprite = clip ? clip->ToSprite() : nullptr;
    if (!parent || !parent->ToSprite() || (sprite && sprite->IsUnloaded()))
        return nullptr;
    return clip;
}

void GMvMovieRoot::DropLoadIntoRemovedClip(const GMvLoadQueueEntry& entry)
{
    const char* path = entry.Target ? entry.Target->GetNamePath().ToCStr() : "";
    if (!entry.URL.IsEmpty() && pCachedLog)
        pCachedLog->LogMessage(GMvLog::Log_Error,
                               "Error: the clip '%s' was removed before \"%s\" could be loaded into it; nothing is "
                               "loaded\n",
                               path, entry.URL.ToCStr());
    GASMovieClipLoader* loader = LoaderOf(entry);
    GASEnvironment* env = GetLevel0Environment();
    if (loader && env) {
        GPtr<GASObject> keepLoader(loader);
        loader->NotifyOnLoadError(env, entry.Target.GetPtr(), entry.URL.IsEmpty() ? "Unknown error" : "Canceled", 0);
    }
}

void GMvMovieRoot::ProcessLoadMovie(const GMvLoadQueueEntry& entry)
{
    bool level = (entry.Type & GMvLoadQueueEntry::Type_Level) != 0;
    GMvASCharacter* old = level ? nullptr : ResolveLoadTargetClip(entry);
    GMvASCharacter* parent = old ? old->GetParent() : nullptr;
    GMvSprite* parentSprite = parent ? parent->ToSprite() : nullptr;
    if (!level && !parentSprite) {
        DropLoadIntoRemovedClip(entry);
        return;
    }
    GPtr<GMvASCharacter> keepOld(old);

    GPtr<GMvMovieDefImpl> def;
    if (!entry.URL.IsEmpty()) {
        if (IsImageURL(entry.URL.ToCStr())) {
            def = GPtr<GMvMovieDefImpl>::Adopt(LoadImageMovieDef(entry.URL));
        } else {
            GMvSprite* levelMovie = level ? GetLevelMovie(entry.Level) : nullptr;
            bool fromGMV = IsGMVMovie(level ? (levelMovie ? levelMovie : pLevel0Movie) : old);
            def = GPtr<GMvMovieDefImpl>::Adopt(LoadMovieDef(entry.URL, fromGMV));
            if (!def && pCachedLog)
                pCachedLog->LogMessage(GMvLog::Log_Error, "Error loading URL \"%s\"\n", entry.URL.ToCStr());
        }
    }

    // An unload also ends the loads still running for the same target.
    if (entry.URL.IsEmpty())
        CancelTaskEntries(entry);

    // A load that fails leaves its target as it was and tells the loader.
    if (!def && !entry.URL.IsEmpty()) {
        if (GASMovieClipLoader* loader = LoaderOf(entry))
            if (GASEnvironment* env = GetLevel0Environment())
                loader->NotifyOnLoadError(env, level ? GetLevelMovie(entry.Level) : old, "URLNotFound", 0);
        return;
    }

    if (level) {
        GPtr<GMvSprite> unloaded(GetLevelMovie(entry.Level));
        ReleaseLevelMovie(entry.Level);
        GPtr<GMvSprite> movie;
        if (def) {
            movie = GPtr<GMvSprite>::Adopt(
                new GMvSprite(def->GetDataDef(), def, this, nullptr, GMvCharacterDef::CharId_Invalid, true));
            movie->SetLevel(entry.Level);
            SetLevelMovie(entry.Level, movie);
            // The notifications below run the new level's first frame: the
            // next advance owes it no first-frame pass of its own.
            ClearLevelFirstFrameRequest();
            NotifyMovieLoaded(entry, movie);
        } else if (GASMovieClipLoader* loader = LoaderOf(entry)) {
            // An unloaded level has no new clip: the loader hears of its old one.
            if (GASEnvironment* env = GetLevel0Environment())
                loader->NotifyOnLoadError(env, unloaded, "Unknown error", 0);
        }
        if (!pLevel0Movie && pCachedLog)
            pCachedLog->LogMessage(GMvLog::Log_Error, "_level0 unloaded - no further playback possible\n");
        return;
    }

    GPtr<GMvSprite> clip;
    if (def) {
        clip = GPtr<GMvSprite>::Adopt(new GMvSprite(def->GetDataDef(), def, this, parent, old->GetId(), true));
    } else {
        // An unload leaves an empty clip in the old one's place.
        GMvMovieDefImpl* binding = parentSprite->GetResourceMovieDef();
        GMvMovieDefImpl* owner = binding;
        GMvCharacterDef* empty =
            binding ? binding->GetCharacterDef(GMvCharacterDef::CharId_EmptyMovieClip, &owner) : nullptr;
        if (!empty)
            return;
        clip = GPtr<GMvSprite>::Adopt(new GMvSprite(static_cast<GMvTimelineDef*>(empty), owner, this, parent,
                                                    old->GetId(), true));
    }
    clip->SetCreateFrame(old->GetCreateFrame());
    if (!old->HasASFlag(GMvASCharacter::Flag_Unnamed))
        clip->SetName(old->GetName());
    if (!parentSprite->ReplaceChildCharacter(old, clip)) {
        // Its unload handler took the clip away.
        DropLoadIntoRemovedClip(entry);
        return;
    }
    // Values the host set for this path while the clip was loading.
    ResolveStickyVariables(clip);
    if (def) {
        NotifyMovieLoaded(entry, clip);
        return;
    }
    clip->ExecuteFirstFrameEvents();
    ExecuteActionQueue();
    if (GASMovieClipLoader* loader = LoaderOf(entry))
        if (GASEnvironment* env = GetLevel0Environment())
            loader->NotifyOnLoadError(env, clip, "Unknown error", 0);
}

// The whole file is in: start, progress and complete, then the movie's
// first frame, then init.
void GMvMovieRoot::NotifyMovieLoaded(const GMvLoadQueueEntry& entry, GMvSprite* movie)
{
    GPtr<GMvSprite> keep(movie);
    GASMovieClipLoader* loader = LoaderOf(entry);
    GASEnvironment* env = GetLevel0Environment();
    GPtr<GASObject> keepLoader(loader);
    if (loader && env) {
        GMvMovieDefImpl* def = movie->GetResourceMovieDef();
        int length = def && def->GetDataDef() ? int(def->GetDataDef()->GetFileLength()) : 0;
        loader->NotifyOnLoadStart(env, movie);
        loader->NotifyOnLoadProgress(env, movie, length, length);
        loader->NotifyOnLoadComplete(env, movie, 0);
    }
    movie->ExecuteFirstFrameEvents();
    ExecuteActionQueue();
    env = GetLevel0Environment();
    if (loader && env)
        loader->NotifyOnLoadInit(env, movie);
}
