// The imports of OGRE's scripts: circles of imports, names that leave the
// game's data and scripts OGRE cannot read are refused, each with a data
// error naming the importing script and line, and the scripts are built
// without them.
#include "ScriptGroups.h"

#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Loader/Checks/OgreScriptOutline.h"
#include "Quivrance/Loader/Checks/ScriptCheckWork.h"
#include "Quivrance/Loader/Checks/ScriptImportCheck.h"
#include "Platform/Files/DataSizeBounds.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// A material that inherits its pass from Base, found in what it imports.
std::string importer(const std::string& imported, const std::string& name) {
    return "import * from \"" + imported + "\"\nmaterial " + name + " : Base\n{\n}\n";
}

const char* const kBase =
    "material Base\n{\n    technique\n    {\n        pass\n        {\n            ambient 0.25 0.5 0.75\n        }\n"
    "    }\n}\n";

TEST(ScriptImportCheck, CirclesOfImportsAreCutWhereTheyCloseAndNamed) {
    const std::string group = "ImportCircles";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"a.material", "import * from \"b.material\"\nmaterial A\n{\n}\n"},
                  {"b.material", "import * from \"a.material\"\nmaterial B\n{\n}\n"},
                  {"self.material", "\nimport * from \"self.material\"\nmaterial Self\n{\n}\n"},
                  {"user.material", importer("base.inc", "User")},
                  {"base.inc", std::string("import * from \"user.material\"\n") + kBase}}}});
    for (const char* line : {
             // Compiling a.material: b imports a, whose import of b closes the circle.
             "a.material: line 1: the imports of b.material come back to it: b.material -> a.material -> "
             "b.material; nothing is imported\n",
             "b.material: line 1: the imports of a.material come back to it: a.material -> b.material -> "
             "a.material; nothing is imported\n",
             "self.material: line 2: the imports of self.material come back to it: self.material -> "
             "self.material; nothing is imported\n",
             // user.material imports base.inc, which imports user.material again.
             "user.material: line 1: the imports of base.inc come back to it: base.inc -> user.material -> "
             "base.inc; nothing is imported\n",
         })
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
    EXPECT_EQ(run.errors.find("reference to a non existing object"), std::string::npos) << run.errors;
    for (const char* name : {"A", "B", "Self"}) EXPECT_TRUE(qvtest::materialMade(name, group)) << name;
    // What the circle does not cut is imported.
    EXPECT_TRUE(qvtest::madeFromBase("User", group)) << run.errors;
}

TEST(ScriptImportCheck, AnImportWhoseNameLeavesTheGameIsNotOpened) {
    const std::string group = "ImportOutside";
    // Beside the group's location, outside it.
    const std::string outside = qvtest::scriptGroupFolder(group) + "/outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/x.material") << kBase;
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"inside.material", importer("../outside/x.material", "Inside")},
                  {"absolute.material", importer(outside + "/x.material", "Absolute")},
                  {"empty.material", importer("", "Empty")}}}});
    EXPECT_NE(run.errors.find("inside.material: line 1: the imported script's name '../outside/x.material' climbs "
                              "above its location with \"..\": files are found by their path below a location of "
                              "the game's index, not from the folder of the file that names them; write that path "
                              "(the bare name when the file's folder is a location); nothing is imported\n"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("absolute.material: line 1: the imported script's name '" + outside +
                              "/x.material' is a place on the disk: files are found by their path below a "
                              "location of the game's index, not by their place on the disk; write that path (the "
                              "bare name when the file's folder is a location); nothing is imported\n"),
              std::string::npos)
        << run.errors;
    // OGRE would throw on an empty name.
    EXPECT_NE(run.errors.find("empty.material: line 1: the imported script's name is empty; nothing is imported\n"),
              std::string::npos)
        << run.errors;
    for (const char* name : {"Inside", "Absolute", "Empty"}) {
        EXPECT_TRUE(qvtest::materialMade(name, group)) << name;
        EXPECT_FALSE(qvtest::madeFromBase(name, group)) << name;
    }
}

