// GL drivers report a uniform array trimmed to the elements the shader uses;
// OGRE's GL render system asserts that they agree with the size the source
// declares, at the first draw. Honest shaders that use part of an array draw,
// with the values they use set: each case is drawn in a process of its own
// (OGRE's assert ends the process) and read back from the window, with OGRE's
// shaders linked again, and with shaders compiled from the programs' sources
// as where OGRE's render system does not export its attach and detach.

#include "DecorsTestEnvironment.h"

#include "OgreChanges/GlslArraySizes.h"
#include "OgreChanges/GlslDeclaredArrays.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"

#include <Ogre.h>
#include <OgreRectangle2D.h>
#include <gtest/gtest.h>

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The two ways the shaders are had: OGRE's own, and compiled from their
// sources (a lookup that finds none of OGRE's symbols).
enum class ProbeShaders { Ogres, Compiled };
const ProbeShaders kProbeShaders[] = {ProbeShaders::Ogres, ProbeShaders::Compiled};

const char* nameOf(ProbeShaders shaders) { return shaders == ProbeShaders::Ogres ? "OGRE's shaders" : "compiled"; }

void* noSymbol(void*, const char*) { return nullptr; }

void installArraySizes(ProbeShaders shaders) {
    if (shaders == ProbeShaders::Ogres) {
        qv::ogre::installGlslArraySizes(qvtest::scene());
        return;
    }
    static qv::ogre::GlslArraySizes compiled(&noSymbol);
    qvtest::scene()->addRenderObjectListener(&compiled);
}

// The sources of the GL shaders there are.
std::vector<std::string> glShaderSources() {
    std::vector<std::string> sources;
    for (GLuint shader = 1; shader < 4096; ++shader) {
        if (!glIsShader(shader)) continue;
        GLint length = 0;
        glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
        std::string source(std::size_t(std::max(length, 1)), '\0');
        glGetShaderSource(shader, GLsizei(source.size()), nullptr, source.data());
        source.resize(std::strlen(source.c_str()));
        sources.push_back(source);
    }
    return sources;
}

// Whether the source each program keeps, which the probe compiles, is the
// one OGRE compiled (its preprocessing and includes applied), held by one
// shader: OGRE's, the probe's own being deleted.
bool sourcesAsOgreCompiledThem(const std::vector<std::string>& programs) {
    const std::vector<std::string> sources = glShaderSources();
    bool same = true;
    for (const std::string& name : programs) {
        const std::string& source = Ogre::HighLevelGpuProgramManager::getSingleton().getByName(name)->getSource();
        const auto held = std::count(sources.begin(), sources.end(), source);
        if (held != 1) std::fprintf(stderr, "%s: %d shaders hold its source\n", name.c_str(), int(held));
        same = same && held == 1;
    }
    return same;
}

