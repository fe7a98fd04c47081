// A name defined twice, of any kind OGRE keeps by name, is one data error
// naming both places; the first definition is kept and the resource set-up
// goes on. A throw out of OGRE's building of an object is a data error of
// that object, and the objects after it are built. The scripts are set up
// as the game sets them up, with its loading listener, which answers a
// collision in OGRE's managers with "keep the first".

#include "DecorsTestEnvironment.h"
#include "ScriptGroups.h"

#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "Quivrance/Resource/LoadingListeners.h"

#include <Ogre.h>
#include <OgreCompositionTechnique.h>
#include <OgreCompositor.h>
#include <OgreCompositorManager.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <Overlay/OgreFont.h>
#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

class DefinedTwice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qvtest::ensureDecorsEnvironment();
        qv::ogre::installSearchOrder();
        qv::loader::installScriptCompilerReport();
        // Fonts and overlays are OGRE's overlay system's.
        if (!Ogre::FontManager::getSingletonPtr()) new Ogre::OverlaySystem();
        auto* installed = dynamic_cast<qv::ogre::SearchOrderListener*>(
            Ogre::ResourceGroupManager::getSingleton().getLoadingListener());
        previousListener = installed ? installed->innerListener() : nullptr;
        static qv::resource::QvSmoothLoader gamesListener;
        qv::ogre::installLoadingListener(&gamesListener);
    }
    static void TearDownTestSuite() { qv::ogre::installLoadingListener(previousListener); }

    static Ogre::ResourceLoadingListener* previousListener;
};
Ogre::ResourceLoadingListener* DefinedTwice::previousListener = nullptr;

// A location holding one script.
qvtest::ScriptLocation holding(const std::string& file, const std::string& text) { return {{{file, text}}}; }

// A location holding the programs' sources the scripts name.
qvtest::ScriptLocation programSources() {
    const std::string glsl = "void main() { gl_Position = vec4(0.0); }\n";
    const std::string asmText = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    return {{{"first.glsl", glsl}, {"second.glsl", glsl}, {"first.asm", asmText}, {"second.asm", asmText}}};
}

Ogre::OverlayManager& overlays() { return Ogre::OverlayManager::getSingleton(); }

struct Case {
    std::string group;
    std::vector<qvtest::ScriptLocation> locations;
    std::string said;  // the one data error (OGRE's archive of folders names a script by its file name)
    std::function<bool(const std::string&)> firstKept;  // given the group
};

