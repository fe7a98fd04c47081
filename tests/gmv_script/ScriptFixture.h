// Script tests: byte code written with the SWF writer's assembler through a
// small fluent builder, placed in DoAction tags of a movie of a chosen SWF
// version, played by a movie root; the fixture collects what the scripts
// trace and what they log.
#pragma once

#include "gmv_player/PlayerFixture.h"

#include "Gmv/Player/GMvClock.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASRandom.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace script {

using qv::swf::ActionAssembler;
using qv::swf::Bytes;
using V = ActionAssembler::Value;

struct Undef {};
struct Reg
{
    uint8_t N;
};
struct Pool
{
    uint16_t Index;
};

inline V Val(const char* s) { return V::Str(s); }
inline V Val(const std::string& s) { return V::Str(s); }
inline V Val(int i) { return V::Int(i); }
inline V Val(double d) { return V::Dbl(d); }
inline V Val(bool b) { return V::Bool(b); }
inline V Val(std::nullptr_t) { return V::Nul(); }
inline V Val(Undef) { return V::Undef(); }
inline V Val(Reg r) { return V::Reg(r.N); }
inline V Val(Pool p) { return V::Const(p.Index); }

// Byte code built call by call. Function bodies, with blocks and try
// blocks are given as lambdas that add to the same builder.
class Script
{
public:
    typedef std::function<void(Script&)> Body;

    template <class... T>
    Script& Push(T... values)
    {
        A.Push({Val(values)...});
        return *this;
    }
    Script& Op(uint8_t code)
    {
        A.Op(code);
        return *this;
    }
    Script& Trace() { return Op(0x26); }
    template <class T>
    Script& Trace(T value)
    {
        return Push(value).Trace();
    }
    Script& GetVar(const std::string& name) { return Push(name).Op(0x1C); }
    template <class T>
    Script& SetVar(const std::string& name, T value)
    {
        return Push(name, value).Op(0x1D);
    }
    // Pushes the arguments (last first), their count and the name.
    template <class... T>
    Script& Call(const std::string& name, T... args)
    {
        PushReversed(args...);
        return Push(int(sizeof...(T)), name).Op(0x3D);
    }
    // The object must already be on the stack under the arguments: the
    // builder pushes object first, then arguments and count, then swaps.
    // Use CallMethodOn for the common case of an object in a variable.
    template <class... T>
    Script& CallMethodOn(const std::string& objectVar, const std::string& method, T... args)
    {
        PushReversed(args...);
        Push(int(sizeof...(T)));
        GetVar(objectVar);
        return Push(method).Op(0x52);
    }
    template <class... T>
    Script& New(const std::string& className, T... args)
    {
        PushReversed(args...);
        return Push(int(sizeof...(T)), className).Op(0x40);
    }
    Script& GetMember(const std::string& name) { return Push(name).Op(0x4E); }
    Script& Pool(const std::vector<std::string>& pool)
    {
        A.ConstantPool(pool);
        return *this;
    }
    Script& Store(uint8_t reg)
    {
        A.StoreRegister(reg);
        return *this;
    }
    Script& Function(const std::string& name, const std::vector<std::string>& params, const Body& body)
    {
        auto end = A.NewLabel();
        A.DefineFunction(name, params, end);
        body(*this);
        A.Bind(end);
        return *this;
    }
    Script& Function2(const std::string& name, uint8_t registers, uint16_t flags,
                      const std::vector<ActionAssembler::Param>& params, const Body& body)
    {
        auto end = A.NewLabel();
        A.DefineFunction2(name, registers, flags, params, end);
        body(*this);
        A.Bind(end);
        return *this;
    }
    // try { body } catch (name or register) { onCatch } finally { onFinally };
    // a null lambda leaves that block out.
    Script& Try(const std::string& catchName, int catchRegister, const Body& body, const Body& onCatch,
                const Body& onFinally)
    {
        auto tryEnd = A.NewLabel(), catchEnd = A.NewLabel(), finallyEnd = A.NewLabel();
        A.Try(tryEnd, catchEnd, finallyEnd, bool(onCatch), bool(onFinally), catchName, catchRegister);
        body(*this);
        // As a compiler does: a body that ends normally jumps over the catch
        // block to the finally block.
        if (onCatch)
            A.Jump(catchEnd);
        A.Bind(tryEnd);
        if (onCatch)
            onCatch(*this);
        A.Bind(catchEnd);
        if (onFinally)
            onFinally(*this);
        A.Bind(finallyEnd);
        return *this;
    }
    // with (object on the stack) { body }
    Script& With(const Body& body)
    {
        auto end = A.NewLabel();
        A.With(end);
        body(*this);
        A.Bind(end);
        return *this;
    }
    Script& Raw(uint8_t code, const Bytes& payload)
    {
        A.Raw(code, payload);
        return *this;
    }
    ActionAssembler::Label NewLabel() { return A.NewLabel(); }
    Script& Bind(ActionAssembler::Label l)
    {
        A.Bind(l);
        return *this;
    }
    Script& Jump(ActionAssembler::Label l)
    {
        A.Jump(l);
        return *this;
    }
    Script& If(ActionAssembler::Label l)
    {
        A.If(l);
        return *this;
    }
    Bytes Finish()
    {
        A.End();
        return A.Finish();
    }

    ActionAssembler A;

private:
    void PushReversed() {}
    template <class T, class... R>
    void PushReversed(T first, R... rest)
    {
        PushReversed(rest...);
        Push(first);
    }
};

