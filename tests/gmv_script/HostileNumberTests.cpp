// Numbers a script hands to the player where it needs an integer (twips,
// depths, indexes, counts, sizes, frame and level numbers): NaN, the
// infinities, the ends of the 32-bit range, the ends of the exact doubles
// and 1e300 each end in a value within the bounds of the use. Each row runs
// all of them through one place and traces what the player kept; the
// sanitized build checks that no conversion on the way is out of range.
#include "ScriptFixture.h"

#include <cmath>
#include <limits>

using namespace script;

namespace {

// The eight inputs every site is driven with, in the order each site's expected string lists its
// lines: NaN, both infinities, 2^31 (one past the largest int32) and -2^31, ±2^53 (the ends of the
// exact doubles) and 1e300.
const double kHostileNumbers[] = {std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  2147483648.0,
                                  -2147483648.0,
                                  9007199254740992.0,
                                  -9007199254740992.0,
                                  1e300};

// object.member = v, the object by its dotted path.
template <class T>
void SetMember(Script& s, const std::string& object, const std::string& member, T v)
{
    // Path leaves the object on the stack under the pushed name and value, which is the order 0x4F
    // pops them in before it stores the member.
    Path(s, object);
    s.Push(member, v).Op(0x4F);
}

// Pushes the value at a dotted path and traces it, so each call adds one line to the run's output.
void TracePath(Script& s, const std::string& path)
{
    Path(s, path);
    s.Trace();
}

// Sets the member and traces it back.
std::function<void(Script&, double)> MemberRoundTrip(const std::string& object, const std::string& member)
{
    // Object and member are captured by value: the returned function runs after this call returns,
    // when the string arguments may already be gone.
    return [object, member](Script& s, double v) {
        SetMember(s, object, member, v);
        TracePath(s, object + "." + member);
    };
}

// One place where a number reaches the player, with the output expected after all eight numbers
// have gone through it.
struct NumberSite
{
    // Printed with a failure to tell the sites apart.
    const char* Name;
    // Optional; runs once after Stage and before the first number, e.g. to make a variable the
    // site reads.
    std::function<void(Script&)> Setup;
    std::function<void(Script&, double)> Apply;  // traces one line
    const char* Expected;                        // the eight lines joined by "|"
};

// A clip "c" with a square drawn in it, a text field "t" with two lines,
// and the player's extensions on.
void Stage(Script& s)
{
    // Turns the player's extensions on through a _global flag before anything else is made.
    s.GetVar("_global").Push("gmvExtensions", true).Op(0x4F);
    // Clip c at depth 1; the fill below traces a closed 10 by 10 square from the origin, which is
    // why its _width and _height start at 10.
    CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
    CallOn(s, "c", "beginFill", 0xFF0000).Op(0x17);
    CallOn(s, "c", "lineTo", 0, 10).Op(0x17);
    CallOn(s, "c", "lineTo", 10, 10).Op(0x17);
    CallOn(s, "c", "lineTo", 10, 0).Op(0x17);
    CallOn(s, "c", "endFill").Op(0x17);
    // Text field t at depth 2, 100 by 20 pixels at the origin.
    CallOn(s, "_root", "createTextField", "t", 2, 0, 0, 100, 20).Op(0x17);
    // The \r splits the 44 characters into two lines, so scroll and line queries have more than
    // one line to work with.
    s.GetVar("t").Push("text", "one two three four five six\rseven eight nine").Op(0x4F);
}

class HostileNumberTest : public ScriptTest
{
protected:
    // Each site gets its own script and a cleared log, but all eight numbers run in one script, so
    // a value kept from one number is what the next one starts from.
    void CheckSites(const std::vector<NumberSite>& sites)
    {
        for (const NumberSite& site : sites) {
            ClearLog();
            Script s;
            Stage(s);
            if (site.Setup)
                site.Setup(s);
            for (double v : kHostileNumbers)
                site.Apply(s, v);
            // The log is printed on failure so the player's messages about refused values show
            // beside the wrong output.
            EXPECT_EQ(Run(s), site.Expected) << site.Name << "\n" << Log->All();
        }
    }
};

// The probe's inputs: a translation past the twips an int holds reads back
// as the _x setter holds it; infinite and huge text-field sizes have scroll
// limits; a substring start of -2^31 (or 2^31, which converts to it) is
// before the text, as -2^31 + 1 is.
TEST_F(HostileNumberTest, TheProbesInputsEndWithTheSoundResult)
{
    // Infinity written out once for the text-field size below.
    const double inf = std::numeric_limits<double>::infinity();
    Script s;
    Stage(s);
    // c.transform.matrix = new flash.geom.Matrix(1, 0, 0, 1, 2e8, 0): a translation of 2e8 pixels,
    // i.e. 4e9 twips, past the 2147483647 an int32 holds.
    Path(s, "c.transform");
    s.Push("matrix");
    NewOn(s, "flash.geom", "Matrix", 1, 0, 0, 1, 2e8, 0);
    s.Op(0x4F);
    // Read both through _x and through the matrix; the expected 107374182.35 is 2147483647 twips
    // divided by 20, and tx reads 107374184.
    TracePath(s, "c._x");
    TracePath(s, "c.transform.matrix.tx");
    // The same 2e8 through the _x setter must end at the same value as the matrix write.
    SetMember(s, "c", "_x", 2e8);
    TracePath(s, "c._x");
    TracePath(s, "c.transform.matrix.tx");
    // Field big at depth 5 with infinite width and height.
    CallOn(s, "_root", "createTextField", "big", 5, 0, 0, inf, inf).Op(0x17);
    SetMember(s, "big", "text", "");
    TracePath(s, "big._width");  // an infinite size is no size: the field keeps its own
    TracePath(s, "big.maxscroll");
    // A width of 1e300 on t still leaves a horizontal scroll limit of 0.
    SetMember(s, "t", "_width", 1e300);
    TracePath(s, "t.maxhscroll");
    // StringExtract of "ab" from each start with a count of 2; each gives the whole "ab".
    for (double index : {-2147483648.0, 2147483648.0, -2147483647.0})
        s.Push("ab", index, 2).Op(0x15).Trace();
    // Ten lines: _x and tx after the matrix, the same after _x, big's width and maxscroll, t's
    // maxhscroll, then the three extracts.
    EXPECT_EQ(Run(s), "107374182.35|107374184|107374182.35|107374184|0|1|0|ab|ab|ab") << Log->All();
}

TEST_F(HostileNumberTest, ClipGeometryDepthsAndFrames)
{
    // In the _x rows 2^31 and 2^53 end at 107374182.35 (2147483647 / 20) and their negatives at
    // -107374182.4 (-2147483648 / 20), while NaN and the infinities leave 0.
    CheckSites({
        {"_x", nullptr, MemberRoundTrip("c", "_x"),
         "0|0|0|107374182.35|-107374182.4|107374182.35|-107374182.4|107374182.35"},
        {"_y", nullptr, MemberRoundTrip("c", "_y"),
         "0|0|0|107374182.35|-107374182.4|107374182.35|-107374182.4|107374182.35"},
        {"_xscale", nullptr, MemberRoundTrip("c", "_xscale"),
         "100|100|100|2147483648|-2147483648|9.007199254741e+15|-9.007199254741e+15|1e+300"},
        {"_rotation", nullptr, MemberRoundTrip("c", "_rotation"), "0|NaN|NaN|128|-128|32|-32|0"},
        {"_alpha", nullptr, MemberRoundTrip("c", "_alpha"),
         "100|Infinity|-Infinity|2147483600|-2147483600|9.0071990534144e+15|-9.0071990534144e+15|Infinity"},
        {"_width", nullptr, MemberRoundTrip("c", "_width"),
         "10|0|0|2147483648|2147483648|9.007199254741e+15|9.007199254741e+15|9.007199254741e+15"},
        {"_height", nullptr, MemberRoundTrip("c", "_height"),
         "10|0|0|2147483648|2147483648|9.007199254741e+15|9.007199254741e+15|9.007199254741e+15"},
        {"tabIndex", nullptr, MemberRoundTrip("c", "tabIndex"), "0|0|0|-2147483648|-2147483648|0|0|0"},
        {"blendMode", nullptr, MemberRoundTrip("c", "blendMode"),
         "normal|hardlight|normal|hardlight|normal|hardlight|normal|hardlight"},
        // Each number moves a clip from 5 pixels: a write that is ignored
        // shows as 5. What the matrix reads back is what the clip holds.
        {"transform.matrix translation", nullptr,
         [](Script& s, double v) {
             // _x is reset to 5 before each matrix write, so a write the player refuses traces 5,
             // 5, as NaN and both infinities do.
             SetMember(s, "c", "_x", 5);
             Path(s, "c.transform");
             s.Push("matrix");
             // tx and ty both get the number; only _x and tx are traced, two lines per number,
             // sixteen in all.
             NewOn(s, "flash.geom", "Matrix", 1, 0, 0, 1, v, v);
             s.Op(0x4F);
             TracePath(s, "c._x");
             TracePath(s, "c.transform.matrix.tx");
         },
         "5|5|5|5|5|5|107374182.35|107374184|-107374182.4|-107374184|107374182.35|107374184|-107374182.4|-107374184|"
         "107374182.35|107374184"},
        // The bounds in whole pixels of a clip scaled beyond them.
        {"pixelBounds", nullptr,
         [](Script& s, double v) {
             // _xscale is not reset between numbers, so each width is read from the scale the
             // latest number left.
             SetMember(s, "c", "_xscale", v);
             TracePath(s, "c.transform.pixelBounds.width");
         },
         "10|10|10|214748368|214748368|2147483647|2147483647|0"},
        {"gotoAndStop", nullptr,
         [](Script& s, double v) {
             // c has a single frame, so every number leaves it on frame 1.
             CallOn(s, "c", "gotoAndStop", v).Op(0x17);
             TracePath(s, "c._currentframe");
         },
         "1|1|1|1|1|1|1|1"},
        {"createEmptyMovieClip depth", nullptr,
         [](Script& s, double v) {
             // "d" is pushed first so that 0x1D stores the returned clip in variable d for
             // getDepth to read.
             s.Push("d");
             CallOn(s, "_root", "createEmptyMovieClip", "d", v).Op(0x1D);
             CallOn(s, "d", "getDepth").Trace();
         },
         "0|0|0|undefined|undefined|0|0|0"},
        {"swapDepths", nullptr,
         [](Script& s, double v) {
             // Swapping with each number leaves c reporting depth 0 throughout.
             CallOn(s, "c", "swapDepths", v).Op(0x17);
             CallOn(s, "c", "getDepth").Trace();
         },
         "0|0|0|0|0|0|0|0"},
        {"getInstanceAtDepth", nullptr,
         [](Script& s, double v) { CallOn(s, "_root", "getInstanceAtDepth", v).Trace(); },
         "undefined|undefined|undefined|undefined|undefined|undefined|undefined|undefined"},
        {"duplicateMovieClip depth", nullptr,
         [](Script& s, double v) {
             // Duplicates c as e at each number's depth and traces e's depth, eight lines of 0.
             CallOn(s, "c", "duplicateMovieClip", "e", v).Op(0x17);
             CallOn(s, "e", "getDepth").Trace();
         },
         "0|0|0|0|0|0|0|0"},
        {"localToGlobal", nullptr,
         [](Script& s, double v) {
             // p = {x: v, y: v} through 0x43 with two pairs; localToGlobal changes p in place, and
             // p.x is what is traced.
             s.Push("p", "x", v, "y", v, 2).Op(0x43).Op(0x1D);
             s.GetVar("p").Push(1);
             Path(s, "c");
             // 0x52 calls c.localToGlobal with the one argument p pushed before the count; 0x17
             // drops the call's result.
             s.Push("localToGlobal").Op(0x52).Op(0x17);
             TracePath(s, "p.x");
         },
         "NaN|NaN|NaN|2147483648|-2147483648|9.007199254741e+15|-9.007199254741e+15|NaN"},
        {"hitTest", nullptr, [](Script& s, double v) { CallOn(s, "c", "hitTest", v, v, true).Trace(); },
         "false|false|false|false|false|false|false|false"},
        {"drawing", nullptr,
         [](Script& s, double v) {
             // Every drawing call gets the number; the shapes add to the square, so _width carries
             // over from one number to the next.
             CallOn(s, "c", "lineStyle", v, v, v).Op(0x17);
             CallOn(s, "c", "beginFill", v, v).Op(0x17);
             CallOn(s, "c", "moveTo", v, v).Op(0x17);
             CallOn(s, "c", "lineTo", v, 0).Op(0x17);
             CallOn(s, "c", "curveTo", v, v, 0, v).Op(0x17);
             CallOn(s, "c", "endFill").Op(0x17);
             TracePath(s, "c._width");
         },
         "10|26843545.6|53687091.2|53687091.2|53687091.2|53687091.2|53687091.2|53687091.2"},
    });
}

TEST_F(HostileNumberTest, TextFieldsAndTheirFormats)
{
    // tf.member = v; t.setTextFormat(tf); trace t.getTextFormat().member
    const auto format = [](const std::string& member) {
        // Captures member by value for the same reason as MemberRoundTrip; a new TextFormat is
        // made for every number.
        return [member](Script& s, double v) {
            s.Push("tf").New("TextFormat").Op(0x1D);
            SetMember(s, "tf", member, v);
            // A method call by hand: argument tf, count 1, object t and method name, in the order
            // 0x52 reads them.
            s.GetVar("tf").Push(1);
            Path(s, "t");
            s.Push("setTextFormat").Op(0x52).Op(0x17);
            // The format read back from the whole field shows where the player clamped the value,
            // e.g. size 127 and indent ±720.
            CallOn(s, "t", "getTextFormat").GetMember(member).Trace();
        };
    };
    // All sites share one field t, so scroll positions, lengths and formats left by one number are
    // where the next begins.
    CheckSites({
        {"scroll", nullptr, MemberRoundTrip("t", "scroll"), "1|2|1|2|1|2|1|2"},
        {"hscroll", nullptr,
         [](Script& s, double v) {
             // Traces whether hscroll equals maxhscroll instead of its value; only the infinity,
             // 2^31, 2^53 and 1e300 rows reach the limit.
             SetMember(s, "t", "hscroll", v);
             Path(s, "t.hscroll");
             Path(s, "t.maxhscroll");
             s.Op(0x49).Trace();  // at the limit
         },
         "false|true|false|true|false|true|false|true"},
        {"maxChars", nullptr, MemberRoundTrip("t", "maxChars"),
         "null|2147483647|2147483647|2147483647|2147483647|2147483647|2147483647|2147483647"},
        {"_width", nullptr, MemberRoundTrip("t", "_width"),
         "100|100|100|2147483648|2147483648|9.007199254741e+15|9.007199254741e+15|Infinity"},
        {"_height", nullptr, MemberRoundTrip("t", "_height"),
         "20|20|20|2147483648|2147483648|9.007199254741e+15|9.007199254741e+15|Infinity"},
        {"_x", nullptr, MemberRoundTrip("t", "_x"),
         "0|0|0|107374182.35|-107374182.4|107374182.35|-107374182.4|107374182.35"},
        {"textColor", nullptr, MemberRoundTrip("t", "textColor"), "0|0|0|0|0|0|0|0"},
        {"backgroundColor", nullptr, MemberRoundTrip("t", "backgroundColor"), "16777215|0|0|0|0|0|0|0"},
        {"shadowAngle", nullptr, MemberRoundTrip("t", "shadowAngle"), "0|0|0|128|-128|32|-32|0"},
        {"shadowDistance", nullptr, MemberRoundTrip("t", "shadowDistance"),
         "0|1638.35|-1638.4|1638.35|-1638.4|1638.35|-1638.4|1638.35"},
        {"shadowAlpha", nullptr, MemberRoundTrip("t", "shadowAlpha"), "0|1|0|1|0|1|0|1"},
        {"blurX", nullptr, MemberRoundTrip("t", "blurX"),
         "15.9375|15.9375|15.9375|15.9375|15.9375|15.9375|15.9375|15.9375"},
        {"fontScaleFactor", nullptr, MemberRoundTrip("t", "fontScaleFactor"), "1|1|1|1|1|1|1|1"},
        {"createTextField size", nullptr,
         [](Script& s, double v) {
             // Field f is made at depth 10 for every number, with the number as position and size;
             // three lines per number follow.
             CallOn(s, "_root", "createTextField", "f", 10, v, v, v, v).Op(0x17);
             SetMember(s, "f", "text", "");
             TracePath(s, "f._width");
             Path(s, "f.maxhscroll");
             s.Push(0).Op(0x49).Trace();  // wide enough for its text
             TracePath(s, "f.maxscroll");
         },
         "0|false|1|0|false|1|0|false|1|2147483648|true|1|0|false|1|9.007199254741e+15|true|1|0|false|1|Infinity|"
         "true|1"},
        {"replaceText", nullptr,
         [](Script& s, double v) {
             // replaceText puts "x" in t at the number's range; the length, 44 at first, rises to
             // 48 over the eight numbers.
             CallOn(s, "t", "replaceText", v, v, "x").Op(0x17);
             TracePath(s, "t.length");
         },
         "44|45|45|46|46|47|47|48"},
        {"line queries", nullptr,
         [](Script& s, double v) {
             // Four queries per number, so 32 lines; each line query gives -1 and
             // getCharBoundaries null.
             CallOn(s, "t", "getLineOffset", v).Trace();
             CallOn(s, "t", "getLineLength", v).Trace();
             CallOn(s, "t", "getCharBoundaries", v).Trace();
             CallOn(s, "t", "getLineIndexAtPoint", v, v).Trace();
         },
         "-1|-1|null|-1|-1|-1|null|-1|-1|-1|null|-1|-1|-1|null|-1|-1|-1|null|-1|-1|-1|null|-1|-1|-1|null|-1|-1|-1|"
         "null|-1"},
        {"Selection.setSelection", nullptr,
         [](Script& s, double v) {
             // t takes focus first, so the selection being set is t's.
             CallOn(s, "Selection", "setFocus", "t").Op(0x17);
             CallOn(s, "Selection", "setSelection", v, v).Op(0x17);
             CallOn(s, "Selection", "getEndIndex").Trace();
         },
         "0|0|0|0|0|0|0|0"},
        {"TextFormat.size", nullptr, format("size"), "12|127|127|127|127|127|127|127"},
        {"TextFormat.indent", nullptr, format("indent"), "0|720|-720|720|-720|720|-720|720"},
        {"TextFormat.leading", nullptr, format("leading"), "0|720|-720|720|-720|720|-720|720"},
        {"TextFormat.blockIndent", nullptr, format("blockIndent"), "0|720|0|720|0|720|0|720"},
        {"TextFormat.letterSpacing", nullptr, format("letterSpacing"), "0|720|-720|720|-720|720|-720|720"},
    });
}

TEST_F(HostileNumberTest, ScriptClassesAndActions)
{
    // The substring actions: substring("abcdef", index, count).
    const auto extract = [](uint8_t code) {
        // Captures the opcode so one builder serves both 0x15 and 0x35.
        return [code](Script& s, double v) {
            // The number as start with a count of 2, then start 1 with the number as count; two
            // lines per number.
            s.Push("abcdef", v, 2).Op(code).Trace();
            s.Push("abcdef", 1, v).Op(code).Trace();
        };
    };
    // In the count lines, ±2^31 give the whole "abcdef" while NaN, the infinities, ±2^53 and 1e300
    // give an empty string.
    CheckSites({
        {"StringExtract", nullptr, extract(0x15), "ab||ab||ab||ab|abcdef|ab|abcdef|ab||ab||ab|"},
        {"MBStringExtract", nullptr, extract(0x35), "ab||ab||ab||ab|abcdef|ab|abcdef|ab||ab||ab|"},
        {"String methods", [](Script& s) { s.SetVar("str", "abcdef"); },
         [](Script& s, double v) {
             // Eight String method calls per number, 64 lines in all.
             CallOn(s, "str", "substr", v, 2).Trace();
             CallOn(s, "str", "substr", 1, v).Trace();
             CallOn(s, "str", "substring", v).Trace();
             CallOn(s, "str", "slice", v).Trace();
             CallOn(s, "str", "charAt", v).Trace();
             CallOn(s, "str", "indexOf", "c", v).Trace();
             CallOn(s, "str", "lastIndexOf", "c", v).Trace();
             // 0x14 traces the length of the string fromCharCode made, 0 for every number.
             CallOn(s, "String", "fromCharCode", v).Op(0x14).Trace();
         },
         "ab||abcdef|abcdef||2|-1|0|ab||abcdef|abcdef||2|-1|0|ab||abcdef|abcdef||2|-1|0|ab||abcdef|abcdef||2|-1|0|"
         "ab||abcdef|abcdef||2|-1|0|ab||abcdef|abcdef||2|-1|0|ab||abcdef|abcdef||2|-1|0|ab||abcdef|abcdef||2|-1|0"},
        {"Array methods", nullptr,
         [](Script& s, double v) {
             // a = [1, 2, 3] through 0x42; splice removes one element at the number, and the "2,3"
             // traced for every number shows the first one went.
             s.Push("a", 3, 2, 1, 3).Op(0x42).Op(0x1D);
             CallOn(s, "a", "splice", v, 1).Op(0x17);
             CallOn(s, "a", "slice", v).Trace();
             // A length set to the number reads back as that same number, unchanged.
             SetMember(s, "a", "length", v);
             TracePath(s, "a.length");
         },
         "2,3|NaN|2,3|Infinity|2,3|-Infinity|2,3|2147483648|2,3|-2147483648|2,3|9.007199254741e+15|2,3|"
         "-9.007199254741e+15|2,3|1e+300"},
        {"radix", nullptr,
         [](Script& s, double v) {
             // n = 255; toString with each number as radix still gives "255", and parseInt("12",
             // v) gives NaN.
             s.Push("n", 255).Op(0x1D);
             CallOn(s, "n", "toString", v).Trace();
             s.Call("parseInt", "12", v).Trace();
         },
         "255|NaN|255|NaN|255|NaN|255|NaN|255|NaN|255|NaN|255|NaN|255|NaN"},
        {"setInterval", nullptr,
         [](Script& s, double v) {
             // "id" goes under the call so that 0x1D stores setInterval's result in id.
             s.Push("id");
             PushAll(s, v);
             s.Function("", {}, [](Script&) {});
             // Calls setInterval with two arguments; the function pushed last is its first
             // argument and the number its second.
             s.Push(2, "setInterval").Op(0x3D).Op(0x1D);
             s.GetVar("id").Op(0x44).Trace();
             // clearInterval(id) right away, so none of the eight intervals stays after the run.
             s.GetVar("id").Push(1, "clearInterval").Op(0x3D).Op(0x17);
         },
         "number|number|number|number|number|number|number|number"},
        {"Date", nullptr,
         [](Script& s, double v) {
             // A new Date(2000, 0, 1) for every number, so each setMilliseconds and setMonth
             // starts from the same date; both traces repeat the same pair.
             s.Push("dt").New("Date", 2000, 0, 1).Op(0x1D);
             CallOn(s, "dt", "setMilliseconds", v).Op(0x17);
             CallOn(s, "dt", "getTime").Trace();
             CallOn(s, "dt", "setMonth", v).Op(0x17);
             CallOn(s, "dt", "getFullYear").Trace();
         },
         "944537316352|-178954972|944537316352|-178954972|944537316352|-178954972|944537316352|-178954972|"
         "944537316352|-178954972|944537316352|-178954972|944537316352|-178954972|944537316352|-178954972"},
        {"colours", nullptr,
         [](Script& s, double v) {
             // col = new Color(c) through 0x40 with one argument; setRGB and the ColorTransform's
             // rgb each read back 0.
             s.Push("col").GetVar("c").Push(1, "Color").Op(0x40).Op(0x1D);
             CallOn(s, "col", "setRGB", v).Op(0x17);
             CallOn(s, "col", "getRGB").Trace();
             s.Push("ct");
             NewOn(s, "flash.geom", "ColorTransform");
             s.Op(0x1D);
             SetMember(s, "ct", "rgb", v);
             TracePath(s, "ct.rgb");
         },
         "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0"},
        {"BitmapData", nullptr,
         [](Script& s, double v) {
             // A flash.display.BitmapData of the number by the number; its width is traced as
             // undefined for all eight.
             NewOn(s, "flash.display", "BitmapData", v, v).GetMember("width").Trace();
         },
         "undefined|undefined|undefined|undefined|undefined|undefined|undefined|undefined"},
        {"Key.isDown", nullptr, [](Script& s, double v) { CallOn(s, "Key", "isDown", v).Trace(); },
         "false|false|false|false|false|false|false|false"},
        {"System.IME.setConversionMode", nullptr,
         [](Script& s, double v) { CallOn(s, "System.IME", "setConversionMode", v).Trace(); },
          "false|false|false|false|false|false|false|false"},
        {"character and number actions", nullptr,
         [](Script& s, double v) {
             // Four lines per number from the four actions below, 32 lines in all.
             s.Push(v).Op(0x33).Op(0x14).Trace();  // chr, length
             s.Push(v).Op(0x37).Op(0x14).Trace();  // mbchr, length
             s.Push(v).Op(0x30).Op(0x44).Trace();  // random, typeof
             s.Push(v).Op(0x18).Trace();           // int
         },
         "0|0|number|0|0|0|number|0|0|0|number|0|0|0|number|-2147483648|0|0|number|-2147483648|0|0|number|0|0|0|"
         "number|0|0|0|number|0"},
        {"property and clip actions", nullptr,
         [](Script& s, double v) {
             // Runs before this number's setProperty, so the first number's line reads 0 and most
             // later lines read 5.
             s.Push("c", v).Op(0x22).Trace();                 // getProperty(c, v)
             s.Push("c", v, 5).Op(0x23);                      // setProperty(c, v, 5)
             s.Push("c", "z", v).Op(0x24);                    // duplicateMovieClip(c, "z", v)
             s.GetVar("z").Op(0x44).Trace();
             // 0x9F with a flags byte of 0 takes the frame from the stack and stops there; the
             // root stays on frame 1.
             s.Push(v).Raw(0x9F, {0x00});                     // gotoAndStop(v) of the root
             s.GetVar("_currentframe").Trace();
         },
         "0|movieclip|1|5|movieclip|1|5|movieclip|1|undefined|movieclip|1|undefined|movieclip|1|5|movieclip|1|5|"
         "movieclip|1|5|movieclip|1"},
    });
}

}  // namespace
