// Script functions: closures, DefineFunction2 registers and preload flags,
// this and super, extends and instanceof, try/catch/finally across calls
// and with blocks, checked by what small scripts trace.
#include "ScriptFixture.h"

using namespace script;

namespace {

// DefineFunction2 flags.
enum : uint16_t
{
    PreloadThis = 0x01,
    SuppressThis = 0x02,
    PreloadArguments = 0x04,
    SuppressArguments = 0x08,
    PreloadSuper = 0x10,
    SuppressSuper = 0x20,
    PreloadRoot = 0x40,
    PreloadParent = 0x80,
    PreloadGlobal = 0x100,
};

class FunctionTest : public ScriptTest
{
protected:
    // function C() {}  C.prototype.toString = function () { return "THIS"; }
    // C.prototype[method] = <body as a DefineFunction2 with flags>; o = new C();
    void DefineClass(Script& s, const std::string& method, uint8_t registers, uint16_t flags,
                     const Script::Body& body)
    {
        s.Function("C", {}, [](Script&) {});
        s.GetVar("C").GetMember("prototype").Store(1).Op(0x17);
        s.Push(Reg{1}, "toString").Function("", {}, [](Script& b) { b.Push("THIS").Op(0x3E); }).Op(0x4F);
        s.Push(Reg{1}, method).Function2("", registers, flags, {}, body).Op(0x4F);
        s.Push("o").New("C").Op(0x1D);
    }
};

TEST_F(FunctionTest, ClosuresSeeTheFrameTheyWereMadeIn)
{
    // function counter() { var n = 0; return function () { n++; return n; }; }
    // a = counter(); b = counter(); trace(a()); trace(a()); trace(b()); trace(n);
    Script s;
    s.Function("counter", {}, [](Script& f) {
        f.Push("n", 0).Op(0x3C);
        f.Function("", {}, [](Script& g) { g.Push("n").GetVar("n").Op(0x50).Op(0x1D).GetVar("n").Op(0x3E); });
        f.Op(0x3E);
    });
    s.Push("a").Call("counter").Op(0x1D);
    s.Push("b").Call("counter").Op(0x1D);
    s.Call("a").Trace().Call("a").Trace().Call("b").Trace().GetVar("n").Trace();
    EXPECT_EQ(Run(s), "1|2|1|undefined");
}

TEST_F(FunctionTest, AConstructorReadFromItsPrototypeRunsInItsOwnFrame)
{
    // function outer() { var secret = 42; return function () { return secret; }; }
    // G = outer(); o = new G();
    // trace(G()); trace(o.constructor()); trace(G.prototype.constructor());
    // trace(o.constructor == G);
    Script s;
    s.Function("outer", {}, [](Script& f) {
        f.Push("secret", 42).Op(0x3C);
        f.Function("", {}, [](Script& g) { g.GetVar("secret").Op(0x3E); });
        f.Op(0x3E);
    });
    s.Push("G").Call("outer").Op(0x1D);
    s.Push("o").New("G").Op(0x1D);
    s.Call("G").Trace();
    s.CallMethodOn("o", "constructor").Trace();
    s.Push(0).GetVar("G").GetMember("prototype").Push("constructor").Op(0x52).Trace();
    s.GetVar("o").GetMember("constructor").GetVar("G").Op(0x49).Trace();
    for (uint8_t version : {6, 8})
        EXPECT_EQ(Run(s, version), "42|42|42|true") << "SWF " << int(version);
}

TEST_F(FunctionTest, EndedCallsLeaveNothingToTheNextCallAndKeepWhatClosuresHold)
{
    // function f(x) { var v; trace(v); trace(arguments.length); v = x;
    //   var g = function () { return v; }; if (x == 2) keep = g; }
    // f(1); f(2); f(3); trace(keep());
    // Each call starts with fresh locals, and the frame a kept closure holds
    // is not handed to a later call.
    Script s;
    s.Function("f", {"x"}, [](Script& f) {
        f.Push("v").Op(0x41).GetVar("v").Trace();
        f.GetVar("arguments").GetMember("length").Trace();
        f.Push("v").GetVar("x").Op(0x1D);
        f.Push("g").Function("", {}, [](Script& g) { g.GetVar("v").Op(0x3E); }).Op(0x3C);
        auto skip = f.NewLabel();
        f.GetVar("x").Push(2).Op(0x49).Op(0x12).If(skip);
        f.Push("keep").GetVar("g").Op(0x1D);
        f.Bind(skip);
    });
    s.Call("f", 1).Op(0x17).Call("f", 2).Op(0x17).Call("f", 3).Op(0x17);
    s.Call("keep").Trace();
    EXPECT_EQ(Run(s), "undefined|1|undefined|1|undefined|1|2");
}

// A record decoded once makes every function of later runs: each is an
// object of its own (members, prototype), with the parameters, registers and
// frame of its own definition, whichever call made it.
TEST_F(FunctionTest, FunctionsOfOneRecordAreSeparateObjects)
{
    // function make(k) { return function (a) { return a + k; }; }   (DefineFunction)
    // function make2(k) { return function2 (r1 = a) { return a * k; }; }
    // f = make(1); g = make(10); h = make2(3); i = make2(4);
    // f.tag = "F"; trace(f == g); trace(f(1)); trace(g(1)); trace(g.tag); trace(f.tag);
    // trace(f.prototype == g.prototype); trace(g.prototype.constructor == g);
    // trace(h(2)); trace(i(2)); trace(h == i);
    Script s;
    s.Function("make", {"k"}, [](Script& f) {
        f.Function("", {"a"}, [](Script& g) { g.GetVar("a").GetVar("k").Op(0x47).Op(0x3E); });
        f.Op(0x3E);
    });
    s.Function("make2", {"k"}, [](Script& f) {
        f.Function2("", 2, SuppressThis | SuppressArguments | SuppressSuper, {{1, "a"}},
                    [](Script& g) { g.Push(Reg{1}).GetVar("k").Op(0x0C).Op(0x3E); });
        f.Op(0x3E);
    });
    s.Push("f").Call("make", 1).Op(0x1D);
    s.Push("g").Call("make", 10).Op(0x1D);
    s.Push("h").Call("make2", 3).Op(0x1D);
    s.Push("i").Call("make2", 4).Op(0x1D);
    s.GetVar("f").Push("tag", "F").Op(0x4F);
    s.GetVar("f").GetVar("g").Op(0x66).Trace();
    s.Call("f", 1).Trace().Call("g", 1).Trace();
    s.GetVar("g").GetMember("tag").Trace().GetVar("f").GetMember("tag").Trace();
    Path(s, "f.prototype");
    Path(s, "g.prototype");
    s.Op(0x66).Trace();
    Path(s, "g.prototype.constructor");
    s.GetVar("g").Op(0x66).Trace();
    s.Call("h", 2).Trace().Call("i", 2).Trace();
    s.GetVar("h").GetVar("i").Op(0x66).Trace();
    EXPECT_EQ(Run(s), "false|2|11|undefined|F|false|true|6|8|false");
}

// CallMethod without a method name calls the pushed function with the this
// of the code that calls it: the running method's this, or the target.
TEST_F(FunctionTest, AFunctionCalledWithoutMethodNameGetsTheCallersThis)
{
    // g = function () { return this.tag; }; _root.tag = "root";
    // o = { tag: "O" }; o.m = function () { return g(); };
    // trace(g()); trace(o.m());
    Script s;
    auto callG = [](Script& b) { b.Push(0).GetVar("g").Push(Undef{}).Op(0x52); };
    s.Push("g").Function("", {}, [](Script& f) { f.GetVar("this").GetMember("tag").Op(0x3E); }).Op(0x1D);
    s.SetVar("tag", "root");
    s.Push("o", "tag", "O", 1).Op(0x43).Op(0x1D);
    s.GetVar("o").Push("m").Function("", {}, [&](Script& f) { callG(f); f.Op(0x3E); }).Op(0x4F);
    callG(s);
    s.Trace();
    s.Push(0).GetVar("o").Push("m").Op(0x52).Trace();
    EXPECT_EQ(Run(s), "root|O");
}

// A DefineFunction2 closure makes its own frame only when it needs one; until
// then its reads go on to the frame it was made in, and once made, the frame
// leads there too. "arguments" stays its own.
TEST_F(FunctionTest, AClosureMakesItsFrameWhenItNeedsOne)
{
    // function outer(a, b) { var k = 5;
    //   var inner = function2 () { var own = 1; trace(own + k);
    //                              var nested = function () { return k + own; }; return nested(); };
    //   var reads = function2 () { return k; };
    //   var args = function2 () { return arguments.length; };
    //   trace(inner()); trace(reads()); trace(args()); trace(arguments.length); }
    // outer(1, 2);
    const uint16_t none = SuppressThis | SuppressArguments | SuppressSuper;
    auto call = [](Script& b, const std::string& local) { b.Push(0).GetVar(local).Push(Undef{}).Op(0x52); };
    Script s;
    s.Function("outer", {"a", "b"}, [&](Script& f) {
        f.Push("k", 5).Op(0x3C);
        f.Push("inner").Function2("", 1, none, {}, [](Script& g) {
            g.Push("own", 1).Op(0x3C);
            g.GetVar("own").GetVar("k").Op(0x47).Trace();
            g.Push("nested").Function("", {}, [](Script& h) { h.GetVar("k").GetVar("own").Op(0x47).Op(0x3E); });
            g.Op(0x3C);
            g.Push(0).GetVar("nested").Push(Undef{}).Op(0x52).Op(0x3E);
        });
        f.Op(0x3C);
        f.Push("reads").Function2("", 1, none, {}, [](Script& g) { g.GetVar("k").Op(0x3E); }).Op(0x3C);
        f.Push("args").Function2("", 1, none, {}, [](Script& g) {
            g.GetVar("arguments").GetMember("length").Op(0x3E);
        });
        f.Op(0x3C);
        call(f, "inner");
        f.Trace();
        call(f, "reads");
        f.Trace();
        call(f, "args");
        f.Trace();
        f.GetVar("arguments").GetMember("length").Trace();
    });
    s.Call("outer", 1, 2).Op(0x17);
    EXPECT_EQ(Run(s), "6|6|5|0|2");
}

TEST_F(FunctionTest, ArgumentsBeyondTheParametersAndMissingOnes)
{
    // function f(a, b) { trace(a); trace(b); trace(arguments.length); trace(arguments[2]); }
    Script s;
    s.Function("f", {"a", "b"}, [](Script& f) {
        f.GetVar("a").Trace().GetVar("b").Trace();
        f.GetVar("arguments").GetMember("length").Trace();
        f.GetVar("arguments").Push(2).Op(0x4E).Trace();
    });
    s.Call("f", 1, 2, 3).Op(0x17).Call("f", "x").Op(0x17);
    EXPECT_EQ(Run(s), "1|2|3|3|x|undefined|1|undefined");
}

// The arguments of a call lie on the caller's stack: a function defined on
// the root and called from a sprite's frame, or from a movie of another
// level, still sees them, besides its named parameters.
TEST_F(FunctionTest, ArgumentsOfACallFromAnotherClipOrLevel)
{
    using namespace qv::swf;
    // _level0: function f(a) { trace(a + " " + arguments.length + " " + arguments[0] + arguments[1]); }
    Script define;
    define.Function("f", {"a"}, [](Script& f) {
        f.GetVar("a").Push(" ").Op(0x47).GetVar("arguments").GetMember("length").Op(0x47).Push(" ").Op(0x47);
        f.GetVar("arguments").Push(0).Op(0x4E).Op(0x47).GetVar("arguments").Push(1).Op(0x4E).Op(0x47).Trace();
    });
    define.A.GetUrl("child.swf", "_level1");

    Script fromSprite;
    fromSprite.Push("below");  // an unrelated value under the arguments
    CallOn(fromSprite, "_root", "f", "p", "q").Op(0x17).Op(0x17);
    TagList spriteTags;
    spriteTags.Add(kDoAction, tags::DoAction(fromSprite.Finish())).ShowFrame().End();

    Script fromLevel;
    CallOn(fromLevel, "_level0", "f", "r", "s").Op(0x17);
    MovieWriter child(Signature::Fws, 8);
    child.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    child.Add(kDoAction, tags::DoAction(fromLevel.Finish())).ShowFrame().End();
    ASSERT_TRUE(WriteFile(Dir + "/child.swf", child.Build()));

    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(2);
    m.Add(kDefineSprite, tags::DefineSprite(1, 1, spriteTags));
    m.Add(kDoAction, tags::DoAction(define.Finish())).ShowFrame();
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 1, nullptr, "b")).ShowFrame().End();
    Root = StartMovie(m);
    ASSERT_TRUE(Root);
    Root->Advance(Root->GetFrameTime(), 0);
    std::string traced = Traces();
    EXPECT_EQ(traced.substr(0, 13), "r 2 rs|p 2 pq") << Log->All();
}

