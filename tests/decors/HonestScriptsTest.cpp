// The engine builds the objects of OGRE's scripts itself, one by one with
// OGRE's translators, checking their names first: honest scripts of every
// kind (inheritance, imports, abstract objects, templates, an assembler and
// a high-level program of one name) must come out exactly as OGRE alone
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

// The scripts, with @ for the run's own mark in every name. (An element
// made from an old-style template would add OGRE's own "base object not
// found" error, said alike with or without the engine's checks.)
const std::vector<std::pair<std::string, std::string>> kScripts = {
    {"base.material",
     "abstract material Base@\n{\n    technique\n    {\n        pass\n        {\n            diffuse 1 0 0\n        }\n"
     "    }\n}\n"
     "material Crate@ : Base@\n{\n    technique\n    {\n        pass\n        {\n            ambient 0.5 0.5 0.5\n"
     "        }\n    }\n}\n"
     "material Plain@\n{\n    technique\n    {\n        pass One\n        {\n        }\n        pass Two\n        {\n"
     "        }\n    }\n}\n"},
    {"derived@.material", "import Base@ from \"base.material\"\nmaterial Derived@ : Base@\n{\n}\n"},
    {"waves@.program",
     "vertex_program Wave@ glsl\n{\n    source wave.glsl\n}\n"
     "vertex_program Wave@ asm\n{\n    source wave.asm\n    syntax arbvp1\n}\n"
     "shared_params Shared@\n{\n    shared_param_named scale float4\n    shared_param_named bias float\n}\n"},
    {"blur@.compositor",
     "compositor Blur@\n{\n    technique\n    {\n"
     "        texture rt0 target_width target_height PF_R8G8B8\n"
     "        texture rt1 target_width_scaled 0.5 target_height_scaled 0.5 PF_R8G8B8\n"
     "        target rt0\n        {\n            input previous\n        }\n"
     "        target rt1\n        {\n            input none\n        }\n"
     "        target_output\n        {\n            input none\n        }\n    }\n"
     "    technique\n    {\n        texture rt0 target_width target_height PF_A8R8G8B8\n"
     "        target_output\n        {\n            input previous\n        }\n    }\n}\n"},
    {"fire@.particle",
     "particle_system Fire@\n{\n    quota 50\n    material Plain@\n"
     "    emitter Point\n    {\n        emission_rate 10\n    }\n"
     "    emitter Box\n    {\n        width 2\n    }\n"
     "    affector LinearForce\n    {\n        force_vector 0 -1 0\n    }\n}\n"},
    {"title@.fontdef", "font Title@\n{\n    type image\n    source title.png\n    glyph A 0 0 0.5 0.5\n}\n"},
    {"hud@.overlay",
     "template container Panel(Frame@)\n{\n    width 0.5\n}\n"
     "abstract overlay_element Strip@ Panel\n{\n    height 0.125\n}\n"
     "overlay Hud@\n{\n    zorder 100\n"
     "    container Panel(Hud@/Main)\n    {\n        overlay_element Hud@/Inner Panel : Strip@\n        {\n"
     "        }\n    }\n"
     "    overlay_element Hud@/Side Panel\n    {\n        width 0.25\n    }\n}\n"
     "overlay Menu@\n{\n    zorder 200\n}\n"},
};

std::string marked(std::string text, const std::string& mark) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, mark);
    return text;
}

// The text without the run's mark.
std::string unmarked(std::string text, const std::string& mark) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), "@");
    return text;
}

void describeElement(std::ostream& out, Ogre::OverlayElement& element, const std::string& mark) {
    out << " element " << unmarked(element.getName(), mark) << " " << element.getTypeName() << " " << element.getWidth() << "x"
        << element.getHeight();
    if (auto* container = dynamic_cast<Ogre::OverlayContainer*>(&element))
        for (const auto& child : container->getChildren()) describeElement(out, *child.second, mark);
}

