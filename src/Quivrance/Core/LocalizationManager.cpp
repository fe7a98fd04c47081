#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaTextChunks.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "Platform/Files/ConfinedFiles.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Platform/Files/FileKinds.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LocalizationChunks.h"
#include "Quivrance/Core/LocalizationFileError.h"
#include "Quivrance/Core/LocalizationLoopError.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Core/ScriptLoopGuard.h"
#include "Quivrance/Core/Utf16.h"

namespace qv::core {

const char* const LocalizationManager::languageCodes[] = {"FR", "UK", "US", "GER", "IT",
                                                          "SP", "NL", "RU", "PL",  "CS", nullptr};

namespace {

const char* const languageNames[] = {"french",  "english", "english", "german", "italian",
                                     "spanish", "dutch",   "russian", "polish", "czech"};

lua_State* mainLuaState() {
    return Manager<LuaManager>::getInstance()->getMainState();
}

// The one open of a language file: in its folder (the game's, the index's),
// where its name leads at the open, held to that folder by the confinement
// rule, and read through that descriptor. A file that cannot be opened is an
// error the caller must hear about: silently running an empty chunk would
// leave the game without its texts. A FIFO, a device or a folder is refused
// at once (it is opened without waiting and judged by what it is).
std::string readLanguageFile(const qv::platform::ConfinedFolder& folder, const std::string& path,
                             const std::string& name) {
    using Outcome = qv::platform::ConfinedFile::Outcome;
    const qv::platform::ConfinedFile file = folder.open(name);
    switch (file.outcome) {
    case Outcome::Opened: break;
    case Outcome::Outside:
        throw LocalizationFileError(path, "it lies outside its folder (a symbolic link leads out of it)");
    case Outcome::NotAFile:
        throw LocalizationFileError(path, qv::platform::notAFileText(file.info.st_mode, "language files"));
    case Outcome::Missing: throw LocalizationFileError(path, std::strerror(ENOENT));
    }
    try {
        return qv::platform::readOpenedFile(file, qv::platform::DataKind::LanguageFile, path);
    } catch (const qv::platform::DataFileRefused& refused) {
        throw LocalizationFileError(path, refused.reason());
    }
}

// Keys and texts of localisation tables: strings, numbers as text, anything
// else the empty text. Reads a copy so lua_next's key is never converted.
std::string tableText(lua_State* L, int index) {
    lua_pushvalue(L, index);
    std::string text = luaToString(L, -1);
    lua_pop(L, 1);
    return text;
}

// Cleared where the chunk left it, without the globals' metamethods (which
// a strict helper would run for a name the chunk did not define).
void clearChunkGlobal(lua_State* L, const char* name) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, name);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

}  // namespace

LocalizationManager::LocalizationManager() {
    for (int number = 0; number < 10; ++number)
        languageTable[number] = Language{languageNames[number], languageCodes[number],
                                         std::string("_") + languageCodes[number]};
    const std::string wanted = configText("language");
    for (const auto& [number, language] : languageTable)
        if (language.code == wanted)
            current = number;
    runChunk(builtInLocalizationChunk(current));
}

void LocalizationManager::notify(Statistics& statistics) {
    Statistics::Entry& entry = statistics.child("Quivrance").child("Localization Entries");
    entry.setUnit(Statistics::UNIT_NUMBER);
    entry.setValue(10);
    entry.setValue(entry.ownValue() + static_cast<std::uint32_t>(translations.size()));
}

bool LocalizationManager::release() {
    translations.clear();
    languageTable.clear();
    return true;
}

std::string LocalizationManager::currentLanguageCode() const {
    auto found = languageTable.find(current);
    return found == languageTable.end() ? std::string() : found->second.code;
}

std::vector<std::string> LocalizationManager::knownSuffixes() const {
    std::vector<std::string> suffixes;
    for (const auto& entry : languageTable)
        suffixes.push_back(entry.second.suffix);
    return suffixes;
}

