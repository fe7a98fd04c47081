/*
 * Tests GASObject's member table, prototype chain, watchpoints, getter/setter properties and the
 * conversion of objects to primitive values. World owns a string manager and two environments,
 * version 6 and version 7. Version 6 matches member names without regard to case; version 7
 * matches them exactly. Objects and functions are created through World, which drops the creation
 * reference so that the returned smart pointer or reference owns the object. TestFunction runs a
 * lambda as a native script function, letting tests inspect the arguments, this and result.
 * Collector records what VisitMembers reports.
 */
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// A native function whose body is a test lambda.
class TestFunction : public GASFunctionObject
{
public:
    // The lambda is moved in and runs for every invocation of this function.
    TestFunction(const GASStringContext* sc, std::function<void(const GASFnCall&)> body)
        : GASFunctionObject(sc), Body(std::move(body)) {}
    // The local frame and name are ignored; Body receives the call and may write the call's
    // Result.
    void Invoke(const GASFnCall& call, GASLocalFrame*, const char*) override { Body(call); }
    std::function<void(const GASFnCall&)> Body;
};

struct World
{
    GASStringBuiltinManager Strings;
    // The version number selects the string context these environments hand out, and that context
    // decides whether name look-ups ignore case.
    GASEnvironment V6{&Strings, 6};
    GASEnvironment V7{&Strings, 7};
    GASString S(const char* t) { return Strings.CreateString(t); }
    // new starts the object with one reference (the refcount test relies on this), and the GPtr
    // adds a second; Release drops the creation reference, so the returned GPtr holds the only
    // one.
    GPtr<GASObject> NewObject(GASObject* proto = nullptr)
    {
        GPtr<GASObject> o = proto ? new GASObject(V7.GetSC(), proto) : new GASObject(V7.GetSC());
        o->Release();
        return o;
    }
    // The same ownership hand-off as NewObject: the GASFunctionRef takes a reference, then the
    // creation reference is released.
    GASFunctionRef NewFunction(std::function<void(const GASFnCall&)> body)
    {
        TestFunction* f = new TestFunction(V7.GetSC(), std::move(body));
        GASFunctionRef ref(f);
        f->Release();
        return ref;
    }
};

struct Collector : GASObjectInterface::MemberVisitor
{
    std::vector<std::string> Names;
    std::vector<GASValue> Values;
    // Member flags are ignored. The visit order is not assumed, so tests check only counts or
    // search by name.
    void Visit(const GASString& name, const GASValue& value, UByte) override
    {
        Names.push_back(name.ToCStr());
        Values.push_back(value);
    }
};

