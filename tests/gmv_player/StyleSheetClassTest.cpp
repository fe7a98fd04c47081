// The StyleSheet script class (TextField.StyleSheet): styles read back as
// objects and names, set from style objects, removed, turned into TextFormat
// objects, the class's registration, and a text field reading its HTML with
// the sheet's styles.
#include "gmv_script/ScriptFixture.h"

#include "Gmv/Player/GMvSprite.h"

#include <fstream>

using script::Script;
using script::ScriptCase;

namespace {

// ss = new TextField.StyleSheet()
void MakeSheet(Script& s)
{
    // Later steps reach the sheet only through the variable name "ss", so this has to run before
    // ParseCss, TraceMembers or any call on the sheet.
    s.Push("ss").Push(0).GetVar("TextField").Push("StyleSheet").Op(0x53).Op(0x1D);
}

// Calls ss.parseCSS(css). Arguments go on the stack before the object and method name, last one
// first and then their count, here 1, the same order the createTextField calls use.
void ParseCss(Script& s, const char* css)
{
    s.Push(css, 1).GetVar("ss").Push("parseCSS").Op(0x52).Op(0x17);
}

// Traces "name=value" for every member of the object in variable o, sorted.
void TraceMembers(Script& s, const char* object)
{
    // The names go into list so they can be sorted before tracing; the expected strings are in
    // alphabetical order whatever order enumeration yields.
    s.Push("list").Push(0).Op(0x42).Op(0x1D);
    s.GetVar(object).Op(0x55);  // enumerate: names pushed above a null
    auto loop = s.NewLabel(), done = s.NewLabel();
    s.Bind(loop);
    // Each pass keeps the top name in register 0 and compares it with null. The null left beneath
    // the names by the enumeration ends the loop.
    s.Store(0).Push(nullptr).Op(0x49).If(done);  // equals null -> done
    // list.push(name + "=" + o[name])
    s.Push(script::Reg{0}).Push("=").Op(0x21).GetVar(object).Push(script::Reg{0}).Op(0x4E).Op(0x21);
    // list.push gets one argument, the "name=value" string built on the line above.
    s.Push(1).GetVar("list").Push("push").Op(0x52).Op(0x17);
    s.Jump(loop);
    s.Bind(done);
    // Sorting puts the entries in alphabetical order, for example color before fontFamily.
    s.Push(0).GetVar("list").Push("sort").Op(0x52).Op(0x17);
    // The array traces as its entries joined by commas, the form the expected strings use.
    s.GetVar("list").Trace();
}

}  // namespace

// Has no members of its own; Check, Run, Traces, AdvanceBy, Dir and the log all come from
// ScriptTest.
class StyleSheetClassTest : public ScriptTest
{
};