// What OGRE made of the scripts marked `mark` in the group, as text.
std::string madeOf(const std::string& mark, const std::string& group) {
    std::ostringstream out;
    for (const std::string material : {"Crate", "Plain", "Derived"}) {
        Ogre::MaterialPtr made = Ogre::MaterialManager::getSingleton().getByName(material + mark, group);
        out << "material " << material << ":";
        if (made) {
            for (Ogre::Technique* technique : made->getTechniques()) {
                out << " technique";
                for (Ogre::Pass* pass : technique->getPasses())
                    out << " pass '" << pass->getName() << "' " << pass->getDiffuse() << " " << pass->getAmbient();
            }
        }
        out << "\n";
    }
    auto highLevel = Ogre::HighLevelGpuProgramManager::getSingleton().getByName("Wave" + mark, group);
    auto assembler = Ogre::GpuProgramManager::getSingleton().getByName("Wave" + mark, group, false);
    out << "programs: " << (highLevel ? highLevel->getSourceFile() + " " + highLevel->getLanguage() : "-") << ", "
        << (assembler ? assembler->getSourceFile() + " " + assembler->getSyntaxCode() : "-") << "\n";
    const auto& shared = Ogre::GpuProgramManager::getSingleton().getAvailableSharedParameters();
    const auto sharedMade = shared.find("Shared" + mark);
    out << "shared_params: "
        << (sharedMade == shared.end() ? 0 : sharedMade->second->getConstantDefinitions().map.size()) << "\n";
    if (auto blur = Ogre::CompositorManager::getSingleton().getByName("Blur" + mark, group)) {
        for (std::size_t index = 0; index < blur->getNumTechniques(); ++index) {
            const Ogre::CompositionTechnique* technique = blur->getTechnique(index);
            out << "compositor technique:";
            for (const auto* texture : technique->getTextureDefinitions())
                out << " texture " << texture->name << " " << texture->widthFactor << " " << texture->formatList.size();
            out << " targets " << technique->getTargetPasses().size() << "\n";
        }
    }
    if (auto* fire = Ogre::ParticleSystemManager::getSingleton().getTemplate("Fire" + mark)) {
        out << "particle_system: quota " << fire->getParticleQuota() << " emitters " << fire->getNumEmitters()
            << " affectors " << fire->getNumAffectors() << " material "
            << unmarked(fire->getMaterialName(), mark) << "\n";
    }
    if (auto title = Ogre::FontManager::getSingleton().getByName("Title" + mark, group))
        out << "font: " << title->getSource() << " " << title->getType() << "\n";
    auto& overlays = Ogre::OverlayManager::getSingleton();
    if (overlays.hasOverlayElement("Frame" + mark, true))
        out << "template: " << overlays.getOverlayElement("Frame" + mark, true)->getWidth() << "\n";
    for (const std::string overlay : {"Hud", "Menu"}) {
        if (Ogre::Overlay* made = overlays.getByName(overlay + mark)) {
            out << "overlay " << overlay << ": " << made->getZOrder();
            for (Ogre::OverlayContainer* element : made->get2DElements()) describeElement(out, *element, mark);
            out << "\n";
        }
    }
    return out.str();
}

TEST(HonestScripts, AreBuiltAsOgreAloneBuildsThem) {
    if (!Ogre::FontManager::getSingletonPtr()) new Ogre::OverlaySystem();
    const auto build = [](const std::string& mark) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& [name, text] : kScripts) files.emplace_back(marked(name, mark), marked(text, mark));
        return qvtest::initialiseScriptGroup("Honest" + mark, {{files}});
    };
    const qvtest::ScriptGroupRun checked = build("Checked");
    EXPECT_EQ(checked.errors, "");

    // OGRE's compiler alone (and its own importing), then the engine's report again.
    Ogre::ScriptCompilerManager& compilers = Ogre::ScriptCompilerManager::getSingleton();
    Ogre::ScriptCompilerListener* report = compilers.getListener();
    compilers.setListener(nullptr);
    build("Alone");
    compilers.setListener(report);

    const std::string made = madeOf("Checked", "HonestChecked");
    EXPECT_EQ(made, madeOf("Alone", "HonestAlone"));
    // Everything was made, as the scripts say.
    for (const char* part : {"material Crate: technique pass ''",
                             "material Plain: technique pass 'One'", "material Derived: technique pass ''",
                             "programs: wave.glsl glsl, wave.asm arbvp1\n", "shared_params: 2\n",
                             "texture rt1 0.5 1 targets 2\n", "compositor technique: texture rt0 1 1 targets 0\n",
                             "quota 50 emitters 2 affectors 1 material Plain@\n", "font: title.png",
                             "template: 0.5\n", "overlay Menu: 200\n", "element Hud@/Inner Panel 1x0.125",
                             "element Hud@/Side Panel 0.25x1"})
        EXPECT_NE(unmarked(made, "Checked").find(part), std::string::npos) << part << "\n" << made;
}

}  // namespace