std::string LocalizationManager::localizedFileName(const std::string& fileName) const {
    auto found = languageTable.find(current);
    const std::string suffix = found == languageTable.end() ? std::string() : found->second.suffix;
    return qv::core::localizedFileName(fileName, knownSuffixes(), suffix);
}

void LocalizationManager::loadFile(const std::string& fileName) {
    if (fileName.empty())
        return;
    // Kept even when the file cannot be read: a later language switch then
    // finds that language's file beside it.
    loadedFileName = fileName;
    runFile(fileName, readFile(fileName));
}

std::string LocalizationManager::readFile(const std::string& path) {
    // A language's file lies beside the one the game's index names: their
    // folder is made once for all of them.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!filesFolder || filesFolderPath != folder) {
        filesFolder = std::make_unique<qv::platform::ConfinedFolder>(folder);
        filesFolderPath = folder;
    }
    return readLanguageFile(*filesFolder, path, name);
}

void LocalizationManager::runFile(const std::string& fileName, const std::string& source) {
    if (filesLoading.empty()) loopRefusal.clear();
    filesLoading.push_back(fileName);
    try {
        runChunk(source, fileName);
    } catch (const std::runtime_error& error) {
        filesLoading.pop_back();
        // Stopped by a refused switch (here or in a file it switched to),
        // unless the file went on past it and failed of its own.
        const std::string message = error.what();
        if (!loopRefusal.empty() && message.find(loopRefusal) != std::string::npos)
            throw LocalizationLoopError(message);
        throw;
    }
    filesLoading.pop_back();
}

void LocalizationManager::setCurrentLanguage(int language) {
    if (loadedFileName.empty())
        return;
    auto found = languageTable.find(language);
    if (found == languageTable.end()) {
        MessageBuilder message;
        message << "Unknown language number" << language;
        throw std::runtime_error(message.str());
    }
    const std::string fileName =
        qv::core::localizedFileName(loadedFileName, knownSuffixes(), found->second.suffix);
    if (std::find(filesLoading.begin(), filesLoading.end(), fileName) != filesLoading.end()) {
        loopRefusal = "LocalizationManager.setCurrentLanguage(\"" + found->second.code + "\") would load \"" +
                      fileName + "\" again while that file loads";
        throw std::runtime_error(loopRefusal);
    }
    // Read before switching, so a missing file leaves the language as it was.
    const std::string source = readFile(fileName);
    const int formerLanguage = current;
    const std::string formerFileName = loadedFileName;
    current = language;
    loadedFileName = fileName;
    try {
        runFile(fileName, source);
    } catch (const LocalizationLoopError&) {
        // A switch stopped by a refused one is none: the file loading keeps
        // its language.
        current = formerLanguage;
        loadedFileName = formerFileName;
        throw;
    }
    runChunk(builtInLocalizationChunk(current));
}

