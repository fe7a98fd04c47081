// Variables and inheritance that OGRE's compiler would copy without end (a
// stack overflow) or into millions of nodes (minutes and gigabytes) are left
// out with a data error; what expands within the bound is built as OGRE
// builds it.
#include "ScriptGroups.h"

#include "Quivrance/Loader/Checks/ScriptCheckWork.h"
#include "Quivrance/Loader/Checks/ScriptExpansionCheck.h"
#include "Quivrance/Loader/Checks/ScriptInheritedCopies.h"
#include "Quivrance/Loader/Checks/ScriptTreeCheck.h"
#include "Quivrance/Loader/Checks/OgreScriptTokens.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The bound of a few lines' copies: the floor.
const std::string kMemory = std::to_string(qv::loader::kScriptCopyMemoryFloor) + " bytes of memory";

// A material whose pass's ambient colour is `value`.
std::string ambientMaterial(const std::string& name, const std::string& value) {
    return "material " + name + "\n{\n    technique\n    {\n        pass\n        {\n            ambient " + value +
           "\n        }\n    }\n}\n";
}

// Variables $v0 ... $vN, each the next one twice; $vN is a colour part,
// or `leaf`.
std::string doublingVariables(int count, const std::string& leaf = "0.5") {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "set $v" + std::to_string(i) + " \"$v" + std::to_string(i + 1) + " $v" + std::to_string(i + 1) + "\"\n";
    return text + "set $v" + std::to_string(count) + " " + leaf + "\n";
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
                  {"doubling.material", doublingVariables(22) + ambientMaterial("Doubling", "$v5 $v21 $v22")},
                  {"fine.material", "set $c \"$h $h\"\nset $h 0.5\n" + ambientMaterial("Fine", "$c $h")},
                  // A circle of variables of two imported scripts, which the script cannot unset.
                  {"imports.material", "import * from \"ping.inc\"\nimport * from \"pong.inc\"\n" +
                                           ambientMaterial("Imports", "$ping")},
                  {"ping.inc", "set $ping \"$pong\"\nabstract material PingBase\n{\n}\n"},
                  {"pong.inc", "set $pong \"$ping\"\nabstract material PongBase\n{\n}\n"}}}});
    for (const std::string& line : std::vector<std::string>{
             "itself.material: line 1: the value of $a expands without end or past " + kMemory + "; $a is not set\n",
             // $v6 expands to 2^16 words, read with 2^17 - 2 variables (65 MB in
             // OGRE's compiler), $v7 to half that.
             "doubling.material: line 6: the value of $v5 expands without end or past " + kMemory +
                 "; $v5 is not set\n",
             "doubling.material: line 7: the value of $v6 expands without end or past " + kMemory +
                 "; $v6 is not set\n",
             std::string("doubling.material: line 30: undefined variable: $v5\n"),
             "imports.material: line 3: material 'Imports' expands past " + kMemory +
                 " through what it inherits and its variables; it is not built\n",
         })
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
    EXPECT_EQ(run.errors.find("$v7 is not set"), std::string::npos) << run.errors;
    for (const char* name : {"Itself", "Doubling"}) EXPECT_TRUE(qvtest::materialMade(name, group)) << name;
    EXPECT_FALSE(qvtest::materialMade("Imports", group));
    Ogre::MaterialPtr fine = Ogre::MaterialManager::getSingleton().getByName("Fine", group);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->getTechnique(0)->getPass(0)->getAmbient(), Ogre::ColourValue(0.5f, 0.5f, 0.5f));
}

// Variables $v0 ... $v(N-1), each but the first the one before it, set in
// that order: each is reckoned after the one it refers to.
std::string chainedVariables(int count) {
    std::string text = "set $v0 0.5\n";
    for (int i = 1; i < count; ++i) text += "set $v" + std::to_string(i) + " \"$v" + std::to_string(i - 1) + "\"\n";
    return text;
}

TEST(ScriptExpansionCheck, AChainOfVariablesIsHeldToItsDepthWhateverOrderItIsSetIn) {
    // OGRE's compiler recurses along the chain where a variable is used: one
    // of 100,000 ended the process (a stack overflow), though each variable,
    // reckoned after the one before it, was one deep to the check.
    const std::string group = "ChainedVariables";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"deep.material", chainedVariables(100000) + ambientMaterial("Deep", "$v99999 $v0 $v0")},
                  {"short.material", chainedVariables(900) + ambientMaterial("Short", "$v899 $v899 $v899")}}}});
    EXPECT_NE(run.errors.find("deep.material: line 1001: the value of $v1000 expands without end"), std::string::npos)
        << run.errors.substr(0, 2000);
    EXPECT_EQ(run.errors.find("$v999 is not set"), std::string::npos) << run.errors.substr(0, 2000);
    EXPECT_EQ(run.errors.find("short.material"), std::string::npos) << run.errors.substr(0, 2000);
    Ogre::MaterialPtr chained = Ogre::MaterialManager::getSingleton().getByName("Short", group);
    ASSERT_TRUE(chained);
    EXPECT_EQ(chained->getTechnique(0)->getPass(0)->getAmbient(), Ogre::ColourValue(0.5f, 0.5f, 0.5f));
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
    // Mi (at line 19 + 9 (21 - i) from M21 on) copies about 11 * 2^(22 - i)
    // words: with those before, M9 takes the script past the floor.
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
           // $v0 to $v2 are not set; $v3 takes 2^15 words read with 2^16 - 2
           // variables (33 MB), twice.
           {"property.material", doublingVariables(18) + "colour $v3\ncolour $v3\nmaterial After\n{\n}\n"}}}});
    for (const std::string& line : {
             "doubling.material: line 127: the objects from here on are not built: with those before, they expand "
             "past " + kMemory + " through what they inherit and their variables\n",
             "wildcard.material: line 3306: material 'Each' expands past " + kMemory +
                 " through what it inherits and its variables; it is not built\n",
             "property.material: line 21: the objects from here on are not built: with those before, they expand "
             "past " + kMemory + " through what they inherit and their variables\n",
             "inside.material: line 1: material 'Inside' expands past " + kMemory +
                 " through what it inherits and its variables; it is not built\n",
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
    const std::size_t half = 500001;
    const std::string large = lodMaterial("First", half) + lodMaterial("Second", half);
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"large.material", large},
                  {"alone.material", lodMaterial("Alone", 2 * half)},
                  {"user.material", "import * from \"large.inc\"\nmaterial User : Base\n{\n}\n"},
                  {"large.inc", large + ambientMaterial("Base", "0.25 0.5 0.75")}}}});
    EXPECT_EQ(run.errors.find(kMemory), std::string::npos) << run.errors.substr(0, 2000);
    for (const char* name : {"First", "Second", "Alone"}) EXPECT_TRUE(qvtest::materialMade(name, group)) << name;
    Ogre::MaterialPtr user = Ogre::MaterialManager::getSingleton().getByName("User", group);
    ASSERT_TRUE(user);
    ASSERT_EQ(user->getNumTechniques(), 1u);
    EXPECT_EQ(user->getTechnique(0)->getPass(0)->getAmbient(), Ogre::ColourValue(0.25f, 0.5f, 0.75f));
}

