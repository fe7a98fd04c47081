// The movie root's load queue: movies and variables files that scripts load
// into levels and clips, carried out in order at the end of an advance.
// Each load goes through the level-0 movie's loader and file opener, with
// relative URLs taken from the level-0 movie's folder.
//
// Loads run on the advancing thread (no task manager is installed here);
// MovieClipLoader and LoadVars objects, XML and style sheets are not
// served by this queue yet.
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Kernel/GFile.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"

#include <cstring>
#include <vector>

namespace {

// The loads wait here until the end of the advance (or, outside one, the
// next advance).
bool IsLevelTarget(GMvMovieRoot* root, const char* path, int* level)
{
    const char* rest = nullptr;
    GMvSprite* level0 = root->GetLevel0Movie();
    bool caseSensitive = level0 && level0->GetVersion() > 6;
    int n = GMvMovieRoot::ParseLevelName(path, &rest, caseSensitive);
    if (n < 0 || !rest || *rest)
        return false;
    *level = n;
    return true;
}

}  // namespace

void GMvMovieRoot::QueueLoad(const char* target, const char* url, GASEnvironment* env, int method, UInt32 type)
{
    if (!target || !url)
        return;
    GMvLoadQueueEntry entry;
    entry.URL = url;
    entry.Method = method;
    entry.Type = type | (*url ? 0 : GMvLoadQueueEntry::Type_Unload);
    GASEnvironment* where = env ? env : GetLevel0Environment();
    GMvASCharacter* found = where && *target ? where->FindTarget(where->CreateString(target)) : nullptr;
    GMvSprite* sprite = found ? found->ToSprite() : nullptr;
    if (sprite && sprite->GetLevel() >= 0) {
        entry.Type |= GMvLoadQueueEntry::Type_Level;
        entry.Level = sprite->GetLevel();
    } else if (found) {
        entry.Target = GPtr<GMvCharacterHandle>(found->GetCharacterHandle());
    } else if (IsLevelTarget(this, target, &entry.Level)) {
        entry.Type |= GMvLoadQueueEntry::Type_Level;
    } else {
        return;
    }
    LoadQueue.push_back(entry);
}

void GMvMovieRoot::AddLoadQueueEntryByPath(const char* target, const char* url, GASEnvironment* env, int method)
{
    QueueLoad(target, url, env, method, 0);
}

void GMvMovieRoot::AddVarsLoadQueueEntryByPath(const char* target, const char* url, int method)
{
    QueueLoad(target, url, nullptr, method, GMvLoadQueueEntry::Type_Variables);
}

void GMvMovieRoot::AddLoadQueueEntryForCharacter(GMvASCharacter* ch, const char* url, int method, bool variables)
{
    if (!ch || !url)
        return;
    GMvLoadQueueEntry entry;
    entry.URL = url;
    entry.Method = method;
    entry.Type = (variables ? GMvLoadQueueEntry::Type_Variables : 0) | (*url ? 0 : GMvLoadQueueEntry::Type_Unload);
    GMvSprite* sprite = ch->ToSprite();
    if (sprite && sprite->GetLevel() >= 0) {
        entry.Type |= GMvLoadQueueEntry::Type_Level;
        entry.Level = sprite->GetLevel();
    } else {
        entry.Target = GPtr<GMvCharacterHandle>(ch->GetCharacterHandle());
    }
    LoadQueue.push_back(entry);
}

void GMvMovieRoot::ProcessLoadQueue()
{
    // Loads that the loaded movies ask for in their first frame join the
    // same pass.
    while (!LoadQueue.empty()) {
        GMvLoadQueueEntry entry = LoadQueue.front();
        LoadQueue.pop_front();
        if (entry.Type & GMvLoadQueueEntry::Type_Variables)
            ProcessLoadVars(entry);
        else
            ProcessLoadMovie(entry);
    }
}

GPtr<GMvLoadStates> GMvMovieRoot::CreateLoadStates(GString* parentPath) const
{
    if (!pLevel0Def || !pLevel0Def->GetLoaderImpl())
        return nullptr;
    *parentPath = pLevel0Def->GetFileURL();
    if (!GMv_ExtractFilePath(parentPath))
        *parentPath = "";
    return GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(pLevel0Def->GetLoaderImpl(), pStateBag));
}

GMvMovieDefImpl* GMvMovieRoot::LoadMovieDef(const GString& url)
{
    GString parent;
    GPtr<GMvLoadStates> ls = CreateLoadStates(&parent);
    if (!ls || !ls->GetLib())
        return nullptr;
    UInt32 flags = GMvLoader::LoadWaitCompletion | GMvLoader::LoadImageFiles;
    return GMvLoaderImpl::CreateMovieFromLoadStates(ls, GMvURLInfo(GMvURLInfo::Use_LoadMovie, url, parent), flags,
                                                    nullptr);
}

