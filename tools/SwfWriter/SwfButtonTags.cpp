#include "tools/SwfWriter/SwfButtonTags.h"

#include <stdexcept>

namespace qv { namespace swf {

namespace tags {

namespace {
void WriteRecord(BitWriter& w, const ButtonRecord& record, bool withCxform) {
    w.U8(uint8_t((record.states & 0x0F) | (record.blendMode >= 0 ? 0x20 : 0)));
    w.U16(record.characterId);
    w.U16(record.depth);
    w.WriteMatrix(record.matrix);
    if (withCxform) w.WriteCxformWithAlpha(record.cxform);
    if (record.blendMode >= 0) w.U8(uint8_t(record.blendMode));
}
}  // namespace

Bytes DefineButton(uint16_t id, const std::vector<ButtonRecord>& records, const Bytes& actions) {
    BitWriter w;
    w.U16(id);
    for (const ButtonRecord& record : records) WriteRecord(w, record, false);
    w.U8(0);  // end of the records
    w.Append(actions);
    return w.Take();
}

Bytes DefineButton2(uint16_t id, const std::vector<ButtonRecord>& records,
                    const std::vector<ButtonCondAction>& actions, bool trackAsMenu) {
    BitWriter w;
    w.U16(id);
    w.U8(trackAsMenu ? 1 : 0);
    const size_t actionOffsetPos = w.Size();
    w.U16(0);
    for (const ButtonRecord& record : records) WriteRecord(w, record, true);
    w.U8(0);  // end of the records
    // The offset counts from the offset field itself; 0 means no actions.
    if (!actions.empty()) w.PatchU16(actionOffsetPos, uint16_t(w.Size() - actionOffsetPos));
    for (size_t i = 0; i < actions.size(); ++i) {
        const ButtonCondAction& action = actions[i];
        const bool last = i + 1 == actions.size();
        const size_t size = 4 + action.actions.size();
        if (size > 0xFFFF) throw std::length_error("button condition actions longer than 65535 bytes");
        // The size of this record (to the next one); 0 for the last.
        w.U16(last ? 0 : uint16_t(size));
        w.U8(uint8_t(action.conditions >> 8));
        w.U8(uint8_t((action.keyCode & 0x7F) << 1 | (action.conditions & 0x0001)));
        w.Append(action.actions);
    }
    return w.Take();
}

}  // namespace tags

}}  // namespace qv::swf
