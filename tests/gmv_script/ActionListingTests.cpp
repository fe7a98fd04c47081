// The listing of action records: one row per argument format, written as
// the log receives it, and the two places that use it: the parse log while
// a movie loads with the verbose action parse flag, and the action log
// while scripts run with the verbose action flag.
#include "ScriptFixture.h"

#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Player/GMvExecuteTags.h"
#include "Gmv/Script/GASActionBuffer.h"

#include <regex>

using namespace script;

namespace {

// What the listing of one record writes, all pieces joined.
std::string Listing(const Bytes& record)
{
    // A fresh log for every call, so the returned text holds only this record's listing and
    // nothing left from an earlier case.
    GPtr<KeepingLog> log = GPtr<KeepingLog>::Adopt(new KeepingLog());
    GASActionListing::LogDisasm(log, GMvLog::Log_Action, record.data(), unsigned(record.size()));
    // Every piece must arrive at the level passed to the listing; a piece at another level fails
    // the test here but is still part of the returned text.
    for (const auto& m : log->Messages)
        EXPECT_EQ(m.first, unsigned(GMvLog::Log_Action));
    return log->All();
}

// A record with data: code, 16-bit length, the data.
Bytes Record(uint8_t code, const Bytes& data)
{
    // The length is stored low byte first: 3 bytes of data give 0x03 0x00, and 300 give 0x2C 0x01.
    Bytes r = {code, uint8_t(data.size() & 0xFF), uint8_t(data.size() >> 8)};
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// Each case holds a whole record and the exact text it must produce; names are padded to a fixed
// column, and values listed on their own lines start with two tabs.
TEST(ActionListing, EveryArgumentFormat)
{
    struct Case
    {
        const char* Name;
        Bytes Record;
        const char* Expected;
    };
    // In the push record each value is a type byte followed by its payload, and the expected text
    // shows the values in the same order; the two-byte lookup reads 0x00 0x01 as 256. In the
    // constant-pool cases the count is 16-bit, and once the bytes run out every string still
    // counted gets its own error line.
    const Case cases[] = {
        {"a code without data", {0x0A}, "add            \n"},
        {"the end code", {0x00}, "<end>          \n"},
        {"an unknown code shows its data in hexadecimal", Record(0xC0, {0x01, 0xAB}),
         "<unknown>[0xC0] 0x01 0xAB\n"},
        // The text of a string record is every byte of the record, past a zero.
        {"a string", Record(0x8B, {'a', 0, 'b'}), "set_target      \"ab\"\n"},
        {"an unsigned byte", Record(0x87, {200}), "store_register  200\n"},
        {"an unsigned 16-bit value", Record(0x81, {0xFF, 0xFF}), "goto_frame      65535\n"},
        {"a signed 16-bit value", Record(0x99, {0xFE, 0xFF}), "goto            -2\n"},
        {"push data of every kind",
         Record(0x96, {0, 'h', 'i', 0, 1, 0, 0, 0xC0, 0x3F, 2, 3, 4, 7, 5, 1, 6, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 7,
                       0xFE, 0xFF, 0xFF, 0xFF, 8, 3, 9, 0x00, 0x01, 42}),
         "push_data      \n\t\t\"hi\"\n\t\t(Float) 1.500000\n\t\tNULL\n\t\tundef\n\t\treg[7]\n\t\tbool(1)\n"
         "\t\t(double) 1.500000\n\t\t(int) -2\n\t\tDictLookup[3]\n\t\tDictLookupLg[256]\n\t\t"},
        {"a constant pool", Record(0x88, {2, 0, 'a', 0, 'b', 'c', 0}),
         "decl_dict       [2]\n\t\t\"a\"\n\t\t\"bc\"\n"},
        {"a constant pool whose last string runs out", Record(0x88, {2, 0, 'a', 0, 'b', 'c'}),
         "decl_dict       [2]\n\t\t\"a\"\n\t\t\"bc<disasm error -- length exceeded>\n"},
        {"a constant pool whose strings run out reports each", Record(0x88, {3, 0, 'a', 0, 'b'}),
         "decl_dict       [3]\n\t\t\"a\"\n\t\t\"b<disasm error -- length exceeded>\n"
         "\t\t\"<disasm error -- length exceeded>\n"},
        {"a function", Record(0x9B, {'f', 0, 2, 0, 'x', 0, 'y', 0, 5, 0}),
         "function       \n\t\tname = 'f', ArgCount = 2\n\t\targ[0] - 'x'\n\t\targ[1] - 'y'\n"
         "\t\tfunction length = 5\n"},
        {"a function with registers", Record(0x8E, {'g', 0, 1, 0, 4, 0x85, 0x01, 2, 'a', 0, 9, 0}),
         "function2      \n\t\tname = 'g', ArgCount = 1, RegCount = 4\n"
         "\t\t        pg = 1\n\t\t        pp = 1\n\t\t        pr = 0\n\t\tss = 0, ps = 0\n"
         "\t\tsa = 0, pa = 1\n\t\tst = 0, pt = 1\n\t\targ[0] - reg[2] - 'a'\n\t\tfunction length = 9\n"},
    };
    // The name goes into the failure message, so a failing case can be found without counting
    // cases.
    for (const Case& c : cases)
        EXPECT_EQ(Listing(c.Record), c.Expected) << c.Name;
}

// A name of 300 bytes needs both bytes of the record length, and the check asks for the name in
// full in the header of both function formats.
TEST(ActionListing, AFunctionNameIsListedWhole)
{
    // name, 0, no parameters, (registers and flags,) body length 0
    const std::string name(300, 'n');
    for (uint8_t code : {uint8_t(0x9B), uint8_t(0x8E)})
    {
        // The zeros after the name: for 0x9B the terminator, a 16-bit argument count and a 16-bit
        // body length (5 bytes); for 0x8E also a register count byte and two flag bytes (8 bytes).
        std::string data = name + std::string(code == 0x9B ? 5 : 8, '\0');
        if (code == 0x8E)
            data[name.size() + 3] = 1;  // one register
        // Built by hand rather than with Record because the data is a std::string; the length, 305
        // or 308, again goes low byte first.
        Bytes record = {code, uint8_t(data.size() & 0xFF), uint8_t(data.size() >> 8)};
        for (char c : data)
            record.push_back(uint8_t(c));
        // The code is printed as a number so the failure message does not show it as a character.
        EXPECT_NE(Listing(record).find("name = '" + name + "', ArgCount = 0"), std::string::npos) << int(code);
    }
}

// Both tags share one buffer, so the difference can come only from the kind of tag, not from its
// data.
TEST(ActionListing, InitActionsAreNotFrameActions)
{
    GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(new GASActionBufferData());
    GASDoAction frameActions(data);
    GASDoInitAction initActions(1, data);
    EXPECT_TRUE(frameActions.IsActionTag());
    EXPECT_FALSE(initActions.IsActionTag());
}

class VerboseActionTest : public ScriptTest
{
};

TEST_F(VerboseActionTest, LoadingAndRunningListTheRecords)
{
    // The parse flag makes the loader list each frame's records as it reads them, at
    // Log_ParseAction.
    Loader->SetState(GMvState::State_ParseControl,
                     GPtr<GMvParseControl>::Adopt(new GMvParseControl(GMvParseControl::VerboseParseAction)));
    // The verbose action flag lists each record again as it executes, at Log_Action.
    Loader->SetState(GMvState::State_ActionControl,
                     GPtr<GMvActionControl>::Adopt(new GMvActionControl(GMvActionControl::Action_Verbose)));
    Script s;
    s.Trace("hello");
    Root = Start(s);
    ASSERT_TRUE(Root);
    EXPECT_TRUE(Log->Contains("-- actions in frame 0", GMvLog::Log_ParseAction)) << Log->All();
    // Each record's listing starts with its offset in four columns.
    int offsets = 0;
    // An offset piece is exactly five characters, four digits or spaces and then a tab, such as "
    // 0\t"; find_first_not_of returning 4 means the first four all passed and the fifth did not.
    for (const auto& m : Log->Messages)
        if (m.first == GMvLog::Log_ParseAction && m.second.size() == 5 && m.second[4] == '\t' &&
            m.second.find_first_not_of(" 0123456789") == 4)
            ++offsets;
    EXPECT_EQ(offsets, 3) << Log->All();  // push, trace, end
    EXPECT_TRUE(Log->Contains("push_data      ", GMvLog::Log_ParseAction)) << Log->All();
    // At run time each record is prefixed with EX: and a four-digit offset, the first being 0000.
    EXPECT_TRUE(Log->Contains("EX: 0000\t", GMvLog::Log_Action)) << Log->All();
    EXPECT_TRUE(Log->Contains("trace          ", GMvLog::Log_Action)) << Log->All();
    // Listing the records must not change what runs.
    EXPECT_EQ(Traces(), "hello");
}

TEST_F(VerboseActionTest, APathWhoseFirstNameIsMissingSaysSo)
{
    Loader->SetState(GMvState::State_ActionControl,
                     GPtr<GMvActionControl>::Adopt(new GMvActionControl(GMvActionControl::Action_Verbose)));
    Script s;
    // The first name of the path, nowhere, is no variable, so the lookup fails before x is read.
    s.GetVar("nowhere.x").Trace();
    Root = Start(s);
    ASSERT_TRUE(Root);
    EXPECT_TRUE(Log->Contains("GetVariableRaw(\"nowhere\") failed, returning UNDEFINED.", GMvLog::Log_Action))
        << Log->All();
    EXPECT_EQ(Traces(), "undefined");
}

TEST_F(VerboseActionTest, ValuesThatAreObjectsShowTheirAddress)
{
    Loader->SetState(GMvState::State_ActionControl,
                     GPtr<GMvActionControl>::Adopt(new GMvActionControl(GMvActionControl::Action_Verbose)));
    Script s;
    // Defines o as a new Object and the variable n as 5; 0x1D is SetVariable.
    s.Push("o").New("Object").Op(0x1D).SetVar("n", 5);
    // Each value goes into register 1 or 2 with StoreRegister and back with a push, popping (0x17)
    // after each step, so the log shows the get, the store and the push for an object and for a
    // number.
    s.GetVar("o").Store(1).Op(0x17).Push(Reg{1}).Op(0x17).GetVar("n").Store(2).Op(0x17).Push(Reg{2}).Op(0x17);
    Root = Start(s);
    ASSERT_TRUE(Root);
    // Joined once so each pattern can match anywhere in the whole log.
    const std::string all = Log->All();
    // Square brackets are escaped because these are regular expressions; only the lines for the
    // object o carry an address, while the number 5 is written alone.
    const char* const lines[] = {
        "-- get var: o=[^\n]* at 0x[0-9a-f]+\n",
        "-------------- global register\\[1\\] = '[^\n]*' at 0x[0-9a-f]+\n",
        "pushed global register\\[1\\] = '[^\n]*' at 0x[0-9a-f]+\n",
        "-- get var: n=5\n",
        "-------------- global register\\[2\\] = '5'\n",
        "pushed global register\\[2\\] = '5'\n",
    };
    for (const char* line : lines)
        EXPECT_TRUE(std::regex_search(all, std::regex(line))) << line << "\n" << all;
}

}  // namespace
