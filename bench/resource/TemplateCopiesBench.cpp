// What the checks of OGRE scripts reckon before OGRE copies templates and
// inherited objects grows in step with the scripts. Rows:
// - "... 2D against D": the same form at twice the depth against the depth:
//   a ratio about 2 reads as a cost in step with the depth (linear); 4 would
//   be its square. The template chain (each template made from the one
//   before, the first holding an element) is parsed through the game's
//   checks and OGRE; the material chain (each material inheriting the next,
//   bases first) is the checks' reckoning alone, since OGRE itself finds each
//   base by walking every object of the script (its time grows with the
//   square of the objects, the checks' or not).
//   The material diamond (each level two materials inheriting the one below,
//   and one inheriting both, over a base of 8 techniques of 4 passes) is the
//   checks' reckoning alone too.
// - "... checked against OGRE alone": the same script parsed with the game's
//   checks (the compiler's listener) and without: a ratio near 1 reads as
//   checks that add little to OGRE's own work. The templates of two elements
//   a level are within the bound; the material diamond of 24 levels is made
//   whole by both.
// - "two elements a level, depth 40 against depth 14, checked": templates
//   that double, stopped at the bound's floor: a ratio near 1 reads as a
//   stop at the same level, whatever the depth after it.
// In-process, without a window (no render system). Takes PairedRuns' options.
#include <OGRE/Ogre.h>
#include <OGRE/Overlay/OgreOverlayManager.h>
#include <OGRE/Overlay/OgreOverlaySystem.h>

#include <string>

#include "bench/common/PairedRuns.h"
#include "Quivrance/Loader/Checks/OgreScriptOutline.h"
#include "Quivrance/Loader/Checks/OgreScriptTokens.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"