TEST(GASObjectMembers, FlagsGuardAssignmentDeletionAndEnumeration)
{
    World w;
    GPtr<GASObject> o = w.NewObject();
    const GASStringContext* sc = w.V7.GetSC();
    using F = GASPropFlags;
    // Flags passed when a member is created are stored with it, and creation reports success.
    EXPECT_TRUE(o->SetMember(&w.V7, w.S("ro"), GASValue(1), F::PropFlag_ReadOnly));
    EXPECT_TRUE(o->SetMember(&w.V7, w.S("fixed"), GASValue(2), F::PropFlag_DontDelete));
    EXPECT_TRUE(o->SetMember(&w.V7, w.S("hidden"), GASValue(3), F::PropFlag_DontEnum));
    EXPECT_TRUE(o->SetMember(&w.V7, w.S("plain"), GASValue(4)));

    // A ReadOnly member refuses a script assignment: SetMember returns false and the value stays
    // 1.
    EXPECT_FALSE(o->SetMember(&w.V7, w.S("ro"), GASValue(10)));
    GASValue v;
    ASSERT_TRUE(o->GetMember(&w.V7, w.S("ro"), &v));
    EXPECT_EQ(v.GetIntRaw(), 1);
    // The raw store ignores ReadOnly but keeps the flags.
    EXPECT_TRUE(o->SetMemberRaw(sc, w.S("ro"), GASValue(11), 0));
    GASMember m;
    ASSERT_TRUE(o->FindMember(sc, w.S("ro"), &m));
    EXPECT_EQ(m.GetIntRaw(), 11);
    EXPECT_EQ(m.GetMemberFlags(), F::PropFlag_ReadOnly);

    // Assigning keeps the member's flags, whatever flags the caller passes.
    EXPECT_TRUE(o->SetMember(&w.V7, w.S("fixed"), GASValue(20), 0));
    ASSERT_TRUE(o->FindMember(sc, w.S("fixed"), &m));
    EXPECT_EQ(m.GetMemberFlags(), F::PropFlag_DontDelete);
    // DontDelete blocks deletion. Deleting a missing member returns false, so the second delete of
    // "plain" fails.
    EXPECT_FALSE(o->DeleteMember(sc, w.S("fixed")));
    EXPECT_TRUE(o->DeleteMember(sc, w.S("plain")));
    EXPECT_FALSE(o->DeleteMember(sc, w.S("plain")));
    EXPECT_FALSE(o->HasMember(sc, w.S("plain"), false));

    Collector visible, all;
    // With flags 0, DontEnum members are skipped: "ro" and "fixed" are reported, "hidden" is not,
    // and "plain" is already gone. The DontEnum visit flag adds "hidden", giving 3.
    o->VisitMembers(sc, &visible, 0);
    o->VisitMembers(sc, &all, GASObjectInterface::VisitMember_DontEnum);
    EXPECT_EQ(visible.Names.size(), 2u);
    EXPECT_EQ(all.Names.size(), 3u);
    for (const std::string& n : visible.Names)
        EXPECT_NE(n, "hidden");

    // Clearing the flags lifts ReadOnly, so the next assignment succeeds. Changing the flags of a
    // missing name returns false.
    EXPECT_TRUE(o->SetMemberFlags(sc, w.S("ro"), 0));
    EXPECT_TRUE(o->SetMember(&w.V7, w.S("ro"), GASValue(12)));
    EXPECT_FALSE(o->SetMemberFlags(sc, w.S("missing"), 0));
}

TEST(GASObjectMembers, NameCaseByVersion)
{
    World w;
    GPtr<GASObject> o = w.NewObject();
    o->SetMember(&w.V6, w.S("foo"), GASValue(1), GASPropFlags::PropFlag_DontEnum);
    // Version 6: the existing member is assigned and keeps its name and flags.
    o->SetMember(&w.V6, w.S("FOO"), GASValue(2));
    Collector c;
    o->VisitMembers(w.V6.GetSC(), &c, GASObjectInterface::VisitMember_DontEnum);
    ASSERT_EQ(c.Names.size(), 1u);
    EXPECT_EQ(c.Names[0], "foo");
    EXPECT_EQ(c.Values[0].GetIntRaw(), 2);
    GASValue v;
    // Reads ignore case under the version-6 context, so "Foo" finds "foo"; the version-7 context
    // misses it.
    EXPECT_TRUE(o->GetMemberRaw(w.V6.GetSC(), w.S("Foo"), &v));
    EXPECT_FALSE(o->GetMemberRaw(w.V7.GetSC(), w.S("Foo"), &v));
    // HasMember is exact in every version.
    EXPECT_FALSE(o->HasMember(w.V6.GetSC(), w.S("FOO"), false));
    EXPECT_TRUE(o->HasMember(w.V6.GetSC(), w.S("foo"), false));
    // Version 7: a second member.
    o->SetMember(&w.V7, w.S("FOO"), GASValue(3));
    Collector c7;
    o->VisitMembers(w.V7.GetSC(), &c7, GASObjectInterface::VisitMember_DontEnum);
    // Under version 7, "FOO" did not match "foo", so a second member was created.
    EXPECT_EQ(c7.Names.size(), 2u);
    // Deletion under version 7 is exact, so removing "FOO" leaves "foo" in place.
    EXPECT_TRUE(o->DeleteMember(w.V7.GetSC(), w.S("FOO")));
    EXPECT_TRUE(o->GetMemberRaw(w.V7.GetSC(), w.S("foo"), &v));
}