TEST_F(DefinedTwice, TheSecondOfEachKindIsOneLineNamingBothPlacesAndTheFirstIsKept) {
    const std::vector<Case> cases = {
        {"DT1", {holding("a.material", "material DT1/Mat\n{\n    technique\n    {\n        pass First\n        {\n        }\n    }\n}\n"),
                 holding("b.material", "material DT1/Mat\n{\n    technique\n    {\n        pass Second\n        {\n        }\n    }\n}\n")},
         "Data error in b.material: line 1: material 'DT1/Mat' is defined twice, first in a.material at "
         "line 1; the first is kept, this one is not made\n",
         [](const std::string& group) {
             Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("DT1/Mat", group);
             return material && material->getTechnique(0)->getPass(0)->getName() == "First";
         }},
        {"DT2", {holding("p.program", "vertex_program DT2/VP glsl\n{\n    source first.glsl\n}\n"
                                 "fragment_program DT2/VP glsl\n{\n    source second.glsl\n}\n"), programSources()},
         "Data error in p.program: line 5: fragment_program 'DT2/VP' is defined twice, first in "
         "p.program at line 1; the first is kept, this one is not made\n",
         [](const std::string& group) {
             auto program = Ogre::HighLevelGpuProgramManager::getSingleton().getByName("DT2/VP", group);
             return program && program->getSourceFile() == "first.glsl";
         }},
        // An assembler program twice made OGRE's translator use a null program.
        {"DT3", {holding("a.program", "vertex_program DT3/Asm asm\n{\n    source first.asm\n    syntax arbvp1\n}\n"
                                 "vertex_program DT3/Glsl glsl\n{\n    source first.glsl\n}\n"),
                 holding("b.program", "vertex_program DT3/Asm asm\n{\n    source second.asm\n    syntax arbvp1\n}\n"
                                 "vertex_program DT3/Glsl asm\n{\n    source second.asm\n    syntax arbvp1\n}\n"), programSources()},
         "Data error in b.program: line 1: vertex_program 'DT3/Asm' is defined twice, first in "
         "a.program at line 1; the first is kept, this one is not made\n",
         [](const std::string& group) {
             auto program = Ogre::GpuProgramManager::getSingleton().getByName("DT3/Asm", group, false);
             // An assembler and a high-level program share no names in OGRE.
             return program && program->getSourceFile() == "first.asm" &&
                    Ogre::GpuProgramManager::getSingleton().getByName("DT3/Glsl", group, false);
         }},
        {"DT4", {holding("s.program", "shared_params DT4/Shared\n{\n    shared_param_named first float4\n}\n"
                                 "shared_params DT4/Shared\n{\n    shared_param_named second float4\n}\n")},
         "Data error in s.program: line 5: shared_params 'DT4/Shared' is defined twice, first in "
         "s.program at line 1; the first is kept, this one is not made\n",
         [](const std::string&) {
             auto shared = Ogre::GpuProgramManager::getSingleton().getSharedParameters("DT4/Shared");
             return shared && shared->getConstantDefinitions().map.count("first") &&
                    !shared->getConstantDefinitions().map.count("second");
         }},
        {"DT5", {holding("a.compositor", "compositor DT5/Blur\n{\n    technique\n    {\n        texture first target_width "
                                    "target_height PF_R8G8B8\n        target_output\n        {\n        }\n    }\n}\n"),
                 holding("b.compositor", "compositor DT5/Blur\n{\n    technique\n    {\n        texture second target_width "
                                    "target_height PF_R8G8B8\n        target_output\n        {\n        }\n    }\n}\n")},
         "Data error in b.compositor: line 1: compositor 'DT5/Blur' is defined twice, first in "
         "a.compositor at line 1; the first is kept, this one is not made\n",
         [](const std::string& group) {
             auto compositor = Ogre::CompositorManager::getSingleton().getByName("DT5/Blur", group);
             return compositor && compositor->getTechnique(0)->getTextureDefinition("first");
         }},
        // A texture of a compositor's technique given twice threw.
        {"DT6", {holding("t.compositor", "compositor DT6/Glow\n{\n    technique\n    {\n        texture rt0 target_width "
                                    "target_height PF_R8G8B8\n        texture rt0 target_width target_height PF_A8R8G8B8\n"
                                    "        target_output\n        {\n        }\n    }\n}\n")},
         "Data error in t.compositor: line 6: texture 'rt0' is defined twice, first in t.compositor at line "
         "5; the first is kept, this one is not made\n",
         [](const std::string& group) {
             auto compositor = Ogre::CompositorManager::getSingleton().getByName("DT6/Glow", group);
             const auto* texture = compositor ? compositor->getTechnique(0)->getTextureDefinition("rt0") : nullptr;
             return texture && texture->formatList.at(0) == Ogre::PF_R8G8B8 &&
                    compositor->getTechnique(0)->getTextureDefinitions().size() == 1;
         }},
        {"DT7", {holding("a.particle", "particle_system DT7/Sparks\n{\n    quota 11\n}\n"),
                 holding("b.particle", "particle_system DT7/Sparks\n{\n    quota 22\n}\n")},
         "Data error in b.particle: line 1: particle_system 'DT7/Sparks' is defined twice, first in "
         "a.particle at line 1; the first is kept, this one is not made\n",
         [](const std::string&) {
             auto* sparks = Ogre::ParticleSystemManager::getSingleton().getTemplate("DT7/Sparks");
             return sparks && sparks->getParticleQuota() == 11;
         }},
        {"DT8", {holding("h.overlay", "overlay DT8/Hud\n{\n    zorder 10\n}\noverlay DT8/Hud\n{\n    zorder 20\n}\n")},
         "Data error in h.overlay: line 5: overlay 'DT8/Hud' is defined twice, first in h.overlay at line "
         "1; the first is kept, this one is not made\n",
         [](const std::string&) {
             auto* hud = overlays().getByName("DT8/Hud");
             return hud && hud->getZOrder() == 10;
         }},
        // Element names are shared by all overlays: the second overlay is
        // made without the element, with the elements after it.
        {"DT9", {holding("a.overlay", "overlay DT9/A\n{\n    container Panel(DT9/Title)\n    {\n        width 0.5\n    }\n}\n"),
                 holding("b.overlay", "overlay DT9/B\n{\n    container Panel(DT9/Title)\n    {\n        width 0.25\n    }\n"
                                 "    overlay_element DT9/After Panel\n    {\n    }\n}\n")},
         "Data error in b.overlay: line 3: overlay element 'DT9/Title' is defined twice, first in "
         "a.overlay at line 3; the first is kept, this one is not made\n",
         [](const std::string&) {
             auto* b = overlays().getByName("DT9/B");
             return b && b->getChild("DT9/After") && overlays().hasOverlayElement("DT9/After") &&
                    overlays().getOverlayElement("DT9/Title")->getWidth() == 0.5f;
         }},
        {"DT10", {holding("t.overlay", "template container Panel(DT10/Frame)\n{\n    width 0.5\n}\n"
                                  "template container Panel(DT10/Frame)\n{\n    width 0.25\n}\n")},
         "Data error in t.overlay: line 5: overlay element template 'DT10/Frame' is defined twice, first in "
         "t.overlay at line 1; the first is kept, this one is not made\n",
         [](const std::string&) {
             return overlays().getOverlayElement("DT10/Frame", true)->getWidth() == 0.5f;
         }},
        // A font twice made OGRE's translator use a null font.
        {"DT11", {holding("a.fontdef", "font DT11/Font\n{\n    type image\n    source first.png\n}\n"),
                  holding("b.fontdef", "font DT11/Font\n{\n    type image\n    source second.png\n}\n")},
         "Data error in b.fontdef: line 1: font 'DT11/Font' is defined twice, first in a.fontdef at line "
         "1; the first is kept, this one is not made\n",
         [](const std::string& group) {
             auto font = Ogre::FontManager::getSingleton().getByName("DT11/Font", group);
             return font && font->getSource() == "first.png";
         }},
        // OGRE makes a program in the first language listed that it can,
        // else the last: "hlsl asm" is an assembler program here, whose
        // second definition made OGRE's translator use a null program.
        {"DT13", {holding("a.program", "vertex_program DT13/Asm asm\n{\n    source first.asm\n    syntax arbvp1\n}\n"),
                  holding("b.program", "vertex_program DT13/Asm hlsl asm\n{\n    source second.asm\n    syntax arbvp1\n}\n"), programSources()},
         "Data error in b.program: line 1: vertex_program 'DT13/Asm' is defined twice, first in "
         "a.program at line 1; the first is kept, this one is not made\n",
         [](const std::string& group) {
             auto program = Ogre::GpuProgramManager::getSingleton().getByName("DT13/Asm", group, false);
             return program && program->getSourceFile() == "first.asm";
         }},
        // "overlay_element Type(Name)" without a type after it is the older naming.
        {"DT14", {holding("first14.overlay", "overlay DT14/A\n{\n    overlay_element Panel(DT14/Title)\n    {\n        width 0.5\n    }\n}\n"),
                  holding("second14.overlay", "overlay DT14/B\n{\n    overlay_element Panel(DT14/Title)\n    {\n    }\n"
                                  "    overlay_element DT14/After Panel\n    {\n    }\n}\n")},
         "Data error in second14.overlay: line 3: overlay element 'DT14/Title' is defined twice, first in "
         "first14.overlay at line 3; the first is kept, this one is not made\n",
         [](const std::string&) {
             auto* b = overlays().getByName("DT14/B");
             return b && b->getChild("DT14/After") && overlays().getOverlayElement("DT14/Title")->getWidth() == 0.5f;
         }},
        {"DT12", {holding("s.material", "sampler DT12/Clamp\n{\n    tex_address_mode clamp\n}\n"
                                   "sampler DT12/Clamp\n{\n    tex_address_mode wrap\n}\n")},
         "Data error in s.material: line 5: sampler 'DT12/Clamp' is defined twice, first in s.material at "
         "line 1; the first is kept, this one is not made\n",
         [](const std::string&) {
             auto sampler = Ogre::TextureManager::getSingleton().getSampler("DT12/Clamp");
             return sampler && sampler->getAddressingMode().u == Ogre::TAM_CLAMP;
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.group);
        qvtest::ScriptGroupRun run;
        ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup(each.group, each.locations));
        EXPECT_EQ(qvtest::withBareScriptNames(run.errors, each.group), each.said);
        EXPECT_TRUE(each.firstKept(each.group));
    }
}