// An imported script OGRE's parser would throw on, or that nests too deep,
// or sets a variable OGRE cannot expand: the import is refused, the
// importing script built. Through a script of imports alone, OGRE imports
// as it does.
TEST(ScriptImportCheck, AnImportedScriptOgreCannotReadIsNotImported) {
    const std::string group = "ImportUnreadable";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"set.material", importer("set.inc", "FromSet")},
                  {"set.inc", std::string(kBase) + "set $x"},
                  {"colon.material", importer("colon.inc", "FromColon")},
                  {"colon.inc", std::string(kBase) + "material Other :\n{\n}\n"},
                  {"value.material", importer("value.inc", "FromValue")},
                  {"value.inc", std::string("set $v \"a\nb\"\n") + kBase},
                  {"fine.material", importer("fine.inc", "FromFine")},
                  {"fine.inc", kBase},
                  {"umbrella.material", importer("all.inc", "Umbrella")},
                  {"all.inc", "import * from \"fine.inc\"\nimport Base from \"fine.inc\"\n"}}}});
    for (const char* line : {
             "set.material: line 1: set.inc is not imported: its line 11: 'set' needs a variable and its value (set "
             "$name value)\n",
             "colon.material: line 1: colon.inc is not imported: its line 11: ':' needs the name of the object "
             "inherited from\n",
             "value.material: line 1: value.inc is not imported: its line 1: the value of $v holds a line end, which "
             "OGRE cannot put in its place\n",
         })
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
    for (const char* name : {"FromSet", "FromColon", "FromValue"}) {
        EXPECT_TRUE(qvtest::materialMade(name, group)) << name;
        EXPECT_FALSE(qvtest::madeFromBase(name, group)) << name;
    }
    for (const char* name : {"FromFine", "Umbrella"}) EXPECT_TRUE(qvtest::madeFromBase(name, group)) << name << run.errors;
}

// An imported script is read as a script whatever its name: one named as a
// skeleton, a mesh or a picture is imported (the media checks took it by its
// name as OGRE's compiler opened it, and a skeleton's refusal ended the
// resource group's set-up, and with it the start), and one past a script's
// bound is refused unread, named with its size, whatever its name (it was
// read whole however large: a gigabyte took minutes and 5 GB).
TEST(ScriptImportCheck, AnImportIsReadAsAScriptWhateverItsName) {
    const std::string group = "ImportNamedOtherwise";
    const std::uint64_t bound = qv::platform::kOgreScriptBytes;
    const std::string place = qvtest::scriptGroupFolder(group) + "/0";
    std::filesystem::create_directories(place);
    std::ofstream(place + "/vast.skeleton").close();
    std::filesystem::resize_file(place + "/vast.skeleton", bound + 1);
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"a.material", importer("lib.skeleton", "FromSkeleton")},
                  {"lib.skeleton", kBase},
                  {"b.material", importer("lib.mesh", "FromMesh")},
                  {"lib.mesh", kBase},
                  {"c.material", importer("lib.png", "FromPicture")},
                  {"lib.png", kBase},
                  {"d.material", importer("vast.skeleton", "FromVast")}}}});
    for (const char* name : {"FromSkeleton", "FromMesh", "FromPicture"})
        EXPECT_TRUE(qvtest::madeFromBase(name, group)) << name << "\n" << run.errors;
    EXPECT_TRUE(qvtest::materialMade("FromVast", group));
    EXPECT_FALSE(qvtest::madeFromBase("FromVast", group));
    EXPECT_EQ(run.errors, "Data error in d.material: line 1: vast.skeleton cannot be opened (it has " +
                              std::to_string(bound + 1) + " bytes, more than the " + std::to_string(bound) +
                              " an OGRE script may have); nothing is imported\n"
                              "Data error in d.material: line 2: base object not found: Base\n");
}

// The engine's listener of opened files (the recorder of the files a game
// uses, the smooth loader) hears of each file OGRE opens, as often as OGRE
// opens it: the check's own reading of an import ahead of OGRE is not one.
TEST(ScriptImportCheck, TheLoadingListenerHearsOfAnImportAsOgreOpensIt) {
    class HeardOpenings : public Ogre::ResourceLoadingListener {
    public:
        void resourceStreamOpened(const Ogre::String& name, const Ogre::String&, Ogre::Resource*,
                                  Ogre::DataStreamPtr&) override {
            heard.push_back(name);
        }
        std::vector<std::string> heard;
    } openings;
    auto* installed = dynamic_cast<qv::ogre::SearchOrderListener*>(
        Ogre::ResourceGroupManager::getSingleton().getLoadingListener());
    Ogre::ResourceLoadingListener* previous = installed ? installed->innerListener() : nullptr;
    qv::ogre::installLoadingListener(&openings);
    const std::string group = "ImportsHeard";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"user.material", importer("heard.inc", "Heard")},
                  {"heard.inc", kBase},
                  // Of imports alone, handed to OGRE as its tree: opened once all the same.
                  {"umbrella.material", importer("umbrella.inc", "Umbrella")},
                  {"umbrella.inc", "import * from \"kept.inc\"\n"},
                  {"kept.inc", kBase}}}});
    qv::ogre::installLoadingListener(previous);
    for (const char* name : {"Heard", "Umbrella"}) EXPECT_TRUE(qvtest::madeFromBase(name, group)) << name << run.errors;
    for (const char* name : {"heard.inc", "user.material", "umbrella.inc", "kept.inc"})
        EXPECT_EQ(std::count(openings.heard.begin(), openings.heard.end(), name), 1) << name;
}