namespace {

const char* const kGroup = "TemplateCopiesBench";

// Each template made from the one before, the first holding one element:
// each copies that element, named longer a link.
std::string templateChain(int depth) {
    std::string text = "template container Panel(C0)\n{\n    container Panel(C0/own)\n    {\n    }\n}\n";
    for (int i = 1; i <= depth; ++i)
        text += "template container Panel(C" + std::to_string(i) + ") : C" + std::to_string(i - 1) + "\n{\n}\n";
    return text;
}

std::string twoALevel(int depth) {
    std::string text = "template container Panel(T0)\n{\n    container Panel(T0/k)\n    {\n    }\n}\n";
    for (int i = 1; i <= depth; ++i) {
        const std::string here = "T" + std::to_string(i), below = "T" + std::to_string(i - 1);
        text += "template container Panel(" + here + ")\n{\n    container Panel(" + here + "/a) : " + below +
                "\n    {\n    }\n    container Panel(" + here + "/b) : " + below + "\n    {\n    }\n}\n";
    }
    return text;
}

// D<i> inherits A<i - 1> and B<i - 1>, which each inherit D<i - 1>; D0 holds
// 8 techniques of 4 passes, each of a texture unit.
std::string materialDiamond(int levels) {
    std::string text = "material D0\n{\n";
    for (int t = 0; t < 8; ++t) {
        text += "    technique t" + std::to_string(t) + "\n    {\n";
        for (int p = 0; p < 4; ++p)
            text += "        pass\n        {\n            texture_unit\n            {\n            }\n        }\n";
        text += "    }\n";
    }
    text += "}\n";
    for (int i = 1; i <= levels; ++i) {
        const std::string below = std::to_string(i - 1), here = std::to_string(i);
        text += "material A" + below + " : D" + below + "\n{\n}\nmaterial B" + below + " : D" + below +
                "\n{\n}\nmaterial D" + here + " : A" + below + " B" + below + "\n{\n}\n";
    }
    return text;
}

std::string materialChain(int links) {
    std::string text = "material M" + std::to_string(links) + "\n{\n    technique\n    {\n    }\n}\n";
    for (int i = links - 1; i >= 0; --i)
        text += "material M" + std::to_string(i) + " : M" + std::to_string(i + 1) + "\n{\n}\n";
    return text;
}

// Parses the script (`name`: its kind by its ending) as the game does (with
// `checks`, the game's listener) or as OGRE alone, then drops what it made.
void parse(const std::string& name, const std::string& text, Ogre::ScriptCompilerListener* checks) {
    Ogre::ScriptCompilerManager& compilers = Ogre::ScriptCompilerManager::getSingleton();
    compilers.setListener(checks);
    Ogre::DataStreamPtr script(new Ogre::MemoryDataStream(name, const_cast<char*>(text.data()), text.size()));
    compilers.parseScript(script, kGroup);
    Ogre::OverlayManager::getSingleton().destroyAllOverlayElements(false);
    Ogre::OverlayManager::getSingleton().destroyAllOverlayElements(true);
    Ogre::ResourceGroupManager::getSingleton().clearResourceGroup(kGroup);
}

void parseOverlays(const std::string& text, Ogre::ScriptCompilerListener* checks) {
    parse("bench.overlay", text, checks);
}

void parseMaterials(const std::string& text, Ogre::ScriptCompilerListener* checks) {
    parse("bench.material", text, checks);
}

std::size_t reckonMaterials(const std::string& text) {
    const qv::loader::ScriptOutline outline = qv::loader::outlineScript(qv::loader::readScriptTokens(text).tokens);
    qv::loader::WrittenScripts written;
    written.add(outline);
    qv::loader::ScriptExpansion expansion(written.bound());
    std::size_t nodes = 0;
    for (const qv::loader::ScriptCopies& copies : expansion.build(outline.topNodes, true)) nodes += copies.nodes;
    return nodes;
}

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "template and inherited copies reckoned before OGRE makes them");
    // OGRE's log written nowhere, as the game's.
    new Ogre::LogManager();
    Ogre::LogManager::getSingleton().createLog("bench", true, false, true);
    new Ogre::Root("", "", "");
    new Ogre::OverlaySystem();
    Ogre::ResourceGroupManager::getSingleton().createResourceGroup(kGroup);
    qv::loader::installScriptCompilerReport();
    Ogre::ScriptCompilerListener* checks = Ogre::ScriptCompilerManager::getSingleton().getListener();

    const int depth = 1000;
    const std::string chain = templateChain(depth), doubleChain = templateChain(2 * depth);
    runs.compare("template chain, 2D against D = " + std::to_string(depth) + ", checked",
                 [&] { parseOverlays(doubleChain, checks); }, [&] { parseOverlays(chain, checks); });
    const std::string two = twoALevel(9);
    runs.compare("two elements a level, depth 9: checked against OGRE alone", [&] { parseOverlays(two, checks); },
                 [&] { parseOverlays(two, nullptr); });

    const std::string forty = twoALevel(40), fourteen = twoALevel(14);
    runs.compare("two elements a level, depth 40 against depth 14, checked", [&] { parseOverlays(forty, checks); },
                 [&] { parseOverlays(fourteen, checks); });

    const int links = 5000;
    const std::string materials = materialChain(links), doubleMaterials = materialChain(2 * links);
    std::size_t sink = 0;
    runs.compare("material chain, 2D against D = " + std::to_string(links) + ", the checks' reckoning",
                 [&] { sink += reckonMaterials(doubleMaterials); }, [&] { sink += reckonMaterials(materials); });
    const int levels = 400;
    const std::string diamond = materialDiamond(levels), doubleDiamond = materialDiamond(2 * levels);
    runs.compare("material diamond, 2D against D = " + std::to_string(levels) + ", the checks' reckoning",
                 [&] { sink += reckonMaterials(doubleDiamond); }, [&] { sink += reckonMaterials(diamond); });
    const std::string made = materialDiamond(24);
    runs.compare("material diamond, depth 24: checked against OGRE alone", [&] { parseMaterials(made, checks); },
                 [&] { parseMaterials(made, nullptr); });
    runs.note(std::to_string(sink) + " words reckoned");
    Ogre::ScriptCompilerManager::getSingleton().setListener(checks);
    return runs.finish();
}
