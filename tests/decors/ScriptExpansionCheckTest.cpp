// Variables and inheritance that OGRE's compiler would copy without end (a
// stack overflow) or into millions of nodes (minutes and gigabytes) are left
// out with a data error; what expands within the bound is built as OGRE
// builds it.
#include "ScriptGroups.h"

#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kBound = std::to_string(qv::loader::kMaxScriptExpansion);
const std::string kBytes = std::to_string(qv::loader::kMaxScriptExpansionBytes);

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
                  {"fine.material", "set $c \"$h $h\"\nset $h 0.5\n" + ambientMaterial("Fine", "$c $h")},
                  // A circle of variables of two imported scripts, which the script cannot unset.
                  {"imports.material", "import * from \"ping.inc\"\nimport * from \"pong.inc\"\n" +
                                           ambientMaterial("Imports", "$ping")},
                  {"ping.inc", "set $ping \"$pong\"\nabstract material PingBase\n{\n}\n"},
                  {"pong.inc", "set $pong \"$ping\"\nabstract material PongBase\n{\n}\n"}}}});
    for (const std::string& line : std::vector<std::string>{
             "itself.material: line 1: the value of $a expands without end or past " + kBound + " words or " + kBytes + " bytes; $a is not set\n",
             // $v2 expands to 2^20 words, $v3 to 2^19.
             "doubling.material: line 3: the value of $v2 expands without end or past " + kBound +
                 " words or " + kBytes + " bytes; $v2 is not set\n",
             std::string("doubling.material: line 30: undefined variable: $v2\n"),
             "imports.material: line 3: material 'Imports' expands past " + kBound +
                 " nodes through what it inherits and its variables; it is not built\n",
         })
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
    EXPECT_EQ(run.errors.find("$v3 is not set"), std::string::npos) << run.errors;
    for (const char* name : {"Itself", "Doubling"}) EXPECT_TRUE(qvtest::materialMade(name, group)) << name;
    EXPECT_FALSE(qvtest::materialMade("Imports", group));
    Ogre::MaterialPtr fine = Ogre::MaterialManager::getSingleton().getByName("Fine", group);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->getTechnique(0)->getPass(0)->getAmbient(), Ogre::ColourValue(0.5f, 0.5f, 0.5f));
}

// Techniques T0 ... T(N-1) in a material.
std::string techniques(const std::string& name, int count) {
    std::string text = "material " + name + "\n{\n";
    for (int i = 0; i < count; ++i) text += "    technique T" + std::to_string(i) + "\n    {\n    }\n";
    return text + "}\n";
}

std::size_t techniquesOf(const std::string& name, const std::string& group) {
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name, group);
    return material ? material->getNumTechniques() : 0;
}