// A member slot found by name stays that member while the table keeps its
// stamp: writes keep it, every insertion, deletion or clearing draws a stamp
// no table had before, and names match as look-ups match them.
TEST(GASObjectMembers, MemberSlotsStayValidWhileTheStampHolds)
{
    World w;
    const GASStringContext* v7 = w.V7.GetSC();
    const GASStringContext* v6 = w.V6.GetSC();
    GPtr<GASObject> o = w.NewObject();
    GPtr<GASObject> other = w.NewObject();
    // stamp starts at 1 so the next check proves that a miss writes 0.
    UInt64 stamp = 1;
    EXPECT_EQ(o->FindOwnMemberSlot(v7, w.S("x"), &stamp), nullptr);
    EXPECT_EQ(stamp, 0u);
    o->SetMember(&w.V7, w.S("x"), GASValue(1));
    // A hit returns a pointer into the member table and writes the table's current stamp.
    GASMember* slot = o->FindOwnMemberSlot(v7, w.S("x"), &stamp);
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(stamp, 0u);
    EXPECT_EQ(slot->ToNumber(&w.V7), 1);
    o->SetMember(&w.V7, w.S("x"), GASValue(2));  // a write keeps the slot
    EXPECT_EQ(o->GetMemberStamp(), stamp);
    EXPECT_EQ(slot->ToNumber(&w.V7), 2);
    UInt64 dummy = 0;
    // The slot look-up matches names as GetMemberRaw does: exactly under version 7, ignoring case
    // under version 6, where it returns the same slot.
    EXPECT_EQ(o->FindOwnMemberSlot(v7, w.S("X"), &dummy), nullptr);
    EXPECT_EQ(o->FindOwnMemberSlot(v6, w.S("X"), &dummy), slot);

    std::vector<UInt64> seen = {stamp};
    // Checks that the current stamp differs from every stamp seen so far, then records it.
    auto expectNewStamp = [&](const char* what) {
        UInt64 now = o->GetMemberStamp();
        for (UInt64 s : seen)
            EXPECT_NE(now, s) << what;
        seen.push_back(now);
    };
    for (int i = 0; i < 40; ++i)  // enough to grow the table
    {
        o->SetMember(&w.V7, w.S(("m" + std::to_string(i)).c_str()), GASValue(i));
        expectNewStamp("insertion");
    }
    // The slot is looked up again because the insertions changed the stamp it was found under.
    slot = o->FindOwnMemberSlot(v7, w.S("x"), &stamp);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->ToNumber(&w.V7), 2);
    EXPECT_EQ(stamp, o->GetMemberStamp());
    EXPECT_TRUE(o->DeleteMember(v7, w.S("m3")));
    expectNewStamp("deletion");
    // A failed deletion leaves the stamp unchanged.
    EXPECT_FALSE(o->DeleteMember(v7, w.S("m3")));
    EXPECT_EQ(o->GetMemberStamp(), seen.back());  // nothing removed, nothing moved
    // A stamp is never shared with another object either, so a stamp identifies both the table and
    // its layout.
    other->SetMember(&w.V7, w.S("x"), GASValue(3));
    EXPECT_NE(other->GetMemberStamp(), 0u);
    for (UInt64 s : seen)
        EXPECT_NE(other->GetMemberStamp(), s) << "another object";
    // ClearReferences empties the table and resets the stamp to 0, the value a miss reports.
    o->ClearReferences();
    EXPECT_EQ(o->GetMemberStamp(), 0u);
    EXPECT_EQ(o->FindOwnMemberSlot(v7, w.S("x"), &dummy), nullptr);
}

