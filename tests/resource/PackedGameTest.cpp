#include <OGRE/OgreException.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreScriptCompiler.h>
#include <OGRE/Overlay/OgreOverlayManager.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <unistd.h>
#include <set>
#include <string>
#include <vector>

#include "ResourceTestEnvironment.h"
#include "ZipToolReadings.h"
#include "tests/support/WithinMoreMemory.h"
#include "Platform/Files/DataSizeBounds.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/Utf16.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/Package.h"
#include "Quivrance/Resource/PackageManager.h"
#include "tools/ArchiveBuilder/ArchivePacker.h"
#include "tools/ArchiveBuilder/ScriptExtensions.h"
#include "tools/ArchiveBuilder/OutputFile.h"
#include "tools/ArchiveBuilder/ZipFiles.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

// A packed game reads what its plain game reads: the same games, launched
// plain and packed through the game's archive, make the same materials, give
// the same texts, files and descriptions, or the packer refuses them naming
// the files. In a game, '@' stands for a mark of its run (OGRE's names and
// the texts are process-wide), and a file whose text begins with "zip:" is
// a scrambled zip of the files that follow, "NAME=TEXT" separated by '|', and
// one whose text begins with "link:" a symbolic link to the rest ("plainzip:"
// an ordinary zip, not scrambled, as zip tools write it).

namespace {

namespace fs = std::filesystem;

struct Game {
    std::map<std::string, std::string> files;  // the game's index is index.xml
    std::vector<std::string> keys;             // the texts looked up
    std::vector<std::string> identifiers;      // the descriptions opened
    std::vector<std::string> fileNames;        // the files opened by name
    std::vector<std::string> packages;         // the packages linked, in order
};

// What a game made and read, with its run's mark taken out.
using Seen = std::map<std::string, std::string>;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::string zipOf(const std::string& listing, bool scrambled = true) {
    qv::tools::ZipWriter zip;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('|', start);
        if (end == std::string::npos) end = listing.size();
        const std::string item = listing.substr(start, end - start);
        const std::size_t equals = item.find('=');
        zip.add(item.substr(0, equals), item.substr(equals + 1));
        start = end + 1;
    }
    return scrambled ? qv::tools::scrambleBytes(zip.bytes()) : zip.bytes();
}

void writeGame(const Game& game, const std::string& folder, const std::string& mark) {
    for (const auto& [name, text] : game.files) {
        const fs::path path = folder + "/" + replaced(name, "@", mark);
        fs::create_directories(path.parent_path());
        const std::string bytes = replaced(text, "@", mark);
        if (bytes.rfind("link:", 0) == 0)
            fs::create_symlink(bytes.substr(5), path);
        else if (bytes.rfind("plainzip:", 0) == 0)
            qvtest::writeText(path.string(), zipOf(bytes.substr(9), false));
        else
            qvtest::writeText(path.string(), bytes.rfind("zip:", 0) == 0 ? zipOf(bytes.substr(4)) : bytes);
    }
}

// The games of earlier runs leave their zips in the group "General" (the
// packed games' own, a General.zip a plain game names): taken away, and the
// group left to be initialised again, so that this run's zips are parsed
// and searched alone.
void forgetEarlierZips() {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    std::vector<std::string> zips;
    for (const auto& location : groups.getResourceLocationList("General"))
        if (location.archive->getType() == "Zip") zips.push_back(location.archive->getName());
    for (const std::string& zip : zips) groups.removeResourceLocation(zip, "General");
    groups.clearResourceGroup("General");
}

// Each package linked and unlinked as a script does it, in the folder the
// game runs in: the packed game, its groups made on loading, adds the
// package's zip from there.
void linkPackages(const Game& game, const std::string& folder, bool packed, const std::string& mark, Seen& seen) {
    char previous[4096];
    if (game.packages.empty() || !getcwd(previous, sizeof(previous)) || chdir(folder.c_str()) != 0) return;
    if (packed) qvtest::setConfig("createGroupOnLoading", "true");
    for (const std::string& identifier : game.packages) {
        std::string result = "linked";
        try {
            qv::core::Handle<qv::resource::Package> package =
                qv::resource::PackageManager::getInstance()->loadPackage(replaced(identifier, "@", mark));
            package->link();
            package->unlink();
        } catch (const std::exception& e) {
            result = replaced(e.what(), mark, "@");
        }
        seen["package " + identifier] = result;
    }
    qv::resource::PackageManager::getInstance()->release();
    if (packed) qvtest::setConfig("createGroupOnLoading", "false");
    EXPECT_EQ(chdir(previous), 0);
}

// The game launched through its archive, as the game's set-up builds it.
Seen launch(const Game& game, const std::string& index, const std::string& mark, bool packed) {
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    qv::resource::FileSystemWithXMLFATArchive archive(index);
    const std::string said = testing::internal::GetCapturedStderr();
    Seen seen;
    // What the game's scripts define twice, whichever files say it (the
    // packed game's zips hold files of one name apart, whose like lines are
    // said once).
    std::set<std::string> definedTwice;
    for (std::size_t end = said.find(" is defined twice"); end != std::string::npos;
         end = said.find(" is defined twice", end + 1)) {
        const std::size_t start = said.rfind(": ", end) + 2;
        definedTwice.insert(replaced(said.substr(start, end - start), mark, "@"));
    }
    for (const std::string& what : definedTwice) seen["defined twice"] += what + "\n";
    auto materials = Ogre::MaterialManager::getSingleton().getResourceIterator();
    while (materials.hasMoreElements()) {
        const Ogre::MaterialPtr made = Ogre::static_pointer_cast<Ogre::Material>(materials.getNext());
        const std::string name = made->getName();
        if (name.find(mark) == std::string::npos) continue;
        // A material defined twice is kept as first made: a script may name
        // its technique after where it lies, to tell which one was kept.
        const Ogre::Technique* technique = made->getNumTechniques() ? made->getTechnique(0) : nullptr;
        const std::string from = technique && !technique->getName().empty() ? " from " + technique->getName() : "";
        seen["material " + replaced(name, mark, "@")] = "made" + from;
        // A name that two scripts define ("Kept..."): the script whose
        // material is kept, by its file name.
        if (name.rfind("Kept", 0) == 0) {
            const std::string& origin = made->getOrigin();
            seen["origin of material " + replaced(name, mark, "@")] =
                replaced(origin.substr(origin.find_last_of('/') + 1), mark, "@");
        }
    }
    qv::core::LocalizationManager* texts = qv::core::LocalizationManager::getInstance();
    for (const std::string& key : game.keys)
        seen["text " + key] = replaced(qv::core::utf16ToUtf8(texts->translate(replaced(key, "@", mark))), mark, "@");
    for (const std::string& identifier : game.identifiers) {
        std::string text;
        try {
            text = archive.fopen(replaced(identifier, "@", mark))->readAll();
        } catch (const std::exception&) {
            text = "(cannot be opened)";
        }
        seen["description " + identifier] = replaced(text, mark, "@");
    }
    for (const std::string& name : game.fileNames) {
        std::string text;
        try {
            text = qv::core::OgreStream(qv::ogre::openResource(replaced(name, "@", mark), "General", true)).readAll();
        } catch (const Ogre::Exception&) {
            text = "(not in the game's data)";
        }
        seen["file " + name] = replaced(text, mark, "@");
        // What the game's checks ask before loading (a visual's mesh, a
        // texture, a scene): OGRE's index alone.
        const bool indexed = Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(
            replaced(name, "@", mark));
        seen["indexed " + name] = indexed ? "yes" : "no";
    }
    qv::resource::ArchiveManager::install(&archive);
    linkPackages(game, fs::path(index).parent_path().string(), packed, mark, seen);
    qv::resource::ArchiveManager::destroyInstance();
    return seen;
}

class PackedGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureEngine();
        qvtest::clearConfig();
    }
    void TearDown() override { qvtest::clearConfig(); }

    std::string mark() { return "m" + std::to_string(++counter) + "x"; }

    Seen launchPlain(const Game& game) {
        const std::string run = mark(), folder = qvtest::makeTempFolder() + "/game";
        writeGame(game, folder, run);
        forgetEarlierZips();
        return launch(game, folder + "/index.xml", run, false);
    }

    // The packer's words (with the game's folder as GAME), and what the
    // packed game makes and reads when it packed.
    std::pair<std::string, Seen> launchPacked(const Game& game) {
        const std::string run = mark(), folder = qvtest::makeTempFolder() + "/game", out = folder + "-packed";
        lastPacked = out;
        writeGame(game, folder, run);
        testing::internal::CaptureStderr();
        const int packed = qv::tools::packIndex(folder + "/index.xml", out);
        const std::string said = replaced(replaced(testing::internal::GetCapturedStderr(), folder, "GAME"), run, "@");
        // A refusal is said; a packing may say what the game says too.
        if (packed != 0) {
            EXPECT_NE(said, "");
        }
        if (packed != 0) return {said, Seen()};
        forgetEarlierZips();
        qvtest::setConfig("packedQuivrenceResources", "true");
        Seen seen = launch(game, out + "/index.xml", run, true);
        qvtest::clearConfig();
        return {said, seen};
    }

    // The output folder of the last packing.
    std::string lastPacked;
    static int counter;
};
int PackedGameTest::counter = 0;

std::string material(const std::string& name) { return "material " + name + "\n{\n}\n"; }

