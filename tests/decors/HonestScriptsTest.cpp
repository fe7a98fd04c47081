// The engine builds the objects of OGRE's scripts itself, one by one with
// OGRE's translators, checking their names first: honest scripts of every
// kind (inheritance, imports, variables, wildcards, abstract objects,
// templates, fonts and overlays of the older form, an assembler and a
// high-level program of one name) must come out exactly as OGRE alone
// builds them. Each set is built twice, with the engine's checks and with
// OGRE's compiler alone, under names of its own, and what OGRE made is
// compared.

#include "ScriptGroups.h"

#include <Ogre.h>
#include <OgreCompositionTargetPass.h>
#include <OgreCompositionTechnique.h>
#include <OgreCompositor.h>
#include <OgreCompositorManager.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <Overlay/OgreFont.h>
#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The scripts, with @ for the run's own mark in every name.
const std::vector<std::pair<std::string, std::string>> kScripts = {
    {"base.material",
     "abstract material Base@\n{\n    technique\n    {\n        pass\n        {\n            diffuse 1 0 0\n        }\n"
     "    }\n}\n"
     "material Crate@ : Base@\n{\n    technique\n    {\n        pass\n        {\n            ambient 0.5 0.5 0.5\n"
     "        }\n    }\n}\n"
     "material Plain@\n{\n    technique\n    {\n        pass One\n        {\n        }\n        pass Two\n        {\n"
     "        }\n    }\n}\n"},
    {"derived@.material", "import Base@ from \"base.material\"\nmaterial Derived@ : Base@\n{\n}\n"},
    // A variable, wildcards over the base's technique and passes, and a whole file imported.
    {"tinted@.material",
     "import * from \"base.material\"\n"
     "material Tinted@ : Plain@\n{\n    set $shade \"0.25 0.5 0.75\"\n    technique *\n    {\n        pass *\n"
     "        {\n            ambient $shade\n        }\n    }\n}\n"},
    {"waves@.program",
     "vertex_program Wave@ glsl\n{\n    source wave.glsl\n}\n"
     "vertex_program Wave@ asm\n{\n    source wave.asm\n    syntax arbvp1\n}\n"
     // OGRE takes the first language it can make.
     "fragment_program Either@ hlsl glsl\n{\n    source either.glsl\n}\n"
     "shared_params Shared@\n{\n    shared_param_named scale float4\n    shared_param_named bias float\n}\n"},
    // Default parameters, beside custom parameters that the program keeps.
    {"defaults@.program",
     "vertex_program Skin@ glsl\n{\n    source skin@.vert\n    includes_skeletal_animation true\n"
     "    uses_vertex_texture_fetch true\n    preprocessor_defines BONES=2\n    default_params\n    {\n"
     "        param_named scale float4 1 2 3 4\n        param_named bones float4 5 6 7 8\n"
     "        param_named_auto worldViewProj worldviewproj_matrix\n    }\n}\n"
     "vertex_program Plain@ asm\n{\n    source plain@.vp\n    syntax arbvp1\n    default_params\n    {\n"
     "        param_indexed 1 float4 5 6 7 8\n    }\n}\n"},
    {"skin@.vert",
     "uniform vec4 scale;\nuniform mat4 worldViewProj;\n#if BONES == 2\nuniform vec4 bones[2];\n#endif\n"
     "void main() { gl_Position = worldViewProj * (gl_Vertex * scale + bones[1]); }\n"},
    {"plain@.vp", "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n"},
    {"wave.glsl", "void main() { gl_Position = vec4(0.0); }\n"},
    {"wave.asm", "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n"},
    {"blur@.compositor",
     "compositor Blur@\n{\n    technique\n    {\n"
     "        texture rt0 target_width target_height PF_R8G8B8\n"
     "        texture rt1 target_width_scaled 0.5 target_height_scaled 0.5 PF_R8G8B8\n"
     "        target rt0\n        {\n            input previous\n        }\n"
     "        target rt1\n        {\n            input none\n        }\n"
     "        target_output\n        {\n            input none\n        }\n    }\n"
     "    technique\n    {\n        texture rt0 target_width target_height PF_A8R8G8B8\n"
     "        target_output\n        {\n            input previous\n        }\n    }\n}\n"
     // Texture names are the technique's own: another compositor may use rt0.
     "compositor Uses@\n{\n    technique\n    {\n        texture_ref mine Blur@ rt0\n"
     "        texture rt0 target_width target_height PF_R8G8B8\n"
     "        target_output\n        {\n            input none\n        }\n    }\n}\n"},
    {"fire@.particle",
     "abstract emitter Spray@ Point\n{\n    angle 30\n}\n"
     "particle_system Fire@\n{\n    quota 50\n    material Plain@\n"
     "    emitter Point : Spray@\n    {\n        emission_rate 10\n    }\n"
     "    emitter Box\n    {\n        width 2\n    }\n"
     "    affector LinearForce\n    {\n        force_vector 0 -1 0\n    }\n}\n"},
    {"title@.fontdef",
     "font Title@\n{\n    type image\n    source title.png\n    glyph A 0 0 0.5 0.5\n}\n"
     // The older form, named by its class.
     "Older@\n{\n    type image\n    source older.png\n}\n"},
    {"older@.overlay", "Older@\n{\n    zorder 300\n    container Panel(Older@/Box)\n    {\n        width 0.5\n    }\n}\n"},
    {"hud@.overlay",
     "template container Panel(Frame@)\n{\n    width 0.5\n}\n"
     "abstract overlay_element Strip@ Panel\n{\n    height 0.125\n}\n"
     "overlay Hud@\n{\n    zorder 100\n"
     "    container Panel(Hud@/Main)\n    {\n        overlay_element Hud@/Inner Panel : Strip@\n        {\n"
     "        }\n    }\n"
     "    overlay_element Hud@/Side Panel\n    {\n        width 0.25\n    }\n}\n"
     "overlay Menu@\n{\n    zorder 200\n}\n"
     // A template made earlier in the script, copied as the first base; an abstract one merged in.
     "overlay_element Card@ Panel\n{\n    width 0.375\n}\n"
     "overlay Deck@\n{\n    zorder 250\n"
     "    overlay_element Deck@/Copy Panel : Card@ Strip@\n    {\n    }\n"
     "    overlay_element Panel(Deck@/Named)\n    {\n        width 0.625\n    }\n}\n"},
    {"tpl@.overlay", "template container Panel(Tpl@/Panel)\n{\n    width 0.75\n}\n"},
};

