#include "Quivrance/Core/LuaTextChunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Platform/Files/DataSizeBounds.h"
#include "Platform/Files/FileKinds.h"

namespace qv::core {

namespace {

bool isPrecompiled(const char* text, std::size_t size) { return size > 0 && text[0] == LUA_SIGNATURE[0]; }

// The name Lua gives a chunk in messages ("[string \"...\"]", "file.lua").
std::string shownName(const char* chunkName) {
    char shown[LUA_IDSIZE];
    const char* name = chunkName ? chunkName : "?";
    if (*name == '=' || *name == '@') {
        std::snprintf(shown, sizeof shown, "%s", name + 1);
    } else {
        std::snprintf(shown, sizeof shown, "[string \"%.*s\"]", static_cast<int>(sizeof shown) - 15, name);
        if (char* newline = std::strchr(shown, '\n')) std::strcpy(newline, "...\"]");
    }
    return shown;
}

// A loader's failure, as loadstring gives it: nil and the message.
int failedLoad(lua_State* L) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int textLoadString(lua_State* L) {
    std::size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const char* name = luaL_optstring(L, 2, text);
    return luaLoadTextBuffer(L, text, size, name) == 0 ? 1 : failedLoad(L);
}

// load(function [, name]): the pieces are gathered first, so the check sees
// the chunk's first byte whatever the pieces' sizes.
int textLoad(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    lua_settop(L, 2);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
        if (lua_objlen(L, -1) == 0) {
            lua_pop(L, 1);
            break;
        }
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    return luaLoadTextBuffer(L, text, size, name) == 0 ? 1 : failedLoad(L);
}

// Opened without waiting and judged by what it is: a FIFO or a device in a
// script's place (dofile, loadfile, require) held the game at its open or
// its read for ever. A descriptor of the file, or -1 with why on the stack.
int openScriptFile(lua_State* L, const char* fileName) {
    const int descriptor = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        lua_pushfstring(L, "cannot open %s", fileName);
        return -1;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        const std::string why = "cannot open " + std::string(fileName) + ": it is " +
                                qv::platform::fileKindText(info.st_mode) + ", not a file";
        ::close(descriptor);
        lua_pushstring(L, why.c_str());
        return -1;
    }
    // Judged by its size before any of it is read.
    if (const std::string past = qv::platform::sizePastBoundText(std::uint64_t(info.st_size),
                                                                 qv::platform::DataKind::LuaScript);
        !past.empty()) {
        ::close(descriptor);
        lua_pushstring(L, ("cannot read " + std::string(fileName) + ": " + past).c_str());
        return -1;
    }
    return descriptor;
}

// Reads the file (standard input for nil) whole; false with a message on
// the stack when it cannot. Memory running out for its bytes is said as the
// file, as the game's other readers say it: std::bad_alloc must not leave
// this function, as Lua's C++ build takes any exception it did not throw
// for an error with no message.
bool readWholeFile(lua_State* L, const char* fileName, std::string& text) {
    const int descriptor = fileName ? openScriptFile(L, fileName) : -1;
    if (fileName && descriptor < 0) return false;
    std::FILE* file = fileName ? ::fdopen(descriptor, "rb") : stdin;
    if (!file) {
        ::close(descriptor);
        lua_pushfstring(L, "cannot open %s", fileName);
        return false;
    }
    struct stat info {};
    const std::uint64_t size =
        fileName && ::fstat(::fileno(file), &info) == 0 && info.st_size > 0 ? std::uint64_t(info.st_size) : 0;
    char piece[8192];
    std::size_t got = 0;
    try {
        // Held in a block of the file's size, not one doubled past it.
        text.reserve(std::size_t(size));
        while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) text.append(piece, got);
    } catch (const std::bad_alloc&) {
        if (fileName) std::fclose(file);
        std::string().swap(text);
        lua_pushstring(L, qv::platform::ranOutReading(fileName ? fileName : "stdin", size).what());
        return false;
    }
    const bool failed = std::ferror(file) != 0;
    if (fileName) std::fclose(file);
    if (failed) {
        lua_pushfstring(L, "cannot read %s", fileName ? fileName : "stdin");
        return false;
    }
    return true;
}

