// The movie player's ActionScript interpreter against Lua 5.1 on the same
// programs, in one run: recursive fib, string building, array fill and
// sort, member access in a loop, and a loop that makes a closure per turn.
// The ActionScript side is byte code written with the SWF writer's
// assembler (as a compiler emits it: DefineFunction2 with registers), run
// through a movie root; the Lua side is the same program as Lua source.
//   build/bin/script_lua_bench [--reps N] [--filter TEXT] [--side ours|reference]
// One side alone (--side, for profilers) runs without the script time limit.
#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvRuntime.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "bench/common/PairedRuns.h"
#include "tools/SwfWriter/SwfWriter.h"

#include <lua.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qv::swf;
using V = ActionAssembler::Value;

namespace {

// DefineFunction2 flags: no this, arguments or super.
const uint16_t Suppress = 0x02 | 0x08 | 0x20;

// Names go through a constant pool, as a compiler emits them: the pool
// is the program's first action and a push names an entry by index.
class Names
{
public:
    Names(ActionAssembler& a, std::vector<std::string> names) : List(std::move(names)) { a.ConstantPool(List); }
    V operator()(const std::string& name) const
    {
        for (size_t i = 0; i < List.size(); ++i)
            if (List[i] == name)
                return V::Const(uint16_t(i));
        throw std::logic_error("name missing from the pool: " + name);
    }

private:
    std::vector<std::string> List;
};

// r[reg] = value on the stack (popped).
void StoreTo(ActionAssembler& a, uint8_t reg)
{
    a.StoreRegister(reg);
    a.Op(aPop);
}

// for (r[counter] = 0; r[counter] < r[limit]; r[counter]++) body
template <class Body>
void CountedLoop(ActionAssembler& a, uint8_t counter, uint8_t limit, Body body)
{
    a.Push({V::Int(0)});
    StoreTo(a, counter);
    auto top = a.NewLabel(), done = a.NewLabel();
    a.Bind(top);
    a.Push({V::Reg(counter), V::Reg(limit)}).Op(0x48).Op(aNot).If(done);
    body();
    a.Push({V::Reg(counter)}).Op(0x50);
    StoreTo(a, counter);
    a.Jump(top);
    a.Bind(done);
}

Bytes FibProgram()
{
    ActionAssembler a;
    Names n(a, {"fib"});
    auto end = a.NewLabel(), small = a.NewLabel();
    a.DefineFunction2("fib", 2, Suppress, {{1, "n"}}, end);
    a.Push({V::Reg(1), V::Int(2)}).Op(0x48).If(small);
    a.Push({V::Reg(1), V::Int(1)}).Op(aSubtract).Push({V::Int(1), n("fib")}).Op(aCallFunction);
    a.Push({V::Reg(1), V::Int(2)}).Op(aSubtract).Push({V::Int(1), n("fib")}).Op(aCallFunction);
    a.Op(aAdd2).Op(aReturn);
    a.Bind(small);
    a.Push({V::Reg(1)}).Op(aReturn);
    a.Bind(end);
    a.End();
    return a.Finish();
}

Bytes StringProgram()
{
    ActionAssembler a;
    Names n(a, {"length"});
    auto end = a.NewLabel();
    a.DefineFunction2("build", 4, Suppress, {{1, "n"}}, end);
    a.Push({V::Str("")});
    StoreTo(a, 2);
    CountedLoop(a, 3, 1, [&] {
        a.Push({V::Reg(2), V::Reg(3)}).Op(aAdd2);
        StoreTo(a, 2);
    });
    a.Push({V::Reg(2), n("length")}).Op(aGetMember).Op(aReturn);
    a.Bind(end);
    a.End();
    return a.Finish();
}

Bytes SortProgram()
{
    ActionAssembler a;
    Names n(a, {"Array", "sort"});
    auto end = a.NewLabel();
    a.DefineFunction2("sortit", 4, Suppress, {{1, "n"}}, end);
    a.Push({V::Int(0), n("Array")}).Op(aNewObject);
    StoreTo(a, 2);
    CountedLoop(a, 3, 1, [&] {
        a.Push({V::Reg(2), V::Reg(3), V::Reg(3), V::Int(7919)}).Op(aMultiply).Push({V::Reg(1)}).Op(0x3F);
        a.Op(aSetMember);
    });
    a.Push({V::Int(16), V::Int(1), V::Reg(2), n("sort")}).Op(aCallMethod).Op(aPop);
    a.Push({V::Reg(2), V::Int(0)}).Op(aGetMember).Op(aReturn);
    a.Bind(end);
    a.End();
    return a.Finish();
}

Bytes MemberProgram()
{
    ActionAssembler a;
    Names n(a, {"Object", "x"});
    auto end = a.NewLabel();
    a.DefineFunction2("member", 4, Suppress, {{1, "n"}}, end);
    a.Push({V::Int(0), n("Object")}).Op(aNewObject);
    StoreTo(a, 2);
    a.Push({V::Reg(2), n("x"), V::Int(0)}).Op(aSetMember);
    CountedLoop(a, 3, 1, [&] {
        a.Push({V::Reg(2), n("x"), V::Reg(2), n("x")}).Op(aGetMember).Push({V::Int(1)}).Op(aAdd2);
        a.Op(aSetMember);
    });
    a.Push({V::Reg(2), n("x")}).Op(aGetMember).Op(aReturn);
    a.Bind(end);
    a.End();
    return a.Finish();
}

// function closures(n) { var sum = 0; for (var i = 0; i < n; i++) {
//   var f = function (a) { return a + i; }; sum += f(i); } return sum; }
// The captured i is a local variable; the rest stays in registers.
Bytes ClosureProgram()
{
    ActionAssembler a;
    Names n(a, {"i"});
    auto end = a.NewLabel();
    a.DefineFunction2("closures", 4, Suppress & ~0x08, {{1, "n"}}, end);
    a.Push({V::Int(0)});
    StoreTo(a, 2);  // sum
    a.Push({n("i"), V::Int(0)}).Op(0x3C);
    auto top = a.NewLabel(), done = a.NewLabel();
    a.Bind(top);
    a.Push({n("i")}).Op(aGetVariable).Push({V::Reg(1)}).Op(0x48).Op(aNot).If(done);
    auto fend = a.NewLabel();
    a.DefineFunction2("", 2, Suppress, {{1, "a"}}, fend);
    a.Push({V::Reg(1), n("i")}).Op(aGetVariable).Op(aAdd2).Op(aReturn);
    a.Bind(fend);
    StoreTo(a, 3);  // f
    a.Push({V::Reg(2), n("i")}).Op(aGetVariable).Push({V::Int(1), V::Reg(3), V::Undef()});
    a.Op(aCallMethod).Op(aAdd2);
    StoreTo(a, 2);
    a.Push({n("i"), n("i")}).Op(aGetVariable).Op(0x50).Op(0x3C);
    a.Jump(top);
    a.Bind(done);
    a.Push({V::Reg(2)}).Op(aReturn);
    a.Bind(end);
    a.End();
    return a.Finish();
}

const char* const LuaPrograms = R"(
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function build(n) local s = "" for i = 0, n - 1 do s = s .. i end return #s end
function sortit(n) local a = {} for i = 0, n - 1 do a[i + 1] = (i * 7919) % n end table.sort(a) return a[1] end
function member(n) local o = { x = 0 } for i = 1, n do o.x = o.x + 1 end return o.x end
function closures(n)
  local sum = 0
  for i = 0, n - 1 do local f = function(a) return a + i end sum = sum + f(i) end
  return sum
end
)";

