#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <string>

#include "Platform/SocketPlatform.h"

namespace qv {

// A failure of the Wii client's socket: the failing operation and the error
// text. A type of its own, apart from the editor link's.
struct SocketException {
    std::string operation;
    std::string errorText;
};

// The client layer's table from Winsock error code to text.
std::map<int, std::string>& clientSocketErrorTexts();

// Fills the client layer's error-text table.
void initClientSocketLayer();

// As the editor link's throwSocketException, on the client layer's table.
[[noreturn]] void throwClientSocketException(const std::string& operation, int code);

// A blocking TCP client that sends and receives fixed-size blocks. An
// abort, a reset or an orderly close by the server is a quiet disconnection
// (false, socket invalid); every other failure throws SocketException.
class ClientSocket {
public:
    // How long a receive waits for the server before it fails, so that a
    // server that stops answering cannot freeze the game.
    static constexpr int receiveTimeoutSeconds = 5;

    ClientSocket(const std::string& host, const std::string& port) : port(port), host(host) {}
    ~ClientSocket() { platform::closeSocket(socket); }
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // True when connected after the call; a refused connection gives false.
    bool connect();
    // True when all size bytes went out.
    bool send(const void* data, std::size_t size);
    // True when exactly size bytes were read into buffer.
    bool receive(void* buffer, std::size_t size);
    // What has arrived, up to size bytes, waiting at most timeout for the
    // first of them: the count read (0 when nothing came in time), or -1
    // after a quiet disconnection (the socket is then invalid).
    long receiveAvailable(void* buffer, std::size_t size, std::chrono::milliseconds timeout);

    bool isConnected() const { return socket != platform::invalidSocket; }

private:
    // Shared by send and receive: io is one send or recv call.
    template <class Io>
    bool transfer(std::size_t size, const char* operation, Io io);

    std::string port;
    std::string host;
    platform::SocketHandle socket = platform::invalidSocket;
};

}  // namespace qv
