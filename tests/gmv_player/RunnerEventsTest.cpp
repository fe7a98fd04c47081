// `gmvrun --events FILE`: host input from a file, applied at the start of
// the frames it names; malformed lines are refused with their line number.
#include "BoxGlyphText.h"
#include "InputFixture.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv::swf;

namespace {

std::string RunGmvrun(const std::string& args, int* status)
{
    std::string cmd = std::string(GMVRUN_PATH) + " " + args + " 2>&1";
    std::string out;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), p))
        out += buffer;
    const int st = pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// The peak resident memory of gmvrun playing a movie, in KiB (0 when it
// did not end normally).
long PeakKiBOfGmvrun(const std::string& movie)
{
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(GMVRUN_PATH, GMVRUN_PATH, movie.c_str(), "--frames", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return usage.ru_maxrss;
}

}  // namespace

class RunnerEventsTest : public InputTest
{
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = Dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // o = new Object(); o.onKeyDown = function () { trace("key " + <traced>); };
    // Key.addListener(o); `traced` pushes the value traced after "key ".
    template <typename Traced>
    static void AddKeyTracer(ActionAssembler& a, Traced traced)
    {
        a.PushString("o").Push({V::Int(0), V::Str("Object")}).Op(aNewObject).Op(aSetVariable);
        ActionAssembler::Label end = a.NewLabel();
        a.PushString("o").Op(aGetVariable).PushString("onKeyDown");
        a.DefineFunction("", {}, end);
        a.PushString("key ");
        traced(a);
        a.Op(aAdd2).Op(aTrace).Bind(end);
        a.Op(aSetMember);
        a.PushString("o").Op(aGetVariable).Push({V::Int(1), V::Str("Key")}).Op(aGetVariable);
        a.PushString("addListener").Op(aCallMethod).Op(aPop);
    }
    // Key.getCode() on the stack.
    static void PushKeyCode(ActionAssembler& a)
    {
        a.Push({V::Int(0), V::Str("Key")}).Op(aGetVariable).PushString("getCode").Op(aCallMethod);
    }
    // Adds `frames` frames to m, each running what `actions` writes for its
    // number (from 1), ends the movie and writes it as `name`; its path.
    std::string WriteFrames(MovieWriter& m, int frames, const std::string& name,
                            const std::function<void(ActionAssembler&, int)>& actions)
    {
        for (int f = 1; f <= frames; ++f) {
            ActionAssembler t;
            actions(t, f);
            m.Add(kDoAction, tags::DoAction(t.End().Finish())).ShowFrame();
        }
        m.End();
        const std::string path = Dir + "/" + name;
        EXPECT_TRUE(WriteFile(path, m.Build()));
        return path;
    }
    // What gmvrun printed, without its summary line (from the error stream,
    // so it may come anywhere).
    std::string RunWithEvents(const std::string& movie, unsigned frames, const std::string& events, int* status)
    {
        std::string out = RunGmvrun("'" + movie + "' --frames " + std::to_string(frames) + " --events '" + events +
                                        "'",
                                    status);
        const size_t summary = out.find("gmvrun:");
        if (summary != std::string::npos)
            out.erase(summary, out.find('\n', summary) + 1 - summary);
        return out;
    }
};

