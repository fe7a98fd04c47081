// Script values OGRE ends the process on (overlay z-orders, compositor input
// units) or allocates by without bound (shared parameter arrays, animated
// texture frames, compositor textures, fonts): each is compiled first in a
// child process held to a little memory, which must end normally, then
// here, where the value (or its object) is left out with one data error
// naming the file and line, and honest values at the limits are made.

#include "DecorsTestEnvironment.h"

#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "Quivrance/Loader/Checks/ScriptLimitsCheck.h"

#include <Ogre.h>
#include <OgreCompositionPass.h>
#include <OgreCompositionTargetPass.h>
#include <OgreCompositionTechnique.h>
#include <OgreCompositor.h>
#include <OgreCompositorManager.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>

namespace {

// Wraps the text in a memory stream whose name is fileName, which is what the reports name as
// "Data error in FILE", and parses it into the "General" group straight away, while text is still
// alive.
void compileScript(const std::string& fileName, const std::string& text) {
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(fileName, const_cast<char*>(text.data()), text.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
}

// The process's address space now, in bytes.
rlim_t addressSpaceInUse() {
    // The first field of /proc/self/statm is the whole program size in pages. For example, 50000
    // pages at 4096 bytes each give 204800000 bytes. If the file cannot be read, pages stays 0 and
    // the result is 0.
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * rlim_t(sysconf(_SC_PAGESIZE));
}

// Whether compiling the script ends normally in a child process that may
// take 256 MiB more than this one holds (OGRE's asserts abort the child,
// and an allocation past that ends it, whoever would catch the throw).
bool compilesInABoundedChild(const std::string& fileName, const std::string& text) {
    // Flushes every stdio buffer before forking, so that text buffered in this process is not
    // written a second time by the child.
    std::fflush(nullptr);
    const pid_t child = fork();
    // fork returns 0 in the child. On failure it returns -1, which the check at the end treats as
    // a failed compile because child > 0 is false.
    if (child == 0) {
        // The child's reports go to /dev/null, so they never reach the stderr that runCases
        // captures in this process.
        std::freopen("/dev/null", "w", stderr);
        // The cap is measured from the child's own size. For example, 300 MiB in use allows up to
        // 556 MiB. The soft and hard limits are equal, so the child cannot raise them.
        const rlim_t limit = addressSpaceInUse() + (rlim_t(256) << 20);
        const rlimit bound = {limit, limit};
        setrlimit(RLIMIT_AS, &bound);
        // An allocation that cannot be met ends the child with status 3 from inside operator new,
        // before any bad_alloc could reach a catch inside OGRE. Any status other than 0 counts as
        // a failure.
        std::set_new_handler([] { _exit(3); });
        try {
            compileScript(fileName, text);
        } catch (...) {
            // An exception that escapes the compile gives status 1. _exit ends the forked copy
            // without running destructors or atexit handlers.
            _exit(1);
        }
        _exit(0);
    }
    // Success needs four things: fork worked, waitpid reaped that same child, it exited rather
    // than being killed by a signal (an OGRE assert aborts with SIGABRT), and its status was 0.
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Can be called from every test: the OverlaySystem is only created while no FontManager singleton
// exists, and it is never deleted here, so it lasts the whole test run.
void ensureScriptLimitsEnvironment() {
    qvtest::ensureDecorsEnvironment();
    if (!Ogre::FontManager::getSingletonPtr()) new Ogre::OverlaySystem();
    qv::loader::installScriptCompilerReport();
}

struct Case {
    // Added to the case's generated name to make the stream name. For example, ".overlay" turns
    // "ZOrder0" into "ZOrder0.overlay".
    const char* extension;
    std::string text;                        // NAME stands for the case's own name
    std::string report;                      // after "Data error in FILE: "; "" when none
    // Checks what this process made of the script, looked up by the case's name.
    std::function<bool(const std::string&)> madeAsExpected;  // given the name
};

// Replaces every "NAME" in the text. Each search resumes just past the inserted name, so a name
// that itself contains "NAME" is not replaced again. For example, "NAMEFragment" with the name
// "IndexedParameters6" becomes "IndexedParameters6Fragment".
std::string withCaseName(std::string text, const std::string& name) {
    for (std::size_t at = text.find("NAME"); at != std::string::npos; at = text.find("NAME", at + name.size()))
        text.replace(at, 4, name);
    return text;
}

// Each case is named prefix plus its index, such as "ZOrder0", "ZOrder1". Within one prefix the
// names are distinct, so no case redefines what an earlier one made in this process.
void runCases(const std::string& prefix, const std::vector<Case>& cases) {
    ensureScriptLimitsEnvironment();
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = prefix + std::to_string(index++);
        const std::string file = name + c.extension;
        const std::string text = withCaseName(c.text, name);
        // The bounded child must get through the compile before this process risks it. ASSERT
        // stops the remaining cases as soon as one fails there.
        ASSERT_TRUE(compilesInABoundedChild(file, text)) << text;
        testing::internal::CaptureStderr();
        compileScript(file, text);
        // The expected output is the whole captured stderr. An empty report means nothing may be
        // written at all. Otherwise it is exactly one prefixed report with NAME replaced, ending
        // in a newline; reports that start with olderForm already hold their second "Data error"
        // line.
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(report, c.report.empty() ? "" : "Data error in " + file + ": " + withCaseName(c.report, name) + "\n")
            << text;
        EXPECT_TRUE(c.madeAsExpected(name)) << text;
    }
}

// What OGRE's compiler says of a font or an overlay of the older form,
// which it builds all the same, before the line of the case.
const std::string olderForm =
    "line 1: unexpected token: 'NAME'. If this is a legacy script you must prepend the type (e.g. font, overlay).\n";

// Returns null when no overlay of that name was made.
Ogre::Overlay* overlay(const std::string& name) { return Ogre::OverlayManager::getSingleton().getByName(name); }

// Looks the overlay up on each use. A missing overlay gives false whatever zOrder is.
bool hasZOrder(const std::string& name, unsigned zOrder) { return overlay(name) && overlay(name)->getZOrder() == zOrder; }

TEST(ScriptLimits, OverlayZOrdersPast650AreLeftOut) {
    const auto zOrder = [](unsigned expected) { return [=](const std::string& name) { return hasZOrder(name, expected); }; };
    runCases("ZOrder", {
        {".overlay", "overlay NAME\n{\n zorder 1000\n}\n",
         "overlay 'NAME', line 3: zorder 1000 is not between 0 and 650; it is left out", zOrder(100)},
        {".overlay", "overlay NAME\n{\n zorder -1\n}\n",
         "overlay 'NAME', line 3: zorder -1 is not between 0 and 650; it is left out", zOrder(100)},
        {".overlay", "overlay NAME\n{\n\n zorder 651\n}\n",
         "overlay 'NAME', line 4: zorder 651 is not between 0 and 650; it is left out", zOrder(100)},
        {".overlay", "overlay NAME\n{\n zorder 650\n}\n", "", zOrder(650)},
        {".overlay", "overlay NAME\n{\n zorder 0\n}\n", "", zOrder(0)},
        // The older form, named by its class, is built as an overlay all the same.
        {".overlay", "NAME\n{\n zorder 1000\n}\n",
         olderForm + "Data error in NAME.overlay: overlay 'NAME', line 3: zorder 1000 is not between 0 and 650; it is "
                     "left out",
         zOrder(100)},
    });
}

Ogre::CompositorPtr compositor(const std::string& name) {
    // Looks only in the default resource group. The result is empty when the compositor was not
    // made.
    return Ogre::CompositorManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT);
}

// The inputs of the first pass of the compositor's output target.
std::size_t outputPassInputs(const std::string& name) {
    const Ogre::CompositorPtr made = compositor(name);
    // ~size_t(0) marks "nothing to count". It can never equal an expected count, so a compositor
    // that is missing or has no technique fails the check.
    if (!made || made->getNumTechniques() == 0) return ~std::size_t(0);
    const Ogre::CompositionTargetPass::Passes& passes = made->getTechnique(0)->getOutputTargetPass()->getPasses();
    // In compositorWithInput this first pass is the render_quad pass, which holds the input line.
    return passes.empty() ? ~std::size_t(0) : passes[0]->getNumInputs();
}

std::string compositorWithInput(const std::string& input) {
    return "compositor NAME\n{\n technique\n {\n  texture rt0 64 64 PF_R8G8B8A8\n  target_output\n  {\n"
           "   input none\n   pass render_quad\n   {\n    material BaseWhite\n    " + input + "\n   }\n  }\n }\n}\n";
}

std::string compositorWithTexture(const std::string& size) {
    return "compositor NAME\n{\n technique\n {\n  texture rt0 " + size +
           " PF_R8G8B8A8\n  target rt0\n  {\n   input previous\n  }\n  target_output\n  {\n   input previous\n  }\n }\n}\n";
}

// Input units are numbered 0 to 15, so "input 15" leaves the pass with 16 inputs. An input that is
// left out leaves 0. A -1 is read as unsigned and reported as 4294967295, that is 2^32 - 1.
TEST(ScriptLimits, CompositorInputsPastTheLastUnitAreLeftOut) {
    const auto inputs = [](std::size_t expected) {
        return [=](const std::string& name) { return outputPassInputs(name) == expected; };
    };
    runCases("CompositorInput", {
        {".compositor", compositorWithInput("input 99 rt0"),
         "compositor 'NAME', line 12: input 99 rt0 names texture unit 99, past the last, 15; it is left out",
         inputs(0)},
        {".compositor", compositorWithInput("input -1 rt0"),
         "compositor 'NAME', line 12: input -1 rt0 names texture unit 4294967295, past the last, 15; it is left out",
         inputs(0)},
        {".compositor", compositorWithInput("input 15 rt0"), "", inputs(16)},
    });
}

// One texture past 16384 pixels on a side, or scaled by a factor outside (0, 16], means the whole
// compositor is not made. A size of exactly 16384 x 1, a scale of exactly 16, and plain target
// sizes are all made.
TEST(ScriptLimits, CompositorTexturesPastTheirSizeAreNotMade) {
    const auto made = [](bool expected) {
        return [=](const std::string& name) { return bool(compositor(name)) == expected; };
    };
    const std::string notMade = "; the compositor is not made";
    runCases("CompositorTexture", {
        {".compositor", compositorWithTexture("100000 64"),
         "compositor 'NAME', line 5: texture rt0 100000 64 PF_R8G8B8A8 is 100000 pixels on a side, past 16384" + notMade,
         made(false)},
        {".compositor", compositorWithTexture("64 -1"),
         "compositor 'NAME', line 5: texture rt0 64 -1 PF_R8G8B8A8 is 4294967295 pixels on a side, past 16384" + notMade,
         made(false)},
        {".compositor", compositorWithTexture("target_width_scaled 1000 target_height"),
         "compositor 'NAME', line 5: texture rt0 target_width_scaled 1000 target_height PF_R8G8B8A8 is scaled by "
         "1000, not above 0 and at most 16" + notMade,
         made(false)},
        {".compositor", compositorWithTexture("target_width target_height_scaled -0.5"),
         "compositor 'NAME', line 5: texture rt0 target_width target_height_scaled -0.5 PF_R8G8B8A8 is scaled by "
         "-0.5, not above 0 and at most 16" + notMade,
         made(false)},
        {".compositor", compositorWithTexture("16384 1"), "", made(true)},
        {".compositor", compositorWithTexture("target_width_scaled 16 target_height_scaled 0.25"), "", made(true)},
        {".compositor", compositorWithTexture("target_width target_height"), "", made(true)},
    });
}

bool hasSharedParam(const std::string& params, const std::string& name) {
    // Looks up the set of shared parameters by name, then looks for the named constant in its
    // definitions. A missing set gives false.
    const auto& all = Ogre::GpuProgramManager::getSingleton().getAvailableSharedParameters();
    const auto found = all.find(params);
    return found != all.end() && found->second->getConstantDefinitions().map.count(name) == 1;
}

// The bound is 65536 numbers per script, counted through its parameters in order. matrix4x4 [4096]
// is 16 x 4096 = 65536, so the float2 after it goes past. float4 [16383] is 65532, and one more
// float4 reaches exactly 65536 and is kept. A negative size drops only that parameter, so y is
// still made.
TEST(ScriptLimits, SharedParametersHoldABoundedNumberOfNumbers) {
    const auto params = [](bool x, bool y) {
        return [=](const std::string& name) { return hasSharedParam(name, "x") == x && hasSharedParam(name, "y") == y; };
    };
    const std::string past = " numbers: with those before, past the 65536 the shared parameters of a script may hold; "
                             "it is left out";
    runCases("SharedParams", {
        {".program", "shared_params NAME { shared_param_named x float4 [100000000] }",
         "shared_params 'NAME', line 1: shared_param_named x float4 [100000000] holds 400000000" + past,
         params(false, false)},
        {".program", "shared_params NAME\n{\n shared_param_named x float4 [-1]\n shared_param_named y float\n}\n",
         "shared_params 'NAME', line 3: shared_param_named x float4 [-1] has a negative array size; it is left out",
         params(false, true)},
        {".program", "shared_params NAME\n{\n shared_param_named x matrix4x4 [4096]\n shared_param_named y float2\n}\n",
         "shared_params 'NAME', line 4: shared_param_named y float2 holds 2" + past, params(true, false)},
        {".program", "shared_params NAME\n{\n shared_param_named x float4 [16383] 1 2 3 4\n shared_param_named y float4\n}\n",
         "", params(true, true)},
    });
    // The bound is the script's: another script holds as many again.
    runCases("SharedParamsBeside", {
        {".program", "shared_params NAME { shared_param_named x int4 [16384] }", "", params(true, false)},
    });
}

// Returns null when the material, its first technique, its first pass or that pass's first unit is
// missing.
Ogre::TextureUnitState* firstTextureUnit(const std::string& material) {
    const Ogre::MaterialPtr made = Ogre::MaterialManager::getSingleton().getByName(material, Ogre::RGN_DEFAULT);
    if (!made || !made->getNumTechniques() || !made->getTechnique(0)->getNumPasses()) return nullptr;
    Ogre::Pass* pass = made->getTechnique(0)->getPass(0);
    return pass->getNumTextureUnitStates() ? pass->getTextureUnitState(0) : nullptr;
}

// 1024 frames are accepted, and their first name is built from the base name, "flame_0.png". A
// count that is left out leaves the unit with one empty frame named "". The list form with two
// names gives 2 frames.
TEST(ScriptLimits, AnimatedTexturesOfTooManyFramesAreLeftOut) {
    // A unit without a texture keeps one empty frame.
    const auto frames = [](std::size_t expected, const std::string& first) {
        return [=](const std::string& name) {
            const Ogre::TextureUnitState* unit = firstTextureUnit(name);
            return unit && unit->getNumFrames() == expected && unit->getTextureName() == first;
        };
    };
    const std::string material = "material NAME\n{\n technique\n {\n  pass\n  {\n   texture_unit\n   {\n    ";
    const std::string end = "\n   }\n  }\n }\n}\n";
    runCases("AnimatedTexture", {
        {".material", material + "anim_texture flame.png 100000000 1" + end,
         "material 'NAME', line 9: anim_texture flame.png 100000000 1 has 100000000 frames, past 1024; it is left out",
         frames(1, "")},
        {".material", material + "anim_texture flame.png -1 1" + end,
         "material 'NAME', line 9: anim_texture flame.png -1 1 has 4294967295 frames, past 1024; it is left out",
         frames(1, "")},
        {".material", material + "anim_texture flame.png 1024 1" + end, "", frames(1024, "flame_0.png")},
        {".material", material + "anim_texture a.png b.png 1" + end, "", frames(2, "a.png")},
    });
}

// OGRE writes as many numbers as a parameter's type gives, and sets those
// given by index through a map of indexes it has only for assembler
// programs: a glsl program takes its parameters by name.
TEST(ScriptLimits, ProgramParametersOgreCannotSetAreLeftOut) {
    ensureScriptLimitsEnvironment();
    // The fragment shader's only uniform is a vec4 tint, so its program holds 4 numbers. The
    // vertex shader has no uniforms.
    qvtest::writeAsset("limits.vert", "void main() { gl_Position = ftransform(); }\n");
    qvtest::writeAsset("limits.frag", "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n");
    compileScript("limits.program", "vertex_program LimitsVertex glsl\n{\n source limits.vert\n}\n"
                                    "fragment_program LimitsFragment glsl\n{\n source limits.frag\n}\n");
    const auto passParameters = [](const std::string& parameters) {
        return "material NAME\n{\n technique\n {\n  pass\n  {\n   vertex_program_ref LimitsVertex\n   {\n   }\n"
               "   fragment_program_ref LimitsFragment\n   {\n    " + parameters + "\n   }\n  }\n }\n}\n";
    };
    // Reads the fourth number of tint in the first pass's fragment parameters. It equals 4 only
    // when a "1 2 3 4" reached tint, so a case that is left out expects false.
    const auto tinted = [](bool expected) {
        return [=](const std::string& name) {
            const Ogre::MaterialPtr made = Ogre::MaterialManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT);
            if (!made) return false;
            const Ogre::GpuProgramParametersSharedPtr parameters =
                made->getTechnique(0)->getPass(0)->getFragmentProgramParameters();
            const float* tint = parameters->getFloatPointer(parameters->getConstantDefinition("tint").physicalIndex);
            return (tint[3] == 4) == expected;
        };
    };
    const std::string byName = " sets program 'LimitsFragment' by index, which takes its parameters by name "
                               "(param_named); it is left out";
    // In the second and sixth cases the bad line is left out, but the param_named after it in the
    // same block still sets tint.
    runCases("IndexedParameters", {
        {".material", passParameters("param_indexed 0 float4 1 2 3 4"),
         "material 'NAME', line 12: param_indexed 0 float4 1 2 3 4" + byName, tinted(false)},
        {".material", passParameters("param_indexed 0 int4 1 2 3 4\n    param_named tint float4 1 2 3 4"),
         "material 'NAME', line 12: param_indexed 0 int4 1 2 3 4" + byName, tinted(true)},
        {".material", passParameters("param_named tint float4 1 2 3 4"), "", tinted(true)},
        // OGRE writes every number the type gives, from the parameter on.
        {".material", passParameters("param_named tint float16 1 2 3 4"),
         "material 'NAME', line 12: param_named tint float16 1 2 3 4 gives 16 numbers from 'tint' on, past the 4 of "
         "program 'LimitsFragment'; it is left out",
         tinted(false)},
        {".material", passParameters("param_named tint float1000000000 1"),
         "material 'NAME', line 12: param_named tint float1000000000 1 gives 1000000000 numbers, not between 0 and "
         "65536; it is left out",
         tinted(false)},
        {".material", passParameters("param_named tint float-5 1\n    param_named tint float4 1 2 3 4"),
         "material 'NAME', line 12: param_named tint float-5 1 gives -5 numbers, not between 0 and 65536; it is left out",
         tinted(true)},
        // A program defined before the material in the same script is made by then.
        {".material", "fragment_program NAMEFragment glsl\n{\n source limits.frag\n}\nmaterial NAME\n{\n technique\n"
                      " {\n  pass\n  {\n   fragment_program_ref NAMEFragment\n   {\n    param_indexed 0 float4 1 2 3 4\n"
                      "   }\n  }\n }\n}\n",
         "material 'NAME', line 13: param_indexed 0 float4 1 2 3 4 sets program 'NAMEFragment' by index, which takes "
         "its parameters by name (param_named); it is left out",
         tinted(false)},
    });
    // Reads tint's fourth default number on the program itself. Cases whose parameter is left out
    // expect 0.
    const auto defaultTint = [](float expected) {
        return [=](const std::string& name) {
            const Ogre::GpuProgramPtr made = Ogre::GpuProgramManager::getSingleton().getByName(name);
            if (!made) return false;
            const Ogre::GpuProgramParametersSharedPtr parameters = made->getDefaultParameters();
            return parameters->getFloatPointer(parameters->getConstantDefinition("tint").physicalIndex)[3] == expected;
        };
    };
    const auto defaults = [](const std::string& parameters) {
        return "fragment_program NAME glsl\n{\n source limits.frag\n default_params\n {\n  " + parameters + "\n }\n}\n";
    };
    // In the last case two reports are expected in order: the check's report at the source line,
    // then OGRE's own error at the parameter line. Only the program's existence is checked.
    runCases("IndexedDefaults", {
        {".program", defaults("param_indexed 0 float4 1 2 3 4"),
         "fragment_program 'NAME', line 6: param_indexed 0 float4 1 2 3 4 sets program 'NAME' by index, which takes "
         "its parameters by name (param_named); it is left out",
         defaultTint(0)},
        // Default parameters are set as OGRE makes the program: they are
        // measured against a copy of it made before.
        {".program", defaults("param_named tint float16 1 2 3 4"),
         "fragment_program 'NAME', line 6: param_named tint float16 1 2 3 4 gives 16 numbers from 'tint' on, past the "
         "4 of program 'NAME'; it is left out",
         defaultTint(0)},
        {".program", defaults("param_named tint float4 1 2 3 4"), "", defaultTint(4)},
        // A program OGRE cannot read is said at its source and made as OGRE
        // makes it, compiling nothing; its parameters are not looked at, and
        // OGRE says it cannot set them.
        {".program", "fragment_program NAME glsl\n{\n source NAMEmissing.frag\n default_params\n {\n"
                     "  param_named tint float16 1 2 3 4\n }\n}\n",
         "line 3: the source NAMEmissing.frag is not in the game's data; OGRE compiles nothing of fragment_program "
         "'NAME' of NAME.program, and the techniques using it are passed over\nData error in NAME.program: line 6: "
         "invalid parameters: Named constants have not been initialised, perhaps a compile error",
         [](const std::string& name) { return bool(Ogre::GpuProgramManager::getSingleton().getByName(name)); }},
    });
}