// luaL_loadfile for text: a first line starting with '#' (a Unix script's
// interpreter line) is skipped, its line ending kept so line numbers hold.
int loadTextFile(lua_State* L, const char* fileName) {
    std::string text;
    if (!readWholeFile(L, fileName, text)) return LUA_ERRFILE;
    if (!text.empty() && text[0] == '#') text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n'));
    const std::string chunkName = fileName ? std::string("@") + fileName : std::string("=stdin");
    // Memory running out in the parse is said as the file, as it is for the
    // start script: an error the script can catch, not Lua's bare "not
    // enough memory".
    try {
        return luaLoadTextOf(L, text.data(), text.size(), chunkName.c_str(), fileName ? fileName : "stdin");
    } catch (const qv::platform::DataFileRefused& refused) {
        std::string().swap(text);
        lua_pushstring(L, refused.what());
        return LUA_ERRMEM;
    }
}

int textLoadFile(lua_State* L) {
    const char* fileName = luaL_optstring(L, 1, nullptr);
    return loadTextFile(L, fileName) == 0 ? 1 : failedLoad(L);
}

int textDoFile(lua_State* L) {
    const char* fileName = luaL_optstring(L, 1, nullptr);
    const int base = lua_gettop(L);
    if (loadTextFile(L, fileName) != 0) lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

// require's searcher of Lua files along package.path, loading text only.
int textFileSearcher(lua_State* L) {
    const char* moduleName = luaL_checkstring(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const char* path = lua_tostring(L, -1);
    if (!path) return luaL_error(L, LUA_QL("package.path") " must be a string");
    const std::string name = luaL_gsub(L, moduleName, ".", LUA_DIRSEP);
    std::string tried;
    std::string templates = path;
    std::size_t start = 0;
    while (start <= templates.size()) {
        std::size_t end = templates.find(LUA_PATHSEP[0], start);
        if (end == std::string::npos) end = templates.size();
        std::string candidate = templates.substr(start, end - start);
        start = end + 1;
        if (candidate.empty()) continue;
        for (std::size_t at = 0; (at = candidate.find(LUA_PATH_MARK[0], at)) != std::string::npos; at += name.size())
            candidate.replace(at, 1, name);
        // Found when it can be opened, as Lua's own searcher finds it; then
        // loaded, which refuses what is no file.
        const int probe = ::open(candidate.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (probe >= 0) {
            ::close(probe);
            if (loadTextFile(L, candidate.c_str()) != 0)
                return luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", moduleName,
                                  candidate.c_str(), lua_tostring(L, -1));
            return 1;
        }
        tried += "\n\tno file '" + candidate + "'";
    }
    lua_pushstring(L, tried.c_str());
    return 1;
}

void setGlobalFunction(lua_State* L, const char* name, lua_CFunction function) {
    lua_pushcfunction(L, function);
    lua_setglobal(L, name);
}

}  // namespace

int luaLoadTextBuffer(lua_State* L, const char* text, std::size_t size, const char* chunkName) {
    if (isPrecompiled(text, size)) {
        lua_pushfstring(L, "%s: precompiled chunks are refused: scripts must be Lua text",
                        shownName(chunkName).c_str());
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, text, size, chunkName);
}

int luaLoadTextOf(lua_State* L, const char* text, std::size_t size, const char* chunkName, const std::string& shown) {
    const int loaded = luaLoadTextBuffer(L, text, size, chunkName);
    if (loaded == LUA_ERRMEM) {
        lua_pop(L, 1);
        throw qv::platform::ranOutParsing(shown, size, "Lua");
    }
    return loaded;
}

void refuseBinaryChunks(lua_State* L) {
    setGlobalFunction(L, "loadstring", &textLoadString);
    setGlobalFunction(L, "load", &textLoad);
    setGlobalFunction(L, "loadfile", &textLoadFile);
    setGlobalFunction(L, "dofile", &textDoFile);
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, &textFileSearcher);
            lua_rawseti(L, -2, 2);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace qv::core
