// The loads of the movie root's queue that bring content rather than a
// movie: variables files (into a clip, a level or a LoadVars object), XML
// documents and style sheets. Each file goes through the level-0 movie's
// file opener, with relative URLs taken from the level-0 movie's folder.
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Kernel/GFile.h"
#include "Gmv/Loader/GMvLoadStates.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASLoadVarsObject.h"

#include <cstring>
#include <vector>

namespace {

// Variables files are small; anything beyond this is not one.
const size_t MaxVariablesFileSize = 64u << 20;

GString DecodeVariablesText(const std::vector<UByte>& bytes)
{
    GString text;
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        // UTF-16 in the order its first unit tells.
        bool little = bytes[0] == 0xFF;
        auto unitAt = [&](size_t i) {
            return little ? UInt32(bytes[i] | (bytes[i + 1] << 8)) : UInt32((bytes[i] << 8) | bytes[i + 1]);
        };
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            UInt32 unit = unitAt(i);
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
                UInt32 low = unitAt(i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            text.AppendChar(unit);
        }
        return text;
    }
    size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    return GString(reinterpret_cast<const char*>(bytes.data() + start), bytes.size() - start);
}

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

void GMvMovieRoot::AddLoadVarsQueueEntry(GASObject* loadVars, const char* url, int method)
{
    if (!loadVars || !url)
        return;
    GMvLoadQueueEntry entry = ObjectLoadEntry(GMvLoadQueueEntry::Type_Variables, url, method);
    entry.LoadVars.SetObject(loadVars);
    LoadQueue.push_back(entry);
}

void GMvMovieRoot::AddCssLoadQueueEntry(GASObject* styleSheet, GMvASCSSFileLoader* loader, const char* url, int method)
{
    if (!styleSheet || !loader || !url)
        return;
    GMvLoadQueueEntry entry = ObjectLoadEntry(GMvLoadQueueEntry::Type_CSS, url, method);
    entry.StyleSheet.SetObject(styleSheet);
    entry.CSSLoader = loader;
    LoadQueue.push_back(entry);
}

void GMvMovieRoot::AddXmlLoadQueueEntry(GASObject* xmlObject, GMvASXMLFileLoader* loader, const char* url, int method)
{
    if (!xmlObject || !loader || !url)
        return;
    GMvLoadQueueEntry entry = ObjectLoadEntry(GMvLoadQueueEntry::Type_XML, url, method);
    entry.XMLObject.SetObject(xmlObject);
    entry.XMLLoader = loader;
    LoadQueue.push_back(entry);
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
        if (bytes.size() > MaxVariablesFileSize)
            break;
    }
    if (bytes.empty())
        return false;
    *text = DecodeVariablesText(bytes);
    return true;
}

void GMvMovieRoot::ProcessLoadVars(const GMvLoadQueueEntry& entry)
{
    GString text;
    bool read = !entry.URL.IsEmpty() && ReadVariablesFile(entry.URL, &text);

    if (IsObjectOfType(entry.LoadVars, GASObjectInterface::ObjectType_LoadVars)) {
        // An empty file is a failed load: the object hears nothing.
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

    if (!read)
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