std::string texts(const std::map<std::string, std::string>& pairs) {
    std::string lua = "_LK = {";
    for (const auto& [key, text] : pairs) lua += "['" + key + "'] = '" + text + "', ";
    return lua + "} _LKVariables = {}\n";
}

const char* const kRecursiveLocation =
    "<resources><ogre><FileSystem type=\"recursive\">mats</FileSystem></ogre></resources>";

TEST_F(PackedGameTest, EachFormTheIssueFoundPacksAsThePlainGameReadsIt) {
    const struct {
        std::string what;
        Game game;
        Seen plain;  // what the plain game makes (a part of what is compared)
        std::string said = std::string();  // by the packer (GAME stands for the game's folder)
    } cases[] = {
        {"one bare name in two subfolders of a recursive location",
         {{{"index.xml", kRecursiveLocation},
           {"mats/a/dup@.material", material("DupA@")},
           {"mats/b/dup@.material", material("DupB@")},
           {"mats/props/common@.txt", "props"},
           {"mats/chars/common@.txt", "chars"}},
          {}, {}, {"common@.txt"}},
         {{"material DupA@", "made"}, {"material DupB@", "made"}}},
        {"one name in two locations",
         {{{"index.xml", "<resources><ogre><FileSystem type=\"flat\">one</FileSystem>"
                         "<FileSystem type=\"flat\">two</FileSystem></ogre></resources>"},
           {"one/twice@.material", material("T1@")},
           {"two/twice@.material", material("T2@")}}},
         {{"material T1@", "made"}, {"material T2@", "made"}}},
        {"a folder listed again, and inside a recursive location",
         {{{"index.xml", "<resources><ogre><FileSystem type=\"recursive\">.</FileSystem>"
                         "<FileSystem type=\"flat\">mats</FileSystem><FileSystem type=\"flat\">mats</FileSystem>"
                         "</ogre></resources>"},
           {"mats/once@.material", material("Once@")}},
          {}, {}, {"once@.material"}},
         {{"material Once@", "made"}, {"file once@.material", material("Once@")}},
         "GAME/index.xml: line 1: the location \"mats\" lists again that of line 1 of GAME/index.xml; it is read "
         "once, however often it is listed\n"},
        {"a zip listed again, recursive: its scripts in folders are parsed once",
         {{{"index.xml", "<resources><ogre><Zip type=\"recursive\">pk/extra@.zip</Zip>\n"
                         "<Zip type=\"recursive\">./pk//extra@.zip</Zip></ogre></resources>"},
           {"pk/extra@.zip", "zip:deep/in@.material=" + material("InFolder@") + "|top@.material=" + material("Top@")}}},
         {{"material InFolder@", "made"}, {"material Top@", "made"}},
         "GAME/index.xml: line 2: the Zip location \"./pk//extra@.zip\" lists again that of line 1 of "
         "GAME/index.xml; it is read once, however often it is listed\n"},
        {"names with their sub-folder in a recursive location, one of them twice",
         {{{"index.xml", kRecursiveLocation},
           {"mats/a/thing@.txt", "a"},
           {"mats/b/thing@.txt", "b"},
           {"mats/c/d/only@.txt", "only"}},
          {}, {}, {"a/thing@.txt", "b/thing@.txt", "thing@.txt", "c/d/only@.txt", "only@.txt"}},
         {{"file b/thing@.txt", "b"}, {"file thing@.txt", "a"}, {"indexed c/d/only@.txt", "yes"},
          {"indexed b/thing@.txt", "yes"}, {"indexed only@.txt", "yes"}},
         ""},
        {"links in a recursive location that lead back into it, to a folder or a file",
         {{{"index.xml", kRecursiveLocation},
           {"mats/sub/deep@.material", material("Deep@")},
           {"mats/sub/real@.txt", "real"},
           {"mats/sub/loop", "link:.."},
           {"mats/sub/loop2", "link:../sub"},
           {"mats/alias@.txt", "link:sub/real@.txt"}},
          {}, {}, {"alias@.txt", "sub/loop2/real@.txt", "real@.txt"}},
         {{"material Deep@", "made"}, {"file alias@.txt", "real"}, {"file sub/loop2/real@.txt", "real"}},
         ""},
        {"links to scripts beside their scripts, and two links to one script of a folder not listed",
         {{{"index.xml", "<resources><ogre><FileSystem type=\"recursive\">mats</FileSystem>"
                         "<FileSystem type=\"flat\">flat</FileSystem></ogre></resources>"},
           {"mats/sub/deep@.material", material("Deep@")},
           {"mats/alias@.material", "link:sub/deep@.material"},
           {"mats/sub/smoke@.particle", "particle_system Smoke@\n{\n}\n"},
           {"mats/smoke@.particle", "link:sub/smoke@.particle"},
           {"mats/sub/hud@.overlay", "overlay Hud@\n{\n}\n"},
           {"mats/hudlink@.overlay", "link:sub/hud@.overlay"},
           {"flat/sub/two@.material", material("Two@")},
           {"flat/one@.material", "link:sub/two@.material"},
           {"flat/other@.material", "link:sub/two@.material"}}},
         {{"material Deep@", "made"}, {"material Two@", "made"}, {"defined twice", ""}},
         ""},
        {"a link to a script met before a script defining its name, the linked script met after both",
         {{{"index.xml", kRecursiveLocation},
           {"mats/alias@.material", "link:sub/deep@.material"},
           {"mats/beside@.material", "material KeptLinked@\n{\ntechnique beside\n{\n}\n}\n"},
           {"mats/sub/deep@.material", "material KeptLinked@\n{\ntechnique linked\n{\n}\n}\n"}}},
         {{"material KeptLinked@", "made from linked"},
          {"origin of material KeptLinked@", "alias@.material"},
          {"defined twice", "material 'KeptLinked@'\n"}},
         ""},
        {"a script imported by each of its names, a link to it met first",
         {{{"index.xml", kRecursiveLocation},
           {"mats/alias@.material", "link:sub/deep@.material"},
           {"mats/sub/deep@.material", "material Deep@\n{\ntechnique deep\n{\n}\n}\n"},
           {"mats/user@.material", "import Deep@ from \"deep@.material\"\nmaterial User@ : Deep@\n{\n}\n"},
           {"mats/byalias@.material", "import Deep@ from \"alias@.material\"\nmaterial ByAlias@ : Deep@\n{\n}\n"},
           {"mats/bypath@.material", "import Deep@ from \"sub/deep@.material\"\nmaterial ByPath@ : Deep@\n{\n}\n"}},
          {}, {}, {"deep@.material", "alias@.material", "sub/deep@.material"}},
         {{"material Deep@", "made from deep"},
          {"material User@", "made from deep"},
          {"material ByAlias@", "made from deep"},
          {"material ByPath@", "made from deep"},
          {"file deep@.material", "material Deep@\n{\ntechnique deep\n{\n}\n}\n"},
          {"defined twice", ""}},
         ""},
        {"one material name in two scripts at different depths of a recursive location",
         {{{"index.xml", kRecursiveLocation},
           {"mats/q/y@.material", material("Kept@")},
           {"mats/q/r/x@.material", material("Kept@")}}},
         {{"material Kept@", "made"}}},
        {"identifiers with a folder, and one without",
         {{{"index.xml", "<resources><quivrance><visual identifier=\"b/x@\" path=\"b.xml\"/>"
                         "<visual identifier=\"a/x@\" path=\"a.xml\"/><visual identifier=\"x@\" path=\"x.xml\"/>"
                         "</quivrance></resources>"},
           {"a.xml", "in a"},
           {"b.xml", "in b"},
           {"x.xml", "bare"}},
          {}, {"a/x@", "b/x@", "x@"}},
         {{"description a/x@", "in a"}, {"description b/x@", "in b"}, {"description x@", "bare"}},
         ""},
        {"identifiers that differ only in case",
         {{{"index.xml", "<resources><quivrance><visual identifier=\"hero@\" path=\"lower.xml\"/>"
                         "<visual identifier=\"HERO@\" path=\"upper.xml\"/></quivrance></resources>"},
           {"lower.xml", "lower"},
           {"upper.xml", "upper"}},
          {}, {"hero@", "HERO@"}},
         {{"description hero@", "lower"}, {"description HERO@", "upper"}}},
        {"a localisation file in the root index and one in an included index",
         {{{"index.xml", "<resources><include>part/part.xml</include><localization>texts@.lua</localization>"
                         "</resources>"},
           {"part/part.xml", "<resources><localization>words@.lua</localization></resources>"},
           {"texts@_UK.lua", texts({{"TXT_ROOT@", "root"}, {"TXT_BOTH@", "from the root"}})},
           {"texts@_FR.lua", texts({{"TXT_ROOT@", "racine"}})},
           {"part/words@_UK.lua", texts({{"TXT_PART@", "part"}, {"TXT_BOTH@", "from the part"}})}},
          {"TXT_ROOT@", "TXT_PART@", "TXT_BOTH@"}},
         {{"text TXT_ROOT@", "root"}, {"text TXT_PART@", "part"}, {"text TXT_BOTH@", "from the root"}}},
        {"an include that is an index kept in a scrambled zip",
         {{{"index.xml", "<resources><include>extra@.qvx</include></resources>"},
           {"extra@.qvx", "zip:extra@.xml=<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre>"
                          "<quivrance><visual identifier=\"zipped@\" path=\"descr/zipped.xml\"/></quivrance>"
                          "</resources>|descr/zipped.xml=<visual zipped/>"},
           {"media/extra@.material", material("Extra@")}},
          {}, {"zipped@"}},
         {{"material Extra@", "made"}, {"description zipped@", "<visual zipped/>"}}},
        {"one name in a location of the root index and in one of an included index",
         {{{"index.xml", "<resources><ogre><FileSystem type=\"flat\">loc</FileSystem></ogre>"
                         "<include>inc/index.xml</include></resources>"},
           {"loc/dup@.material", "material Dup@\n{\ntechnique root\n{\n}\n}\n"},
           {"loc/shape@.mesh", "root"},
           {"inc/index.xml", "<resources><ogre><FileSystem type=\"flat\">loc</FileSystem></ogre></resources>"},
           {"inc/loc/dup@.material", "material Dup@\n{\ntechnique included\n{\n}\n}\n"},
           {"inc/loc/shape@.mesh", "included"}},
          {}, {}, {"shape@.mesh"}},
         {{"material Dup@", "made from root"}, {"file shape@.mesh", "root"}}},
        {"one name in the root's location and in two nested includes' locations",
         {{{"index.xml", "<resources><include>a/index.xml</include><ogre><FileSystem type=\"flat\">loc</FileSystem>"
                         "</ogre></resources>"},
           {"loc/dup@.material", "material Dup@\n{\ntechnique root\n{\n}\n}\n"},
           {"loc/shape@.mesh", "root"},
           {"a/index.xml", "<resources><include>b/index.xml</include><ogre><FileSystem type=\"flat\">loc"
                           "</FileSystem></ogre></resources>"},
           {"a/loc/dup@.material", "material Dup@\n{\ntechnique a\n{\n}\n}\n"},
           {"a/loc/shape@.mesh", "a"},
           {"a/b/index.xml", "<resources><ogre><FileSystem type=\"flat\">loc</FileSystem></ogre></resources>"},
           {"a/b/loc/dup@.material", "material Dup@\n{\ntechnique b\n{\n}\n}\n"},
           {"a/b/loc/shape@.mesh", "b"},
           {"a/b/loc/deepest@.mesh", "b only"}},
          {}, {}, {"shape@.mesh", "deepest@.mesh"}},
         {{"material Dup@", "made from root"}, {"file shape@.mesh", "root"}, {"file deepest@.mesh", "b only"}}},
        {"an include kept in a zip that includes an index kept in another zip",
         {{{"index.xml", "<resources><include>outer@.qvx</include><ogre><FileSystem type=\"flat\">loc"
                         "</FileSystem></ogre></resources>"},
           {"loc/dup@.material", "material Dup@\n{\ntechnique root\n{\n}\n}\n"},
           {"outer@.qvx", "zip:outer@.xml=<resources><include>inner@.qvx</include><ogre><FileSystem "
                          "type=\"flat\">media</FileSystem></ogre></resources>"},
           {"inner@.qvx", "zip:inner@.xml=<resources><ogre><FileSystem type=\"flat\">deep</FileSystem></ogre>"
                          "<quivrance><visual identifier=\"inner@\" path=\"v.xml\"/></quivrance></resources>"
                          "|v.xml=<visual inner/>"},
           {"media/dup@.material", "material Dup@\n{\ntechnique outer\n{\n}\n}\n"},
           {"deep/dup@.material", "material Dup@\n{\ntechnique inner\n{\n}\n}\n"},
           {"deep/inner@.txt", "inner"}},
          {}, {"inner@"}, {"inner@.txt"}},
         {{"material Dup@", "made from root"}, {"description inner@", "<visual inner/>"}, {"file inner@.txt", "inner"}}},
        {"one name in a zip and in a folder listed after it",
         {{{"index.xml", "<resources><ogre><Zip type=\"flat\">pk/extra@.zip</Zip>"
                         "<FileSystem type=\"flat\">loc</FileSystem></ogre></resources>"},
           {"pk/extra@.zip", "zip:same@.txt=zipped|same@.material=material Same@\n{\ntechnique zipped\n{\n}\n}\n"},
           {"loc/same@.txt", "in the folder"},
           {"loc/same@.material", "material Same@\n{\ntechnique folder\n{\n}\n}\n"}},
          {}, {}, {"same@.txt"}},
         {{"file same@.txt", "in the folder"}, {"material Same@", "made from folder"}}},
        {"one name in a zip whose name sorts before General and in a folder",
         {{{"index.xml", "<resources><ogre><Zip type=\"flat\">pk/Extra@.zip</Zip>"
                         "<FileSystem type=\"flat\">loc</FileSystem></ogre></resources>"},
           {"pk/Extra@.zip", "zip:early@.txt=zipped|early@.material=material Early@\n{\ntechnique zipped\n{\n}\n}\n"},
           {"loc/early@.txt", "in the folder"},
           {"loc/early@.material", "material Early@\n{\ntechnique folder\n{\n}\n}\n"}},
          {}, {}, {"early@.txt"}},
         {{"file early@.txt", "in the folder"}, {"material Early@", "made from folder"}}},
        {"one name in a zip named General.zip and in a folder: the group General is searched first",
         {{{"index.xml", "<resources><ogre><FileSystem type=\"flat\">loc</FileSystem>"
                         "<Zip type=\"flat\">pk@/General.zip</Zip></ogre></resources>"},
           {"pk@/General.zip", "zip:first@.txt=zipped|first@.material=material First@\n{\ntechnique zipped\n{\n}\n}\n"},
           {"loc/first@.txt", "in the folder"},
           {"loc/first@.material", "material First@\n{\ntechnique folder\n{\n}\n}\n"}},
          {}, {}, {"first@.txt"}},
         {{"file first@.txt", "zipped"}, {"material First@", "made from zipped"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen plain = launchPlain(c.game);
        for (const auto& [what, made] : c.plain) EXPECT_EQ(plain.count(what) ? plain.at(what) : "", made) << what;
        const auto [said, packed] = launchPacked(c.game);
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(packed, plain);
    }
}

// A packed game's zips, unscrambled, are zips every common tool reads
// whole. A script reached by two names (a link to it) was packed as a second
// directory record pointing at the first entry's bytes: unzip called it
// overlapped ("possible zip bomb"), exited 12 and extracted nothing after
// it, and Python refused it. Each name is an entry of its own now, which the
// game still parses once and finds by either name.
TEST_F(PackedGameTest, PackedZipsWithAScriptOfTwoNamesAreReadWholeByZipTools) {
    const Game game{{{"index.xml", kRecursiveLocation},
                     {"mats/alias@.material", "link:sub/deep@.material"},
                     {"mats/sub/deep@.material", "material Deep@\n{\ntechnique deep\n{\n}\n}\n"},
                     {"mats/byalias@.material",
                      "import Deep@ from \"alias@.material\"\nmaterial ByAlias@ : Deep@\n{\n}\n"},
                     {"mats/zz@.txt", "after the alias"}},
                    {}, {}, {"alias@.material", "sub/deep@.material", "zz@.txt"}};
    const Seen plain = launchPlain(game);
    EXPECT_EQ(plain.at("material ByAlias@"), "made from deep");
    const auto [said, packed] = launchPacked(game);
    EXPECT_EQ(said, "");
    EXPECT_EQ(packed, plain);

    const qvtest::ZipToolReadings readings =
        qvtest::readWithZipTools(qvtest::unscrambledCopy(lastPacked + "/General.zip", qvtest::makeTempFolder()));
    if (!readings.missing.empty()) GTEST_SKIP() << readings.missing << " is not installed (CI installs it)";
    EXPECT_EQ(readings.unzipStatus, 0) << readings.unzipSaid;
    EXPECT_EQ(readings.pythonStatus, 0) << readings.pythonSaid;
    for (const char* name : {"alias", "sub/deep", "byalias", "zz"})
        EXPECT_NE(readings.pythonSaid.find(name), std::string::npos) << name << " in\n" << readings.pythonSaid;
}

// A file named in letters other than ASCII is packed under the name the
// disk spells, which zip tools read as the game does: the name said to be
// UTF-8, on a host whose file modes they keep. It was said in no encoding
// from a DOS host, so that Python listed "h├⌐ros.txt" and unzip extracted
// "h+?ros.txt".
TEST_F(PackedGameTest, PackedZipsNameTheirFilesToZipToolsAsTheDiskSpellsThem) {
    const Game game{{{"index.xml", kRecursiveLocation},
                     {"mats/h\xC3\xA9ros@.txt", "the hero"},
                     {"mats/sub/\xE6\x97\xA5\xE8\xA8\x98@.txt", "a diary"}},
                    {}, {}, {"h\xC3\xA9ros@.txt", "\xE6\x97\xA5\xE8\xA8\x98@.txt"}};
    const Seen plain = launchPlain(game);
    EXPECT_EQ(plain.at("file h\xC3\xA9ros@.txt"), "the hero");
    const auto [said, packed] = launchPacked(game);
    EXPECT_EQ(said, "");
    EXPECT_EQ(packed, plain);

    const std::string plainZip = qvtest::unscrambledCopy(lastPacked + "/General.zip", qvtest::makeTempFolder());
    const qvtest::ZipToolReadings readings = qvtest::readWithZipTools(plainZip);
    if (!readings.missing.empty()) GTEST_SKIP() << readings.missing << " is not installed (CI installs it)";
    EXPECT_EQ(readings.pythonStatus, 0) << readings.pythonSaid;
    const std::string extracted = qvtest::makeTempFolder();
    ASSERT_EQ(std::system(("unzip -q '" + plainZip + "' -d '" + extracted + "'").c_str()), 0);
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"h\xC3\xA9ros", "the hero"},
                                     {"sub/\xE6\x97\xA5\xE8\xA8\x98", "a diary"}}) {
        const std::string file = name + "m" + std::to_string(counter) + "x.txt";
        EXPECT_NE(readings.pythonSaid.find(file), std::string::npos) << file << " in\n" << readings.pythonSaid;
        EXPECT_NE(readings.unzipSaid.find(file), std::string::npos) << file << " in\n" << readings.unzipSaid;
        EXPECT_EQ(qvtest::readText(extracted + "/" + file), text) << file;
    }
}