// A script of imports alone whose object is not in the imported script: OGRE
// named the script by a node it no longer had, reading past its list; and
// so it did of one imported, which imports through it, or whose request
// joins one of its importer that is missing.
TEST(ScriptImportCheck, AnImportedObjectThatIsMissingIsSaidOfAScriptOfImportsAlone) {
    const std::string group = "ImportsAlone";
    const qvtest::ScriptGroupRun run = qvtest::initialiseScriptGroup(
        group, {{{{"imports.material", "import Missing from \"base.inc\"\nimport Base from \"base.inc\"\n"},
                  {"base.inc", kBase},
                  {"through.material", "import Absent from \"base.inc\"\n" + importer("all.inc", "Through") +
                                           "material Coloured\n{\n    technique\n    {\n        pass\n        {\n"
                                           "            ambient $colour\n        }\n    }\n}\n"},
                  {"all.inc", "set $colour \"0 0.5 1\"\nimport * from \"other.inc\"\n"},
                  {"other.inc", kBase},
                  {"late.material", "import Missing from \"base.inc\"\n" + importer("alone.inc", "Late")},
                  {"alone.inc", "import Base from \"base.inc\"\n"}}}});
    for (const char* line : {"imports.material: reference to a non existing object: Missing\n",
                             "all.inc: reference to a non existing object: Absent\n",
                             "alone.inc: reference to a non existing object: Missing\n"})
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << "\n" << run.errors;
    // What it imports, and the variables it sets, are imported through it.
    for (const char* name : {"Through", "Late"}) EXPECT_TRUE(qvtest::madeFromBase(name, group)) << name << run.errors;
    Ogre::MaterialPtr coloured = Ogre::MaterialManager::getSingleton().getByName("Coloured", group);
    ASSERT_TRUE(coloured);
    EXPECT_EQ(coloured->getTechnique(0)->getPass(0)->getAmbient(), Ogre::ColourValue(0, 0.5f, 1)) << run.errors;
}

// The order in which OGRE's compiler asks for imports: depth first, a script
// imported whole not asked for again, a missing one asked for at each
// statement; a script of imports alone is kept too (a node is kept beside
// its imports), and so read once, or a chain of them, each importing the
// next twice, would be read 2^N times;
// and imports nest at most to the bound.
TEST(ScriptImportCheck, ImportsAreFollowedInOgresOrder) {
    std::map<std::string, std::string> texts = {
        {"b", "import * from c\nimport * from d\nmaterial B {\n}\n"},
        {"c", "import * from d\nmaterial C {\n}\n"},
        {"d", "material D {\n}\n"},
        {"vars", "set $x y\n"},  // holds no node: not kept, asked for again
    };
    const int doublings = 40;
    for (int link = 0; link < doublings; ++link) {
        const std::string next = "alone" + std::to_string(link + 1);
        texts["alone" + std::to_string(link)] = "import * from " + next + "\nimport * from " + next + "\n";
    }
    texts["alone" + std::to_string(doublings)] = "material A {\n}\n";
    const int bound = qv::loader::kMaxScriptNesting;
    for (int link = 0; link <= bound; ++link) {
        const std::string next = "chain" + std::to_string(link + 1);
        texts["chain" + std::to_string(link)] = "import * from " + next + "\nmaterial M {\n}\n";
    }
    const qv::loader::ImportedScriptText textOf = [&texts](const std::string& name) -> std::optional<std::string> {
        const auto text = texts.find(name);
        if (text == texts.end()) return std::nullopt;
        return text->second;
    };
    const auto plan = qv::loader::planScriptImports(
        "root", {{"b", "*", 1}, {"missing", "*", 2}, {"d", "*", 3}, {"missing", "*", 4}, {"vars", "*", 5},
                 {"vars", "*", 6}, {"alone0", "*", 7}, {"chain0", "*", 8}},
        textOf).plan;
    std::string order;
    std::map<std::string, int> alone;  // the times each is asked for
    for (const qv::loader::PlannedImport& planned : plan) {
        if (planned.source.rfind("alone", 0) == 0) {
            ++alone[planned.source];
            continue;
        }
        if (planned.source.rfind("chain", 0) == 0) continue;
        order += planned.source + "<" + planned.importer + ":" + std::to_string(planned.line) + " ";
    }
    EXPECT_EQ(order, "b<root:1 c<b:1 d<c:1 missing<root:2 missing<root:4 vars<root:5 vars<root:6 ");
    // Each is asked for once: its importer's second import finds it kept.
    ASSERT_EQ(alone.size(), std::size_t(doublings + 1));
    for (const auto& [name, times] : alone) EXPECT_EQ(times, 1) << name;
    ASSERT_EQ(plan.size(), 7u + doublings + 1 + bound + 1);
    for (std::size_t i = 0; i + 1 < plan.size(); ++i) EXPECT_EQ(plan[i].refusal, "") << plan[i].source;
    EXPECT_EQ(plan.back().source, "chain" + std::to_string(bound));
    EXPECT_EQ(plan.back().refusal, "line 1: imports nest deeper than " + std::to_string(bound) +
                                       " scripts; nothing is imported");
}

}  // namespace

