// What records keep between runs: a GetMember or SetMember record remembers
// the member slot it found last, a Push record its operands made ready.
// The member rows run one read site (get(o) = o.x) and one write site
// (set(o, v): o.x = v) over and over while the object, its member table,
// its watch points and the member's kind change under them: every read and
// write must see what the full member access would. The push rows run the
// same record several times: each run pushes what the first did, and a
// pool entry named before the pool exists is undefined until it does.
#include "ScriptFixture.h"

using namespace script;

namespace {

class MemberSiteTest : public ScriptTest
{
};

class PushSiteTest : public ScriptTest
{
};

// for (r[1] = 0; r[1] < times; r[1]++) body
void Repeat(Script& s, int times, const std::function<void(Script&)>& body)
{
    auto top = s.NewLabel(), done = s.NewLabel();
    s.Push(0).Store(1).Op(0x17).Bind(top);
    s.Push(Reg{1}, times).Op(0x48).Op(0x12).If(done);
    body(s);
    s.Push(Reg{1}).Op(0x50).Store(1).Op(0x17).Jump(top).Bind(done);
}

// function get(o) { return o.x; }  function set(o, v) { o.x = v; }
// function getn(o, n) { return o[n]; }
void DefineAccessors(Script& s)
{
    s.Function("get", {"o"}, [](Script& f) { f.GetVar("o").GetMember("x").Op(0x3E); });
    s.Function("set", {"o", "v"}, [](Script& f) { f.GetVar("o").Push("x").GetVar("v").Op(0x4F); });
    s.Function("getn", {"o", "n"}, [](Script& f) { f.GetVar("o").GetVar("n").Op(0x4E).Op(0x3E); });
}

// name = new Object(); set(name, x)
void NewWithX(Script& s, const char* name, int x)
{
    s.Push(name).New("Object").Op(0x1D);
    s.Push(x).GetVar(name).Push(2, "set").Op(0x3D).Op(0x17);
}

void TraceGet(Script& s, const char* object) { s.GetVar(object).Push(1, "get").Op(0x3D).Trace(); }

template <class T>
void Set(Script& s, const char* object, T value)
{
    s.Push(value).GetVar(object).Push(2, "set").Op(0x3D).Op(0x17);
}

TEST_F(MemberSiteTest, SitesFollowChangesOfTheObjectAndItsMembers)
{
    const ScriptCase cases[] = {
        {"another object at the same site", [](Script& s) {
             DefineAccessors(s);
             NewWithX(s, "a", 1);
             NewWithX(s, "b", 2);
             TraceGet(s, "a");
             TraceGet(s, "b");
             TraceGet(s, "a");
             Set(s, "b", 3);
             TraceGet(s, "a");
             TraceGet(s, "b");
         }, "1|2|1|1|3"},
        {"another name at the same site", [](Script& s) {
             DefineAccessors(s);
             NewWithX(s, "a", 1);
             s.GetVar("a").Push("y", 5).Op(0x4F);
             for (const char* name : {"x", "y", "x", "z"})
                 s.Push(name).GetVar("a").Push(2, "getn").Op(0x3D).Trace();
         }, "1|5|1|undefined"},
        {"a member deleted and made again", [](Script& s) {
             DefineAccessors(s);
             NewWithX(s, "a", 1);
             TraceGet(s, "a");
             s.GetVar("a").Push("x").Op(0x3A).Op(0x17);
             TraceGet(s, "a");
             Set(s, "a", 7);
             TraceGet(s, "a");
         }, "1|undefined|7"},
        {"a deleted member uncovers the prototype's", [](Script& s) {
             DefineAccessors(s);
             NewWithX(s, "p", 10);
             NewWithX(s, "a", 1);
             s.GetVar("a").Push("__proto__").GetVar("p").Op(0x4F);
             TraceGet(s, "a");
             s.GetVar("a").Push("x").Op(0x3A).Op(0x17);
             TraceGet(s, "a");
         }, "1|10"},
        {"a getter and setter put over a plain member", [](Script& s) {
             DefineAccessors(s);
             NewWithX(s, "a", 1);
             TraceGet(s, "a");
             Set(s, "a", 2);
             s.Function("setter", {"v"}, [](Script& f) { f.Push("setter ").GetVar("v").Op(0x47).Trace(); });
             s.Function("getter", {}, [](Script& f) { f.Push(42).Op(0x3E); });
             s.GetVar("setter").GetVar("getter").Push("x", 3).GetVar("a").Push("addProperty").Op(0x52).Op(0x17);
             TraceGet(s, "a");
             Set(s, "a", 9);
             TraceGet(s, "a");
         }, "1|42|setter 9|42"},
        {"a watch point set after the site was used", [](Script& s) {
             DefineAccessors(s);
             NewWithX(s, "a", 1);
             Set(s, "a", 2);
             TraceGet(s, "a");
             s.Function("w", {"name", "old", "value"}, [](Script& f) { f.GetVar("value").Push(10).Op(0x0C).Op(0x3E); });
             s.GetVar("w").Push("x", 2).GetVar("a").Push("watch").Op(0x52).Op(0x17);
             Set(s, "a", 3);
             TraceGet(s, "a");
             s.Push("x", 1).GetVar("a").Push("unwatch").Op(0x52).Op(0x17);
             Set(s, "a", 4);
             TraceGet(s, "a");
         }, "2|30|4"},
        {"a member made read-only after the site was used", [](Script& s) {
             DefineAccessors(s);
             NewWithX(s, "a", 1);
             Set(s, "a", 2);
             s.Push(4, "x").GetVar("a").Push(3, "ASSetPropFlags").Op(0x3D).Op(0x17);
             Set(s, "a", 3);
             TraceGet(s, "a");
         }, "2"},
        {"an object freed and another made in its place", [](Script& s) {
             DefineAccessors(s);
             for (int i = 1; i <= 3; ++i)
             {
                 NewWithX(s, "a", i);
                 TraceGet(s, "a");
                 s.Push("a", nullptr).Op(0x1D);
             }
         }, "1|2|3"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

// SWF 6 names match in any letter case: a site filled under one spelling
// reads the same member under another.
TEST_F(MemberSiteTest, OldMoviesMatchNamesInAnyCase)
{
    const ScriptCase c = {"case-insensitive names", [](Script& s) {
                              DefineAccessors(s);
                              NewWithX(s, "a", 1);
                              for (const char* name : {"x", "X", "x"})
                                  s.Push(name).GetVar("a").Push(2, "getn").Op(0x3D).Trace();
                          }, "1|1|1"};
    Check(c, 6);
}

TEST_F(PushSiteTest, RepeatedPushesGiveWhatTheFirstGave)
{
    const ScriptCase cases[] = {
        {"every kind of operand", [](Script& s) {
             Repeat(s, 3, [](Script& b) {
                 b.Push("text", 7, 2.5, true, nullptr, Undef{}, Reg{1});
                 for (int i = 0; i < 7; ++i)
                     b.Trace();
             });
         }, "0|undefined|null|true|2.5|7|text|1|undefined|null|true|2.5|7|text|2|undefined|null|true|2.5|7|text"},
        {"registers of a function with its own", [](Script& s) {
             s.Function2("f", 3, 0x02 | 0x08 | 0x20, {{2, "a"}}, [](Script& f) {
                 f.Push(Reg{2}, Reg{2}).Op(0x47).Op(0x3E);
             });
             for (int i = 1; i <= 3; ++i)
                 s.Push(i, 1, "f").Op(0x3D).Trace();
             Repeat(s, 3, [](Script& b) { b.Push(Reg{1}, 1, "f").Op(0x3D).Trace(); });
         }, "2|4|6|0|2|4"},
        {"a pool entry named before the pool and after a second pool", [](Script& s) {
             // The pools run in the third turn only.
             Repeat(s, 5, [](Script& b) {
                 auto skip = b.NewLabel();
                 b.Push(Pool{0}).Trace().Push(Reg{1}, 2).Op(0x49).Op(0x12).If(skip);
                 b.Pool({"first"}).Pool({"second"}).Bind(skip);
             });
         }, "undefined|undefined|undefined|first|first", "DeclDict was already processed"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

}  // namespace
