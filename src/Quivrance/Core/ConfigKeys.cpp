#include "Quivrance/Core/ConfigKeys.h"

#include <algorithm>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::core {

const std::vector<std::string>& engineConfigKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list{
            "AnamorphoseMode",
            "ConsoleAspectRatio",
            "GMV_maxCurvePixelError",
            "IDEConnectionAddress",
            "IDEConnectionPort",
            "_winId",
            "archiveType",
            "archive_path",
            "archive_relative",
            "archive_type",
            "backgroundColour",
            "bullet_defaultMaxCollisionAlgorithmPoolSize",
            "bullet_defaultMaxPersistentManifoldPoolSize",
            "bullet_defaultStackAllocatorSize",
            "bullet_gravity",
            "bullet_maxProxies",
            "bullet_worldAabbMax",
            "bullet_worldAabbMin",
            "createGroupOnLoading",
            "criticalFPS",
            "dataManagerReplyTimeout",
            "disableKeyboard",
            "disableMouse",
            "expectedFPS",
            "frameCatchUpCount",
            "gcSteps",
            "imagePath",
            "language",
            "ldb_profileFilePath",
            "log_bindings",
            "log_config",
            "nbAllowedControllers",
            "nbAllowedPS3Controllers",
            "ogre_bindings",
            "ogre_logginglevel",
            "ogre_rendersystem_options",
            "ogre_scenetype",
            "packedQuivrenceResources",
            "playIntro",
            "recordFilesOpened",
            "saveFile_path",
            "saveFile_relative",
            "saveSlotNumber",
            "shadowFarDistance",
            "shadowIntensisty",
            "shadowSize",
            "shadows",
            "startInPause",
            "tickFrequency",
            "useMainStructure",
            "userDirectory",
            "videoPath",
            "wiimoteChip",
            "window_fsaa",
            "window_fullscreen",
            "window_height",
            "window_width",
        };
        std::sort(list.begin(), list.end());
        return list;
    }();
    return keys;
}

bool isEngineConfigKey(const std::string& key) {
    const std::vector<std::string>& keys = engineConfigKeys();
    return std::binary_search(keys.begin(), keys.end(), key);
}

void reportUnknownConfigKeys(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "config");
    if (!lua_istable(L, -1)) {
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