// One row of a table of scripts: what it builds, what it must trace (lines
// joined by "|") and a text the log must hold (null: none asked).
struct ScriptCase
{
    const char* Name;
    std::function<void(Script&)> Build;
    const char* Expected;
    const char* Logged = nullptr;
};

// Pushes the value of a dotted path: a variable, then its members.
inline void Path(Script& s, const std::string& path)
{
    size_t dot = path.find('.');
    s.GetVar(path.substr(0, dot));
    while (dot != std::string::npos)
    {
        size_t next = path.find('.', dot + 1);
        s.GetMember(path.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1));
        dot = next;
    }
}

inline void PushAll(Script&) {}
template <class T, class... R>
inline void PushAll(Script& s, T first, R... rest)
{
    PushAll(s, rest...);
    s.Push(first);
}

// object.method(args...) with the object given by a dotted path.
template <class... T>
Script& CallOn(Script& s, const std::string& object, const std::string& method, T... args)
{
    PushAll(s, args...);
    s.Push(int(sizeof...(T)));
    Path(s, object);
    return s.Push(method).Op(0x52);
}

// new package.Class(args...) with the class given by a dotted path.
template <class... T>
Script& NewOn(Script& s, const std::string& package, const std::string& className, T... args)
{
    PushAll(s, args...);
    s.Push(int(sizeof...(T)));
    Path(s, package);
    return s.Push(className).Op(0x53);
}

// A clock that stands still unless told to move.
class FixedClock : public GMvClock
{
public:
    UInt64 GetTicksUs() override { return TicksUs; }
    SInt64 GetUtcMs() override { return UtcMs; }
    SInt32 GetLocalOffsetMs() override { return OffsetMs; }
    UInt64 TicksUs = 0;
    SInt64 UtcMs = 0;
    SInt32 OffsetMs = 0;
};

}  // namespace script

class ScriptTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        GRandomGenerator::Global().Seed(1);
        Clock = GPtr<script::FixedClock>::Adopt(new script::FixedClock());
    }

    // A one-frame movie of the version whose frame runs the script.
    GPtr<GMvMovieRoot> Start(script::Script& s, uint8_t version = 8) { return StartTags({s.Finish()}, version); }
    // The same with one DoAction tag per block of action bytes, in order;
    // the bytes go in as they are (no end code is added).
    GPtr<GMvMovieRoot> StartTags(const std::vector<script::Bytes>& actionTags, uint8_t version = 8)
    {
        qv::swf::MovieWriter m(qv::swf::Signature::Fws, version);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
        for (const script::Bytes& actions : actionTags)
            m.Add(qv::swf::kDoAction, qv::swf::tags::DoAction(actions));
        m.ShowFrame().End();
        return StartMovie(m);
    }
    // Loads the movie and runs its first frame on the fixture's clock.
    GPtr<GMvMovieRoot> StartMovie(const qv::swf::MovieWriter& m)
    {
        // Each movie gets its own file: the loader keeps definitions by path.
        GPtr<GMvMovieDefImpl> def = Load("script" + std::to_string(++MovieCount) + ".swf", m.Build());
        EXPECT_TRUE(def) << Log->All();
        if (!def)
            return nullptr;
        GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(false));
        root->SetClock(Clock);
        if (ScriptTimeLimitMs)
            root->GetGlobalContext()->ScriptTimeLimitMs = ScriptTimeLimitMs;
        if (TextLimit)
            root->GetGlobalContext()->SetTextLimits(TextLimit, TextBudget);
        root->Advance(0, 0);
        return root;
    }
    // Moves the clock and Root on by steps of the given length.
    void AdvanceBy(unsigned steps, unsigned stepMs)
    {
        for (unsigned i = 0; i < steps; ++i)
        {
            Clock->TicksUs += stepMs * 1000ull;
            Root->Advance(float(stepMs) / 1000.0f, 0);
        }
    }
    // Runs one row in a new movie of the version and checks what it traced
    // and logged.
    void Check(const script::ScriptCase& c, uint8_t version = 8)
    {
        ClearLog();
        script::Script s;
        c.Build(s);
        EXPECT_EQ(Run(s, version), c.Expected) << c.Name << " (SWF " << int(version) << ")\n" << Log->All();
        if (c.Logged) {
            EXPECT_TRUE(Logged(c.Logged)) << c.Name << " should log \"" << c.Logged << "\"\n" << Log->All();
        }
    }
    // Runs the script and answers the trace lines joined by "|".
    std::string Run(script::Script& s, uint8_t version = 8)
    {
        Root = Start(s, version);
        return Traces();
    }
    std::string Traces() const
    {
        std::string t;
        for (const auto& m : Log->Messages)
            if (m.first == GMvLog::Log_ScriptMessage)
            {
                if (!t.empty())
                    t += "|";
                t += m.second.substr(0, m.second.size() - (m.second.empty() ? 0 : 1));
            }
        return t;
    }
    void ClearLog() { Log->Messages.clear(); }
    bool Logged(const std::string& text) const { return Log->Contains(text); }

    GPtr<GMvMovieRoot> Root;
    GPtr<script::FixedClock> Clock;
    unsigned MovieCount = 0;
    unsigned ScriptTimeLimitMs = 0;  // 0: the global context's default
    UPInt TextLimit = 0, TextBudget = 0;  // 0: the string manager's defaults
};