// A program is laid out for the check of the parameters passes set on it
// once, however many scripts refer to it, until it changes: reloaded from
// another source, or removed and defined again, it is laid out anew, and
// the parameters are measured against what it holds now.
TEST(ScriptLimits, AProgramIsLaidOutOnceUntilItChanges) {
    ensureScriptLimitsEnvironment();
    // layout.frag holds one vec4 tint, that is 4 numbers. layout4.frag holds tint[4], that is 16
    // numbers, so the sixteen numbers below fit only the second.
    qvtest::writeAsset("layout.frag", "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n");
    qvtest::writeAsset("layout4.frag", "uniform vec4 tint[4];\nvoid main() { gl_FragColor = tint[0] + tint[3]; }\n");
    const std::string program = "fragment_program LayoutFragment glsl\n{\n source layout.frag\n}\n";
    compileScript("layout.program", program);
    const auto referring = [](const std::string& parameter) {
        return "material NAME\n{\n technique\n {\n  pass\n  {\n   fragment_program_ref LayoutFragment\n   {\n"
               "    param_named tint " + parameter + "\n   }\n  }\n }\n}\n";
    };
    const auto made = [](const std::string& name) {
        return bool(Ogre::MaterialManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT));
    };
    const std::string sixteen = "float16 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";
    const std::string pastOne = "material 'NAME', line 9: param_named tint " + sixteen +
                                " gives 16 numbers from 'tint' on, past the 4 of program 'LayoutFragment'; it is "
                                "left out";
    qv::loader::ReferredProgramLayouts& layouts = qv::loader::referredProgramLayouts();
    // The counter is shared by the whole test process and earlier tests may have added to it, so
    // every check here is relative to before.
    const std::size_t before = layouts.laidOut();
    runCases("LaidOutOnce", {{".material", referring("float4 1 2 3 4"), "", made},
                             {".material", referring(sixteen), pastOne, made},
                             {".material", referring("float4 1 2 3 4"), "", made}});
    EXPECT_EQ(layouts.laidOut(), before + 1) << "three scripts referring to one program";

    // Reloaded from a source whose tint is an array of four.
    Ogre::GpuProgramPtr fragment = Ogre::GpuProgramManager::getSingleton().getByName("LayoutFragment");
    ASSERT_TRUE(fragment);
    // Loaded before its source is changed, so that reload rebuilds it from layout4.frag.
    fragment->load();
    fragment->setSourceFile("layout4.frag");
    fragment->reload();
    // After the reload, sixteen numbers fit tint[4], so neither case reports anything. Both
    // together add one layout.
    runCases("LaidOutReloaded", {{".material", referring(sixteen), "", made},
                                 {".material", referring(sixteen), "", made}});
    EXPECT_EQ(layouts.laidOut(), before + 2) << "reloaded once";

    // Removed and defined again, from the first source.
    Ogre::HighLevelGpuProgramManager::getSingleton().remove(fragment);
    fragment.reset();
    compileScript("layout.program", program);
    // Defined again from layout.frag, tint holds 4 numbers once more, so sixteen goes past them
    // again.
    runCases("LaidOutAgain", {{".material", referring(sixteen), pastOne, made},
                              {".material", referring("float4 1 2 3 4"), "", made}});
    EXPECT_EQ(layouts.laidOut(), before + 3) << "removed and defined again once";
}