class MemoryOpener : public GMvFileOpener
{
public:
    GFile* OpenFileEx(const char* url, GMvLog*) override
    {
        return new GMemoryFile(url, Movie.data(), int(Movie.size()), false);
    }
    SInt64 GetFileModifyTime(const char*) override { return 0; }
    Bytes Movie;
};

// One movie whose first frame defines every function.
class ScriptSide
{
public:
    ScriptSide()
    {
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameCount(1);
        for (const Bytes& program : {FibProgram(), StringProgram(), SortProgram(), MemberProgram(), ClosureProgram()})
            m.Add(kDoAction, tags::DoAction(program));
        m.ShowFrame().End();
        GMv_RegisterRuntime();
        Opener = GPtr<MemoryOpener>::Adopt(new MemoryOpener());
        Opener->Movie = m.Build();
        GMvLoader loader(Opener, GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport()),
                         GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport()));
        Def = GPtr<GMvMovieDefImpl>::Adopt(loader.CreateMovie("bench.swf", GMvLoader::LoadWaitCompletion));
        if (!Def)
            throw std::runtime_error("benchmark movie did not load");
        Root = GPtr<GMvMovieRoot>::Adopt(Def->CreateInstance(true));
        // Calls are timed, not the first frame's definitions.
        Root->GetGlobalContext();
    }
    // Under a profiler a program runs far longer than the script time limit
    // allows, and an aborted run would measure less work.
    void LiftTimeLimit() { Root->GetGlobalContext()->ScriptTimeLimitMs = 0; }
    double Call(const char* name, double n)
    {
        GMvValue arg(n), result;
        if (!Root->Invoke(name, &result, &arg, 1))
            throw std::runtime_error(std::string("script call failed: ") + name);
        return result.NValue;
    }

private:
    GPtr<MemoryOpener> Opener;
    GPtr<GMvMovieDefImpl> Def;
    GPtr<GMvMovieRoot> Root;
};

class LuaSide
{
public:
    LuaSide() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        if (luaL_dostring(L, LuaPrograms) != 0)
            throw std::runtime_error(lua_tostring(L, -1));
    }
    ~LuaSide() { lua_close(L); }
    double Call(const char* name, double n)
    {
        lua_getglobal(L, name);
        lua_pushnumber(L, n);
        if (lua_pcall(L, 1, 1, 0) != 0)
            throw std::runtime_error(lua_tostring(L, -1));
        double r = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return r;
    }

private:
    lua_State* L;
};

}  // namespace

int main(int argc, char** argv)
{
    qvbench::PairedRuns runs(argc, argv, "ActionScript interpreter against Lua 5.1, same programs");
    ScriptSide script;
    LuaSide lua;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--side")
            script.LiftTimeLimit();
    struct Program
    {
        const char* Row;
        const char* Function;
        double N;
    };
    const Program programs[] = {
        {"recursive fib(24)", "fib", 24},
        {"string building, 4000 appends", "build", 4000},
        {"array fill and numeric sort, 20000", "sortit", 20000},
        {"member access in a loop, 200000", "member", 200000},
        {"a closure per turn, 50000", "closures", 50000},
    };
    for (const Program& p : programs)
    {
        if (!runs.wants(p.Row))
            continue;
        // Both sides must compute the same answer.
        double ours = script.Call(p.Function, p.N), theirs = lua.Call(p.Function, p.N);
        if (ours != theirs)
            std::fprintf(stderr, "%s: ActionScript gives %.17g, Lua %.17g\n", p.Row, ours, theirs);
        runs.compare(p.Row, [&] { script.Call(p.Function, p.N); }, [&] { lua.Call(p.Function, p.N); });
    }
    return runs.finish();
}
