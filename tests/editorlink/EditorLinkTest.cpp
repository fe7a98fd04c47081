#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LinkTestSupport.h"
#include "Quivrance/Core/EditorLinkManager.h"
#include "Quivrance/Core/ErrorReport.h"

using qv::core::Manager;
using qv::core::MessageManager;
using qv::core::MessageQueue;

namespace {

// A message manager on a fresh port pair, and the editor's two connections.
class EditorLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = linktest::freePortPair();
        linktest::setConfig("IDEConnectionPort", std::to_string(port));
        link = Manager<MessageManager>::getInstance();
    }
    void TearDown() override {
        linktest::closeSocket(fromGame);
        linktest::closeSocket(toGame);
        link->release();
        delete link;
    }
    void connectEditor(bool both = true) {
        fromGame = linktest::connectTo(port);
        ASSERT_GE(fromGame, 0);
        if (both) {
            toGame = linktest::connectTo(port + 1);
            ASSERT_GE(toGame, 0);
        }
    }

    int port = 0;
    MessageManager* link = nullptr;
    int fromGame = -1;  // game to editor, port P
    int toGame = -1;    // editor to game, port P + 1
};

TEST_F(EditorLinkTest, WithoutEditorNothingMovesAndUpdateReturnsAtOnce) {
    link->outgoingChannel("CONSOLE")->push("hello");
    const auto start = std::chrono::steady_clock::now();
    link->update(1000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(link->outgoingChannel("CONSOLE")->size(), 1u);
}

TEST_F(EditorLinkTest, OneUpdateSendsOneMessagePerChannelPerRoundInNameOrder) {
    connectEditor();
    link->outgoingChannel("IDENTIFIERS")->push("i1");
    link->outgoingChannel("CONSOLE")->push("c1");
    link->outgoingChannel("CONSOLE")->push("c2");
    link->outgoingChannel("DATAMANAGERARCHIVE")->push("d1");
    link->outgoingChannel("DATAMANAGERARCHIVE")->push("d2");
    link->update(1000);

    const std::vector<std::string> expected = {"[CONSOLE]c1\n",           "[DATAMANAGERARCHIVE]d1\n",
                                               "[IDENTIFIERS]i1\n",       "[CONSOLE]c2\n",
                                               "[DATAMANAGERARCHIVE]d2\n"};
    for (const std::string& text : expected) {
        std::string message;
        ASSERT_TRUE(linktest::readMessage(fromGame, message));
        EXPECT_EQ(message, text);
    }
    EXPECT_TRUE(link->outgoingChannel("CONSOLE")->empty());
    EXPECT_TRUE(link->outgoingChannel("DATAMANAGERARCHIVE")->empty());
}

TEST_F(EditorLinkTest, ReceivedMessagesAreSortedIntoTheirChannelsOrDroppedWithAWarning) {
    connectEditor();
    MessageQueue* console = link->incomingChannel("CONSOLE");
    std::string bytes;
    for (const char* text : {"[CONSOLE]one\n", "[CONSOLE][x]two"}) bytes += std::string(text) + '\0';
    // A message split over two segments is queued once, whole.
    linktest::writeAll(toGame, bytes + "[CONSOLE]sp");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    link->update(1000);
    linktest::writeAll(toGame, std::string("lit") + '\0');
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    link->update(1000);

    ASSERT_EQ(console->size(), 3u);
    EXPECT_EQ(console->pop(), "one\n");
    EXPECT_EQ(console->pop(), "[x]two");
    EXPECT_EQ(console->pop(), "split");
}

// Once per distinct line: a peer sending any number of them wrote one
// line each.
TEST_F(EditorLinkTest, MalformedAndUnknownChannelsAreReportedOnce) {
    connectEditor();
    link->incomingChannel("CONSOLE");
    qv::core::forgetReportedLines();
    std::string bytes;
    for (const char* text : {"[]empty", "CONSOLE]no bracket", "[CONSOLE no close", "[NOBODY]lost", "[NOBODY]again"})
        bytes += std::string(text) + '\0';
    linktest::writeAll(toGame, bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testing::internal::CaptureStderr();
    link->update(1000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Warning] Network message without channel\n"
              "[Warning] unused channel created: NOBODY\n");
    EXPECT_TRUE(link->incomingChannel("CONSOLE")->empty());
}

TEST_F(EditorLinkTest, WithOnlyTheGameToEditorConnectionOneRoundIsSentThenItCloses) {
    connectEditor(false);
    link->outgoingChannel("A")->push("a1");
    link->outgoingChannel("A")->push("a2");
    link->outgoingChannel("B")->push("b1");
    link->update(1000);
    std::string message;
    ASSERT_TRUE(linktest::readMessage(fromGame, message));
    EXPECT_EQ(message, "[A]a1\n");
    ASSERT_TRUE(linktest::readMessage(fromGame, message));
    EXPECT_EQ(message, "[B]b1\n");
    EXPECT_TRUE(linktest::peerClosed(fromGame));
    EXPECT_EQ(link->outgoingChannel("A")->size(), 1u);
}

TEST_F(EditorLinkTest, AMessageTheSystemTakesInPartReachesTheEditorOnceAndWhole) {
    connectEditor();
    const std::string big(8 * 1024 * 1024, 'b');
    link->outgoingChannel("A")->push(big);
    link->outgoingChannel("A")->push("small");
    // The editor is not reading yet: the first update can only start the big one.
    link->update(30);
    // The system took only part of it; the small one waits behind the rest.
    ASSERT_EQ(link->outgoingChannel("A")->size(), 1u);
    std::string first;
    std::string second;
    std::atomic<bool> done{false};
    std::thread editor([&] {
        linktest::readMessage(fromGame, first);
        linktest::readMessage(fromGame, second);
        done = true;
    });
    // Until the editor has both (the last may still be in the socket's hands).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        link->update(30);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    editor.join();
    EXPECT_EQ(first.size(), big.size() + 4);
    EXPECT_EQ(first, "[A]" + big + "\n");
    EXPECT_EQ(second, "[A]small\n");
}

TEST_F(EditorLinkTest, EditorThatLeavesCanComeBack) {
    connectEditor();
    link->update(10);
    linktest::closeSocket(fromGame);
    linktest::closeSocket(toGame);
    fromGame = toGame = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    link->update(10);  // sees both connections gone
    link->update(10);  // listens again
    connectEditor();
    link->outgoingChannel("CONSOLE")->push("again");
    link->update(1000);
    std::string message;
    ASSERT_TRUE(linktest::readMessage(fromGame, message));
    EXPECT_EQ(message, "[CONSOLE]again\n");
}

TEST(EditorLinkStartTest, ATakenPortIsReportedAndTheLinkRetriesAtUpdate) {
    const int port = linktest::freePortPair();
    linktest::setConfig("IDEConnectionPort", std::to_string(port));
    int blocker = linktest::listenOn(port);
    ASSERT_GE(blocker, 0);
    testing::internal::CaptureStderr();
    MessageManager* link = Manager<MessageManager>::getInstance();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SOCKET ERROR] bind failed : Address already in use.\n"
              "[SOCKET ERROR] the editor link cannot listen on ports " + std::to_string(port) + " and " +
                  std::to_string(port + 1) +
                  " of 127.0.0.1 (config.IDEConnectionPort chooses them); the game runs, and the link is tried "
                  "again each frame\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageManager::safeUpdate(10), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SOCKET ERROR] bind failed : Address already in use.\n");

    linktest::closeSocket(blocker);
    testing::internal::CaptureStderr();
    MessageManager::safeUpdate(10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const int fromGame = linktest::connectTo(port);
    const int toGame = linktest::connectTo(port + 1);
    EXPECT_GE(fromGame, 0);
    EXPECT_GE(toGame, 0);
    linktest::closeSocket(fromGame);
    linktest::closeSocket(toGame);
    link->release();
    delete link;
}

