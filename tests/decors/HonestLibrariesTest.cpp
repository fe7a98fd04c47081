// A game's scripts as they are written for a scene: materials over bases of
// bases with variables set at several levels, glsl programs with default
// parameters, shared parameters and an include, the materials that use
// them, a compositor drawing those materials, a particle system with its
// emitter and affectors, fonts and overlays copied from templates. Built
// with the engine's checks and by OGRE alone, under names of their own,
// what OGRE made must be the same, described in full through OGRE's own
// material serializer and the parameters OGRE's objects say they hold.

#include "ScriptGroups.h"

#include <Ogre.h>
#include <OgreCompositionPass.h>
#include <OgreCompositionTargetPass.h>
#include <OgreCompositionTechnique.h>
#include <OgreCompositor.h>
#include <OgreCompositorManager.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <OgreMaterialSerializer.h>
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
const std::vector<std::pair<std::string, std::string>> kLibraryScripts = {
    {"stone@.material",
     "abstract material Stone@\n{\n    set $tint \"0.5 0.5 0.5\"\n    technique Hi\n    {\n        pass Base\n        {\n"
     "            ambient $tint\n            diffuse $tint\n            texture_unit Albedo\n            {\n"
     "                texture $map\n                tex_address_mode clamp\n            }\n        }\n"
     "        pass Detail\n        {\n            scene_blend modulate\n            texture_unit\n            {\n"
     "                texture detail.png\n                scale 4 4\n            }\n        }\n    }\n"
     "    technique Lo\n    {\n        pass\n        {\n            diffuse $tint\n        }\n    }\n}\n"
     "abstract material Wall@ : Stone@\n{\n    set $map wall.png\n    technique Hi\n    {\n        pass Detail\n"
     "        {\n            depth_bias 1\n        }\n    }\n}\n"
     "material Brick@ : Wall@\n{\n    set $tint \"0.8 0.3 0.2\"\n}\n"
     "material Marble@ : Stone@\n{\n    set $map marble.png\n    technique Lo\n    {\n        pass\n        {\n"
     "            specular 1 1 1 32\n        }\n    }\n}\n"},
    {"walls@.material",
     "import Wall@ from \"stone@.material\"\n"
     "material Moss@ : Wall@\n{\n    set $map moss.png\n    technique Hi\n    {\n        pass Base\n        {\n"
     "            texture_unit Albedo\n            {\n                tex_address_mode mirror\n            }\n"
     "            texture_unit Overlay\n            {\n                texture moss_overlay.png\n"
     "                colour_op add\n            }\n        }\n    }\n}\n"},
    {"lit@.program",
     "shared_params Light@\n{\n    shared_param_named sunDir float3 0 1 0\n    shared_param_named sunColour float4 1 0.9 0.8 1\n}\n"
     "vertex_program Lit@V glsl\n{\n    source lit@.vert\n    default_params\n    {\n"
     "        param_named_auto wvp worldviewproj_matrix\n        shared_params_ref Light@\n"
     "        param_named gain float 2.5\n    }\n}\n"
     "fragment_program Lit@F glsl\n{\n    source lit@.frag\n    preprocessor_defines USE_DETAIL=1\n"
     "    default_params\n    {\n        param_named tint float4 0.1 0.2 0.3 1\n        param_named detail int 0\n"
     "        param_named weights float4 1 2 3 4\n    }\n}\n"},
    {"lit@.vert",
     "uniform mat4 wvp;\nuniform vec3 sunDir;\nuniform float gain;\nvarying float lightness;\n"
     "void main() { gl_Position = wvp * gl_Vertex; lightness = gain * max(dot(gl_Normal, sunDir), 0.0); }\n"},
    {"lit@.frag",
     "#include \"lit@common.glsl\"\nuniform vec4 tint;\nuniform sampler2D detail;\nuniform vec4 weights[3];\n"
     "varying float lightness;\n"
     "void main() { gl_FragColor = shade(tint, lightness) + texture2D(detail, gl_TexCoord[0].xy) * weights[0]; }\n"},
    {"lit@common.glsl", "#ifndef LIT_COMMON\n#define LIT_COMMON\nvec4 shade(vec4 c, float l) { return c * l; }\n#endif\n"},
    {"lit@.material",
     "material Lit@\n{\n    technique\n    {\n        pass\n        {\n            vertex_program_ref Lit@V\n            {\n"
     "                param_named gain float 3\n            }\n            fragment_program_ref Lit@F\n            {\n"
     "                param_named tint float4 1 0 0 1\n            }\n            texture_unit\n            {\n"
     "                texture detail.png\n            }\n        }\n    }\n}\n"
     "material LitMoss@ : Lit@\n{\n    technique\n    {\n        pass\n        {\n"
     "            fragment_program_ref Lit@F\n            {\n                param_named weights float4 4 3 2 1\n"
     "            }\n        }\n    }\n}\n"},
    {"bloom@.compositor",
     "compositor Bloom@\n{\n    technique\n    {\n        texture scene target_width target_height PF_A8R8G8B8\n"
     "        texture half target_width_scaled 0.5 target_height_scaled 0.5 PF_A8R8G8B8 pooled\n"
     "        target scene\n        {\n            input previous\n        }\n"
     "        target half\n        {\n            input none\n            pass render_quad\n            {\n"
     "                material Lit@\n                input 0 scene\n            }\n        }\n"
     "        target_output\n        {\n            input none\n            pass clear\n            {\n"
     "                buffers colour depth\n                colour_value 0 0 0 1\n            }\n"
     "            pass render_quad\n            {\n                material Brick@\n                input 0 scene\n"
     "                input 1 half\n            }\n        }\n    }\n}\n"},
    {"smoke@.particle",
     "particle_system Smoke@\n{\n    quota 200\n    material Brick@\n    particle_width 0.5\n    particle_height 0.5\n"
     "    cull_each false\n    billboard_type oriented_self\n"
     "    emitter Box\n    {\n        angle 15\n        emission_rate 30\n        time_to_live_min 1\n"
     "        time_to_live_max 3\n        direction 0 1 0\n        velocity_min 1\n        velocity_max 2\n"
     "        colour_range_start 1 1 1 1\n        colour_range_end 0.5 0.5 0.5 1\n        width 2\n        height 1\n"
     "        depth 2\n    }\n"
     "    affector ColourFader\n    {\n        red -0.1\n        green -0.1\n        blue -0.1\n        alpha -0.2\n    }\n"
     "    affector Scaler\n    {\n        rate 0.5\n    }\n"
     "    affector ColourInterpolator\n    {\n        time0 0\n        colour0 1 1 1 1\n        time1 1\n"
     "        colour1 0 0 0 0\n    }\n}\n"},
    {"mono@.fontdef",
     "font Mono@\n{\n    type image\n    source mono.png\n    glyph A 0 0 0.125 0.125\n    glyph B 0.125 0 0.25 0.125\n}\n"
     "font Sans@\n{\n    type truetype\n    source sans.ttf\n    size 16\n    resolution 96\n    code_points 33-126 160-255\n}\n"},
    {"menu@.overlay",
     "template container BorderPanel(Frame@)\n{\n    metrics_mode pixels\n    width 100\n    height 50\n"
     "    material Brick@\n    border_material Marble@\n    border_size 2 2 2 2\n}\n"
     "template element TextArea(Label@)\n{\n    metrics_mode pixels\n    font_name Mono@\n    char_height 16\n"
     "    colour 1 1 0\n}\n"
     "overlay Menu@\n{\n    zorder 300\n    container BorderPanel(Menu@/Frame) : Frame@\n    {\n        left 10\n"
     "        top 10\n        element TextArea(Menu@/Title) : Label@\n        {\n            caption Hello\n"
     "            left 5\n        }\n    }\n}\n"},
};