TEST_F(RunnerEventsTest, EventsReachTheMovieAtTheirFrames)
{
    // Each frame traces its number; a clip traces mouse presses with the
    // mouse position, and a Key listener the key codes.
    ActionAssembler a;
    Call(a, "_root", "createEmptyMovieClip", {V::Str("c"), V::Int(1)});
    ActionAssembler::Label end = a.NewLabel();
    a.PushString("_root.c").Op(aGetVariable).PushString("onMouseDown");
    a.DefineFunction("", {}, end);
    a.PushString("down ").PushString("_root._xmouse").Op(aGetVariable).Op(aAdd2).Op(aTrace).Bind(end);
    a.Op(aSetMember);
    AddKeyTracer(a, PushKeyCode);
    MovieWriter m = Movie(3);
    m.Add(kDoAction, tags::DoAction(a.End().Finish()));
    for (int f = 1; f <= 3; ++f) {
        ActionAssembler t;
        t.PushString("frame " + std::to_string(f)).Op(aTrace);
        m.Add(kDoAction, tags::DoAction(t.End().Finish())).ShowFrame();
    }
    m.End();
    const std::string movie = Dir + "/events.swf";
    ASSERT_TRUE(WriteFile(movie, m.Build()));
    const std::string events = Write("good.events", "# comment\n\n2 mouse-move 12 30\n2 mouse-down 0\n"
                                                    "2 mouse-up 0\n3 key-down 65 a\n3 key-up 65 a\n9 char x\n");
    int status = 0;
    std::string out = RunWithEvents(movie, 3, events, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "frame 1\ndown 12\nframe 2\nkey 65\nframe 3\n");

    struct Bad
    {
        const char* Text;
        const char* Message;
    };
    const Bad bad[] = {
        {"1 mouse-move 1\n", "bad.events:1: mouse-move needs X Y [MOUSE]"},
        {"\n2 mouse-down 0 7\n", "bad.events:2: mouse-down needs BUTTON (0-15) [MOUSE]"},
        {"1 key-down 65 ab\n", "bad.events:1: key-down needs CODE (0-65535) [CHAR]"},
        {"3 char a\n2 char b\n", "bad.events:2: frame 2 comes after frame 3"},
        {"0 char a\n", "bad.events:1: a line starts with its frame"},
        {"1 jump\n", "bad.events:1: unknown event \"jump\""},
        {"1 flush now\n", "bad.events:1: flush takes nothing"},
    };
    for (const Bad& b : bad) {
        const std::string path = Write("bad.events", b.Text);
        out = RunGmvrun("'" + movie + "' --frames 1 --events '" + path + "'", &status);
        EXPECT_EQ(status, 2) << b.Text;
        EXPECT_NE(out.find(b.Message), std::string::npos) << out;
    }
    out = RunGmvrun("--help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("FRAME key-down CODE [CHAR]"), std::string::npos);
}

TEST_F(RunnerEventsTest, OnlyObjectsAndClipsListenToKeysAndTheMouse)
{
    // f = function () {}; f.onKeyDown and f.onMouseDown trace; Key and Mouse
    // are given f, which they refuse. Object o hears both.
    ActionAssembler a;
    ActionAssembler::Label empty = a.NewLabel();
    a.PushString("f");
    a.DefineFunction("", {}, empty);
    a.Bind(empty).Op(aSetVariable);
    for (const char* handler : {"onKeyDown", "onMouseDown"}) {
        ActionAssembler::Label end = a.NewLabel();
        a.PushString("f").Op(aGetVariable).PushString(handler);
        a.DefineFunction("", {}, end);
        a.PushString(std::string("function heard ") + handler).Op(aTrace).Bind(end);
        a.Op(aSetMember);
    }
    AddKeyTracer(a, PushKeyCode);
    ActionAssembler::Label end = a.NewLabel();
    a.PushString("o").Op(aGetVariable).PushString("onMouseDown");
    a.DefineFunction("", {}, end);
    a.PushString("object heard the mouse").Op(aTrace).Bind(end);
    a.Op(aSetMember);
    for (const char* listener : {"f", "o"})
        for (const char* broadcaster : {"Key", "Mouse"}) {
            a.PushString(listener).Op(aGetVariable).Push({V::Int(1), V::Str(broadcaster)}).Op(aGetVariable);
            a.PushString("addListener").Op(aCallMethod).Op(aPop);
        }
    MovieWriter m = Movie(2);
    m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().ShowFrame().End();
    const std::string movie = Dir + "/listeners.swf";
    ASSERT_TRUE(WriteFile(movie, m.Build()));
    int status = 0;
    const std::string out = RunWithEvents(movie, 2, Write("listeners.events", "2 key-down 65 a\n2 key-up 65 a\n"
                                                                             "2 mouse-down 0\n2 mouse-up 0\n"),
                                          &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("key 65\n"), std::string::npos) << out;
    EXPECT_NE(out.find("object heard the mouse\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("function heard"), std::string::npos) << out;
    EXPECT_NE(out.find("Error: KeyAddListener passed a NULL object; ignored"), std::string::npos) << out;
    EXPECT_NE(out.find("Error: Mouse.addListener passed a NULL object; ignored"), std::string::npos) << out;
}

TEST_F(RunnerEventsTest, FlushHandsTheEarlierInputOfAFrameToTheMovieFirst)
{
    // Frame 1 registers a Key listener that traces the key and whether it is
    // down. Input given together is handled together: the handlers see the
    // keyboard after the last event. A flush lets the input before it be
    // handled first.
    ActionAssembler a;
    AddKeyTracer(a, [](ActionAssembler& k) {
        PushKeyCode(k);
        k.PushString(" ").Op(aAdd2);
        PushKeyCode(k);
        k.Push({V::Int(1), V::Str("Key")}).Op(aGetVariable).PushString("isDown").Op(aCallMethod).Op(aAdd2);
    });
    a.PushString("frame 1").Op(aTrace);
    MovieWriter m = Movie(1);
    m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
    const std::string movie = Dir + "/flush.swf";
    ASSERT_TRUE(WriteFile(movie, m.Build()));

    struct Case
    {
        const char* Events;
        const char* Traces;
    };
    const Case cases[] = {
        {"1 key-down 65 a\n1 key-up 65 a\n", "frame 1\nkey 65 false\n"},
        {"1 key-down 65 a\n1 flush\n1 key-up 65 a\n", "frame 1\nkey 65 true\n"},
        {"1 key-down 65 a\n1 key-up 65 a\n1 flush\n1 key-down 66 b\n", "frame 1\nkey 65 false\nkey 66 true\n"},
    };
    for (const Case& c : cases) {
        int status = 0;
        const std::string out = RunWithEvents(movie, 1, Write("flush.events", c.Events), &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, c.Traces) << c.Events;
    }
}

TEST_F(RunnerEventsTest, InputMethodLinesComposeIntoTheFocusedField)
{
    // A candidate-list movie for level 9999: a field in "$IMECandidateListFont".
    MovieWriter list = Movie(1);
    list.Add(kImportAssets, tags::ImportAssets("gmvfontlib.swf", {{1, "$IMECandidateListFont"}}));
    list.Add(kDefineEditText, tags::DefineEditText(2, qvtest::BoxGlyphField({0, 4000, 0, 600}, false)));
    list.Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "cand")).ShowFrame().End();
    ASSERT_TRUE(WriteFile(Dir + "/list.swf", list.Build()));
    // An input field "tf", focused in frame 2 once the candidate list is
    // there; every frame traces its text.
    const FontDesc font = qvtest::BoxGlyphFont("Keys");
    const tags::EditTextDesc field = qvtest::BoxGlyphField({0, 4000, 0, 600}, true);
    MovieWriter m = Movie(5);
    m.Add(kDefineFont2, tags::DefineFontFull(1, font)).Add(kDefineEditText, tags::DefineEditText(2, field));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "tf"));
    ActionAssembler load;
    load.Push({V::Str("list.swf"), V::Str("_level9999")}).Raw(aGetUrl2, {0x40});
    load.PushString("_global").Op(aGetVariable).Push({V::Str("gmv_ime_candidate_list_state"), V::Int(2)});
    load.Op(aSetMember);
    m.Add(kDoAction, tags::DoAction(load.End().Finish()));
    const std::string movie = WriteFrames(m, 5, "ime.swf", [](ActionAssembler& t, int f) {
        if (f == 2)
            Call(t, "Selection", "setFocus", {V::Str("tf")});
        t.PushString("frame " + std::to_string(f) + ": ").PushString("tf.text").Op(aGetVariable).Op(aAdd2).Op(aTrace);
    });
    // Korean jamo become syllables; a composition of two clauses shows
    // (not yet text), its candidates are reported in the field's font, and
    // its result is typed.
    const std::string events = Write("ime.events", "3 ime-korean ㅎㅏㄴㄱㅜㄱ\n"
                                                   "4 ime-korean-end\n"
                                                   "4 ime-compose かん|じ 1\n"
                                                   "4 ime-candidates 1 漢字 感じ 幹事\n"
                                                   "5 ime-select 0\n"
                                                   "5 ime-result 漢字\n");
    int status = 0;
    const std::string out = RunGmvrun("'" + movie + "' --frames 5 --events '" + events + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("frame 1: \nframe 2: \nframe 3: 한\nframe 4: 한국\nframe 5: 한국漢字\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("gmvrun: ime candidates: 漢字 [感じ] 幹事; font \"Keys\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("gmvrun: ime candidates: [漢字] 感じ 幹事; font \"Keys\"\n"), std::string::npos) << out;

    struct Bad
    {
        const char* Text;
        const char* Message;
    };
    const Bad bad[] = {
        {"1 ime-compose a||b\n", "bad.events:1: ime-compose needs TEXT (clauses split by |) [CURSOR]"},
        {"1 ime-compose ab 3\n", "bad.events:1: ime-compose: CURSOR lies outside the text"},
        {"1 ime-korean ab\n", "bad.events:1: ime-korean needs JAMO (U+3131-U+3163)"},
        {"\n1 ime-candidates 2 a b\n", "bad.events:2: ime-candidates needs SELECTED and one WORD or more"},
        {"1 ime-start now\n", "bad.events:1: ime-start takes nothing"},
        {"1 ime-result \xff\n", "bad.events:1: ime-result needs TEXT"},
        {"1 ime-dance\n", "bad.events:1: unknown event \"ime-dance\""},
    };
    for (const Bad& b : bad) {
        const std::string path = Write("bad.events", b.Text);
        const std::string refused = RunGmvrun("'" + movie + "' --frames 1 --events '" + path + "'", &status);
        EXPECT_EQ(status, 2) << b.Text;
        EXPECT_NE(refused.find(b.Message), std::string::npos) << refused;
    }
    EXPECT_NE(RunGmvrun("--help", &status).find("FRAME ime-korean JAMO"), std::string::npos);
}

