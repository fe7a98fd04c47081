#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Files/ConfinedFiles.h"
#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LocalizationText.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"

namespace qv::core {

// The text of the current language: key -> UTF-16 text, filled by running Lua
// localisation files (tables _LK and _LKVariables), plus the variables that
// texts quote. It knows ten languages and derives any data file's name for
// the current one. The two tables are looked up in a protected call, and a
// metatable of the globals that refuses one (a "strict globals" helper) counts
// as the file not defining it; they are cleared without the globals'
// metamethods.
class LocalizationManager : public Manager<LocalizationManager> {
public:
    struct Language {
        std::string name;
        std::string code;
        std::string suffix;
    };

    // Reads config.language (default "UK"); an unknown code keeps English
    // (UK). Then runs the current language's built-in chunk.
    LocalizationManager();

    // "Quivrance" -> "Localization Entries": 10 plus the number of texts.
    void notify(Statistics& statistics) override;
    // Drops the texts and the language table.
    bool release() override;

    // Runs the localisation file at path (nothing for an empty name) and
    // remembers its name for later language switches, even when it cannot
    // be read. A file that cannot be opened throws LocalizationFileError,
    // Lua errors std::runtime_error with Lua's message; texts stored before
    // either stay.
    void loadFile(const std::string& fileName);
    // fileName for the current language: Texts.lua -> Texts_FR.lua in French.
    std::string localizedFileName(const std::string& fileName) const;
    // The text of a key (UTF-8), its variables filled in; the key itself
    // when no text has it.
    std::u16string translate(const std::string& key);
    std::u16string translate(const std::u16string& key);
    // Nothing while no file was loaded. Otherwise loads the loaded file's
    // version for that language, then the language's built-in chunk. An
    // unknown number, or a file that cannot be read, throws and changes nothing.
    // A file being loaded (a language file switching to its own language,
    // or two switching to each other) is not loaded again: the switch throws,
    // and the file that called it fails with LocalizationLoopError, a
    // switch that fails so leaving the language as it was.
    void setCurrentLanguage(int language);

    int currentLanguage() const { return current; }
    // The current language's code ("UK"); empty after release.
    std::string currentLanguageCode() const;
    const std::string& fileName() const { return loadedFileName; }
    const std::unordered_map<int, Language>& languages() const { return languageTable; }
    std::size_t translationCount() const { return translations.size(); }
    LocalizationVariables& variables() { return variableValues; }

    // Runs Lua localisation source (with or without a UTF-8 signature) and
    // takes its _LK texts and _LKVariables names; the chunk is named by the
    // current file name. It runs in a coroutine of its own, so that the loop
    // guard stopping it leaves the main state's scripts running; a chunk
    // that fails leaves neither table behind. The memory running out while
    // the source of a file (its path `file`; none for the built-in texts) is
    // parsed, or its texts taken, is said as that file, LocalizationFileError
    // as for a file that cannot be read.
    void runChunk(const std::string& source, const std::string& file = std::string());

    // The class table `LocalizationManager` (currentLanguage,
    // setCurrentLanguage, translate) and the global `Loc`, whose assignments
    // set variables, in the current layer of globals of the main Lua state.
    static void registerLuaClass();

    // The language codes in language-number order (null-terminated), the
    // options of LocalizationManager.setCurrentLanguage.
    static const char* const languageCodes[];

private:
    std::vector<std::string> knownSuffixes() const;
    // The bytes of a language file, read once where its name leads (see
    // LocalizationManager.cpp); LocalizationFileError when it cannot be read.
    std::string readFile(const std::string& path);
    // Runs a file's source with the file counted as loading meanwhile.
    void runFile(const std::string& fileName, const std::string& source);
    void takeTexts(lua_State* L);
    void takeVariables(lua_State* L);

    std::unordered_map<std::string, std::u16string> translations;
    LocalizationVariables variableValues;
    std::unordered_map<int, Language> languageTable;
    int current = 1;
    std::string loadedFileName;
    // The files whose chunks are running, outermost first. Each runs in a
    // coroutine of its own, where Lua's count of nested C calls starts again:
    // a file switching back to itself would recurse until the C stack ends.
    std::vector<std::string> filesLoading;
    // The refusal of a switch to a file being loaded, as raised in the file
    // that asked for it; empty when there was none.
    std::string loopRefusal;
    // The folder the language files were last read from, held to it.
    std::unique_ptr<qv::platform::ConfinedFolder> filesFolder;
    std::string filesFolderPath;
};

}  // namespace qv::core

QV_LUA_TYPENAME(qv::core::LocalizationManager, "class qv::core::LocalizationManager")
