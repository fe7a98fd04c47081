#include "Quivrance/Entity/SaveManager.h"

#include <stdexcept>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Entity/SaveFiles.h"
#include "Quivrance/Entity/StructSaver.h"
#include "Quivrance/Entity/VectorValue.h"

namespace qv {
namespace entity {

namespace {

// Vector3.new of save files: three numbers, else the zero vector.
int saveVectorNew(lua_State* L)
{
    Ogre::Vector3 value = Ogre::Vector3::ZERO;
    if (lua_gettop(L) == 3)
        value = Ogre::Vector3(static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                              static_cast<float>(lua_tonumber(L, 3)));
    pushVector(L, value);
    return 1;
}

std::string popMessage(lua_State* L)
{
    std::string message = core::luaToString(L, -1);
    lua_pop(L, 1);
    return message;
}

} // namespace

void SaveManager::createSlots()
{
    createSlots(core::LuaManager::getInstance()->getConfigInt("saveSlotNumber", 1));
}

void SaveManager::createSlots(int count) { m_slots.assign(count > 0 ? count : 0, std::string()); }

void SaveManager::saveData(lua_State* L, int slot, int structIndex)
{
    std::string& text = m_slots.at(slot);
    text.clear();
    lua_pushvalue(L, structIndex);
    StructSaver saver(L);
    saver.traverseStruct("", &text);
    lua_pop(L, 1);
}

void SaveManager::loadData(lua_State* L, int slot, int structIndex)
{
    const std::string& text = m_slots.at(slot);
    int top = lua_gettop(L);
    structIndex = structIndex < 0 ? top + structIndex + 1 : structIndex;
    // Precompiled chunks can crash the virtual machine; saves are text.
    if (!text.empty() && text[0] == LUA_SIGNATURE[0])
        throw std::runtime_error("SaveManager: slot " + std::to_string(slot) + " does not hold save text");
    if (luaL_loadbuffer(L, text.data(), text.size(), "SaveManager") != 0)
        throw std::runtime_error(popMessage(L));

    lua_newtable(L); // the chunk's whole world
    lua_pushvalue(L, structIndex);
    lua_setfield(L, -2, "self");
    lua_newtable(L);
    lua_pushcfunction(L, &saveVectorNew);
    lua_setfield(L, -2, "new");
    lua_setfield(L, -2, "Vector3");
    lua_setfenv(L, -2);

    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
        throw std::runtime_error(popMessage(L));
    lua_settop(L, top);
}

std::string SaveManager::slotFilePath(int slot) const
{
    core::LuaManager* lua = core::LuaManager::getInstance();
    std::string pattern = lua->getConfigString("saveFile_path", "");
    if (lua->getConfigBool("saveFile_relative", true)) {
        lua_State* L = lua->getMainState();
        lua_getglobal(L, "__CONFIG_DIR_PATH");
        pattern = core::luaToString(L, -1) + pattern;
        lua_pop(L, 1);
    }
    return slotFileName(pattern, slot);
}

void SaveManager::readData()
{
    for (int slot = 0; slot < slotCount(); ++slot) {
        std::string bytes;
        if (!readWholeFile(slotFilePath(slot), bytes) || bytes.empty())
            continue;
        m_slots[slot] = scrambleSaveText(std::move(bytes));
    }
}

bool SaveManager::writeData(std::string& error)
{
    bool allWritten = true;
    error.clear();
    for (int slot = 0; slot < slotCount(); ++slot) {
        std::string reason;
        if (!writeFileReplacing(slotFilePath(slot), scrambleSaveText(m_slots[slot]), reason)) {
            allWritten = false;
            error += (error.empty() ? "" : "\n") + reason;
        }
    }
    return allWritten;
}

bool SaveManager::existDatas()
{
    for (int slot = 0; slot < slotCount(); ++slot)
        if (!fileIsReadable(slotFilePath(slot)))
            return false;
    return true;
}

bool SaveManager::release()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    return true;
}

// ---- Lua class --------------------------------------------------------------

namespace {

int checkSlot(lua_State* L, int index)
{
    lua_Integer slot = luaL_checkinteger(L, index);
    int count = SaveManager::getInstance()->slotCount();
    if (slot < 0 || slot >= count) {
        std::string message = "slot " + std::to_string(static_cast<long long>(slot)) + " out of range (" +
                              std::to_string(count) + " slots)";
        luaL_argerror(L, index, message.c_str());
    }
    return static_cast<int>(slot);
}

void checkStruct(lua_State* L, int index)
{
    int type = lua_type(L, index);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA)
        luaL_typerror(L, index, "struct");
}

int luaSaveData(lua_State* L)
{
    int slot = checkSlot(L, 1);
    checkStruct(L, 2);
    SaveManager::getInstance()->saveData(L, slot, 2);
    return 0;
}

int luaLoadData(lua_State* L)
{
    int slot = checkSlot(L, 1);
    checkStruct(L, 2);
    SaveManager::getInstance()->loadData(L, slot, 2);
    return 0;
}

int luaInit(lua_State*) { return 0; }

int luaReadData(lua_State*)
{
    SaveManager::getInstance()->readData();
    return 0;
}

// true, or false and the reasons: a lost save must not pass unnoticed.
int luaWriteData(lua_State* L)
{
    std::string error;
    if (SaveManager::getInstance()->writeData(error)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushboolean(L, 0);
    lua_pushstring(L, error.c_str());
    return 2;
}

int luaExistDatas(lua_State* L)
{
    lua_pushboolean(L, SaveManager::getInstance()->existDatas());
    return 1;
}

} // namespace

void SaveManager::registerLuaClass(lua_State* L)
{
    core::LuaClassRegistrar registrar(L, "class qv::entity::SaveManager", "SaveManager");
    registrar.method<&luaSaveData>("saveData");
    registrar.method<&luaLoadData>("loadData");
    registrar.method<&luaInit>("init");
    registrar.method<&luaReadData>("readData");
    registrar.method<&luaWriteData>("writeData");
    registrar.method<&luaExistDatas>("existDatas");
    registrar.publish();
}

} // namespace entity
} // namespace qv