namespace {

// Scripts S0 ... SN, each importing the next twice, and objects M(N+2) ...
// M0 that each inherit the one before twice: past the bound in each.
std::map<std::string, std::string> refusedChain(int depth) {
    std::string bomb = "abstract material M22\n{\n    technique\n    {\n    }\n}\n";
    for (int i = 21; i >= 0; --i) {
        const std::string next = "M" + std::to_string(i + 1);
        bomb += "abstract material M" + std::to_string(i) + "\n{\n    technique first : " + next +
                "\n    {\n    }\n    technique second : " + next + "\n    {\n    }\n}\n";
    }
    std::map<std::string, std::string> texts;
    for (int link = 0; link < depth; ++link) {
        const std::string next = "S" + std::to_string(link + 1);
        texts["S" + std::to_string(link)] = "import * from " + next + "\nimport * from " + next + "\n" + bomb;
    }
    texts["S" + std::to_string(depth)] = bomb;
    return texts;
}

// Each script is read once in a compilation, however often it is imported,
// and followed once: one whose objects are left out is kept with what it
// imports. (Before, each refused script's imports were followed again at
// each import of it: 2^N reads for a chain of N, 4^N of start-up.)
TEST(ScriptImportCheck, EachScriptIsReadAndFollowedOnce) {
    std::map<std::string, std::string> texts = refusedChain(12);
    // A script OGRE cannot read, imported 200 times.
    texts["unreadable"] = std::string(kBase) + "set $x";
    std::vector<qv::loader::ScriptStatement> imports = {{"S0", "*", 1}};
    for (int line = 2; line <= 201; ++line) imports.push_back({"unreadable", "*", line});
    std::map<std::string, int> reads;
    const qv::loader::ImportedScriptText textOf = [&](const std::string& name) -> std::optional<std::string> {
        ++reads[name];
        const auto text = texts.find(name);
        if (text == texts.end()) return std::nullopt;
        return text->second;
    };
    const std::size_t workBefore = qv::loader::scriptCheckWork();
    const auto plan = qv::loader::planScriptImports("root", imports, textOf).plan;
    const std::size_t work = qv::loader::scriptCheckWork() - workBefore;
    for (const auto& [name, times] : reads) EXPECT_EQ(times, 1) << name;
    EXPECT_EQ(reads.size(), texts.size());
    // What OGRE asks for: each S once, its objects left out, the next
    // imported through it; then each import of the unreadable script, each refused.
    const std::size_t chain = 13;
    ASSERT_EQ(plan.size(), chain + 200);
    for (std::size_t i = 0; i < chain; ++i) {
        const std::string name = "S" + std::to_string(i);
        EXPECT_EQ(plan[i].source, name);
        EXPECT_EQ(plan[i].refusal.rfind("line 1: the objects of " + name + " are not imported (what it imports and its "
                                        "variables are): its line ", 0), 0u) << plan[i].refusal;
    }
    for (std::size_t i = chain; i < plan.size(); ++i)
        EXPECT_EQ(plan[i].refusal, "line " + std::to_string(i - chain + 2) +
                                       ": unreadable is not imported: its line 11: 'set' needs a variable and its "
                                       "value (set $name value)");
    // In step with what is read: the work of reading each script a few times over.
    std::size_t bytes = 0;
    for (const auto& [name, text] : texts) bytes += text.size();
    EXPECT_LT(work, 20 * bytes) << work << " steps for " << bytes << " bytes";
}

}  // namespace
