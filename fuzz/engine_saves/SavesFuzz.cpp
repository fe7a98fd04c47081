// Fuzz target: a save text loaded into a struct with every kind of value
// field, nested structs and arrays, as SaveManager.loadData runs it. When
// the text loads, the struct is saved, that save is loaded into a fresh
// struct of the same declaration and saved again: the two saves must be the
// same text (a save the game writes must load back to what it was).
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/LogManager.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Entity/SaveTextLoader.h"
#include "Quivrance/Entity/StructManager.h"
#include "Quivrance/Entity/StructSaver.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "tests/resource/MemoryArchive.h"

using namespace qv;

namespace {

// The declarations and the two structs, held in memory.
void addFixtures(qvtest::MemoryArchive& archive) {
    auto declaration = [](const std::string& fields) {
        return "<xs:schema><xs:complexType><xs:all>" + fields + "</xs:all></xs:complexType></xs:schema>";
    };
    archive.add("pet", 1, declaration(R"(<xs:element name="name" type="xs:ID"/><xs:element name="age" type="xs:integer"/>)"));
    archive.add("hero", 1, declaration(R"(
        <xs:element name="lives" type="xs:integer"/>
        <xs:element name="speed" type="xs:float"/>
        <xs:element name="name" type="xs:ID"/>
        <xs:element name="pos" type="vector"/>
        <xs:element name="alive" type="xs:boolean"/>
        <xs:element name="partner" type="pet"/>
        <xs:element name="scores" type="table" tableFieldsType="xs:integer" size="4"/>
        <xs:element name="pets" type="table" tableFieldsType="pet" size="2"/>
        <xs:element name="onLink" type="scriptFunction:ID"/>)"));
    archive.add("loaded", 2, "<hero/>");
    archive.add("copy", 2, "<hero/>");
}

lua_State* setUp() {
    core::LuaManager::getInstance();
    core::LogManager::registerLuaClass();
    lua_State* L = core::LuaManager::getInstance()->getMainState();
    bindings::registerOgreValueClasses(L);
    entity::initialize();
    auto* archive = new qvtest::MemoryArchive();
    addFixtures(*archive);
    resource::ArchiveManager::install(archive);
    // The Lua state lives in the small-object allocator's blocks, which go
    // with the allocator at exit: the state is closed before that (structs
    // first, as they unreference their tables), so that the leak check at
    // exit sees what the runs left and not the engine's lifetime state.
    std::atexit([] {
        entity::StructManager::getInstance()->setOnLinkAndOnUnlinkAllowed(false);
        entity::StructManager::getInstance()->release();
        core::LuaManager::getInstance()->release();
    });
    return L;
}

// The save of the struct on top of the stack; false when it cannot be saved.
bool save(lua_State* L, std::string& text) {
    try {
        text = entity::StructSaver(L).save();
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void pushFresh(lua_State* L, const std::string& identifier) {
    entity::StructManager* structs = entity::StructManager::getInstance();
    structs->unlinkStruct(identifier);
    core::luaPushHandle(structs->get(identifier), L);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lua_State* L = setUp();
    const std::string text(reinterpret_cast<const char*>(data), size);
    pushFresh(L, "loaded");
    try {
        entity::loadSaveText(L, text, -1);
    } catch (const std::runtime_error&) {
        lua_settop(L, 0);
        return 0;
    }
    std::string first, second;
    if (save(L, first)) {
        pushFresh(L, "copy");
        try {
            entity::loadSaveText(L, first, -1);
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "a save the game wrote does not load: %s\n%s\n", error.what(), first.c_str());
            std::abort();
        }
        if (!save(L, second) || second != first) {
            std::fprintf(stderr, "the save changed on a round trip:\n%s\n---\n%s\n", first.c_str(), second.c_str());
            std::abort();
        }
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