TEST(GASObjectPrototypes, ChainLookupProtoMemberAndInstanceOf)
{
    World w;
    const GASStringContext* sc = w.V7.GetSC();
    GPtr<GASObject> base = w.NewObject();
    GPtr<GASObject> mid = w.NewObject(base);
    GPtr<GASObject> obj = w.NewObject(mid);
    base->SetMember(&w.V7, w.S("greeting"), GASValue(w.S("hi")));
    mid->SetMember(&w.V7, w.S("count"), GASValue(5));

    GASValue v;
    ASSERT_TRUE(obj->GetMemberRaw(sc, w.S("greeting"), &v));
    EXPECT_STREQ(v.ToString(&w.V7).ToCStr(), "hi");
    // The last argument selects the search: false looks only at the object's own members, true
    // also walks the prototypes.
    EXPECT_FALSE(obj->HasMember(sc, w.S("count"), false));
    EXPECT_TRUE(obj->HasMember(sc, w.S("count"), true));
    // FindOwner returns the object in the chain that holds the name, or null when none does.
    EXPECT_EQ(obj->FindOwner(sc, w.S("greeting")), base.GetPtr());
    EXPECT_EQ(obj->FindOwner(sc, w.S("nothing")), nullptr);

    // Assigning an inherited member makes an own member; the prototype keeps its value.
    obj->SetMember(&w.V7, w.S("count"), GASValue(6));
    ASSERT_TRUE(mid->GetMemberRaw(sc, w.S("count"), &v));
    EXPECT_EQ(v.GetIntRaw(), 5);

    // __proto__ can be read like a member and gives the prototype. It reads as undefined on an
    // object without one, and __resolve reads as undefined while no handler is set.
    ASSERT_TRUE(obj->GetMemberRaw(sc, w.S("__proto__"), &v));
    EXPECT_EQ(v.ToObject(&w.V7), mid.GetPtr());
    ASSERT_TRUE(base->GetMemberRaw(sc, w.S("__proto__"), &v));
    EXPECT_TRUE(v.IsUndefined());
    ASSERT_TRUE(base->GetMemberRaw(sc, w.S("__resolve"), &v));
    EXPECT_TRUE(v.IsUndefined());

    // InstanceOf is true for the object itself and for its ancestors, and false for a descendant.
    EXPECT_TRUE(obj->InstanceOf(&w.V7, obj, false));
    EXPECT_TRUE(obj->InstanceOf(&w.V7, base, false));
    EXPECT_FALSE(base->InstanceOf(&w.V7, obj, true));
    EXPECT_EQ(obj->ToASObject(), obj.GetPtr());

    // __proto__ is a hidden placeholder: reported only with hidden members.
    Collector visible, hidden;
    obj->VisitMembers(sc, &visible, 0);
    // Only the own, enumerable "count" is reported; the inherited members and the hidden __proto__
    // are left out.
    EXPECT_EQ(visible.Names, std::vector<std::string>{"count"});
    obj->VisitMembers(sc, &hidden, GASObjectInterface::VisitMember_DontEnum);
    ASSERT_EQ(hidden.Names.size(), 2u);
    for (size_t i = 0; i < hidden.Names.size(); ++i)
    {
        if (hidden.Names[i] == "__proto__")
        {
            EXPECT_EQ(hidden.Values[i].ToObject(&w.V7), mid.GetPtr());
        }
    }
    Collector chain;
    // Prototypes are walked without DontEnum, so each object's __proto__ is omitted. A name that
    // appears at several levels is reported once per owning object.
    obj->VisitMembers(sc, &chain, GASObjectInterface::VisitMember_Prototypes);
    EXPECT_EQ(chain.Names.size(), 3u);  // count, count (mid), greeting

    // Replacing the prototype through the member name.
    obj->SetMember(&w.V7, w.S("__proto__"), GASValue(base.GetPtr()));
    EXPECT_EQ(obj->Get__proto__(), base.GetPtr());
    EXPECT_FALSE(obj->DeleteMember(sc, w.S("__proto__")));
}

TEST(GASObjectPrototypes, ResolveHandlerIsReportedForMissingMembers)
{
    World w;
    const GASStringContext* sc = w.V7.GetSC();
    GPtr<GASObject> proto = w.NewObject();
    GPtr<GASObject> obj = w.NewObject(proto);
    GASFunctionRef handler = w.NewFunction([](const GASFnCall&) {});
    // Storing a function under __resolve installs it as the prototype's resolve handler.
    proto->SetMember(&w.V7, w.S("__resolve"), GASValue(handler));
    GASValue out;
    // A miss still returns false, but out is set to a RESOLVEHANDLER value that carries the
    // handler, so the caller can run it.
    EXPECT_FALSE(obj->GetMemberRaw(sc, w.S("missing"), &out));
    EXPECT_EQ(out.GetType(), GASValue::RESOLVEHANDLER);
    EXPECT_EQ(out.ToResolveHandler().GetObjectPtr(), handler.GetObjectPtr());
    // A non-function clears the handler.
    proto->SetMember(&w.V7, w.S("__resolve"), GASValue(1));
    EXPECT_TRUE(proto->GetResolveHandler().IsNull());
    // Without a handler, a miss leaves out untouched.
    GASValue untouched(7);
    EXPECT_FALSE(obj->GetMemberRaw(sc, w.S("missing"), &untouched));
    EXPECT_EQ(untouched.GetIntRaw(), 7);
}