// Only "0.0.0.0" or "*" opens the link to other hosts: a value of another
// kind, which reads as "", and the key left out listen on this machine alone.
TEST(EditorLinkStartTest, OnlyAPlainAskListensBeyondThisMachine) {
    const std::pair<const char*, const char*> cases[] = {
        {"true", "127.0.0.1"}, {"{}", "127.0.0.1"}, {"nil", "127.0.0.1"}, {"'*'", "0.0.0.0"}};
    for (const auto& [value, expected] : cases) {
        const int port = linktest::freePortPair();
        linktest::setConfig("IDEConnectionPort", std::to_string(port));
        linktest::setConfig("IDEConnectionAddress", value);
        testing::internal::CaptureStderr();
        MessageManager* link = Manager<MessageManager>::getInstance();
        testing::internal::GetCapturedStderr();
        for (const int listening : {port, port + 1})
            EXPECT_EQ(linktest::listeningAddresses(listening), std::vector<std::string>{expected})
                << "config.IDEConnectionAddress = " << value << ", port " << listening;
        link->release();
        delete link;
    }
    linktest::setConfig("IDEConnectionAddress", "nil");
}

// Every address is asked for by "0.0.0.0" or "*" alone, read from the text
// before any lookup: the other number forms a resolver takes for it (the
// number 0, "0x0", "000.0.0.0", a NUL after "0.0.0.0"), and those resolvers
// read differently ("127.1", octal "010.0.0.1"), are refused before anything
// listens. Four decimal numbers and a host name listen where they name; the
// link says where it listens when other hosts can reach it.
TEST(EditorLinkStartTest, EveryAddressIsAskedOnlyInItsPlainForm) {
    const std::string rule = ": it must be \"0.0.0.0\" or \"*\" (every address of this machine), an IPv4 address in "
                             "four decimal numbers (127.0.0.1) or a host name";
    const struct {
        const char* value;
        const char* listensOn;  // "" when refused
        const char* shown;      // the refused value as the refusal shows it
    } cases[] = {
        {"0", "", "a number (0)"},
        {"'0'", "", "a string (\"0\")"},
        {"'0.0'", "", "a string (\"0.0\")"},
        {"'0x0'", "", "a string (\"0x0\")"},
        {"'000.0.0.0'", "", "a string (\"000.0.0.0\")"},
        {"'0.0.0.0\\0'", "", "a string (\"0.0.0.0\\x00\")"},
        {"'127.1'", "", "a string (\"127.1\")"},
        {"'010.0.0.1'", "", "a string (\"010.0.0.1\")"},
        {"'127.0.0.2'", "127.0.0.2", ""},
        {"'localhost'", "127.0.0.1", ""},
        {"'0.0.0.0'", "0.0.0.0", ""},
        {"'*'", "0.0.0.0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const int port = linktest::freePortPair();
        linktest::setConfig("IDEConnectionPort", std::to_string(port));
        linktest::setConfig("IDEConnectionAddress", c.value);
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        MessageManager* link = nullptr;
        std::string refusal;
        try {
            link = Manager<MessageManager>::getInstance();
            link->update(0);
        } catch (const std::runtime_error& error) {
            refusal = error.what();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        const std::vector<std::string> bound =
            *c.listensOn ? std::vector<std::string>{c.listensOn} : std::vector<std::string>{};
        for (const int listening : {port, port + 1}) EXPECT_EQ(linktest::listeningAddresses(listening), bound);
        if (*c.listensOn) {
            EXPECT_EQ(refusal, "");
            const std::string every = std::string(c.listensOn) == "0.0.0.0"
                                          ? "[Warning] the editor link listens on 0.0.0.0 (every address of this "
                                            "machine), ports " + std::to_string(port) + " and " +
                                                std::to_string(port + 1) +
                                                ": any host that reaches them can send the game scripts to run\n"
                                          : "";
            EXPECT_EQ(said, every);
        } else {
            EXPECT_EQ(link, nullptr);
            EXPECT_EQ(refusal, "config.IDEConnectionAddress is " + std::string(c.shown) + rule);
        }
        if (link) {
            link->release();
            delete link;
        }
    }
    linktest::setConfig("IDEConnectionAddress", "nil");
    qv::core::forgetReportedLines();

    // The socket itself reads its address by the same rule, and fails as
    // the bind it refuses, in the form of every socket error.
    const int port = linktest::freePortPair();
    qv::core::ServerSocket socket(std::to_string(port), "0x0");
    try {
        socket.accept();
        ADD_FAILURE() << "0x0 was not refused";
    } catch (const qv::core::SocketException& error) {
        EXPECT_EQ(error.operation, "bind failed");
        EXPECT_EQ(error.errorText, "the address" + rule.substr(4));
    }
    EXPECT_EQ(linktest::listeningAddresses(port), std::vector<std::string>{});
}

// The link is served every frame, and a host name's lookup may wait on a
// slow resolver: once a start at a host name fails, the socket fails the
// same way, without looking the name up again, until hostNameRetryDelay has
// passed. An address in numbers is tried again at once.
TEST(EditorLinkStartTest, AHostNameIsNotLookedUpAgainAtEachFrame) {
    qv::core::initSocketLayer();
    const std::string taken = "Address already in use.";
    for (const char* address : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        const bool hostName = std::string(address) == "localhost";
        const int port = linktest::freePortPair();
        const int blocker = linktest::listenOn(port);
        ASSERT_GE(blocker, 0);
        qv::core::ServerSocket socket(std::to_string(port), address);
        const auto failure = [&socket] {
            try {
                socket.accept();
                return std::string();
            } catch (const qv::core::SocketException& error) {
                return error.operation + " : " + error.errorText;
            }
        };
        EXPECT_EQ(failure(), "bind failed : " + taken);
        const auto failedBy = std::chrono::steady_clock::now();
        linktest::closeSocket(blocker);
        EXPECT_EQ(failure(), hostName ? "bind failed : " + taken : "");
        EXPECT_EQ(socket.isListening(), !hostName);
        if (!hostName) continue;
        std::this_thread::sleep_until(failedBy + qv::core::ServerSocket::hostNameRetryDelay);
        EXPECT_EQ(failure(), "");
        EXPECT_EQ(linktest::listeningAddresses(port), std::vector<std::string>{"127.0.0.1"});
    }
}

// An address of another interface of this machine listens there, and that
// is said once, however often the link is served.
TEST(EditorLinkStartTest, AnAddressOtherHostsReachIsSaidOnce) {
    const std::string address = linktest::nonLoopbackAddress();
    if (address.empty()) GTEST_SKIP() << "this machine has no IPv4 address beside the loopback";
    const int port = linktest::freePortPair();
    linktest::setConfig("IDEConnectionPort", std::to_string(port));
    linktest::setConfig("IDEConnectionAddress", "'" + address + "'");
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    MessageManager* link = Manager<MessageManager>::getInstance();
    for (int frame = 0; frame < 3; ++frame) link->framePump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Warning] the editor link listens on " + address + ", ports " + std::to_string(port) + " and " +
                  std::to_string(port + 1) + ": any host that reaches them can send the game scripts to run\n");
    EXPECT_EQ(linktest::listeningAddresses(port), std::vector<std::string>{address});
    link->release();
    delete link;
    linktest::setConfig("IDEConnectionAddress", "nil");
    qv::core::forgetReportedLines();
}