// Read after those: an element made from a template of the older form that
// another script made (OGRE's compiler, which looks bases up among the
// script's abstract objects, says it does not find it, and the element is
// made from it).
const std::vector<std::pair<std::string, std::string>> kLaterScripts = {
    {"panels@.overlay",
     "overlay Panels@\n{\n    zorder 260\n    container Panel(Panels@/P) : Tpl@/Panel\n    {\n        height 0.25\n"
     "    }\n}\n"},
};

// Writes one element as its name, type name and size, then does the same for each child of a
// container, depth first, so nested elements follow their container on the same line; for example
// Deck's Copy comes out as 0.375x0.125, its width from Card@ and its height from Strip@.
void describeElement(std::ostream& out, Ogre::OverlayElement& element, const std::string& mark) {
    // Names are passed through withoutMark so that the Checked and Alone runs give the same text;
    // the expectations below show such names with @ in place of the mark.
    out << " element " << qvtest::withoutMark(element.getName(), mark) << " " << element.getTypeName() << " "
        << element.getWidth() << "x" << element.getHeight();
    // Only containers have children, so the recursion stops at a plain element; each child is
    // taken from the second member of the pair the container holds it in.
    if (auto* container = dynamic_cast<Ogre::OverlayContainer*>(&element))
        for (const auto& child : container->getChildren()) describeElement(out, *child.second, mark);
}