// An imported script's objects are built with what it imports in turn, and
// the scripts a script imports share one bound: an import whose objects
// would pass it brings only what it imports (and its variables).
TEST(ScriptExpansionCheck, ImportsWhoseObjectsExpandPastTheBoundBringOnlyWhatTheyImport) {
    const std::string group = "RunawayImport";
    // M0 copies hundreds of thousands of words: the script is past the floor
    // from M1 (its line 115) on. A script of 12 levels keeps within it
    // alone, not beside another.
    const std::string bomb = doublingObjects(14);
    const std::string half = doublingObjects(12);
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"user.material", "import * from \"bomb.inc\"\nimport M0 from \"bomb.inc\"\nmaterial User : M21\n{\n}\n"},
                  {"bomb.inc", doublingObjects(22)},
                  {"through.material", "import * from \"inherits.inc\"\nmaterial Through : M13\n{\n}\n"},
                  {"inherits.inc", "import * from \"small.inc\"\nmaterial Thrice : M0 M0 M0\n{\n}\n"},
                  {"small.inc", bomb},
                  {"two.material", "import * from \"one.inc\"\nimport * from \"other.inc\"\n"
                                   "material Two : M10\n{\n}\n"},
                  {"one.inc", half},
                  {"other.inc", half}}}});
    for (const std::string& line : {
             "user.material: line 1: the objects of bomb.inc are not imported (what it imports and its variables are): its line 115: with the scripts imported before, the "
             "objects from here on take the imports past " + kMemory + " through what they inherit\n",
             "inherits.inc: line 1: the objects of small.inc are not imported (what it imports and its variables are): its line 115: with the scripts imported before, "
             "the objects from here on take the imports past " + kMemory + " through what they inherit\n",
             "two.material: line 2: the objects of other.inc are not imported (what it imports and its variables are): its line 79: with the scripts imported before, the "
             "objects from here on take the imports past " + kMemory + " through what they inherit\n",
         })
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
    // What is refused brings none of its objects, but what it imports.
    for (const auto& [name, count] :
         std::vector<std::pair<std::string, std::size_t>>{{"User", 0}, {"Through", 0}, {"Thrice", 0}, {"Two", 2}})
        EXPECT_EQ(techniquesOf(name, group), count) << name << "\n" << run.errors;
}

}  // namespace

namespace {

// `count` materials NAME0 ..., each written `head` (": Base") and holding `body`.
std::string materials(const std::string& name, int count, const std::string& head, const std::string& body) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "material " + name + std::to_string(i) + head + "\n{\n" + body + "}\n";
    return text;
}

// A word used in many places is copied into each: past the bound of memory,
// however few the nodes (a 20 MB word in 50 materials made OGRE copy 1 GB).
// So is a word inherited.
TEST(ScriptExpansionCheck, WordsAreCopiedWithinTheBoundOfBytes) {
    const std::string group = "CopiedBytes";
    const std::string word(8000000, 'w');  // 134 copies keep within 1 GiB, 135 do not
    std::string uses, bases;
    for (int i = 0; i < 135; ++i) {
        uses += "    set_texture_alias diffuse $w\n";
        bases += " Worded";
    }
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"variable.material", "set $w " + word + "\n" + materials("V", 1, "", uses) +
                                            materials("Few", 1, "", "    set_texture_alias diffuse $w\n")},
                  {"inherited.material", "abstract material Worded\n{\n    set_texture_alias diffuse " + word +
                                             "\n}\n" + materials("I", 1, " :" + bases, "") +
                                             materials("Once", 1, " : Worded", "")}}}});
    // Copies in step with the uses of a variable: bounded by the cap alone.
    const std::string cap = std::to_string(qv::loader::kScriptCopyMemoryCap) + " bytes of memory";
    // (The one that names the word's object 135 times counts once: 16 times
    // the script's written memory bounds it.)
    for (const std::string& line : {
             "variable.material: line 2: material 'V0' expands past " + cap +
                 " through what it inherits and its variables; it is not built\n",
             std::string("inherited.material: line 5: material 'I0' expands past 128871632 bytes of memory "
                         "through what it inherits and its variables; it is not built\n"),
         })
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors.substr(0, 2000);
    for (const char* name : {"V0", "I0"}) EXPECT_FALSE(qvtest::materialMade(name, group)) << name;
    for (const char* name : {"Few0", "Once0"}) EXPECT_TRUE(qvtest::materialMade(name, group)) << name;
}

