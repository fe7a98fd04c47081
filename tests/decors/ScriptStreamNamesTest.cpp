// A script in a folder location is handed to OGRE's compiler named as
// OGRE's own folder archive names it, by its name in the folder (OGRE copies
// that name into every token and node of the script), while whatever the
// engine says of it still names its folder: OGRE's compiler errors, the
// checks' own errors, both places of a name defined twice, and the origin
// OGRE records of what the script defines; OGRE's error for an import the
// checks refused is still known as theirs and not said again.

#include "DecorsTestEnvironment.h"

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "Quivrance/Loader/Checks/ScriptTextCheck.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Takes the scripts of its own extension, as OGRE's compiler takes a
// material script: notes the name of the stream it is handed.
class StreamNameProbe : public Ogre::ScriptLoader {
public:
    const Ogre::StringVector& getScriptPatterns() const override { return patterns; }
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String&) override { names.push_back(stream->getName()); }
    Ogre::Real getLoadingOrder() const override { return 1000; }

    Ogre::StringVector patterns{"*.nameprobe"};
    std::vector<std::string> names;
};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ScriptStreamNames, OgreIsHandedTheNameInTheFolderAndTheEngineSaysTheFolder) {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installCaseBlindFileSystem();
    qv::ogre::installSearchOrder();
    qv::loader::installScriptCompilerReport();
    qv::loader::installScriptTextCheck();

    const std::string folder = qvtest::assetDirectory() + "/script-stream-names";
    std::filesystem::create_directories(folder);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"probe.nameprobe", "material SN/Probe\n{\n}\n"},
        // OGRE's compiler: a word it does not know, on line 7.
        {"broken.material",
         "material SN/Broken\n{\n    technique\n    {\n        pass\n        {\n            no_such_word 1\n        }\n"
         "    }\n}\n"},
        // The checks: a value OGRE cannot put in place, on line 1.
        {"values.material", "set $x \"a:b\"\nmaterial SN/Values\n{\n}\n"},
        // Defined in both.
        {"first.material", "material SN/Twice\n{\n}\n"},
        {"second.material", "material SN/Twice\n{\n}\n"},
        // Imports that come back to the script: said once, by the check.
        {"circle_a.material", "import * from \"circle_b.material\"\nmaterial SN/CircleA\n{\n}\n"},
        {"circle_b.material", "import * from \"circle_a.material\"\nmaterial SN/CircleB\n{\n}\n"},
        // The checks, where OGRE reads a program's source as it builds it
        // (a glsl program with default parameters): a source not there.
        {"missing.program", "fragment_program SN/Missing glsl\n{\n source missing.frag\n default_params\n {\n"
                            "  param_named colour float4 1 1 1 1\n }\n}\n"},
    };
    for (const auto& [name, text] : files) std::ofstream(folder + "/" + name, std::ios::binary) << text;

    StreamNameProbe probe;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups._registerScriptLoader(&probe);
    const std::string group = "ScriptStreamNames";
    groups.createResourceGroup(group);
    groups.addResourceLocation(folder, "FileSystem", group);
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    groups.initialiseResourceGroup(group);
    const std::string said = testing::internal::GetCapturedStderr();
    groups._unregisterScriptLoader(&probe);

    // As OGRE's own archive of folders names it.
    EXPECT_EQ(probe.names, std::vector<std::string>{"probe.nameprobe"});
    EXPECT_TRUE(holds(said, "Data error in " + folder + "/broken.material: line 7: ")) << said;
    EXPECT_TRUE(holds(said, "Data error in " + folder + "/values.material: line 1: the value of $x holds a ':'"))
        << said;
    EXPECT_TRUE(holds(said, "Data error in " + folder + "/second.material: line 1: material 'SN/Twice' is defined "
                            "twice, first in " + folder + "/first.material at line 1"))
        << said;
    EXPECT_TRUE(holds(said, "Data error in " + folder + "/missing.program: line 3: the source missing.frag is not in "
                            "the game's data; OGRE compiles nothing of fragment_program 'SN/Missing' of " + folder +
                            "/missing.program"))
        << said;
    EXPECT_TRUE(holds(said, "come back to it")) << said;
    EXPECT_FALSE(holds(said, "reference to a non existing object")) << said;
    // Nothing of the script said by the name OGRE was handed alone.
    for (const char* name : {"broken.material", "values.material", "second.material", "missing.program"})
        EXPECT_FALSE(holds(said, "Data error in " + std::string(name))) << said;
    for (const char* name : {"SN/Broken", "SN/Values", "SN/Twice"}) {
        const Ogre::MaterialPtr made = Ogre::MaterialManager::getSingleton().getByName(name, group);
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->getOrigin().rfind(folder + "/", 0), 0u) << name << ": " << made->getOrigin();
    }
    groups.destroyResourceGroup(group);
}

// Two locations of a group each hold a script of one name, the later
// importing that name, which OGRE finds in the earlier: OGRE names the
// nodes it imports by the import's name, the name it was handed the later
// script by too. An error of the imported script is not said as the
// importer's, and the importer's own are said by its location.
TEST(ScriptStreamNames, AScriptImportingItsOwnNameFromAnotherLocationIsSaidApart) {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installCaseBlindFileSystem();
    qv::ogre::installSearchOrder();
    qv::loader::installScriptCompilerReport();
    qv::loader::installScriptTextCheck();

    const std::string first = qvtest::assetDirectory() + "/script-names-first";
    const std::string second = qvtest::assetDirectory() + "/script-names-second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    // A word OGRE's compiler does not know, on line 4; on line 6.
    std::ofstream(first + "/same.material", std::ios::binary)
        << "material SA/First\n{\n\n    no_such_first 1\n}\n";
    std::ofstream(second + "/same.material", std::ios::binary)
        << "import * from \"same.material\"\n\nmaterial SA/Second : SA/First\n{\n\n    no_such_second 1\n}\n";

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string group = "ScriptNamesApart";
    groups.createResourceGroup(group);
    groups.addResourceLocation(first, "FileSystem", group);
    groups.addResourceLocation(second, "FileSystem", group);
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    groups.initialiseResourceGroup(group);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(holds(said, "Data error in " + first + "/same.material: line 4: ")) << said;
    EXPECT_TRUE(holds(said, "Data error in " + second + "/same.material: line 6: ")) << said;
    EXPECT_FALSE(holds(said, "Data error in " + second + "/same.material: line 4: ")) << said;
    const Ogre::MaterialPtr made = Ogre::MaterialManager::getSingleton().getByName("SA/Second", group);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getOrigin(), second + "/same.material");
    groups.destroyResourceGroup(group);
}

}  // namespace