void compileTrimmedScript(const std::string& fileName, const std::string& text) {
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(fileName, const_cast<char*>(text.data()), text.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
}

// The colour of the window's middle after drawing `material` over all of
// it, on black.
Ogre::ColourValue drawnColour(const std::string& material) {
    Ogre::SceneManager* scene = qvtest::scene();
    Ogre::RenderWindow* window =
        static_cast<Ogre::RenderWindow*>(Ogre::Root::getSingleton().getRenderTarget("Quivrance/Game"));
    Ogre::Camera* camera =
        scene->hasCamera("trimmedArrays") ? scene->getCamera("trimmedArrays") : scene->createCamera("trimmedArrays");
    window->removeAllViewports();
    Ogre::Viewport* viewport = window->addViewport(camera);
    viewport->setBackgroundColour(Ogre::ColourValue::Black);
    auto* quad = new Ogre::Rectangle2D(true);
    quad->setCorners(-1, 1, 1, -1);
    quad->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
    quad->setMaterial(Ogre::MaterialManager::getSingleton().getByName(material));
    scene->getRootSceneNode()->attachObject(quad);
    window->update();
    std::vector<Ogre::uint8> pixels(window->getWidth() * window->getHeight() * 4);
    Ogre::PixelBox box(window->getWidth(), window->getHeight(), 1, Ogre::PF_BYTE_RGBA, pixels.data());
    window->copyContentsToMemory(box, box);
    scene->getRootSceneNode()->detachObject(quad);
    delete quad;
    return box.getColourAt(window->getWidth() / 2, window->getHeight() / 2, 0);
}

struct TrimmedCase {
    const char* name;
    const char* vertexSource;
    const char* fragmentSource;
    const char* vertexParameters;
    const char* fragmentParameters;
    // Beside the fragment program: lines of its definition, the file
    // "<name>.glsl" it includes and the program "<name>Child" it attaches.
    const char* fragmentDefinition = "";
    const char* includedSource = nullptr;
    const char* attachedSource = nullptr;
};

// Each case draws green when the parameters the shaders use are set:
// `scale` spreads the quad over the window, `colours` gives its colour.
const TrimmedCase kTrimmedCases[] = {
    {"FirstElement", "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n",
     "#version 120\nuniform vec4 colours[8];\nvoid main() { gl_FragColor = colours[0]; }\n", "",
     "param_named colours float4 0 1 0 1"},
    {"LaterElementOfBothStages",
     "#version 120\nuniform vec4 scale[4];\nvoid main() { gl_Position = vec4(gl_Vertex.xy * scale[1].xy, 0.0, 1.0); }\n",
     "#version 120\nuniform vec4 colours[8];\nuniform float unused[3];\nvoid main() { gl_FragColor = colours[2]; }\n",
     "param_named scale float8 0 0 0 0 1 1 1 1", "param_named colours float12 1 0 0 1 1 0 0 1 0 1 0 1"},
    {"WholeArrayKept",
     "#version 120\nuniform vec4 scale[2];\nvoid main() { gl_Position = vec4(gl_Vertex.xy * scale[1].xy, 0.0, 1.0); }\n",
     "#version 120\nuniform vec4 colours[3];\nvoid main() { gl_FragColor = colours[0] + colours[1] + colours[2]; }\n",
     "param_named scale float8 0 0 0 0 1 1 1 1", "param_named colours float12 0 0.25 0 0.5 0 0.25 0 0.25 0 0.5 0 0.25"},
    {"DefinedIncludedAndAttached", "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n",
     "#version 120\n#include \"DefinedIncludedAndAttached.glsl\"\nvec4 chosen(vec4 colour);\n"
     "void main() { gl_FragColor = chosen(colours[PICK]); }\n",
     "", "param_named colours float8 1 0 0 1 0 1 0 1", "  preprocessor_defines PICK=1\n  attach DefinedIncludedAndAttachedChild\n",
     "uniform vec4 colours[8];\n", "#version 120\nvec4 chosen(vec4 colour) { return colour; }\n"},
};

std::string trimmedScript(const TrimmedCase& c) {
    const std::string name = c.name;
    const std::string child =
        c.attachedSource ? "fragment_program " + name + "Child glsl\n{\n source " + name + "Child.frag\n}\n" : "";
    return child + "vertex_program " + name + "Vp glsl\n{\n source " + name + ".vert\n}\n" + "fragment_program " +
           name + "Fp glsl\n{\n source " + name + ".frag\n" + c.fragmentDefinition + "}\n" + "material " + name +
           "\n{\n technique\n {\n  pass\n  {\n   lighting off\n   depth_check off\n   cull_hardware none\n"
           "   vertex_program_ref " + name + "Vp\n   {\n    " + c.vertexParameters + "\n   }\n" +
           "   fragment_program_ref " + name + "Fp\n   {\n    " + c.fragmentParameters + "\n   }\n  }\n }\n}\n";
}

void compileTrimmedCase(const TrimmedCase& c, ProbeShaders shaders) {
    qvtest::ensureDecorsEnvironment();
    qv::loader::installScriptCompilerReport();
    installArraySizes(shaders);
    const std::string name = c.name;
    qvtest::writeAsset(name + ".vert", c.vertexSource);
    qvtest::writeAsset(name + ".frag", c.fragmentSource);
    if (c.includedSource) qvtest::writeAsset(name + ".glsl", c.includedSource);
    if (c.attachedSource) qvtest::writeAsset(name + "Child.frag", c.attachedSource);
    compileTrimmedScript(name + ".material", trimmedScript(c));
}

// The case drawn green, twice the same, from the sources OGRE compiled.
bool drawnGreen(const TrimmedCase& c, ProbeShaders shaders) {
    compileTrimmedCase(c, shaders);
    const std::string name = c.name;
    const Ogre::ColourValue colour = drawnColour(name);
    const bool green = colour.r < 0.1f && colour.g > 0.9f && colour.b < 0.1f;
    std::vector<std::string> programs = {name + "Vp", name + "Fp"};
    if (c.attachedSource) programs.push_back(name + "Child");
    return green && drawnColour(name) == colour && sourcesAsOgreCompiledThem(programs);
}

TEST(GlslTrimmedArrays, ShadersUsingPartOfAnArrayDrawWithTheValuesTheyUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ProbeShaders shaders : kProbeShaders)
        for (const TrimmedCase& c : kTrimmedCases)
            EXPECT_EXIT(std::_Exit(drawnGreen(c, shaders) ? 0 : 2), ::testing::ExitedWithCode(0), "")
                << c.name << ", " << nameOf(shaders);
}

