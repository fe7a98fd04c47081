// A program's default parameters are checked against the layout OGRE makes
// for them as it builds the program: after the scripts are loaded, OGRE's
// managers of programs hold exactly what the scripts define, each found by
// its name and by its handle, and no other program is touched.

#include "ScriptGroups.h"

#include <Ogre.h>
#include <OgreHighLevelGpuProgramManager.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// name@group of every program the manager holds, and those it does not find
// again by name or by handle (its tables out of step).
struct Held {
    std::set<std::string> names;
    std::set<std::string> lost;
};

// The program of the name and group that the manager holds itself: OGRE's
// assembler manager answers a name with the high-level program of that name
// first (a script may define one of each).
Ogre::ResourcePtr ownByName(Ogre::ResourceManager& manager, const Ogre::ResourcePtr& program) {
    if (auto* assembler = dynamic_cast<Ogre::GpuProgramManager*>(&manager))
        return assembler->getResourceByName(program->getName(), program->getGroup(), false);
    return manager.getResourceByName(program->getName(), program->getGroup());
}

Held heldBy(Ogre::ResourceManager& manager) {
    Held held;
    for (auto each = manager.getResourceIterator(); each.hasMoreElements(); each.moveNext()) {
        const Ogre::ResourcePtr& program = each.peekNextValue();
        const std::string name = program->getName() + "@" + program->getGroup();
        held.names.insert(name);
        if (manager.getByHandle(program->getHandle()) != program || ownByName(manager, program) != program)
            held.lost.insert(name);
    }
    return held;
}

std::set<std::string> added(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> result;
    for (const std::string& name : after)
        if (!before.count(name)) result.insert(name);
    return result;
}

// The handles the managers give the next program they make (one made and removed).
Ogre::ResourceHandle nextAssemblerHandle() {
    auto& manager = Ogre::GpuProgramManager::getSingleton();
    const Ogre::ResourcePtr probe =
        manager.create("ProgramDefaultsProbe", "General", Ogre::GPT_VERTEX_PROGRAM, "arbvp1");
    manager.remove(probe);
    return probe->getHandle() + 1;
}

Ogre::ResourceHandle nextHighLevelHandle() {
    auto& manager = Ogre::HighLevelGpuProgramManager::getSingleton();
    const Ogre::ResourcePtr probe =
        manager.createProgram("ProgramDefaultsProbe", "General", "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
    manager.remove(probe);
    return probe->getHandle() + 1;
}

TEST(ProgramDefaults, LeaveInOgreWhatTheScriptsDefineAndNothingElse) {
    auto& highLevel = Ogre::HighLevelGpuProgramManager::getSingleton();
    auto& assembler = Ogre::GpuProgramManager::getSingleton();
    qvtest::initialiseScriptGroup("ProgramDefaultsWarm", {});
    // Assembler programs up to the handle the glsl program's layout would
    // take among high-level ones: the two tables number their programs apart.
    const Ogre::ResourceHandle assemblerHandle = nextAssemblerHandle();
    while (nextHighLevelHandle() < assemblerHandle) continue;
    const Ogre::ResourceHandle highLevelHandle = nextHighLevelHandle();
    const int assemblerPrograms = int(highLevelHandle - assemblerHandle) + 4;

    const Held highLevelBefore = heldBy(highLevel), assemblerBefore = heldBy(assembler);
    std::string programs;
    std::set<std::string> assemblerNames;
    for (int index = 0; index < assemblerPrograms; ++index) {
        const std::string name = "DefaultsAsm" + std::to_string(index);
        programs += "vertex_program " + name + " asm\n{\n source defaults.vp\n syntax arbvp1\n default_params\n {\n"
                    "  param_indexed 0 float4 1 2 3 4\n }\n}\n";
        assemblerNames.insert(name + "@ProgramDefaults");
    }
    programs += "fragment_program DefaultsTint glsl\n{\n source defaults.frag\n default_params\n {\n"
                "  param_named tint float4 1 2 3 4\n }\n}\n";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        "ProgramDefaults", {{{{"defaults.program", programs},
                              {"defaults.vp", "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n"},
                              {"defaults.frag", "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n"}}}});
    EXPECT_EQ(run.errors, "");

    const Held highLevelAfter = heldBy(highLevel), assemblerAfter = heldBy(assembler);
    EXPECT_EQ(added(highLevelBefore.names, highLevelAfter.names), std::set<std::string>{"DefaultsTint@ProgramDefaults"});
    EXPECT_EQ(added(assemblerBefore.names, assemblerAfter.names), assemblerNames);
    EXPECT_EQ(highLevelAfter.lost, std::set<std::string>{});
    EXPECT_EQ(assemblerAfter.lost, std::set<std::string>{});
    // Every program is where it was: none lost its place, none left.
    for (const std::string& name : assemblerBefore.names) EXPECT_TRUE(assemblerAfter.names.count(name)) << name;
    for (const std::string& name : highLevelBefore.names) EXPECT_TRUE(highLevelAfter.names.count(name)) << name;

    // The default parameters are set, on the program the script defines.
    const Ogre::GpuProgramPtr tint = highLevel.getByName("DefaultsTint", "ProgramDefaults");
    ASSERT_TRUE(tint);
    const Ogre::GpuProgramParametersSharedPtr defaults = tint->getDefaultParameters();
    EXPECT_EQ(defaults->getFloatPointer(defaults->getConstantDefinition("tint").physicalIndex)[3], 4);
}