TEST(GASObjectWatch, CallbackSeesArgumentsAndItsResultIsStored)
{
    World w;
    const GASStringContext* sc = w.V7.GetSC();
    GPtr<GASObject> o = w.NewObject();
    o->SetMember(&w.V7, w.S("hp"), GASValue(10));
    std::vector<std::string> seen;
    GASObjectInterface* seenThis = nullptr;
    // The watch callback receives four arguments: member name, old value, new value and the user
    // data given to Watch, with the watched object as this. Its result is the value that gets
    // stored, so 250 is clamped to 100.
    GASFunctionRef clamp = w.NewFunction([&](const GASFnCall& call) {
        seenThis = call.ThisPtr;
        ASSERT_EQ(call.NArgs, 4);
        for (int i = 0; i < 4; ++i)
            seen.push_back(call.Arg(i).ToString(call.Env).ToCStr());
        double n = call.Arg(2).ToNumber(call.Env);
        call.Result->SetNumber(n > 100 ? 100 : n);
    });
    EXPECT_TRUE(o->Watch(sc, w.S("hp"), clamp, GASValue(w.S("data"))));
    o->SetMember(&w.V7, w.S("hp"), GASValue(250));
    EXPECT_EQ(seen, (std::vector<std::string>{"hp", "10", "250", "data"}));
    EXPECT_EQ(seenThis, o.GetPtr());
    GASValue v;
    o->GetMember(&w.V7, w.S("hp"), &v);
    EXPECT_EQ(v.ToNumber(&w.V7), 100.0);

    // A callback that returns nothing stores undefined.
    GASFunctionRef silent = w.NewFunction([](const GASFnCall&) {});
    // Watching the same name again replaces the callback and its user data.
    o->Watch(sc, w.S("hp"), silent, GASValue());
    o->SetMember(&w.V7, w.S("hp"), GASValue(5));
    o->GetMember(&w.V7, w.S("hp"), &v);
    EXPECT_TRUE(v.IsUndefined());

    // Unwatch succeeds once and then reports that nothing is watched. Later stores keep the
    // assigned value.
    EXPECT_TRUE(o->Unwatch(sc, w.S("hp")));
    EXPECT_FALSE(o->Unwatch(sc, w.S("hp")));
    o->SetMember(&w.V7, w.S("hp"), GASValue(5));
    o->GetMember(&w.V7, w.S("hp"), &v);
    EXPECT_EQ(v.GetIntRaw(), 5);
}

TEST(GASObjectWatch, SelfAssigningCallbackStops)
{
    World w;
    GPtr<GASObject> o = w.NewObject();
    int calls = 0;
    // The callback assigns the same member from inside itself, which would recurse without a
    // limit.
    GASFunctionRef loop = w.NewFunction([&](const GASFnCall& call) {
        ++calls;
        call.ThisPtr->SetMember(call.Env, w.S("x"), GASValue(calls));
        *call.Result = call.Arg(2);
    });
    o->Watch(w.V7.GetSC(), w.S("x"), loop, GASValue());
    EXPECT_TRUE(o->SetMember(&w.V7, w.S("x"), GASValue(1)));
    // Nesting stops at MaxWatchpointDepth, so the callback runs exactly that many times, and the
    // outer assignment still reports success.
    EXPECT_EQ(calls, int(GASObject::MaxWatchpointDepth));
}

