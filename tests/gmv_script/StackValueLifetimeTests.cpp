// Stack entries that borrow: a DefineFunction2 call's pushes of its
// registers' objects and strings and of its pool entries hold no reference
// of their own. Each row writes what they borrow from, or moves them off
// the stack, while they stand, and reads them after: every read must see
// what was pushed. A freed object's memory is usually taken by the next
// object made, so that a borrowed entry left dangling reads the newer
// object's member (and the sanitized build reports it). Each row repeats
// its record runs, as pushes borrow once their record's operands are ready.
#include "ScriptFixture.h"

using namespace script;

namespace {

class StackValueLifetimeTest : public ScriptTest
{
};

const uint16_t Lean = 0x02 | 0x08 | 0x20;  // no this, arguments or super

// Pool entries: 0 "x", 1 "Object".
const Pool X{0};
const Pool ObjectClass{1};

// for (r1 = 0; r1 < times; r1++) body
void Repeat(Script& s, int times, const Script::Body& body)
{
    auto top = s.NewLabel(), done = s.NewLabel();
    s.Push(0).Store(1).Op(0x17).Bind(top);
    s.Push(Reg{1}, times).Op(0x48).Op(0x12).If(done);
    body(s);
    s.Push(Reg{1}).Op(0x50).Store(1).Op(0x17).Jump(top).Bind(done);
}

// r[reg] = new Object(); r[reg].x = text
void NewObjectIn(Script& s, uint8_t reg, const char* text)
{
    s.Push(0, ObjectClass).Op(0x40).Store(reg).Op(0x17);
    s.Push(Reg{reg}, X, text).Op(0x4F);
}

// The pool, the helper functions a row names, then f() { repeat 4: turn }.
void InFunction(Script& s, const Script::Body& turn)
{
    s.Pool({"x", "Object"});
    // g pops below where its call began and leaves its register's object
    // and a pool entry there.
    s.Function2("g", 3, Lean, {}, [](Script& g) {
        NewObjectIn(g, 1, "left by g");
        g.Op(0x17).Op(0x17).Op(0x17).Op(0x17).Push(Reg{1}, X, 7, 8);
    });
    // h returns its register's object.
    s.Function2("h", 3, Lean, {}, [](Script& h) {
        NewObjectIn(h, 1, "returned");
        h.Push(Reg{1}).Op(0x3E);
    });
    // k(o) reads o.x after its caller's register took another object.
    s.Function2("k", 3, Lean, {{2, "o"}}, [](Script& k) { k.Push(Reg{2}, X).Op(0x4E).Trace(); });
    s.Function2("f", 5, Lean, {}, [&](Script& f) { Repeat(f, 4, turn); });
    s.Push(0, "f").Op(0x3D).Op(0x17);
}

TEST_F(StackValueLifetimeTest, BorrowedEntriesOutliveWhatTheyBorrowFrom)
{
    const ScriptCase cases[] = {
        {"a register given another object while its object stands", [](Script& s) {
             InFunction(s, [](Script& b) {
                 NewObjectIn(b, 2, "first");
                 b.Push(Reg{2}, X);
                 NewObjectIn(b, 2, "second");
                 b.Op(0x4E).Trace();
             });
         }, "first|first|first|first"},
        {"a register given another string while its string stands", [](Script& s) {
             InFunction(s, [](Script& b) {
                 b.Push("ab", Reg{1}).Op(0x21).Store(2).Op(0x17);
                 b.Push(Reg{2});
                 b.Push("cd", Reg{1}).Op(0x21).Store(2).Op(0x17);
                 b.Trace();
             });
         }, "ab0|ab1|ab2|ab3"},
        {"a catch block's register", [](Script& s) {
             InFunction(s, [](Script& b) {
                 NewObjectIn(b, 2, "before the throw");
                 b.Push(Reg{2}, X);
                 b.Try("", 2, [](Script& t) { t.Push("thrown").Op(0x2A); },
                       [](Script& c) { NewObjectIn(c, 3, "made in the catch block"); }, nullptr);
                 b.Op(0x4E).Trace();
             });
         }, "before the throw|before the throw|before the throw|before the throw"},
        {"entries a call left below where it began", [](Script& s) {
             InFunction(s, [](Script& b) {
                 b.Push("a", "b", 0, "g").Op(0x3D).Op(0x17);
                 NewObjectIn(b, 2, "made after g");
                 b.Op(0x4E).Trace();
             });
         }, "left by g|left by g|left by g|left by g"},
        {"a returned register", [](Script& s) {
             InFunction(s, [](Script& b) {
                 b.Push(0, "h").Op(0x3D);
                 NewObjectIn(b, 2, "made after h");
                 b.Push(X).Op(0x4E).Trace();
             });
         }, "returned|returned|returned|returned"},
        {"an array made from a register", [](Script& s) {
             InFunction(s, [](Script& b) {
                 NewObjectIn(b, 2, "in the array");
                 b.Push(Reg{2}, 1).Op(0x42).Store(3).Op(0x17);
                 NewObjectIn(b, 2, "after");
                 b.Push(Reg{3}, 0).Op(0x4E).Push(X).Op(0x4E).Trace();
             });
         }, "in the array|in the array|in the array|in the array"},
        {"an argument from a register", [](Script& s) {
             InFunction(s, [](Script& b) {
                 NewObjectIn(b, 2, "argument");
                 b.Push(Reg{2}, 1, "k").Op(0x3D).Op(0x17);
             });
         }, "argument|argument|argument|argument"},
        {"a member read and written through borrowed entries", [](Script& s) {
             InFunction(s, [](Script& b) {
                 // First turn: r2 = new Object(); r2.x = 0. Then r2.x = r2.x + 1.
                 auto made = b.NewLabel();
                 b.Push(Reg{1}, 0).Op(0x49).Op(0x12).If(made);
                 b.Push(0, ObjectClass).Op(0x40).Store(2).Op(0x17).Push(Reg{2}, X, 0).Op(0x4F);
                 b.Bind(made);
                 b.Push(Reg{2}, X, Reg{2}, X).Op(0x4E).Push(1).Op(0x47).Op(0x4F);
                 b.Push(Reg{2}, X).Op(0x4E).Trace();
             });
         }, "1|2|3|4"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

}  // namespace
