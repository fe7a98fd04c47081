// The interpreter's actions on the stack, arithmetic, strings, variables,
// registers, the constant pool and control flow, as tables of small scripts
// and what they trace.
#include "ScriptFixture.h"

using namespace script;

namespace {

class InterpreterTest : public ScriptTest
{
};

// The subtract, multiply and divide case applies each operation to the running result: (7 - 2) * 3
// / 4 = 15 / 4 = 3.75. Dividing by zero gives Infinity, while modulo by zero gives 0.
TEST_F(InterpreterTest, StackArithmeticAndComparisonActions)
{
    const ScriptCase cases[] = {
        {"add of text and number concatenates", [](Script& s) { s.Push("1", 2).Op(0x0A).Trace(); }, "12"},
        {"add2 of numbers", [](Script& s) { s.Push(1, 2.5).Op(0x47).Trace(); }, "3.5"},
        {"subtract multiply divide", [](Script& s) { s.Push(7, 2).Op(0x0B).Push(3).Op(0x0C).Push(4).Op(0x0D).Trace(); },
         "3.75"},
        {"divide by zero is infinite", [](Script& s) { s.Push(1, 0).Op(0x0D).Trace(); }, "Infinity"},
        {"modulo, and modulo by zero gives 0", [](Script& s) { s.Push(7, 3).Op(0x3F).Trace().Push(7, 0).Op(0x3F).Trace(); },
         "1|0"},
        {"increment and decrement", [](Script& s) { s.Push(5).Op(0x50).Trace().Push(5).Op(0x51).Trace(); }, "6|4"},
        {"equals and strict equals", [](Script& s) {
             // The string "1" and the number 1 are equal under the loose comparison but not under
             // the strict one. Under the strict comparison, 1 and 1.0 are the same number.
             s.Push("1", 1).Op(0x49).Trace().Push("1", 1).Op(0x66).Trace().Push(1, 1.0).Op(0x66).Trace();
         }, "true|false|true"},
        {"less and greater, NaN undecided", [](Script& s) {
             // Comparing with NaN, read from the variable of that name, gives neither true nor
             // false; it pushes undefined.
             s.Push(1, 2).Op(0x48).Trace().Push(1, 2).Op(0x67).Trace().Push(1).GetVar("NaN").Op(0x48).Trace();
         }, "true|false|undefined"},
        {"logic and not", [](Script& s) {
             // Undefined counts as false, so negating it gives true.
             s.Push(true, false).Op(0x10).Trace().Push(true, false).Op(0x11).Trace().Push(Undef{}).Op(0x12).Trace();
         }, "false|true|true"},
        {"bit operations keep 32-bit integers", [](Script& s) {
             // Shift counts wrap at 32, so 1 shifted by 33 gives 2. The unsigned right shift of -1
             // by 28 leaves the top four bits, 15. The signed shift of -16 by 2 keeps the sign and
             // gives -4. The and, or and xor of 12 and 10 give 8, 14 and 6.
             s.Push(-1, 28).Op(0x65).Trace().Push(1, 33).Op(0x63).Trace().Push(12, 10).Op(0x60).Trace()
                 .Push(12, 10).Op(0x61).Trace().Push(12, 10).Op(0x62).Trace().Push(-16, 2).Op(0x64).Trace();
         }, "15|2|8|14|6|-4"},
        {"dup, swap and pop", [](Script& s) { s.Push(1, 2).Op(0x4D).Trace().Trace().Push(3).Op(0x4C).Op(0x47).Trace()
                                                .Push(9).Op(0x17).Trace(Undef{}); },
         "1|2|6|undefined"},
        {"to number, to string, to integer", [](Script& s) {
             // "0x1F" converts as a hexadecimal number, 31. Converting -3.7 to an integer cuts
             // toward zero, giving -3 rather than -4.
             s.Push("0x1F").Op(0x4A).Trace().Push(3.7).Op(0x4B).Push("!").Op(0x21).Trace().Push(-3.7).Op(0x18).Trace();
         }, "31|3.7!|-3"},
    };
    // Each case runs on its own, and Check compares its traces joined by "|".
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(InterpreterTest, StringActionsCountCharactersNotBytes)
{
    const ScriptCase cases[] = {
        {"length", [](Script& s) { s.Push("h\xC3\xA9llo").Op(0x14).Trace().Push("h\xC3\xA9llo").Op(0x31).Trace(); },
         "5|5"},
        {"extract from 1-based index", [](Script& s) { s.Push("abcdef", 2, 3).Op(0x15).Trace()
                                                          .Push("h\xC3\xA9llo", 2, 2).Op(0x35).Trace(); },
         "bcd|\xC3\xA9l"},
        {"string equality, order and concatenation",
         [](Script& s) { s.Push("ab", "ab").Op(0x13).Trace().Push("B", "a").Op(0x29).Trace().Push("b", "a").Op(0x68)
                            .Trace().Push("x", "y").Op(0x21).Trace(); },
         "true|true|true|xy"},
        {"character codes", [](Script& s) {
             // The first character-code action reads only the first byte, 0xC3, as a signed char,
             // giving -61. The other action decodes the UTF-8 sequence and gives 233. An empty
             // string gives 0. The last step converts 233 to a character and back, so it
             // round-trips to 233.
             s.Push("\xC3\xA9").Op(0x32).Trace().Push("\xC3\xA9").Op(0x36).Trace().Push("").Op(0x32).Trace()
                 .Push(65).Op(0x33).Trace().Push(233).Op(0x37).Op(0x36).Trace();
         }, "-61|233|0|A|233"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(InterpreterTest, VariablesRegistersAndConstantPool)
{
    const ScriptCase cases[] = {
        {"set and get a variable", [](Script& s) { s.SetVar("v", 42).GetVar("v").Trace(); }, "42"},
        {"special names are numbers", [](Script& s) { s.GetVar("Infinity").Trace().GetVar("-Infinity").Trace(); },
         "Infinity|-Infinity"},
        {"paths set and get members of objects", [](Script& s) {
             // The object is created, kept in register 1 and popped, then bound to "o". After
             // that, both dot and colon paths reach its member x.
             s.New("Object").Store(1).Op(0x17).Push("o", Reg{1}).Op(0x1D).SetVar("o.x", 5).GetVar("o.x").Trace()
                 .GetVar("o:x").Trace();
         }, "5|5"},
        {"store register keeps the value on the stack", [](Script& s) {
             s.Push(7).Store(2).Trace().Push(Reg{2}).Trace();
         }, "7|7"},
        {"global register out of range pushes undefined",
         [](Script& s) { s.Push(Reg{4}).Trace(); }, "undefined"},
        {"constant pool entries", [](Script& s) { s.Pool({"one", "two"}).Push(Pool{1}, Pool{0}).Trace().Trace()
                                                     .Push(Pool{7}).Trace(); },
         "one|two|undefined"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
    // The log is cleared so that only the second pool declaration's message can match.
    ClearLog();
    Script again;
    // A second pool declaration in the same buffer is ignored. Index 0 still names "first", and
    // the refusal is logged.
    again.Pool({"first"}).Pool({"second"}).Push(Pool{0}).Trace();
    EXPECT_EQ(Run(again), "first");
    EXPECT_TRUE(Logged("DeclDict was already processed")) << Log->All();
}

TEST_F(InterpreterTest, JumpsAndBranches)
{
    // A loop counting to three with If and Jump.
    Script s;
    auto top = s.NewLabel(), done = s.NewLabel();
    // Each pass pushes i < 3 and negates it, so If jumps to done once i reaches 3. Otherwise the
    // body traces i, sets i to i + 1 and jumps back to top. The result is 0, 1 and 2, then "end".
    s.SetVar("i", 0).Bind(top).GetVar("i").Push(3).Op(0x48).Op(0x12).If(done)
        .GetVar("i").Trace().Push("i").GetVar("i").Op(0x50).Op(0x1D).Jump(top).Bind(done).Trace("end");
    EXPECT_EQ(Run(s), "0|1|2|end");

    // A jump outside the buffer ends the run; what follows does not run.
    ClearLog();
    Script out;
    // The raw jump's two offset bytes put its target far past the end of the script. The run stops
    // there, and the trace after it never executes.
    out.Trace("before").Raw(0x99, {0x00, 0x7F}).Trace("after");
    EXPECT_EQ(Run(out), "before");
    EXPECT_TRUE(Logged("is out of action buffer bounds")) << Log->All();
}

TEST_F(InterpreterTest, PrevFrameOnTheFirstFrameStopsThere)
{
    using namespace qv::swf;
    Script first, second;
    // The first frame's only action steps back a frame. There is no earlier frame, so the movie
    // stops on frame 0 instead.
    first.Op(0x05);
    second.Trace("second frame");
    MovieWriter m(Signature::Fws, 8);
    // The frame rate is in 8.8 fixed point, so 12 << 8 means 12 frames per second.
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(3);
    m.Add(kDoAction, tags::DoAction(first.Finish())).ShowFrame();
    m.Add(kDoAction, tags::DoAction(second.Finish())).ShowFrame().ShowFrame().End();
    Root = StartMovie(m);
    ASSERT_TRUE(Root);
    // Two advances would reach the second frame if the movie were playing. The empty trace and
    // frame 0 show that it never got there.
    Root->Advance(Root->GetFrameTime(), 0);
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "");
    EXPECT_EQ(Root->GetLevel0Movie()->GetCurrentFrame(), 0u);
    EXPECT_EQ(Root->GetLevel0Movie()->GetPlayState(), GMvSprite::State_Stopped);
}

TEST_F(InterpreterTest, ObjectActions)
{
    // Traces every name an enumeration pushes (they end at a null).
    auto traceNames = [](Script& s) {
        auto loop = s.NewLabel(), done = s.NewLabel();
        // The loop duplicates the top value and leaves once it equals null. Otherwise the trace
        // consumes the duplicate, leaving the name on top. The final pop drops the null that ended
        // the list.
        s.Bind(loop).Op(0x4C).Push(nullptr).Op(0x49).If(done).Trace().Jump(loop).Bind(done).Op(0x17);
    };
    const ScriptCase cases[] = {
        {"typeof of every kind", [](Script& s) {
             s.Push(1).Op(0x44).Trace().Push("x").Op(0x44).Trace().Push(true).Op(0x44).Trace();
             s.Push(Undef{}).Op(0x44).Trace().Push(nullptr).Op(0x44).Trace();
             s.New("Object").Op(0x44).Trace().GetVar("Math").GetMember("max").Op(0x44).Trace();
         }, "number|string|boolean|undefined|null|object|function"},
        {"delete of a member and of a variable", [](Script& s) {
             // The object is built from two name–value pairs, a=1 and b=2, then assigned to o.
             // Deleting a member or a variable answers true, and the later read finds undefined.
             s.Push("o", "a", 1, "b", 2, 2).Op(0x43).Op(0x1D);
             s.GetVar("o").Push("a").Op(0x3A).Trace().GetVar("o").GetMember("a").Trace();
             s.SetVar("v", 3).Push("v").Op(0x3B).Trace().GetVar("v").Trace();
         }, "true|undefined|true|undefined"},
        // Names are pushed in insertion order, so they come off the stack
        // last member first.
        {"enumerate by name and by object", [&traceNames](Script& s) {
             s.Push("o", "a", 1, "b", 2, 2).Op(0x43).Op(0x1D);
             // Enumeration by name takes the variable's name. The later enumeration at 159 takes
             // the object itself, so both list b, then a.
             s.Push("o").Op(0x46);
             traceNames(s);
             s.GetVar("o").Op(0x55);
             traceNames(s);
         }, "b|a|b|a"},
        {"extends, instanceof and super's constructor", [](Script& s) {
             s.Function("A", {}, [](Script&) {});
             s.Function("B", {}, [](Script&) {});
             // This step makes B extend A, so an instance of B is an instance of A as well, but
             // not of Array.
             s.GetVar("B").GetVar("A").Op(0x69);
             s.Push("b").New("B").Op(0x1D);
             s.GetVar("b").GetVar("B").Op(0x54).Trace().GetVar("b").GetVar("A").Op(0x54).Trace();
             s.GetVar("b").GetVar("Array").Op(0x54).Trace();
         }, "true|true|false"},
        {"implements and cast", [](Script& s) {
             s.Function("I", {}, [](Script&) {});
             s.Function("C", {}, [](Script&) {});
             // The arguments are read as the interface I, a count of 1 and the class C, so C
             // implements I.
             s.GetVar("I").Push(1).GetVar("C").Op(0x2C);
             s.Push("c").New("C").Op(0x1D);
             s.GetVar("c").GetVar("I").Op(0x54).Trace();
             s.GetVar("I").GetVar("c").Op(0x2B).GetVar("c").Op(0x66).Trace();
             s.GetVar("Array").GetVar("c").Op(0x2B).Trace();
         }, "true|true|null"},
        {"with reads and writes the object's members first", [](Script& s) {
             s.SetVar("x", "outer").Push("o", "x", "inner", 1).Op(0x43).Op(0x1D);
             // Inside with, x resolves to o.x first. The read gives "inner", and the write changes
             // o.x, leaving the outer x as "outer".
             s.GetVar("o").With([](Script& w) { w.GetVar("x").Trace().SetVar("x", "set"); });
             s.GetVar("o").GetMember("x").Trace().GetVar("x").Trace();
         }, "inner|set|outer"},
        {"new through a method and a local of a function", [](Script& s) {
             s.Push("o", 0).Op(0x43).Op(0x1D);
             s.GetVar("o").Push("K");
             s.Function("", {"v"}, [](Script& f) {
                 // The constructor stores its argument v on this, so new o.K(9) yields an object
                 // whose v is 9.
                 f.Push("this").Op(0x1C).Push("v").GetVar("v").Op(0x4F);
             });
             s.Op(0x4F);
             s.Push(9, 1).GetVar("o").Push("K").Op(0x53).GetMember("v").Trace();
             s.Function("f", {}, [](Script& f) {
                 // loc is declared with a value and loc2 without one, so loc2 reads undefined.
                 // Neither is visible after the call returns.
                 f.Push("loc", 4).Op(0x3C).Push("loc2").Op(0x41).GetVar("loc").Trace().GetVar("loc2").Trace();
             });
             s.Call("f").Op(0x17).GetVar("loc").Trace();
         }, "9|4|undefined|undefined"},
        {"new through a missing method pushes an object value without object", [](Script& s) {
             s.Push("o", 0).Op(0x43).Op(0x1D);
             // The object count is 0, and the method name does not exist on o. The new still
             // leaves an object value, so typeof gives "object", and an error is logged.
             s.Push(0).GetVar("o").Push("missing").Op(0x53).Op(0x44).Trace();
         }, "object", "Error: Method 'missing' is not found."},
        {"new through a member that is no function", [](Script& s) {
             s.Push("o", "n", 5, 1).Op(0x43).Op(0x1D);
             // The member n holds the number 5 rather than a function, so construction fails with
             // the unknown constructor message. Typeof still reports "object".
             s.Push(0).GetVar("o").Push("n").Op(0x53).Op(0x44).Trace();
         }, "object", "Error: can't create object with unknown ctor"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(InterpreterTest, NewThroughAMissingMethodSaysItIsNotFoundAndNoConstructor)
{
    Script s;
    s.Push("o", 0).Op(0x43).Op(0x1D);
    s.Push(0).GetVar("o").Push("missing").Op(0x53).Op(0x44).Trace();
    EXPECT_EQ(Run(s), "object");
    EXPECT_TRUE(Logged("Error: Method 'missing' is not found.")) << Log->All();
    // Both messages come from the same new through a missing method.
    EXPECT_TRUE(Logged("Error: can't create object with unknown ctor")) << Log->All();
}

TEST_F(InterpreterTest, TimeAndRandomReadTheInjectedClockAndSeed)
{
    Script s;
    s.Op(0x34).Trace().Push(1000).Op(0x30).Trace().Push(1000).Op(0x30).Trace();
    // The clock is set before the run, yet the first traced time is 0, as the check at 232
    // expects.
    Clock->TicksUs = 5000000;
    std::string first = Run(s);
    // Restarting the generator with the same seed repeats the numbers.
    GRandomGenerator::Global().Seed(1);
    ClearLog();
    Script again;
    again.Op(0x34).Trace().Push(1000).Op(0x30).Trace().Push(1000).Op(0x30).Trace();
    EXPECT_EQ(Run(again), first);
    EXPECT_EQ(first.substr(0, 2), "0|");
}

}  // namespace