TEST(GASObjectProperties, GetterSetterOnOwnAndPrototypeMembers)
{
    World w;
    const GASStringContext* sc = w.V7.GetSC();
    double stored = 0;
    GASObjectInterface* setterThis = nullptr;
    GASFunctionRef getter = w.NewFunction([&](const GASFnCall& call) { call.Result->SetNumber(stored * 2); });
    GASFunctionRef setter = w.NewFunction([&](const GASFnCall& call) {
        setterThis = call.ThisPtr;
        stored = call.NArgs > 0 ? call.Arg(0).ToNumber(call.Env) : -1;
    });
    GPtr<GASObject> proto = w.NewObject();
    GPtr<GASObject> obj = w.NewObject(proto);
    // A raw store puts the getter/setter pair in as a PROPERTY value, and the prototype then
    // reports that it has property members.
    proto->SetMemberRaw(sc, w.S("size"), GASValue::MakeProperty(getter, setter));
    EXPECT_TRUE(proto->HasPropertyMembers());

    // The assignment finds the property on the prototype and runs the setter with obj as this,
    // instead of making an own member.
    EXPECT_TRUE(obj->SetMember(&w.V7, w.S("size"), GASValue(21)));
    EXPECT_EQ(stored, 21.0);
    EXPECT_EQ(setterThis, obj.GetPtr());
    EXPECT_FALSE(obj->HasMember(sc, w.S("size"), false));  // no own member was made
    GASValue prop, out;
    ASSERT_TRUE(obj->GetMemberRaw(sc, w.S("size"), &prop));
    ASSERT_EQ(prop.GetType(), GASValue::PROPERTY);
    // GetMemberRaw returns the PROPERTY value itself, and GetPropertyValue runs the getter with
    // obj as this: 21 * 2 = 42.
    ASSERT_TRUE(prop.GetPropertyValue(&w.V7, obj, &out));
    EXPECT_EQ(out.ToNumber(&w.V7), 42.0);

    // A ReadOnly property refuses the assignment.
    proto->SetMemberFlags(sc, w.S("size"), GASPropFlags::PropFlag_ReadOnly);
    EXPECT_FALSE(obj->SetMember(&w.V7, w.S("size"), GASValue(1)));
    // The setter did not run.
    EXPECT_EQ(stored, 21.0);

    // A prototype without property members is skipped; the first one that
    // has the name at all ends the search.
    GPtr<GASObject> shadow = w.NewObject(proto);
    shadow->SetMemberRaw(sc, w.S("size"), GASValue(0));
    GPtr<GASObject> leaf = w.NewObject(shadow);
    // Clearing the flags removes ReadOnly, so the property accepts assignments again.
    proto->SetMemberFlags(sc, w.S("size"), 0);
    EXPECT_TRUE(leaf->SetMember(&w.V7, w.S("size"), GASValue(3)));
    EXPECT_EQ(stored, 3.0);  // shadow has no property members: skipped
    GASFunctionRef dummy = w.NewFunction([](const GASFnCall&) {});
    // Once shadow has any property member it is searched, and its plain "size" stops the search
    // before proto.
    shadow->SetMemberRaw(sc, w.S("other"), GASValue::MakeProperty(dummy, dummy));
    EXPECT_TRUE(leaf->SetMember(&w.V7, w.S("size"), GASValue(4)));
    EXPECT_EQ(stored, 3.0);  // shadow's plain "size" ends the search
    // Because the search ended at a plain member, the assignment created an own "size" on leaf.
    EXPECT_TRUE(leaf->HasMember(sc, w.S("size"), false));
}

TEST(GASObjectProperties, MissingGetterOrSetterLogs)
{
    World w;
    // Collects each formatted log message; messages longer than the 256-byte buffer are cut off.
    struct Log : GMvLog
    {
        std::vector<std::string> Lines;
        void LogMessageVarg(unsigned, const char* f, va_list a) override
        {
            char b[256];
            vsnprintf(b, sizeof b, f, a);
            Lines.push_back(b);
        }
    };
    GPtr<Log> log = new Log;
    log->Release();
    w.V7.SetLog(log);
    GASValue prop = GASValue::MakeProperty(GASFunctionRef(), GASFunctionRef());
    GPtr<GASObject> o = w.NewObject();
    GASValue out(3);
    // A null getter makes the read fail and leave out unchanged, and a null setter does nothing
    // but log. Each logs one error line.
    EXPECT_FALSE(prop.GetPropertyValue(&w.V7, o, &out));
    EXPECT_EQ(out.GetIntRaw(), 3);
    prop.SetPropertyValue(&w.V7, o, GASValue(1));
    EXPECT_EQ(log->Lines, (std::vector<std::string>{"Error: getter method is null.", "Error: setter method is null."}));
}