TEST_F(FunctionTest, ACallOfAFunctionMadeOutsideAnyCallGetsItsOwnFrameWhenItFirstNeedsOne)
{
    // function f(d) {   // registers only: this, arguments and super suppressed
    //   var g = function () { return n; };  // made before the call has a local
    //   var n = d; if (d < 2) f(d + 1); trace(g()); }
    // f(0); trace(n);
    // The closure holds the frame its local is added to later, and each
    // level of the recursion keeps its own n.
    Script s;
    s.Function2("f", 2, SuppressThis | SuppressArguments | SuppressSuper, {{1, "d"}}, [](Script& f) {
        f.Push("g").Function("", {}, [](Script& g) { g.GetVar("n").Op(0x3E); }).Op(0x3C);
        f.Push("n", Reg{1}).Op(0x3C);
        auto skip = f.NewLabel();
        f.Push(Reg{1}, 2).Op(0x48).Op(0x12).If(skip);
        f.Push(Reg{1}, 1).Op(0x47).Push(1, "f").Op(0x3D).Op(0x17);
        f.Bind(skip);
        f.Call("g").Trace();
    });
    s.Call("f", 0).Op(0x17).GetVar("n").Trace();
    EXPECT_EQ(Run(s), "2|1|0|undefined");
}

TEST_F(FunctionTest, DefineFunction2PreloadsRegistersInOrder)
{
    // Preloads fill registers from 1 in the order this, arguments, super,
    // _root, _parent, _global; parameters keep the registers they name.
    Script s;
    s.Push("o").New("Object").Op(0x1D);
    s.GetVar("o").Push("f");
    s.Function2("", 8, PreloadThis | PreloadArguments | PreloadRoot | PreloadGlobal | SuppressSuper,
                {{7, "p"}}, [](Script& f) {
                    f.Push(Reg{1}).Push("o").Op(0x1C).Op(0x66).Trace();  // this === o
                    f.Push(Reg{2}).Trace();                              // arguments
                    f.Push(Reg{3}).Trace();                              // _root
                    f.Push(Reg{4}).Push("_global").Op(0x1C).Op(0x66).Trace();
                    f.Push(Reg{7}).Trace();  // the parameter
                    f.GetVar("p").Trace();   // a register parameter is no variable
                });
    s.Op(0x4F);
    s.CallMethodOn("o", "f", "a", "b").Op(0x17);
    EXPECT_EQ(Run(s), "true|a,b|_level0|true|a|undefined");
}

