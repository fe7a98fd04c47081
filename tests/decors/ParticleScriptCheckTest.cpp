// Particle scripts with values OGRE would end the process on: the particle
// system is left out with a data error naming the file, line and value; the
// rest of the script is built.

#include "DecorsTestEnvironment.h"

#include "Quivrance/Loader/Checks/ParticleScriptCheck.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"

#include <Ogre.h>
#include <algorithm>
#include <OgreParticleSystemManager.h>
#include <gtest/gtest.h>

namespace {

// Compiles `text` as OGRE compiles a script file of that name in "General".
void compileScript(const std::string& fileName, const std::string& text) {
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(fileName, const_cast<char*>(text.data()), text.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
}

bool hasTemplate(const std::string& name) {
    return Ogre::ParticleSystemManager::getSingleton().getTemplate(name) != nullptr;
}

TEST(ParticleScripts, SystemsWithValuesOgreCannotTakeAreLeftOutAndReported) {
    qvtest::ensureDecorsEnvironment();
    qv::loader::installScriptCompilerReport();
    struct Case {
        const char* body;    // inside "particle_system NAME { ... }"
        const char* report;  // after "NAME', line 3: "; "" when the system is made
    };
    const Case cases[] = {
        {"particle_width nan", "particle_width nan is not a number"},
        {"particle_height -1", "particle_height -1 is negative"},
        {"particle_width inferno", "particle_width inferno is beyond ±1e+15"},
        {"particle_width 0x1p200", "particle_width 0x1p200 is beyond ±1e+15"},
        {"emitter Point\n{\n velocity 1e39\n}", "emitter Point, line 5: velocity 1e39 is beyond ±1e+15"},
        {"emitter Box\n{\n time_to_live_min -2\n}", "emitter Box, line 5: time_to_live_min -2 is negative"},
        {"emitter Ring\n{\n inner_width 1\n}", "emitter Ring, line 5: inner_width 1 is not between 0 and 1 (both excluded)"},
        {"affector LinearForce\n{\n force_vector 0 -inf 0\n}",
         "affector LinearForce, line 5: force_vector -inf is beyond ±1e+15"},
        {"affector Scaler\n{\n rate NaN\n}", "affector Scaler, line 5: rate NaN is not a number"},
        {"iteration_interval 1e-30",
         "line 3: iteration_interval 1e-30 is below 0.001 s, the particles would not stop moving"},
        // Types no factory makes would throw out of the compilation.
        {"emitter Nowhere\n{\n}", "line 3: emitter type 'Nowhere' is not one OGRE makes"},
        {"affector Wobble\n{\n}", "line 3: affector type 'Wobble' is not one OGRE makes"},
        {"renderer sprites", "line 3: renderer type 'sprites' is not one OGRE makes"},
        // Values OGRE takes: names that only look like numbers, and the limits.
        {"material infinity\nparticle_width 0\nemitter Ring\n{\n inner_width 0.5\n time_to_live 1e15\n}", ""},
        {"renderer billboard\nemitter Point\n{\n}\naffector Scaler\n{\n}", ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "CheckedSystem" + std::to_string(index++);
        const std::string file = name + ".particle";
        testing::internal::CaptureStderr();
        compileScript(file, "particle_system " + name + "\n{\n" + c.body + "\n}\nparticle_system " + name +
                                "Beside\n{\n particle_width 2\n}\n");
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(hasTemplate(name + "Beside")) << c.body;
        if (*c.report) {
            EXPECT_FALSE(hasTemplate(name)) << c.body;
            const std::string where = std::string(c.report).rfind("particle_", 0) == 0 ? ", line 3: " : ", ";
            EXPECT_EQ(report, "Data error in " + file + ": particle_system '" + name + "'" + where + c.report +
                                  "; the particle system is not made\n");
        } else {
            EXPECT_TRUE(hasTemplate(name)) << c.body;
            EXPECT_EQ(report, "") << c.body;
        }
    }
}

// An emitter or affector that names no type is OGRE's own error: said once,
// by the compiler's report, and the system is made without it.
TEST(ParticleScripts, AnObjectWithoutATypeIsLeftOutOfItsSystemAlone) {
    qvtest::ensureDecorsEnvironment();
    qv::loader::installScriptCompilerReport();
    for (const char* kind : {"emitter", "affector"}) {
        const std::string name = std::string("Untyped_") + kind;
        testing::internal::CaptureStderr();
        compileScript(name + ".particle", "particle_system " + name + "\n{\n " + kind + "\n {\n }\n}\n");
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(hasTemplate(name)) << report;
        EXPECT_EQ(report.rfind("Data error in " + name + ".particle: line 3: ", 0), 0u) << report;
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    }
}

// OGRE builds an emitter or affector only into the particle system holding
// it: one at the top of a script is said and left out, the rest is built;
// an abstract one stays a base.
TEST(ParticleScripts, AnEmitterOrAffectorOutsideAnySystemIsLeftOut) {
    qvtest::ensureDecorsEnvironment();
    qv::loader::installScriptCompilerReport();
    testing::internal::CaptureStderr();
    compileScript("Outside.particle", "emitter Spray Point\n{\n}\naffector Push LinearForce\n{\n}\n"
                                      "abstract emitter OutsideBase Box\n{\n    emission_rate 7\n}\n"
                                      "particle_system Outside\n{\n    emitter Box : OutsideBase\n    {\n    }\n}\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in Outside.particle: line 1: emitter 'Spray' Point stands outside any particle_system; it "
              "is not made\n"
              "Data error in Outside.particle: line 4: affector 'Push' LinearForce stands outside any "
              "particle_system; it is not made\n");
    Ogre::ParticleSystem* outside = Ogre::ParticleSystemManager::getSingleton().getTemplate("Outside");
    ASSERT_NE(outside, nullptr);
    ASSERT_EQ(outside->getNumEmitters(), 1u);
    EXPECT_EQ(outside->getEmitter(0)->getEmissionRate(), 7);
}

TEST(ParticleScripts, TheValueProblemTakesNumbersAsOgreReadsThem) {
    struct Case {
        const char* property;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"velocity", "12abc", true},      {"velocity", "-1e15", true},  {"velocity", "infx", false},
        {"velocity", "nan(1)", false},    {"velocity", "-1e16", false}, {"time_to_live", "-0.5", false},
        {"inner_height", "0", false},     {"inner_depth", "0.99", true}, {"material", "nan", true},
        {"name", "inf", true},            {"colour", "abc", true},
        {"iteration_interval", "0", true}, {"iteration_interval", "0.001", true}, {"iteration_interval", "0.0009", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::loader::particleValueProblem(c.property, c.text).empty(), c.accepted)
            << c.property << " " << c.text;
}

}  // namespace
