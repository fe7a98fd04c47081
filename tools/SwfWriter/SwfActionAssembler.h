#pragma once
// ActionScript byte-code assembler. Branch offsets, function body lengths,
// with-block lengths and try/catch/finally sizes are written against labels
// and resolved by Finish().
#include "tools/SwfWriter/SwfBitWriter.h"

namespace qv { namespace swf {

// Action codes used by tests and demos (the others go through Op()).
enum ActionCode : uint8_t {
    aEnd = 0x00, aNextFrame = 0x04, aPrevFrame = 0x05, aPlay = 0x06, aStop = 0x07,
    aAdd = 0x0A, aSubtract = 0x0B, aMultiply = 0x0C, aDivide = 0x0D, aNot = 0x12,
    aPop = 0x17, aGetVariable = 0x1C, aSetVariable = 0x1D, aTrace = 0x26,
    aCallFunction = 0x3D, aReturn = 0x3E, aAdd2 = 0x47, aEquals2 = 0x49, aGetMember = 0x4E,
    aSetMember = 0x4F, aCallMethod = 0x52, aNewObject = 0x40, aThrow = 0x2A,
    aGotoFrame = 0x81, aGetUrl = 0x83, aStoreRegister = 0x87, aConstantPool = 0x88,
    aWaitForFrame = 0x8A, aSetTarget = 0x8B, aGotoLabel = 0x8C, aDefineFunction2 = 0x8E,
    aTry = 0x8F, aWith = 0x94, aPush = 0x96, aJump = 0x99, aGetUrl2 = 0x9A,
    aDefineFunction = 0x9B, aIf = 0x9D, aGotoFrame2 = 0x9F,
};

class ActionAssembler {
public:
    struct Label { int id = -1; };

    // A value of a Push action.
    struct Value {
        enum Kind : uint8_t { String = 0, Float = 1, Null = 2, Undefined = 3, Register = 4,
                              Boolean = 5, Double = 6, Integer = 7, Constant8 = 8, Constant16 = 9 };
        Kind kind;
        std::string text;
        double number = 0;
        int32_t integer = 0;
        static Value Str(const std::string& s) { return {String, s}; }
        static Value Flt(float f) { Value v{Float}; v.number = f; return v; }
        static Value Nul() { return {Null}; }
        static Value Undef() { return {Undefined}; }
        static Value Reg(uint8_t r) { Value v{Register}; v.integer = r; return v; }
        static Value Bool(bool b) { Value v{Boolean}; v.integer = b; return v; }
        static Value Dbl(double d) { Value v{Double}; v.number = d; return v; }
        static Value Int(int32_t i) { Value v{Integer}; v.integer = i; return v; }
        static Value Const(uint16_t i) { Value v{i < 256 ? Constant8 : Constant16}; v.integer = i; return v; }
    };

    Label NewLabel();
    // Places the label at the current position.
    ActionAssembler& Bind(Label label);

    ActionAssembler& Op(uint8_t code);  // an action without payload
    ActionAssembler& Raw(uint8_t code, const Bytes& payload);
    ActionAssembler& Push(const std::vector<Value>& values);
    ActionAssembler& PushString(const std::string& s) { return Push({Value::Str(s)}); }
    ActionAssembler& ConstantPool(const std::vector<std::string>& pool);
    ActionAssembler& GotoFrame(uint16_t frame);
    ActionAssembler& GotoLabel(const std::string& label);
    ActionAssembler& GetUrl(const std::string& url, const std::string& target);
    ActionAssembler& SetTarget(const std::string& target);
    ActionAssembler& StoreRegister(uint8_t reg);
    ActionAssembler& WaitForFrame(uint16_t frame, uint8_t skipCount);
    // Signed 16-bit offset from the end of the action to the label.
    ActionAssembler& Jump(Label target);
    ActionAssembler& If(Label target);
    // The body runs from the end of the action to `bodyEnd`.
    ActionAssembler& DefineFunction(const std::string& name, const std::vector<std::string>& params,
                                    Label bodyEnd);
    struct Param { uint8_t reg; std::string name; };
    ActionAssembler& DefineFunction2(const std::string& name, uint8_t registerCount, uint16_t flags,
                                     const std::vector<Param>& params, Label bodyEnd);
    ActionAssembler& With(Label blockEnd);
    // try block = [end of this action, tryEnd), catch = [tryEnd, catchEnd),
    // finally = [catchEnd, finallyEnd). A negative catchRegister names the
    // catch variable by catchName instead.
    ActionAssembler& Try(Label tryEnd, Label catchEnd, Label finallyEnd, bool hasCatch,
                         bool hasFinally, const std::string& catchName, int catchRegister = -1);
    ActionAssembler& End() { return Op(aEnd); }

    // Resolves every label; throws std::logic_error for an unbound label or
    // an offset that does not fit its field.
    Bytes Finish();

private:
    struct Fixup {
        size_t fieldPos;
        int label;
        size_t base;     // position the value is measured from...
        bool isSigned;
        int baseLabel;   // ...or this label's position when not negative
    };
    void Header(uint8_t code, size_t length);
    size_t Pos() { return w_.Size(); }
    void AddFixup(int label, size_t base, bool isSigned);

    BitWriter w_;
    std::vector<long> labels_;
    std::vector<Fixup> fixups_;
};

}}  // namespace qv::swf