TEST_F(PackedGameTest, WhatAPackageCannotHoldIsRefusedNamingTheFilesAndTheLine) {
    const struct {
        std::string what;
        Game game;
        std::string said;  // GAME stands for the game's folder
    } cases[] = {
        {"names that differ only in case",
         {{{"index.xml", "<resources><ogre>\n<FileSystem type=\"flat\">mats</FileSystem></ogre></resources>"},
           {"mats/z@.material", material("Z@")},
           {"mats/Z@.material", material("Z2@")}}},
         "GAME/index.xml: line 2: the files \"mats/Z@.material\" and \"mats/z@.material\" have names that differ "
         "only in case; nothing is packed (the packed game finds a file whatever the case of its name and could "
         "not tell them apart: rename one)\n"},
        {"a script in a hidden folder",
         {{{"index.xml", kRecursiveLocation},
           {"mats/shown@.material", material("Shown@")},
           {"mats/.dot/below@.material", material("Below@")},
           {"mats/.note@.txt", "a hidden file that is no script"}}},
         "GAME/index.xml: line 1: the file \"mats/.dot/below@.material\" is hidden from the game, whose folders list "
         "no name beginning with '.', but the packed game lists every name and would parse it as a script; nothing "
         "is packed (rename or remove it)\n"},
        {"a hidden script",
         {{{"index.xml", kRecursiveLocation}, {"mats/.hidden@.material", material("Hidden@")}}},
         "GAME/index.xml: line 1: the file \"mats/.hidden@.material\" is hidden from the game, whose folders list "
         "no name beginning with '.', but the packed game lists every name and would parse it as a script; nothing "
         "is packed (rename or remove it)\n"},
        {"an extension in another case",
         {{{"index.xml", kRecursiveLocation},
           {"mats/y@.material", material("Y@")},
           {"mats/sub/Y@.MATERIAL", material("Y2@")}}},
         "GAME/index.xml: line 1: the files \"mats/y@.material\" and \"mats/sub/Y@.MATERIAL\" have names that "
         "differ only in case; nothing is packed (the packed game finds a file whatever the case of its name and "
         "could not tell them apart: rename one)\n"},
        {"a script's extension in another case",
         {{{"index.xml", kRecursiveLocation}, {"mats/sub/x@.Material", material("X@")}}},
         "GAME/index.xml: line 1: the file \"mats/sub/x@.Material\" is no script for the game, whose scripts end in "
         ".material, but the packed game finds names whatever their case and would parse it; nothing is packed "
         "(rename it)\n"},
        {"an overlay script of one name in two locations",
         {{{"index.xml", "<resources><ogre><FileSystem type=\"flat\">one</FileSystem>\n"
                         "<FileSystem type=\"recursive\">two</FileSystem></ogre></resources>"},
           {"one/hud@.overlay", "overlay One@\n{\n}\n"},
           {"two/hud@.overlay", "overlay Two@\n{\n}\n"},
           {"two/a/dup@.overlay", "overlay DupA@\n{\n}\n"},
           {"two/b/dup@.overlay", "overlay DupB@\n{\n}\n"}}},
         "GAME/index.xml: line 2: the overlay scripts \"one/hud@.overlay\" and \"two/hud@.overlay\" have one name "
         "in the packed game's zips, where OGRE parses one overlay script of a name; nothing is packed (rename "
         "one)\n"},
        {"an overlay script of a folder and of a zip the index names",
         {{{"index.xml", "<resources><ogre><Zip type=\"flat\">pk/hud@.zip</Zip>\n"
                         "<FileSystem type=\"flat\">mats</FileSystem></ogre></resources>"},
           {"pk/hud@.zip", "zip:hud@.overlay=overlay Zipped@\n{\n}\n|sub/only@.overlay=overlay Sub@\n{\n}\n"},
           {"mats/hud@.overlay", "overlay Folder@\n{\n}\n"},
           {"mats/only@.overlay", "overlay Only@\n{\n}\n"}}},
         "GAME/index.xml: line 2: the overlay scripts pk/hud@.zip (its entry hud@.overlay) and "
         "\"mats/hud@.overlay\" have one name in the packed game's zips, where OGRE parses one overlay script of a "
         "name; nothing is packed (rename one)\n"},
        {"a script's names with a file of its second name between them",
         {{{"index.xml", kRecursiveLocation},
           {"mats/alias@.material", "link:sub/deep@.material"},
           {"mats/a/deep@.material", material("Other@")},
           {"mats/sub/deep@.material", material("Deep@")}}},
         "GAME/index.xml: line 1: the file \"mats/sub/deep@.material\" is the script \"mats/alias@.material\" by "
         "another name, which the plain game parses once, but a file named deep@.material comes before it in the "
         "order the game finds names; nothing is packed (the packed game could not hold both names of the script in "
         "one zip, and would parse it twice: rename one of the files)\n"},
        {"an entry whose file is missing",
         {{{"index.xml", "<resources><quivrance>\n<visual identifier=\"used\" path=\"used.xml\"/>\n"
                         "<visual identifier=\"unused\" path=\"descr/unused.xml\"/>\n</quivrance></resources>"},
           {"used.xml", "<visual/>"}}},
         "GAME/index.xml: line 3: the path \"descr/unused.xml\" of unused cannot be read (it names no file); "
         "nothing is packed (the packed game could not open unused)\n"},
        {"an include kept in a zip without its index",
         {{{"index.xml", "<resources>\n<include>bad@.qvx</include></resources>"},
           {"bad@.qvx", "zip:other.xml=<resources/>"}}},
         "GAME/index.xml: line 2: the include \"GAME/bad@.qvx\" is an index kept in a zip, which cannot be read "
         "(it has no bad@.xml); nothing is packed\n"},
        {"a package named as the group that holds the packed game",
         {{{"index.xml", "<resources><quivrance>\n<package identifier=\"General\" path=\"p.xml\"/>\n"
                         "</quivrance></resources>"},
           {"p.xml", "<package></package>"}}},
         "GAME/index.xml: line 2: the package \"General\" is named as the resource group \"General\" (OGRE's "
         "default group, which holds the game's files), which a packed game whose groups are made on loading empties "
         "when it links the package; nothing is packed (rename the package)\n"},
        {"a package named as a path out of the game",
         {{{"index.xml", "<resources><quivrance>\n<package identifier=\"a/../in@\" path=\"p.xml\"/>\n"
                         "<package identifier=\"a/../../outside@\" path=\"p.xml\"/>\n</quivrance></resources>"},
           {"p.xml", "<package></package>"}}},
         "GAME/index.xml: line 3: the package \"a/../../outside@\" is named as a path that leads out of the game's "
         "folder, where a packed game whose groups are made on loading would read its zip "
         "\"./a/../../outside@.zip\"; nothing is packed (rename the package)\n"},
        {"a visual named as a path out of the game, which the packed game's zips cannot name",
         {{{"index.xml", "<resources><quivrance>\n<visual identifier=\"in:side@\" path=\"v.xml\"/>\n"
                         "<visual identifier=\"../v@\" path=\"v.xml\"/>\n</quivrance></resources>"},
           {"v.xml", "<visual/>"}}},
         "GAME/index.xml: line 3: the visual \"../v@\" is named as no name of the game's data may be (a path out of "
         "its folder, an absolute path, a drive or a URL scheme): a packed game could not open its description "
         "\"../v@.Visual\" in its zips; nothing is packed (rename it)\n"},
        {"an ordinary zip, not scrambled, as a location of an include",
         {{{"index.xml", "<resources>\n<include>inc/index.xml</include></resources>"},
           {"inc/index.xml", "<resources><ogre><FileSystem type=\"flat\">.</FileSystem>\n"
                             "<Zip type=\"flat\">plain@.zip</Zip></ogre></resources>"},
           {"inc/plain@.zip", "plainzip:hud@.overlay=overlay Zipped@\n{\n}\n"}}},
         "GAME/inc/index.xml: line 2: the Zip location \"plain@.zip\" cannot be read (GAME/inc/plain@.zip - error "
         "whilst opening archive: it is an ordinary zip, not a scrambled one: the game reads zips whose every byte "
         "is scrambled, which \"ArchiveBuilder scramble GAME/inc/plain@.zip OUT.zip\" makes of it); nothing is "
         "packed (the game cannot start without it)\n"},
        {"an included index that is no index",
         {{{"index.xml", "<resources>\n<include>broken.xml</include></resources>"},
           {"broken.xml", "<resources><ogre></resources>"}}},
         "GAME/broken.xml: line 1, column 18: Error reading end tag; nothing is packed (the game reads none of what "
         "follows it)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(launchPacked(c.game).first, c.said);
    }
}

TEST_F(PackedGameTest, ThePackersOwnOutputInsideTheGameIsNotPacked) {
    const std::string game = qvtest::makeTempFolder();
    qvtest::writeText(game + "/index.xml", "<resources><ogre><FileSystem type=\"recursive\">.</FileSystem></ogre>"
                                           "</resources>");
    fs::create_directories(game + "/part");
    qvtest::writeText(game + "/part/index.xml", "<resources/>");
    qvtest::writeText(game + "/data.txt", std::string(4096, 'd'));
    const std::string out = game + "/packed";
    ASSERT_EQ(qv::tools::packIndex(game + "/index.xml", out), 0);
    const auto first = fs::file_size(out + "/General.zip");
    ASSERT_EQ(qv::tools::packIndex(game + "/index.xml", out), 0);
    EXPECT_EQ(fs::file_size(out + "/General.zip"), first);
    // Both index.xml are packed, each in a zip of its own.
    EXPECT_TRUE(fs::exists(out + "/General2/General.zip"));
    EXPECT_FALSE(fs::exists(out + "/General3/General.zip"));

    testing::internal::CaptureStderr();
    EXPECT_EQ(qv::tools::packIndex(game + "/index.xml", game), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              game + "/index.xml: the output folder " + game +
                  " is the game's own folder; nothing is packed (the packed index would replace the plain one)\n");
}

// A location of more files than a zip counts (65,535 without the format's
// 64-bit extension) is refused, and nothing is written: its General.zip was
// written with the count wrapped, and the packed game read 4,464 of 70,000
// files, nothing said.
TEST_F(PackedGameTest, MoreFilesThanAZipCountsAreRefusedAndNothingIsWritten) {
    const std::string game = qvtest::makeTempFolder();
    qvtest::writeText(game + "/index.xml", "<resources><ogre><FileSystem type=\"flat\">many</FileSystem></ogre>"
                                           "</resources>");
    fs::create_directories(game + "/many");
    for (int i = 0; i < 65536; ++i) qvtest::writeText(game + "/many/f" + std::to_string(i) + ".txt", "");
    const std::string out = qvtest::makeTempFolder() + "/packed";
    testing::internal::CaptureStderr();
    EXPECT_EQ(qv::tools::packIndex(game + "/index.xml", out), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              out + "/General.zip cannot be written: it would hold 65536 entries, more than the 65535 a zip "
                    "counts; nothing is packed (the packer writes no zip64: keep some of the files in zips of their "
                    "own, which the index names as zip locations)\n");
    EXPECT_FALSE(fs::exists(out));
}

// A file is refused from its size, before any of it is read: a sparse file
// of 5 GiB (a 4 GiB one took 61 s and 8.4 GB before the packer refused it,
// and killed it on a smaller machine). The packing runs under a bound on
// the memory it may map, 1 GiB above what the process maps already, which
// the whole file read would pass.
TEST_F(PackedGameTest, AFilePastAZipEntrysBoundIsRefusedFromItsSizeUnread) {
    const std::string game = qvtest::makeTempFolder();
    qvtest::writeText(game + "/index.xml", "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre>"
                                           "</resources>");
    fs::create_directories(game + "/media");
    qvtest::writeText(game + "/media/small.txt", "small");
    qvtest::writeText(game + "/media/vast.bin", "");
    const std::uint64_t vast = 5ull << 30, bound = qv::platform::kZipEntryBytes;
    fs::resize_file(game + "/media/vast.bin", vast);
    const std::string past = "it has " + std::to_string(vast) + " bytes, more than the " + std::to_string(bound) +
                             " a zip entry may have";

    qv::tools::ZipWriter zip;
    std::string why;
    EXPECT_FALSE(zip.addFile("vast.bin", game + "/media/vast.bin", false, why));
    EXPECT_EQ(why, past);
    EXPECT_EQ(zip.filePiecesRead(), 0u);

    const std::string out = qvtest::makeTempFolder() + "/packed";
    EXPECT_EXIT(qvtest::exitWithinMoreMemory(1ull << 30, [&] { return qv::tools::packIndex(game + "/index.xml", out); }),
                testing::ExitedWithCode(1),
                "the file .media/vast.bin. of the location .media. cannot be read ." + past + ".; nothing is packed");
    EXPECT_FALSE(fs::exists(out));
}

// A file is packed to the bound of the kind the game reads it as, found
// from its name as the game finds it, not to a zip entry's: one byte past
// it is refused from its size, unread, naming the kind (a 600 MiB mesh was
// packed, then refused by the game), and nothing is packed; at the bound it
// packs. Sparse files: none of it is on the disk.
TEST_F(PackedGameTest, AFileIsPackedToTheBoundOfTheKindTheGameReadsItAs) {
    using qv::platform::DataKind;
    const struct {
        const char* file;
        DataKind kind;
        const char* said;
    } kinds[] = {
        {"vast.mesh", DataKind::Mesh, "a mesh"},
        {"Vast.SKELETON", DataKind::Skeleton, "a skeleton"},
        {"vast.material", DataKind::OgreScript, "an OGRE script"},
        {"vast.frag", DataKind::ProgramSource, "a GPU program's source"},
        {"vast.scene", DataKind::Scene, "a scene"},
        {"vast.ttf", DataKind::Font, "a font"},
        // Read by the camera loader, held to a scene's bound.
        {"intro.Camera", DataKind::Scene, "a scene"},
        // The name under which the packed game opens a description.
        {"hero.Visual", DataKind::Description, "a description"},
        {"demoGame.struct", DataKind::Description, "a description"},
    };
    const std::string game = qvtest::makeTempFolder();
    qvtest::writeText(game + "/index.xml", "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre>"
                                           "</resources>");
    fs::create_directories(game + "/media");
    for (const auto& kind : kinds) {
        const std::string path = game + "/media/" + kind.file;
        const std::uint64_t bound = qv::platform::sizeBoundOf(kind.kind);
        qvtest::writeText(path, "");
        fs::resize_file(path, bound + 1);
        const std::string past = "it has " + std::to_string(bound + 1) + " bytes, more than the " +
                                 std::to_string(bound) + " " + kind.said + " may have";
        qv::tools::ZipWriter zip;
        std::string why;
        EXPECT_FALSE(zip.addFile(kind.file, path, false, why)) << kind.file;
        EXPECT_EQ(why, past);
        EXPECT_EQ(zip.filePiecesRead(), 0u) << kind.file;
        if (kind.kind == DataKind::Mesh) {
            const std::string out = qvtest::makeTempFolder() + "/packed";
            EXPECT_EXIT(std::_Exit(qv::tools::packIndex(game + "/index.xml", out)), testing::ExitedWithCode(1),
                        "the file .media/vast.mesh. of the location .media. cannot be read .it has " +
                            std::to_string(bound + 1) + " bytes, more than the " + std::to_string(bound) +
                            " a mesh may have.; nothing is packed");
            EXPECT_FALSE(fs::exists(out));
        }
        fs::remove(path);
    }
    // A language file is copied beside the packed index, where the game
    // holds it to a language file's bound.
    qvtest::writeText(game + "/index.xml", "<resources><localization>texts.lua</localization></resources>");
    const std::string texts = game + "/texts_FR.lua";
    qvtest::writeText(texts, "");
    fs::resize_file(texts, qv::platform::kLanguageFileBytes + 1);
    const std::string refused = qvtest::makeTempFolder() + "/packed";
    EXPECT_EXIT(std::_Exit(qv::tools::packIndex(game + "/index.xml", refused)), testing::ExitedWithCode(1),
                "line 1: the localisation file .*texts_FR.lua. cannot be read .it has " +
                    std::to_string(qv::platform::kLanguageFileBytes + 1) + " bytes, more than the " +
                    std::to_string(qv::platform::kLanguageFileBytes) + " a language file may have.; nothing is packed");
    EXPECT_FALSE(fs::exists(refused));
    fs::remove(texts);
    qvtest::writeText(game + "/index.xml", "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre>"
                                           "</resources>");
    // At its bound, a mesh packs (and deflates to little).
    const std::string mesh = game + "/media/vast.mesh";
    qvtest::writeText(mesh, "");
    fs::resize_file(mesh, qv::platform::kMeshBytes);
    const std::string out = qvtest::makeTempFolder() + "/packed";
    EXPECT_EQ(qv::tools::packIndex(game + "/index.xml", out), 0);
    EXPECT_TRUE(fs::exists(out + "/General.zip"));
    fs::remove(mesh);
    fs::remove_all(out);
}

// A file read as a stream, in pieces deflated as they come, makes the very
// entry its bytes made whole: stored or deflated, of no byte, of less than
// a piece, and of many pieces and a part.
TEST_F(PackedGameTest, AFileReadAsAStreamMakesTheEntryItsBytesMade) {
    const std::string folder = qvtest::makeTempFolder();
    std::string many(3 * qv::tools::ZipWriter::readPieceBytes + 12345, '\0');
    std::mt19937 random(7);
    for (std::size_t at = 0; at < many.size(); ++at) many[at] = char(at % 7 == 0 ? random() : at / 1000);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.txt", ""}, {"small.material", "material Small\n{\n}\n"}, {"many.bin", many}};
    for (const bool compress : {true, false}) {
        qv::tools::ZipWriter whole, streamed;
        for (const auto& [name, bytes] : files) {
            qvtest::writeText(folder + "/" + name, bytes);
            whole.add(name, bytes, compress);
            std::string why;
            EXPECT_TRUE(streamed.addFile(name, folder + "/" + name, compress, why)) << why;
        }
        EXPECT_EQ(streamed.bytes(), whole.bytes()) << compress;
        EXPECT_EQ(streamed.filePiecesRead(), 1u + 4u);
    }
}

// A zip made into a file, each entry written as it is made and its header
// written again once its sizes are known, is the zip made in memory, plain
// or scrambled, another name of an entry (its bytes read back) included; a
// file that cannot be read leaves no zip, nor its temporary file.
TEST_F(PackedGameTest, AZipMadeIntoAFileIsTheZipMadeInMemory) {
    const std::string folder = qvtest::makeTempFolder(), out = qvtest::makeTempFolder();
    std::string many(3 * qv::tools::ZipWriter::readPieceBytes + 12345, '\0');
    std::mt19937 random(11);
    for (char& byte : many) byte = char(random() % 16);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.txt", ""}, {"many.bin", many}, {"small.material", "material Small\n{\n}\n"}};
    for (const auto& [name, bytes] : files) qvtest::writeText(folder + "/" + name, bytes);
    for (const bool compress : {true, false}) {
        for (const bool scrambled : {false, true}) {
            qv::tools::ZipWriter inMemory;
            const std::string target = out + "/made.zip";
            fs::remove(target);
            qv::tools::ZipWriter intoFile(target, scrambled);
            for (const auto& [name, bytes] : files) {
                inMemory.add(name, bytes, compress);
                std::string why;
                EXPECT_TRUE(intoFile.addFile(name, folder + "/" + name, compress, why)) << why;
            }
            inMemory.addName("again/many.bin", 1);
            intoFile.addName("again/many.bin", 1);
            EXPECT_FALSE(fs::exists(target));
            std::string why;
            ASSERT_TRUE(intoFile.finish(why)) << why;
            const std::string expected = inMemory.bytes();
            EXPECT_EQ(qvtest::readText(target), scrambled ? qv::tools::scrambleBytes(expected) : expected)
                << compress << scrambled;
        }
    }
    EXPECT_EQ(qv::tools::zipFiles(out + "/refused.zip", folder, {folder + "/many.bin", folder + "/none.bin"}, true,
                                  false),
              1);
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"made.zip"});
}