// Fonts and overlays of the older form are named by their class ("Hud { }"
// in a .overlay, which OGRE's compiler says is an unexpected token and
// builds all the same): the same rule holds for them and the elements their
// overlays hold.
TEST_F(DefinedTwice, FontsAndOverlaysOfTheOlderFormAreNamedByTheirClass) {
    const std::string group = "DT/Older";
    qvtest::ScriptGroupRun run;
    ASSERT_NO_THROW(
        run = qvtest::initialiseScriptGroup(
            group, {{{{"older-a.fontdef", "DTOlderFont\n{\n    type image\n    source first.png\n}\n"},
                      {"older-a.overlay", "DTOlderHud\n{\n    zorder 10\n    container Panel(DTOlder/Title)\n    {\n    }\n}\n"}}},
                    {{{"older-b.fontdef", "DTOlderFont\n{\n    type image\n    source second.png\n}\n"},
                      {"older-b.overlay", "DTOlderMenu\n{\n    container Panel(DTOlder/Title)\n    {\n    }\n"
                                    "    container Panel(DTOlder/After)\n    {\n    }\n}\n"
                                    "DTOlderHud\n{\n    zorder 20\n}\n"}}}}));
    const std::string errors = qvtest::withBareScriptNames(run.errors, group);
    for (const std::string said :
         {"Data error in older-b.fontdef: line 1: font 'DTOlderFont' is defined twice, first in older-a.fontdef at "
          "line 1; the "
          "first is kept, this one is not made\n",
          "Data error in older-b.overlay: line 3: overlay element 'DTOlder/Title' is defined twice, first in "
          "older-a.overlay at "
          "line 4; the first is kept, this one is not made\n",
          "Data error in older-b.overlay: line 10: overlay 'DTOlderHud' is defined twice, first in older-a.overlay at "
          "line 1; the "
          "first is kept, this one is not made\n"})
        EXPECT_NE(errors.find(said), std::string::npos) << said << errors;
    auto font = Ogre::FontManager::getSingleton().getByName("DTOlderFont", group);
    EXPECT_TRUE(font && font->getSource() == "first.png");
    Ogre::Overlay* menu = overlays().getByName("DTOlderMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->getChild("DTOlder/After"), nullptr);
    EXPECT_EQ(overlays().getByName("DTOlderHud")->getZOrder(), 10);
}

// Each group's names are its own unless it is one of the global pool;
// honest scripts defining other names, and the same name in two groups of
// their own, say nothing.
TEST_F(DefinedTwice, GroupsOfTheirOwnShareNoNames) {
    const std::vector<qvtest::ScriptLocation> scripts = {
        {{{"own.material", "material DT/Own\n{\n}\nmaterial DT/Other\n{\n}\n"},
          {"own.compositor", "compositor DT/Own\n{\n    technique\n    {\n        texture a target_width target_height "
                             "PF_R8G8B8\n        texture b target_width target_height PF_R8G8B8\n"
                             "        target_output\n        {\n        }\n    }\n}\n"}}}};
    for (const std::string group : {"DT/First", "DT/Second"}) {
        qvtest::ScriptGroupRun run;
        ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup(group, scripts));
        EXPECT_EQ(run.errors, "") << group;
        EXPECT_TRUE(qvtest::materialMade("DT/Own", group));
    }
}