TEST_F(RunnerEventsTest, AnOverLongInputMethodResultIsCutWholeAndSaidOnce)
{
    // An input field "tf", focused in frame 1; every frame traces the length
    // of its text. Two results of 4,095 units, then a pair that the limit of
    // 4,096 would split, then more.
    const tags::EditTextDesc field = qvtest::BoxGlyphField({0, 4000, 0, 600}, true);
    MovieWriter m = Movie(3);
    m.Add(kDefineFont2, tags::DefineFontFull(1, qvtest::BoxGlyphFont("Keys")))
        .Add(kDefineEditText, tags::DefineEditText(2, field));
    m.Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "tf"));
    const std::string movie = WriteFrames(m, 3, "long.swf", [](ActionAssembler& t, int f) {
        if (f == 1)
            Call(t, "Selection", "setFocus", {V::Str("tf")});
        t.PushString("frame " + std::to_string(f) + ": ").PushString("tf.text").Op(aGetVariable);
        t.PushString("length").Op(aGetMember).Op(aAdd2).Op(aTrace);
    });
    const std::string result = std::string(4095, 'a') + "\xF0\x9F\x98\x80" "bc";
    const std::string events = Write("long.events", "2 ime-result " + result + "\n3 ime-result " + result + "\n");
    int status = 0;
    const std::string out = RunGmvrun("'" + movie + "' --frames 3 --events '" + events + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("frame 1: 0\nframe 2: 4095\nframe 3: 8190\n"), std::string::npos) << out.substr(0, 2000);
    const std::string said = "Warning: an input method result of 4099 UTF-16 units was cut to 4095\n";
    const size_t first = out.find(said);
    EXPECT_NE(first, std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(out.find(said, first + 1), std::string::npos) << "said once";
}