// Arrays whose size OGRE's parser reads smaller than the source declares
// (it reads the text between the brackets as a plain number): each draws
// with the value set on its last element.
// The parameter setting an array of `size` colours black but its last, green.
std::string lastColourGreen(int size) {
    std::string parameter = "param_named colours float" + std::to_string(size * 4);
    for (int value = 0; value < (size - 1) * 4; ++value) parameter += " 0";
    return parameter + " 0 1 0 1";
}

std::string fragmentUsing(const std::string& declaration, int last) {
    return "#version 120\n" + declaration + "\nvoid main() { gl_FragColor = colours[" + std::to_string(last) + "]; }\n";
}

struct DeclaredCase {
    const char* name;
    std::string fragmentSource;
    std::string parameters;
    const char* definition = "";
    std::string vertexSource = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
    std::string vertexParameters = "";
};

// The quad spread over the window by the last of eight positions.
const char* const kLastLightSpreads =
    "#version 120\nconst int MAX_LIGHTS = 8;\nuniform vec4 lightPos[MAX_LIGHTS];\n"
    "void main() { gl_Position = vec4(gl_Vertex.xy * lightPos[MAX_LIGHTS - 1].xy, 0.0, 1.0); }\n";

const DeclaredCase kDeclaredCases[] = {
    {"ConstantSize", fragmentUsing("const int N = 8;\nuniform vec4 colours[N];", 7), lastColourGreen(8)},
    {"ProductSize", fragmentUsing("uniform vec4 colours[2*4];", 7), lastColourGreen(8)},
    {"MacroSumSize", fragmentUsing("#define N 4\nuniform vec4 colours[N+1];", 4), lastColourGreen(5)},
    {"SpacedSize", fragmentUsing("uniform vec4 colours[ 8 ];", 7), lastColourGreen(8)},
    {"TabBeforeBracket", fragmentUsing("uniform vec4 colours\t[8];", 7), lastColourGreen(8)},
    {"DefinedProductSize", fragmentUsing("uniform vec4 colours[COUNT];", 7), lastColourGreen(8),
     "  preprocessor_defines COUNT=2*4\n"},
    {"VertexConstantSize", fragmentUsing("uniform vec4 colours[1];", 0), lastColourGreen(1), "", kLastLightSpreads,
     "param_named lightPos float32 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 1 1 1"},
};

// The driver is asked (a shader compiled and linked) only for arrays whose
// size OGRE may read other than GLSL does; a plain number right after the
// name is read alike by both.
TEST(GlslTrimmedArrays, OnlySizesOgreMayMisreadAreAskedOfTheDriver) {
    const struct {
        const char* declaration;
        bool readAsWritten;
    } cases[] = {
        {"uniform vec4 a[8];", true},     {"uniform float a[16], b[4];", true}, {"uniform vec4 a[ 8 ];", false},
        {"uniform vec4 a\t[8];", false}, {"uniform vec4 a [8];", false},        {"uniform vec4 a[N];", false},
        {"uniform vec4 a[2*4];", false},  {"uniform vec4 a[010];", false},       {"uniform vec4 a[0x8];", false},
        {"uniform vec4 a[8u];", false},
    };
    for (const auto& c : cases) {
        const std::vector<qv::ogre::DeclaredGlslArray> arrays = qv::ogre::declaredGlslArrays(c.declaration);
        ASSERT_FALSE(arrays.empty()) << c.declaration;
        for (const auto& array : arrays) EXPECT_EQ(array.sizeReadAsWritten, c.readAsWritten) << c.declaration;
    }
}

