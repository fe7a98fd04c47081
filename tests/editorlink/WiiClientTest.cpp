/*
 * Tests WiimoteClient, the static client that polls a device server from update. Each cycle sends
 * one-byte requests 's', 't', 'i' and 'x' and reads the replies into per-remote state. Motor and
 * pointer changes go out as single bytes, and failures go to a report function. One case bounds
 * the work a slow server costs each frame, and another covers ClientSocket's receive loop limit.
 * The fixture resets the static client, routes reports into a list, and restores the default
 * server afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/socket.h>

#include "FakeDeviceServer.h"
#include "LinkTestSupport.h"
#include "Quivrance/Core/TcpClientSocket.h"
#include "Quivrance/Core/WiiDeviceClient.h"

using qv::WiimoteClient;
using linktest::FakeDeviceServer;
using linktest::putFloat;
using linktest::putU32;

namespace {

// A function-local static, so the list outlives each test. SetUp clears it.
std::vector<std::string>& reports() {
    static std::vector<std::string> lines;
    return lines;
}
void recordReport(const std::string& title, const std::string& text) { reports().push_back("[" + title + "] " + text); }

// Runs frames until the condition holds (at most a second's worth).
template <class Condition>
bool updateUntil(Condition condition) {
    for (int frame = 0; frame < 200 && !condition(); ++frame) {
        WiimoteClient::update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

class WiiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        WiimoteClient::reset();
        WiimoteClient::setReportFunction(&recordReport);
        reports().clear();
    }
    void TearDown() override {
        WiimoteClient::reset();
        WiimoteClient::setReportFunction(nullptr);
        WiimoteClient::useServer(WiimoteClient::defaultHost, WiimoteClient::defaultPort);
    }
};

TEST_F(WiiClientTest, CountZeroSwitchesTheClientOff) {
    WiimoteClient::useServer("localhost", "1");
    WiimoteClient::init(0);
    WiimoteClient::update();
    WiimoteClient::setMotor(0, true);
    EXPECT_EQ(WiimoteClient::deviceCount(), 0);
    EXPECT_FALSE(WiimoteClient::isConnected(0));
    // With init(0), update and setMotor report nothing, and buttonMask still returns masks: index
    // 0 gives 0x0800 and index 12 gives 0x4000.
    EXPECT_EQ(WiimoteClient::buttonMask(0), 0x0800u);
    EXPECT_EQ(WiimoteClient::buttonMask(12), 0x4000u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(WiiClientTest, WithoutServerEveryDeviceIsDisconnectedAndNothingIsReported) {
    // Nothing listens on a free port, so every connect fails. The client treats this as all
    // remotes disconnected and reports nothing.
    WiimoteClient::useServer("localhost", std::to_string(linktest::freePortPair()));
    WiimoteClient::init(2);
    WiimoteClient::update();
    EXPECT_EQ(WiimoteClient::deviceCount(), 2);
    EXPECT_FALSE(WiimoteClient::isConnected(0));
    EXPECT_TRUE(reports().empty());
}

TEST_F(WiiClientTest, ReadsRecordsTypesAndExtrasFromTheServer) {
    FakeDeviceServer server;
    // Buttons of record 0 sit at offset 0. Axis floats start at 12, so axis 11 is at 12 + 4 * 11 =
    // 56. Byte 95 of record 3 sits at recordSize * 3 + 95.
    putU32(server.status, 0, 0x0800 | 0x0001);
    server.status[95] = 1;
    putFloat(server.status, 12, 1.5f);
    putFloat(server.status, 56, -0.25f);
    putFloat(server.status, 104, 2.5f);  // axis 3, only for type 1
    server.status[WiimoteClient::recordSize * 3 + 95] = 1;
    // The pointer of remote 1 comes from extras alone, so it is on while remote 1 stays
    // disconnected.
    server.extras[1] = 1;
    WiimoteClient::useServer("localhost", std::to_string(server.port));
    WiimoteClient::init(4);
    // The status reply comes in segments: it may take more than a frame.
    ASSERT_TRUE(updateUntil([] { return WiimoteClient::isPointerEnabled(1); }));

    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(WiimoteClient::isConnected(0));
    EXPECT_FALSE(WiimoteClient::isConnected(1));
    EXPECT_TRUE(WiimoteClient::isConnected(3));
    EXPECT_FALSE(WiimoteClient::isConnected(4));
    EXPECT_FALSE(WiimoteClient::isConnected(-1));
    EXPECT_EQ(WiimoteClient::buttons(0) & WiimoteClient::buttonMask(0), 0x0800u);
    EXPECT_EQ(WiimoteClient::buttons(0) & WiimoteClient::buttonMask(1), 0u);
    EXPECT_FLOAT_EQ(WiimoteClient::axis(0, 0), 1.5f);
    EXPECT_FLOAT_EQ(WiimoteClient::axis(0, 11), -0.25f);
    // Axis 3 reads 0 until the type of remote 0 is set to 1. Axis 12 is out of range and also
    // reads 0.
    EXPECT_EQ(WiimoteClient::axis(0, 3), 0.0f);
    EXPECT_EQ(WiimoteClient::axis(0, 12), 0.0f);
    EXPECT_TRUE(WiimoteClient::isPointerEnabled(1));
    EXPECT_FALSE(WiimoteClient::isPointerEnabled(0));

    {
        // The server thread reads types while replying, so the write takes its mutex.
        std::lock_guard<std::mutex> lock(server.mutex);
        putU32(server.types, 0, 1);
    }
    ASSERT_TRUE(updateUntil([] { return WiimoteClient::axis(0, 3) == 2.5f; }));
    // The first cycle sends s, t, i, x and the next begins s, t. Later frames add more bytes, so
    // only the first six are compared.
    const std::vector<char> expected = {'s', 't', 'i', 'x', 's', 't'};
    std::vector<char> commands = server.commands();
    commands.resize(std::min<std::size_t>(commands.size(), expected.size()));
    EXPECT_EQ(commands, expected);
}

TEST_F(WiiClientTest, ASlowServerCostsEachFrameNoMoreThanItsBudget) {
    const int port = linktest::freePortPair();
    const int listener = linktest::listenOn(port);
    std::atomic<bool> trickled{false}, release{false};
    std::string status(WiimoteClient::statusSize, '\0');
    status[95] = 1;
    // Reads one status request and trickles the first 40 bytes, then waits for release before
    // sending the rest. It answers three more requests with zero buffers of 16, 16 and 5 bytes,
    // the same sizes as FakeDeviceServer's types, infos and extras.
    std::thread server([&] {
        const int client = linktest::acceptOne(listener);
        std::string request;
        linktest::readExactly(client, request, 1);
        // One byte every 10 ms for a while, then the rest at once.
        for (std::size_t i = 0; i < 40; ++i) {
            linktest::writeAll(client, status.substr(i, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        trickled = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        linktest::writeAll(client, status.substr(40));
        for (std::size_t size : {16, 16, 5}) {
            linktest::readExactly(client, request, 1);
            linktest::writeAll(client, std::string(size, '\0'));
        }
        linktest::readExactly(client, request, 1);  // the next frame's status request
        linktest::closeSocket(client);
    });
    WiimoteClient::useServer("localhost", std::to_string(port));
    WiimoteClient::init(1);
    // The trickle lasts at least 400 ms. A client that waited for whole
    // records would be stuck in its first update for all of it; one that keeps
    // to its few milliseconds per frame gets many frames in. Counting frames
    // rather than timing each keeps the test sound on a loaded machine.
    int frames = 0;
    while (!trickled) {
        WiimoteClient::update();
        ++frames;
        // Half a record is never shown.
        EXPECT_FALSE(WiimoteClient::isConnected(0));
    }
    // At least ten frames in the trickle of about 400 ms, so no single update waited for whole
    // records.
    EXPECT_GE(frames, 10);
    release = true;
    EXPECT_TRUE(updateUntil([] { return WiimoteClient::isConnected(0); }));
    EXPECT_TRUE(reports().empty());
    // Sends the status request the server thread waits for before closing, so join does not wait
    // out the read's time-out.
    WiimoteClient::update();
    server.join();
    linktest::closeSocket(listener);
}

TEST_F(WiiClientTest, MotorAndPointerCommandsAreSingleBytes) {
    FakeDeviceServer server;
    WiimoteClient::useServer("localhost", std::to_string(server.port));
    WiimoteClient::init(4);
    // No update runs here, so no status requests fall between these four bytes. Their expected
    // order is n, O, a, D.
    WiimoteClient::setMotor(1, true);
    WiimoteClient::setMotor(2, false);
    WiimoteClient::setPointer(true, 0);
    WiimoteClient::setPointer(false, 3);
    for (int i = 0; i < 100 && server.commands().size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<char> expected = {'n', 'O', 'a', 'D'};
    EXPECT_EQ(server.commands(), expected);
}

TEST_F(WiiClientTest, AServerThatLeavesIsReportedEveryFrameWithoutFailingTheGame) {
    {
        FakeDeviceServer server;
        WiimoteClient::useServer("localhost", std::to_string(server.port));
        WiimoteClient::init(1);
        // The server's destructor at the end of this scope stops it and closes the connection.
        WiimoteClient::update();
        EXPECT_TRUE(reports().empty());
    }
    WiimoteClient::update();
    WiimoteClient::update();
    // Each of the two updates after the server left is expected to add a report, and neither
    // throws.
    ASSERT_GE(reports().size(), 2u);
    EXPECT_EQ(reports().back(), "[send failed] Socket operation on nonsocket.");
}

// Connects twice; the second call reports that it is already connected. A 10000-byte receive then
// gets only 300 trickled bytes over about a second and throws with the loop-limit text. After the
// server closes, receive returns false without throwing and the socket is disconnected.
TEST(ClientSocketTest, ReceiveCompletesTheBlockOrStopsAtTheLoopLimit) {
    qv::initClientSocketLayer();
    const int port = linktest::freePortPair();
    const int listener = linktest::listenOn(port);
    qv::ClientSocket socket("localhost", std::to_string(port));
    ASSERT_TRUE(socket.connect());
    EXPECT_TRUE(socket.connect());  // already connected
    const int server = linktest::acceptOne(listener);
    // One byte at a time, far fewer than the block needs.
    std::thread trickle([server] {
        for (int i = 0; i < 300; ++i) {
            linktest::writeAll(server, "z");
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    std::vector<char> buffer(10000);
    try {
        socket.receive(buffer.data(), buffer.size());
        ADD_FAILURE() << "the block completed";
    } catch (const qv::SocketException& error) {
        EXPECT_EQ(error.operation, "recv failed");
        EXPECT_EQ(error.errorText, "Loop limit reached");
    }
    trickle.join();
    linktest::closeSocket(server);
    EXPECT_FALSE(socket.receive(buffer.data(), buffer.size()));  // orderly close: quiet
    EXPECT_FALSE(socket.isConnected());
    linktest::closeSocket(listener);
}

}  // namespace