// OGRE pairs each child of an object that inherits with each child of its
// base: a base of 8000 techniques inherited by an object of as many is not
// built (a base of 120,000 so held the start-up for minutes); the base
// inherited by objects of a few children is.
TEST(ScriptExpansionCheck, ChildrenArePairedWithinTheBound) {
    const std::string group = "PairedChildren";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"paired.material", techniques("Wide", 8000) + techniques("Across : Wide", 8000) +
                                          materials("Few", 3, " : Wide", "    technique T1\n    {\n    }\n")}}}});
    const std::string line = "paired.material: line 24004: material 'Across' expands past " +
                             std::to_string(qv::loader::kMaxScriptPairings) +
                             " pairings of inherited children through what it inherits and its variables; it is not "
                             "built\n";
    EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors.substr(0, 2000);
    EXPECT_FALSE(qvtest::materialMade("Across", group));
    for (const char* name : {"Wide", "Few0", "Few1", "Few2"}) EXPECT_EQ(techniquesOf(name, group), 8000u) << name;
}

// OGRE pairs them level by level, the child objects of each object with the
// children of the object it is paired with: a library of objects that hold
// many objects, over a base of many nodes but few children to an object,
// is built whole (before, the pairs were reckoned as the base's nodes
// times the objects, and every material from the 245th on was lost).
TEST(ScriptExpansionCheck, ALibraryOfManyObjectsOverABaseOfFewChildrenIsBuiltWhole) {
    const std::string group = "NarrowBaseLibrary";
    std::string pass = "        pass\n        {\n";
    for (int i = 0; i < 33; ++i) pass += "            diffuse 1 1 1\n";
    pass += "        }\n";
    std::string base = "material Base\n{\n    technique\n    {\n";
    for (int i = 0; i < 10; ++i) base += pass;
    base += "    }\n}\n";
    std::string body;
    for (int i = 0; i < 300; ++i) body += "    technique\n    {\n    }\n";
    const int count = 400;
    const qvtest::ScriptGroupRun run =
        qvtest::initialiseScriptGroup(group, {{{{"library.material", base + materials("MW", count, " : Base", body)}}}});
    EXPECT_EQ(run.errors.substr(0, 2000), "");
    int made = 0;
    for (int i = 0; i < count; ++i) {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("MW" + std::to_string(i), group);
        made += material && material->getNumTechniques() == 300 && material->getTechnique(0)->getNumPasses() == 10;
    }
    EXPECT_EQ(made, count);
}

// A library of objects that each inherit a base copies in step with its
// own size: built whole, as OGRE builds it, though its copies together pass
// the floor (11,000 materials over a base of about 100 nodes; before, every
// material after the 9,600th was lost).
TEST(ScriptExpansionCheck, ALibraryThatCopiesInStepWithItsSizeIsBuiltWhole) {
    const std::string group = "InStepLibrary";
    std::string pass = "            ambient 0.25 0.5 0.75\n";
    for (int i = 0; i < 24; ++i) pass += "            diffuse 1 1 1\n";
    const std::string base = "material Base\n{\n    technique\n    {\n        pass\n        {\n" + pass +
                             "        }\n    }\n}\n";
    const int count = 11000;
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"library.material", base + materials("MI", count, " : Base", "    set_texture_alias diffuse mi.png\n")}}}});
    EXPECT_EQ(run.errors, "");
    int made = 0;
    for (int i = 0; i < count; ++i) made += qvtest::madeFromBase("MI" + std::to_string(i), group);
    EXPECT_EQ(made, count);
}

// The copies of the script's objects reckoned alone, and the steps taken.
std::vector<qv::loader::ScriptCopies> reckonedInSteps(const std::string& text, std::size_t& steps) {
    const qv::loader::ScriptOutline outline = qv::loader::outlineScript(qv::loader::readScriptTokens(text).tokens);
    qv::loader::WrittenScripts written;
    written.add(outline);
    qv::loader::ScriptExpansion expansion(written.bound());
    const std::size_t before = qv::loader::scriptCheckWork();
    std::vector<qv::loader::ScriptCopies> copies = expansion.build(outline.topNodes, true);
    steps = qv::loader::scriptCheckWork() - before;
    return copies;
}

// The reckoning's own work keeps in step with the script: the entry of an
// object among the script's objects is looked up once, not again at each of
// its bases, each time comparing its name (a 4 MB name inheriting 40,000
// times held the start-up for seconds, a longer one for hours).
TEST(ScriptExpansionCheck, AnObjectOfALongNameInheritingOftenIsReckonedInStep) {
    std::string text = "material B\n{\n}\nmaterial " + std::string(1 << 20, 'N') + " :";
    for (int i = 0; i < 10000; ++i) text += " B";
    text += "\n{\n}\n";
    std::size_t work = 0;
    const std::vector<qv::loader::ScriptCopies> copies = reckonedInSteps(text, work);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_LT(work, 4 * text.size()) << work << " steps for " << text.size() << " bytes";
}

}  // namespace

namespace {

// An abstract base of 4 techniques of 2 passes of 3 texture units, each unit
// showing the texture of one of three variables, with `unitProperties`
// properties of one value more in each unit.
std::string richBase(const std::string& name, int unitProperties) {
    std::string unit = "                texture_unit\n                {\n                    texture $LAYER\n";
    for (int i = 0; i < unitProperties; ++i) unit += "                    tex_coord_set 0\n";
    unit += "                }\n";
    std::string pass = "            pass\n            {\n                ambient 1 1 1\n";
    for (const char* layer : {"$diffuse", "$normal", "$specular"}) {
        std::string withLayer = unit;
        withLayer.replace(withLayer.find("$LAYER"), 6, layer);
        pass += withLayer;
    }
    pass += "            }\n";
    std::string text = "abstract material " + name + "\n{\n";
    for (int technique = 0; technique < 4; ++technique) text += "    technique\n    {\n" + pass + pass + "    }\n";
    return text + "}\n";
}

// `count` materials NAME0 ... over the base, each setting the three layers
// (with `more` words after each texture's name, "2d 4 alpha").
std::string layeredLibrary(const std::string& name, int count, const std::string& base, const std::string& more = "") {
    std::string text;
    const auto layer = [&](const std::string& file) {
        return more.empty() ? file : "\"" + file + " " + more + "\"";
    };
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "material " + name + n + " : " + base + "\n{\n    set $diffuse " + layer("d" + n + ".png") +
                "\n    set $normal " + layer("n" + n + ".png") + "\n    set $specular " + layer("s" + n + ".png") +
                "\n}\n";
    }
    return text;
}