TEST(GASObjectValues, ObjectConversionsRunValueOfAndToString)
{
    World w;
    GPtr<GASObject> o = w.NewObject();
    GASValue ov(o.GetPtr());
    // Without valueOf or toString, an object converts to "[object Object]", 0 and true, while a
    // null object is false.
    EXPECT_STREQ(ov.ToString(&w.V7).ToCStr(), "[object Object]");
    EXPECT_EQ(ov.ToNumber(&w.V7), 0.0);
    EXPECT_TRUE(ov.ToBool(&w.V7));
    EXPECT_FALSE(GASValue(static_cast<GASObject*>(nullptr)).ToBool(&w.V7));

    o->SetMember(&w.V7, w.S("valueOf"), GASValue(w.NewFunction([](const GASFnCall& c) { c.Result->SetNumber(7); })));
    o->SetMember(&w.V7, w.S("toString"), GASValue(w.NewFunction([&](const GASFnCall& c) { c.Result->SetString(w.S("seven")); })));
    // Once defined, valueOf drives number conversion and toString drives string conversion.
    EXPECT_EQ(ov.ToNumber(&w.V7), 7.0);
    EXPECT_STREQ(ov.ToString(&w.V7).ToCStr(), "seven");
    EXPECT_STREQ(ov.ToDebugString(&w.V7).ToCStr(), "[object Object]");  // debug never runs script
    // Loose equality with a number converts the object through valueOf on either side, and Add
    // uses it too: 7 + 1 = 8.
    EXPECT_TRUE(ov.IsEqual(&w.V7, GASValue(7)));
    EXPECT_TRUE(GASValue(7.0).IsEqual(&w.V7, ov));
    GASValue sum = ov;
    sum.Add(&w.V7, GASValue(1));
    EXPECT_EQ(sum.GetNumberRaw(), 8.0);
    EXPECT_EQ(ov.Compare(&w.V7, GASValue(8), -1).ToBool(&w.V7), true);

    // valueOf returning an object: unequal to every number.
    GPtr<GASObject> weird = w.NewObject();
    weird->SetMember(&w.V7, w.S("valueOf"), GASValue(w.NewFunction([&](const GASFnCall& c) { c.Result->SetObject(weird); })));
    GASValue wv(weird.GetPtr());
    // When valueOf returns an object, no number is produced, so the object is unequal to 0 in both
    // directions.
    EXPECT_FALSE(wv.IsEqual(&w.V7, GASValue(0)));
    EXPECT_FALSE(GASValue(0).IsEqual(&w.V7, wv));
}

TEST(GASObjectValues, RecursiveConversionIsRefused)
{
    World w;
    GPtr<GASObject> o = w.NewObject();
    GASValue ov(o.GetPtr());
    int calls = 0;
    o->SetMember(&w.V7, w.S("toString"), GASValue(w.NewFunction([&](const GASFnCall& c) {
        ++calls;
        c.Result->SetString(ov.ToString(c.Env));  // converts itself again
    })));
    // The nested conversion inside toString is refused, so the outer conversion falls back to the
    // type name and the callback runs once.
    EXPECT_STREQ(ov.ToString(&w.V7).ToCStr(), "[type Object]");
    EXPECT_EQ(calls, 1);
    o->SetMember(&w.V7, w.S("valueOf"), GASValue(w.NewFunction([&](const GASFnCall& c) {
        c.Result->SetNumber(ov.ToNumber(c.Env) + 1);
    })));
    // A recursive valueOf likewise gives NaN instead of looping.
    EXPECT_TRUE(std::isnan(ov.ToNumber(&w.V7)));
}