void LocalizationManager::runChunk(const std::string& source, const std::string& file) {
    lua_State* L = mainLuaState();
    const int top = lua_gettop(L);
    const std::string_view text = withoutByteOrderMark(source);
    // A coroutine of its own: the loop guard fails the state that ran past
    // its limit until the next frame, and that must be this chunk's, not
    // the main state the game's scripts go on with.
    lua_State* runner = lua_newthread(L);
    ScriptLoopGuard::install(runner);
    int loaded = 0;
    try {
        loaded = luaLoadTextOf(runner, text.data(), text.size(), loadedFileName.c_str(),
                               file.empty() ? std::string("the built-in texts") : file);
    } catch (const qv::platform::DataFileRefused& refused) {
        lua_settop(L, top);
        if (file.empty()) throw;
        throw LocalizationFileError(file, refused.reason());
    }
    if (loaded != 0 || lua_pcall(runner, 0, 0, 0) != 0) {
        std::string message = errorValueText(runner, -1);
        // What the chunk set before it failed is none of the game's texts.
        clearChunkGlobal(L, "_LK");
        clearChunkGlobal(L, "_LKVariables");
        lua_settop(L, top);
        throw std::runtime_error(message);
    }
    try {
        takeTexts(L);
        takeVariables(L);
    } catch (const std::bad_alloc&) {
        // Those taken stay, as those before an error do.
        clearChunkGlobal(L, "_LK");
        clearChunkGlobal(L, "_LKVariables");
        lua_settop(L, top);
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (file.empty()) throw;
        throw LocalizationFileError(file, qv::platform::memoryRanOutText("taking its texts"));
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_settop(L, top);
}

void LocalizationManager::takeTexts(lua_State* L) {
    // A metatable of the globals that refuses the name (a "strict globals"
    // helper) means the chunk did not define it.
    pushOptionalScriptGlobal(L, "_LK");
    if (lua_istable(L, -1)) {
        const int table = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
            std::u16string text;
            // Not UTF-8: skipped, so translate gives the key back.
            if (utf8ToUtf16(tableText(L, -1), text))
                translations[tableText(L, -2)] = std::move(text);
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    clearChunkGlobal(L, "_LK");
}

void LocalizationManager::takeVariables(lua_State* L) {
    pushOptionalScriptGlobal(L, "_LKVariables");
    if (lua_istable(L, -1)) {
        const int table = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
            variableValues[tableText(L, -1)] = std::string();
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    clearChunkGlobal(L, "_LKVariables");
}

std::u16string LocalizationManager::translate(const std::string& key) {
    auto found = translations.find(key);
    if (found == translations.end())
        return utf8ToUtf16Lenient(key);
    ExpandedText expanded = expandVariables(found->second, variableValues);
    if (!expanded.problem.empty()) {
        // A value that quotes itself, or values that quote each other.
        reportDataError(loadedFileName.empty() ? std::string("the built-in texts") : loadedFileName,
                        "the text of " + key + ": " + expanded.problem + "; the rest is left as written");
    }
    return std::move(expanded.text);
}

std::u16string LocalizationManager::translate(const std::u16string& key) {
    const std::string utf8Key = utf16ToUtf8(key);
    // A text that is no key comes back unit for unit: a lone surrogate
    // would not survive the way through UTF-8.
    if (translations.find(utf8Key) == translations.end()) return key;
    return translate(utf8Key);
}

// ---- Lua class ---------------------------------------------------------------

namespace {

int luaCurrentLanguage(lua_State* L) {
    luaPushString(L, Manager<LocalizationManager>::getInstance()->currentLanguageCode());
    return 1;
}

int luaSetCurrentLanguage(lua_State* L) {
    const int language = luaL_checkoption(L, 1, nullptr, LocalizationManager::languageCodes);
    lua_settop(L, 0);
    Manager<LocalizationManager>::getInstance()->setCurrentLanguage(language);
    return 0;
}

int luaTranslate(lua_State* L) {
    const std::string key = luaL_checkstring(L, 1);
    lua_settop(L, 0);
    luaPushString(L, utf16ToUtf8(Manager<LocalizationManager>::getInstance()->translate(key)));
    return 1;
}

// Loc.name = value sets the variable name; the table itself stays empty.
int luaLocNewIndex(lua_State* L) {
    const std::string name = luaToString(L, 2);
    const std::string value = luaToString(L, 3);
    Manager<LocalizationManager>::getInstance()->variables()[name] = value;
    lua_settop(L, 0);
    return 0;
}

}  // namespace

void LocalizationManager::registerLuaClass() {
    lua_State* L = mainLuaState();
    {
        LuaClassRegistrar registrar(L, luaTypeName<LocalizationManager>(), "LocalizationManager");
        registrar.method<&luaCurrentLanguage>("currentLanguage");
        registrar.method<&luaSetCurrentLanguage>("setCurrentLanguage");
        registrar.method<&luaTranslate>("translate");
        registrar.publish();
    }
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -2);
    lua_pushstring(L, "__newindex");
    lua_pushcfunction(L, &luaGuarded<&luaLocNewIndex>);
    lua_rawset(L, -3);
    setEngineGlobal(L, "Loc");
}

}  // namespace qv::core