// The nodes of the script's first object, as OGRE's parser holds them.
std::size_t firstObjectNodes(const std::string& text) {
    return qv::loader::outlineScript(qv::loader::readScriptTokens(text).tokens).topNodes.at(0).nodes;
}

// How many of NAME0 ... were made with every layer of their own, the last
// texture unit showing s<i>.png.
int layeredMade(const std::string& name, int count, const std::string& group) {
    int made = 0;
    for (int i = 0; i < count; ++i) {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name + std::to_string(i), group);
        made += material && material->getNumTechniques() == 4 && material->getTechnique(3)->getNumPasses() == 2 &&
                material->getTechnique(3)->getPass(1)->getNumTextureUnitStates() == 3 &&
                material->getTechnique(3)->getPass(1)->getTextureUnitState(2)->getTextureName() ==
                    "s" + std::to_string(i) + ".png";
    }
    return made;
}

// OGRE's material libraries inherit a rich base: their copies grow with the
// objects that inherit it. A script of 6,000 materials over a base of about
// 170 nodes (before, the materials past the 3,166th were lost), and a
// library split as the guide to pictures and materials advises, scripts of 3,000 materials importing
// a base of about 400 (before, those past the 1,893rd), are built whole, as
// OGRE alone builds them.
TEST(ScriptExpansionCheck, LibrariesOverARichBaseAreBuiltWhole) {
    const std::string base = richBase("LayeredBase", 1);    // 165 nodes as OGRE's compiler holds them
    const std::string richer = richBase("RicherBase", 6);  // 405
    EXPECT_GE(firstObjectNodes(base), 200u);
    EXPECT_GE(firstObjectNodes(richer), 400u);
    const auto build = [&](const std::string& mark, bool alone) {
        const std::vector<qvtest::ScriptLocation> scripts = {
            {{{"library" + mark + ".material", base + layeredLibrary("L" + mark + "/", 6000, "LayeredBase")},
              {"richer" + mark + ".material", richer},
              {"first" + mark + ".material", "import RicherBase from \"richer" + mark + ".material\"\n" +
                                                 layeredLibrary("F" + mark + "/", 3000, "RicherBase")},
              {"second" + mark + ".material", "import RicherBase from \"richer" + mark + ".material\"\n" +
                                                  layeredLibrary("S" + mark + "/", 3000, "RicherBase")}}}};
        return alone ? qvtest::initialiseScriptGroupByOgreAlone("RichBase" + mark, scripts)
                     : qvtest::initialiseScriptGroup("RichBase" + mark, scripts);
    };
    EXPECT_EQ(build("Checked", false).errors.substr(0, 2000), "");
    build("Alone", true);
    for (const auto& [name, count] : std::vector<std::pair<std::string, int>>{{"L", 6000}, {"F", 3000}, {"S", 3000}}) {
        EXPECT_EQ(layeredMade(name + "Checked/", count, "RichBaseChecked"), count) << name;
        EXPECT_EQ(layeredMade(name + "Alone/", count, "RichBaseAlone"), count) << name;
    }
}

}  // namespace

namespace {

// What the bound of a script lets OGRE's compiler copy, reckoned as the
// script is checked: "" when every node keeps within it, else the first
// that does not ("line 7: passes 33554432 bytes of memory").
std::string reckonedAlone(const std::string& text) {
    const qv::loader::ScriptOutline outline = qv::loader::outlineScript(qv::loader::readScriptTokens(text).tokens);
    qv::loader::WrittenScripts written;
    written.add(outline);
    const qv::loader::ScriptCopyBound bound = written.bound();
    qv::loader::ScriptExpansion expansion(bound);
    expansion.addVariables(outline.variables);
    for (const qv::loader::ScriptStatement& variable : outline.variables)
        if (expansion.variable(variable.name).first == qv::loader::ScriptExpansion::kEndless)
            return "line " + std::to_string(variable.line) + ": passes " + std::to_string(bound.memory);
    const std::vector<qv::loader::ScriptCopies> copies = expansion.build(outline.topNodes, true);
    qv::loader::ScriptCopies total;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        total += copies[i];
        if (!bound.passedBy(total).empty())
            return "line " + std::to_string(outline.topNodes[i].line) + ": passes " + bound.passedBy(total);
    }
    return "";
}

// `objects` materials over a base whose pass uses $v `uses` times, $v
// being `words` words.
std::string longValueUses(int objects, int uses, int words) {
    std::string text = "set $v \"1";
    for (int i = 1; i < words; ++i) text += " 1";
    text += "\"\nabstract material Long\n{\n technique\n {\n  pass\n  {\n";
    for (int i = 0; i < uses; ++i) text += "   ambient $v\n";
    text += "  }\n }\n}\n";
    for (int i = 0; i < objects; ++i) text += "material Long" + std::to_string(i) + " : Long\n{\n}\n";
    return text;
}

