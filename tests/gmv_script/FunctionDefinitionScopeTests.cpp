// What a script function keeps of where it was defined: the clip it runs
// for (once that clip is removed, the clip placed later at the same path,
// found in the movie the function was made in, or the caller when none is)
// and the with scopes around its definition.
#include "ScriptFixture.h"

using namespace script;

namespace {

// DefineFunction2 flags of a function that sees no this, arguments or super.
const uint16_t SeesNoThisArgumentsOrSuper = 0x02 | 0x08 | 0x20;

// _root.createEmptyMovieClip("c", 1).x = x
void PlaceClip(Script& s, const char* x)
{
    CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Push("x", x).Op(0x4F);
}

// Defines f in clip c (a function returning x), calls it as the root's g
// while c lives, after c was replaced by another clip at its path, and
// after c was removed for good.
void CallAcrossRemovals(Script& s, const Script::Body& defineF)
{
    s.SetVar("x", "root");
    PlaceClip(s, "first");
    s.GetVar("c").Op(0x20);
    defineF(s);
    s.Push("").Op(0x20);
    s.Push("g").GetVar("c").GetMember("f").Op(0x1D);
    s.Call("g").Trace();
    s.Push("/c").Op(0x25);
    PlaceClip(s, "second");
    s.Call("g").Trace();
    s.Push("/c").Op(0x25);
    s.Call("g").Trace();
}

// name = a function returning v, defined by defineV.
void DefineReturningV(Script& s, const char* name, const std::function<void(Script&, const Script::Body&)>& defineV)
{
    s.Push(name);
    defineV(s, [](Script& f) { f.GetVar("v").Op(0x3E); });
    s.Op(0x1D);
}

class FunctionDefinitionScopeTest : public ScriptTest
{
};

TEST_F(FunctionDefinitionScopeTest, AFunctionOfARemovedClipRunsForTheClipNowAtItsPath)
{
    const ScriptCase cases[] = {
        {"DefineFunction", [](Script& s) {
             CallAcrossRemovals(s, [](Script& d) { d.Function("f", {}, [](Script& f) { f.GetVar("x").Op(0x3E); }); });
         }, "first|second|root"},
        {"DefineFunction2 without this, arguments or super", [](Script& s) {
             CallAcrossRemovals(s, [](Script& d) {
                 d.Function2("f", 1, SeesNoThisArgumentsOrSuper, {}, [](Script& f) { f.GetVar("x").Op(0x3E); });
             });
         }, "first|second|root"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(FunctionDefinitionScopeTest, AFunctionSeesTheWithScopesItWasDefinedIn)
{
    const std::function<void(Script&, const Script::Body&)> kinds[] = {
        [](Script& s, const Script::Body& body) { s.Function("", {}, body); },
        [](Script& s, const Script::Body& body) { s.Function2("", 1, SeesNoThisArgumentsOrSuper, {}, body); },
    };
    for (const auto& define : kinds)
    {
        const ScriptCase c{"with (o) { f = function () { return v; }; } g = function () { return v; };",
                           [&define](Script& s) {
                               s.SetVar("v", "clip").Push("o", "v", "in o", 1).Op(0x43).Op(0x1D);
                               s.GetVar("o").With([&define](Script& w) { DefineReturningV(w, "f", define); });
                               DefineReturningV(s, "g", define);
                               s.Call("f").Trace().Call("g").Trace();
                           },
                           "in o|clip"};
        Check(c);
    }
}

}  // namespace