// The game loop pumps the link every frame: a port that stays taken is
// retried every frame but reported once, and the link comes up once it is free.
TEST(EditorLinkStartTest, TheFramePumpReportsALastingFailureOnce) {
    const int port = linktest::freePortPair();
    linktest::setConfig("IDEConnectionPort", std::to_string(port));
    int blocker = linktest::listenOn(port);
    ASSERT_GE(blocker, 0);
    testing::internal::CaptureStderr();
    MessageManager* link = Manager<MessageManager>::getInstance();
    for (int frame = 0; frame < 3; ++frame) link->framePump();
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.rfind("[SOCKET ERROR] bind failed : Address already in use.\n[SOCKET ERROR] the editor link "
                            "cannot listen on ports " + std::to_string(port) + " and ",
                            0),
              0u)
        << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;

    linktest::closeSocket(blocker);
    link->outgoingChannel("CONSOLE")->push("up");
    link->framePump();
    const int fromGame = linktest::connectTo(port);
    const int toGame = linktest::connectTo(port + 1);
    ASSERT_GE(fromGame, 0);
    ASSERT_GE(toGame, 0);
    link->framePump();
    std::string message;
    ASSERT_TRUE(linktest::readMessage(fromGame, message));
    EXPECT_EQ(message, "[CONSOLE]up\n");
    linktest::closeSocket(fromGame);
    linktest::closeSocket(toGame);
    link->release();
    delete link;
}