// The bound is reckoned from the script as written: the objects that
// inherit times the bases and values they may each copy once, the uses of
// variables times the values; a floor of 32 MiB, a cap of 1 GiB. Libraries
// whose copies grow with the objects that inherit keep within it, one
// level or two; a few lines that copy one thing many times into one place
// do not, long before OGRE's compiler takes seconds (before, 22 levels of
// doubling variables in 532 bytes could take 720 MB and 40 s).
TEST(ScriptExpansionCheck, TheBoundGrowsWithWhatInheritsNotWithWhatAFewLinesCopy) {
    const std::string rich = richBase("Rich", 6);  // about 400 nodes
    const std::string middle = "abstract material Middle : Rich\n{\n    set $tint 1\n    lod_values 1 2 3\n}\n";
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"6,000 over 400 nodes", rich + layeredLibrary("L", 6000, "Rich")},
             {"2,000 over two levels", rich + middle + layeredLibrary("L", 2000, "Middle")},
             {"a base defined after", layeredLibrary("L", 3000, "Rich") + rich},
             // Each of the base's uses of a variable takes the value's words.
             {"4,000 over 400 nodes, values of four words", rich + layeredLibrary("L", 4000, "Rich", "2d 4 alpha")},
         })
        EXPECT_EQ(reckonedAlone(text), "") << name;
    const std::string floor = std::to_string(qv::loader::kScriptCopyMemoryFloor);
    for (const auto& [name, text, said] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"doubling variables", doublingVariables(20) + ambientMaterial("D", "$v0"), "line 1: passes " + floor},
             // 2^16 words read with 2^17 - 2 variables, each of which OGRE's
             // compiler makes a node of and expands (seconds under the
             // sanitizers); and as many variables of nothing.
             {"doubling variables of 2^16 words", doublingVariables(16) + ambientMaterial("D", "$v0"),
              "line 1: passes " + floor},
             {"doubling variables of 2^15 words", doublingVariables(15) + ambientMaterial("D", "$v0"), ""},
             {"doubling variables of nothing", doublingVariables(16, "\"\"") + ambientMaterial("D", "$v0"),
              "line 1: passes " + floor},
             // $v0 takes 2^15 words read with 2^16 - 2 variables (33 MB), twice.
             {"doubling variables, used twice", doublingVariables(15) + ambientMaterial("D", "$v0 $v0"),
              "line 17: passes " + floor + " bytes of memory"},
             // M1 (at line 115) takes the script past it.
             {"doubling objects", doublingObjects(14), "line 115: passes " + floor + " bytes of memory"},
             // 5 KB: 120 objects over a base using a value of 150 words 150
             // times (2.7 million words, 900 MB and 9 s in OGRE's compiler):
             // each object copies at most 16 times the base and the value.
             {"uses of a long value in a base of a few objects", longValueUses(120, 150, 150),
              "line 284: passes 320246820 bytes of memory"},
             // ... and as soon beside 300 objects that inherit (16 times
             // the script as written bounds it then).
             {"doubling objects beside a library", layeredLibrary("L", 300, "M14") + doublingObjects(14),
              "line 1915: passes 38227456 bytes of memory"},
         })
        EXPECT_EQ(reckonedAlone(text), said) << name;
}

}  // namespace