void GMvMovieRoot::ProcessLoadMovie(const GMvLoadQueueEntry& entry)
{
    GPtr<GMvMovieDefImpl> def;
    if (!entry.URL.IsEmpty()) {
        def = GPtr<GMvMovieDefImpl>::Adopt(LoadMovieDef(entry.URL));
        if (!def && pCachedLog)
            pCachedLog->LogMessage(GMvLog::Log_Error, "Error loading URL \"%s\"\n", entry.URL.ToCStr());
    }

    if (entry.Type & GMvLoadQueueEntry::Type_Level) {
        // A load that fails leaves the level as it was; an unload empties it.
        if (!def && !entry.URL.IsEmpty())
            return;
        ReleaseLevelMovie(entry.Level);
        if (def) {
            GPtr<GMvSprite> movie = GPtr<GMvSprite>::Adopt(new GMvSprite(
                def->GetDataDef(), def, this, nullptr, GMvCharacterDef::CharId_Invalid, true));
            movie->SetLevel(entry.Level);
            SetLevelMovie(entry.Level, movie);
            movie->ExecuteFirstFrameEvents();
            ExecuteActionQueue();
        }
        if (!pLevel0Movie && pCachedLog)
            pCachedLog->LogMessage(GMvLog::Log_Error, "_level0 unloaded - no further playback possible\n");
        return;
    }

    GMvASCharacter* old = entry.Target ? entry.Target->ResolveCharacter(this) : nullptr;
    GMvASCharacter* parent = old ? old->GetParent() : nullptr;
    GMvSprite* parentSprite = parent ? parent->ToSprite() : nullptr;
    if (!parentSprite)
        return;
    // A load that fails leaves the clip as it was.
    if (!def && !entry.URL.IsEmpty())
        return;
    GPtr<GMvASCharacter> keepOld(old);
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
    if (!parentSprite->ReplaceChildCharacter(old, clip))
        return;
    clip->ExecuteFirstFrameEvents();
    ExecuteActionQueue();
}

bool GMvMovieRoot::ReadVariablesFile(const GString& url, GString* text)
{
    GString parent;
    GPtr<GMvLoadStates> ls = CreateLoadStates(&parent);
    if (!ls)
        return false;
    GString full;
    ls->BuildURL(&full, GMvURLInfo(GMvURLInfo::Use_LoadMovie, url, parent));
    GPtr<GFile> file = GPtr<GFile>::Adopt(ls->OpenFile(full.ToCStr(), GMvLoader::LoadQuietOpen));
    if (!file || !file->IsValid()) {
        // A file that is not there loads as no variables.
        *text = "";
        return true;
    }
    std::vector<UByte> bytes;
    UByte chunk[4096];
    for (;;) {
        int n = file->Read(chunk, int(sizeof(chunk)));
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > (64u << 20))
            break;  // far beyond any variables file
    }
    if (bytes.empty())
        return false;
    GString raw;
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        // UTF-16 in the order its first unit tells.
        bool little = bytes[0] == 0xFF;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            UInt32 unit = little ? UInt32(bytes[i] | (bytes[i + 1] << 8)) : UInt32((bytes[i] << 8) | bytes[i + 1]);
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
                UInt32 low = little ? UInt32(bytes[i + 2] | (bytes[i + 3] << 8))
                                    : UInt32((bytes[i + 2] << 8) | bytes[i + 3]);
                if (low >= 0xDC00 && low < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            raw.AppendChar(unit);
        }
    } else {
        size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        raw = GString(reinterpret_cast<const char*>(bytes.data() + start), bytes.size() - start);
    }
    *text = raw;
    return true;
}

void GMvMovieRoot::ProcessLoadVars(const GMvLoadQueueEntry& entry)
{
    GString text;
    if (entry.URL.IsEmpty() || !ReadVariablesFile(entry.URL, &text))
        return;
    GMvASCharacter* target = nullptr;
    if (entry.Type & GMvLoadQueueEntry::Type_Level) {
        target = GetLevelMovie(entry.Level);
        if (!target)
            target = CreateEmptyLevelMovie(entry.Level);
    } else if (entry.Target) {
        target = entry.Target->ResolveCharacter(this);
    }
    GASEnvironment* env = target ? target->GetASEnvironment() : nullptr;
    if (!env)
        return;
    GPtr<GMvASCharacter> keep(target);
    // name=value pairs separated by "&", each side %XX-encoded.
    const char* p = text.ToCStr();
    const char* end = p + text.GetSize();
    while (p < end) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
        const char* pairEnd = amp ? amp : end;
        const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(pairEnd - p)));
        if (eq && eq > p) {
            GString name, value;
            GASGlobalContext::Unescape(p, UPInt(eq - p), &name);
            GASGlobalContext::Unescape(eq + 1, UPInt(pairEnd - eq - 1), &value);
            target->SetMember(env, env->CreateString(name.ToCStr()), GASValue(env->CreateString(value.ToCStr())));
        }
        p = pairEnd + 1;
    }
    SetDirtyFlag();
}

GMvSprite* GMvMovieRoot::CreateEmptyLevelMovie(int level)
{
    GMvMovieDefImpl* binding = pLevel0Def;
    GMvMovieDefImpl* owner = binding;
    GMvCharacterDef* empty = binding ? binding->GetCharacterDef(GMvCharacterDef::CharId_EmptyMovieClip, &owner) : nullptr;
    if (!empty)
        return nullptr;
    GPtr<GMvSprite> movie = GPtr<GMvSprite>::Adopt(new GMvSprite(
        static_cast<GMvTimelineDef*>(empty), owner, this, nullptr, GMvCharacterDef::CharId_Invalid, true));
    movie->SetLevel(level);
    SetLevelMovie(level, movie);
    return movie;
}