// A zip is written as it is made, each file as it is read: a sparse file
// of 900 MiB, under a zip entry's bound, is stored, and its zip scrambled,
// within a quarter of a GiB more than the process maps already (the zip was
// made in memory before it was written, which took the file's size, and
// the scrambler read its file whole), and reads back whole, its CRC checked.
TEST_F(PackedGameTest, AFileNearAZipEntrysBoundIsStoredAndScrambledWithinAFewMebibytes) {
    const std::string folder = qvtest::makeTempFolder();
    const std::string file = folder + "/vast.bin", zipped = folder + "/vast.zip", scrambled = folder + "/vast.pak";
    qvtest::writeText(file, "");
    const std::uint64_t vast = 900ull << 20;
    fs::resize_file(file, vast);
    const auto withinAQuarterGibibyteMore = [](const std::function<int()>& run) {
        qvtest::exitWithinMoreMemory(1ull << 28, run);
    };
    EXPECT_EXIT(withinAQuarterGibibyteMore([&] { return qv::tools::zipFiles(zipped, folder, {file}, false, false); }),
                testing::ExitedWithCode(0), "");
    fs::remove(file);
    const std::uint64_t name = std::string("vast.bin").size();
    ASSERT_EQ(fs::file_size(zipped), vast + 30 + name + 46 + name + 22);
    EXPECT_EXIT(withinAQuarterGibibyteMore([&] {
                    std::string why;
                    return qv::tools::scrambleFile(zipped, scrambled, why) ? 0 : 1;
                }),
                testing::ExitedWithCode(0), "");
    const qvtest::ZipToolReadings readings = qvtest::readWithZipTools(zipped);
    fs::remove(zipped);
    std::ifstream read(scrambled, std::ios::binary);
    std::string head(30, '\0');
    read.read(&head[0], std::streamsize(head.size()));
    EXPECT_EQ(qv::tools::scrambleBytes(head).substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(fs::file_size(scrambled), vast + 30 + name + 46 + name + 22);
    fs::remove(scrambled);
    if (!readings.missing.empty()) GTEST_SKIP() << readings.missing << " is not installed (CI installs it)";
    EXPECT_EQ(readings.unzipStatus, 0) << readings.unzipSaid;
    EXPECT_EQ(readings.pythonStatus, 0) << readings.pythonSaid;
}

// An output folder that holds the game's folder (its parent) holds no file
// the packer writes in a location: the game is packed whole there.
TEST_F(PackedGameTest, AnOutputFolderHoldingTheGamesFolderPacksTheWholeGame) {
    const Game game{{{"index.xml", "<resources><ogre><FileSystem type=\"recursive\">.</FileSystem></ogre>\n"
                                   "<include>sub/index.xml</include></resources>"},
                     {"top@.material", material("Top@")},
                     {"sub/index.xml", "<resources><ogre><FileSystem type=\"flat\">loc</FileSystem></ogre>"
                                       "</resources>"},
                     {"sub/loc/below@.material", material("Below@")}},
                    {}, {}, {}};
    const Seen plain = launchPlain(game);
    EXPECT_EQ(plain.count("material Below@"), 1u);
    const std::string run = mark(), parent = qvtest::makeTempFolder(), folder = parent + "/game";
    writeGame(game, folder, run);
    testing::internal::CaptureStderr();
    EXPECT_EQ(qv::tools::packIndex(folder + "/index.xml", parent), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    forgetEarlierZips();
    qvtest::setConfig("packedQuivrenceResources", "true");
    EXPECT_EQ(launch(game, parent + "/index.xml", run, true), plain);
}

// Every file under a folder, with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).generic_string()] = qvtest::readText(entry.path().string());
    return files;
}

// The packer writes its output over no file of the game, and leaves out no
// file a location reads in its output folder: it refuses such a folder,
// naming the file and where the index names it, and writes nothing.
TEST_F(PackedGameTest, AnOutputFolderHoldingFilesOfTheGameIsRefusedAndNothingIsWritten) {
    const struct {
        std::string what;
        std::map<std::string, std::string> files;
        std::string out;   // the output folder, in the game's
        std::string said;  // GAME stands for the game's folder
    } cases[] = {
        {"an included index",
         {{"index.xml", "<resources>\n<include>sub/index.xml</include></resources>"},
          {"sub/index.xml", "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre></resources>"},
          {"sub/media/top.material", material("Top")}},
         "sub",
         "GAME/index.xml: line 2: the include \"GAME/sub/index.xml\" is a file the output folder GAME/sub would "
         "replace (with its index.xml); nothing is packed (the packer never writes over a file of the game: choose "
         "another output folder)\n"},
        {"a language file",
         {{"index.xml", "<resources>\n<include>sub/part.xml</include></resources>"},
          {"sub/part.xml", "<resources>\n\n<localization>words.lua</localization></resources>"},
          {"sub/words_UK.lua", texts({{"KEY", "text"}})}},
         "sub",
         "GAME/sub/part.xml: line 3: the localisation file \"GAME/sub/words_UK.lua\" is a file the output folder "
         "GAME/sub would replace (with its words_UK.lua); nothing is packed (the packer never writes over a file of "
         "the game: choose another output folder)\n"},
        {"a zip location",
         {{"index.xml", "<resources><ogre><FileSystem type=\"flat\">media</FileSystem>\n"
                        "<Zip type=\"flat\">out/General.zip</Zip></ogre></resources>"},
          {"media/top.material", material("Top")},
          {"out/General.zip", "zip:zipped.material=" + material("Zipped")}},
         "out",
         "GAME/index.xml: line 2: the Zip location \"out/General.zip\" is a file the output folder GAME/out would "
         "replace (with its General.zip); nothing is packed (the packer never writes over a file of the game: "
         "choose another output folder)\n"},
        {"a description",
         {{"index.xml", "<resources><quivrance>\n<visual identifier=\"v\" path=\"out/index.xml\"/>"
                        "</quivrance></resources>"},
          {"out/index.xml", "<visual/>"}},
         "out",
         "GAME/index.xml: line 2: the description \"out/index.xml\" of v is a file the output folder GAME/out would "
         "replace (with its index.xml); nothing is packed (the packer never writes over a file of the game: choose "
         "another output folder)\n"},
        {"a location",
         {{"index.xml", "<resources><ogre><FileSystem type=\"flat\">media</FileSystem>\n"
                        "<FileSystem type=\"flat\">loc1</FileSystem></ogre></resources>"},
          {"media/top.material", material("Top")},
          {"loc1/only.material", material("Only")}},
         "loc1",
         "GAME/index.xml: line 2: the location \"loc1\" reads the file \"loc1/only.material\" in the output folder "
         "GAME/loc1, which the packer never packs; nothing is packed (the packed game would lack it: choose an "
         "output folder that no location of the game reads)\n"},
        {"a folder inside a recursive location",
         {{"index.xml", "<resources><ogre>\n<FileSystem type=\"recursive\">media</FileSystem></ogre></resources>"},
          {"media/top.material", material("Top")},
          {"media/deep/er/below.material", material("Below")}},
         "media/deep",
         "GAME/index.xml: line 2: the location \"media\" reads the file \"media/deep/er/below.material\" in the "
         "output folder GAME/media/deep, which the packer never packs; nothing is packed (the packed game would "
         "lack it: choose an output folder that no location of the game reads)\n"},
        {"a folder holding a location",
         {{"index.xml", "<resources><ogre>\n<FileSystem type=\"flat\">data/loc1</FileSystem></ogre></resources>"},
          {"data/loc1/only.material", material("Only")}},
         "data",
         "GAME/index.xml: line 2: the location \"data/loc1\" reads the file \"data/loc1/only.material\" in the "
         "output folder GAME/data, which the packer never packs; nothing is packed (the packed game would lack it: "
         "choose an output folder that no location of the game reads)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = qvtest::makeTempFolder();
        writeGame(Game{c.files, {}, {}, {}}, game, "");
        const auto before = filesUnder(game);
        testing::internal::CaptureStderr();
        EXPECT_EQ(qv::tools::packIndex(game + "/index.xml", game + "/" + c.out), 1);
        EXPECT_EQ(replaced(testing::internal::GetCapturedStderr(), game, "GAME"), c.said);
        EXPECT_EQ(filesUnder(game), before);
    }

    // An earlier packing in a folder a location reads is replaced file for
    // file; a file of the game beside it is not left out.
    const std::string game = qvtest::makeTempFolder();
    writeGame(Game{{{"index.xml", "<resources><ogre>\n<FileSystem type=\"recursive\">.</FileSystem></ogre>"
                                  "</resources>"},
                    {"top.material", material("Top")}},
                   {}, {}, {}},
              game, "");
    ASSERT_EQ(qv::tools::packIndex(game + "/index.xml", game + "/packed"), 0);
    ASSERT_EQ(qv::tools::packIndex(game + "/index.xml", game + "/packed"), 0);
    qvtest::writeText(game + "/packed/notes.txt", "notes");
    const auto before = filesUnder(game);
    testing::internal::CaptureStderr();
    EXPECT_EQ(qv::tools::packIndex(game + "/index.xml", game + "/packed"), 1);
    EXPECT_EQ(replaced(testing::internal::GetCapturedStderr(), game, "GAME"),
              "GAME/index.xml: line 2: the location \".\" reads the file \"packed/notes.txt\" in the output folder "
              "GAME/packed, which the packer never packs; nothing is packed (the packed game would lack it: choose "
              "an output folder that no location of the game reads)\n");
    EXPECT_EQ(filesUnder(game), before);
}

// With its groups made on loading, the packed game links a package with a
// zip of the package's name beside where it runs; the plain game links it
// without one. Every spelling the index takes links in both: a colon after
// letters ("Level:1") was refused in both as a scheme leading out of the
// game, though its zip lay inside.
TEST_F(PackedGameTest, APackageLinksInThePackedGameWhoseGroupsAreMadeOnLoading) {
    const std::vector<std::string> identifiers = {"Level@", "Level:1@", "intro:menu@", "sub/../norm@", "a b@"};
    Game game{{{"level.xml", "<package></package>"}}, {}, {}, {}};
    std::string entries;
    for (const std::string& identifier : identifiers)
        entries += "<package identifier=\"" + identifier + "\" path=\"level.xml\"/>";
    game.files["index.xml"] = "<resources><quivrance>" + entries + "</quivrance></resources>";
    const std::string run = mark(), folder = qvtest::makeTempFolder() + "/game", out = folder + "-packed";
    writeGame(game, folder, run);
    testing::internal::CaptureStderr();
    const int packing = qv::tools::packIndex(folder + "/index.xml", out);
    ASSERT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(packing, 0);
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof(previous)));
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        forgetEarlierZips();
        qvtest::clearConfig();
        if (packed) {
            qvtest::setConfig("packedQuivrenceResources", "true");
            qvtest::setConfig("createGroupOnLoading", "true");
        }
        ASSERT_EQ(chdir((packed ? out : folder).c_str()), 0);
        testing::internal::CaptureStderr();
        {
            qv::resource::FileSystemWithXMLFATArchive archive((packed ? out : folder) + "/index.xml");
            qv::resource::ArchiveManager::install(&archive);
            for (const std::string& written : identifiers) {
                const std::string identifier = replaced(written, "@", run);
                SCOPED_TRACE(identifier);
                qv::core::Handle<qv::resource::Package> level;
                EXPECT_NO_THROW(level = qv::resource::PackageManager::getInstance()->loadPackage(identifier));
                if (!level) continue;
                EXPECT_NO_THROW(level->link());
                // The plain index makes the group, the packed game its link.
                EXPECT_TRUE(Ogre::ResourceGroupManager::getSingleton().resourceGroupExists(identifier));
                level->unlink();
                EXPECT_EQ(Ogre::ResourceGroupManager::getSingleton().resourceGroupExists(identifier), !packed);
            }
            qv::resource::PackageManager::getInstance()->release();
            qv::resource::ArchiveManager::destroyInstance();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(chdir(previous), 0);
    }
}