// A JPEG3 picture of 64 MiB once took three times that at its peak: an RGB
// picture beside the RGBA one, then a whole copy for the alpha fringe
// correction (a tag just under the 512 MiB budget took 1.2 GB).
TEST_F(RunnerEventsTest, AJpeg3PictureTakesLittleMoreThanItselfAtItsPeak)
{
    const int side = 4096;
    MovieWriter big = Movie(1);
    big.Add(kDefineBitsJpeg3, tags::DefineBitsJpeg3(1, EncodeJpeg(side, side, Bytes(size_t(side) * side * 3, 90), 50),
                                                    ZlibCompress(Bytes(size_t(side) * side, 128))));
    big.ShowFrame().End();
    MovieWriter small = Movie(1);
    small.Add(kDefineBitsJpeg3, tags::DefineBitsJpeg3(1, EncodeJpeg(8, 8, Bytes(8 * 8 * 3, 90)), ZlibCompress(Bytes(64, 128))));
    small.ShowFrame().End();
    ASSERT_TRUE(WriteFile(Dir + "/big.swf", big.Build()));
    ASSERT_TRUE(WriteFile(Dir + "/small.swf", small.Build()));
    const long base = PeakKiBOfGmvrun(Dir + "/small.swf");
    const long peak = PeakKiBOfGmvrun(Dir + "/big.swf");
    ASSERT_GT(base, 0);
    ASSERT_GT(peak, 0);
    const long picture = long(side) * side * 4 / 1024;
    EXPECT_LT(peak - base, picture + picture / 2) << "peak " << peak << " KiB, without the picture " << base << " KiB";
}