// What OGRE made of the scripts marked `mark` in the group, as text.
std::string madeOf(const std::string& mark, const std::string& group) {
    // Every object is looked up by its base name plus the mark, so the Checked and Alone runs
    // never see each other's objects, even in managers that do not keep them by group.
    std::ostringstream out;
    // Each material gets a line even when it was not made, so a missing material shows as a bare
    // "material X:" and the two runs' texts differ.
    for (const std::string material : {"Crate", "Plain", "Derived", "Tinted"}) {
        Ogre::MaterialPtr made = Ogre::MaterialManager::getSingleton().getByName(material + mark, group);
        out << "material " << material << ":";
        if (made) {
            // Pass names and colours show inheritance and wildcards at work: Tinted inherits
            // Plain's passes One and Two, and the pass wildcard sets the $shade ambient (0.25 0.5
            // 0.75) on both of them.
            for (Ogre::Technique* technique : made->getTechniques()) {
                out << " technique";
                for (Ogre::Pass* pass : technique->getPasses())
                    out << " pass '" << pass->getName() << "' " << pass->getDiffuse() << " " << pass->getAmbient();
            }
        }
        out << "\n";
    }
    // Wave@ is declared twice under one name, once in GLSL and once in assembler. The high-level
    // manager finds the first, and the program manager, asked not to prefer high-level programs,
    // finds the second.
    auto highLevel = Ogre::HighLevelGpuProgramManager::getSingleton().getByName("Wave" + mark, group);
    auto assembler = Ogre::GpuProgramManager::getSingleton().getByName("Wave" + mark, group, false);
    out << "programs: " << (highLevel ? highLevel->getSourceFile() + " " + highLevel->getLanguage() : "-") << ", "
        << (assembler ? assembler->getSourceFile() + " " + assembler->getSyntaxCode() : "-") << "\n";
    // The defaults list every float constant of the program, so it shows where each named
    // parameter landed. The expected text has scale's 1 2 3 4, sixteen zeros for worldViewProj and
    // 5 6 7 8 in the bones array.
    if (auto skin = Ogre::HighLevelGpuProgramManager::getSingleton().getByName("Skin" + mark, group)) {
        const Ogre::GpuProgramParametersSharedPtr defaults = skin->getDefaultParameters();
        out << "program Skin: skeletal " << skin->isSkeletalAnimationIncluded() << " vertex texture fetch "
            << skin->isVertexTextureFetchRequired() << " defines " << skin->getParameter("preprocessor_defines")
            << " supported " << skin->isSupported() << " defaults";
        for (float value : defaults->getFloatConstantList()) out << " " << value;
        // Only the count of automatic constants is printed: worldviewproj_matrix gives 1.
        out << " automatic " << defaults->getAutoConstantList().size() << "\n";
    }
    // Again the program manager is told not to prefer high-level programs, so this finds the
    // assembler Plain@ program rather than anything of that name in another language.
    if (auto plain = Ogre::GpuProgramManager::getSingleton().getByName("Plain" + mark, group, false)) {
        const Ogre::GpuProgramParametersSharedPtr defaults = plain->getDefaultParameters();
        out << "program Plain: " << plain->getSyntaxCode() << " defaults";
        for (float value : defaults->getFloatConstantList()) out << " " << value;
        out << "\n";
    }
    // Either@ names two languages; the expectation shows that glsl was chosen.
    auto either = Ogre::HighLevelGpuProgramManager::getSingleton().getByName("Either" + mark, group);
    out << "program Either: " << (either ? either->getSourceFile() + " " + either->getLanguage() : "-") << "\n";
    // Shared parameter sets are held in one map for all groups, so they are found by marked name
    // alone. The line prints the count of named constants (2, for scale and bias), or 0 when the
    // set is missing.
    const auto& shared = Ogre::GpuProgramManager::getSingleton().getAvailableSharedParameters();
    const auto sharedMade = shared.find("Shared" + mark);
    out << "shared_params: "
        << (sharedMade == shared.end() ? 0 : sharedMade->second->getConstantDefinitions().map.size()) << "\n";
    for (const std::string name : {"Blur", "Uses"}) {
        auto compositor = Ogre::CompositorManager::getSingleton().getByName(name + mark, group);
        // Prints one line per technique, so Blur prints two lines and Uses prints one. A missing
        // compositor prints nothing.
        for (std::size_t index = 0; compositor && index < compositor->getNumTechniques(); ++index) {
            const Ogre::CompositionTechnique* technique = compositor->getTechnique(index);
            out << "compositor " << name << " technique:";
            // Each texture prints its width factor (0.5 for rt1), its count of formats and, for a
            // texture_ref, the compositor and texture it refers to. Uses' mine prints "1 0
            // Blur@rt0", and a plain texture leaves the last field empty.
            for (const auto* texture : technique->getTextureDefinitions())
                out << " texture " << texture->name << " " << texture->widthFactor << " " << texture->formatList.size()
                    << " " << qvtest::withoutMark(texture->refCompName, mark) << texture->refTexName;
            // target_output is not counted. Blur's first technique gives 2 (rt0 and rt1), and its
            // second gives 0.
            out << " targets " << technique->getTargetPasses().size() << "\n";
        }
    }
    // Particle system templates are found by name alone. The first emitter's angle of 30 comes
    // from the abstract Spray@ it inherits.
    if (auto* fire = Ogre::ParticleSystemManager::getSingleton().getTemplate("Fire" + mark)) {
        out << "particle_system: quota " << fire->getParticleQuota() << " emitters " << fire->getNumEmitters()
            << " affectors " << fire->getNumAffectors() << " material "
            << qvtest::withoutMark(fire->getMaterialName(), mark) << " angle "
            << fire->getEmitter(0)->getAngle().valueDegrees()
            << "\n";
    }
    // Older is a font of the older form, named only by its class; its line shows it was still
    // made.
    for (const std::string font : {"Title", "Older"})
        if (auto made = Ogre::FontManager::getSingleton().getByName(font + mark, group))
            out << "font " << font << ": " << made->getSource() << " " << made->getType() << "\n";
    auto& overlays = Ogre::OverlayManager::getSingleton();
    // Frame@ comes from "template container", so it is looked up among templates (the true
    // argument); its width is 0.5.
    if (overlays.hasOverlayElement("Frame" + mark, true))
        out << "template: " << overlays.getOverlayElement("Frame" + mark, true)->getWidth() << "\n";
    // Menu has no elements and prints only its z-order. Panels, read in the second batch, takes
    // width 0.75 from Tpl@/Panel, which another script made, and sets its own height 0.25.
    for (const std::string overlay : {"Hud", "Menu", "Older", "Deck", "Panels"}) {
        if (Ogre::Overlay* made = overlays.getByName(overlay + mark)) {
            out << "overlay " << overlay << ": " << made->getZOrder();
            for (Ogre::OverlayContainer* element : made->get2DElements()) describeElement(out, *element, mark);
            out << "\n";
        }
    }
    return out.str();
}

