// GL drivers report a uniform array trimmed to the elements the shader uses;
// OGRE's GL render system asserts that they agree with the size the source
// declares, at the first draw. Honest shaders that use part of an array draw,
// with the values they use set: each case is drawn in a process of its own
// (OGRE's assert ends the process) and read back from the window.

#include "DecorsTestEnvironment.h"

#include "OgreChanges/GlslArraySizes.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"

#include <Ogre.h>
#include <OgreRectangle2D.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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
};

std::string trimmedScript(const TrimmedCase& c) {
    const std::string name = c.name;
    return "vertex_program " + name + "Vp glsl\n{\n source " + name + ".vert\n}\n" + "fragment_program " + name +
           "Fp glsl\n{\n source " + name + ".frag\n}\n" + "material " + name +
           "\n{\n technique\n {\n  pass\n  {\n   lighting off\n   depth_check off\n   cull_hardware none\n"
           "   vertex_program_ref " + name + "Vp\n   {\n    " + c.vertexParameters + "\n   }\n" +
           "   fragment_program_ref " + name + "Fp\n   {\n    " + c.fragmentParameters + "\n   }\n  }\n }\n}\n";
}

TEST(GlslTrimmedArrays, ShadersUsingPartOfAnArrayDrawWithTheValuesTheyUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const TrimmedCase& c : kTrimmedCases) {
        EXPECT_EXIT(
            {
                qvtest::ensureDecorsEnvironment();
                qv::loader::installScriptCompilerReport();
                qv::ogre::installGlslArraySizes(qvtest::scene());
                qvtest::writeAsset(std::string(c.name) + ".vert", c.vertexSource);
                qvtest::writeAsset(std::string(c.name) + ".frag", c.fragmentSource);
                compileTrimmedScript(std::string(c.name) + ".material", trimmedScript(c));
                const Ogre::ColourValue colour = drawnColour(c.name);
                // Green, and drawn again the same.
                const bool green = colour.r < 0.1f && colour.g > 0.9f && colour.b < 0.1f;
                std::_Exit(green && drawnColour(c.name) == colour ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

bool nearColour(const Ogre::ColourValue& colour, float r, float g, float b) {
    return std::abs(colour.r - r) < 0.1f && std::abs(colour.g - g) < 0.1f && std::abs(colour.b - b) < 0.1f;
}

// One vertex program in two passes, where the driver keeps three elements
// of its array beside one fragment program and one element beside another:
// drawn with the first again, the values of its three elements are set.
void compileSharedVertexProgramMaterials() {
    qvtest::ensureDecorsEnvironment();
    qv::loader::installScriptCompilerReport();
    qv::ogre::installGlslArraySizes(qvtest::scene());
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

bool drawnWithASharedVertexProgram() {
    compileSharedVertexProgramMaterials();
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
    EXPECT_EXIT(std::_Exit(drawnWithASharedVertexProgram() ? 0 : 2), ::testing::ExitedWithCode(0), "");
}

// The shared vertex program drawn only beside the fragment program where
// the driver keeps one element, then reloaded (as a package's group is
// unloaded and loaded again): the passes' values are carried into its new
// parameters whole, so the pass that uses the third element draws with it.
bool drawnAfterAReload() {
    compileSharedVertexProgramMaterials();
    const Ogre::ColourValue beside = drawnColour("Green");
    Ogre::GpuProgramManager::getSingleton().getByName("SharedVp")->reload();
    const Ogre::ColourValue third = drawnColour("Third");
    std::fprintf(stderr, "Green drawn (%g %g %g), Third after the reload (%g %g %g)\n", beside.r, beside.g, beside.b,
                 third.r, third.g, third.b);
    return nearColour(beside, 0, 1, 0) && nearColour(third, 0, 1, 0);
}

TEST(GlslTrimmedArrays, AReloadedProgramKeepsTheValuesOfItsWholeArrays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(drawnAfterAReload() ? 0 : 2), ::testing::ExitedWithCode(0), "");
}

}  // namespace
