#pragma once
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "Platform/SocketPlatform.h"

namespace qv::core {

// A failure of the editor link's sockets: the failing operation ("bind
// failed", "recv failed", ...) and the error text. Thrown by value.
struct SocketException {
    std::string operation;
    std::string errorText;
};

// The editor link's table from Winsock error code to text.
std::map<int, std::string>& socketErrorTexts();

// Fills the error-text table. Called once by the message manager.
void initSocketLayer();

// Throws SocketException of operation and the text of code; a code of 0
// means the last socket error. A code missing from the table gives an empty
// text and is added to the table with it.
[[noreturn]] void throwSocketException(const std::string& operation, int code);

// Where the editor link listens unless the configuration says otherwise:
// the local machine only. "0.0.0.0" (or "*") listens on every IPv4 address.
extern const char* const defaultEditorLinkAddress;

// How the link reads the address it is given, from the text itself and
// before any name lookup, since whoever reaches the link can send the game
// scripts to run:
// - "" is the default address;
// - "0.0.0.0" and "*", and only they, ask for every address of the machine;
// - four decimal numbers from 0 to 255 without leading zeros name an address;
// - any other text a resolver reads as a number is refused: such forms name
//   every address without saying so (the number 0, "0x0", "000.0.0.0") or
//   are read differently by different resolvers ("127.1", octal "010.0.0.1");
// - letters, digits, '-', '_' and '.' make a host name, looked up when the
//   link listens; a name that resolves to 0.0.0.0 is refused then;
// - anything else (blanks, control characters, a NUL that would end the
//   text early for the resolver) is refused.
enum class EditorLinkAddressForm { Default, EveryAddress, Numeric, HostName, Refused };
EditorLinkAddressForm editorLinkAddressForm(const std::string& text);
// What an address text must be, for refusals.
extern const char* const editorLinkAddressRule;

// The longest message the link accepts from the editor; a longer one closes
// the connection with "recv failed" : "Message too long.".
constexpr std::size_t maxEditorMessageBytes = 64u * 1024u * 1024u;

// A non-blocking TCP server socket for one editor connection at a time.
// Messages are text ended by a NUL byte in both directions.
class ServerSocket {
public:
    // port: decimal text; address: where to listen, read as
    // editorLinkAddressForm says ("" is the default). A refused address
    // fails each accept with "bind failed". A host name is looked up when
    // the socket starts to listen; when that start fails, accept fails the
    // same way without a new lookup for hostNameRetryDelay (the link is
    // served every frame, and a slow resolver would hold up each one).
    explicit ServerSocket(const std::string& port, const std::string& address = defaultEditorLinkAddress);
    ~ServerSocket();
    ServerSocket(const ServerSocket&) = delete;
    ServerSocket& operator=(const ServerSocket&) = delete;

    // True when an editor is connected after the call; listens when not
    // listening yet and takes a waiting editor.
    bool accept();
    // The address it listens on (the default for "").
    const std::string& listenAddress() const { return address; }
    // The IPv4 address it listened on last, as four numbers ("0.0.0.0" for
    // every address); "" until it first listened.
    const std::string& boundAddress() const { return bound; }
    // Whether that address lets other hosts reach it (it is outside the
    // loopback network).
    bool reachableFromOtherHosts() const;
    // True when the socket took the whole message (and its NUL). A frame of
    // which the system took only a part is finished before anything else is
    // sent, so the editor receives every message once and whole.
    bool send(const std::string& message);
    // Sends what remains of a partly sent message; true when nothing remains.
    bool flush();
    // The oldest received message, or "" when none is complete.
    std::string receive();

    bool isConnected() const { return connected != platform::invalidSocket; }
    bool isListening() const { return listening; }
    // Closes the editor connection (the port listens again at the next accept).
    void closeConnection();
    // Closes the connection and the listening socket.
    void closeAll();

    static constexpr std::chrono::seconds hostNameRetryDelay{3};

private:
    void startListening();
    // startListening, or the failure of the last start at a host name
    // while it is less than hostNameRetryDelay old.
    void startListeningUnlessLately();
    void fillReceivedMessages();
    // Sends out of pendingFrame; false when the socket would block or the
    // connection was lost.
    bool sendPending();

    bool listening = false;
    std::string port;
    platform::SocketHandle listener = platform::invalidSocket;
    platform::SocketHandle connected = platform::invalidSocket;
    std::deque<std::string> receivedMessages;
    std::string unfinishedTail;
    std::string address;
    // The unsent rest of a message the system took in part.
    std::string pendingFrame;
    std::string bound;
    std::optional<SocketException> hostNameFailure;
    std::chrono::steady_clock::time_point hostNameFailedAt;
};

}  // namespace qv::core
