/*
 * Reads a held script through Lua's debug API. A name is looked up in the chosen level's locals,
 * then in its function's upvalues, then in outer levels' locals, and last among the globals.
 * Values are shown as one text line built from their type and value. Running user code or a
 * condition first swaps the visible locals with the globals of the same names. It then loads and
 * runs the chunk protected, resets the stack to its height on entry and swaps back.
 */
#include "Quivrance/Core/DebuggerInspector.h"
#include "Quivrance/Core/LuaTextChunks.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace ldb {

namespace {

// Indexes argument 1 with argument 2, metamethods included (run protected).
int indexValue(lua_State* L) {
    // Pops argument 2 and leaves t[k] on top; any error reaches the caller's lua_pcall.
    lua_gettable(L, 1);
    return 1;
}

// tostring(argument 1) through the global, as a userdata shows itself.
int globalToString(lua_State* L) {
    // It is only called through lua_pcall, so an erroring __tostring is caught there.
    lua_getfield(L, LUA_GLOBALSINDEX, "tostring");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

std::string errorText(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    // A table or other non-string, non-number error value gives this fixed text.
    return text ? text : "(error object is not a string)";
}

std::string numberText(lua_Number number) {
    std::ostringstream stream;
    // Default stream formatting keeps six significant digits, so 3 shows "3" and 3.14159265 shows
    // "3.14159".
    stream << number;
    return stream.str();
}

// Index of the last local of level named name, or 0.
int findLocal(lua_State* L, lua_Debug& ar, const std::string& name) {
    int found = 0;
    for (int i = 1;; ++i) {
        const char* localName = lua_getlocal(L, &ar, i);
        if (!localName) break;
        lua_pop(L, 1);
        // The last match is kept because a later local of the same name, from an inner block,
        // shadows earlier ones.
        if (name == localName) found = i;
    }
    return found;
}

// Local names of a level in order.
std::vector<std::string> localNames(lua_State* L, lua_Debug& ar) {
    std::vector<std::string> names;
    for (int i = 1;; ++i) {
        const char* name = lua_getlocal(L, &ar, i);
        if (!name) break;
        lua_pop(L, 1);
        names.push_back(name);
    }
    return names;
}

// Exchanges the value on top of the stack with the global name; the old
// global is left on top in its place.
void exchangeWithGlobal(lua_State* L, const char* name) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    // The stack goes [v] to [v, g] to [g, v], and setfield pops v into the global, leaving g.
    lua_insert(L, -2);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

}  // namespace

std::string DebuggerInspector::localKind(int level) { return "LOCAL " + std::to_string(level); }

void DebuggerInspector::showMessage(const std::string& text) {
    if (transport) transport->showMessage(&text);
}

std::string DebuggerInspector::valuePart(int index) {
    // The index is made absolute because the pushes below would shift a negative one; with top 5,
    // -1 becomes 5.
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? ", true" : ", false";
    case LUA_TNUMBER:
        return ", " + numberText(lua_tonumber(L, index));
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return ", \"" + std::string(text, length) + "\"";
    }
    case LUA_TTABLE: {
        std::string part = ", {";
        lua_pushnil(L);
        // Only keys and value types are listed, such as {1 = string, "k" = table, }, never the
        // nested values.
        while (lua_next(L, index)) {
            // Keys are read without converting them, so that lua_next still finds them.
            if (lua_type(L, -2) == LUA_TNUMBER) {
                part += numberText(lua_tonumber(L, -2));
            } else if (lua_type(L, -2) == LUA_TSTRING) {
                size_t length = 0;
                const char* key = lua_tolstring(L, -2, &length);
                part += "\"" + std::string(key, length) + "\"";
            } else {
                showMessage("unexpected key type");
                // Only the value is popped; the key stays, so lua_next can continue from it.
                lua_pop(L, 1);
                continue;
            }
            part += " = ";
            part += luaL_typename(L, -1);
            part += ", ";
            lua_pop(L, 1);
        }
        return part + "}";
    }
    case LUA_TUSERDATA: {
        lua_pushcfunction(L, &globalToString);
        lua_pushvalue(L, index);
        std::string shown;
        // A result or an error takes the top slot either way, and one slot is popped below.
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            shown.assign(text, length);
        } else {
            // A failing or non-text tostring: the address, as Lua's own default shows it.
            std::ostringstream stream;
            stream << "userdata: " << lua_topointer(L, index);
            shown = stream.str();
        }
        lua_pop(L, 1);
        return ", \"" + shown + "\"";
    }
    default:
        // Nil, functions, threads and light userdata add no value part.
        return "";
    }
}

