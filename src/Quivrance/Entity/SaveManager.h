#pragma once

#include <string>
#include <vector>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/Manager.h"

namespace qv {
namespace entity {

// Save slots: each the Lua text of one struct (StructSaver), kept in memory
// and written to or read from one scrambled file per slot.
class SaveManager : public core::Manager<SaveManager> {
public:
    // `saveSlotNumber` (default 1) empty slots; the run loop calls it once.
    void createSlots();
    void createSlots(int count);
    int slotCount() const { return static_cast<int>(m_slots.size()); }
    const std::string& slotText(int slot) const { return m_slots.at(slot).text; }
    void setSlotText(int slot, const std::string& text) { m_slots.at(slot) = Slot{text, std::string()}; }

    // The struct (table or handle) at structIndex of L, written into the
    // slot. A struct whose text could not be loaded back whole (it holds
    // itself, nests too deep, its text is too long, or a field holds what a
    // load refuses: StructSaver.h) throws std::runtime_error naming the
    // field and leaves the slot as it was.
    void saveData(lua_State* L, int slot, int structIndex);
    // Runs the slot's text against the struct at structIndex, sandboxed and
    // under budgets (SaveTextLoader.h). What the struct's declaration does
    // not hold (a save written before a game update dropped a field,
    // shortened an array or changed a field's kind) is passed over, said in
    // one data error line: "Data error in save slot 0: loaded into a struct
    // of the declaration game, which has no self.bonus, self.team[2] to
    // self.team[4] and another kind of field at self.best; these are passed
    // over and the rest is loaded". Throws std::runtime_error with the
    // reason when it fails; the struct is then unchanged. A slot whose file
    // readData refused is not loaded (the refusal is the reason) until
    // saveData or a whole file fills it again.
    void loadData(lua_State* L, int slot, int structIndex);

    // Every slot's file (SaveFileFormat.h); a missing file leaves its slot
    // alone. A file that is empty, incomplete, damaged or larger than a save
    // may be is refused: its slot keeps its text but cannot be loaded, and
    // the answer is false, with the reasons one per line in error.
    bool readData(std::string& error);
    // Every slot's file, each replaced whole; false when any write failed
    // (the reasons, one per line, in error).
    bool writeData(std::string& error);
    bool existDatas();

    // The file of a slot from `saveFile_path` and `saveFile_relative`.
    std::string slotFilePath(int slot) const;

    bool release() override;

    // The Lua methods saveData and loadData take only a struct made from a
    // declaration (its handle or its table): a plain table, Struct.new{...},
    // an array or an unlinked struct would save nothing, or load into
    // nothing, without a word; each is an argument error and the slot stays
    // as it was.
    static void registerLuaClass(lua_State* L);

private:
    friend class core::Manager<SaveManager>;
    SaveManager() = default;

    struct Slot {
        std::string text;
        // Why readData refused the slot's file; empty when the slot loads.
        std::string refusal;
    };
    std::vector<Slot> m_slots;
};

} // namespace entity
} // namespace qv
