#include "Quivrance/Core/ConfigKeys.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Quivrance/Core/EditorLinkSocket.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"

namespace qv::core {

namespace {

ConfigKey describedKey(const char* name, ConfigKind kind) {
    ConfigKey key;
    key.name = name;
    key.kind = kind;
    return key;
}

ConfigKey withRange(ConfigKey key, double low, double high) {
    key.ranged = true;
    key.low = low;
    key.high = high;
    return key;
}

ConfigKey switchKey(const char* name, bool defaultValue) {
    ConfigKey key = describedKey(name, ConfigKind::Switch);
    key.switchDefault = defaultValue;
    return key;
}

ConfigKey numericKey(const char* name, ConfigKind kind, double defaultValue) {
    ConfigKey key = describedKey(name, kind);
    key.numberDefault = defaultValue;
    return key;
}

// A whole number held to int's range (a count the use bounds itself).
ConfigKey wholeNumberKey(const char* name, int defaultValue) {
    return numericKey(name, ConfigKind::WholeNumber, defaultValue);
}

ConfigKey wholeNumberKey(const char* name, int defaultValue, int low, int high) {
    return withRange(wholeNumberKey(name, defaultValue), low, high);
}

ConfigKey numberKey(const char* name, double defaultValue) { return numericKey(name, ConfigKind::Number, defaultValue); }

ConfigKey numberKey(const char* name, double defaultValue, double low, double high) {
    return withRange(numberKey(name, defaultValue), low, high);
}

ConfigKey textKey(const char* name, const char* defaultValue) {
    ConfigKey key = describedKey(name, ConfigKind::Text);
    key.textDefault = defaultValue;
    return key;
}

ConfigKey checkedTextKey(const char* name, const char* defaultValue, bool (*accepts)(const std::string&),
                         const char* rule) {
    ConfigKey key = textKey(name, defaultValue);
    key.acceptsText = accepts;
    key.textRule = rule;
    return key;
}

bool isEditorLinkAddress(const std::string& text) {
    return editorLinkAddressForm(text) != EditorLinkAddressForm::Refused;
}

ConfigKey optionKey(const char* name, std::vector<std::string> options, const char* defaultValue) {
    ConfigKey key = describedKey(name, ConfigKind::Option);
    key.options = std::move(options);
    key.textDefault = defaultValue;
    return key;
}

ConfigKey vectorKey(const char* name, std::array<float, 3> defaultValue, double bound, const char* above = "") {
    ConfigKey key = withRange(describedKey(name, ConfigKind::Vector), -bound, bound);
    key.vectorDefault = defaultValue;
    key.above = above;
    return key;
}

// The largest texture side and window side OpenGL drivers commonly make.
constexpr int kMaxTextureSide = 16384;
// Bullet allocates its contact and algorithm pools whole at start.
constexpr int kMaxBulletPoolSize = 1 << 20;
// Gravity as a script may set it (setGravity); the world's corners as far
// as a node may be placed.
constexpr double kMaxGravity = kPhysicsRate.highest;
constexpr double kMaxWorldCorner = kCoordinate.highest;

std::vector<ConfigKey> describedKeys() {
    return {
        // The window and the cameras.
        wholeNumberKey("window_width", 800, 1, kMaxTextureSide),
        wholeNumberKey("window_height", 600, 1, kMaxTextureSide),
        switchKey("window_fullscreen", false),
        wholeNumberKey("window_fsaa", 0, 0, 16),
        wholeNumberKey("_winId", 0),
        textKey("userDirectory", "."),
        optionKey("AnamorphoseMode", {"TBC", "LRE"}, "LRE"),
        // Its default is the window's own ratio, which the reader is given.
        numberKey("ConsoleAspectRatio", 1.0, 1e-6, 1e6),
        // 0xRRGGBBAA, past the largest int for a red byte of 0x80 and more.
        numberKey("backgroundColour", 0x004050A0),
        // OGRE, shadows and logging.
        optionKey("ogre_scenetype",
                  {"ST_GENERIC", "ST_EXTERIOR_CLOSE", "ST_EXTERIOR_FAR", "ST_EXTERIOR_REAL_FAR", "ST_INTERIOR"},
                  "ST_GENERIC"),
        optionKey("ogre_logginglevel", {"LL_LOW", "LL_NORMAL", "LL_BOREME"}, "LL_LOW"),
        switchKey("ogre_bindings", true),
        switchKey("ogre_rendersystem_options", false),
        switchKey("shadows", false),
        // A shadow texture's side; OGRE squares the far distance (a float);
        // the intensity is a colour's share.
        numberKey("shadowSize", 512, 1, kMaxTextureSide),
        numberKey("shadowFarDistance", 10000, 0, 1e18),
        numberKey("shadowIntensisty", 0.5, 0, 1),
        // The movie renderer clamps it to what its tessellator can use.
        numberKey("GMV_maxCurvePixelError", 1.0),
        switchKey("log_bindings", false),
        switchKey("log_config", false),
        // The game's data.
        optionKey("archive_type", {"FileSystemWithXMLFat", "DataManager", "BinarizedArchive"},
                  "FileSystemWithXMLFat"),
        textKey("archive_path", "index.xml"),
        switchKey("archive_relative", true),
        switchKey("packedQuivrenceResources", false),
        switchKey("createGroupOnLoading", false),
        textKey("archiveType", "Zip"),
        switchKey("recordFilesOpened", false),
        numberKey("dataManagerReplyTimeout", 60, 0, 86400),
        textKey("language", "UK"),
        // Start and frame pacing: frame lengths are the inverses of these.
        switchKey("playIntro", false),
        textKey("videoPath", "_Pc/Datas/Videos"),
        textKey("imagePath", "_Pc/Datas/Textures"),
        switchKey("useMainStructure", false),
        switchKey("startInPause", false),
        wholeNumberKey("tickFrequency", 30, 1, 10000),
        wholeNumberKey("expectedFPS", 85, 1, 10000),
        wholeNumberKey("criticalFPS", 80, 1, 10000),
        wholeNumberKey("gcSteps", 10),
        wholeNumberKey("frameCatchUpCount", 2),
        textKey("ldb_profileFilePath", "quivrance_profile.dot"),
        // Input, saves and the editor link.
        switchKey("disableKeyboard", false),
        switchKey("disableMouse", true),
        wholeNumberKey("nbAllowedControllers", 0),
        wholeNumberKey("nbAllowedPS3Controllers", 0),
        optionKey("wiimoteChip", {"Microsoft", "Widcomm"}, "Widcomm"),
        // A save slot is a file of its own.
        wholeNumberKey("saveSlotNumber", 1, 0, 10000),
        textKey("saveFile_path", ""),
        switchKey("saveFile_relative", true),
        // The link listens on this port and the next.
        wholeNumberKey("IDEConnectionPort", 27017, 1, 65534),
        // Whoever reaches the link can send the game scripts to run: every
        // address is asked for in its plain form only.
        checkedTextKey("IDEConnectionAddress", defaultEditorLinkAddress, &isEditorLinkAddress,
                       editorLinkAddressRule),
        // The physics world. The broadphase divides by the world box's size
        // on each axis, and counts its handles' edges in 16 bits.
        vectorKey("bullet_gravity", {0, -10, 0}, kMaxGravity),
        vectorKey("bullet_worldAabbMin", {-10000, -10000, -10000}, kMaxWorldCorner),
        vectorKey("bullet_worldAabbMax", {10000, 10000, 10000}, kMaxWorldCorner, "bullet_worldAabbMin"),
        wholeNumberKey("bullet_maxProxies", 1024, 1, 32766),
        wholeNumberKey("bullet_defaultMaxPersistentManifoldPoolSize", 4096, 1, kMaxBulletPoolSize),
        wholeNumberKey("bullet_defaultMaxCollisionAlgorithmPoolSize", 4096, 1, kMaxBulletPoolSize),
        wholeNumberKey("bullet_defaultStackAllocatorSize", 1048576),
    };
}

bool keyNameBefore(const ConfigKey& key, const std::string& name) { return key.name < name; }

}  // namespace

const std::vector<ConfigKey>& engineConfigKeys() {
    static const std::vector<ConfigKey> keys = [] {
        std::vector<ConfigKey> list = describedKeys();
        std::sort(list.begin(), list.end(), [](const ConfigKey& a, const ConfigKey& b) { return a.name < b.name; });
        return list;
    }();
    return keys;
}

bool isEngineConfigKey(const std::string& key) {
    const std::vector<ConfigKey>& keys = engineConfigKeys();
    const auto found = std::lower_bound(keys.begin(), keys.end(), key, keyNameBefore);
    return found != keys.end() && found->name == key;
}

const ConfigKey& engineConfigKey(const std::string& key) {
    const std::vector<ConfigKey>& keys = engineConfigKeys();
    const auto found = std::lower_bound(keys.begin(), keys.end(), key, keyNameBefore);
    if (found == keys.end() || found->name != key)
        throw std::logic_error("config." + key + " is read but not described in the list of keys");
    return *found;
}

void reportIgnoredConfig(lua_State* L) {
    pushRequiredScriptGlobal(L, "config");
    if (!lua_istable(L, -1)) {
        reportOnce("config is " + shownConfigValue(L, -1) + ": it must be a table (every key takes its default)");
        lua_pop(L, 1);
        return;
    }
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // The key is read without lua_tostring, which would change a number
        // key in place and break the walk.
        if (lua_type(L, -2) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -2, &length);
            const std::string key(text, length);
            if (!isEngineConfigKey(key))
                reportOnce("config." + key + " is not a key the engine reads; it has no effect");
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace qv::core
