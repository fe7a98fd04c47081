/*
 * Tests ServerSocket, the listening end of the editor link. The cases cover splitting the stream
 * at NUL bytes, sending with a terminator, a megabyte message, the length bound that drops a
 * connection, one editor at a time, and the socket error text table. The fixture listens on a free
 * port and connects one editor through the linktest helpers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LinkTestSupport.h"
#include "Quivrance/Core/EditorLinkSocket.h"

using qv::core::ServerSocket;
using qv::core::SocketException;

namespace {

// A listening server socket and one editor connected to it.
class ServerSocketTest : public ::testing::Test {
protected:
    // accept does not block: it gives false before any editor connects and true once one has.
    void SetUp() override {
        qv::core::initSocketLayer();
        port = linktest::freePortPair();
        server = std::make_unique<ServerSocket>(std::to_string(port));
        EXPECT_FALSE(server->accept());
        editor = linktest::connectTo(port);
        ASSERT_GE(editor, 0);
        ASSERT_TRUE(server->accept());
    }
    void TearDown() override { linktest::closeSocket(editor); }

    // Returns a default exception, with an empty operation, when receive did not throw. Callers
    // test operation.empty() for that case.
    SocketException receiveFailure() {
        try {
            server->receive();
        } catch (const SocketException& error) {
            return error;
        }
        return {};
    }

    int port = 0;
    std::unique_ptr<ServerSocket> server;
    int editor = -1;
};

TEST_F(ServerSocketTest, SplitsTheStreamAtNulBytesIncludingEmptyMessages) {
    // The explicit length of 12 keeps the embedded NULs, which the char-pointer constructor would
    // stop at. The sleep lets all bytes arrive before the reads.
    linktest::writeAll(editor, std::string("one\0\0two\0thr", 12));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server->receive(), "one");
    EXPECT_EQ(server->receive(), "");
    EXPECT_EQ(server->receive(), "two");
    EXPECT_EQ(server->receive(), "");  // "thr" is not finished
    linktest::writeAll(editor, std::string("ee\0", 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server->receive(), "three");
}

TEST_F(ServerSocketTest, SendsTheMessageWithItsNul) {
    EXPECT_TRUE(server->send("[CONSOLE]hi\n"));
    std::string bytes;
    ASSERT_TRUE(linktest::readExactly(editor, bytes, 13));
    EXPECT_EQ(bytes, std::string("[CONSOLE]hi\n\0", 13));
}

// A message of a megabyte is an ordinary one: it arrives, over one call or
// several (each of bounded work), without an error line.
TEST_F(ServerSocketTest, AMessageOfAMegabyteArrivesWithoutAnError) {
    const std::string longMessage(1024 * 1024, 'x');
    // Writes the megabyte, its NUL and one more message on another thread, so the server can drain
    // the socket while the writes block.
    std::thread sender([&] { linktest::writeAll(editor, longMessage + '\0' + "next" + '\0'); });
    std::string received, errors;
    // receive gives "" while the message is incomplete. Each failure is collected and each empty
    // result sleeps 1 ms, for up to 100000 calls.
    for (int call = 0; call < 100000 && received.empty(); ++call) {
        try {
            received = server->receive();
        } catch (const SocketException& error) {
            errors += error.operation + ": " + error.errorText + "\n";
        }
        if (received.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    EXPECT_EQ(errors, "");
    EXPECT_EQ(received.size(), longMessage.size());
    EXPECT_EQ(received, longMessage);
    EXPECT_EQ(server->receive(), "next");
}

TEST_F(ServerSocketTest, AMessageBeyondTheLengthBoundClosesTheConnection) {
    std::thread sender([this] {
        const std::string chunk(1024 * 1024, 'y');
        // Stops only once sent exceeds the bound, so at least one chunk more than it is sent and
        // no NUL ever follows. writeAll gives up silently once the server closes, so the thread
        // ends.
        for (std::size_t sent = 0; sent <= qv::core::maxEditorMessageBytes; sent += chunk.size())
            linktest::writeAll(editor, chunk);
    });
    SocketException error;
    // Polls until the server drops the connection. error keeps the last exception thrown.
    for (int call = 0; call < 100000 && server->isConnected(); ++call) {
        error = receiveFailure();
        if (error.operation.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    EXPECT_EQ(error.operation, "recv failed");
    EXPECT_EQ(error.errorText, "Message too long.");
    EXPECT_FALSE(server->isConnected());
}

TEST_F(ServerSocketTest, OneEditorAtATimeAndTheEditorsDepartureIsQuiet) {
    // While an editor is connected the server does not listen, so a second connect is refused.
    EXPECT_LT(linktest::connectTo(port), 0);  // nobody listens while connected
    linktest::closeSocket(editor);
    editor = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The editor's close gives "" without an exception, and the server is then disconnected until
    // a new editor connects.
    EXPECT_EQ(server->receive(), "");
    EXPECT_FALSE(server->isConnected());
    EXPECT_FALSE(server->accept());
    editor = linktest::connectTo(port);
    EXPECT_GE(editor, 0);
    EXPECT_TRUE(server->accept());
}

TEST(SocketErrorTextTest, TableHoldsTheWinsockTextsAndUnknownCodesGiveEmptyText) {
    qv::core::initSocketLayer();
    // The table is expected to hold 94 codes.
    EXPECT_EQ(qv::core::socketErrorTexts().size(), 94u);
    struct Case {
        int code;
        const char* text;
    };
    for (const Case& c : {Case{10035, "Resource temporarily unavailable."}, Case{10038, "Socket operation on nonsocket."},
                          Case{10048, "Address already in use."}, Case{10054, "Connection reset by peer."},
                          Case{11001, "Host not found."}, Case{997, "Overlapped operations will complete later."},
                          Case{11021, "Incorrect QOS filter count"}, Case{11022, ""}}) {
        try {
            qv::core::throwSocketException("send failed", c.code);
            ADD_FAILURE() << "no exception for " << c.code;
        } catch (const SocketException& error) {
            EXPECT_EQ(error.operation, "send failed");
            EXPECT_EQ(error.errorText, c.text) << c.code;
        }
    }
    // 11022 is a key in the table even though its text is empty.
    EXPECT_EQ(qv::core::socketErrorTexts().count(11022), 1u);
}

}  // namespace