TEST(ScriptLimits, FontsWhoseTexturePassesTheBoundAreNotMade) {
    // Looks only in the default group and compares whether a font was made with what the case
    // expects.
    const auto made = [](bool expected) {
        return [=](const std::string& name) {
            return bool(Ogre::FontManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT)) == expected;
        };
    };
    const std::string font = "font NAME\n{\n type truetype\n source NAME.ttf\n";
    const std::string notMade = " texels, past 16777216 (4096 x 4096); the font is not made";
    // A code_points range counts both ends: 33-4294967295 gives 4294967295 - 33 + 1 = 4294967263
    // glyphs, and 19968-40959 gives 20992, which is made at size 16. The image font has the full
    // range of code points and is still made.
    runCases("FontTexture", {
        {".fontdef", font + " size 1000\n resolution 96\n}\n",
         "font 'NAME', line 1: its 95 glyphs at size 1000 and resolution 96 need about 170157930" + notMade,
         made(false)},
        {".fontdef", font + " size 16\n resolution 96\n code_points 33-4294967295\n}\n",
         "font 'NAME', line 1: its 4294967263 glyphs at size 16 and resolution 96 need about 2978321187598" + notMade,
         made(false)},
        {".fontdef", font + " size 32\n resolution 96\n}\n", "", made(true)},
        // As many glyphs as a large Chinese font, at a size for reading.
        {".fontdef", font + " size 16\n resolution 96\n code_points 19968-40959\n}\n", "", made(true)},
        {".fontdef", "font NAME\n{\n type image\n source NAME.png\n code_points 0-4294967295\n}\n", "", made(true)},
        {".fontdef", "NAME\n{\n type truetype\n source NAME.ttf\n size 1000\n resolution 96\n}\n",
         olderForm + "Data error in NAME.fontdef: font 'NAME', line 1: its 95 glyphs at size 1000 and resolution 96 "
                     "need about 170157930" + notMade,
         made(false)},
    });
}

}  // namespace
