// What scripts read of the player and do to objects: System.capabilities
// with the host's viewport, the Color class over a clip's colour transform,
// the Object methods addProperty, hasOwnProperty, isPropertyEnumerable and
// isPrototypeOf, ASSetPropFlags and the length at which trace cuts a text.
#include "ScriptFixture.h"

#include "Gmv/Kernel/GViewport.h"

using namespace script;

namespace {

// Fixture for scripts that depend on the host's viewport; RunWithViewport builds its own movie
// instead of using Run, so the viewport can be set between start and the script's frame.
class CoreObjectTest : public ScriptTest
{
protected:
    // Runs the script in the second frame, after the host set a 1280 x 720
    // viewport buffer.
    std::string RunWithViewport(Script& s, uint8_t version = 8)
    {
        // Frame 1 is empty, so starting the movie runs no script, and the single Advance below
        // reaches frame 2 only after SetViewport.
        qv::swf::MovieWriter m(qv::swf::Signature::Fws, version);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(2);
        m.ShowFrame().Add(qv::swf::kDoAction, qv::swf::tags::DoAction(s.Finish())).ShowFrame().End();
        Root = StartMovie(m);
        // An empty result makes the caller's expectation fail, with the log attached.
        if (!Root)
            return "";
        // The expected traces read 1280 and 720 from this viewport: screenResolutionX,
        // SCREENRESOLUTIONY and the R=1280x720 pair of serverString.
        Root->SetViewport(GViewport(1280, 720, 0, 0, 1280, 720));
        Root->Advance(Root->GetFrameTime(), 0);
        return Traces();
    }
};

// o.method(args...) whose result is traced.
template <class... T>
void TraceCall(Script& s, const std::string& object, const std::string& method, T... args)
{
    // CallOn leaves the call's result on the stack, and Trace consumes it.
    CallOn(s, object, method, args...).Trace();
}

// Reads two capabilities and the full server string, then shows that writing or deleting a member
// of System.capabilities has no effect.
TEST_F(CoreObjectTest, CapabilitiesReportThePlayerAndTheViewport)
{
    Script s;
    Path(s, "System.capabilities.screenResolutionX");
    s.Trace();
    Path(s, "System.capabilities.serverString");
    s.Trace();
    Path(s, "System.capabilities.hasIME");
    s.Trace();
    // Read-only and not deletable.
    Path(s, "System.capabilities");
    // SetMember (0x4F) sets version to "changed"; the next trace still shows the player's version,
    // so the write was ignored.
    s.Push("version", "changed").Op(0x4F);
    Path(s, "System.capabilities.version");
    s.Trace();
    Path(s, "System.capabilities");
    // Delete (0x3A) pushes its result, and false is traced because os cannot be deleted.
    s.Push("os").Op(0x3A).Trace();
    // The server string is URL-encoded key=value pairs: V=WIN%208%2C0%2C0%2C0 decodes to the
    // version traced last, and R comes from the viewport.
    EXPECT_EQ(RunWithViewport(s),
              "1280|A=f&SA=f&SV=f&EV=f&IME=f&MP3=f&AE=f&VE=f&ACC=f&PR=f&SP=f&SB=f&DEB=f"
              "&V=WIN%208%2C0%2C0%2C0&M=Vantorelm%20Windows&R=1280x720&DP=72&COL=color&AR=1.0&OS=Windows"
              "&L=en&PT=External&AVD=f&LFD=f&WD=f|false|WIN 8,0,0,0|false")
        << Log->All();
}

TEST_F(CoreObjectTest, CapabilityNamesIgnoreCaseBeforeSwf7)
{
    // The same upper-case name resolves to 720 in SWF 6 and to undefined from SWF 7, where member
    // names match case exactly.
    for (uint8_t version : {6, 7})
    {
        // Each version gets a fresh log, so a failure prints only its own run.
        ClearLog();
        Script s;
        Path(s, "System.capabilities.SCREENRESOLUTIONY");
        s.Trace();
        EXPECT_EQ(RunWithViewport(s, version), version < 7 ? "720" : "undefined") << int(version);
    }
}

TEST_F(CoreObjectTest, ColorSetsTheClipsColourTransform)
{
    const ScriptCase cases[] = {
        {"setRGB replaces the colour and keeps the alpha", [](Script& s) {
             CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
             s.GetVar("c").Push("_alpha", 50).Op(0x4F);
             // col = new Color(c): NewObject (0x40) takes the constructor name, then the argument
             // count and then the argument, and SetVariable (0x1D) stores the result.
             s.Push("col").GetVar("c").Push(1, "Color").Op(0x40).Op(0x1D);
             // 0x00FF00 reads back from getRGB as 65280.
             CallOn(s, "col", "setRGB", 0x00FF00).Op(0x17);
             TraceCall(s, "col", "getRGB");
             s.GetVar("c").GetMember("_alpha").Trace();
         }, "65280|50"},
        {"setTransform changes the terms given; getTransform has no prototype", [](Script& s) {
             CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
             s.Push("col").GetVar("c").Push(1, "Color").Op(0x40).Op(0x1D);
             // setTransform({ra: 50, rb: 10}); InitObject (0x43) pops 2 name/value pairs. The
             // expected ga of 100 shows that terms not given keep their defaults.
             s.Push("ra", 50, "rb", 10, 2).Op(0x43).Push(1).GetVar("col").Push("setTransform").Op(0x52).Op(0x17);
             s.Push("t").Push(0).GetVar("col").Push("getTransform").Op(0x52).Op(0x1D);
             s.GetVar("t").GetMember("ra").Trace().GetVar("t").GetMember("ga").Trace();
             s.GetVar("t").GetMember("rb").Trace().GetVar("t").GetMember("toString").Trace();
         }, "50|100|10|undefined"},
        {"a Color whose clip is gone does nothing", [](Script& s) {
             CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
             s.Push("col").GetVar("c").Push(1, "Color").Op(0x40).Op(0x1D);
             // Once the clip is removed, col's getRGB and setRGB both return undefined.
             CallOn(s, "c", "removeMovieClip").Op(0x17);
             TraceCall(s, "col", "getRGB");
             CallOn(s, "col", "setRGB", 255).Trace();
         }, "undefined|undefined"},
        // The argument's valueOf runs before the transform is copied: what it
        // changed stays.
        {"setRGB converts its argument first", [](Script& s) {
             CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
             s.Push("col").GetVar("c").Push(1, "Color").Op(0x40).Op(0x1D);
             // v = {}, an object with 0 pairs, whose valueOf is assigned below.
             s.Push("v", 0).Op(0x43).Op(0x1D);
             s.GetVar("v").Push("valueOf");
             s.Function("", {}, [](Script& f) {
                 // Inside valueOf: col.setTransform({aa: 50}), then return 255 as the number
                 // setRGB receives.
                 f.Push("aa", 50, 1).Op(0x43).Push(1).GetVar("col").Push("setTransform").Op(0x52).Op(0x17);
                 f.Push(255).Op(0x3E);
             });
             s.Op(0x4F);
             s.GetVar("v").Push(1).GetVar("col").Push("setRGB").Op(0x52).Op(0x17);
             // aa is 50 after setRGB(255), because the transform was copied only after valueOf
             // changed it.
             s.Push(0).GetVar("col").Push("getTransform").Op(0x52).GetMember("aa").Trace();
             TraceCall(s, "col", "getRGB");
         }, "50|255"},
        // Numbers up to 2^63 are truncated whole: 9.21e18 has red 89.
        {"rgb beyond 9.2e18 but inside 64 bits", [](Script& s) {
             s.Push("ct");
             NewOn(s, "flash.geom", "ColorTransform").Op(0x1D);
             // rgb reads back 5832704, which is 0x590000: red 0x59 = 89, with green and blue 0.
             s.GetVar("ct").Push("rgb", 9.21e18).Op(0x4F);
             s.GetVar("ct").GetMember("redOffset").Trace().GetVar("ct").GetMember("rgb").Trace();
         }, "89|5832704"},
    };
    // Each row runs its script on its own and compares the traces with the row's expected text.
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(CoreObjectTest, ObjectMethodsOnMembersAndPrototypes)
{
    const ScriptCase cases[] = {
        {"addProperty with a getter only: assignments change nothing", [](Script& s) {
             // o.addProperty("p", getter, null): arguments are pushed last to first, so null is
             // the setter.
             s.Push("o", 0).Op(0x43).Op(0x1D);
             s.Push(nullptr);
             s.Function("", {}, [](Script& f) { f.Push(5).Op(0x3E); });
             s.Push("p", 3).GetVar("o").Push("addProperty").Op(0x52).Trace();
             s.GetVar("o").GetMember("p").Trace();
             s.GetVar("o").Push("p", 9).Op(0x4F).GetVar("o").GetMember("p").Trace();
             // Without a getter, addProperty returns false.
             TraceCall(s, "o", "addProperty", "q", 3);
         }, "true|5|5|false", "Error: setter method is null."},
        {"hasOwnProperty and isPropertyEnumerable see the object's own members", [](Script& s) {
             s.Push("o", "a", 1, 1).Op(0x43).Op(0x1D);
             TraceCall(s, "o", "hasOwnProperty", "a");
             TraceCall(s, "o", "hasOwnProperty", "toString");
             TraceCall(s, "o", "isPropertyEnumerable", "a");
             TraceCall(s, "o", "isPropertyEnumerable", "toString");
             // ASSetPropFlags(o, "a", 1): flag 1 hides a from enumeration, so the last trace is
             // false.
             s.Push(1, "a").GetVar("o").Push(3, "ASSetPropFlags").Op(0x3D).Op(0x17);
             TraceCall(s, "o", "isPropertyEnumerable", "a");
         }, "true|false|true|false|false"},
        {"isPrototypeOf follows the prototype chain, never from a clip", [](Script& s) {
             s.Push("o", 0).Op(0x43).Op(0x1D);
             // Object.prototype.isPrototypeOf(o) is true. Further calls follow: o.isPrototypeOf(1)
             // is false, o.isPrototypeOf(o) is true, and _root.isPrototypeOf(o) is false.
             s.GetVar("o").Push(1).GetVar("Object").GetMember("prototype").Push("isPrototypeOf").Op(0x52).Trace();
             TraceCall(s, "o", "isPrototypeOf", 1);
             s.GetVar("o").Push(1).GetVar("o").Push("isPrototypeOf").Op(0x52).Trace();
             s.GetVar("o").Push(1).GetVar("_root").Push("isPrototypeOf").Op(0x52).Trace();
         }, "true|false|true|false"},
        {"ASSetPropFlags by a list of names sets DontDelete on those only", [](Script& s) {
             s.Push("o", "a", 1, "b", 2, "c", 3, 3).Op(0x43).Op(0x1D);
             // ASSetPropFlags(o, "a,b,z", 2, 0) sets flag 2 on a and b. The name z has no member,
             // and none is made for it.
             s.Push(0, 2, "a,b,z").GetVar("o").Push(4, "ASSetPropFlags").Op(0x3D).Op(0x17);
             // Deleting a fails and deleting c succeeds. The delete of z returns false, and z
             // stays undefined.
             s.GetVar("o").Push("a").Op(0x3A).Trace().GetVar("o").Push("c").Op(0x3A).Trace();
             s.GetVar("o").Push("z").Op(0x3A).Trace().GetVar("o").GetMember("z").Trace();
         }, "false|true|false|undefined"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(CoreObjectTest, TraceCutsATextOf2000BytesOrMore)
{
    Script s;
    // 2500 bytes are cut to their first 1999 plus a marker, while 1999 bytes are traced whole.
    s.Push(std::string(2500, 'x')).Trace().Push(std::string(1999, 'y')).Trace();
    EXPECT_EQ(Run(s), std::string(1999, 'x') + " ...<truncated>|" + std::string(1999, 'y'));
}

// With three arguments ASSetPropFlags clears every flag in a SWF 5 movie
// and none from SWF 6: a member made read-only becomes writable only there.
TEST_F(CoreObjectTest, ASSetPropFlagsWithThreeArgumentsClearsFlagsInSwf5)
{
    for (uint8_t version : {5, 6})
    {
        ClearLog();
        Script s;
        s.Push("o", "x", 1, 1).Op(0x43).Op(0x1D);
        // ASSetPropFlags(o, "x", 4, 0) makes x read-only, so setting it to 2 later succeeds only
        // where the next call cleared that flag.
        s.Push(0, 4, "x").GetVar("o").Push(4, "ASSetPropFlags").Op(0x3D).Op(0x17);
        // ASSetPropFlags(o, null, 1), the three-argument form this test compares across versions.
        s.Push(1, nullptr).GetVar("o").Push(3, "ASSetPropFlags").Op(0x3D).Op(0x17);
        s.GetVar("o").Push("x", 2).Op(0x4F).GetVar("o").GetMember("x").Trace();
        EXPECT_EQ(Run(s, version), version == 5 ? "2" : "1") << int(version);
    }
}

}  // namespace