// The packer knows the scripts' extensions: those of the scripts OGRE parses
// as the game sets it up, which match a name in their case only.
TEST_F(PackedGameTest, TheScriptExtensionsAreThoseOgreParsesInTheirCaseOnly) {
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    std::set<std::string> known;
    for (const std::string& extension : qv::tools::scriptExtensions()) {
        known.insert("*." + extension);
        // This program brings up no overlays, whose manager parses the last two.
        const bool overlays = extension == "overlay" || extension == "fontdef";
        if (!overlays || Ogre::OverlayManager::getSingletonPtr()) {
            EXPECT_NE(groups._findScriptLoader("*." + extension), nullptr) << extension;
        }
    }
    for (const std::string& pattern : Ogre::ScriptCompilerManager::getSingleton().getScriptPatterns())
        EXPECT_TRUE(known.count(pattern)) << pattern;
    Game game{{{"index.xml", kRecursiveLocation}}, {}, {}, {}};
    for (const std::string& extension : qv::tools::scriptExtensions())
        game.files["mats/" + extension + "@." + extension] = extension == "material" ? material("Exact@") : "";
    game.files["mats/upper@.MATERIAL"] = material("Upper@");
    EXPECT_EQ(launchPlain(game), (Seen{{"material Exact@", "made"}}));
}

