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

// The game's folder archive and its checks of scripts, as its start-up installs them.
void installGameScriptChecks() {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installCaseBlindFileSystem();
    qv::ogre::installSearchOrder();
    qv::loader::installScriptCompilerReport();
    qv::loader::installScriptTextCheck();
}

TEST(ScriptStreamNames, OgreIsHandedTheNameInTheFolderAndTheEngineSaysTheFolder) {
    installGameScriptChecks();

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
        {"unsourced.program",
         "fragment_program SN/Unsourced glsl\n{\n source sn_missing.frag\n default_params\n {\n"
         "  param_named tint float4 1 2 3 4\n }\n}\n"},
        {"origins.compositor", "compositor SN/Compositor\n{\n}\n"},
        {"origins.particle", "particle_system SN/Particles\n{\n}\n"},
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
    EXPECT_TRUE(holds(said, "Data error in " + folder + "/unsourced.program: line 3: the source sn_missing.frag is "
                            "not in the game's data")) << said;
    EXPECT_TRUE(holds(said, "come back to it")) << said;
    EXPECT_FALSE(holds(said, "reference to a non existing object")) << said;
    // Nothing of the script said by the name OGRE was handed alone.
    for (const char* name :
         {"broken.material", "values.material", "second.material", "missing.program", "unsourced.program"})
        EXPECT_FALSE(holds(said, "Data error in " + std::string(name))) << said;
    for (const char* name : {"SN/Broken", "SN/Values", "SN/Twice"}) {
        const Ogre::MaterialPtr made = Ogre::MaterialManager::getSingleton().getByName(name, group);
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->getOrigin().rfind(folder + "/", 0), 0u) << name << ": " << made->getOrigin();
    }
    const Ogre::GpuProgramPtr program = Ogre::GpuProgramManager::getSingleton().getByName("SN/Unsourced", group);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->getOrigin(), folder + "/unsourced.program");
    const Ogre::CompositorPtr compositor = Ogre::CompositorManager::getSingleton().getByName("SN/Compositor", group);
    ASSERT_TRUE(compositor);
    EXPECT_EQ(compositor->getOrigin(), folder + "/origins.compositor");
    const Ogre::ParticleSystem* particles = Ogre::ParticleSystemManager::getSingleton().getTemplate("SN/Particles");
    ASSERT_TRUE(particles);
    EXPECT_EQ(particles->getOrigin(), folder + "/origins.particle");
    groups.destroyResourceGroup(group);
}

// Two locations of one group hold a script of one name, the second
// importing it by that name: OGRE's search finds the first, whose nodes
// it names by that name, the name the second is handed to OGRE as. What
// comes of the imported script (a word inherited from it, on its line 7)
// is not said as the second script's; the second's own errors still name
// its folder.
TEST(ScriptStreamNames, AScriptImportingOneOfItsOwnNameIsNotSaidForIt) {
    installGameScriptChecks();

    const std::string one = qvtest::assetDirectory() + "/script-stream-same-names/one";
    const std::string two = qvtest::assetDirectory() + "/script-stream-same-names/two";
    std::filesystem::create_directories(one);
    std::filesystem::create_directories(two);
    const std::string brokenPass = "{\n    technique\n    {\n        pass\n        {\n            no_such_word 1\n"
                                   "        }\n    }\n}\n";
    std::ofstream(one + "/a.material", std::ios::binary) << "material SN/One\n" << brokenPass;
    std::ofstream(two + "/a.material", std::ios::binary)
        << "import * from \"a.material\"\nmaterial SN/Two : SN/One\n{\n}\nmaterial SN/TwoBroken\n" << brokenPass;

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string group = "ScriptStreamSameNames";
    groups.createResourceGroup(group);
    groups.addResourceLocation(one, "FileSystem", group);
    groups.addResourceLocation(two, "FileSystem", group);
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    groups.initialiseResourceGroup(group);
    const std::string said = testing::internal::GetCapturedStderr();

    const std::string unknownWord = ": unexpected token: token \"no_such_word\" is not recognized";
    EXPECT_TRUE(holds(said, "Data error in " + one + "/a.material: line 7" + unknownWord)) << said;
    EXPECT_TRUE(holds(said, "Data error in " + two + "/a.material: line 11" + unknownWord)) << said;
    // Inherited from the imported script: said by the name it was imported by.
    EXPECT_TRUE(holds(said, "Data error in a.material: line 7" + unknownWord)) << said;
    EXPECT_FALSE(holds(said, "Data error in " + two + "/a.material: line 7")) << said;
    for (const auto& [name, folder] : {std::pair{"SN/One", one}, {"SN/Two", two}, {"SN/TwoBroken", two}}) {
        const Ogre::MaterialPtr made = Ogre::MaterialManager::getSingleton().getByName(name, group);
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->getOrigin(), folder + "/a.material") << name;
    }
    groups.destroyResourceGroup(group);
}

}  // namespace