// OGRE builds the objects in order, each inheriting its bases as they stand:
// a base built before brings what it inherited, one that comes later as
// written, the object itself as it grows; a technique named '*' is copied
// for each technique of the base.
TEST(ScriptExpansionCheck, ObjectsAreReckonedAsOgreBuildsThem) {
    const std::string group = "RunawayObjects";
    // Mi (at line 19 + 9 (21 - i) from M21 on) takes in about 25 * 2^(22 - i)
    // nodes: with those before, M7 takes the script past the bound.
    const std::string small = "abstract material Base\n{\n    technique\n    {\n    }\n    technique\n    {\n    }\n}\n"
                              "material Small : Base\n{\n}\n";
    // Each copy of the technique named '*' takes 1000 words: 1100 of them.
    std::string hundred = "a";
    for (int i = 1; i < 100; ++i) hundred += " a";
    const std::string wildcard = "set $w \"$x $x $x $x $x $x $x $x $x $x\"\nset $x \"" + hundred + "\"\n" +
                                 techniques("Many", 1100) +
                                 "material Each : Many\n{\n    technique *\n    {\n        pass\n        {\n"
                                 "            ambient $w\n        }\n    }\n}\n";
    // Each object inside Inside copies Inside as it grows: 3.3 million nodes.
    std::string inside = "material Inside\n{\n";
    for (int i = 0; i < 6; ++i)
        inside += "    material B : Inside\n    {\n    }\n    material C : Inside Small\n    {\n    }\n";
    inside += "}\n";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group,
        {{{{"doubling.material", small + doublingObjects(22) + "material Top : M0\n{\n}\n"},
           {"inside.material", inside},
           {"circle.material", "material Ping : Pong\n{\n    technique ping\n    {\n    }\n}\n"
                               "material Pong : Ping\n{\n    technique pong\n    {\n    }\n}\n"
                               "material Itself\n{\n    technique inner : Itself\n    {\n    }\n}\n"},
           {"wildcard.material", wildcard + techniques("Three", 3) +
                                     "material Few : Three\n{\n    technique *\n    {\n    }\n}\n"},
           {"property.material", doublingVariables(19) + "colour $v0\ncolour $v0\nmaterial After\n{\n}\n"}}}});
    for (const std::string& line : {
             "doubling.material: line 145: the objects from here on are not built: with those before, they expand "
             "past " + kBound + " nodes through what they inherit and their variables\n",
             "wildcard.material: line 3306: material 'Each' expands past " + kBound +
                 " nodes through what it inherits and its variables; it is not built\n",
             "property.material: line 22: the objects from here on are not built: with those before, they expand "
             "past " + kBound + " nodes through what they inherit and their variables\n",
             "inside.material: line 1: material 'Inside' expands past " + kBound +
                 " nodes through what it inherits and its variables; it is not built\n",
         })
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
    for (const char* name : {"Top", "Each", "After", "Inside"}) EXPECT_FALSE(qvtest::materialMade(name, group)) << name;
    for (const auto& [name, count] : std::vector<std::pair<std::string, std::size_t>>{
             {"Small", 2}, {"Ping", 2}, {"Pong", 2}, {"Itself", 1}, {"Many", 1100}, {"Few", 3}})
        EXPECT_EQ(techniquesOf(name, group), count) << name << "\n" << run.errors;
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

// An imported script's objects are built with what it imports in turn, and
// the scripts a script imports share one bound.
TEST(ScriptExpansionCheck, ImportsThatExpandPastTheBoundAreNotImported) {
    const std::string group = "RunawayImport";
    // M0 takes about 377000 nodes, the script about 753000.
    const std::string bomb = doublingObjects(14);
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"user.material", "import * from \"bomb.inc\"\nmaterial User : M21\n{\n}\n"},
                  {"bomb.inc", doublingObjects(22)},
                  {"through.material", "import * from \"inherits.inc\"\nmaterial Through : M13\n{\n}\n"},
                  {"inherits.inc", "import * from \"small.inc\"\nmaterial Thrice : M0 M0 M0\n{\n}\n"},
                  {"small.inc", bomb},
                  {"two.material", "import * from \"one.inc\"\nimport * from \"other.inc\"\n"
                                   "material Two : M13\n{\n}\n"},
                  {"one.inc", bomb},
                  {"other.inc", bomb}}}});
    for (const std::string& line : {
             "user.material: line 1: bomb.inc is not imported: its line 133: with the scripts imported before, the "
             "objects from here on take the imports past " + kBound + " nodes through what they inherit\n",
             "through.material: line 1: inherits.inc is not imported: its line 2: with the scripts imported before, "
             "the objects from here on take the imports past " + kBound + " nodes through what they inherit\n",
             "two.material: line 2: other.inc is not imported: its line 115: with the scripts imported before, the "
             "objects from here on take the imports past " + kBound + " nodes through what they inherit\n",
         })
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
    // What is refused brings nothing, nor what it imports; what is not is imported.
    for (const auto& [name, count] :
         std::vector<std::pair<std::string, std::size_t>>{{"User", 0}, {"Through", 0}, {"Two", 2}})
        EXPECT_EQ(techniquesOf(name, group), count) << name << "\n" << run.errors;
}

}  // namespace
