/*
 * Holds the built-in localisation chunk of each language, one Lua source each, and hands them out
 * by language number. The char literals are used byte for byte as UTF-8. The char16_t literals go
 * through utf16ToUtf8, which runs once, when the table of ten strings is built on the first call.
 * Numbers 1 and 2 both get the English chunk.
 */
#include "Quivrance/Core/LocalizationChunks.h"

#include <array>

#include "Quivrance/Core/Utf16.h"

namespace qv::core {

namespace {

// Latin-script chunks, stored as 8-bit (UTF-8) text.
const char* const frenchChunk =
    "_LK = {\n"
    "  [\"File Name\"] = \"Loc_FR.lua\",\n"
    "  [\"Last Modification\"] = \"2026-12-12\",\n"
    "  [\"TXT_SND_ERR\"] = \"Aucun p\xC3\xA9riph\xC3\xA9rique audio n'a pu \xC3\xAAtre ouvert. "
    "Veuillez installer une carte son pour lancer le jeu.\",\n"
    "  [\"TXT_TITLE_036\"] = \"QvLauncher\",\n"
    "}\n"
    "_LKVariables = {}\n";

// Serves language numbers 1 and 2 alike: the table below lists it twice.
const char* const englishChunk =
    "_LK = {\n"
    "  [\"File Name\"] = \"Loc_UK.lua\",\n"
    "  [\"Last Modification\"] = \"2026-12-12\",\n"
    "  [\"TXT_SND_ERR\"] = \"The program can't detect any sound card on your computer. "
    "Please install a sound card to launch the game.\",\n"
    "  [\"TXT_TITLE_036\"] = \"QvLauncher\",\n"
    "}\n"
    "_LKVariables = {}\n";

// The literal is split after \xB6 because a hex escape takes every hex digit that follows it;
// written as one literal, the escape would also swallow the "ff" of "ffnet".
const char* const germanChunk =
    "_LK = {\n"
    "  [\"File Name\"] = \"Loc_GER.lua\",\n"
    "  [\"Last Modification\"] = \"2026-12-12\",\n"
    "  [\"TXT_SND_ERR\"] = \"Es konnte kein Audioger\xC3\xA4t ge\xC3\xB6" "ffnet werden. "
    "Bitte installieren Sie eine Soundkarte, um das Spiel zu starten.\",\n"
    "  [\"TXT_TITLE_036\"] = \"QvLauncher\",\n"
    "}\n"
    "_LKVariables = {}\n";

const char* const italianChunk =
    "_LK = {\n"
    "  [\"File Name\"] = \"Loc_IT.lua\",\n"
    "  [\"Last Modification\"] = \"2026-12-12\",\n"
    "  [\"TXT_SND_ERR\"] = \"Impossibile aprire un dispositivo audio. "
    "Installare una scheda audio per avviare il gioco.\",\n"
    "  [\"TXT_TITLE_036\"] = \"QvLauncher\",\n"
    "}\n"
    "_LKVariables = {}\n";

// Every chunk sets the same four keys of _LK and an empty _LKVariables, so running any of them
// gives a value for the same keys.
const char* const spanishChunk =
    "_LK = {\n"
    "  [\"File Name\"] = \"Loc_SP.lua\",\n"
    "  [\"Last Modification\"] = \"2026-12-12\",\n"
    "  [\"TXT_SND_ERR\"] = \"No se ha podido abrir ning\xC3\xBAn dispositivo de sonido. "
    "Instale una tarjeta de sonido para iniciar el juego.\",\n"
    "  [\"TXT_TITLE_036\"] = \"QvLauncher\",\n"
    "}\n"
    "_LKVariables = {}\n";

const char* const dutchChunk =
    "_LK = {\n"
    "  [\"File Name\"] = \"Loc_NL.lua\",\n"
    "  [\"Last Modification\"] = \"2026-12-12\",\n"
    "  [\"TXT_SND_ERR\"] = \"Er kon geen geluidsapparaat worden geopend. "
    "Installeer een geluidskaart om het spel te starten.\",\n"
    "  [\"TXT_TITLE_036\"] = \"QvLauncher\",\n"
    "}\n"
    "_LKVariables = {}\n";

// Cyrillic and Central European chunks, stored as UTF-16 and turned into
// UTF-8 once, on first use.
const char16_t* const russianChunk =
    u"_LK = {\n"
    u"  [\"File Name\"] = \"Loc_RU.lua\",\n"
    u"  [\"Last Modification\"] = \"2026-12-12\",\n"
    u"  [\"TXT_SND_ERR\"] = \"\u041D\u0435 \u0443\u0434\u0430\u043B\u043E\u0441\u044C "
    u"\u043E\u0442\u043A\u0440\u044B\u0442\u044C \u0437\u0432\u0443\u043A\u043E\u0432\u043E\u0435 "
    u"\u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u043E. "
    u"\u0423\u0441\u0442\u0430\u043D\u043E\u0432\u0438\u0442\u0435 \u0437\u0432\u0443\u043A\u043E\u0432\u0443\u044E \u043A\u0430\u0440\u0442\u0443, \u0447\u0442\u043E\u0431\u044B \u0437\u0430\u043F\u0443\u0441\u0442\u0438\u0442\u044C \u0438\u0433\u0440\u0443.\",\n"
    u"  [\"TXT_TITLE_036\"] = \"QvLauncher\",\n"
    u"}\n"
    u"_LKVariables = {}\n";

const char16_t* const polishChunk =
    u"_LK = {\n"
    u"  [\"File Name\"] = \"Loc_PL.lua\",\n"
    u"  [\"Last Modification\"] = \"2026-12-12\",\n"
    u"  [\"TXT_SND_ERR\"] = \"Nie mo\u017Cna otworzy\u0107 urz\u0105dzenia d\u017Awi\u0119kowego. "
    u"Zainstaluj kart\u0119 d\u017Awi\u0119kow\u0105, aby uruchomi\u0107 gr\u0119.\",\n"
    u"  [\"TXT_TITLE_036\"] = \"QvLauncher\",\n"
    u"}\n"
    u"_LKVariables = {}\n";

const char16_t* const czechChunk =
    u"_LK = {\n"
    u"  [\"File Name\"] = \"Loc_CS.lua\",\n"
    u"  [\"Last Modification\"] = \"2026-12-12\",\n"
    u"  [\"TXT_SND_ERR\"] = \"Nepoda\u0159ilo se otev\u0159\u00EDt \u017E\u00E1dn\u00E9 zvukov\u00E9 "
    u"za\u0159\u00EDzen\u00ED. "
    u"Nainstalujte zvukovou kartu, abyste mohli spustit hru.\",\n"
    u"  [\"TXT_TITLE_036\"] = \"QvLauncher\",\n"
    u"}\n"
    u"_LKVariables = {}\n";

}  // namespace

// The array's order follows LocalizationManager::languageCodes (FR, UK, US, GER, IT, SP, NL, RU,
// PL, CS), so a number taken from that list indexes its own language here.
const std::string& builtInLocalizationChunk(int language) {
    // A function-local static: the three conversions run only on the first call, and the language
    // makes that initialisation thread-safe.
    static const std::array<std::string, 10> chunks = {
        frenchChunk,  englishChunk, englishChunk,  germanChunk,
        italianChunk, spanishChunk, dutchChunk,    utf16ToUtf8(russianChunk),
        utf16ToUtf8(polishChunk), utf16ToUtf8(czechChunk)};
    // Static, so the reference returned for an unknown number stays valid after the call returns.
    static const std::string none;
    // For example, -1 or 10 returns the empty text instead of reading outside the array.
    if (language < 0 || language >= static_cast<int>(chunks.size()))
        return none;
    return chunks[language];
}

}  // namespace qv::core
