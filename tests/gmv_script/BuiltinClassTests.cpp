// The global functions and core classes as scripts see them: the rules that
// change with the SWF version, number formatting, Math, Date on the
// injected clock, interval timers on movie time, Key listeners, ExternalInterface
// through a recording host, AsBroadcaster and the geometry classes.
#include "ScriptFixture.h"

#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GMvKeyboardState.h"

#include <cmath>
#include <sstream>

using namespace script;

namespace {

class BuiltinClassTest : public ScriptTest
{
};

// Each case runs once per SWF version through Check's second argument, and its traces, joined with
// '|', must equal that version's column. SWF 5 and 6 agree on every case here, and SWF 7 differs
// in each.
TEST_F(BuiltinClassTest, VersionDependentRulesOverSwf5To7)
{
    struct VersionCase
    {
        const char* Name;
        std::function<void(Script&)> Build;
        // Indexed like versions below: slot 0 is SWF 5, slot 1 SWF 6, slot 2 SWF 7.
        const char* Expected[3];  // SWF 5, 6, 7
    };
    const VersionCase cases[] = {
        {"names differing in case", [](Script& s) { s.SetVar("Foo", 1).GetVar("foo").Trace(); },
         {"1", "1", "undefined"}},
        {"member names differing in case", [](Script& s) {
             // The object is built with a member "Key", and the read below uses "key", so only SWF
             // 7 keeps the two apart and reads undefined.
             s.Push("o", 0).Op(0x43).Op(0x1D);
             s.GetVar("o").Push("Key", 2).Op(0x4F);
             s.GetVar("o").GetMember("key").Trace();
         }, {"2", "2", "undefined"}},
        {"undefined in a concatenation", [](Script& s) { s.Push("a", Undef{}).Op(0x47).Trace(); },
         {"a", "a", "aundefined"}},
        {"undefined in a sum and as a number", [](Script& s) {
             // Before SWF 7 undefined counts as 0, so the sum gives 1 and the number gives 0. In
             // SWF 7 both give NaN.
             s.Push(Undef{}, 1).Op(0x47).Trace().Push(Undef{}).Op(0x4A).Trace();
         }, {"1|0", "1|0", "NaN|NaN"}},
        {"strings as booleans", [](Script& s) {
             // The string goes through the same operation twice, so what shows is its truth value.
             // Before SWF 7, "abc" and "0" are false and only "1" is true. In SWF 7 every
             // non-empty string here is true.
             s.Push("abc").Op(0x12).Op(0x12).Trace().Push("0").Op(0x12).Op(0x12).Trace();
             s.Push("1").Op(0x12).Op(0x12).Trace();
         }, {"false|false|true", "false|false|true", "true|true|true"}},
    };
    // Kept in step with the Expected columns; adding a version needs a fourth column.
    const uint8_t versions[] = {5, 6, 7};
    for (const VersionCase& c : cases)
        for (int v = 0; v < 3; ++v)
            Check({c.Name, c.Build, c.Expected[v]}, versions[v]);
}

TEST_F(BuiltinClassTest, NumbersFormatWithFourteenDigitsAndRadix)
{
    const ScriptCase cases[] = {
        {"sums that are not exact in binary", [](Script& s) { s.Push(0.1, 0.2).Op(0x47).Trace(); }, "0.3"},
        {"large and small numbers", [](Script& s) {
             // 123456789012345678 keeps fourteen digits, giving 1.2345678901235e+17. 1e15 still
             // prints in exponent form, not as an integer.
             s.Push(1e21).Trace().Push(123456789012345678.0).Trace().Push(0.0000001).Trace().Push(1e15).Trace();
         }, "1e+21|1.2345678901235e+17|1e-07|1e+15"},
        {"negative zero keeps its sign; integral doubles print as integers", [](Script& s) { s.Push(-0.0).Trace().Push(-5.0).Trace(); },
         "-0|-5"},
        {"toString with a radix works on the 32-bit pattern", [](Script& s) {
             // 255 prints as ff in base 16 and as 11111111 in base 2.
             s.Push("n", 255).Op(0x1D);
             s.CallMethodOn("n", "toString", 16).Trace().CallMethodOn("n", "toString", 2).Trace();
             // -255 is taken as its 32-bit pattern 0xFFFFFF01, so it prints as ffffff01 with no
             // minus sign.
             s.Push("m", -255).Op(0x1D).CallMethodOn("m", "toString", 16).Trace();
         }, "ff|11111111|ffffff01"},
        {"Math: min and max of two arguments, round half up", [](Script& s) {
             // Only the first two arguments count: max(1, 5) is 5, and the 3 is ignored.
             CallOn(s, "Math", "max", 1, 5, 3).Trace();
             // With no arguments at all, min gives NaN.
             CallOn(s, "Math", "min").Trace();
             // Round goes half up, so -2.5 becomes -2, while floor of -1.5 also gives -2.
             CallOn(s, "Math", "round", -2.5).Trace();
             CallOn(s, "Math", "floor", -1.5).Trace();
             CallOn(s, "Math", "pow", 2, 10).Trace();
             // atan2(1, 1) is π/4, and scaling it by 4 shows π to fourteen digits:
             // 3.1415926535898.
             CallOn(s, "Math", "atan2", 1, 1).Push(4).Op(0x0C).Trace();
         }, "5|NaN|-2|-2|1024|3.1415926535898"},
        {"global parsing and escaping", [](Script& s) {
             // "0x1F" parses as hex (31), "12abc" stops at the first non-digit (12), and "z" in
             // radix 36 is 35.
             s.Call("parseInt", "0x1F").Trace().Call("parseInt", "12abc").Trace().Call("parseInt", "z", 36).Trace();
             s.Call("parseFloat", "3.5e2x").Trace().Call("isNaN", "abc").Trace().Call("isFinite", "12").Trace();
             // The UTF-8 bytes of the accented letter are escaped one by one as %C3%A9. Space and
             // & also become %20 and %26.
             s.Call("escape", "a b&\xC3\xA9").Trace().Call("unescape", "%41%20b").Trace();
         }, "31|12|35|350|true|true|a%20b%26%C3%A9|A b"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(BuiltinClassTest, DateReadsTheInjectedClockAndTimeZone)
{
    Clock->UtcMs = 1234567890000LL;  // 2009-02-13 23:31:30 UTC, a Friday
    // At one hour east the local time is 00:31:30 on Saturday the 14th, so getHours is 0, getDate
    // 14 and getDay 6. getTimezoneOffset reports -60 minutes.
    Clock->OffsetMs = 3600000;
    const ScriptCase cases[] = {
        {"now in UTC and in local time", [](Script& s) {
             s.Push("d").New("Date").Op(0x1D);
             for (const char* m : {"getTime", "getUTCHours", "getUTCDate", "getUTCDay", "getHours", "getDate",
                                   "getDay", "getTimezoneOffset"})
                 s.CallMethodOn("d", m).Trace();
         }, "1234567890000|23|13|5|0|14|6|-60"},
        {"fields given to the constructor are local", [](Script& s) {
             // Local midnight of 1 Jan 2000 at UTC+1 is 946681200000. That is one hour before the
             // 946684800000 that Date.UTC gives for the same fields.
             s.Push("d").New("Date", 2000, 0, 1).Op(0x1D).CallMethodOn("d", "getTime").Trace();
             CallOn(s, "Date", "UTC", 2000, 0, 1).Trace();
         }, "946681200000|946684800000"},
        {"setters carry over into the next field", [](Script& s) {
             s.Push("d").New("Date", 0).Op(0x1D);
             // Month 13 counted from January 1970 runs into February of the next year, so the year
             // becomes 1971 and the month 1.
             s.CallMethodOn("d", "setUTCMonth", 13).Op(0x17);
             s.CallMethodOn("d", "getUTCFullYear").Trace().CallMethodOn("d", "getUTCMonth").Trace();
         }, "1971|1"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

// Calendar arguments are 32-bit: NaN and values beyond that range give
// INT32_MIN, and the clock sums wrap in 32 bits, so a NaN hour or minute adds
// nothing (midnight, minute 0) and 720 hours wrap back to December 12; a
// year that far out leaves the date as it is. The zone text shows the
// signed whole hours; the minutes carry their own minus sign only when there
// are no whole hours.
TEST_F(BuiltinClassTest, DateArgumentsAreThirtyTwoBitAndTheZoneKeepsItsSign)
{
    // The epoch with no zone offset, so every local field equals its UTC field.
    Clock->UtcMs = 0;
    Clock->OffsetMs = 0;
    Check({"NaN and out-of-range arguments", [](Script& s) {
               s.Push("d").New("Date", 0).Op(0x1D);
               // NaN becomes INT32_MIN, and INT32_MIN × 3600000 is a multiple of 2^32, so the hour
               // sum adds 0.
               s.CallMethodOn("d", "setHours", std::nan("")).Op(0x17).CallMethodOn("d", "getHours").Trace();
               // 5e9 is out of 32-bit range and also becomes INT32_MIN. Times 60000 that is again
               // 0 mod 2^32, so the minutes stay 0.
               s.CallMethodOn("d", "setMinutes", 5e9).Op(0x17).CallMethodOn("d", "getMinutes").Trace();
               s.Push("e").New("Date", 0).Op(0x1D);
               s.CallMethodOn("e", "setFullYear", 3e9).Op(0x17).CallMethodOn("e", "getTime").Trace();
               s.Push("f").New("Date", 2000, 0, 1, std::nan(""), 7).Op(0x1D);
               for (const char* m : {"getFullYear", "getMonth", "getDate", "getHours", "getMinutes"})
                   s.CallMethodOn("f", m).Trace();
               // 720 × 3600000 = 2,592,000,000 wraps to -1,702,967,296 ms, about 19.7 days back
               // from 1 Jan 2000. That lands on 12 Dec 1999.
               s.Push("g").New("Date", 2000, 0, 1, 720).Op(0x1D);
               for (const char* m : {"getFullYear", "getMonth", "getDate"})
                   s.CallMethodOn("g", m).Trace();
           },
           "0|0|0|2000|0|1|0|7|1999|11|12"});
    const struct
    {
        int OffsetMinutes;
        const char* Text;
    } zones[] = {{-30, "Wed Dec 31 23:30:00 GMT+00-30 1969"},
                 {-210, "Wed Dec 31 20:30:00 GMT-0330 1969"},
                 {330, "Thu Jan  1 05:30:00 GMT+0530 1970"},
                 {30, "Thu Jan  1 00:30:00 GMT+0030 1970"}};
    for (const auto& z : zones) {
        // -30 minutes has no whole hours, so the text shows +00 and the minutes carry the sign
        // (-30). -210 minutes shows -03 followed by 30.
        Clock->OffsetMs = z.OffsetMinutes * 60000;
        Check({"zone text", [](Script& s) { s.Push("d").New("Date", 0).Op(0x1D).GetVar("d").Trace(); }, z.Text});
    }
}

TEST_F(BuiltinClassTest, IntervalTimersRunOnMovieTime)
{
    Script s;
    // tick(what) traces what and the movie time.
    s.Function("tick", {"what"}, [](Script& b) {
        b.GetVar("what").Push(" ").Op(0x47).Op(0x34).Op(0x47).Trace();
    });
    // The interval fires every 100 ms. The result is dropped because nothing here clears it.
    s.Push("every", 100).GetVar("tick").Push(3, "setInterval").Op(0x3D).Op(0x17);
    // The one-shot timer is due at 150 ms and first runs on the 200 ms advance, after that
    // advance's interval tick.
    s.Push("once", 150).GetVar("tick").Push(3, "setTimeout").Op(0x3D).Op(0x17);
    Root = Start(s);
    ASSERT_TRUE(Root);
    // Three advances of 100 ms each, which give the times 100, 200 and 300 in the traces.
    AdvanceBy(3, 100);
    EXPECT_EQ(Traces(), "every 100|every 200|once 200|every 300") << Log->All();
}

// f = function() { setInterval(f, 0); setInterval(f, 0); } doubled the
// timers every frame without end (gigabytes by the 16th frame).
TEST_F(BuiltinClassTest, TimersThatMakeTimersStopAtTheBoundWithOneMessage)
{
    Script s;
    s.Function("f", {}, [](Script& b) {
        // Each call of f adds two zero-delay intervals running f, so the count doubles on every
        // firing.
        for (int i = 0; i < 2; ++i)
            b.Push(0).GetVar("f").Push(2, "setInterval").Op(0x3D).Op(0x17);
    });
    s.Push(0, "f").Op(0x3D).Op(0x17);
    Root = Start(s);
    ASSERT_TRUE(Root);
    // Twenty-four advances is far more than enough for the doubling to reach the bound.
    AdvanceBy(24, 100);
    // The count stops exactly at MaxTimers, not above it.
    EXPECT_EQ(Root->GetIntervalTimerCount(), unsigned(GMvMovieRoot::MaxTimers));
    const std::string log = Log->All();
    const std::string message = "the movie has 10000 timers; setInterval and setTimeout make no more";
    EXPECT_NE(log.find(message), std::string::npos) << log;
    // The first and last match fall in the same place, so the limit message was logged once
    // however many calls were refused.
    EXPECT_EQ(log.find(message), log.rfind(message)) << log;
}

TEST_F(BuiltinClassTest, AnIntervalThatClearsItselfStops)
{
    Script s;
    s.SetVar("n", 0);
    s.Function("tick", {}, [](Script& b) {
        // Adds one to n and stores it back before tracing.
        b.Push("n").GetVar("n").Op(0x50).Op(0x1D);
        b.GetVar("n").Trace();
        auto keep = b.NewLabel();
        // While n is below 2 the branch skips the clear. The second tick reaches n = 2 and clears
        // id.
        b.GetVar("n").Push(2).Op(0x48).If(keep);
        b.GetVar("id").Push(1, "clearInterval").Op(0x3D).Op(0x17);
        b.Bind(keep);
    });
    // The id is kept in the variable "id" so the tick can pass it to clearInterval.
    s.Push("id", 50).GetVar("tick").Push(2, "setInterval").Op(0x3D).Op(0x1D);
    Root = Start(s);
    ASSERT_TRUE(Root);
    AdvanceBy(2, 100);
    EXPECT_EQ(Traces(), "1|2") << Log->All();
    // The timer count is already 0 right after the advance whose tick cleared it.
    EXPECT_EQ(Root->GetIntervalTimerCount(), 0u);  // gone with the advance that cleared it
    // More advances produce no more traces, so the cleared interval never fires again.
    AdvanceBy(3, 100);
    EXPECT_EQ(Traces(), "1|2") << Log->All();
}

TEST_F(BuiltinClassTest, KeyListenersHearTheKeyboardStateTheHostSets)
{
    Script s;
    // l = {onKeyDown: ..., onKeyUp: ...}; Key.addListener(l); each handler
    // traces its event, Key.getCode() and Key.isDown(65). Key holds its
    // listeners weakly: the variable keeps this one alive.
    s.Push("l");
    for (const char* event : {"onKeyDown", "onKeyUp"})
    {
        s.Push(event);
        // Event is captured by value. It points at a string literal, so it outlives the loop.
        s.Function("", {}, [event](Script& b) {
            b.Push(std::string(event) + " ");
            CallOn(b, "Key", "getCode").Op(0x47).Push(" ").Op(0x47);
            CallOn(b, "Key", "isDown", 65).Op(0x47).Trace();
        });
    }
    // Builds the object from the two name/function pairs pushed above and stores it in l.
    s.Push(2).Op(0x43).Op(0x1D);
    s.GetVar("l").Push(1).GetVar("Key").Push("addListener").Op(0x52).Op(0x17);
    Root = Start(s);
    ASSERT_TRUE(Root);
    GMvKeyboardState* keys = Root->GetKeyboardState();
    ASSERT_TRUE(keys);
    // What the movie root does with a key event from its input queue.
    const GASStringContext* sc = Root->GetLevel0Movie()->GetASEnvironment()->GetSC();
    keys->SetKeyDown(65, 'a');
    // The key is marked down before the listeners hear of it, so isDown(65) reads true inside
    // onKeyDown.
    keys->NotifyListeners(sc, 65, 'a', 'a', GMvKeyboardState::Event_KeyDown);
    // It is released before onKeyUp runs, so that handler reads false.
    keys->SetKeyUp(65, 'a');
    keys->NotifyListeners(sc, 65, 'a', 'a', GMvKeyboardState::Event_KeyUp);
    EXPECT_EQ(Traces(), "onKeyDown 65 true|onKeyUp 65 false") << Log->All();
}

class RecordingHost : public GMvExternalInterface
{
public:
    // Records each call as name(args) and answers every one with 42, which the script then sees as
    // the result of ExternalInterface.call.
    void Callback(GMvMovieRoot* movie, const char* methodName, const GMvValue* args, unsigned argCount) override
    {
        std::ostringstream call;
        // A null method name is recorded as "(null)" rather than streamed as a null pointer.
        call << (methodName ? methodName : "(null)") << "(";
        for (unsigned i = 0; i < argCount; ++i)
        {
            call << (i ? "," : "");
            switch (args[i].Type)
            {
            case GMvValue::VT_Number: call << args[i].NValue; break;
            case GMvValue::VT_String: call << '"' << args[i].pString << '"'; break;
            case GMvValue::VT_Boolean: call << (args[i].BValue ? "true" : "false"); break;
            case GMvValue::VT_Null: call << "null"; break;
            // Every other value type, undefined included, is written as undefined.
            default: call << "undefined"; break;
            }
        }
        call << ")";
        Calls.push_back(call.str());
        movie->SetExternalInterfaceRetVal(GMvValue(42.0));
    }
    std::vector<std::string> Calls;
};

TEST_F(BuiltinClassTest, ExternalInterfaceCallsReachTheHostAndCallbacksReachTheMovie)
{
    GPtr<RecordingHost> host = GPtr<RecordingHost>::Adopt(new RecordingHost());
    // The host is registered on the loader before Start, so the movie's first call already reaches
    // it.
    Loader->SetState(GMvState::State_ExternalInterface, host);
    Script s;
    // Mixed argument types check each formatting branch; nullptr reaches the host as null.
    CallOn(s, "flash.external.ExternalInterface", "call", "hello", 1.5, "two", true, nullptr).Trace();
    Path(s, "flash.external.ExternalInterface.available");
    s.Trace();
    s.Function("ping", {"x"}, [](Script& b) { b.Push("pong ").GetVar("x").Op(0x47).Op(0x3E); });
    s.GetVar("ping");
    // The arguments are pushed last-first: the function, then null, then the name, then the count
    // of 3. addCallback therefore receives ("ping", null, ping).
    s.Push(nullptr, "ping");
    s.Push(3);
    Path(s, "flash.external.ExternalInterface");
    s.Push("addCallback").Op(0x52).Trace();
    Root = Start(s);
    ASSERT_TRUE(Root);
    // The traces are the host's 42, available as true, and addCallback's true.
    EXPECT_EQ(Traces(), "42|true|true") << Log->All();
    ASSERT_EQ(host->Calls.size(), 1u);
    EXPECT_EQ(host->Calls[0], "hello(1.5,\"two\",true,null)");

    GMvValue arg("ball"), result;
    // The host calls into the movie by the registered name, and the script function's return value
    // comes back in result.
    EXPECT_TRUE(Root->Invoke("ping", &result, &arg, 1));
    ASSERT_EQ(result.Type, unsigned(GMvValue::VT_String));
    EXPECT_STREQ(result.pString, "pong ball");
    // An unregistered name makes Invoke return false.
    EXPECT_FALSE(Root->Invoke("nothing", &result, &arg, 1));
}

TEST_F(BuiltinClassTest, ACallbackRegisteredAgainReplacesTheEarlierOne)
{
    // reg(f) registers f as "cb"; one and two answer their names.
    Script s;
    s.Function("reg", {"f"}, [](Script& b) {
        // The same order as above: f, null, then "cb", so every registration uses the name cb.
        b.GetVar("f").Push(nullptr, "cb", 3);
        Path(b, "flash.external.ExternalInterface");
        b.Push("addCallback").Op(0x52).Op(0x17);
    });
    s.Function("one", {}, [](Script& b) { b.Push("one").Op(0x3E); });
    s.Function("two", {}, [](Script& b) { b.Push("two").Op(0x3E); });
    // Four registrations under one name alternate the functions, and the last one is two.
    for (const char* f : {"one", "two", "one", "two"})
        s.GetVar(f).Push(1, "reg").Op(0x3D).Op(0x17);
    Root = Start(s);
    ASSERT_TRUE(Root);
    // The re-registrations replace the earlier ones, so the name holds a single alias.
    EXPECT_EQ(Root->GetInvokeAliasCount(), 1u);
    GMvValue result;
    ASSERT_TRUE(Root->Invoke("cb", &result, nullptr, 0));
    ASSERT_EQ(result.Type, unsigned(GMvValue::VT_String));
    // The surviving alias is the last registered function.
    EXPECT_STREQ(result.pString, "two");
}

// An ExternalInterface instance and its prototype answer the Stage's
// object type, as natives that check a this-object see it.
TEST_F(BuiltinClassTest, ExternalInterfaceObjectsHaveTheStagesType)
{
    Script s;
    s.Push("o");
    NewOn(s, "flash.external", "ExternalInterface").Op(0x1D);
    Root = Start(s);
    ASSERT_TRUE(Root);
    // The variable is read back through the level-0 environment so its native object type can be
    // inspected from C++.
    GASEnvironment* env = Root->GetLevel0Environment();
    GASValue v;
    ASSERT_TRUE(env->GetVariable(env->CreateString("o"), &v));
    GASObject* o = v.ToObject(env);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetObjectType(), int(GASObjectInterface::ObjectType_Stage));
    ASSERT_TRUE(o->Get__proto__());
    // The prototype answers the same type as the instance.
    EXPECT_EQ(o->Get__proto__()->GetObjectType(), int(GASObjectInterface::ObjectType_Stage));
}

TEST_F(BuiltinClassTest, AsBroadcasterAndGeometryClasses)
{
    const ScriptCase cases[] = {
        // removeListener answers false when it removed the listener.
        {"listeners get broadcast messages until removed", [](Script& s) {
             // o is made a broadcaster by AsBroadcaster.initialize.
             s.Push("o", 0).Op(0x43).Op(0x1D);
             s.GetVar("o").Push(1).GetVar("AsBroadcaster").Push("initialize").Op(0x52).Op(0x17);
             s.Push("l", "onPing");
             s.Function("", {"x"}, [](Script& f) { f.Push("got ").GetVar("x").Op(0x47).Trace(); });
             s.Push(1).Op(0x43).Op(0x1D);
             s.GetVar("l").Push(1).GetVar("o").Push("addListener").Op(0x52).Op(0x17);
             s.CallMethodOn("o", "broadcastMessage", "onPing", 7).Op(0x17);
             // Only the broadcast of 7 is heard. The one of 8 comes after the removal and traces
             // nothing.
             s.GetVar("l").Push(1).GetVar("o").Push("removeListener").Op(0x52).Trace();
             s.CallMethodOn("o", "broadcastMessage", "onPing", 8).Op(0x17);
         }, "got 7|false"},
        {"Point", [](Script& s) {
             s.Push("p");
             NewOn(s, "flash.geom", "Point", 3, 4).Op(0x1D);
             // A 3-4 point has length 5.
             s.GetVar("p").GetMember("length").Trace().GetVar("p").Trace();
             // The prototype has no coordinates: it reads its placeholder.
             Path(s, "flash.geom.Point.prototype.length");
             s.Trace();
         }, "5|(x=3, y=4)|0"},
        {"Matrix", [](Script& s) {
             s.Push("m");
             NewOn(s, "flash.geom", "Matrix").Op(0x1D);
             // translate and then scale doubles the offsets too, so tx = 10×2 = 20 and ty = 20×2 =
             // 40.
             s.CallMethodOn("m", "translate", 10, 20).Op(0x17).CallMethodOn("m", "scale", 2, 2).Op(0x17);
             s.GetVar("m").Trace();
             // (1, 1) maps to 2×1 + 20 and 2×1 + 40, which is (22, 42).
             NewOn(s, "flash.geom", "Point", 1, 1).Push(1).GetVar("m").Push("transformPoint").Op(0x52).Trace();
         }, "(a=2, b=0, c=0, d=2, tx=20, ty=40)|(x=22, y=42)"},
        {"Rectangle", [](Script& s) {
             s.Push("r");
             NewOn(s, "flash.geom", "Rectangle", 0, 0, 10, 10).Op(0x1D);
             // The rectangles overlap from (5, 5) to (10, 10).
             NewOn(s, "flash.geom", "Rectangle", 5, 5, 10, 10).Push(1).GetVar("r").Push("intersects").Op(0x52).Trace();
             // Their union spans from 0 to 15 on each axis.
             NewOn(s, "flash.geom", "Rectangle", 5, 5, 10, 10).Push(1).GetVar("r").Push("union").Op(0x52).Trace();
         }, "true|(x=0, y=0, width=15, height=15)"},
        {"ColorTransform", [](Script& s) {
             s.Push("c");
             NewOn(s, "flash.geom", "ColorTransform").Op(0x1D);
             // Setting rgb to 0xFF8000 gives a red offset of 255 and reads back as 16744448. It
             // also sets redMultiplier to 0.
             s.GetVar("c").Push("rgb", 0xFF8000).Op(0x4F);
             s.GetVar("c").GetMember("redOffset").Trace().GetVar("c").GetMember("rgb").Trace();
             s.GetVar("c").GetMember("redMultiplier").Trace();
         }, "255|16744448|0"},
        // Only the edge and corner names read the edges (and run valueOf).
        {"Rectangle writes of other names", [](Script& s) {
             s.Push("r");
             NewOn(s, "flash.geom", "Rectangle").Op(0x1D);
             s.Push("v", 0).Op(0x43).Op(0x1D);
             s.GetVar("v").Push("valueOf");
             s.Function("", {}, [](Script& f) { f.Push("edge").Trace().Push(0).Op(0x3E); });
             s.Op(0x4F);
             // The valueOf of v would trace "edge" if it ran. Writing x does not run it, since x
             // is not an edge or corner name.
             s.GetVar("r").Push("x").GetVar("v").Op(0x4F);
             s.GetVar("r").Push("foo", 1).Op(0x4F);
             // An unrelated member is stored and read back as usual.
             s.GetVar("r").GetMember("foo").Trace();
         }, "1"},
        {"Point.interpolate converts f before it checks the points", [](Script& s) {
             s.Push("v", 0).Op(0x43).Op(0x1D);
             s.GetVar("v").Push("valueOf");
             s.Function("", {}, [](Script& f) { f.Push("f").Trace().Push(0.5).Op(0x3E); });
             s.Op(0x4F);
             // Both points are undefined, so only f can be converted. Its valueOf traces first,
             // and the result is (NaN, NaN).
             s.GetVar("v").Push(Undef{}, Undef{}, 3);
             Path(s, "flash.geom.Point");
             s.Push("interpolate").Op(0x52).Trace();
         }, "f|(x=NaN, y=NaN)"},
        // (The first literal registers the class, which sets _global.Array.)
        {"an array literal's constructor is _global.Array as it stands", [](Script& s) {
             // The first, empty literal registers the class.
             s.Push(0).Op(0x42).Op(0x17);
             s.GetVar("_global").Push("Array", 5).Op(0x4F);
             // The later literal reads _global.Array as it now stands, which is 5.
             s.Push(1, 1).Op(0x42).GetMember("constructor").Trace();
         }, "5"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

// The geometry classes read their members raw: a missing one reads its
// default (undefined, or the matrix's identity element), not the value a
// __resolve handler met on the way would give.
TEST_F(BuiltinClassTest, GeometryReadsOfMissingMembersIgnoreAResolveHandler)
{
    // Class names a flash.geom class. Args holds the constructor arguments, and Deleted names the
    // member removed before the object is traced.
    struct Geometry
    {
        const char* Class;
        std::vector<double> Args;
        const char* Deleted;
        const char* Expected;
    };
    const Geometry cases[] = {
        {"Matrix", {}, "tx", "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"Point", {3, 4}, "y", "(x=3, y=undefined)"},
        {"Rectangle", {1, 2, 3, 4}, "height", "(x=1, y=2, width=3, height=undefined)"},
    };
    for (const Geometry& g : cases) {
        Check({g.Class, [&g](Script& s) {
                   s.Push("o");
                   // The argument count picks the constructor form. Matrix gets no arguments.
                   if (g.Args.size() == 2)
                       NewOn(s, "flash.geom", g.Class, g.Args[0], g.Args[1]);
                   else if (g.Args.size() == 4)
                       NewOn(s, "flash.geom", g.Class, g.Args[0], g.Args[1], g.Args[2], g.Args[3]);
                   else
                       NewOn(s, "flash.geom", g.Class);
                   s.Op(0x1D);
                   s.GetVar("o").Push("__resolve");
                   s.Function("", {"n"}, [](Script& f) { f.Push("resolved").Op(0x3E); });
                   s.Op(0x4F);
                   // The named member is deleted, so tracing the object meets the __resolve
                   // handler for it.
                   s.GetVar("o").Push(g.Deleted).Op(0x3A).Op(0x17);
                   s.GetVar("o").Trace();
               },
               g.Expected});
    }
    // ColorTransform.concat of a plain object: a missing term is undefined
    // (NaN), not the handler met on the way converted to a number.
    Check({"ColorTransform concat", [](Script& s) {
               s.Push("h");
               // h is a function whose own call would return "resolved". Its valueOf gives 0.5, so
               // a lookup of h converted to a number would read 0.5.
               s.Function("", {}, [](Script& f) { f.Push("resolved").Op(0x3E); });
               s.Op(0x1D);
               s.GetVar("h").Push("valueOf");
               s.Function("", {}, [](Script& f) { f.Push(0.5).Op(0x3E); });
               s.Op(0x4F);
               s.Push("o").Push(0, "Object").Op(0x40).Op(0x1D);
               // Every member missing from o would resolve through h.
               s.GetVar("o").Push("__resolve").GetVar("h").Op(0x4F);
               s.Push("ct");
               NewOn(s, "flash.geom", "ColorTransform");
               s.Op(0x1D);
               // concat reads each term of o. The redMultiplier term is missing, and h is not
               // consulted for it.
               s.GetVar("o").Push(1).GetVar("ct").Push("concat").Op(0x52).Op(0x17);
               // The redMultiplier is read as a member by name and traced, which shows the NaN.
               s.GetVar("ct").Push("redMultiplier").Op(0x4E).Trace();
           },
           "NaN"});
}

}  // namespace