TEST_F(RunnerEventsTest, ClicksPlaceTheCaretInFieldsOfEveryLevelAndTabSelectsAll)
{
    // An input field "tf" holding "aaaa" in font 1, 4 px from the top of
    // the movie (y in pixels); 'a' is 6.5625 px wide from x = 2 px, so a
    // point at x = 17 lies a little into the third character.
    auto fieldMovie = [](int top, int frames) {
        tags::EditTextDesc field = qvtest::BoxGlyphField({0, 1600, top * 20, top * 20 + 400}, true);
        field.hasText = true;
        field.initialText = "aaaa";
        MovieWriter m = Movie(uint16_t(frames));
        m.Add(kDefineFont2, tags::DefineFontFull(1, qvtest::BoxGlyphFont("Keys")));
        m.Add(kDefineEditText, tags::DefineEditText(2, field)).Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "tf"));
        return m;
    };
    MovieWriter upper = fieldMovie(50, 1);
    upper.ShowFrame().End();
    ASSERT_TRUE(WriteFile(Dir + "/upper.swf", upper.Build()));
    // Level 0 loads the upper movie into _level1; every frame traces the
    // focus and the selection.
    const int frames = 6;
    MovieWriter m = fieldMovie(0, frames);
    ActionAssembler load;
    load.Push({V::Str("upper.swf"), V::Str("_level1")}).Raw(aGetUrl2, {0x40});
    m.Add(kDoAction, tags::DoAction(load.End().Finish()));
    auto push = [](ActionAssembler& a, const char* method) {
        a.Push({V::Int(0), V::Str("Selection")}).Op(aGetVariable).PushString(method).Op(aCallMethod);
    };
    const std::string movie = WriteFrames(m, frames, "levels.swf", [&](ActionAssembler& t, int f) {
        t.PushString(std::to_string(f) + ": ");
        push(t, "getFocus");
        t.Op(aAdd2).PushString(" ").Op(aAdd2);
        push(t, "getBeginIndex");
        t.Op(aAdd2).PushString("-").Op(aAdd2);
        push(t, "getEndIndex");
        t.Op(aAdd2).Op(aTrace);
    });
    // Frame 3: a click (press and release in one frame) in the loaded
    // level's field; frame 4: the same in level 0's field; frame 5: a click
    // on the empty stage; frame 6: Tab.
    const std::string events = Write("levels.events", "3 mouse-move 17 58\n3 mouse-down 0\n3 mouse-up 0\n"
                                                      "4 mouse-move 17 8\n4 mouse-down 0\n4 mouse-up 0\n"
                                                      "5 mouse-move 90 90\n5 mouse-down 0\n5 mouse-up 0\n"
                                                      "6 key-down 9\n6 key-up 9\n");
    int status = 0;
    const std::string out = RunWithEvents(movie, frames, events, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "1: null -1--1\n2: null -1--1\n"
                   "3: _level1.tf 2-2\n"  // the caret at the clicked character, nothing selected
                   "4: _level0.tf 2-2\n"
                   "5: null -1--1\n"
                   "6: _level0.tf 0-4\n");  // Tab selects all
}
