/*
 * Assembles ActionScript action records into a BitWriter, with label references resolved after the
 * code is written. NewLabel reserves an unbound slot, and Bind fixes it to the current byte
 * position. Jump, If, DefineFunction, DefineFunction2, With and Try write a zero 16-bit field and
 * queue a Fixup that records where the field is and what it is measured from. Finish turns each
 * fixup into a label position minus its base, checks that the value fits, patches it in and hands
 * over the bytes. Every label that a fixup names must be bound before Finish is called.
 */
#include "tools/SwfWriter/SwfActionAssembler.h"

#include <stdexcept>

namespace qv { namespace swf {

ActionAssembler::Label ActionAssembler::NewLabel() {
    // A value of -1 marks the label as unbound. The label's id is its index in labels_.
    labels_.push_back(-1);
    return Label{static_cast<int>(labels_.size() - 1)};
}

ActionAssembler& ActionAssembler::Bind(Label label) {
    if (label.id < 0 || label.id >= static_cast<int>(labels_.size()))
        throw std::logic_error("unknown label");
    // A position can be set only once, so a second Bind throws instead of silently moving earlier
    // branches.
    if (labels_[label.id] >= 0) throw std::logic_error("label bound twice");
    labels_[label.id] = static_cast<long>(Pos());
    return *this;
}

// Actions with codes 0x80 and above carry a UI8 code followed by a UI16 payload length, so a
// payload longer than 65535 bytes cannot be encoded.
void ActionAssembler::Header(uint8_t code, size_t length) {
    if (length > 0xFFFF) throw std::logic_error("action record too long");
    w_.U8(code);
    w_.U16(static_cast<uint16_t>(length));
}

void ActionAssembler::AddFixup(int label, size_t base, bool isSigned) {
    if (label < 0 || label >= static_cast<int>(labels_.size())) throw std::logic_error("unknown label");
    // The field position is taken before the placeholder is written. A baseLabel of -1 means the
    // fixed base is used, and Finish overwrites the zero.
    fixups_.push_back({Pos(), label, base, isSigned, -1});
    w_.U16(0);
}

ActionAssembler& ActionAssembler::Op(uint8_t code) {
    // A code with the high bit set must be followed by a length header, so writing it bare would
    // make the following actions unreadable.
    if (code >= 0x80) throw std::logic_error("action with payload written without one");
    w_.U8(code);
    return *this;
}

ActionAssembler& ActionAssembler::Raw(uint8_t code, const Bytes& payload) {
    // Codes below 0x80 have no length header, so any payload is appended directly after the code.
    if (code < 0x80) {
        w_.U8(code);
        w_.Append(payload);
        return *this;
    }
    Header(code, payload.size());
    w_.Append(payload);
    return *this;
}

ActionAssembler& ActionAssembler::Push(const std::vector<Value>& values) {
    BitWriter p;
    for (const Value& v : values) {
        // Each value is a type byte followed by its data. Null and Undefined have no data, and
        // Float is narrowed to 32 bits. For example, Push({Int(5)}) gives payload 07 05 00 00 00,
        // written as 96 05 00 followed by those five bytes.
        p.U8(v.kind);
        switch (v.kind) {
        case Value::String: p.String(v.text); break;
        case Value::Float: p.F32(static_cast<float>(v.number)); break;
        case Value::Null:
        case Value::Undefined: break;
        case Value::Register:
        case Value::Boolean:
        case Value::Constant8: p.U8(static_cast<uint8_t>(v.integer)); break;
        case Value::Double: p.F64Swf(v.number); break;
        case Value::Integer: p.U32(static_cast<uint32_t>(v.integer)); break;
        case Value::Constant16: p.U16(static_cast<uint16_t>(v.integer)); break;
        }
    }
    return Raw(aPush, p.Take());
}

ActionAssembler& ActionAssembler::ConstantPool(const std::vector<std::string>& pool) {
    BitWriter p;
    p.U16(static_cast<uint16_t>(pool.size()));
    for (const auto& s : pool) p.String(s);
    return Raw(aConstantPool, p.Take());
}

ActionAssembler& ActionAssembler::GotoFrame(uint16_t frame) {
    BitWriter p;
    p.U16(frame);
    return Raw(aGotoFrame, p.Take());
}

ActionAssembler& ActionAssembler::GotoLabel(const std::string& label) {
    BitWriter p;
    p.String(label);
    return Raw(aGotoLabel, p.Take());
}

ActionAssembler& ActionAssembler::GetUrl(const std::string& url, const std::string& target) {
    BitWriter p;
    p.String(url);
    p.String(target);
    return Raw(aGetUrl, p.Take());
}

ActionAssembler& ActionAssembler::SetTarget(const std::string& target) {
    BitWriter p;
    p.String(target);
    return Raw(aSetTarget, p.Take());
}

ActionAssembler& ActionAssembler::StoreRegister(uint8_t reg) { return Raw(aStoreRegister, {reg}); }

ActionAssembler& ActionAssembler::WaitForFrame(uint16_t frame, uint8_t skipCount) {
    BitWriter p;
    p.U16(frame);
    p.U8(skipCount);
    return Raw(aWaitForFrame, p.Take());
}

ActionAssembler& ActionAssembler::Jump(Label target) {
    // The offset field is the last two bytes of the record, so Pos()+2 is the end of the action.
    // For a Jump at position 10, the field sits at 13 and the base is 15. A label at 20 then gives
    // 5, and a label at 0 gives -15.
    Header(aJump, 2);
    AddFixup(target.id, Pos() + 2, true);
    return *this;
}

ActionAssembler& ActionAssembler::If(Label target) {
    Header(aIf, 2);
    AddFixup(target.id, Pos() + 2, true);
    return *this;
}

ActionAssembler& ActionAssembler::DefineFunction(const std::string& name,
                                                 const std::vector<std::string>& params,
                                                 Label bodyEnd) {
    // The length counts the name with its terminator, the UI16 parameter count, the UI16 body
    // size, and each parameter name with its terminator.
    size_t length = name.size() + 1 + 2 + 2;
    for (const auto& p : params) length += p.size() + 1;
    Header(aDefineFunction, length);
    w_.String(name);
    w_.U16(static_cast<uint16_t>(params.size()));
    for (const auto& p : params) w_.String(p);
    // The body-size field ends the record, so the body starts at Pos()+2. The size is unsigned,
    // which means bodyEnd must not come before that point.
    AddFixup(bodyEnd.id, Pos() + 2, false);
    return *this;
}

ActionAssembler& ActionAssembler::DefineFunction2(const std::string& name, uint8_t registerCount,
                                                  uint16_t flags, const std::vector<Param>& params,
                                                  Label bodyEnd) {
    // The length counts the name and its terminator, UI16 parameter count, UI8 register count,
    // UI16 flags and UI16 body size. Each parameter adds a register byte plus its name and
    // terminator.
    size_t length = name.size() + 1 + 2 + 1 + 2 + 2;
    for (const auto& p : params) length += 1 + p.name.size() + 1;
    Header(aDefineFunction2, length);
    w_.String(name);
    w_.U16(static_cast<uint16_t>(params.size()));
    w_.U8(registerCount);
    w_.U16(flags);
    for (const auto& p : params) {
        w_.U8(p.reg);
        w_.String(p.name);
    }
    AddFixup(bodyEnd.id, Pos() + 2, false);
    return *this;
}

ActionAssembler& ActionAssembler::With(Label blockEnd) {
    Header(aWith, 2);
    AddFixup(blockEnd.id, Pos() + 2, false);
    return *this;
}

ActionAssembler& ActionAssembler::Try(Label tryEnd, Label catchEnd, Label finallyEnd, bool hasCatch,
                                      bool hasFinally, const std::string& catchName, int catchRegister) {
    bool inRegister = catchRegister >= 0;
    // The length is the flags byte plus three UI16 sizes, then either one register byte or the
    // catch name with its terminator. For catch name "e" this gives 1+6+2 = 9.
    size_t length = 1 + 2 + 2 + 2 + (inRegister ? 1 : catchName.size() + 1);
    Header(aTry, length);
    // Bit 1 marks a catch block, bit 2 a finally block, and bit 4 a catch variable held in a
    // register.
    w_.U8(static_cast<uint8_t>((hasCatch ? 1 : 0) | (hasFinally ? 2 : 0) | (inRegister ? 4 : 0)));
    // Pos() is just past the flags byte at this point. Adding the three size fields and the
    // trailing name or register reaches the record's end.
    size_t bodyStart = Pos() + 6 + (inRegister ? 1 : catchName.size() + 1);
    // Each size is measured from the previous block's end; the try block
    // starts right after this record.
    fixups_.push_back({Pos(), tryEnd.id, bodyStart, false, -1});
    w_.U16(0);
    // The catch size is catchEnd minus tryEnd, taken through baseLabel, so the 0 base is not used.
    fixups_.push_back({Pos(), catchEnd.id, 0, false, tryEnd.id});
    w_.U16(0);
    // The finally size is finallyEnd minus catchEnd.
    fixups_.push_back({Pos(), finallyEnd.id, 0, false, catchEnd.id});
    w_.U16(0);
    if (inRegister)
        w_.U8(static_cast<uint8_t>(catchRegister));
    else
        w_.String(catchName);
    return *this;
}

Bytes ActionAssembler::Finish() {
    // Flushing pending bits first means every field position counted by Pos() exists in the byte
    // buffer when it is patched.
    w_.Align();
    for (const Fixup& f : fixups_) {
        if (f.label < 0 || f.label >= static_cast<int>(labels_.size()) || labels_[f.label] < 0)
            throw std::logic_error("unbound label");
        long base = static_cast<long>(f.base);
        if (f.baseLabel >= 0) {
            // Measured from the end of the previous block.
            if (f.baseLabel >= static_cast<int>(labels_.size()) || labels_[f.baseLabel] < 0)
                throw std::logic_error("unbound label");
            base = labels_[f.baseLabel];
        }
        // Jump and If offsets must lie in -32768..32767. Sizes must lie in 0..65535, so a label
        // placed before an unsigned field's base throws.
        long value = labels_[f.label] - base;
        if (f.isSigned ? (value < -32768 || value > 32767) : (value < 0 || value > 0xFFFF))
            throw std::logic_error("label offset does not fit its field");
        w_.PatchU16(f.fieldPos, static_cast<uint16_t>(value));
    }
    // Without this, a later Finish would patch the old positions into a buffer that no longer
    // holds them.
    fixups_.clear();
    // Take leaves the writer empty.
    return w_.Take();
}

}}  // namespace qv::swf