// Every parameter an OGRE object says it holds, with its value.
void describeParameters(std::ostream& out, const Ogre::StringInterface& object) {
    const Ogre::ParamDictionary* dictionary = object.getParamDictionary();
    // Objects without a parameter dictionary add nothing, so the caller's heading line stands with
    // no values after it.
    if (!dictionary) return;
    // Parameters are written in the dictionary's own order, each as " name=value" with the value
    // as the object gives it back as text, so two objects built alike describe alike.
    for (const Ogre::ParameterDef& parameter : dictionary->getParameters())
        // A border panel's corners are read from its geometry, not made before it is shown.
        if (parameter.name.compare(0, 7, "border_") != 0 || parameter.name.find("_uv") == std::string::npos)
            out << " " << parameter.name << "=" << object.getParameter(parameter.name);
}

// Writes one line per element (name, type name, then its parameters) and then descends into a
// container's children depth-first. Every level gets the same two-space indent, so nesting shows
// only through the order of the lines.
void describeOverlayElement(std::ostream& out, Ogre::OverlayElement& element) {
    out << "  element " << element.getName() << " " << element.getTypeName();
    describeParameters(out, element);
    out << "\n";
    // Only containers have children; a plain element such as a text area ends the descent here.
    if (auto* container = dynamic_cast<Ogre::OverlayContainer*>(&element))
        for (const auto& child : container->getChildren()) describeOverlayElement(out, *child.second);
}

