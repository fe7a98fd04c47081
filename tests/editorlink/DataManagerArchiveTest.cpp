/*
 * These tests cover DataManagerArchive, which sends each resource query to the editor over the
 * editor link's DATAMANAGERARCHIVE channel and reads the answer from the replies. They also cover
 * its static readResourceLocations, which registers an index's Ogre locations and includes as
 * resource groups. SetUp gives each test its own temporary folder with an empty index, a fresh
 * port pair and a reply timeout, and TearDown releases any message manager the test brought up.
 * FakeEditor plays the editor: on a background thread it answers each request with the replies the
 * test supplies.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "LinkTestSupport.h"
#include "tests/support/HeadlessOgre.h"
#include "Quivrance/Core/EditorLinkManager.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DataManager/DataManagerArchive.h"
#include "Quivrance/Resource/Resource.h"

using qv::core::Manager;
using qv::core::MessageManager;
using qv::resource::DataManagerArchive;

namespace {

// The static flag starts headless Ogre once per process. It also registers resource type id 3 as
// "Visual", which is the mapping typeOf("hero") is expected to return below.
void ensureOgre() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    qvtest::startHeadlessOgre("editorlinkTests");
    qv::resource::ResourceType visual;
    visual.id = 3;
    qv::resource::Resource::registerType(visual, "Visual");
}

// The editor's side of the archive's channel: answers every request it
// reads with the replies the test gives for it.
class FakeEditor {
public:
    using Responder = std::function<std::vector<std::string>(const std::string& request)>;

    // The editor reads requests on port P and writes replies on P + 1. Both connections are made
    // before the thread starts, so serve never sees an unset descriptor.
    FakeEditor(int port, Responder responder) : responder(std::move(responder)) {
        fromGame = linktest::connectTo(port);
        toGame = linktest::connectTo(port + 1);
        thread = std::thread([this] { serve(); });
    }
    // Setting stopping and then shutting down fromGame wakes a blocked readMessage, so serve
    // leaves its loop and join returns. The sockets are closed only after join, so serve never
    // uses a closed descriptor.
    ~FakeEditor() {
        stopping = true;
        shutdown(fromGame, SHUT_RDWR);
        thread.join();
        linktest::closeSocket(fromGame);
        linktest::closeSocket(toGame);
    }
    // The copy is taken under the lock because serve appends to seen on the other thread.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

private:
    void serve() {
        std::string message;
        while (!stopping) {
            // A failed read only sends control back to the stopping check.
            if (!linktest::readMessage(fromGame, message)) continue;
            std::vector<std::string> replies;
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back(message);
                // The responder runs under the same lock as the record of requests, so a responder
                // that counts calls sees them in the same order as seen holds them.
                replies = responder(message);
            }
            // Each reply is framed with the channel tag and a trailing NUL, so several replies to
            // one request reach the game as separate messages, queued in order.
            for (const std::string& reply : replies)
                linktest::writeAll(toGame, "[DATAMANAGERARCHIVE]" + reply + std::string(1, '\0'));
        }
    }

    Responder responder;
    int fromGame = -1;
    int toGame = -1;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<std::string> seen;
    std::thread thread;
};

std::string writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

class DataManagerArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureOgre();
        // The process id and the test name keep parallel runs and separate tests out of each
        // other's files.
        folder = std::filesystem::temp_directory_path() / ("qvdm" + std::to_string(getpid()) + "_" +
                                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder / "media");
        index = writeFile((folder / "index.xml").string(), "<resources/>");
        // The link uses port and port + 1. The timeout of 5 is long enough for normal replies; the
        // timeout test lowers it to 0.3.
        port = linktest::freePortPair();
        linktest::setConfig("IDEConnectionPort", std::to_string(port));
        linktest::setConfig("dataManagerReplyTimeout", "5");
    }
    void TearDown() override {
        // peekInstance does not create a manager, so a test that never brought the link up has
        // nothing released here.
        if (auto* link = Manager<MessageManager>::peekInstance()) {
            link->release();
            delete link;
        }
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::string index;
    int port = 0;
};

TEST_F(DataManagerArchiveTest, RequestsAreChannelMessagesAndRepliesAreInterpreted) {
    // Every request is "[DATAMANAGERARCHIVE]@" followed by the query, a tab and its argument, then
    // a newline. Any request that is not listed gets the reply "unexpected".
    DataManagerArchive archive(index);
    FakeEditor editor(port, [](const std::string& request) -> std::vector<std::string> {
        if (request == "[DATAMANAGERARCHIVE]@nbIdentifiers\n") return {"42"};
        if (request == "[DATAMANAGERARCHIVE]@typeOf\thero\n") return {"Visual"};
        if (request == "[DATAMANAGERARCHIVE]@contains\thero\n") return {"true"};
        if (request == "[DATAMANAGERARCHIVE]@contains\tHero\n") return {"True"};
        if (request == "[DATAMANAGERARCHIVE]@fopen\thero\n") return {std::string("<visual mesh=\"a\"/>\n")};
        if (request == "[DATAMANAGERARCHIVE]@fopen\tnothing\n") return {""};
        return {"unexpected"};
    });
    EXPECT_EQ(archive.nbIdentifiers(), 42u);
    EXPECT_EQ(archive.typeOf("hero"), 3u);
    EXPECT_TRUE(archive.contains("hero"));
    // The editor answers "True" for "Hero", so only the exact text "true" reads as found.
    EXPECT_FALSE(archive.contains("Hero"));
    EXPECT_EQ(archive.fopen("hero")->readAll(), "<visual mesh=\"a\"/>\n");
    // An empty reply gives an empty file, not a failure.
    EXPECT_EQ(archive.fopen("nothing")->readAll(), "");
    EXPECT_TRUE(archive.identifiersForType(3).empty());
    EXPECT_EQ(archive.formatOf(3), 1u);
    // Six queries went to the editor. identifiersForType and formatOf were answered locally.
    EXPECT_EQ(editor.requests().size(), 6u);  // identifiersForType asked nothing
}

TEST_F(DataManagerArchiveTest, RepliesAreTakenInArrivalOrder) {
    DataManagerArchive archive(index);
    FakeEditor editor(port, [](const std::string& request) -> std::vector<std::string> {
        // One request gets four replies. The three extra replies stay queued and answer the next
        // three calls, in order.
        if (request.find("@nbIdentifiers") != std::string::npos) return {"7", "not a number", "99999999999", "-5"};
        return {};
    });
    EXPECT_EQ(archive.nbIdentifiers(), 7u);
    // The next replies are already waiting; each answers the next request,
    // read as a count.
    EXPECT_EQ(archive.nbIdentifiers(), 0u);
    // "99999999999" does not fit in 32 bits and is read as 4294967295. "not a number" before it
    // and "-5" after it both read as 0.
    EXPECT_EQ(archive.nbIdentifiers(), 4294967295u);
    EXPECT_EQ(archive.nbIdentifiers(), 0u);
}

TEST_F(DataManagerArchiveTest, ARequestWithoutReplyTimesOutAndItsLateReplyIsDropped) {
    // The short timeout makes the first request fail quickly.
    linktest::setConfig("dataManagerReplyTimeout", "0.3");
    DataManagerArchive archive(index);
    std::atomic<int> asked{0};
    FakeEditor editor(port, [&](const std::string&) -> std::vector<std::string> {
        // The first request gets no answer. The second gets "false" then "true": "false" is the
        // first request's late reply, which must be discarded, and "true" is the second request's
        // own answer.
        if (++asked == 1) return {};  // the first request is answered late, with the second
        return {"false", "true"};
    });
    EXPECT_THROW(archive.contains("first"), std::runtime_error);
    EXPECT_TRUE(archive.contains("second"));
}

TEST_F(DataManagerArchiveTest, ResourceLocationsComeFromTheIndexAndItsIncludes) {
    std::filesystem::create_directories(folder / "sub" / "more");
    // The location with empty text is expected to add nothing, since only the "media" location is
    // registered.
    writeFile((folder / "index.xml").string(),
              "<resources><ogre><FileSystem type=\"recursive\">media</FileSystem><FileSystem type=\"flat\"></FileSystem>"
              "</ogre><include>sub/other.xml</include>"
              "<quivrance><Visual identifier=\"x\"/></quivrance></resources>");
    writeFile((folder / "sub" / "other.xml").string(), "<resources><ogre><FileSystem type=\"flat\">more</FileSystem></ogre></resources>");
    // This is a static call, so no archive or editor is needed to register the locations.
    DataManagerArchive::readResourceLocations(index);

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    ASSERT_TRUE(groups.resourceGroupExists(index));
    const auto& locations = groups.getResourceLocationList(index);
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations.front().archive->getName(), (folder / "media").string());
    EXPECT_TRUE(locations.front().recursive);
    const std::string other = (folder / "sub" / "other.xml").string();
    // The included index gets its own group named by its path. Its "more" location is resolved
    // against that index's own folder, sub.
    ASSERT_TRUE(groups.resourceGroupExists(other));
    EXPECT_EQ(groups.getResourceLocationList(other).front().archive->getName(), (folder / "sub" / "more").string());
}

// What the editor names is looked for in the index's locations, so they
// hold to the game's folder (the index's) as the game's own index does: a
// location or include spelled to leave it, or that a link leads out of it,
// is a data error and is not read.
TEST_F(DataManagerArchiveTest, LocationsOutsideTheGameFolderAreNotRead) {
    namespace fs = std::filesystem;
    const fs::path game = folder / "game", outside = folder / "outside";
    fs::create_directories(game / "media");
    fs::create_directories(game / "sub");
    fs::create_directories(outside);
    writeFile((outside / "secret.txt").string(), "secret");
    writeFile((outside / "index.xml").string(), "<resources><ogre><FileSystem type=\"flat\">.</FileSystem></ogre></resources>");
    // linkout is a link inside the game folder that leads to outside, so it is refused even though
    // its spelling stays inside.
    fs::create_directory_symlink("../outside", game / "linkout");
    const char* const refused[] = {"location \"../outside\"", "location \"..\\outside\"",
                                   "location \"sub/../../outside\"", "location \"linkout\"",
                                   "location \"C:\\outside\"", "include \"../outside/index.xml\"",
                                   "include \"linkout/index.xml\""};
    std::string text = "<resources><ogre><FileSystem type=\"flat\">media</FileSystem>";
    for (const std::string row : refused) {
        // This takes the text between the first and the last quote of the row, e.g. ../outside
        // from location "../outside".
        const std::string named = row.substr(row.find('"') + 1, row.rfind('"') - row.find('"') - 1);
        // Only location rows are written here. The two include rows are written literally below,
        // in the same spelling as their rows.
        if (row.rfind("location", 0) == 0) text += "<FileSystem type=\"flat\">" + named + "</FileSystem>";
    }
    text += "</ogre><include>../outside/index.xml</include><include>linkout/index.xml</include></resources>";
    const std::string gameIndex = writeFile((game / "index.xml").string(), text);

    testing::internal::CaptureStderr();
    DataManagerArchive::readResourceLocations(gameIndex);
    const std::string reports = testing::internal::GetCapturedStderr();

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    const auto& locations = groups.getResourceLocationList(gameIndex);
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations.front().archive->getName(), (game / "media").string());
    // The outside index was never read, so it has no group and its secret.txt is in no group.
    EXPECT_FALSE(groups.resourceGroupExists((outside / "index.xml").string()));
    EXPECT_FALSE(groups.resourceExistsInAnyGroup("secret.txt"));
    // Each refused row must be reported with the canonical path of the game folder.
    for (const std::string row : refused)
        EXPECT_NE(reports.find("Data error in " + gameIndex + ": the " + row + " lies outside the game's folder " +
                               fs::canonical(game).string() + "; it is not read\n"),
                  std::string::npos)
            << row << "\n"
            << reports;
}

// The editor's archive reads the game's locations by the game's rule: one
// listed again, in another spelling or by an included index, is registered
// once, and its first repeat is said.
TEST_F(DataManagerArchiveTest, ALocationListedAgainIsRegisteredOnce) {
    namespace fs = std::filesystem;
    const fs::path game = folder / "again";
    // Only "Media" exists on disk. The index also lists "./MEDIA/" and "media", and sub/index.xml
    // lists "../media".
    fs::create_directories(game / "Media");
    fs::create_directories(game / "sub");
    writeFile((game / "sub" / "index.xml").string(),
              "<resources><ogre><FileSystem type=\"flat\">../media</FileSystem></ogre></resources>");
    const std::string gameIndex = writeFile(
        (game / "index.xml").string(),
        "<resources><ogre>\n<FileSystem type=\"flat\">Media</FileSystem>\n<FileSystem type=\"flat\">./MEDIA/"
        "</FileSystem>\n<FileSystem type=\"flat\">media</FileSystem>\n</ogre><include>sub/index.xml</include>"
        "</resources>");

    testing::internal::CaptureStderr();
    DataManagerArchive::readResourceLocations(gameIndex);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in " + gameIndex + ": line 3: the location \"./MEDIA/\" lists again that of line 2 of " +
                  gameIndex + "; it is read once, however often it is listed\n");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    EXPECT_EQ(groups.getResourceLocationList(gameIndex).size(), 1u);
    // The included index's only location repeats Media, so it gets no group of its own.
    EXPECT_FALSE(groups.resourceGroupExists((game / "sub" / "index.xml").string()));
}

TEST_F(DataManagerArchiveTest, IndexTreesThatCannotBeReadAreRefused) {
    // media/../loop.xml leads back to loop.xml itself, so the include loop is caught.
    writeFile((folder / "loop.xml").string(), "<resources><include>media/../loop.xml</include></resources>");
    std::string deep = "<resources>";
    // 50000 open elements go far past the 256-level limit named in the expected error.
    for (int i = 0; i < 50000; ++i) deep += "<e>";
    writeFile((folder / "deep.xml").string(), deep);
    // 0.xml includes 1.xml, which includes 2.xml, and so on. The expected error names 64.xml,
    // where the 64-file limit is reached.
    for (int i = 0; i < 3000; ++i)
        writeFile((folder / (std::to_string(i) + ".xml")).string(),
                  "<resources><include>" + std::to_string(i + 1) + ".xml</include></resources>");
    // A FIFO held the reading at its open for ever.
    ASSERT_EQ(::mkfifo((folder / "fifo.xml").c_str(), 0644), 0);
    // The FIFO must be refused both when it is the index and when it is included.
    writeFile((folder / "includesFifo.xml").string(), "<resources><include>fifo.xml</include></resources>");
    struct Case {
        const char* index;
        const char* error;
    } cases[] = {
        {"absent.xml", "cannot open index"},
        {"loop.xml", "index file includes itself"},
        {"deep.xml", "deep.xml: XML elements nested deeper than 256 levels"},
        {"0.xml", "64.xml: includes nested deeper than 64 files"},
        {"fifo.xml", "fifo.xml : it is a FIFO, not a file: indexes are read from files only"},
        {"includesFifo.xml", "fifo.xml : it is a FIFO, not a file: indexes are read from files only"},
    };
    // Every case must throw runtime_error with its text. Returning normally counts as a failure.
    for (const Case& c : cases) {
        try {
            DataManagerArchive::readResourceLocations((folder / c.index).string());
            ADD_FAILURE() << c.index << " accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
    }
}

}  // namespace

namespace {

// The "DataManager" kind must install a DataManagerArchive as the current archive, so
// ArchiveManager::contains goes to the editor.
TEST_F(DataManagerArchiveTest, TheGameInstallsItForTheKindDataManager) {
    qv::game::gameServices().installArchive("DataManager", index, false);
    ASSERT_NE(dynamic_cast<DataManagerArchive*>(qv::resource::ArchiveManager::current()), nullptr);
    FakeEditor editor(port, [](const std::string& request) -> std::vector<std::string> {
        return {request == "[DATAMANAGERARCHIVE]@contains\tmain\n" ? "true" : "false"};
    });
    EXPECT_TRUE(qv::resource::ArchiveManager::contains("main"));
    // The archive instance is destroyed so later tests start without it.
    qv::resource::ArchiveManager::destroyInstance();
}

}  // namespace
