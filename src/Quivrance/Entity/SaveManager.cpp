#include "Quivrance/Entity/SaveManager.h"

#include <stdexcept>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Entity/SaveFileFormat.h"
#include "Quivrance/Entity/SaveFiles.h"
#include "Quivrance/Entity/SaveLimits.h"
#include "Quivrance/Entity/SaveTextLoader.h"
#include "Quivrance/Entity/StructSaver.h"

namespace qv {
namespace entity {


void SaveManager::createSlots()
{
    createSlots(core::configWholeNumber("saveSlotNumber"));
}

void SaveManager::createSlots(int count) { m_slots.assign(count > 0 ? count : 0, Slot()); }

void SaveManager::saveData(lua_State* L, int slot, int structIndex)
{
    Slot& target = m_slots.at(slot);
    // Written aside: a struct that cannot be saved leaves the slot as it was.
    std::string written;
    int top = lua_gettop(L);
    lua_pushvalue(L, structIndex);
    try {
        StructSaver(L).traverseStruct("", &written);
    } catch (const std::exception&) {
        lua_settop(L, top);
        throw;
    }
    lua_settop(L, top);
    if (written.size() > kMaxSaveTextBytes)
        throw std::runtime_error("cannot save: the text would take " + std::to_string(written.size()) +
                                 " bytes, more than the " + std::to_string(kMaxSaveTextBytes) + " a save holds");
    target.text.swap(written);
    target.refusal.clear();
}

namespace {

// The name of the declaration of the struct (table or handle) at index.
std::string declarationNameOf(lua_State* L, int index)
{
    std::string name;
    lua_getfield(L, index, "__declaration__");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__name__");
        if (lua_type(L, -1) == LUA_TSTRING)
            name = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return name;
}

} // namespace

void SaveManager::loadData(lua_State* L, int slot, int structIndex)
{
    const Slot& source = m_slots.at(slot);
    if (!source.refusal.empty())
        throw std::runtime_error("SaveManager: slot " + std::to_string(slot) + " cannot be loaded: " + source.refusal);
    structIndex = structIndex < 0 ? lua_gettop(L) + structIndex + 1 : structIndex;
    const PassedOver passedOver = loadSaveText(L, source.text, structIndex);
    // A save written before a game update dropped a field, shortened an
    // array or changed a field's kind loads what the struct still has; what
    // it lost is said once.
    if (passedOver.empty())
        return;
    std::string lacks = passedOver.absent.empty() ? "" : "has no " + passedOver.absent;
    if (!passedOver.ofAnotherKind.empty())
        lacks += (lacks.empty() ? "has " : " and ") + std::string("another kind of field at ") +
                 passedOver.ofAnotherKind;
    core::reportDataError("save slot " + std::to_string(slot),
                          "loaded into a struct of the declaration " + declarationNameOf(L, structIndex) + ", which " +
                              lacks + "; these are passed over and the rest is loaded");
}

std::string SaveManager::slotFilePath(int slot) const
{
    std::string pattern = core::configText("saveFile_path");
    if (core::configSwitch("saveFile_relative"))
        pattern = core::configDirectory() + pattern;
    return slotFileName(pattern, slot);
}

bool SaveManager::readData(std::string& error)
{
    error.clear();
    for (int slot = 0; slot < slotCount(); ++slot) {
        std::string path = slotFilePath(slot);
        std::string bytes, text, problem;
        bool tooLarge = false;
        if (!readWholeFile(path, bytes, kMaxSaveFileBytes, tooLarge)) {
            if (!tooLarge)
                continue; // no file: nothing was saved there
            problem = "is larger than the " + std::to_string(kMaxSaveFileBytes) + " bytes a save file holds";
        }
        if (problem.empty() && slotTextOfSaveFile(scrambleSaveText(std::move(bytes)), text, problem)) {
            m_slots[slot] = Slot{std::move(text), std::string()};
            continue;
        }
        m_slots[slot].refusal = path + " " + problem;
        error += (error.empty() ? "" : "\n") + m_slots[slot].refusal + "; not read";
    }
    return error.empty();
}

bool SaveManager::writeData(std::string& error)
{
    bool allWritten = true;
    error.clear();
    for (int slot = 0; slot < slotCount(); ++slot) {
        std::string reason;
        if (!writeFileReplacing(slotFilePath(slot), scrambleSaveText(saveFileText(m_slots[slot].text)), reason)) {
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
    // Held to a long long before the range test: Lua's own integer
    // conversion of 1e300 or NaN is undefined.
    long long slot = core::luaRequiredInteger<long long>(L, index);
    int count = SaveManager::getInstance()->slotCount();
    if (slot < 0 || slot >= count) {
        std::string message = "slot " + std::to_string(slot) + " out of range (" +
                              std::to_string(count) + " slots)";
        luaL_argerror(L, index, message.c_str());
    }
    return static_cast<int>(slot);
}

// Only a struct a declaration made: anything else (a plain table,
// Struct.new{...}, an unlinked struct, an array) would be saved as nothing,
// or loaded into as nothing, without a word.
void checkStruct(lua_State* L, int index)
{
    if (const char* got = whatIsNoStruct(L, index))
        luaL_argerror(L, index, lua_pushfstring(L, "struct expected, got %s", got));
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

// true, or false and the reasons: a lost or refused save must not pass
// unnoticed.
int pushOutcome(lua_State* L, bool succeeded, const std::string& error)
{
    lua_pushboolean(L, succeeded);
    if (succeeded)
        return 1;
    lua_pushstring(L, error.c_str());
    return 2;
}

int luaReadData(lua_State* L)
{
    std::string error;
    bool read = SaveManager::getInstance()->readData(error);
    return pushOutcome(L, read, error);
}

int luaWriteData(lua_State* L)
{
    std::string error;
    bool written = SaveManager::getInstance()->writeData(error);
    return pushOutcome(L, written, error);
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