// Small games from fixed seeds: flat and recursive locations with
// subfolders, one name in several places (now and then in another case),
// includes (some kept in a zip), entries and localisation files in several
// indexes, zips named on either side of "General" and General.zip itself,
// scripts imported by the names of links to them, and packages whose
// identifiers are spelt every way the index takes.
class GameGenerator {
public:
    explicit GameGenerator(unsigned seed)
        : random(seed), sharedMaterials(seed), zipLocations(seed + 100), linksAndPackages(seed + 200) {}

    Game make() {
        owner = "the root";
        std::string root = "<resources>" + locations("") + "\n";
        const int includes = pick(3);
        for (int i = 0; i < includes; ++i) {
            // OGRE's order of groups is that of their names, the index's path:
            // an include's path may come before the root's ("inc0/index.xml"
            // before "index.xml") or after it.
            const std::string part = (i == 0 ? "inc" : "part") + std::to_string(i);
            owner = part;
            if (pick(2) == 0) {
                root += "<include>" + part + "@.qvx</include>\n";
                const std::string identifier = "z" + std::to_string(i) + "@";
                game.identifiers.push_back(identifier);
                game.files[part + "@.qvx"] = "zip:" + part + "@.xml=<resources>" + locations("") +
                                             "<quivrance><visual identifier=\"" + identifier + "\" path=\"d/" +
                                             identifier + ".xml\"/></quivrance></resources>|d/" + identifier +
                                             ".xml=zipped " + identifier;
            } else {
                root += "<include>" + part + "/index.xml</include>\n";
                game.files[part + "/index.xml"] = "<resources>" + locations(part + "/") + localization(part + "/") +
                                                  "</resources>";
            }
        }
        game.identifiers.push_back("hero@");
        game.files["descr/hero.xml"] = "the hero";
        root += "<quivrance><visual identifier=\"hero@\" path=\"descr/hero.xml\"/>" + packages() + "</quivrance>" +
                localization("");
        game.files["index.xml"] = root + "</resources>";
        game.keys.push_back("SHARED@");
        return game;
    }