// An object the bound on what scripts copy leaves out is not made, so its
// name is free: one defined after it, in another script, is made unsaid.
TEST_F(DefinedTwice, AnObjectLeftOutForWhatItCopiesTakesNoName) {
    // Each level holds two copies of the one before: past the bound at about the twentieth.
    std::string doubling = "abstract pass DT/Cut/L0\n{\n    ambient 1 1 1 1\n}\n";
    for (int level = 1; level < 24; ++level) {
        const std::string below = "DT/Cut/L" + std::to_string(level - 1);
        doubling += "abstract pass DT/Cut/L" + std::to_string(level) + "\n{\n    pass a : " + below +
                    "\n    {\n    }\n    pass b : " + below + "\n    {\n    }\n}\n";
    }
    const std::string group = "DT/Cut";
    qvtest::ScriptGroupRun run;
    ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup(
                        group, {holding("cut.material", doubling + "material DT/Cut/Name\n{\n}\n"),
                                holding("kept.material", "material DT/Cut/Name\n{\n    technique\n    {\n    }\n}\n")}));
    EXPECT_NE(run.errors.find("the objects from here on are not built"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("defined twice"), std::string::npos) << run.errors;
    const Ogre::MaterialPtr kept = Ogre::MaterialManager::getSingleton().getByName("DT/Cut/Name", group);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->getNumTechniques(), 1u);
}

