/*
 * Brings up one shared test engine and gives tests small helpers around it. ensureEngine starts
 * headless OGRE with particles, the archive factories, the Lua host with an empty global `config`,
 * and the resource module, then registers the recording resource types. Their callbacks append
 * "<op> <identifier>" to the shared operation log and count links per identifier, and recGet hands
 * out one stored object per linked identifier. All state lives in function-local statics, so it
 * exists on first use and persists across tests. The file helpers make temporary folders that are
 * removed at program exit, and read or write files byte for byte.
 */
#include "ResourceTestEnvironment.h"
#include "tests/support/LuaChunkResult.h"

#include "tests/support/HeadlessOgre.h"
#include "tests/support/OgreTestLog.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <iterator>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "Quivrance/Resource/ZipArchive.h"

namespace qvtest {

namespace {
// A counted stand-in resource, so packages can hold what they link.
class RecordedResource : public qv::core::ReferenceCounted<RecordedResource> {};

// Holds one handle per identifier ever linked; unlink never erases from it, so recGet returns the
// same object before and after an unlink.
std::map<std::string, qv::core::Handle<RecordedResource>>& liveResources() {
    static std::map<std::string, qv::core::Handle<RecordedResource>> table;
    return table;
}

void note(const char* operation, const std::string& identifier) {
    operationLog().push_back(std::string(operation) + " " + identifier);
}

// rfind with position 0 tests for a prefix. The throw comes before any logging, so a failed link
// leaves neither a "link" line nor a count.
void recLink(std::string id) {
    // An identifier named "broken..." fails to link, as a visual whose mesh
    // is missing does.
    if (id.rfind("broken", 0) == 0) throw std::runtime_error("Cannot locate resource " + id + ".mesh");
    note("link", id);
    // Counts repeated links, so linking "a" twice gives 2, while recUnlink erases the whole entry
    // whatever the count.
    recordingLinked()[id]++;
    // The object is created only on the first link, so later links of the same identifier keep the
    // object that earlier gets returned.
    if (!liveResources().count(id)) liveResources()[id] = qv::core::Handle<RecordedResource>(new RecordedResource());
}
void recOnLink(std::string id) { note("onLink", id); }
void recOnUnlink(std::string id) { note("onUnlink", id); }
void recUnlink(std::string id) {
    note("unlink", id);
    recordingLinked().erase(id);
}
void recUnlinkAll() { operationLog().push_back("unlinkAll"); }
// The map is ordered, so identifiers come back sorted.
std::vector<std::string> recLinked() {
    std::vector<std::string> ids;
    for (const auto& entry : recordingLinked()) ids.push_back(entry.first);
    return ids;
}
// An identifier that was never linked gives an empty handle.
qv::core::Handle<qv::core::AbstractReferenceCounted> recGet(std::string id) {
    auto found = liveResources().find(id);
    if (found == liveResources().end()) return qv::core::Handle<qv::core::AbstractReferenceCounted>();
    return found->second;
}
}  // namespace

void ensureEngine() {
    static bool ready = false;
    if (ready) return;
    // The flag is set before the steps below run, so the engine is brought up at most once per
    // program.
    ready = true;
    // The demo's material and particle scripts parse.
    HeadlessOgreParts parts;
    parts.particles = true;
    startHeadlessOgre("resourceTests", parts);
    qv::resource::installArchiveFactories();
    qv::core::LuaManager::getInstance();
    runLua("config = {}");
    // `config` already exists as an empty table when the resource module initializes.
    qv::resource::initialize();
    registerRecordingTypes();
}

lua_State* lua() { return qv::core::LuaManager::getInstance()->getMainState(); }

std::string luaError(const std::string& code) { return luaChunkError(lua(), code); }

// ASSERT_EQ returns only from this function, not from the calling test. The failure message
// carries the code that failed.
void runLua(const std::string& code) {
    std::string error = luaError(code);
    ASSERT_EQ(error, "") << code;
}

void setConfig(const std::string& key, const std::string& luaValue) {
    // The value is spliced in as a raw Lua expression, so a string needs its own quotes, as in
    // setConfig("mode", "'packed'"). The key is wrapped in single quotes here.
    runLua("rawset(config, '" + key + "', " + luaValue + ")");
}

void clearConfig() {
    // Lua allows assigning nil to fields that already exist during a pairs traversal, so the table
    // can be emptied in place.
    runLua("for k in pairs(config) do config[k] = nil end");
    qv::resource::FileSystemWithXMLFATArchive::forgetPackedModeOfOpen();
}

namespace {
// Removes the test's folders when the program ends.
struct TempFolders {
    ~TempFolders() {
        // The error_code overload keeps a failing removal from throwing out of a destructor at
        // exit.
        std::error_code ignored;
        for (const std::string& folder : made) std::filesystem::remove_all(folder, ignored);
    }
    std::vector<std::string> made;
};
}  // namespace

std::string makeTempFolder() {
    static TempFolders folders;
    // Uses TMPDIR when it is set, else /tmp. mkdtemp replaces the trailing XXXXXX in the buffer
    // itself.
    std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                          "/qvresXXXXXX";
    char* made = mkdtemp(&pattern[0]);
    // On failure the empty string is returned and nothing is recorded for removal.
    if (!made) return std::string();
    folders.made.push_back(made);
    return made;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), std::streamsize(text.size()));
}

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing file gives the empty string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string>& operationLog() {
    static std::vector<std::string> log;
    return log;
}

std::map<std::string, int>& recordingLinked() {
    static std::map<std::string, int> linked;
    return linked;
}

void registerRecordingTypes() {
    qv::resource::ResourceType type;
    type.link = &recLink;
    type.onLink = &recOnLink;
    type.onUnlink = &recOnUnlink;
    type.unlink = &recUnlink;
    type.unlinkAll = &recUnlinkAll;
    type.linkedIdentifiers = &recLinked;
    type.get = &recGet;
    type.id = 3;
    qv::resource::Resource::registerType(type, "Visual");
    // One struct is reused for all three types. Visual (3) and Decor (8) share every callback. The
    // pointers are nulled only after those two registrations, so only ParticleEmitter (15) lacks
    // get, linkedIdentifiers and unlinkAll.
    type.id = 8;
    qv::resource::Resource::registerType(type, "Decor");
    type.id = 15;
    type.get = nullptr;
    type.linkedIdentifiers = nullptr;
    type.unlinkAll = nullptr;
    qv::resource::Resource::registerType(type, "ParticleEmitter");
}

std::vector<std::string> takeOgreLog() { return takeOgreLogLines(); }

}  // namespace qvtest