TEST(GlslTrimmedArrays, ArraysSizedByExpressionsDrawWithTheirLastElementSet) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ProbeShaders shaders : kProbeShaders)
        for (const DeclaredCase& d : kDeclaredCases) {
            const TrimmedCase c{d.name, d.vertexSource.c_str(), d.fragmentSource.c_str(), d.vertexParameters.c_str(),
                                d.parameters.c_str(), d.definition};
            EXPECT_EXIT(std::_Exit(drawnGreen(c, shaders) ? 0 : 2), ::testing::ExitedWithCode(0), "")
                << d.name << ", " << nameOf(shaders);
        }
}

bool nearColour(const Ogre::ColourValue& colour, float r, float g, float b) {
    return std::abs(colour.r - r) < 0.1f && std::abs(colour.g - g) < 0.1f && std::abs(colour.b - b) < 0.1f;
}

// The material drawn (its arrays laid out at that draw), then drawn again
// with the last of its pass's eight colours set green: whether it is green.
bool drawnGreenOnceTheLastOfEightColoursIsSet(const std::string& material) {
    drawnColour(material);
    std::vector<float> colours(8 * 4, 0.0f);
    colours[7 * 4 + 1] = colours[7 * 4 + 3] = 1.0f;
    const Ogre::Pass* pass = Ogre::MaterialManager::getSingleton().getByName(material)->getTechnique(0)->getPass(0);
    pass->getFragmentProgramParameters()->setNamedConstant("colours", colours.data(), 8);
    return nearColour(drawnColour(material), 0, 1, 0);
}

// Such a program reloaded (as a package's group is unloaded and loaded
// again), OGRE reading its arrays too small once more as it lays out the
// passes' parameters anew: it draws, and its arrays are whole again, a
// value set on the last element reaching the shader.
bool drawnAfterAReloadWithItsLastElementSet(ProbeShaders shaders) {
    const DeclaredCase& d = kDeclaredCases[0];
    const TrimmedCase c{"ReloadedConstantSize", "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n",
                        d.fragmentSource.c_str(), "", d.parameters.c_str()};
    if (!drawnGreen(c, shaders)) return false;
    Ogre::GpuProgramManager::getSingleton().getByName("ReloadedConstantSizeFp")->reload();
    return drawnGreenOnceTheLastOfEightColoursIsSet(c.name);
}

TEST(GlslTrimmedArrays, ArraysSizedByExpressionsDrawAfterTheirProgramIsReloaded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ProbeShaders shaders : kProbeShaders)
        EXPECT_EXIT(std::_Exit(drawnAfterAReloadWithItsLastElementSet(shaders) ? 0 : 2), ::testing::ExitedWithCode(0),
                    "")
            << nameOf(shaders);
}

// An array sized by a constant in a program that another attaches, which
// the source of neither gives whole: laid out at the first draw as the
// driver keeps it, a value then set on its last element reaches the shader.
bool drawnWithAnAttachedArraySet(ProbeShaders shaders) {
    const TrimmedCase c{"AttachedConstantSize", "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n",
                        "#version 120\nvec4 chosen();\nvoid main() { gl_FragColor = chosen(); }\n", "", "",
                        "  attach AttachedConstantSizeChild\n", nullptr,
                        "#version 120\nconst int N = 8;\nuniform vec4 colours[N];\nvec4 chosen() { return colours[7]; }\n"};
    compileTrimmedCase(c, shaders);
    return drawnGreenOnceTheLastOfEightColoursIsSet(c.name);
}

TEST(GlslTrimmedArrays, AnArrayOfAnAttachedProgramIsLaidOutAsTheDriverKeepsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ProbeShaders shaders : kProbeShaders)
        EXPECT_EXIT(std::_Exit(drawnWithAnAttachedArraySet(shaders) ? 0 : 2), ::testing::ExitedWithCode(0), "")
            << nameOf(shaders);
}