// One font file reached through two locations that overlap (a recursive
// folder and a folder inside it): the set-up goes on with the font,
// whether it is read once or said to be defined twice.
TEST_F(DefinedTwice, AFontReachedThroughOverlappingLocationsIsMade) {
    const std::string group = "DT/Overlapping";
    const std::string root = qvtest::scriptGroupFolder(group);
    std::filesystem::create_directories(root + "/fonts");
    std::ofstream(root + "/fonts/hud.fontdef") << "font DT/Overlapping\n{\n    type image\n    source hud.png\n}\n";
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup(group);
    groups.addResourceLocation(root, "FileSystem", group, true);
    groups.addResourceLocation(root + "/fonts", "FileSystem", group);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(groups.initialiseResourceGroup(group));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(Ogre::FontManager::getSingleton().getByName("DT/Overlapping", group), nullptr);
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find("font 'DT/Overlapping' is defined twice"), std::string::npos) << line;
}

// What OGRE's building throws on is a data error of the object, at its
// line; the objects after it are built.
TEST_F(DefinedTwice, AThrowOutOfOgresBuildingIsADataErrorOfTheObject) {
    const struct {
        std::string group;
        std::string file;
        std::string overlay;
        std::string said;
    } cases[] = {
        {"DT/Tiling", "tiling.overlay", "overlay DT/Tiled\n{\n    container Panel(DT/TiledPanel)\n    {\n        tiling 100 1 1\n    }\n}\n",
         "line 1: overlay 'DT/Tiled': out of bounds (OGRE's setTiling); OGRE made it only as far as that\n"},
        {"DT/NoTiles", "notiles.overlay", "overlay DT/NoTiles\n{\n    container Panel(DT/NoTilesPanel)\n    {\n        tiling 0 0 0\n    }\n}\n",
         "line 1: overlay 'DT/NoTiles': tile number must be > 0 (OGRE's setTiling); OGRE made it only as far as that\n"},
        {"DT/NoTemplate", "notemplate.overlay", "overlay DT/NoTemplate\n{\n    container Panel(DT/FromNothing) : DT/Missing\n    {\n    }\n}\n",
         "line 1: overlay 'DT/NoTemplate': OverlayElement with name DT/Missing not found. (OGRE's "
         "OverlayManager::getOverlayElementImpl); OGRE made it only as far as that\n"},
        // An overlay of the older form, named by its class, is said and left out as one of the newer.
        {"DT/OlderTiling", "oldertiling.overlay", "DTOlderTiled\n{\n    container Panel(DT/OlderTiledPanel)\n    {\n"
         "        tiling 100 1 1\n    }\n}\n",
         "line 1: overlay 'DTOlderTiled': out of bounds (OGRE's setTiling); OGRE made it only as far as that\n"},
        {"DT/OlderType", "oldertype.overlay", "DTOlderTyped\n{\n    container Panl(DT/OlderTypedPanel)\n    {\n    }\n}\n",
         "overlay 'DTOlderTyped', line 3: element type 'Panl' is not one OGRE makes; the overlay is not made\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.group);
        const std::string after = each.group + "/After";
        qvtest::ScriptGroupRun run;
        ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup(
                            each.group, {holding(each.file, each.overlay + "overlay " + after + "\n{\n}\n")}));
        const std::string errors = qvtest::withBareScriptNames(run.errors, each.group);
        EXPECT_NE(errors.find("Data error in " + each.file + ": " + each.said), std::string::npos) << run.errors;
        EXPECT_NE(overlays().getByName(after), nullptr);
    }
    EXPECT_EQ(overlays().getByName("DTOlderTyped"), nullptr);
}

}  // namespace
