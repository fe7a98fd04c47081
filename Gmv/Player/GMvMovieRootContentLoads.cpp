// The loads of the movie root's queue that bring content rather than a
// movie: variables files (into a clip, a level or a LoadVars object), XML
// documents and style sheets. Each file goes through the level-0 movie's
// file opener, with relative URLs taken from the level-0 movie's folder.
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDataDef.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvLoadTasks.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASLoadVarsObject.h"

#include <cstring>
#include <new>

namespace {

// A load for a script object: no level, no clip.
GMvLoadQueueEntry ObjectLoadEntry(UInt32 type, const char* url, int method)
{
    GMvLoadQueueEntry entry;
    entry.Type = type;
    entry.Method = method;
    entry.URL = url;
    return entry;
}

// Reads the file, then hands it over on this thread.
template <class Loader>
void RunContentLoader(Loader* loader, const GString& url, GMvFileOpener* opener, GASEnvironment* env,
                      const GASValue& object)
{
    GPtr<Loader> keep(loader);
    if (!loader)
        return;
    loader->Load(url, opener);
    if (env)
        loader->Init(env, object.GetObjectRaw());
}

bool IsObjectOfType(const GASValue& v, int type)
{
    GASObject* obj = v.GetObjectRaw();
    return obj && obj->GetObjectType() == type;
}

}  // namespace

// ---- requests ----

bool GMvMovieRoot::AddLoadVarsQueueEntry(GASObject* loadVars, const char* url, int method)
{
    if (!loadVars || !url)
        return false;
    GMvLoadQueueEntry entry = ObjectLoadEntry(GMvLoadQueueEntry::Type_Variables, url, method);
    entry.LoadVars.SetObject(loadVars);
    return AddLoadQueueEntry(entry);
}

bool GMvMovieRoot::AddCssLoadQueueEntry(GASObject* styleSheet, GMvASCSSFileLoader* loader, const char* url, int method)
{
    if (!styleSheet || !loader || !url)
        return false;
    GMvLoadQueueEntry entry = ObjectLoadEntry(GMvLoadQueueEntry::Type_CSS, url, method);
    entry.StyleSheet.SetObject(styleSheet);
    entry.CSSLoader = loader;
    return AddLoadQueueEntry(entry);
}

bool GMvMovieRoot::AddXmlLoadQueueEntry(GASObject* xmlObject, GMvASXMLFileLoader* loader, const char* url, int method)
{
    if (!xmlObject || !loader || !url)
        return false;
    GMvLoadQueueEntry entry = ObjectLoadEntry(GMvLoadQueueEntry::Type_XML, url, method);
    entry.XMLObject.SetObject(xmlObject);
    entry.XMLLoader = loader;
    return AddLoadQueueEntry(entry);
}

// ---- variables ----

bool GMvMovieRoot::ReadVariablesFile(const GString& url, GString* text)
{
    GString parent;
    GPtr<GMvLoadStates> ls = CreateLoadStates(&parent);
    if (!ls)
        return false;
    GString full;
    ls->BuildURL(&full, GMvURLInfo(GMvURLInfo::Use_LoadVars, url, parent));
    return GMv_ReadVariablesFile(ls, full, text);
}

void GMvMovieRoot::ProcessLoadVars(const GMvLoadQueueEntry& entry)
{
    GString text;
    // An empty URL names no file: like a file that cannot be opened, it
    // delivers the empty text.
    bool read = entry.URL.IsEmpty() || ReadVariablesFile(entry.URL, &text);
    ApplyLoadedVars(entry, read, text);
}

void GMvMovieRoot::ApplyLoadedVars(const GMvLoadQueueEntry& entry, bool read, const GString& text)
{
    if (IsObjectOfType(entry.LoadVars, GASObjectInterface::ObjectType_LoadVars)) {
        // An empty or missing file delivers the empty text, which its
        // "onData" hears (and the default one reports as onLoad(false)).
        GASEnvironment* env = GetLevel0Environment();
        if (!read || !env)
            return;
        GPtr<GASLoadVarsObject> loadVars(static_cast<GASLoadVarsObject*>(entry.LoadVars.GetObjectRaw()));
        GString unescaped;
        GASGlobalContext::Unescape(text.ToCStr(), text.GetSize(), &unescaped);
        double length = double(unescaped.GetSize());
        loadVars->BytesLoaded = length;
        loadVars->BytesTotal = (loadVars->BytesTotal < 0 ? 0 : loadVars->BytesTotal) + length;
        GASLoadVarsProto::NotifyOnData(loadVars, env, env->CreateString(unescaped));
        return;
    }

    const bool level = (entry.Type & GMvLoadQueueEntry::Type_Level) != 0;
    GMvASCharacter* target = level ? nullptr : ResolveLoadTargetClip(entry);
    if (!level && !target) {
        DropLoadIntoRemovedClip(entry);
        return;
    }
    if (!read)
        return;
    if (level) {
        target = GetLevelMovie(entry.Level);
        if (!target)
            target = CreateEmptyLevelMovie(entry.Level);
    }
    GASEnvironment* env = target ? target->GetASEnvironment() : nullptr;
    if (!env)
        return;
    GPtr<GMvASCharacter> keep(target);
    // name=value pairs separated by "&", each side %XX-decoded on its own, so
    // that an encoded "&" or "=" stays inside its value.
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

// A movie of its own, one empty frame without a URL, so that the level
// reads as no file rather than as level 0's.
GMvSprite* GMvMovieRoot::CreateEmptyLevelMovie(int level)
{
    GString parent;
    GPtr<GMvLoadStates> ls = CreateLoadStates(&parent);
    if (!ls)
        return nullptr;
    GPtr<GMvMovieDataDef> data =
        GPtr<GMvMovieDataDef>::Adopt(new (std::nothrow) GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Empty, ""));
    if (!data)
        return nullptr;
    data->GetLoadTaskData()->Header.FrameCount = 1;
    data->GetLoadTaskData()->ResetFrames();
    GPtr<GMvMovieDefImpl> def = GPtr<GMvMovieDefImpl>::Adopt(BindBuiltMovieDef(ls, data));
    if (!def)
        return nullptr;
    GPtr<GMvSprite> movie = GPtr<GMvSprite>::Adopt(
        new GMvSprite(data, def, this, nullptr, GMvCharacterDef::CharId_Invalid, true));
    movie->SetLevel(level);
    SetLevelMovie(level, movie);
    return movie;
}

// ---- XML and style sheets ----

void GMvMovieRoot::ProcessLoadContent(const GMvLoadQueueEntry& entry)
{
    if (entry.URL.IsEmpty())
        return;
    bool css = (entry.Type & GMvLoadQueueEntry::Type_CSS) != 0;
    GString parent;
    GPtr<GMvLoadStates> ls = CreateLoadStates(&parent);
    if (!ls)
        return;
    GString full;
    ls->BuildURL(&full, GMvURLInfo(css ? GMvURLInfo::Use_LoadCSS : GMvURLInfo::Use_LoadXML, entry.URL, parent));
    GMvFileOpener* opener = ls->GetFileOpener();
    if (css)
        RunContentLoader(entry.CSSLoader.GetPtr(), full, opener, GetLevel0Environment(), entry.StyleSheet);
    else
        RunContentLoader(entry.XMLLoader.GetPtr(), full, opener, GetLevel0Environment(), entry.XMLObject);
}