// One vertex program in two passes, where the driver keeps three elements
// of its array beside one fragment program and one element beside another:
// drawn with the first again, the values of its three elements are set.
void compileSharedVertexProgramMaterials(ProbeShaders shaders) {
    qvtest::ensureDecorsEnvironment();
    qv::loader::installScriptCompilerReport();
    installArraySizes(shaders);
    qvtest::writeAsset("shared.vert", "#version 120\nuniform vec4 colours[8];\nvoid main() { gl_Position = "
                                      "vec4(gl_Vertex.xy * colours[0].xy, 0.0, 1.0); }\n");
    qvtest::writeAsset("third.frag",
                       "#version 120\nuniform vec4 colours[8];\nvoid main() { gl_FragColor = colours[2]; }\n");
    qvtest::writeAsset("green.frag", "#version 120\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    const std::string pass = "   lighting off\n   depth_check off\n   cull_hardware none\n";
    compileTrimmedScript(
        "shared.material",
        "vertex_program SharedVp glsl\n{\n source shared.vert\n}\n"
        "fragment_program ThirdFp glsl\n{\n source third.frag\n}\n"
        "fragment_program GreenFp glsl\n{\n source green.frag\n}\n"
        "material Third\n{\n technique\n {\n  pass\n  {\n" + pass +
            "   vertex_program_ref SharedVp\n   {\n    param_named colours float12 1 1 1 1 0 0 0 0 0 1 0 1\n   }\n"
            "   fragment_program_ref ThirdFp\n   {\n   }\n  }\n }\n}\n"
            "material Green\n{\n technique\n {\n  pass\n  {\n" + pass +
            "   vertex_program_ref SharedVp\n   {\n    param_named colours float4 1 1 1 1\n   }\n"
            "   fragment_program_ref GreenFp\n   {\n   }\n  }\n }\n}\n");
}

bool drawnWithASharedVertexProgram(ProbeShaders shaders) {
    compileSharedVertexProgramMaterials(shaders);
    const Ogre::ColourValue first = drawnColour("Third");
    const Ogre::ColourValue beside = drawnColour("Green");
    const float red[12] = {1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1};
    Ogre::MaterialManager::getSingleton()
        .getByName("Third")
        ->getTechnique(0)
        ->getPass(0)
        ->getVertexProgramParameters()
        ->setNamedConstant("colours", red, 3);
    const Ogre::ColourValue again = drawnColour("Third");
    // Said when it fails: the death test shows what the child wrote.
    std::fprintf(stderr, "Third drawn (%g %g %g), Green (%g %g %g), Third set red (%g %g %g)\n", first.r, first.g,
                 first.b, beside.r, beside.g, beside.b, again.r, again.g, again.b);
    return nearColour(first, 0, 1, 0) && nearColour(beside, 0, 1, 0) && nearColour(again, 1, 0, 0);
}

TEST(GlslTrimmedArrays, AProgramLinkedWhereTheDriverKeepsMoreGetsAllItsValues) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ProbeShaders shaders : kProbeShaders)
        EXPECT_EXIT(std::_Exit(drawnWithASharedVertexProgram(shaders) ? 0 : 2), ::testing::ExitedWithCode(0), "")
            << nameOf(shaders);
}

// The shared vertex program drawn only beside the fragment program where
// the driver keeps one element, then reloaded (as a package's group is
// unloaded and loaded again): the passes' values are carried into its new
// parameters whole, so the pass that uses the third element draws with it.
bool drawnAfterAReload(ProbeShaders shaders) {
    compileSharedVertexProgramMaterials(shaders);
    const Ogre::ColourValue beside = drawnColour("Green");
    Ogre::GpuProgramManager::getSingleton().getByName("SharedVp")->reload();
    const Ogre::ColourValue third = drawnColour("Third");
    std::fprintf(stderr, "Green drawn (%g %g %g), Third after the reload (%g %g %g)\n", beside.r, beside.g, beside.b,
                 third.r, third.g, third.b);
    return nearColour(beside, 0, 1, 0) && nearColour(third, 0, 1, 0);
}

TEST(GlslTrimmedArrays, AReloadedProgramKeepsTheValuesOfItsWholeArrays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ProbeShaders shaders : kProbeShaders)
        EXPECT_EXIT(std::_Exit(drawnAfterAReload(shaders) ? 0 : 2), ::testing::ExitedWithCode(0), "")
            << nameOf(shaders);
}

}  // namespace
