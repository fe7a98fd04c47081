/*
 * A blocking IPv4 TCP client over POSIX sockets, whose errors become a SocketException carrying
 * the operation and a text looked up by error code. connect() resolves host and port, makes the
 * socket with a receive timeout and connects; a refused connection returns false instead of
 * throwing. send() and receive() share transfer(), which loops until the whole buffer has moved; a
 * peer that closed, aborted or reset closes the socket and gives false, and other errors close it
 * and throw. receiveAvailable() waits up to a timeout and reads whatever is there without
 * blocking.
 */
#include "Quivrance/Core/TcpClientSocket.h"

#include <cerrno>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

namespace qv {

namespace {
// A transfer still incomplete after 127 calls throws Loop limit reached: call k bumps the counter
// to k plus 1, which reaches 128 at k equal to 127.
constexpr int loopLimit = 128;
}

std::map<int, std::string>& clientSocketErrorTexts() {
    static std::map<int, std::string> texts;
    return texts;
}

void initClientSocketLayer() {
    // POSIX sockets need no start-up; only the texts are filled.
    clientSocketErrorTexts() = platform::winsockErrorTexts();
}

void throwClientSocketException(const std::string& operation, int code) {
    // A code of 0 means the caller passed none, so the platform's last socket error is used
    // instead.
    if (code == 0) code = platform::lastSocketError();
    std::map<int, std::string>& texts = clientSocketErrorTexts();
    auto found = texts.find(code);
    if (found == texts.end())
        found = texts.emplace(code, platform::unmappedSocketErrorText(code)).first;
    throw SocketException{operation, found->second};
}

bool ClientSocket::connect() {
    if (isConnected()) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
    // getaddrinfo reports its own error codes, which are mapped to socket codes before the lookup.
    if (resolved != 0) throwClientSocketException("getaddrinfo failed", platform::socketCodeOfAddressError(resolved));

    socket = ::socket(result->ai_family, result->ai_socktype, result->ai_protocol);
    if (socket == platform::invalidSocket) {
        const int code = platform::lastSocketError();
        freeaddrinfo(result);
        throwClientSocketException("socket failed", code);
    }
    timeval timeout{receiveTimeoutSeconds, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const int connected = ::connect(socket, result->ai_addr, result->ai_addrlen);
    freeaddrinfo(result);
    if (connected == 0) return true;
    const int code = platform::lastSocketError();
    platform::closeSocket(socket);
    // A refused connection is reported as false rather than thrown; the socket is already closed.
    if (code == platform::socketConnectionRefused) return false;
    throwClientSocketException("connect failed", code);
}

template <class Io>
bool ClientSocket::transfer(std::size_t size, const char* operation, Io io) {
    std::size_t done = 0;
    for (int counter = 1; done < size;) {
        const ssize_t result = io(done);
        if (result > 0) {
            done += static_cast<std::size_t>(result);
            if (done == size) return true;
            if (++counter >= loopLimit) throw SocketException{operation, "Loop limit reached"};
            continue;
        }
        // A result of 0 means the peer closed the connection: the socket is closed and the
        // transfer reports false.
        if (result == 0) {
            platform::closeSocket(socket);
            return false;
        }
        const int code = platform::lastSocketError();
        platform::closeSocket(socket);
        if (code == platform::socketConnectionAborted || code == platform::socketConnectionReset) return false;
        throwClientSocketException(operation, code);
    }
    return true;
}

bool ClientSocket::send(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    return transfer(size, "send failed",
                    [&](std::size_t done) { return ::send(socket, bytes + done, size - done, MSG_NOSIGNAL); });
}

bool ClientSocket::receive(void* buffer, std::size_t size) {
    char* bytes = static_cast<char*>(buffer);
    return transfer(size, "recv failed", [&](std::size_t done) { return ::recv(socket, bytes + done, size - done, 0); });
}

long ClientSocket::receiveAvailable(void* buffer, std::size_t size, std::chrono::milliseconds timeout) {
    if (!isConnected()) throwClientSocketException("recv failed", platform::socketNotSocket);
    pollfd ready{socket, POLLIN, 0};
    // A negative timeout is treated as 0, so poll returns at once.
    const int waited = ::poll(&ready, 1, static_cast<int>(timeout.count() > 0 ? timeout.count() : 0));
    // Nothing ready in time, or a signal cut the wait short: 0 bytes read, still connected.
    if (waited == 0 || (waited < 0 && errno == EINTR)) return 0;
    // A poll error takes the -1 path so the error handling below reads its code.
    const ssize_t result = waited > 0 ? ::recv(socket, buffer, size, MSG_DONTWAIT) : -1;
    if (result > 0) return static_cast<long>(result);
    if (result == 0) {
        platform::closeSocket(socket);
        return -1;
    }
    const int code = platform::lastSocketError();
    // Data reported ready but not there after all counts as nothing read, and the socket stays
    // open.
    if (code == platform::socketWouldBlock) return 0;
    platform::closeSocket(socket);
    if (code == platform::socketConnectionAborted || code == platform::socketConnectionReset) return -1;
    throwClientSocketException("recv failed", code);
}

}  // namespace qv