    // What makes a game worth packing: a file name in two places, an
    // include kept in a zip, texts in two indexes.
    bool hasRepeatedName() const {
        std::set<std::string> names;
        for (const auto& [path, text] : game.files)
            if (path.find("loc") != std::string::npos && !names.insert(fs::path(path).filename().string()).second)
                return true;
        return false;
    }
    bool hasZippedInclude() const {
        return std::any_of(game.files.begin(), game.files.end(),
                           [](const auto& file) { return file.first.find(".qvx") != std::string::npos; });
    }
    bool hasTextsInTwoIndexes() const { return localizationCount >= 2; }

    // Whether a name the game reads or parses lies in a location of the root
    // index and in one of an included index.
    bool hasNameInRootAndInclude() const {
        for (const auto& [name, owners] : ownersOfName)
            if (owners.count("the root") && owners.size() > 1) return true;
        return false;
    }

    // Whether two files have names that differ only in case.
    bool hasCasePair() const {
        std::map<std::string, std::string> byKey;
        for (const auto& [path, text] : game.files) {
            const std::string name = fs::path(path).filename().string();
            std::string key = name;
            for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
            auto [seen, first] = byKey.emplace(key, name);
            if (!first && seen->second != name) return true;
        }
        return false;
    }

private:
    int pick(int count) { return int(random() % unsigned(count)); }