TEST_F(FunctionTest, SuppressedNamesAreNotLocalsAndRegistersOutOfRangeAreRefused)
{
    // With this and arguments suppressed the names resolve as plain
    // variables: "this" is the timeline and "arguments" undefined.
    Script s;
    s.Function2("f", 2, SuppressThis | SuppressArguments | SuppressSuper, {}, [](Script& f) {
        f.GetVar("this").Trace();
        f.GetVar("arguments").Trace();
        f.Push(Reg{5}).Trace();  // beyond the call's two registers
    });
    s.Call("f", 1).Op(0x17);
    // "arguments" is then made on demand from the frame, which records no
    // arguments for a DefineFunction2 call: an empty array.
    std::string out = Run(s);
    EXPECT_EQ(out.substr(0, out.find('|', out.find('|') + 1)), "_level0|");
    EXPECT_TRUE(Logged("Invalid local register 5")) << Log->All();
}

TEST_F(FunctionTest, SuperStandsForThePrototypeAboveTheMethodsOwner)
{
    // The class's toString is not seen through super: super's lookups
    // start at the Object prototype, whose toString is the plain one and
    // runs on the real this.
    Script s;
    DefineClass(s, "base", 2, 0, [](Script& f) {
        f.CallMethodOn("this", "toString").Trace();
        f.CallMethodOn("super", "toString").Trace();
        f.CallMethodOn("super", "valueOf").Push("o").Op(0x1C).Op(0x66).Trace();
    });
    s.CallMethodOn("o", "base").Op(0x17);
    EXPECT_EQ(Run(s), "THIS|[object Object]|true");
}

