// The confinement rule of the names a movie chooses (Platform/Files), on its
// own: by the name's spelling, then on disk with links followed. The movie
// runner's and the game's openers run the same table of spellings
// (RunnerTest.cpp, tests/fmovies/MovieFilesTest.cpp).
#include "Platform/Files/ConfinedNames.h"
#include "Platform/Files/RealPaths.h"
#include "tests/support/HostileFileNames.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace {

using qv::platform::NameSpelling;
using qv::platform::Placement;

TEST(ConfinedNames, EverySpellingOfTheTableStaysInsideOrIsRefused)
{
    const qvtest::ScratchDirectory scratch("qv-confined-names-");
    qvtest::makeHostileFileLayout(scratch.path());
    const std::string folder = scratch.path() + "/game";
    const auto placeTable = [&](const char* when) {
        for (const qvtest::HostileFileName& row : qvtest::hostileFileNames(scratch.path())) {
            const qv::platform::ConfinedName name = qv::platform::confineName(row.name);
            const bool inside = name && qv::platform::placeInFolder(folder, name.path) == Placement::Inside;
            EXPECT_EQ(inside, row.inside) << when << row.name;
            if (row.inside) {
                EXPECT_EQ(name.path, "data/inside.txt") << when << row.name;
            }
        }
    };
    placeTable("");
    // Remembering the folders found (a game's start-up) places every name alike, twice over.
    const qv::platform::RealPathMemory memory;
    placeTable("with memory: ");
    placeTable("with memory, again: ");
}

TEST(ConfinedNames, SaysWhyASpellingIsRefusedAndHowItReads)
{
    const struct {
        const char* name;
        NameSpelling spelling;
        const char* path;
    } cases[] = {
        {"a/b.swf", NameSpelling::Relative, "a/b.swf"},
        {"a\\.\\b.swf", NameSpelling::Relative, "a/b.swf"},
        {"a/x/../b.swf", NameSpelling::Relative, "a/b.swf"},
        // Not decoded: a folder of that name.
        {"%2e%2e/b.swf", NameSpelling::Relative, "%2e%2e/b.swf"},
        {"a/b:c.swf", NameSpelling::Relative, "a/b:c.swf"},
        // A colon after letters, with no slash after it, is part of the name.
        {"Level:1.zip", NameSpelling::Relative, "Level:1.zip"},
        {"intro:menu", NameSpelling::Relative, "intro:menu"},
        {"file:x.swf", NameSpelling::Relative, "file:x.swf"},
        {"level:1/../x.swf", NameSpelling::Relative, "x.swf"},
        {"", NameSpelling::Empty, ""},
        {".", NameSpelling::Empty, ""},
        {"a/..", NameSpelling::Empty, ""},
        {"/etc/passwd", NameSpelling::Absolute, ""},
        {"\\\\server\\share\\x", NameSpelling::Absolute, ""},
        {"file:///etc/passwd", NameSpelling::Scheme, ""},
        {"d:x.swf", NameSpelling::Scheme, ""},
        {"C:", NameSpelling::Scheme, ""},
        {"ab:/x.swf", NameSpelling::Scheme, ""},
        {"ab:\\x.swf", NameSpelling::Scheme, ""},
        {"..", NameSpelling::ClimbsOut, ""},
        {"a/../../b", NameSpelling::ClimbsOut, ""},
        {"a\\..\\..\\b", NameSpelling::ClimbsOut, ""},
    };
    for (const auto& c : cases) {
        const qv::platform::ConfinedName name = qv::platform::confineName(c.name);
        EXPECT_EQ(name.spelling, c.spelling) << c.name;
        EXPECT_EQ(name.path, c.path) << c.name;
    }
}

// A file that is not there is missing when the folder that would hold it
// lies inside; below a link that leads out it lies outside all the same.
TEST(ConfinedNames, AMissingFileIsMissingOnlyInsideTheFolder)
{
    const qvtest::ScratchDirectory scratch("qv-confined-missing-");
    qvtest::makeHostileFileLayout(scratch.path());
    const std::string folder = scratch.path() + "/game";
    EXPECT_EQ(qv::platform::placeInFolder(folder, "data/none.txt"), Placement::Missing);
    EXPECT_EQ(qv::platform::placeInFolder(folder, "none/deeper/none.txt"), Placement::Missing);
    EXPECT_EQ(qv::platform::placeInFolder(folder, "out/none.txt"), Placement::Outside);
    EXPECT_EQ(qv::platform::placeInFolder(folder, "data"), Placement::Inside);
    EXPECT_EQ(qv::platform::placeInFolder(scratch.path() + "/none", "x.txt"), Placement::Outside);
    EXPECT_EQ(qv::platform::placeInFolder(folder, "data/inside.txt/none.txt"), Placement::Missing);
    // A path that confineName would not give is still placed where it leads.
    EXPECT_EQ(qv::platform::placeInFolder(folder, "data/../../outside/secret.txt"), Placement::Outside);
}

// However long the name, what holds the missing part decides: inside, or
// below a link that leads out (the runner's test plays a 4 MiB name).
TEST(ConfinedNames, ALongNameOfMissingFoldersIsPlacedByWhatHoldsIt)
{
    const qvtest::ScratchDirectory scratch("qv-confined-long-");
    qvtest::makeHostileFileLayout(scratch.path());
    const std::string folder = scratch.path() + "/game";
    std::string missing;
    for (int i = 0; i < 100000; ++i)
        missing += "x/";
    missing += "f.txt";
    EXPECT_EQ(qv::platform::placeInFolder(folder, missing), Placement::Missing);
    EXPECT_EQ(qv::platform::placeInFolder(folder, "data/" + missing), Placement::Missing);
    EXPECT_EQ(qv::platform::placeInFolder(folder, "out/" + missing), Placement::Outside);
}

}  // namespace