// A pass's references are laid out once a script, by the program itself:
// an assembler program that OGRE's other manager numbers as the glsl
// program referred to before it takes its parameters by index unsaid.
TEST(ProgramDefaults, ReferencesAreLaidOutByTheirOwnProgram) {
    qvtest::initialiseScriptGroup("ReferredLayoutsWarm", {});
    const Ogre::ResourceHandle assemblerHandle = nextAssemblerHandle();
    while (nextHighLevelHandle() < assemblerHandle) continue;
    const Ogre::ResourceHandle highLevelHandle = nextHighLevelHandle();
    // The last assembler program takes the glsl program's number.
    const int assemblerPrograms = int(highLevelHandle - assemblerHandle) + 1;
    std::string script;
    for (int index = 0; index < assemblerPrograms; ++index)
        script += "vertex_program LayoutsAsm" + std::to_string(index) +
                  " asm\n{\n source layouts.vp\n syntax arbvp1\n}\n";
    script += "fragment_program LayoutsTint glsl\n{\n source layouts.frag\n}\n"
              "material LayoutsBoth\n{\n technique\n {\n  pass\n  {\n"
              "   fragment_program_ref LayoutsTint\n   {\n    param_named tint float4 1 2 3 4\n   }\n"
              "   vertex_program_ref LayoutsAsm" + std::to_string(assemblerPrograms - 1) +
              "\n   {\n    param_indexed 0 float4 1 2 3 4\n   }\n  }\n }\n}\n";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        "ReferredLayouts", {{{{"layouts.material", script},
                              {"layouts.vp", "!!ARBvp1.0\nPARAM scale = program.local[0];\n"
                                             "MUL result.position, vertex.position, scale;\nEND\n"},
                              {"layouts.frag", "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n"}}}});
    const Ogre::GpuProgramPtr assembler = Ogre::GpuProgramManager::getSingleton().getByName(
        "LayoutsAsm" + std::to_string(assemblerPrograms - 1), "ReferredLayouts", false);
    const Ogre::GpuProgramPtr tint =
        Ogre::HighLevelGpuProgramManager::getSingleton().getByName("LayoutsTint", "ReferredLayouts");
    ASSERT_TRUE(assembler && tint);
    ASSERT_EQ(assembler->getHandle(), tint->getHandle()) << "the two programs were meant to share a number";
    EXPECT_EQ(run.errors, "");
}

}  // namespace