namespace {

// The words of OGRE's abstract tree as the reckoning counts them: an
// object's class, name, values and braces, a property and its values, each
// other node one.
std::size_t abstractWords(const Ogre::AbstractNodeList& nodes) {
    std::size_t count = 0;
    for (const Ogre::AbstractNodePtr& node : nodes) {
        if (node->type == Ogre::ANT_OBJECT) {
            const auto& object = static_cast<const Ogre::ObjectAbstractNode&>(*node);
            count += 3 + !object.name.empty() + abstractWords(object.values) + abstractWords(object.children);
        } else if (node->type == Ogre::ANT_PROPERTY) {
            count += 1 + abstractWords(static_cast<const Ogre::PropertyAbstractNode&>(*node).values);
        } else {
            ++count;
        }
    }
    return count;
}

// The words of each node outside any object once OGRE's compiler has
// resolved what they inherit; it is stopped there.
struct ResolvedWords : Ogre::ScriptCompilerListener {
    bool postConversion(Ogre::ScriptCompiler*, const Ogre::AbstractNodeListPtr& nodes) override {
        for (const Ogre::AbstractNodePtr& node : *nodes) words.push_back(abstractWords({node}));
        return false;
    }
    std::vector<std::size_t> words;
};

std::vector<std::size_t> resolvedWords(const std::string& text) {
    Ogre::ScriptCompiler compiler;
    ResolvedWords counter;
    compiler.setListener(&counter);
    compiler.compile(text, "copies.material", "CopiedWords");
    return counter.words;
}

// The words OGRE's compiler copies into each object as it inherits: as
// resolved, less as written without bases (each " : BASES" to its line's end).
std::vector<std::size_t> wordsOgreCopies(const std::string& text) {
    std::string written;
    std::size_t at = 0;
    for (std::size_t colon; (colon = text.find(" : ", at)) != std::string::npos; at = text.find('\n', colon))
        written += text.substr(at, colon - at);
    written += text.substr(at);
    std::vector<std::size_t> copied = resolvedWords(text);
    const std::vector<std::size_t> before = resolvedWords(written);
    EXPECT_EQ(copied.size(), before.size());
    for (std::size_t i = 0; i < copied.size() && i < before.size(); ++i) copied[i] -= before[i];
    return copied;
}

// ... and as the check reckons them, from the script's words.
std::vector<std::size_t> wordsReckoned(const std::string& text) {
    const qv::loader::ScriptOutline outline = qv::loader::outlineScript(qv::loader::readScriptTokens(text).tokens);
    qv::loader::WrittenScripts written;
    written.add(outline);
    qv::loader::ScriptExpansion expansion(written.bound());
    std::vector<std::size_t> words;
    for (const qv::loader::ScriptCopies& copies : expansion.build(outline.topNodes, true)) words.push_back(copies.nodes);
    return words;
}

// What the check reads of each node outside any object from OGRE's parse of
// the script (as it reads the scripts OGRE compiles; imported ones it outlines).
struct ParsedTopNodes : Ogre::ScriptCompilerListener {
    void preConversion(Ogre::ScriptCompiler*, Ogre::ConcreteNodeListPtr nodes) override {
        for (const Ogre::ConcreteNodePtr& node : *nodes) tops.push_back(qv::loader::topNodeOf(*node));
    }
    bool postConversion(Ogre::ScriptCompiler*, const Ogre::AbstractNodeListPtr&) override { return false; }
    std::vector<qv::loader::ScriptTopNode> tops;
};

std::vector<qv::loader::ScriptTopNode> parsedTopNodes(const std::string& text) {
    Ogre::ScriptCompiler compiler;
    ParsedTopNodes parsed;
    compiler.setListener(&parsed);
    compiler.compile(text, "parsed.material", "ParsedNodes");
    return parsed.tops;
}

std::size_t total(const std::vector<std::size_t>& counts) {
    std::size_t sum = 0;
    for (std::size_t count : counts) sum += count;
    return sum;
}

std::string material(const std::string& head, const std::string& body) {
    return "material " + head + "\n{\n" + body + "}\n";
}

const std::string kTechnique = "    technique\n    {\n        pass\n        {\n        }\n    }\n";

// D<i> inherits A<i - 1> and B<i - 1>, which each inherit D<i - 1>; D0
// holds `base`. Each name begins with `mark`.
std::string diamonds(int levels, const std::string& base = kTechnique, const std::string& mark = "") {
    std::string text = material(mark + "D0", base);
    for (int i = 1; i <= levels; ++i) {
        const std::string below = std::to_string(i - 1), here = std::to_string(i);
        const std::string d = mark + "D" + below, a = mark + "A" + below, b = mark + "B" + below;
        text += material(a + " : " + d, "") + material(b + " : " + d, "") +
                material(mark + "D" + here + " : " + a + " " + b, "");
    }
    return text;
}

// Chains, diamonds, wide and deep forms of inheriting objects, and the ways
// OGRE merges what they inherit: what OGRE's compiler copies into each
// object, reckoned before it copies. Each object copies the children of its
// bases as they stand, not the bases themselves (a chain of 5,000 materials
// each inheriting the next, written bases first, copies one technique a
// link; before, each link was reckoned to hold every link after it, and the
// materials from the 1,005th on were not built), and merges a base's object
// into its own of the same class and name (a diamond copies its objects
// once a level; before, they were reckoned to double, as its properties do).
TEST(ScriptExpansionCheck, InheritanceIsReckonedAsOgreCopies) {
    const auto chain = [](int links, bool basesFirst) {
        std::string text;
        for (int i = 0; i < links; ++i) {
            const std::string object =
                material("C" + std::to_string(i) + " : C" + std::to_string(i + 1), "");
            text = basesFirst ? object + text : text + object;
        }
        const std::string last = material("C" + std::to_string(links), kTechnique);
        return basesFirst ? last + text : text + last;
    };
    // Each technique of M<i> inherits M<i + 1>: twice a level.
    const auto doubling = [](int levels) {
        std::string text = material("M" + std::to_string(levels), kTechnique);
        for (int i = levels - 1; i >= 0; --i) {
            const std::string next = std::to_string(i + 1);
            text += material("M" + std::to_string(i), "    technique first : M" + next +
                                                          "\n    {\n    }\n    technique second : M" + next +
                                                          "\n    {\n    }\n");
        }
        return text;
    };
    std::string wide = material("Base", kTechnique + kTechnique);
    for (int i = 0; i < 300; ++i) wide += material("W" + std::to_string(i) + " : Base", "    lod_values 1 2\n");
    // Objects inside objects, each inheriting one written before.
    std::string deep = material("Inner", kTechnique);
    for (int i = 0; i < 20; ++i)
        deep += material("N" + std::to_string(i),
                         "    technique t : " + std::string(i == 0 ? "Inner" : "N" + std::to_string(i - 1)) +
                             "\n    {\n        pass p : Inner\n        {\n        }\n    }\n");
    // By name, by place from where the names merged, a name twice, another
    // class of the same name.
    const std::string merged =
        material("Base", "    technique a\n    {\n        pass\n        {\n            ambient 1 1 1\n        }\n"
                         "        pass\n        {\n        }\n    }\n    technique\n    {\n        lod_index 1\n    }\n"
                         "    technique b\n    {\n    }\n    technique\n    {\n    }\n") +
        material("Over : Base", "    technique b\n    {\n    }\n    technique\n    {\n    }\n    technique a\n    {\n"
                                "        pass\n        {\n        }\n        pass named\n        {\n        }\n"
                                "    }\n    technique a\n    {\n    }\n    pass b\n    {\n    }\n");
    // A compositor's passes have no name to OGRE: they merge by place.
    const std::string compositors =
        "compositor Plain\n{\n    technique\n    {\n        target_output\n        {\n"
        "            pass clear\n            {\n            }\n            pass render_quad\n            {\n"
        "                material Quad\n            }\n        }\n    }\n}\n"
        "compositor Tinted : Plain\n{\n    technique\n    {\n        target_output\n        {\n"
        "            pass render_quad\n            {\n                material Tint\n            }\n        }\n    }\n}\n";
    // A base written after, one inheriting itself as it grows, and a base
    // that is not there.
    const std::string order = material("Early : Late Missing", "") + material("Late", kTechnique) +
                              material("Twice : Late Twice", "    technique\n    {\n    }\n");
    const std::string propertied =
        "    technique\n    {\n        pass\n        {\n            ambient 1 1 1\n        }\n    }\n";
    // Objects inside inheriting the object they are in, which OGRE copies
    // while it changes it: nested, and beside one another, each holding an
    // object of its own class and name.
    std::string nested = "            ambient 1 1 1\n";
    for (int i = 0; i < 5; ++i) nested = "technique a : Nest\n{\n" + nested + "}\n";
    std::string beside;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "a" + std::to_string(i);
        beside += "technique " + name + " : Beside\n{\n    technique " + name + "\n    {\n    }\n}\n";
    }
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"chain of 5000, bases first", chain(5000, true)},
             {"chain of 5000, bases last", chain(5000, false)},
             {"diamonds, 20 levels", diamonds(20)},
             {"diamonds of a property, 8 levels", diamonds(8, propertied)},
             {"doubling, 8 levels", doubling(8)},
             {"300 over one base", wide},
             {"objects inside objects", deep},
             {"merged by name and by place", merged},
             {"compositors", compositors},
             {"bases after, itself, missing", order},
             {"nested in the object inherited", material("Nest", nested)},
             {"beside in the object inherited", material("Beside", beside)},
         }) {
        const std::vector<std::size_t> copied = wordsOgreCopies(text);
        EXPECT_EQ(wordsReckoned(text), copied) << name << ": " << total(copied) << " words copied";
    }
    // An object named '*' is copied for each it matches, then dropped: the
    // reckoning counts the copies, not the words dropped.
    const std::string wildcard =
        material("Three", "    technique t1\n    {\n    }\n    technique t2\n    {\n    }\n    technique x\n    {\n"
                          "    }\n") +
        material("Few : Three", "    technique t*\n    {\n        pass\n        {\n        }\n    }\n");
    const std::vector<std::size_t> copied = wordsOgreCopies(wildcard);
    const std::size_t dropped = 7;  // "technique t* { pass { } }"
    EXPECT_EQ(total(wordsReckoned(wildcard)), total(copied) + dropped) << total(copied);
    // Built whole, as OGRE alone builds them.
    const std::string group = "InheritedChain";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(group, {{{{"chain.material", chain(5000, true)}}}});
    EXPECT_EQ(run.errors.substr(0, 2000), "");
    int made = 0;
    for (int i = 0; i <= 5000; ++i) made += techniquesOf("C" + std::to_string(i), group) == 1;
    EXPECT_EQ(made, 5001);
}