void DebuggerInspector::describeVariable(const std::string& displayName, const std::string& kind) {
    if (!displayName.empty() && displayName[0] == '(') return;  // Lua's internal locals
    // A local x holding 3 at level 0 shows "x (LOCAL 0, number, 3)".
    std::string text = displayName + " (" + kind + ", " + luaL_typename(L, -1) + valuePart(-1) + ")";
    if (transport) transport->showVariable(&text);
}

std::string DebuggerInspector::pushNamedVariable(const std::string& name, int level) {
    lua_Debug ar;
    // A level beyond the stack's end skips straight to the globals.
    if (lua_getstack(L, level, &ar)) {
        if (int index = findLocal(L, ar, name)) {
            lua_getlocal(L, &ar, index);
            return localKind(level);
        }
        lua_getinfo(L, "f", &ar);
        for (int i = 1;; ++i) {
            // On a match the function is removed from under the pushed value, so only the value
            // stays.
            const char* upvalueName = lua_getupvalue(L, -1, i);
            if (!upvalueName) break;
            if (name == upvalueName) {
                lua_remove(L, -2);  // the function
                return "CLOSURE";
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        // Outer levels are searched only for their locals, not their upvalues.
        for (int outer = level + 1; lua_getstack(L, outer, &ar); ++outer) {
            if (int index = findLocal(L, ar, name)) {
                lua_getlocal(L, &ar, index);
                return localKind(outer);
            }
        }
    }
    lua_getfield(L, LUA_GLOBALSINDEX, name.c_str());
    // A global holding nil counts as not found.
    if (!lua_isnil(L, -1)) return "GLOBAL";
    lua_pop(L, 1);
    return "";
}

bool DebuggerInspector::applyKeys(const std::vector<std::string>& path) {
    if (!lua_istable(L, -1) && lua_type(L, -1) != LUA_TUSERDATA) return true;  // keys ignored
    for (size_t k = 2; k < path.size(); ++k) {
        if (!lua_istable(L, -1) && lua_type(L, -1) != LUA_TUSERDATA) {
            lua_pop(L, 1);
            showMessage("");
            return false;
        }
        const std::string& key = path[k];
        lua_pushcfunction(L, &indexValue);
        lua_insert(L, -2);
        // Quoted keys become strings without their quotes; anything else goes through strtod, so a
        // bare word like k becomes the number 0.
        if (key.size() >= 2 && key.front() == '"' && key.back() == '"')
            lua_pushlstring(L, key.data() + 1, key.size() - 2);
        else
            lua_pushnumber(L, std::strtod(key.c_str(), nullptr));
        // The call is protected, so an __index that raises shows its message instead of unwinding
        // the script.
        if (lua_pcall(L, 2, 1, 0) != 0) {
            showMessage(errorText(L));
            lua_pop(L, 1);
            return false;
        }
    }
    return true;
}

void DebuggerInspector::printVariable(const std::vector<std::string>& path, int level) {
    // An empty word or "[]" has no name piece and gives fewer than two entries.
    if (path.size() < 2) {
        showMessage("variable not found: " + (path.empty() ? std::string() : path[0]));
        return;
    }
    int top = lua_gettop(L);
    std::string kind = pushNamedVariable(path[1], level);
    if (kind.empty()) {
        showMessage("variable not found: " + path[0]);
    } else if (applyKeys(path)) {
        describeVariable(path[0], kind);
    }
    lua_settop(L, top);
}

void DebuggerInspector::printLocals(int level) {
    lua_Debug ar;
    if (!lua_getstack(L, level, &ar)) return;
    if (transport) transport->beginLocals();
    std::vector<std::string> names = localNames(L, ar);
    std::set<std::string> shown;
    // Walking from the last local down means that, of two locals with the same name, the inner one
    // is shown.
    for (int i = static_cast<int>(names.size()); i >= 1; --i) {
        if (!shown.insert(names[i - 1]).second) continue;
        lua_getlocal(L, &ar, i);
        describeVariable(names[i - 1], localKind(level));
        lua_pop(L, 1);
    }
    if (transport) transport->endLocals();
}

void DebuggerInspector::swapLocalsWithGlobals() {
    std::set<std::string> met;
    lua_Debug ar;
    // Levels go from 0 outward and each name is swapped once, so the innermost visible binding is
    // the one tied to the global.
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        std::vector<std::string> names = localNames(L, ar);
        for (int i = static_cast<int>(names.size()); i >= 1; --i) {
            // Each global is exchanged with one variable only, so a second call exchanges the same
            // pairs and puts everything back.
            if (names[i - 1].empty() || !met.insert(names[i - 1]).second) continue;
            lua_getlocal(L, &ar, i);
            exchangeWithGlobal(L, names[i - 1].c_str());
            // lua_setlocal pops the old global into the local's slot.
            lua_setlocal(L, &ar, i);
        }
        // Only the traced function's upvalues are exchanged, and only those that no local of the
        // same name hides.
        if (level != 0) continue;
        lua_getinfo(L, "f", &ar);
        int function = lua_gettop(L);
        for (int i = 1;; ++i) {
            const char* name = lua_getupvalue(L, function, i);
            if (!name) break;
            std::string upvalueName = name;
            if (upvalueName.empty() || !met.insert(upvalueName).second) {
                lua_pop(L, 1);
                continue;
            }
            exchangeWithGlobal(L, upvalueName.c_str());
            lua_setupvalue(L, function, i);
        }
        // Pops the function that lua_getinfo "f" pushed.
        lua_pop(L, 1);
    }
}

void DebuggerInspector::execute(const std::string& code) {
    int top = lua_gettop(L);
    swapLocalsWithGlobals();
    // The chunk is named by its own text, which isTraceable rejects once it holds any character
    // other than a letter, digit or "_".
    if (qv::core::luaLoadTextBuffer(L, code.data(), code.size(), code.c_str()) != 0) {
        showMessage("loading error: " + code);
    } else if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        showMessage("execution error" + errorText(L));
    } else {
        // Results sit above the saved height; "return 1, 2" gives two, shown as return[2] and then
        // return[1].
        int results = lua_gettop(L) - top;
        for (int k = results; k >= 1; --k) {
            lua_pushvalue(L, top + k);
            describeVariable("return[" + std::to_string(k) + "]", localKind(0));
            lua_pop(L, 1);
        }
    }
    // The stack is reset and the locals swapped back on every path, so they are restored even
    // after a load or run error.
    lua_settop(L, top);
    swapLocalsWithGlobals();
}

// luaL_loadstring names the chunk "return ...", which contains a blank, so isTraceable never lets
// the hook stop inside the condition.
bool DebuggerInspector::evaluateCondition(const std::string& condition) {
    int top = lua_gettop(L);
    swapLocalsWithGlobals();
    bool result = false;
    if (luaL_loadstring(L, ("return " + condition).c_str()) != 0) {
        showMessage("loading error: " + condition);
    } else if (lua_pcall(L, 0, 1, 0) != 0) {
        showMessage("execution error");
    } else {
        // Any value other than the boolean true, including 1 or a string, means no stop.
        result = lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1);
    }
    lua_settop(L, top);
    swapLocalsWithGlobals();
    return result;
}

}  // namespace ldb