// Describes the program of that name in that group on one line, or " -" when the group has none,
// which the test's check for " -\n" catches.
void describeProgram(std::ostream& out, const std::string& name, const std::string& group) {
    auto program = Ogre::HighLevelGpuProgramManager::getSingleton().getByName(name, group);
    out << "program " << name << ":";
    if (!program) {
        out << " -\n";
        return;
    }
    // Loaded, that is compiled, only where OGRE alone would.
    out << (program->isLoaded() ? " loaded" : "") << (program->isPrepared() ? " prepared" : "");
    // The defines are read back through the program's parameter interface as text, so they show as
    // the script set them.
    out << " " << program->getLanguage() << " " << program->getSourceFile() << " defines "
        << program->getParameter("preprocessor_defines") << " supported " << program->isSupported();
    // The default parameters are described by their physical float and int lists, the counts of
    // automatic constants and shared parameter sets, and then each named constant as
    // name:physicalIndex x arraySize. A declaration such as vec4 weights[3] shows as
    // "weights:<index>x3".
    const Ogre::GpuProgramParametersSharedPtr defaults = program->getDefaultParameters();
    out << " floats";
    for (float value : defaults->getFloatConstantList()) out << " " << value;
    out << " ints";
    for (int value : defaults->getIntConstantList()) out << " " << value;
    out << " automatic " << defaults->getAutoConstantList().size() << " shared "
        << defaults->getSharedParameters().size() << " named";
    // A program with no named parameters writes "named" with nothing after it.
    if (defaults->hasNamedParameters())
        for (const auto& [constant, definition] : defaults->getConstantDefinitions().map)
            out << " " << constant << ":" << definition.physicalIndex << "x" << definition.arraySize;
    out << "\n";
}