// Scripts drawn at random from a few classes, names, properties and bases
// (before and after, outside and inside objects, the object itself): the
// reckoning of each object is what OGRE's compiler copies into it, word for
// word.
TEST(ScriptExpansionCheck, RandomInheritanceIsReckonedAsOgreCopies) {
    std::mt19937 random(90);
    const auto pick = [&random](std::size_t count) { return std::size_t(random() % count); };
    const std::vector<std::string> names = {"", "", "a", "b"};
    const std::vector<std::string> properties = {"", "    lod_index 1\n", "    ambient 1 1 1\n    diffuse 0 0 0\n"};
    std::size_t objects = 0, exact = 0, words = 0;
    for (int script = 0; script < 400; ++script) {
        const std::size_t count = 2 + pick(7);
        const auto base = [&] { return " : M" + std::to_string(pick(count)); };
        // An object at `level` (a technique, a pass, a texture unit; now and
        // then of another class), inheriting at random.
        std::function<std::string(int, const std::string&)> object = [&](int level, const std::string& indent) {
            static const char* const classes[] = {"technique", "pass", "texture_unit"};
            std::string text = indent + classes[pick(4) == 0 ? pick(3) : std::size_t(level)];
            const std::string& name = names[pick(names.size())];
            if (!name.empty()) text += " " + name;
            if (pick(4) == 0) text += base();
            text += "\n" + indent + "{\n" + properties[pick(properties.size())];
            for (std::size_t i = level < 2 ? pick(3) : 0; i > 0; --i) text += object(level + 1, indent + "    ");
            return text + indent + "}\n";
        };
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            std::string head = (pick(5) == 0 ? "abstract material M" : "material M") + std::to_string(i);
            if (pick(2) == 0) {
                head += base();
                if (pick(3) == 0) head += " M" + std::to_string(pick(count));
            }
            std::string body = properties[pick(properties.size())];
            for (std::size_t j = pick(3); j > 0; --j) body += object(0, "    ");
            text += head + "\n{\n" + body + "}\n";
        }
        const std::vector<std::size_t> copied = wordsOgreCopies(text);
        const qv::loader::ScriptOutline outline = qv::loader::outlineScript(qv::loader::readScriptTokens(text).tokens);
        ASSERT_EQ(outline.topNodes.size(), copied.size()) << text;
        qv::loader::InheritedCopies inherited(
            outline.topNodes, [](const std::string& use) { return std::make_pair(std::size_t(1), use.size()); },
            [](const std::string&) { return false; }, qv::loader::WrittenScripts().bound());
        const std::vector<std::size_t> checked = wordsReckoned(text);
        // ... and from OGRE's parse of it.
        const std::vector<qv::loader::ScriptTopNode> parsed = parsedTopNodes(text);
        ASSERT_EQ(parsed.size(), copied.size()) << text;
        qv::loader::InheritedCopies fromParse(
            parsed, [](const std::string& use) { return std::make_pair(std::size_t(1), use.size()); },
            [](const std::string&) { return false; }, qv::loader::WrittenScripts().bound());
        for (std::size_t i = 0; i < copied.size(); ++i) {
            const std::optional<qv::loader::InheritedObject> reckoned = inherited.build(i, {});
            const std::optional<qv::loader::InheritedObject> ofParse = fromParse.build(i, {});
            ++objects;
            words += copied[i];
            exact += reckoned.has_value() && ofParse.has_value();
            EXPECT_EQ(reckoned ? reckoned->copies.nodes : 0, copied[i]) << "M" << i << " of\n" << text;
            EXPECT_EQ(ofParse ? ofParse->copies.nodes : 0, copied[i]) << "M" << i << " of\n" << text;
            EXPECT_EQ(checked.at(i), copied[i]) << "M" << i << " of\n" << text;
        }
    }
    EXPECT_EQ(exact, objects);
    EXPECT_GT(words, 10000u);
}

