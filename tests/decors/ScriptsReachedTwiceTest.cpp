// A script file that two locations of the game's index reach (a recursive
// folder beside one of its subfolders) is parsed once: the font it defines
// is made once, where its second definition, refused by the engine's
// "keep the first", crashed OGRE's font translator during the start.

#include "DecorsTestEnvironment.h"

#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

#include <Ogre.h>

#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(ScriptsReachedTwice, AFontTwoLocationsReachIsMadeOnce) {
    qvtest::ensureDecorsEnvironment();
    if (!Ogre::FontManager::getSingletonPtr()) new Ogre::OverlaySystem();
    static qvtest::ScratchDirectory game("qv-reached-twice-");
    std::filesystem::create_directories(game.path() + "/mats/fonts");
    std::ofstream(game.path() + "/mats/fonts/hud.fontdef") << "font ReachedTwice/Hud\n{\ntype image\nsource hud.png\n}\n";
    std::ofstream(game.path() + "/index.xml") << "<resources><ogre><FileSystem type=\"recursive\">mats</FileSystem>"
                                                 "<FileSystem type=\"flat\">mats/fonts</FileSystem></ogre></resources>";
    testing::internal::CaptureStderr();
    { qv::resource::FileSystemWithXMLFATArchive archive(game.path() + "/index.xml"); }
    // The archive installed the engine's archives, as the game does.
    qvtest::useOgresOwnArchives();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(Ogre::FontManager::getSingleton().getByName("ReachedTwice/Hud"));
}

// One zip listed flat and recursive is two locations (the recursive one
// reaches its folders too), each reaching the zip's top entries: a particle
// system made twice ended the start, blaming the index.
TEST(ScriptsReachedTwice, AZipEntryTwoLocationsReachIsParsedOnce) {
    qvtest::ensureDecorsEnvironment();
    static qvtest::ScratchDirectory game("qv-zip-reached-twice-");
    qv::tools::ZipWriter zip;
    zip.add("sparks.particle", "particle_system ReachedTwice/Sparks\n{\n}\n");
    zip.add("deep/glow.particle", "particle_system ReachedTwice/Glow\n{\n}\n");
    qv::tools::writeFile(game.path() + "/effects.zip", qv::tools::scrambleBytes(zip.bytes()));
    std::ofstream(game.path() + "/index.xml") << "<resources><ogre><Zip type=\"flat\">effects.zip</Zip>"
                                                 "<Zip type=\"recursive\">effects.zip</Zip></ogre></resources>";
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(qv::resource::FileSystemWithXMLFATArchive archive(game.path() + "/index.xml"));
    qvtest::useOgresOwnArchives();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const char* made : {"ReachedTwice/Sparks", "ReachedTwice/Glow"})
        EXPECT_TRUE(Ogre::ParticleSystemManager::getSingleton().getTemplate(made)) << made;
}

}  // namespace
