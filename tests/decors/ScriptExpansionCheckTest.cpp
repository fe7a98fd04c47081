// Variables and inheritance that OGRE's compiler would copy without end (a
// stack overflow) or into millions of nodes (minutes and gigabytes) are left
// out with a data error; what expands within the bound is built.
#include "ScriptGroups.h"

#include "Quivrance/Loader/ScriptExpansionCheck.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kBound = std::to_string(qv::loader::kMaxScriptExpansion);

// A material whose pass's ambient colour is `value`.
std::string ambientMaterial(const std::string& name, const std::string& value) {
    return "material " + name + "\n{\n    technique\n    {\n        pass\n        {\n            ambient " + value +
           "\n        }\n    }\n}\n";
}

// Variables $v0 ... $vN, each the next one twice; $vN is a colour part.
std::string doublingVariables(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "set $v" + std::to_string(i) + " \"$v" + std::to_string(i + 1) + " $v" + std::to_string(i + 1) + "\"\n";
    return text + "set $v" + std::to_string(count) + " 0.5\n";
}

// Objects MN ... M0, each inheriting the one before twice inside: OGRE
// copies each after it has built the one it inherits, 2^N copies in M0.
std::string doublingObjects(int count) {
    std::string text = "abstract material M" + std::to_string(count) + "\n{\n    technique\n    {\n    }\n}\n";
    for (int i = count - 1; i >= 0; --i) {
        const std::string next = "M" + std::to_string(i + 1);
        text += "abstract material M" + std::to_string(i) + "\n{\n    technique first : " + next +
                "\n    {\n    }\n    technique second : " + next + "\n    {\n    }\n}\n";
    }
    return text;
}

TEST(ScriptExpansionCheck, VariablesThatExpandWithoutEndAreNotSet) {
    const std::string group = "RunawayVariables";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"itself.material", "set $a \"$a 1\"\n" + ambientMaterial("Itself", "$a")},
                  {"doubling.material", doublingVariables(22) + ambientMaterial("Doubling", "$v2 $v21 $v22")},
                  {"fine.material", "set $c \"$h $h\"\nset $h 0.5\n" + ambientMaterial("Fine", "$c $h")}}}});
    for (const std::string& line : std::vector<std::string>{
             "itself.material: line 1: the value of $a expands without end or past " + kBound + " words; $a is not set\n",
             // $v2 expands to 2^20 words, $v3 to 2^19.
             "doubling.material: line 3: the value of $v2 expands without end or past " + kBound +
                 " words; $v2 is not set\n",
             std::string("doubling.material: line 30: undefined variable: $v2\n"),
         })
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
    EXPECT_EQ(run.errors.find("$v3 is not set"), std::string::npos) << run.errors;
    for (const char* name : {"Itself", "Doubling"}) EXPECT_TRUE(qvtest::materialMade(name, group)) << name;
    Ogre::MaterialPtr fine = Ogre::MaterialManager::getSingleton().getByName("Fine", group);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->getTechnique(0)->getPass(0)->getAmbient(), Ogre::ColourValue(0.5f, 0.5f, 0.5f));
}

TEST(ScriptExpansionCheck, ObjectsThatExpandWithoutEndAreNotBuilt) {
    const std::string group = "RunawayObjects";
    // Mi (at line 19 + 9 (21 - i) from M21 on) takes in about 25 * 2^(22 - i)
    // nodes: with those before, M7 takes the script past the bound.
    const std::string small = "abstract material Base\n{\n    technique\n    {\n    }\n    technique\n    {\n    }\n}\n"
                              "material Small : Base\n{\n}\n";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"doubling.material", small + doublingObjects(22) + "material Top : M0\n{\n}\n"},
                  {"itself.material", "material Itself\n{\n    technique inner : Itself\n    {\n    }\n}\n"
                                      "material Beside\n{\n}\n"}}}});
    for (const std::string& line : {
             "doubling.material: line 145: the objects from here on are not built: with those before, they expand "
             "past " + kBound + " nodes through what they inherit and their variables\n",
             "itself.material: line 1: material 'Itself' expands without end or past " + kBound +
                 " nodes through what it inherits and its variables; it is not built\n",
         })
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
    for (const char* name : {"Top", "Itself"}) EXPECT_FALSE(qvtest::materialMade(name, group)) << name;
    for (const char* name : {"Small", "Beside"}) EXPECT_TRUE(qvtest::materialMade(name, group)) << name;
    EXPECT_EQ(Ogre::MaterialManager::getSingleton().getByName("Small", group)->getNumTechniques(), 2u);
}

// What is written counts no copy: objects that together, or alone, hold more
// nodes than the bound, and an imported script of them, are built as OGRE
// builds them.
TEST(ScriptExpansionCheck, ObjectsAsWrittenAreBuiltHoweverLarge) {
    const std::string group = "LargeObjects";
    // A material of `count` LOD values, a node each.
    const auto lodMaterial = [](const std::string& name, std::size_t count) {
        std::string text = "material " + name + "\n{\n    lod_values";
        for (std::size_t i = 0; i < count; ++i) text += " 1";
        return text + "\n}\n";
    };
    const std::size_t half = qv::loader::kMaxScriptExpansion / 2 + 1;
    const std::string large = lodMaterial("First", half) + lodMaterial("Second", half);
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"large.material", large},
                  {"alone.material", lodMaterial("Alone", 2 * half)},
                  {"user.material", "import * from \"large.inc\"\nmaterial User : Base\n{\n}\n"},
                  {"large.inc", large + ambientMaterial("Base", "0.25 0.5 0.75")}}}});
    EXPECT_EQ(run.errors.find(kBound), std::string::npos) << run.errors.substr(0, 2000);
    for (const char* name : {"First", "Second", "Alone"}) EXPECT_TRUE(qvtest::materialMade(name, group)) << name;
    Ogre::MaterialPtr user = Ogre::MaterialManager::getSingleton().getByName("User", group);
    ASSERT_TRUE(user);
    ASSERT_EQ(user->getNumTechniques(), 1u);
    EXPECT_EQ(user->getTechnique(0)->getPass(0)->getAmbient(), Ogre::ColourValue(0.25f, 0.5f, 0.75f));
}

// The imported script's own variables and objects count too.
TEST(ScriptExpansionCheck, AnImportedScriptThatExpandsWithoutEndIsNotImported) {
    const std::string group = "RunawayImport";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"user.material", "import * from \"bomb.inc\"\nmaterial User : M21\n{\n}\n"},
                  {"bomb.inc", doublingObjects(22)}}}});
    EXPECT_NE(run.errors.find("user.material: line 1: bomb.inc is not imported: its line 133: the objects from here on "
                              "take the script past " + kBound + " nodes"),
              std::string::npos)
        << run.errors;
    ASSERT_TRUE(qvtest::materialMade("User", group));
    EXPECT_EQ(Ogre::MaterialManager::getSingleton().getByName("User", group)->getNumTechniques(), 0u);
}

}  // namespace