// The objects of a node as the check outlines them (the scripts it
// imports) and as it reads them from OGRE's parse (the script compiled): the
// same classes, names (none where OGRE takes the word for a value), bases,
// variables and words, in the same places.
TEST(ScriptExpansionCheck, ObjectsAreOutlinedAsOgreParsesThem) {
    for (const std::string text : {
             "abstract material A : B C\n{\n    technique t\n    {\n        pass p : \"q\"\n        {\n"
             "            ambient 1 $one 1\n        }\n    }\n    abstract pass Q\n    {\n    }\n}\n",
             "compositor C\n{\n    technique\n    {\n        target_output\n        {\n"
             "            pass render_quad : P\n            {\n                material $m\n            }\n"
             "        }\n    }\n}\n",
             "particle_system S\n{\n    emitter Point\n    {\n        rate 10\n    }\n"
             "    affector Scaler\n    {\n    }\n}\n",
             "material T\n{\n    technique \"my name\" $v value\n    {\n        set $x 1\n"
             "        import a from b\n        texture_unit u\n        {\n            texture_source video\n"
             "            {\n            }\n        }\n    }\n    lod_values 1 : 2\n}\n",
             "material L :\n\n  B1 B2\n{\n    technique * : X\n    {\n    }\n}\n",
         }) {
        const qv::loader::ScriptOutline outline = qv::loader::outlineScript(qv::loader::readScriptTokens(text).tokens);
        const std::vector<qv::loader::ScriptTopNode> parsed = parsedTopNodes(text);
        ASSERT_EQ(outline.topNodes.size(), parsed.size()) << text;
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            const auto& ours = outline.topNodes[i].objectTree;
            const auto& ogres = parsed[i].objectTree;
            ASSERT_EQ(ours.size(), ogres.size()) << text;
            ASSERT_FALSE(ours.empty()) << text;
            for (std::size_t k = 0; k < ours.size(); ++k) {
                const auto key = [](const qv::loader::ScriptObject& object) {
                    return std::make_tuple(object.parent, object.cls, object.name, object.bases, object.variableUses,
                                           object.headNodes, object.ownNodes, object.statements);
                };
                EXPECT_EQ(key(ours[k]), key(ogres[k])) << "object " << k << " of\n" << text;
                // The outline counts a quoted text with its quotes.
                EXPECT_GE(ours[k].headBytes + ours[k].ownBytes, ogres[k].headBytes + ogres[k].ownBytes) << text;
            }
        }
    }
}

// The reckoning's own work keeps in step with the script for diamonds of
// any depth: one over a base of many objects (merged once, the same pair of
// trees at each level after), and one whose properties double until the
// bound (each object after reckoned past it at once).
TEST(ScriptExpansionCheck, DiamondsAreReckonedInStep) {
    std::string rich;
    for (int t = 0; t < 8; ++t) {
        rich += "    technique t" + std::to_string(t) + "\n    {\n";
        for (int p = 0; p < 4; ++p)
            rich += "        pass\n        {\n            texture_unit\n            {\n            }\n        }\n";
        rich += "    }\n";
    }
    const std::string propertied =
        "    technique\n    {\n        pass\n        {\n            ambient 1 1 1\n        }\n    }\n";
    for (const auto& [name, text, copiedPerObject] : std::vector<std::tuple<std::string, std::string, std::size_t>>{
             {"over a rich base", diamonds(3000, rich), 8 * (4 + 4 * (3 + 3))},
             {"of a property", diamonds(3000, propertied), 0},
         }) {
        std::size_t work = 0;
        const std::vector<qv::loader::ScriptCopies> copies = reckonedInSteps(text, work);
        EXPECT_LT(work, 8 * text.size()) << name << ": " << work << " steps for " << text.size() << " bytes";
        if (copiedPerObject) {
            std::size_t reckonedSo = 0;
            for (std::size_t i = 1; i < copies.size(); ++i) reckonedSo += copies[i].nodes == copiedPerObject;
            EXPECT_EQ(reckonedSo, copies.size() - 1) << name;
        }
    }
}

// A diamond of materials, each level inheriting two of the level below
// that each inherit the one below them, is made whole at 24 levels, as
// OGRE alone makes it in a moment (before, from the 7th level on it was
// reckoned to double and was not built); one whose pass holds a property,
// which OGRE copies for each side of each level (2^16 copies, 221 MB and
// 2 s at 16 levels, 866 MB at 18), is stopped at the bound.
TEST(ScriptExpansionCheck, ADiamondOfMaterialsIsMadeAsOgreMakesIt) {
    const std::string group = "InheritedDiamonds";
    const std::string named = "    technique t\n    {\n        pass p\n        {\n        }\n    }\n";
    const std::string propertied =
        "    technique\n    {\n        pass\n        {\n            ambient 1 1 1\n        }\n    }\n";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"diamond.material", diamonds(24)},
                  {"named.material", diamonds(24, named, "N")},
                  {"doubling.material", diamonds(16, propertied, "P")}}}});
    EXPECT_EQ(run.errors.find("diamond.material"), std::string::npos) << run.errors.substr(0, 2000);
    EXPECT_EQ(run.errors.find("named.material"), std::string::npos) << run.errors.substr(0, 2000);
    EXPECT_NE(run.errors.find("doubling.material: line "), std::string::npos) << run.errors.substr(0, 2000);
    for (const std::string mark : {"", "N"}) {
        int made = 0;
        for (int i = 0; i <= 24; ++i) {
            Ogre::MaterialPtr material =
                Ogre::MaterialManager::getSingleton().getByName(mark + "D" + std::to_string(i), group);
            made += material && material->getNumTechniques() == 1 && material->getTechnique(0)->getNumPasses() == 1;
        }
        EXPECT_EQ(made, 25) << mark;
    }
    EXPECT_FALSE(qvtest::materialMade("PD16", group));
}

}  // namespace