    std::string locations(const std::string& folder) {
        std::string xml = "<ogre>";
        const int count = 1 + pick(2);
        for (int i = 0; i < count; ++i) {
            const std::string name = "loc" + std::to_string(++locationCount);
            const bool recursive = pick(2) == 0;
            xml += std::string("<FileSystem type=\"") + (recursive ? "recursive" : "flat") + "\">" + name +
                   "</FileSystem>";
            // A material every location may define, named after it, at the
            // top: the game keeps the one of the location it searches first.
            if (sharedMaterials() % 2 == 0) {
                game.files[folder + name + "/shared@.material"] =
                    "material Shared@\n{\ntechnique " + name + "\n{\n}\n}\n";
                ownersOfName["shared@.material"].insert(owner);
            }
            if (zipLocations() % 3 == 0) xml += zipLocation(folder);
            if (linksAndPackages() % 4 == 0) xml += generalZip(folder);
            if (linksAndPackages() % 2 == 0) importThroughLink(folder + name + "/", recursive);
            const int files = 1 + pick(3);
            for (int f = 0; f < files; ++f) {
                const std::string sub = recursive && pick(2) ? (pick(2) ? "a/" : "b/c/") : "";
                static const char* const scripts[] = {"common@.material", "dup@.material", "twice@.material"};
                std::string name = pick(4) == 0 ? std::string("note@.txt") : scripts[pick(3)];
                if (pick(10) == 0) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
                const std::string path = folder + "loc" + std::to_string(locationCount) + "/" + sub + name;
                if (game.files.count(path)) continue;
                if (name.find(".material") != std::string::npos) {
                    game.files[path] = material("M" + std::to_string(++materialCount) + "@");
                } else {
                    game.files[path] = "text of " + path;
                    ownersOfName[name].insert(owner);
                    if (std::find(game.fileNames.begin(), game.fileNames.end(), name) == game.fileNames.end())
                        game.fileNames.push_back(name);
                }
            }
        }
        return xml + "</ogre>";
    }

    // A zip defining the shared material too, its group (its file name)
    // sorting before "General" or after it.
    std::string zipLocation(const std::string& folder) {
        static const char* const names[] = {"Audio", "Castle", "3D", "Bonus", "extra", "zone", "Hall", "Level"};
        const std::string name = names[zipLocations() % 8] + std::to_string(++zipCount);
        (name < "General" ? zipsBeforeGeneral : zipsAfterGeneral) += 1;
        game.files[folder + "zips/" + name + "@.zip"] =
            "zip:shared@.material=material Shared@\n{\ntechnique " + name + "\n{\n}\n}\n";
        return "<Zip type=\"flat\">zips/" + name + "@.zip</Zip>";
    }

    // A zip of the group "General" (its file named General.zip) defining
    // the shared material, which the game keeps from it whatever the
    // folders define.
    std::string generalZip(const std::string& folder) {
        ++generalZips;
        const std::string place = "general" + std::to_string(generalZips) + "@/General.zip";
        game.files[folder + place] = "zip:shared@.material=material Shared@\n{\ntechnique General" +
                                     std::to_string(generalZips) + "\n{\n}\n}\n";
        return "<Zip type=\"flat\">" + place + "</Zip>";
    }

    // A script below the location's top, a link to it at the top (met first,
    // so the script is parsed by the link's name), and a script importing it
    // by one of its names: the script's own, the link's, or its path in a
    // recursive location (a flat one lists neither the script nor its folder).
    void importThroughLink(const std::string& location, bool recursive) {
        const std::string n = std::to_string(++imports), deep = "deep" + n + "@.material";
        game.files[location + "sub/" + deep] = "material Deep" + n + "@\n{\ntechnique deep" + n + "\n{\n}\n}\n";
        game.files[location + "alias" + n + "@.material"] = "link:sub/" + deep;
        const std::string names[] = {deep, "alias" + n + "@.material", "sub/" + deep};
        const std::string& imported = names[linksAndPackages() % (recursive ? 3 : 2)];
        game.files[location + "user" + n + "@.material"] = "import Deep" + n + "@ from \"" + imported +
                                                         "\"\nmaterial User" + n + "@ : Deep" + n + "@\n{\n}\n";
        if (linksAndPackages() % 2 == 0) game.fileNames.push_back("alias" + n + "@.material");
    }

    // Packages of spellings the index takes, each listing the next.
    std::string packages() {
        static const char* const spellings[] = {
            "Level:#@", "intro:menu#@", "sub/../norm#@", "a/b#@",  "a\\b#@", "with space#@",
            "./dot#@",  "x.y#@",        "%2e%2e#@",      "\xC3\x89lan#@", "UPPER#@", "act:1:b#@"};
        const int count = int(linksAndPackages() % 4);
        std::vector<std::string> identifiers;
        for (int i = 0; i < count; ++i) {
            const std::string spelling = spellings[linksAndPackages() % std::size(spellings)];
            identifiers.push_back(replaced(spelling, "#", std::to_string(++packageCount)));
        }
        std::string xml;
        for (std::size_t i = 0; i < identifiers.size(); ++i) {
            const std::string path = "descr/package" + std::to_string(i) + ".xml";
            game.files[path] = "<package>" +
                               (i + 1 < identifiers.size() ? "<identifier>" + identifiers[i + 1] + "</identifier>"
                                                           : std::string()) +
                               "</package>";
            xml += "<package identifier=\"" + identifiers[i] + "\" path=\"" + path + "\"/>";
            game.identifiers.push_back(identifiers[i]);
            game.packages.push_back(identifiers[i]);
        }
        return xml;
    }

public:
    int zipsBeforeGeneral = 0, zipsAfterGeneral = 0, generalZips = 0, imports = 0, packageCount = 0;

private:
    std::string localization(const std::string& folder) {
        if (pick(2) == 0) return std::string();
        const std::string n = std::to_string(++localizationCount);
        const std::string key = "KEY" + n + "@";
        game.keys.push_back(key);
        game.files[folder + "words" + n + "@_UK.lua"] = texts({{key, "text " + n}, {"SHARED@", "from " + n}});
        return "<localization>words" + n + "@.lua</localization>";
    }

    std::mt19937 random;
    std::mt19937 sharedMaterials;  // apart, so that the games' other forms stay those of their seeds
    std::mt19937 zipLocations;     // likewise
    std::mt19937 linksAndPackages;  // likewise
    Game game;
    int locationCount = 0, materialCount = 0, localizationCount = 0, zipCount = 0;
    std::string owner;                                        // the index whose locations are being made
    std::map<std::string, std::set<std::string>> ownersOfName;  // the indexes whose locations hold a read name
};

TEST_F(PackedGameTest, GeneratedGamesReadTheSamePlainAndPacked) {
    int packedGames = 0, refusedGames = 0, repeatedNames = 0, zippedIncludes = 0, textsInTwoIndexes = 0,
        rootAndIncludeNames = 0, zipsBeforeGeneral = 0, zipsAfterGeneral = 0, generalZips = 0, imports = 0,
        packages = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameGenerator generator(seed);
        const Game game = generator.make();
        const Seen plain = launchPlain(game);
        const auto [said, packed] = launchPacked(game);
        if (generator.hasCasePair()) {
            ++refusedGames;
            EXPECT_NE(said.find("have names that differ only in case; nothing is packed"), std::string::npos) << said;
            continue;
        }
        ++packedGames;
        repeatedNames += generator.hasRepeatedName();
        zippedIncludes += generator.hasZippedInclude();
        textsInTwoIndexes += generator.hasTextsInTwoIndexes();
        rootAndIncludeNames += generator.hasNameInRootAndInclude();
        zipsBeforeGeneral += generator.zipsBeforeGeneral;
        zipsAfterGeneral += generator.zipsAfterGeneral;
        generalZips += generator.generalZips;
        imports += generator.imports;
        packages += generator.packageCount;
        EXPECT_EQ(said, "");
        EXPECT_EQ(packed, plain);
    }
    // The seeds give both kinds of game.
    EXPECT_GT(packedGames, 12);
    EXPECT_GT(refusedGames, 0);
    EXPECT_GT(repeatedNames, 6);
    EXPECT_GT(zippedIncludes, 2);
    EXPECT_GT(textsInTwoIndexes, 2);
    EXPECT_GT(rootAndIncludeNames, 4);
    EXPECT_GT(zipsBeforeGeneral, 2);
    EXPECT_GT(zipsAfterGeneral, 2);
    EXPECT_GT(generalZips, 2);
    EXPECT_GT(imports, 6);
    EXPECT_GT(packages, 12);
}

}  // namespace