TEST(GASObjectValues, ReferencesAndFunctionObjectsTravelAsFunctions)
{
    World w;
    GASObject* raw = new GASObject(w.V7.GetSC());
    {
        GASValue a(raw);
        raw->Release();  // the value holds the only reference now
        EXPECT_EQ(raw->GetRefCount(), 1);
        GASValue b = a;
        EXPECT_EQ(raw->GetRefCount(), 2);
        EXPECT_TRUE(a.IsEqual(&w.V7, b));
        // Storing the object the value already holds leaves the reference count unchanged.
        b.SetObject(raw);  // same object: nothing changes
        EXPECT_EQ(raw->GetRefCount(), 2);
    }
    GASFunctionRef f = w.NewFunction([](const GASFnCall&) {});
    // A function object stored through a GASObject pointer is typed FUNCTION, not OBJECT.
    GASValue fv(static_cast<GASObject*>(f.GetObjectPtr()));
    EXPECT_EQ(fv.GetType(), GASValue::FUNCTION);
    EXPECT_STREQ(fv.ToString(&w.V7).ToCStr(), "[type Function]");
    EXPECT_TRUE(fv.IsFunction());
    GASValue other(w.NewFunction([](const GASFnCall&) {}));
    // Functions compare by identity: the same function is equal, and another function or a plain
    // object is not.
    EXPECT_FALSE(fv.IsEqual(&w.V7, other));
    EXPECT_TRUE(fv.IsEqual(&w.V7, GASValue(f)));
    EXPECT_FALSE(fv.IsEqual(&w.V7, GASValue(w.NewObject().GetPtr())));
}

} // namespace

namespace {

// Supplies text through GetTextValue, which conversions use in place of script toString or
// valueOf. Text is not copied, so it must outlive the object.
class TextObject : public GASObject
{
public:
    TextObject(const GASStringContext* sc, const char* text) : GASObject(sc), Text(text) {}
    const char* GetTextValue(GASEnvironment*) const override { return Text; }
    const char* Text;
};

TEST(GASObjectValues, TextValueStandsInWithoutScriptMethods)
{
    World w;
    GPtr<GASObject> o = new TextObject(w.V7.GetSC(), "12abc");
    o->Release();
    GASValue v(o.GetPtr());
    // The number comes from the text's numeric prefix, as LeadingNumber reads it: "12abc" gives
    // 12.
    EXPECT_EQ(v.ToNumber(&w.V7), 12.0);
    EXPECT_STREQ(v.ToString(&w.V7).ToCStr(), "12abc");
    // The text makes the primitive form a STRING, which is why it equals the plain string "12abc".
    GASValue p = v.ToPrimitive(&w.V7);
    EXPECT_EQ(p.GetType(), GASValue::STRING);
    EXPECT_TRUE(v.IsEqual(&w.V7, GASValue(w.S("12abc"))));
}

} // namespace

namespace {

// A prototype that declares one implemented interface, as class prototypes do.
class ImplementingProto : public GASObject
{
public:
    // Iface is not owned; the object it points to must outlive this prototype.
    ImplementingProto(const GASStringContext* sc, const GASObject* iface) : GASObject(sc), Interface(iface) {}
    bool DoesImplement(GASEnvironment* env, const GASObject* proto) const override
    {
        // Reports the prototype itself and the one declared interface as implemented.
        return proto == this || proto == Interface;
    }
    const GASObject* Interface;
};

TEST(GASObjectPrototypes, InstanceOfConsultsInterfacesOnlyWhenAsked)
{
    World w;
    GPtr<GASObject> iface = w.NewObject();
    GPtr<GASObject> proto = new ImplementingProto(w.V7.GetSC(), iface);
    proto->Release();
    GPtr<GASObject> obj = w.NewObject(proto);
    // Interfaces are consulted only when the last argument is true; the chain itself matches
    // either way.
    EXPECT_TRUE(obj->InstanceOf(&w.V7, iface, true));
    EXPECT_FALSE(obj->InstanceOf(&w.V7, iface, false));
    EXPECT_TRUE(obj->InstanceOf(&w.V7, proto, false));
}

} // namespace
