// The classes that load through the movie root's queue, as scripts see
// them: LoadVars (decoding, encoding, loads of variables files and their
// byte counts), MovieClipLoader (the events of a load into a clip, a level
// and a failed load, and the targets it refuses), and the queue's style
// sheet loads through a loader the style sheet supplies.
#include "ScriptFixture.h"

#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Loader/GMvTask.h"
#include "Gmv/Player/GMvASCSSFileLoader.h"
#include "Gmv/Script/GASMovieClipLoader.h"

#include <algorithm>
#include <fstream>
#include <limits>

using namespace script;

namespace {

class LoaderClassTest : public ScriptTest
{
protected:
    void WriteText(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Dir + "/" + name, std::ios::binary) << bytes;
    }
    // child.swf: one frame that traces "child frame".
    bool WriteChildMovie()
    {
        qv::swf::MovieWriter child(qv::swf::Signature::Fws, 8);
        child.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
        script::Script first;
        first.Trace("child frame");
        child.Add(qv::swf::kDoAction, qv::swf::tags::DoAction(first.Finish())).ShowFrame().End();
        return qv::swf::WriteFile(Dir + "/child.swf", child.Build());
    }
    // object.name = function (params) { body }
    static void Handler(Script& s, const std::string& object, const std::string& name,
                        const std::vector<std::string>& params, const Script::Body& body)
    {
        s.GetVar(object).Push(name);
        s.Function("", params, body);
        s.Op(0x4F);
    }
    // trace(prefix + a + " " + b ...) of the named locals.
    static Script::Body TraceArgs(const std::string& prefix, const std::vector<std::string>& names)
    {
        return [prefix, names](Script& f) {
            f.Push(prefix);
            for (size_t i = 0; i < names.size(); ++i) {
                if (i)
                    f.Push(" ").Op(0x47);
                f.GetVar(names[i]).Op(0x47);
            }
            f.Trace();
        };
    }
};