TEST_F(FunctionTest, ASuperCallOfAMethodNoPrototypeHoldsIsSilent)
{
    Script s;
    DefineClass(s, "base", 2, 0, [](Script& f) {
        f.CallMethodOn("super", "nowhere").Trace();
        f.Trace("after");
    });
    s.CallMethodOn("o", "base").Op(0x17);
    EXPECT_EQ(Run(s), "undefined|after");
    EXPECT_FALSE(Logged("nowhere")) << Log->All();
}

}  // namespace

namespace {

// A function's "prototype" object and "__proto__" member are made when its
// members are first used; whatever a script touches first, they look as if
// made with the function.
TEST_F(FunctionTest, AFunctionsPrototypeLooksMadeWithTheFunction)
{
    auto define = [](Script& s) { s.Function("f", {}, [](Script&) {}); };
    const ScriptCase cases[] = {
        {"the prototype knows its constructor and inherits from Object", [&](Script& s) {
             define(s);
             Path(s, "f.prototype.constructor");
             s.GetVar("f").Op(0x66).Trace();
             Path(s, "f.prototype.__proto__");
             Path(s, "Object.prototype");
             s.Op(0x66).Trace();
         }, "true|true"},
        {"the function is a Function before any member is used", [&](Script& s) {
             define(s);
             s.GetVar("f").GetVar("Function").Op(0x54).Trace();
             Path(s, "f.__proto__");
             Path(s, "Function.prototype");
             s.Op(0x66).Trace();
         }, "true|true"},
        {"a member set first joins the hidden, undeletable prototype", [&](Script& s) {
             define(s);
             s.GetVar("f").Push("a", 1).Op(0x4F);
             CallOn(s, "f", "hasOwnProperty", "prototype").Trace();
             CallOn(s, "f", "isPropertyEnumerable", "prototype").Trace();
             CallOn(s, "f", "isPropertyEnumerable", "a").Trace();
             s.GetVar("f").Push("prototype").Op(0x3A).Trace();
             s.GetVar("f").GetMember("prototype").Op(0x44).Trace();
         }, "true|false|true|false|object"},
        {"new builds on the prototype", [&](Script& s) {
             define(s);
             s.Push("o").New("f").Op(0x1D);
             Path(s, "o.__proto__");
             Path(s, "f.prototype");
             s.Op(0x66).Trace();
             s.GetVar("o").GetVar("f").Op(0x54).Trace();
         }, "true|true"},
        {"a prototype replaced first stays replaced", [&](Script& s) {
             define(s);
             s.GetVar("f").Push("prototype", 5).Op(0x4F);
             Path(s, "f.prototype");
             s.Trace();
             s.GetVar("f").Push("prototype").Op(0x3A).Trace();
         }, "5|false"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(FunctionTest, ResolveHandlerAnswersMissingMembers)
{
    // o.__resolve = function (n) { return "got " + n; }; o.x = 1;
    // trace(o.x); trace(o.y); with (o) { trace(z); }: a with scope counts
    // only the members it has, so z is looked up further and found nowhere.
    Script s;
    s.Push("o").New("Object").Op(0x1D);
    s.GetVar("o").Push("__resolve");
    s.Function("", {"n"}, [](Script& f) { f.Push("got ").GetVar("n").Op(0x47).Op(0x3E); });
    s.Op(0x4F);
    s.GetVar("o").Push("x", 1).Op(0x4F);
    s.GetVar("o").GetMember("x").Trace();
    s.GetVar("o").GetMember("y").Trace();
    s.GetVar("o").With([](Script& w) { w.GetVar("z").Trace(); });
    EXPECT_EQ(Run(s), "1|got y|undefined");
}

TEST_F(FunctionTest, AWithScopeLeavesANameItsResolveHandlerWouldAnswerToTheScopesBelow)
{
    // o.__resolve = function (n) { return this.tag + n; }; o.tag = "o:";
    // z = "clip z"; with (o) { trace(z); trace(tag); } trace(o.w);
    Script s;
    s.Push("o").New("Object").Op(0x1D);
    s.GetVar("o").Push("__resolve");
    s.Function("", {"n"}, [](Script& f) { f.GetVar("this").GetMember("tag").GetVar("n").Op(0x47).Op(0x3E); });
    s.Op(0x4F);
    s.GetVar("o").Push("tag", "o:").Op(0x4F);
    s.Push("z", "clip z").Op(0x1D);
    s.GetVar("o").With([](Script& w) { w.GetVar("z").Trace().GetVar("tag").Trace(); });
    s.GetVar("o").GetMember("w").Trace();
    EXPECT_EQ(Run(s), "clip z|o:|o:w");
}

}  // namespace

namespace {

Script::Body TraceText(const char* text)
{
    return [text](Script& b) { b.Trace(text); };
}

TEST_F(FunctionTest, FinallyRunsOnceOnEveryWayOut)
{
    struct Case
    {
        const char* Name;
        std::function<void(Script&)> Build;
        const char* Expected;
    };
    const Case cases[] = {
        {"normal end without catch",
         [](Script& s) { s.Try("e", -1, TraceText("body"), nullptr, TraceText("finally")).Trace("after"); },
         "body|finally|after"},
        {"normal end with catch: the body jumps to the finally block",
         [](Script& s) {
             s.Try("e", -1, TraceText("body"), TraceText("catch"), TraceText("finally")).Trace("after");
         },
         "body|finally|after"},
        {"throw caught by name",
         [](Script& s) {
             s.Try("e", -1, [](Script& b) { b.Push("boom").Op(0x2A).Trace("not reached"); },
                   [](Script& c) { c.Push("caught ").GetVar("e").Op(0x47).Trace(); }, TraceText("finally"));
             s.Trace("after").GetVar("e").Trace();
         },
         "caught boom|finally|after|undefined"},
        {"throw across a call",
         [](Script& s) {
             s.Function("f", {}, [](Script& f) { f.Push("deep").Op(0x2A).Trace("not reached"); });
             s.Try("e", -1, [](Script& b) { b.Call("f").Op(0x17).Trace("not reached"); },
                   [](Script& c) { c.GetVar("e").Trace(); }, nullptr);
         },
         "deep"},
        {"return in the body runs the finally block",
         [](Script& s) {
             s.Function("h", {}, [](Script& f) {
                 f.Try("e", -1, [](Script& b) { b.Push("r").Op(0x3E); }, nullptr, TraceText("finally"));
             });
             s.Call("h").Trace();
         },
         "finally|r"},
        {"a finally block that returns discards the exception",
         [](Script& s) {
             s.Function("g", {}, [](Script& f) {
                 f.Try("e", -1, [](Script& b) { b.Push("x").Op(0x2A); }, nullptr,
                       [](Script& fin) { fin.Push("fin").Op(0x3E); });
             });
             s.Try("e", -1, [](Script& b) { b.Call("g").Trace(); }, TraceText("caught"), nullptr);
         },
         "fin"},
        {"a return in a catch block ends the function, after its finally block",
         [](Script& s) {
             s.Function("k", {}, [](Script& f) {
                 f.Try("e", -1, [](Script& b) { b.Push("x").Op(0x2A); },
                       [](Script& c) { c.Push("c").Op(0x3E); }, TraceText("finally"));
                 f.Trace("after").Push("end").Op(0x3E);
             });
             s.Call("k").Trace();
         },
         "finally|c"},
        {"an uncaught throw ends the script",
         [](Script& s) {
             s.Function("f", {}, [](Script& f) { f.Push("lost").Op(0x2A); });
             s.Trace("before").Call("f").Op(0x17).Trace("not reached");
         },
         "before"},
    };
    for (const Case& c : cases)
    {
        ClearLog();
        Script s;
        c.Build(s);
        EXPECT_EQ(Run(s), c.Expected) << c.Name;
    }
}

TEST_F(FunctionTest, CatchIntoARegisterOfTheFunction)
{
    Script s;
    s.Function2("f", 3, SuppressThis | SuppressArguments | SuppressSuper, {}, [](Script& f) {
        f.Try("", 2, [](Script& b) { b.Push("into r2").Op(0x2A); },
              [](Script& c) { c.Push(Reg{2}).Trace(); }, nullptr);
        f.Push(Reg{2}).Trace();  // reset once the catch block is done
    });
    s.Call("f").Op(0x17);
    EXPECT_EQ(Run(s), "into r2|undefined");
}

// Outside a function with registers the catch register is still taken as a
// local register: there is none, so the exception lands in global register
// 0 (with the environment's message), which is cleared after the catch.
TEST_F(FunctionTest, CatchIntoARegisterOutsideAFunctionUsesGlobalRegisterZero)
{
    Script s;
    s.Try("", 2, [](Script& b) { b.Push("caught").Op(0x2A); },
          [](Script& c) { c.Push(Reg{0}).Trace().Push(Reg{2}).Trace(); }, nullptr);
    s.Push(Reg{0}).Trace();
    EXPECT_EQ(Run(s), "caught|undefined|undefined");
    EXPECT_TRUE(Logged("Invalid local register 2, stack only has 0 entries"));
}

// An exception goes to the try blocks after the action during which it was
// thrown, whichever action that is: a conversion that throws ends the try
// body at once, and a function called while one is pending (the second
// argument's valueOf of Math.min) ends at its first action, so the first
// exception is the one caught. The recorded conformance movies
// avm1/math_swf7 and avm1/math_swf8 show "caught: A" for the Math.min case.
TEST_F(FunctionTest, AnExceptionIsHandledAfterTheActionThatLeftIt)
{
    // o = {}; o.valueOf = function () { trace("will throw " + n); throw n; }
    // with the name n given to each object.
    auto thrower = [](Script& s, const std::string& name) {
        s.Push(name).New("Object").Op(0x1D);
        s.GetVar(name).Push("valueOf");
        s.Function("", {}, [name](Script& f) {
            f.Trace("will throw " + name).Push(name).Op(0x2A);
        });
        s.Op(0x4F);
    };
    auto caught = [](Script& c) { c.Push("caught ").GetVar("e").Op(0x47).Trace(); };
    struct Case
    {
        const char* Name;
        std::function<void(Script&)> Body;
        const char* Expected;
    };
    const Case cases[] = {
        {"Add2 converting an object: try { a + 1; trace(\"not reached\"); f(); }",
         [](Script& b) {
             b.GetVar("A").Push(1).Op(0x47).Op(0x17).Trace("not reached");
             b.Call("f").Op(0x17);
         },
         "will throw A|caught A"},
        {"Math.min of two throwing objects: the first exception stays",
         [](Script& b) {
             b.GetVar("B").GetVar("A").Push(2).GetVar("Math").Push("min").Op(0x52).Op(0x17).Trace("not reached");
         },
         "will throw A|will throw B|caught A"},
    };
    for (const Case& c : cases)
    {
        ClearLog();
        Script s;
        thrower(s, "A");
        thrower(s, "B");
        s.Function("f", {}, TraceText("in f"));
        s.Try("e", -1, c.Body, caught, nullptr);
        EXPECT_EQ(Run(s), c.Expected) << c.Name;
    }
}

}  // namespace

// Native functions have no prototype: "call" and "apply" are found on
// Function itself and on script functions, never on the constructors of
// built-in classes (made when the movie starts or on first use) nor on
// their methods.
TEST_F(FunctionTest, OnlyFunctionAndScriptFunctionsHaveCallAndApply)
{
    const char* classes[] = {"Object",   "MovieClip",          "Array",           "String",
                             "Number",   "Boolean",            "Date",            "AsBroadcaster",
                             "TextField", "Stage",             "Color",           "flash.geom.Point",
                             "System.capabilities", "Array.prototype.push", "Object.prototype.hasOwnProperty"};
    for (uint8_t version : {6, 8})
        for (const char* path : classes)
        {
            ClearLog();
            Script s;
            // A string method first: String is then made through its prototype.
            s.Push("abc").GetMember("length").Op(0x17);
            for (const char* member : {".__proto__", ".call", ".apply"})
            {
                Path(s, std::string(path) + member);
                s.Op(0x44).Trace();
            }
            EXPECT_EQ(Run(s, version), "undefined|undefined|undefined")
                << path << " (SWF " << int(version) << ")\n" << Log->All();
        }
    ClearLog();
    Script s;
    s.Function("f", {}, [](Script&) {});
    for (const char* path : {"Function.call", "Function.apply", "f.call", "f.apply"})
    {
        Path(s, path);
        s.Op(0x44).Trace();
    }
    EXPECT_EQ(Run(s), "function|function|function|function");
}

TEST_F(FunctionTest, CallAndApplyOfABuiltinConstructorAreNotFound)
{
    const ScriptCase cases[] = {
        {"Array.apply(null, [1, 2]) gives undefined", [](Script& s) {
             s.Push(2, 1, 2).Op(0x42).Push(nullptr, 2).GetVar("Array").Push("apply").Op(0x52).Trace();
         }, "undefined", "Error: Static method 'apply' is not found."},
        {"a base class run with Object.call(this) still constructs", [](Script& s) {
             // function Sub(v) { Object.call(this); this.v = v; }  o = new Sub(4);
             s.Function("Sub", {"v"}, [](Script& f) {
                 f.GetVar("this").Push(1).GetVar("Object").Push("call").Op(0x52).Op(0x17);
                 f.GetVar("this").Push("v").GetVar("v").Op(0x4F);
             });
             s.Push("o").New("Sub", 4).Op(0x1D);
             Path(s, "o.v");
             s.Trace();
             s.GetVar("o").GetVar("Sub").Op(0x54).Trace();
         }, "4|true", "Error: Static method 'call' is not found."},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}
