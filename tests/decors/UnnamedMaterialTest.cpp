// A material without a name is a data error at its line and is not made;
// the other materials of its script are, and the resource set-up goes on
// (OGRE's own translator made it under the empty name, which its resource
// manager refused by throwing out of the set-up).
#include "ScriptGroups.h"

#include <gtest/gtest.h>

#include <string>

TEST(UnnamedMaterial, IsSaidAtItsLineAndLeftOut) {
    const std::string group = "UnnamedMaterial";
    qvtest::ScriptGroupRun run;
    ASSERT_NO_THROW(run = qvtest::initialiseScriptGroup(
                        group, {{{{"nameless.material",
                                   "material Before\n{\n}\n\nmaterial\n{\n    technique\n    {\n    }\n}\n"
                                   "material After\n{\n}\n"}}}}));
    EXPECT_NE(run.errors.find("nameless.material: line 5: object name expected: the material is not made\n"),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(qvtest::materialMade("Before", group));
    EXPECT_TRUE(qvtest::materialMade("After", group));
}