// A channel nobody reads held up to 1000 messages of 64 MiB each: a local
// peer grew the game by gigabytes.
TEST(MessageQueueTest, HoldsAtMost128MebibytesAndSaysOnceThatItDrops) {
    MessageQueue queue;
    queue.setLabel("the test channel");
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    const std::string big(48u << 20, 'x');
    for (int i = 0; i < 4; ++i) queue.push(big);
    queue.push("small");
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_LE(queue.bytes(), MessageQueue::byteCapacity);
    EXPECT_EQ(reports,
              "[Warning] editor link: the test channel holds more than 1000 messages or 128 MiB unread: its oldest "
              "messages are dropped\n");
    EXPECT_EQ(queue.pop().size(), big.size());
    EXPECT_EQ(queue.bytes(), big.size() + 5);
}

TEST(MessageQueueTest, KeepsTheNewestThousandAndJoins) {
    MessageQueue queue;
    EXPECT_EQ(queue.join(","), "");
    for (int i = 1; i <= 1001; ++i) EXPECT_TRUE(queue.push(std::to_string(i)));
    EXPECT_EQ(queue.size(), 1000u);
    EXPECT_EQ(queue.front(), "2");
    MessageQueue small;
    small.push("a");
    small.push("b");
    EXPECT_EQ(small.join(", "), "a, b");
    EXPECT_EQ(small.pop(), "a");
}

}  // namespace