TEST(HonestScripts, AreBuiltAsOgreAloneBuildsThem) {
    // The overlay system creates the font and overlay managers, which are singletons, so it is
    // made only when they do not exist yet and is kept for the rest of the process.
    if (!Ogre::FontManager::getSingletonPtr()) new Ogre::OverlaySystem();
    // Both runs get the same scripts, with the mark put in place of @ in file names and texts
    // alike. kLaterScripts comes as a second batch so that Tpl@/Panel exists before
    // panels@.overlay refers to it.
    const auto build = [](const std::string& mark, bool alone) {
        std::vector<std::pair<std::string, std::string>> files, later;
        for (const auto& [name, text] : kScripts)
            files.emplace_back(qvtest::withMark(name, mark), qvtest::withMark(text, mark));
        for (const auto& [name, text] : kLaterScripts)
            later.emplace_back(qvtest::withMark(name, mark), qvtest::withMark(text, mark));
        // The group name "Honest" plus the mark is the one madeOf is given below. The alone flag
        // chooses OGRE's compiler alone over the engine's checks.
        return alone ? qvtest::initialiseScriptGroupByOgreAlone("Honest" + mark, {{files}, {later}})
                     : qvtest::initialiseScriptGroup("Honest" + mark, {{files}, {later}});
    };
    // The run's error text holds the diagnostics the scripts produced, one per line.
    const qvtest::ScriptGroupRun checked = build("Checked", false);
    // OGRE's compiler says that each object of the older form begins with a
    // token it did not expect, and builds it.
    std::istringstream said(checked.errors);
    // Every reported line must be OGRE's message about the older-form font and overlay. Any other
    // error fails, and an empty error text passes with no check.
    for (std::string line; std::getline(said, line);)
        EXPECT_NE(line.find("If this is a legacy script you must prepend the type"), std::string::npos) << line;

    // OGRE alone (its own importing and reading of files).
    build("Alone", true);

    // The two runs must describe the same objects. The parts checked after this are needed as
    // well, because equality alone would hold if neither run had made anything.
    const std::string made = madeOf("Checked", "HonestChecked");
    EXPECT_EQ(made, madeOf("Alone", "HonestAlone"));
    // Everything was made, as the scripts say.
    for (const char* part : {"pass 'One' ColourValue(1, 1, 1, 1) ColourValue(0.25, 0.5, 0.75, 1) pass 'Two' "
                             "ColourValue(1, 1, 1, 1) ColourValue(0.25, 0.5, 0.75, 1)\n",
                             "program Either: either.glsl glsl\n", "compositor Uses technique: texture mine 1 0 Blur@rt0",
                             "angle 30\n", "font Older: older.png", "overlay Older: 300 element Older@/Box Panel 0.5x1\n",
                             "overlay Deck: 250 element Deck@/Copy Panel 0.375x0.125 element Deck@/Named Panel 0.625x1\n",
                             "material Crate: technique pass ''",
                             "material Plain: technique pass 'One'", "material Derived: technique pass ''",
                             "programs: wave.glsl glsl, wave.asm arbvp1\n", "shared_params: 2\n",
                             // scale, worldViewProj (set as the program is bound), bones[2].
                             "program Skin: skeletal 1 vertex texture fetch 1 defines BONES=2 supported 1 defaults 1 2 3 4 "
                             "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 5 6 7 8 0 0 0 0 automatic 1\n",
                             "program Plain: arbvp1 defaults 5 6 7 8\n",
                             "texture rt1 0.5 1  targets 2\n", "compositor Blur technique: texture rt0 1 1  targets 0\n",
                             "quota 50 emitters 2 affectors 1 material Plain@ angle 30\n", "font Title: title.png",
                             "template: 0.5\n", "overlay Menu: 200\n", "element Hud@/Inner Panel 1x0.125",
                             "element Hud@/Side Panel 0.25x1", "overlay Panels: 260 element Panels@/P Panel 0.75x0.25\n"})
        EXPECT_NE(qvtest::withoutMark(made, "Checked").find(part), std::string::npos) << part << "\n" << made;
}

}  // namespace