// What OGRE made of the scripts marked `mark` in the group, as text without the mark.
std::string libraryMadeOf(const std::string& mark, const std::string& group) {
    std::ostringstream out;
    // One serializer gathers every material found, and its text is appended once, after all five
    // "made" lines.
    Ogre::MaterialSerializer serializer;
    // The five concrete materials; the abstract Stone and Wall are left out.
    for (const std::string material : {"Brick", "Marble", "Moss", "Lit", "LitMoss"}) {
        Ogre::MaterialPtr made = Ogre::MaterialManager::getSingleton().getByName(material + mark, group);
        out << "material " << material << ":";
        // Queued without clearing the materials queued before, and with default values written
        // too, so every attribute shows rather than only those differing from OGRE's defaults.
        if (made) serializer.queueForExport(made, false, true);
        out << (made ? " made" : " -") << (made && made->isLoaded() ? " loaded" : "") << "\n";
    }
    out << serializer.getQueuedAsString();
    describeProgram(out, "Lit" + mark + "V", group);
    describeProgram(out, "Lit" + mark + "F", group);
    // Shared parameter sets are held by the program manager under their name alone, not by group,
    // so the marked name is what keeps the two builds apart.
    const auto& shared = Ogre::GpuProgramManager::getSingleton().getAvailableSharedParameters();
    const auto light = shared.find("Light" + mark);
    out << "shared_params:";
    // A missing set leaves the line bare, and the test's search for "sunDir:" then fails.
    if (light != shared.end())
        for (const auto& [constant, definition] : light->second->getConstantDefinitions().map)
            out << " " << constant << ":" << definition.physicalIndex << "x" << definition.elementSize;
    out << "\n";
    // Unlike materials and programs, a missing compositor writes nothing here; the test's search
    // for the render-quad pass catches that case.
    if (auto bloom = Ogre::CompositorManager::getSingleton().getByName("Bloom" + mark, group)) {
        for (std::size_t index = 0; index < bloom->getNumTechniques(); ++index) {
            Ogre::CompositionTechnique* technique = bloom->getTechnique(index);
            out << "compositor technique:";
            // Each texture shows its fixed size, its scale factors against the target, its count
            // of formats and whether it is pooled. With bools printed as numbers, "half" reads as
            // widthxheight, then 0.5x0.5, then " pooled 1".
            for (const auto* texture : technique->getTextureDefinitions())
                out << " texture " << texture->name << " " << texture->width << "x" << texture->height << " "
                    << texture->widthFactor << "x" << texture->heightFactor << " " << texture->formatList.size()
                    << " pooled " << texture->pooled;
            // A copy of the target passes, with the output target appended so it is described
            // last.
            std::vector<Ogre::CompositionTargetPass*> targets = technique->getTargetPasses();
            targets.push_back(technique->getOutputTargetPass());
            for (const Ogre::CompositionTargetPass* target : targets) {
                // The output target has no output name, so it shows as ''. Its input mode is an
                // enum, printed as an integer.
                out << "\n  target '" << target->getOutputName() << "' input " << target->getInputMode();
                for (const Ogre::CompositionPass* pass : target->getPasses()) {
                    // Pass type and clear buffers print as integers. A pass without a material
                    // shows '', as the clear pass does.
                    out << " pass " << pass->getType() << " '"
                        << (pass->getMaterial() ? pass->getMaterial()->getName() : std::string()) << "' clear "
                        << pass->getClearBuffers() << " " << pass->getClearColour() << " inputs";
                    // Only the input names are written, in index order, so "input 0 scene" and
                    // "input 1 half" read " scene half".
                    for (std::size_t input = 0; input < pass->getNumInputs(); ++input)
                        out << " " << pass->getInput(input).name;
                }
            }
            out << "\n";
        }
    }
    // The template the script defined, looked up by its marked name. A missing template writes
    // nothing, and the test's search for an affector catches that.
    if (auto* smoke = Ogre::ParticleSystemManager::getSingleton().getTemplate("Smoke" + mark)) {
        out << "particle_system:";
        // The system, each emitter and each affector has its own dictionary, so each is described
        // through its own parameters.
        describeParameters(out, *smoke);
        for (unsigned short i = 0; i < smoke->getNumEmitters(); ++i) {
            out << "\n  emitter " << smoke->getEmitter(i)->getType();
            describeParameters(out, *smoke->getEmitter(i));
        }
        for (unsigned short i = 0; i < smoke->getNumAffectors(); ++i) {
            out << "\n  affector " << smoke->getAffector(i)->getType();
            describeParameters(out, *smoke->getAffector(i));
        }
        out << "\n";
    }
    // Each font gets one line, or just its name and ":" when the group lacks it; " loaded" appears
    // only for a font already loaded.
    for (const std::string name : {"Mono", "Sans"}) {
        auto font = Ogre::FontManager::getSingleton().getByName(name + mark, group);
        out << "font " << name << ":";
        if (font) {
            // Size and resolution are written for the image font too, so both fonts' lines have
            // the same fields. The type is an enum, printed as an integer.
            out << (font->isLoaded() ? " loaded" : "") << " " << font->getType() << " " << font->getSource() << " " << font->getTrueTypeSize() << " "
                << font->getTrueTypeResolution();
            // Ranges are written as first-last, so "code_points 33-126 160-255" reads back "
            // 33-126 160-255".
            for (const auto& range : font->getCodePointRangeList()) out << " " << range.first << "-" << range.second;
            // The texture rectangles of 'A' and 'B'; for Mono these are the script's glyph lines.
            for (Ogre::Font::CodePoint glyph : {Ogre::Font::CodePoint('A'), Ogre::Font::CodePoint('B')})
                out << " " << font->getGlyphTexCoords(glyph);
        }
        out << "\n";
    }
    auto& overlays = Ogre::OverlayManager::getSingleton();
    // Looked up with the template flag set, since Frame and Label were declared as templates
    // rather than as elements of an overlay.
    for (const std::string name : {"Frame", "Label"})
        if (overlays.hasOverlayElement(name + mark, true)) {
            out << "template\n";
            describeOverlayElement(out, *overlays.getOverlayElement(name + mark, true));
        }
    // The overlay's z-order, then each top-level container and, through describeOverlayElement,
    // everything inside it.
    if (Ogre::Overlay* menu = overlays.getByName("Menu" + mark)) {
        out << "overlay Menu: " << menu->getZOrder() << "\n";
        for (Ogre::OverlayContainer* element : menu->get2DElements()) describeOverlayElement(out, *element);
    }
    // The mark is taken out of every name, turned back into "@" as the expected parts below show,
    // so the two builds' texts can be compared directly.
    return qvtest::withoutMark(out.str(), mark);
}