TEST_F(StyleSheetClassTest, MethodsAsTable)
{
    // Each case has a name, a script builder and the expected traces joined by "|". The "this"
    // case also gives an expected log message as a fourth entry.
    const ScriptCase cases[] = {
        {"getStyle gives the present fields",
         [](Script& s) {
             MakeSheet(s);
             // Thirteen properties go in. display has no counterpart in the style object, so
             // twelve names come back, and the colour reads back in upper case.
             ParseCss(s, "p{color:#0000ff;font-family:Arial;font-size:12;font-style:italic;font-weight:normal;"
                         "kerning:true;letter-spacing:2;margin-left:3;margin-right:4;text-align:center;"
                         "text-decoration:underline;text-indent:5;display:block}");
             // o = ss.getStyle("p"). CSS names come back in camel case, for example font-family as
             // fontFamily.
             s.Push("o").Push("p", 1).GetVar("ss").Push("getStyle").Op(0x52).Op(0x1D);
             TraceMembers(s, "o");
         },
         "color=#0000FF,fontFamily=Arial,fontSize=12,fontStyle=italic,fontWeight=normal,kerning=true,"
         "letterSpacing=2,marginLeft=3,marginRight=4,textAlign=center,textDecoration=underline,textIndent=5"},
        {"getStyle of a missing style, of no name, of a class",
         [](Script& s) {
             MakeSheet(s);
             ParseCss(s, ".t{font-weight:bold}");
             // A class style is stored under its dot. So "t" finds nothing and traces null, a call
             // with no name also traces null, and ".t" finds the style and its bold weight.
             s.Push("t", 1).GetVar("ss").Push("getStyle").Op(0x52).Trace();
             s.Push(0).GetVar("ss").Push("getStyle").Op(0x52).Trace();
             s.Push(".t", 1).GetVar("ss").Push("getStyle").Op(0x52).GetMember("fontWeight").Trace();
         },
         "null|null|bold"},
        {"getStyleNames in table order",
         [](Script& s) {
             MakeSheet(s);
             // Names keep the order of the rules in the text, not a sorted order: p comes before
             // .title.
             ParseCss(s, "p{color:#000000} .title{color:#000000}");
             s.Push(0).GetVar("ss").Push("getStyleNames").Op(0x52).Trace();
         },
         "p,.title"},
        {"parseCSS results and clear",
         [](Script& s) {
             MakeSheet(s);
             // parseCSS with no argument and with only a comment both answer false. A single rule
             // answers true, even with the unknown property b.
             s.Push(0).GetVar("ss").Push("parseCSS").Op(0x52).Trace();
             s.Push("/* x */", 1).GetVar("ss").Push("parseCSS").Op(0x52).Trace();
             s.Push("a{b:c}", 1).GetVar("ss").Push("parseCSS").Op(0x52).Trace();
             // clear empties the table, so getStyleNames then gives an array of length 0.
             s.Push(0).GetVar("ss").Push("clear").Op(0x52).Op(0x17);
             s.Push(0).GetVar("ss").Push("getStyleNames").Op(0x52).GetMember("length").Trace();
         },
         "false|false|true|0"},
        {"setStyle from an object, with null and without a style",
         [](Script& s) {
             MakeSheet(s);
             // st = {fontFamily:"Times New Roman", fontSize:0, fontWeight:"bold"}. The read-back
             // keeps only "Times" of the family and has no fontSize, so a size of 0 does not show
             // in the style.
             s.Push("st").Push("fontFamily", "Times New Roman", "fontSize", 0, "fontWeight", "bold", 3).Op(0x43).Op(0x1D);
             s.GetVar("st").Push("h", 2).GetVar("ss").Push("setStyle").Op(0x52).Op(0x17);
             s.Push("o").Push("h", 1).GetVar("ss").Push("getStyle").Op(0x52).Op(0x1D);
             TraceMembers(s, "o");
             ParseCss(s, ".c{color:#000000} d{color:#000000}");
             // setStyle(".c", null) removes .c. setStyle("d") with no style object removes d as
             // well, which leaves only h among the names.
             s.Push(nullptr, ".c", 2).GetVar("ss").Push("setStyle").Op(0x52).Op(0x17);
             s.Push("d", 1).GetVar("ss").Push("setStyle").Op(0x52).Op(0x17);
             s.Push(0).GetVar("ss").Push("getStyleNames").Op(0x52).Trace();
         },
         "fontFamily=Times,fontWeight=bold|h"},
        {"transform fills a TextFormat's formats, not its properties",
         [](Script& s) {
             MakeSheet(s);
             // Values of doubtful form: "bo" as a weight, size 0, an empty textAlign and the
             // string "true" for kerning.
             s.Push("st").Push("fontWeight", "bo", "fontSize", 0, "textAlign", "", "kerning", "true", 4).Op(0x43).Op(0x1D);
             // f = ss.transform(st). Reading f.bold gives null, yet once applied to a field the
             // format gives bold true, size 0, align left and kerning true.
             s.Push("f").GetVar("st").Push(1).GetVar("ss").Push("transform").Op(0x52).Op(0x1D);
             s.GetVar("f").GetMember("bold").Trace();
             // the formats show once applied to a field
             s.Push(20, 100, 0, 0, 1, "tf", 6).Push("_root").Op(0x1C).Push("createTextField").Op(0x52).Op(0x17);
             s.Push("x").Push("_root").Op(0x1C).Push("tf").Op(0x4E).Op(0x1D);
             s.GetVar("x").Push("text", "abc").Op(0x4F);
             s.GetVar("f").Push(1).GetVar("x").Push("setTextFormat").Op(0x52).Op(0x17);
             s.Push("r").Push(0).GetVar("x").Push("getTextFormat").Op(0x52).Op(0x1D);
             for (const char* m : {"bold", "size", "align", "kerning"})
                 s.GetVar("r").GetMember(m).Trace();
             // transform of undefined answers undefined, the last expected trace.
             s.Push(script::Undef{}, 1).GetVar("ss").Push("transform").Op(0x52).Trace();
         },
         "null|true|0|left|true|undefined"},
        {"transform reads numbers as decimal text only",
         [](Script& s) {
             MakeSheet(s);
             // "Infinity" and the hex text "0x14" both read as 0, while "2.5e1" reads as 25, so
             // exponent notation counts as decimal text.
             s.Push("st").Push("fontSize", "Infinity", "marginLeft", "0x14", "letterSpacing", "2.5e1", 3).Op(0x43).Op(0x1D);
             s.Push("f").GetVar("st").Push(1).GetVar("ss").Push("transform").Op(0x52).Op(0x1D);
             s.Push(20, 100, 0, 0, 1, "tf", 6).Push("_root").Op(0x1C).Push("createTextField").Op(0x52).Op(0x17);
             s.Push("x").Push("_root").Op(0x1C).Push("tf").Op(0x4E).Op(0x1D);
             s.GetVar("x").Push("text", "abc").Op(0x4F);
             s.GetVar("f").Push(1).GetVar("x").Push("setTextFormat").Op(0x52).Op(0x17);
             s.Push("r").Push(0).GetVar("x").Push("getTextFormat").Op(0x52).Op(0x1D);
             for (const char* m : {"size", "leftMargin", "letterSpacing"})
                 s.GetVar("r").GetMember(m).Trace();
         },
         "0|0|25"},
        {"methods on other objects report the wrong this",
         [](Script& s) {
             MakeSheet(s);
             // o is a plain Object, and the next line gives it the sheet's parseCSS function as
             // member p.
             s.Push("o").Push(0, "Object").Op(0x40).Op(0x1D);
             s.GetVar("o").Push("p").GetVar("ss").GetMember("parseCSS").Op(0x4F);
             // Calling the function through o gives undefined and logs the "this" message that the
             // case expects.
             s.Push("a{}", 1).GetVar("o").Push("p").Op(0x52).Trace();
         },
         "undefined", "Null or invalid 'this'"},
        {"the class lives on TextField only, and instances are broadcasters",
         [](Script& s) {
             // There is no global StyleSheet, so the trace reads undefined; the class is reached
             // only as TextField.StyleSheet.
             s.GetVar("StyleSheet").Trace();
             MakeSheet(s);
             // The instance tested against TextField.StyleSheet traces true.
             s.GetVar("ss").GetVar("TextField").GetMember("StyleSheet").Op(0x54).Trace();
             // The expected length of 1 shows a new sheet starts with one entry in _listeners.
             s.GetVar("ss").GetMember("_listeners").GetMember("length").Trace();
         },
         "undefined|true|1"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(StyleSheetClassTest, FieldsReadTheirHtmlWithTheSheet)
{
    Script s;
    MakeSheet(s);
    // p gives size 30 and right alignment, and .em makes the span's characters bold.
    ParseCss(s, "p{font-size:30;text-align:right} .em{font-weight:bold}");
    s.Push(20, 100, 0, 0, 1, "tf", 6).Push("_root").Op(0x1C).Push("createTextField").Op(0x52).Op(0x17);
    s.Push("x").Push("_root").Op(0x1C).Push("tf").Op(0x4E).Op(0x1D);
    s.GetVar("x").Push("multiline", true).Op(0x4F);
    // The sheet object is assigned, and reading styleSheet back compares equal to ss, giving the
    // first expected true.
    s.GetVar("x").Push("styleSheet").GetVar("ss").Op(0x4F);
    s.GetVar("x").GetMember("styleSheet").GetVar("ss").Op(0x49).Trace();
    // With a sheet even "text" is read as HTML, and htmlText reads back what was set.
    s.GetVar("x").Push("text", "<p>ab<span class='em'>cd</span></p>").Op(0x4F);
    // The plain text is "abcd" plus a newline, the paragraph end of the p element.
    s.GetVar("x").GetMember("text").Trace();
    s.GetVar("x").GetMember("htmlText").Trace();
    // getTextFormat(1) reads character b, which has size 30 from p.
    s.Push(1, 1).GetVar("x").Push("getTextFormat").Op(0x52).GetMember("size").Trace();
    // (paragraph properties show for ranges that start a paragraph)
    s.Push(1, 0, 2).GetVar("x").Push("getTextFormat").Op(0x52).GetMember("align").Trace();
    // Character 1 (b) lies outside the span and is not bold; character 3 (d) lies inside it and is
    // bold.
    s.Push(1, 1).GetVar("x").Push("getTextFormat").Op(0x52).GetMember("bold").Trace();
    s.Push(3, 1).GetVar("x").Push("getTextFormat").Op(0x52).GetMember("bold").Trace();
    // Formats cannot be changed while the sheet decides them.
    s.Push("f").New("TextFormat").Op(0x1D);
    s.GetVar("f").Push("size", 8).Op(0x4F);
    // setTextFormat(f) with size 8 applies to the whole text, yet size still reads 30 afterwards.
    s.GetVar("f").Push(1).GetVar("x").Push("setTextFormat").Op(0x52).Op(0x17);
    s.Push(1, 1).GetVar("x").Push("getTextFormat").Op(0x52).GetMember("size").Trace();
    // Any other value removes the sheet.
    s.GetVar("x").Push("styleSheet", 5).Op(0x4F);
    s.GetVar("x").GetMember("styleSheet").Trace();
    EXPECT_EQ(Run(s), "true|abcd\n|<p>ab<span class='em'>cd</span></p>|30|right|false|true|30|undefined") << Log->All();
}

// CSS files by their byte-order marks, missing and empty files, and syntax
// errors: "load" answers at once, "onLoad" tells after the frame.
TEST_F(StyleSheetClassTest, LoadedFilesAreDecodedAndAnsweredByOnLoad)
{
    // Binary mode writes the byte-order marks and zero bytes exactly as given, with no newline
    // translation.
    auto write = [this](const std::string& name, const std::string& bytes) {
        std::ofstream(Dir + "/" + name, std::ios::binary) << bytes;
    };
    // Widens each ASCII character to two bytes with a zero high byte, in big- or little-endian
    // order, and puts the matching byte-order mark in front when mark is set.
    auto utf16 = [](const std::string& text, bool bigEndian, bool mark) {
        std::string out;
        if (mark)
            out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : text)
            out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    // UTF-8 with its mark. empty.css has no bytes at all, and broken.css ends in an unclosed
    // comment.
    write("utf8.css", "\xEF\xBB\xBFp{color:#FF0000}");
    write("big.css", utf16("b{font-size:9}", true, true));
    write("little.css", utf16(".l{font-size:9}", false, true));
    write("nomark.css", utf16("n{font-size:9}", false, false));
    write("empty.css", "");
    write("broken.css", "ok{color:#000000} /*");
    // missing.css is never written, so load finds no file for it.
    const char* const files[] = {"utf8.css", "big.css", "little.css", "nomark.css", "empty.css", "missing.css",
                                 "broken.css"};
    std::string expected;
    for (const char* file : files) {
        Script s;
        MakeSheet(s);
        // Sets the sheet's onLoad before calling load. The handler traces ok, a space, and this
        // sheet's style names.
        s.GetVar("ss").Push("onLoad");
        s.Function("", {"ok"}, [](Script& f) {
            f.GetVar("ok").Push(" ").Op(0x47).Push(0).GetVar("this").Push("getStyleNames").Op(0x52).Op(0x47).Trace();
        });
        s.Op(0x4F);
        // load answers true at once for each file name given, even missing.css; the real outcome
        // arrives through onLoad.
        s.Push(file, 1).GetVar("ss").Push("load").Op(0x52).Trace();
        Run(s);
        // Advancing lets the frame pass, so onLoad has run before the traces are collected.
        AdvanceBy(1, 100);
        // Each file's traces are joined with "|", so one comparison covers all seven files.
        if (!expected.empty())
            expected += "|";
        expected += Traces();
        ClearLog();
    }
    // The file without a mark still yields rule n, yet reports false. The broken file keeps its
    // complete rule ok but also reports false. Empty and missing files report false with no names.
    EXPECT_EQ(expected,
              "true|true p|true|true b|true|true .l|true|false n|true|false |true|false |true|false ok");
    Script none;
    MakeSheet(none);
    // load with no file name answers false at once.
    none.Push(0).GetVar("ss").Push("load").Op(0x52).Trace();
    EXPECT_EQ(Run(none), "false");
}

TEST_F(StyleSheetClassTest, FieldsWithASheetAreNotEdited)
{
    Script s;
    MakeSheet(s);
    s.Push(20, 100, 0, 0, 1, "tf", 6).Push("_root").Op(0x1C).Push("createTextField").Op(0x52).Op(0x17);
    s.Push("x").Push("_root").Op(0x1C).Push("tf").Op(0x4E).Op(0x1D);
    s.GetVar("x").Push("type", "input").Op(0x4F);
    s.GetVar("x").GetMember("type").Trace();
    // Giving the field a sheet turns the input field dynamic.
    s.GetVar("x").Push("styleSheet").GetVar("ss").Op(0x4F);
    s.GetVar("x").GetMember("type").Trace();
    // While the sheet is set, asking for input again is ignored, so type stays dynamic.
    s.GetVar("x").Push("type", "input").Op(0x4F);
    s.GetVar("x").GetMember("type").Trace();
    // styleSheet set to 0 removes the sheet, and after that the field can become input again.
    s.GetVar("x").Push("styleSheet", 0).Op(0x4F);
    s.GetVar("x").Push("type", "input").Op(0x4F);
    s.GetVar("x").GetMember("type").Trace();
    EXPECT_EQ(Run(s), "input|dynamic|dynamic|input") << Log->All();
}