TEST_F(LoaderClassTest, LoadVarsDecodesAndEncodesMembers)
{
    const ScriptCase cases[] = {
        // The text is unescaped as a whole before it is split.
        {"decode splits after unescaping", [](Script& s) {
             s.Push("lv").New("LoadVars").Op(0x1D);
             s.CallMethodOn("lv", "decode", "a=1&b=x%26y").Op(0x17);
             s.GetVar("lv").GetMember("a").Trace().GetVar("lv").GetMember("b").Trace();
             s.GetVar("lv").GetMember("y").Push("|").Op(0x47).Trace();
         }, "1|x||"},
        {"a pair without a name or a value", [](Script& s) {
             s.Push("lv").New("LoadVars").Op(0x1D);
             s.CallMethodOn("lv", "decode", "&c=2&key").Op(0x17);
             s.GetVar("lv").GetMember("").Push("<").Op(0x47).Trace();
             s.GetVar("lv").GetMember("c").Trace();
             s.GetVar("lv").GetMember("key").Push("<").Op(0x47).Trace();
         }, "<|2|<"},
        // Only letters and digits stay as they are; hidden members stay out.
        {"toString encodes the enumerable members", [](Script& s) {
             s.Push("lv").New("LoadVars").Op(0x1D);
             s.GetVar("lv").Push("x", "a b.c").Op(0x4F);
             s.CallMethodOn("lv", "toString").Trace();
             s.Push("e").New("LoadVars").Op(0x1D);
             s.CallMethodOn("e", "toString").Push("<").Op(0x47).Trace();
         }, "x=a%20b%2Ec|<"},
        {"a new object has no byte counts and listens to itself", [](Script& s) {
             s.Push("lv").New("LoadVars").Op(0x1D);
             s.CallMethodOn("lv", "getBytesLoaded").Trace().CallMethodOn("lv", "getBytesTotal").Trace();
             s.GetVar("lv").GetMember("_listeners").GetMember("length").Trace();
             s.GetVar("lv").GetMember("contentType").Trace();
         }, "undefined|undefined|1|application/x-www-form-urlencoded"},
        {"methods on another object", [](Script& s) {
             s.Push("o", 0).Op(0x43).Op(0x1D);
             s.GetVar("o").Push("decode").GetVar("LoadVars").GetMember("prototype").GetMember("decode").Op(0x4F);
             s.CallMethodOn("o", "decode", "a=1").Trace();
             s.GetVar("o").GetMember("a").Trace();
         }, "undefined|undefined", "Null or invalid 'this' is used for a method of LoadVars class"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

// The three methods this player lacks say so as script errors, each text
// as it stands (no line end of its own).
TEST_F(LoaderClassTest, LoadVarsSaysWhichMethodsAreNotImplemented)
{
    Check({"methods not implemented", [](Script& s) {
               s.Push("lv").New("LoadVars").Op(0x1D);
               for (const char* method : {"addRequestHeader", "send", "sendAndLoad"})
                   s.CallMethodOn("lv", method).Trace();
           },
           "undefined|undefined|undefined"});
    for (const char* method : {"addRequestHeader", "send", "sendAndLoad"}) {
        const std::string text = std::string("LoadVars.") + method + " is not implemented.";
        const bool said = std::any_of(Log->Messages.begin(), Log->Messages.end(), [&](const auto& m) {
            return m.first == GMvLog::Log_ScriptError && m.second == text;
        });
        EXPECT_TRUE(said) << text << "\n" << Log->All();
    }
}

TEST_F(LoaderClassTest, LoadVarsLoadsFilesAndCountsTheirBytes)
{
    WriteText("first.txt", "n=J%C3%B6rg&m=2");
    WriteText("second.txt", "\xEF\xBB\xBFk=v");
    WriteText("empty.txt", "");
    Script s;
    s.Push("lv").New("LoadVars").Op(0x1D);
    Handler(s, "lv", "onLoad", {"ok"}, [](Script& f) {
        f.Push("onLoad ").GetVar("ok").Op(0x47).Push(" ").Op(0x47).GetVar("this").GetMember("n").Op(0x47);
        f.Push(" ").Op(0x47).Push(0).GetVar("this").Push("getBytesTotal").Op(0x52).Op(0x47).Trace();
    });
    s.CallMethodOn("lv", "load", "first.txt").Trace();
    s.CallMethodOn("lv", "getBytesLoaded").Trace();
    Root = Start(s);
    ASSERT_TRUE(Root);
    // The load waits for the end of the frame; "n" is unescaped UTF-8.
    EXPECT_EQ(Traces(), "true|0|onLoad true J\xC3\xB6rg 11");

    ClearLog();
    GASEnvironment* env = Root->GetLevel0Environment();
    GASValue lv;
    ASSERT_TRUE(env->GetVariable(env->CreateString("lv"), &lv));
    Root->AddLoadVarsQueueEntry(lv.GetObjectRaw(), "second.txt", 0);
    Root->AddLoadVarsQueueEntry(lv.GetObjectRaw(), "empty.txt", 0);
    Root->Advance(Root->GetFrameTime(), 0);
    // The byte-order mark is not counted; the empty file delivers the empty
    // text, which parses to nothing.
    EXPECT_EQ(Traces(), "onLoad true J\xC3\xB6rg 14|onLoad false J\xC3\xB6rg 14");
    ASSERT_TRUE(env->GetVariable(env->CreateString("lv.k"), &lv));
    EXPECT_STREQ(lv.ToString(env).ToCStr(), "v");
}

TEST_F(LoaderClassTest, AnEmptyOrMissingVariablesFileLoadsNothingAndSaysSo)
{
    WriteText("empty.txt", "");
    // An empty URL names no file: it loads as a missing one.
    for (const char* file : {"empty.txt", "missing.txt", ""}) {
        ClearLog();
        Script s;
        s.Push("lv").New("LoadVars").Op(0x1D);
        Handler(s, "lv", "onLoad", {"ok"}, [](Script& f) {
            f.Push("onLoad ").GetVar("ok").Op(0x47).Push(" ").Op(0x47).Push(0).GetVar("this");
            f.Push("getBytesLoaded").Op(0x52).Op(0x47).Push(" ").Op(0x47).Push(0).GetVar("this");
            f.Push("getBytesTotal").Op(0x52).Op(0x47).Trace();
        });
        s.CallMethodOn("lv", "load", file).Op(0x17);
        Root = Start(s);
        ASSERT_TRUE(Root);
        EXPECT_EQ(Traces(), "onLoad false 0 0") << file;
    }
}

TEST_F(LoaderClassTest, TheDefaultDataHandlerWithoutTextReadsNothingElse)
{
    // A value left on the stack below the call is not the call's argument.
    Script s;
    s.Push("lv").New("LoadVars").Op(0x1D);
    Handler(s, "lv", "onLoad", {"ok"}, [](Script& f) { f.Push("onLoad ").GetVar("ok").Op(0x47).Trace(); });
    s.Push("stray").New("Object").Op(0x1D);
    Handler(s, "stray", "toString", {}, [](Script& f) { f.Trace("stray converted").Push("a=1").Op(0x3E); });
    s.GetVar("stray").CallMethodOn("lv", "onData").Op(0x17).Op(0x17);
    s.GetVar("lv").GetMember("a").Trace();
    EXPECT_EQ(Run(s), "onLoad false|undefined");
}

TEST_F(LoaderClassTest, UnloadingALevelTellsTheLoaderOfAnUnknownError)
{
    ASSERT_TRUE(WriteChildMovie());
    Script s;
    s.Push("mcl").New("MovieClipLoader").Op(0x1D);
    Handler(s, "mcl", "onLoadInit", {"t"}, TraceArgs("init ", {"t"}));
    Handler(s, "mcl", "onLoadError", {"t", "e", "st"}, TraceArgs("error ", {"e", "st"}));
    s.CallMethodOn("mcl", "loadClip", "child.swf", "_level3").Op(0x17);
    s.CallMethodOn("mcl", "loadClip", "", "_level3").Op(0x17);  // an empty URL unloads
    Root = Start(s);
    ASSERT_TRUE(Root);
    EXPECT_EQ(Traces(), "child frame|init _level3|error Unknown error 0") << Log->All();
    EXPECT_FALSE(Root->GetLevelMovie(3));
}

TEST_F(LoaderClassTest, MovieClipLoaderReportsLoadsToItsListeners)
{
    ASSERT_TRUE(WriteChildMovie());
    Script s;
    s.Push("mcl").New("MovieClipLoader").Op(0x1D);
    Handler(s, "mcl", "onLoadStart", {"t"}, TraceArgs("start ", {"t"}));
    Handler(s, "mcl", "onLoadProgress", {"t", "l", "n"}, TraceArgs("progress ", {"t", "l", "n"}));
    Handler(s, "mcl", "onLoadComplete", {"t", "st"}, TraceArgs("complete ", {"t", "st"}));
    Handler(s, "mcl", "onLoadInit", {"t"}, TraceArgs("init ", {"t"}));
    Handler(s, "mcl", "onLoadError", {"t", "e", "st"}, TraceArgs("error ", {"t", "e", "st"}));
    s.Push(1, "holder", 2).GetVar("_root").Push("createEmptyMovieClip").Op(0x52).Op(0x17);
    s.CallMethodOn("mcl", "loadClip", "child.swf", "holder").Trace();
    s.CallMethodOn("mcl", "loadClip", "child.swf", "_level3").Trace();
    // A path that names no clip and no level queues nothing.
    s.CallMethodOn("mcl", "loadClip", "child.swf", "nowhere").Trace();
    s.CallMethodOn("mcl", "loadClip", "missing.swf", "holder").Trace();
    // An empty URL unloads: the clip is emptied and the loader told so.
    s.CallMethodOn("mcl", "loadClip", "", "holder").Op(0x17);
    s.CallMethodOn("mcl", "getProgress", "_level0.holder").GetMember("bytesLoaded").Trace();
    Root = Start(s);
    ASSERT_TRUE(Root);
    GMvSprite* level3 = Root->GetLevelMovie(3);
    ASSERT_TRUE(level3);
    const std::string length = std::to_string(level3->GetResourceMovieDef()->GetDataDef()->GetFileLength());
    EXPECT_EQ(Traces(), "true|true|false|true|undefined|"
                        "start _level0.holder|progress _level0.holder " + length + " " + length +
                        "|complete _level0.holder 0|child frame|init _level0.holder|"
                        "start _level3|progress _level3 " + length + " " + length +
                        "|complete _level3 0|child frame|init _level3|"
                        "error _level0.holder URLNotFound 0|error _level0.holder Unknown error 0");

    GASEnvironment* env = Root->GetLevel0Environment();
    GASValue v;
    ASSERT_TRUE(env->GetVariable(env->CreateString("mcl"), &v));
    auto* loader = static_cast<GASMovieClipLoader*>(v.GetObjectRaw());
    const GASMovieClipLoader::Progress* progress = loader->GetProgress("_level0.holder");
    ASSERT_TRUE(progress);
    EXPECT_EQ(std::to_string(progress->BytesTotal), length);
}

// A number names the level of its whole part (2.9 loads _level2; a
// negative one names none). Of a text only a "_levelN" name falls back to a
// level: a bare number text names none; text after the level number reaches
// the queue, which loads nothing for it. Each refusal is said, and the call
// answers false.
TEST_F(LoaderClassTest, MovieClipLoaderFallsBackToLevelNumbersAndNames)
{
    ASSERT_TRUE(WriteChildMovie());
    Script s;
    s.Push("mcl").New("MovieClipLoader").Op(0x1D);
    Handler(s, "mcl", "onLoadInit", {"t"}, TraceArgs("init ", {"t"}));
    s.CallMethodOn("mcl", "loadClip", "child.swf", 2.9).Trace();
    s.CallMethodOn("mcl", "loadClip", "child.swf", -1).Trace();
    s.CallMethodOn("mcl", "loadClip", "child.swf", "3").Trace();
    s.CallMethodOn("mcl", "loadClip", "child.swf", "_level4.clip").Trace();
    s.CallMethodOn("mcl", "loadClip", "child.swf", "_level5").Trace();
    Root = Start(s);
    ASSERT_TRUE(Root);
    for (int level : {3, 4})
        EXPECT_EQ(Root->GetLevelMovie(level), nullptr) << level;
    EXPECT_NE(Root->GetLevelMovie(2), nullptr);
    EXPECT_NE(Root->GetLevelMovie(5), nullptr);
    EXPECT_EQ(Traces(), "true|false|false|false|true|child frame|init _level2|child frame|init _level5");
    for (const char* target : {"-1", "3", "_level4.clip"})
        EXPECT_TRUE(Logged(std::string("'") + target + "' names no clip or level; nothing is loaded"))
            << target << "\n" << Log->All();
}

// loadMovieNum names a level by a whole number only: "_level" joined to
// 2.9, -1 or NaN names none, so nothing loads, and that is said, as it is
// for a plain GetURL to such a target, whatever its letter case. Other
// targets of a GetURL without the load flag stay quiet (browser windows),
// the path of a clip that is there among them.
TEST_F(LoaderClassTest, LevelTargetsWithoutAWholeLevelNumberLoadNothingAndAreSaid)
{
    ASSERT_TRUE(WriteChildMovie());
    Script s;
    for (double n : {2.9, -1.0, std::numeric_limits<double>::quiet_NaN()})
        s.Push("child.swf", "_level").Push(n).Op(0x47).Raw(0x9A, {0x00});  // loadMovieNum("child.swf", n)
    for (const std::string target : {"_LEVEL7x", "_top"}) {
        qv::swf::Bytes record = {'c', 'h', 'i', 'l', 'd', '.', 's', 'w', 'f', 0};
        record.insert(record.end(), target.begin(), target.end());
        record.push_back(0);
        s.Raw(0x83, record);  // getURL("child.swf", target)
    }
    CallOn(s, "_root", "createEmptyMovieClip", "holder", 1).Op(0x17);
    s.Push("child.swf", "_level0.holder").Raw(0x9A, {0x00});
    Root = Start(s);
    ASSERT_TRUE(Root);
    EXPECT_EQ(Root->GetLevelCount(), 1u);
    EXPECT_FALSE(Root->GetLevelMovie(2));
    for (const char* target : {"_level2.9", "_level-1", "_levelNaN", "_LEVEL7x"})
        EXPECT_TRUE(Logged(std::string("'") + target + "' names no clip or level; nothing is loaded"))
            << target << "\n" << Log->All();
    for (const char* quiet : {"_top", "_level0.holder"})
        EXPECT_FALSE(Logged(quiet)) << Log->All();
}

// Level numbers are read whole up to the highest level a movie holds;
// past it a load is refused with a message, never folded into the level of
// the first nine digits (_level2147483647 was _level214748364).
TEST_F(LoaderClassTest, LevelNumbersAreReadWholeOrRefused)
{
    ASSERT_TRUE(WriteChildMovie());
    Script s;
    s.Push("child.swf", "_level2147483647").Raw(0x9A, {0x00});  // loadMovieNum("child.swf", 2147483647)
    s.Push("child.swf", "_level2147483648").Raw(0x9A, {0x00});
    s.Push("mcl").New("MovieClipLoader").Op(0x1D);
    s.CallMethodOn("mcl", "loadClip", "child.swf", 1342177281).Trace();
    s.CallMethodOn("mcl", "loadClip", "child.swf", "_level99999999999").Trace();
    s.CallMethodOn("mcl", "loadClip", "child.swf", 3e9).Trace();
    Root = Start(s);
    ASSERT_TRUE(Root);
    EXPECT_EQ(Traces(), "true|false|false|child frame|child frame");
    EXPECT_NE(Root->GetLevelMovie(2147483647), nullptr);
    EXPECT_NE(Root->GetLevelMovie(1342177281), nullptr);
    for (int folded : {214748364, 134217728, 999999999})
        EXPECT_EQ(Root->GetLevelMovie(folded), nullptr) << folded;
    EXPECT_EQ(Root->GetLevelCount(), 3u);
    for (const char* refused : {"'_level2147483648' names a level past _level2147483647; nothing is loaded",
                                "'_level99999999999' names a level past", "'_level3000000000' names a level past"})
        EXPECT_TRUE(Logged(refused)) << refused << "\n" << Log->All();

    // Paths name the level whole too, and a level past the highest none.
    GASEnvironment* env = Root->GetLevel0Environment();
    GASValue v;
    ASSERT_TRUE(env->GetVariable(env->CreateString("_level2147483647._url"), &v));
    EXPECT_NE(std::string(v.ToString(env).ToCStr()).find("child.swf"), std::string::npos);
    EXPECT_FALSE(env->GetVariable(env->CreateString("_level21474836470._url"), &v));
    EXPECT_FALSE(env->GetVariable(env->CreateString("_level214748364._url"), &v));
}

// Every load the queue refuses is said, and MovieClipLoader answers false
// for it. A level past the highest is quoted in its "_level" form, the
// number as scripts write numbers, whether loadClip got the number or
// loadMovieNum joined it to "_level" (1e14 becomes "_level1e+14", not
// level 1).
TEST_F(LoaderClassTest, RefusedLoadsAreSaidAndAnswerFalse)
{
    ASSERT_TRUE(WriteChildMovie());
    const double inf = std::numeric_limits<double>::infinity();
    const double pastTheLevels[] = {1e14, 123456789012345.0, 1e21, 1e300, 3e9, 2147483648.5, inf};
    Script s;
    s.Push("mcl").New("MovieClipLoader").Op(0x1D);
    for (double n : pastTheLevels)
        s.CallMethodOn("mcl", "loadClip", "child.swf", n).Trace();
    s.CallMethodOn("mcl", "loadClip", "child.swf", "_level1e+14").Trace();
    s.CallMethodOn("mcl", "loadClip", "child.swf", "_level5abc").Trace();
    for (double n : pastTheLevels)
        s.Push("child.swf", "_level").Push(n).Op(0x47).Raw(0x9A, {0x00});  // loadMovieNum("child.swf", n)
    s.Push("child.swf", "nowhere").Raw(0x9A, {0x40});  // loadMovie("child.swf", "nowhere")
    Root = Start(s);
    ASSERT_TRUE(Root);
    EXPECT_EQ(Traces(), "false|false|false|false|false|false|false|false|false");
    EXPECT_EQ(Root->GetLevelCount(), 1u);
    EXPECT_EQ(Root->GetLevelMovie(1), nullptr);
    EXPECT_EQ(Root->GetLevelMovie(5), nullptr);
    const auto count = [this](const std::string& text) {
        return std::count_if(Log->Messages.begin(), Log->Messages.end(),
                             [&](const auto& m) { return m.second.find(text) != std::string::npos; });
    };
    const std::string past = " names a level past _level2147483647; nothing is loaded";
    EXPECT_EQ(count("'_level1e+14'" + past), 3) << Log->All();  // loadClip twice, loadMovieNum
    for (const char* level : {"_level1.2345678901234e+14", "_level1e+21", "_level1e+300", "_level3000000000",
                              "_level2147483648.5", "_levelInfinity"})
        EXPECT_EQ(count(std::string("'") + level + "'" + past), 2) << level << "\n" << Log->All();
    for (const char* target : {"_level5abc", "nowhere"})
        EXPECT_TRUE(Logged(std::string("'") + target + "' names no clip or level; nothing is loaded"))
            << target << "\n" << Log->All();
}

// The queue reads a level name's letter case by level 0's version, the
// GetURL2 action by its caller's: a SWF 6 movie over a SWF 7 one asks for
// "_LEVEL5", which the queue does not take for a level. It is said.
TEST_F(LoaderClassTest, ALevelNameOnlyTheCallerReadsAsOneIsSaid)
{
    ASSERT_TRUE(WriteChildMovie());
    qv::swf::MovieWriter older(qv::swf::Signature::Fws, 6);
    older.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    Script asks;
    asks.Push("child.swf", "_LEVEL5").Raw(0x9A, {0x00});  // loadMovieNum("child.swf", "_LEVEL5")
    older.Add(qv::swf::kDoAction, qv::swf::tags::DoAction(asks.Finish())).ShowFrame().End();
    ASSERT_TRUE(qv::swf::WriteFile(Dir + "/older.swf", older.Build()));
    Script s;
    s.Push("older.swf", "_level1").Raw(0x9A, {0x00});
    Root = Start(s, 7);
    ASSERT_TRUE(Root);
    ASSERT_NE(Root->GetLevelMovie(1), nullptr) << Log->All();
    EXPECT_EQ(Root->GetLevelMovie(5), nullptr);
    EXPECT_TRUE(Logged("'_LEVEL5' names no clip or level; nothing is loaded")) << Log->All();
}

// A plain GetURL action may name a browser window, or none: nothing loads
// and nothing is said. A level past the highest is refused aloud, through
// that action or as the text loadClip is given.
TEST_F(LoaderClassTest, AGetURLToABrowserWindowIsQuietAndALevelPastTheHighestIsNot)
{
    ASSERT_TRUE(WriteChildMovie());
    const auto getURL = [](const std::string& url, const std::string& target) {
        qv::swf::Bytes record(url.begin(), url.end());
        record.push_back(0);
        record.insert(record.end(), target.begin(), target.end());
        record.push_back(0);
        return record;
    };
    Script s;
    for (const char* window : {"_blank", "_self", "_top", ""})
        s.Raw(0x83, getURL("http://example.org/page.html", window));
    s.Raw(0x83, getURL("child.swf", "_level3000000000"));
    s.Push("mcl").New("MovieClipLoader").Op(0x1D);
    s.CallMethodOn("mcl", "loadClip", "child.swf", "_levelInfinity").Trace();
    Root = Start(s);
    ASSERT_TRUE(Root);
    EXPECT_EQ(Traces(), "false");
    EXPECT_EQ(Root->GetLevelCount(), 1u);
    EXPECT_FALSE(Logged("names no clip or level")) << Log->All();
    const std::string past = "' names a level past _level2147483647; nothing is loaded";
    EXPECT_TRUE(Logged("'_level3000000000" + past)) << Log->All();
    EXPECT_TRUE(Logged("'_levelInfinity" + past)) << Log->All();
}

// A style sheet's loader: records what the queue asked of it.
class RecordingCSSLoader : public GMvASCSSFileLoader
{
public:
    void Load(const GString& url, GMvFileOpener* opener) override
    {
        Url = url.ToCStr();
        GPtr<GFile> file = GPtr<GFile>::Adopt(opener ? opener->OpenFile(url.ToCStr()) : nullptr);
        if (file && file->IsValid()) {
            char buffer[64] = {};
            int n = file->Read(reinterpret_cast<UByte*>(buffer), int(sizeof(buffer) - 1));
            Content.assign(buffer, n > 0 ? size_t(n) : 0);
        }
    }
    void Init(GASEnvironment* env, GASObject* styleSheet) override
    {
        InitEnv = env;
        Target = styleSheet;
    }
    std::string Url, Content;
    GASEnvironment* InitEnv = nullptr;
    GASObject* Target = nullptr;
};

TEST_F(LoaderClassTest, StyleSheetLoadsReadBesideTheMovieAndInitOnTheMoviesThread)
{
    WriteText("style.css", "p { color: red }");
    Script s;
    s.Push("sheet", 0).Op(0x43).Op(0x1D);
    Root = Start(s);
    ASSERT_TRUE(Root);
    GASEnvironment* env = Root->GetLevel0Environment();
    GASValue sheet;
    ASSERT_TRUE(env->GetVariable(env->CreateString("sheet"), &sheet));
    GPtr<RecordingCSSLoader> loader = GPtr<RecordingCSSLoader>::Adopt(new RecordingCSSLoader());
    Root->AddCssLoadQueueEntry(sheet.GetObjectRaw(), loader, "style.css", 0);
    // Nothing is read before the queue runs.
    EXPECT_TRUE(loader->Url.empty());
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(loader->Url, Dir + "/style.css");
    EXPECT_EQ(loader->Content, "p { color: red }");
    EXPECT_EQ(loader->InitEnv, env);
    EXPECT_EQ(loader->Target, sheet.GetObjectRaw());
    // The queue let go of the loader once the entry was done.
    EXPECT_EQ(loader->GetRefCount(), 1);
}

}  // namespace

namespace {

// A task manager that keeps its tasks until the test runs them, as a
// loading thread would run them between two advances.
class DeferredTaskManager : public GMvTaskManager
{
public:
    bool AddTask(GMvTask* task) override
    {
        Tasks.push_back(GPtr<GMvTask>(task));
        return true;
    }
    bool AbandonTask(GMvTask*) override { return false; }
    // Runs what is queued, tasks that the tasks queue included.
    void RunAll()
    {
        while (!Tasks.empty()) {
            GPtr<GMvTask> task = Tasks.front();
            Tasks.erase(Tasks.begin());
            task->Execute();
        }
    }
    std::vector<GPtr<GMvTask>> Tasks;
};

TEST_F(LoaderClassTest, WithATaskManagerLoadsFinishOnALaterAdvance)
{
    for (const char* name : {"child", "other"}) {
        qv::swf::MovieWriter m(qv::swf::Signature::Fws, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
        script::Script frame;
        frame.Trace(std::string(name) + " frame");
        m.Add(qv::swf::kDoAction, qv::swf::tags::DoAction(frame.Finish())).ShowFrame().End();
        ASSERT_TRUE(qv::swf::WriteFile(Dir + "/" + name + ".swf", m.Build()));
    }
    WriteText("vars.txt", "k=v");
    GPtr<DeferredTaskManager> tasks = GPtr<DeferredTaskManager>::Adopt(new DeferredTaskManager());
    Loader->SetState(GMvState::State_TaskManager, tasks);

    Script s;
    s.Push("mcl").New("MovieClipLoader").Op(0x1D);
    Handler(s, "mcl", "onLoadStart", {"t"}, TraceArgs("start ", {"t"}));
    Handler(s, "mcl", "onLoadComplete", {"t", "st"}, TraceArgs("complete ", {"t", "st"}));
    Handler(s, "mcl", "onLoadInit", {"t"}, TraceArgs("init ", {"t"}));
    Handler(s, "mcl", "onLoadError", {"t", "e", "st"}, TraceArgs("error ", {"t", "e", "st"}));
    s.Push(1, "holder", 2).GetVar("_root").Push("createEmptyMovieClip").Op(0x52).Op(0x17);
    // The second load into the holder supersedes the first.
    s.CallMethodOn("mcl", "loadClip", "child.swf", "holder").Op(0x17);
    s.CallMethodOn("mcl", "loadClip", "other.swf", "holder").Op(0x17);
    s.CallMethodOn("mcl", "loadClip", "missing.swf", "_level3").Op(0x17);
    s.Push("lv").New("LoadVars").Op(0x1D);
    Handler(s, "lv", "onLoad", {"ok"}, TraceArgs("onLoad ", {"ok"}));
    s.CallMethodOn("lv", "load", "vars.txt").Op(0x17);
    Root = Start(s);
    ASSERT_TRUE(Root);
    // Nothing has loaded: the tasks wait for their thread.
    EXPECT_EQ(Traces(), "");
    EXPECT_EQ(Root->GetLoadTaskCount(), 4u);
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "");

    tasks->RunAll();
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "start _level0.holder|complete _level0.holder 0|other frame|init _level0.holder|"
                        "error undefined URLNotFound 0|onLoad true")
        << Log->All();
    EXPECT_EQ(Root->GetLoadTaskCount(), 0u);
    GASEnvironment* env = Root->GetLevel0Environment();
    GASValue k;
    ASSERT_TRUE(env->GetVariable(env->CreateString("lv.k"), &k));
    EXPECT_STREQ(k.ToString(env).ToCStr(), "v");
}

// loadClip answers true, then the clip is removed in the same frame, or by
// its own unload handler as the loaded movie takes its place: the load is
// called off, said, and the loader's listeners hear it as an error (a menu
// waiting for either event does not wait for ever), whether the queue loads
// at once or through tasks. The target they hear is the clip asked for,
// which is gone. An unload of such a clip is heard as every unload is.
TEST_F(LoaderClassTest, ALoadIntoAClipRemovedBeforeItRunsIsSaidAndHeard)
{
    ASSERT_TRUE(WriteChildMovie());
    GPtr<DeferredTaskManager> tasks = GPtr<DeferredTaskManager>::Adopt(new DeferredTaskManager());
    for (const bool throughTasks : {false, true}) {
        SCOPED_TRACE(throughTasks ? "through tasks" : "at once");
        ClearLog();
        if (throughTasks)
            Loader->SetState(GMvState::State_TaskManager, tasks);
        Script s;
        s.Push("mcl").New("MovieClipLoader").Op(0x1D);
        Handler(s, "mcl", "onLoadStart", {"t"}, TraceArgs("start ", {"t"}));
        // trace("error " + typeof t + " " + t + " " + e + " " + st)
        Handler(s, "mcl", "onLoadError", {"t", "e", "st"}, [](Script& f) {
            f.Push("error ").GetVar("t").Op(0x44).Op(0x47);
            for (const char* name : {"t", "e", "st"})
                f.Push(" ").Op(0x47).GetVar(name).Op(0x47);
            f.Trace();
        });
        for (const char* name : {"c", "d"}) {
            s.Push(name[0] - 'a', name, 2).GetVar("_root").Push("createEmptyMovieClip").Op(0x52).Op(0x17);
            s.CallMethodOn("mcl", "loadClip", name[0] == 'c' ? "child.swf" : "", name).Trace();
            s.CallMethodOn(name, "removeMovieClip").Op(0x17);
        }
        s.Push(4, "e", 2).GetVar("_root").Push("createEmptyMovieClip").Op(0x52).Op(0x17);
        Handler(s, "e", "onUnload", {}, [](Script& f) { f.CallMethodOn("this", "removeMovieClip").Op(0x17); });
        s.CallMethodOn("mcl", "loadClip", "child.swf", "e").Trace();
        Root = Start(s);
        ASSERT_TRUE(Root);
        tasks->RunAll();
        Root->Advance(Root->GetFrameTime(), 0);
        // An unload has no file to read: it never waits for a task.
        const std::string load = "error movieclip  Canceled 0", unload = "error movieclip  Unknown error 0";
        const std::string selfRemoved = "error movieclip _level0.e Canceled 0";
        EXPECT_EQ(Traces(), "true|true|true|" + (throughTasks ? unload + "|" + load : load + "|" + unload) + "|" +
                                selfRemoved)
            << Log->All();
        for (const char* clip : {"c", "e"})
            EXPECT_TRUE(Logged(std::string("Error: the clip '_level0.") + clip +
                               "' was removed before \"child.swf\" could be loaded into it; nothing is loaded\n"))
                << clip << "\n"
                << Log->All();
        EXPECT_FALSE(Logged("'_level0.d'")) << Log->All();
        EXPECT_EQ(Root->GetLoadTaskCount(), 0u);
    }
}

// A movie that starts while the task list is being finished may ask for new
// loads: they cancel older entries of that pass for the same target, and wait
// behind the older entries still unfinished.
TEST_F(LoaderClassTest, LoadsAskedWhileTaskEntriesFinishSupersedeAndQueueBehindOlderOnes)
{
    auto writeMovie = [this](const std::string& name, const Script::Body& frame) {
        qv::swf::MovieWriter m(qv::swf::Signature::Fws, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
        Script s;
        frame(s);
        m.Add(qv::swf::kDoAction, qv::swf::tags::DoAction(s.Finish())).ShowFrame().End();
        return qv::swf::WriteFile(Dir + "/" + name + ".swf", m.Build());
    };
    ASSERT_TRUE(writeMovie("a", [](Script& f) {
        f.Trace("a frame");
        f.CallMethodOn("_level0.lv", "load", "vars.txt").Op(0x17);
        f.CallMethodOn("_level0.mcl", "loadClip", "c.swf", "_level6").Op(0x17);
    }));
    ASSERT_TRUE(writeMovie("b", [](Script& f) { f.Trace("b frame"); }));
    ASSERT_TRUE(writeMovie("c", [](Script& f) { f.Trace("c frame"); }));
    WriteText("vars.txt", "k=v");
    WriteText("early.txt", "e=1");
    GPtr<DeferredTaskManager> tasks = GPtr<DeferredTaskManager>::Adopt(new DeferredTaskManager());
    Loader->SetState(GMvState::State_TaskManager, tasks);

    Script s;
    s.Push("mcl").New("MovieClipLoader").Op(0x1D);
    s.Push("lv").New("LoadVars").Op(0x1D);
    Handler(s, "lv", "onLoad", {"ok"}, TraceArgs("vars ", {"ok"}));
    s.Push("early").New("LoadVars").Op(0x1D);
    Handler(s, "early", "onLoad", {"ok"}, TraceArgs("early ", {"ok"}));
    s.CallMethodOn("mcl", "loadClip", "a.swf", "_level5").Op(0x17);
    s.CallMethodOn("mcl", "loadClip", "b.swf", "_level6").Op(0x17);
    s.CallMethodOn("early", "load", "early.txt").Op(0x17);
    Root = Start(s);
    ASSERT_TRUE(Root);
    ASSERT_EQ(tasks->Tasks.size(), 3u) << Log->All();
    // The two movies are read and bound; the early variables file is not read yet.
    GPtr<GMvTask> early = tasks->Tasks[2];
    tasks->Tasks.erase(tasks->Tasks.begin() + 2);
    tasks->RunAll();
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "a frame") << "b.swf was superseded by a's request for the same level";
    EXPECT_EQ(Root->GetLoadTaskCount(), 3u);

    tasks->Tasks.push_back(early);
    tasks->RunAll();
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "a frame|early true|vars true|c frame") << "the older variables entry finishes first";
    EXPECT_EQ(Root->GetLoadTaskCount(), 0u);
}

// The entries of a task pass in progress still wait while it runs: a load
// that a handler asks for then, with the queue full of them, is refused.
TEST_F(LoaderClassTest, TheEntriesOfATaskPassCountTowardsTheQueuesBound)
{
    ASSERT_TRUE(WriteChildMovie());
    WriteText("vars.txt", "k=v");
    GPtr<DeferredTaskManager> tasks = GPtr<DeferredTaskManager>::Adopt(new DeferredTaskManager());
    Loader->SetState(GMvState::State_TaskManager, tasks);
    Script s;
    s.Push("mcl").New("MovieClipLoader").Op(0x1D);
    s.Push("lv").New("LoadVars").Op(0x1D);
    Handler(s, "mcl", "onLoadStart", {"t"}, [](Script& f) { f.CallMethodOn("lv", "load", "vars.txt").Trace(); });
    s.CallMethodOn("mcl", "loadClip", "child.swf", "_level5").Op(0x17);
    Root = Start(s);
    ASSERT_TRUE(Root);
    // The movie's load and as many variables loads as fill the queue.
    while (Root->GetQueuedLoadCount() < GMvMovieRoot::MaxQueuedLoads)
        ASSERT_TRUE(Root->AddVarsLoadQueueEntryByPath("_level0", "vars.txt", 0));
    tasks->RunAll();
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "false|child frame") << Log->All();
    EXPECT_TRUE(Logged("Error: 4096 loads wait already; \"vars.txt\" is not loaded")) << Log->All();
    EXPECT_EQ(Root->GetQueuedLoadCount(), 0u);
}

TEST_F(LoaderClassTest, TaskEntriesDieWithTheirMovie)
{
    GPtr<DeferredTaskManager> tasks = GPtr<DeferredTaskManager>::Adopt(new DeferredTaskManager());
    Loader->SetState(GMvState::State_TaskManager, tasks);
    WriteText("vars.txt", "k=v");
    Script s;
    s.Push("lv").New("LoadVars").Op(0x1D);
    s.CallMethodOn("lv", "load", "vars.txt").Op(0x17);
    Root = Start(s);
    ASSERT_TRUE(Root);
    EXPECT_EQ(Root->GetLoadTaskCount(), 1u);
    Root = nullptr;
    // The task outlives the movie and touches nothing of it.
    tasks->RunAll();
}

}  // namespace