TEST(HonestScripts, ALibraryOfEveryKindIsBuiltAsOgreAloneBuildsIt) {
    // The overlay system brings the font and overlay managers that the fontdef and overlay scripts
    // need. It is made only when no font manager exists yet, so a second run in the same process
    // does not make another.
    if (!Ogre::FontManager::getSingletonPtr()) new Ogre::OverlaySystem();
    // Marks both file names and file texts, so the two builds' materials, programs, shared
    // parameters and templates never collide in OGRE's global names.
    const auto build = [](const std::string& mark, bool alone) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& [name, text] : kLibraryScripts)
            files.emplace_back(qvtest::withMark(name, mark), qvtest::withMark(text, mark));
        return alone ? qvtest::initialiseScriptGroupByOgreAlone("Library" + mark, {{files}})
                     : qvtest::initialiseScriptGroup("Library" + mark, {{files}});
    };
    // The build through the engine's checks must report no errors. The OGRE-only build's result is
    // not inspected; its only use is the text compared below.
    const qvtest::ScriptGroupRun checked = build("LibChecked", false);
    EXPECT_EQ(checked.errors, "");
    build("LibAlone", true);
    const std::string made = libraryMadeOf("LibChecked", "LibraryLibChecked");
    // The two descriptions must match line for line, serializer output and parameter values
    // included.
    EXPECT_EQ(made, libraryMadeOf("LibAlone", "LibraryLibAlone"));
    // All of it was made.
    EXPECT_EQ(made.find(" -\n"), std::string::npos) << made;
    // Equality alone would also pass if both builds went wrong the same way, so these parts show
    // the content is there. "depth_bias 1 0" carries the slope the serializer writes beside the
    // constant. "weights float12 4 3 2 1" is the three-vec4 array with its first four floats set
    // by LitMoss.
    for (const char* part : {"material Brick@", "texture wall.png", "texture moss.png", "tex_address_mode mirror",
                             "depth_bias 1 0", "material LitMoss@", "param_named weights float12 4 3 2 1",
                             // Render quads drawing the materials.
                             "pass 3 'Lit@' clear 3 ColourValue(0, 0, 0, 0) inputs scene\n",
                             "affector ColourInterpolator", "element Menu@/Title TextArea left=5",
                             "caption=Hello", "font_name=Mono@", "sunDir:", "font Sans: 1 sans.ttf 16 96 33-126 160-255"})
        EXPECT_NE(made.find(part), std::string::npos) << part << "\n" << made;
}

}  // namespace
