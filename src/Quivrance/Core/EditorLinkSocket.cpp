#include "Quivrance/Core/EditorLinkSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>

namespace qv::core {

namespace {

// Shared by every editor-link socket (main thread only). Large enough that
// the reads of one call take megabytes of a long message.
char receiveBuffer[64 * 1024];

constexpr int loopLimit = 128;

// The longest host name the resolver takes.
constexpr std::size_t maxHostNameBytes = 253;

bool isHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// The address of the first result of a lookup.
in_addr lookedUpAddress(const addrinfo* result) {
    return reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
}

}  // namespace

const char* const defaultEditorLinkAddress = "127.0.0.1";

const char* const editorLinkAddressRule =
    "\"0.0.0.0\" or \"*\" (every address of this machine), an IPv4 address in four decimal numbers "
    "(127.0.0.1) or a host name";

EditorLinkAddressForm editorLinkAddressForm(const std::string& text) {
    // "" is what a configured value of another kind reads as: no ask to open
    // the link to other hosts.
    if (text.empty()) return EditorLinkAddressForm::Default;
    if (text == "*" || text == "0.0.0.0") return EditorLinkAddressForm::EveryAddress;
    if (text.size() > maxHostNameBytes || !std::all_of(text.begin(), text.end(), isHostNameCharacter))
        return EditorLinkAddressForm::Refused;
    in_addr address{};
    // inet_pton takes four decimal numbers only, without leading zeros.
    if (inet_pton(AF_INET, text.c_str(), &address) == 1) return EditorLinkAddressForm::Numeric;
    // Every other form the resolver reads as a number.
    if (inet_aton(text.c_str(), &address) != 0) return EditorLinkAddressForm::Refused;
    return EditorLinkAddressForm::HostName;
}

std::map<int, std::string>& socketErrorTexts() {
    static std::map<int, std::string> texts;
    return texts;
}

void initSocketLayer() {
    // POSIX sockets need no start-up; only the texts are filled.
    socketErrorTexts() = platform::winsockErrorTexts();
}

void throwSocketException(const std::string& operation, int code) {
    if (code == 0) code = platform::lastSocketError();
    std::map<int, std::string>& texts = socketErrorTexts();
    auto found = texts.find(code);
    if (found == texts.end())
        found = texts.emplace(code, platform::unmappedSocketErrorText(code)).first;
    throw SocketException{operation, found->second};
}

ServerSocket::ServerSocket(const std::string& port, const std::string& address)
    : port(port), address(address.empty() ? defaultEditorLinkAddress : address) {}

ServerSocket::~ServerSocket() { closeAll(); }

void ServerSocket::closeConnection() {
    platform::closeSocket(connected);
    // A half-received or half-sent message belongs to the editor that left.
    unfinishedTail.clear();
    pendingFrame.clear();
}

void ServerSocket::closeAll() {
    closeConnection();
    platform::closeSocket(listener);
    listening = false;
}

bool ServerSocket::reachableFromOtherHosts() const {
    in_addr address{};
    return inet_pton(AF_INET, bound.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) != 127;
}

void ServerSocket::startListening() {
    const EditorLinkAddressForm form = editorLinkAddressForm(address);
    // A refused address fails as the bind it forbids, in the link's one
    // form of socket errors, with the reason as its text (as "send failed"
    // says "Loop limit reached").
    if (form == EditorLinkAddressForm::Refused)
        throw SocketException{"bind failed", std::string("the address must be ") + editorLinkAddressRule};
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE | (form == EditorLinkAddressForm::HostName ? 0 : AI_NUMERICHOST);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    const char* node = form == EditorLinkAddressForm::EveryAddress ? nullptr : address.c_str();
    const int resolved = getaddrinfo(node, port.c_str(), &hints, &result);
    if (resolved != 0) throwSocketException("getaddrinfo failed", platform::socketCodeOfAddressError(resolved));
    const in_addr chosen = lookedUpAddress(result);
    if (form != EditorLinkAddressForm::EveryAddress && chosen.s_addr == htonl(INADDR_ANY)) {
        freeaddrinfo(result);
        throw SocketException{"bind failed", "the host name resolves to 0.0.0.0, every address of this machine; only "
                                              "\"0.0.0.0\" or \"*\" asks for that"};
    }

    platform::SocketHandle socket = ::socket(result->ai_family, result->ai_socktype, result->ai_protocol);
    if (socket == platform::invalidSocket) {
        const int code = platform::lastSocketError();
        freeaddrinfo(result);
        throwSocketException("socket failed", code);
    }
    // The port must be free again as soon as an editor connection is gone,
    // even while that connection lingers in TIME_WAIT.
    int reuse = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(socket, result->ai_addr, result->ai_addrlen) != 0) {
        const int code = platform::lastSocketError();
        freeaddrinfo(result);
        platform::closeSocket(socket);
        throwSocketException("bind failed", code);
    }
    freeaddrinfo(result);
    if (::listen(socket, SOMAXCONN) != 0) {
        const int code = platform::lastSocketError();
        platform::closeSocket(socket);
        throwSocketException("listen failed", code);
    }
    listener = socket;
    listening = true;
    char text[INET_ADDRSTRLEN] = {};
    bound = inet_ntop(AF_INET, &chosen, text, sizeof text) ? text : "";
    platform::setSocketNonBlocking(listener);
}

void ServerSocket::startListeningUnlessLately() {
    const auto now = std::chrono::steady_clock::now();
    if (hostNameFailure && now - hostNameFailedAt < hostNameRetryDelay) throw *hostNameFailure;
    hostNameFailure.reset();
    try {
        startListening();
    } catch (const SocketException& error) {
        if (editorLinkAddressForm(address) == EditorLinkAddressForm::HostName) {
            hostNameFailure = error;
            hostNameFailedAt = now;
        }
        throw;
    }
}

bool ServerSocket::accept() {
    if (isConnected()) return true;
    if (!listening) startListeningUnlessLately();

    platform::SocketHandle socket = ::accept(listener, nullptr, nullptr);
    if (socket == platform::invalidSocket) {
        // A connection that went away before it was taken, or a signal, is
        // the same as nothing waiting.
        if (errno == ECONNABORTED || errno == EINTR) return false;
        const int code = platform::lastSocketError();
        if (code == platform::socketWouldBlock) return false;
        platform::closeSocket(listener);
        // Listen afresh at the next accept rather than failing for good.
        listening = false;
        throwSocketException("accept failed", code);
    }
    platform::setSocketNonBlocking(socket);
    connected = socket;
    // One editor at a time: the port listens again once this one is gone.
    platform::closeSocket(listener);
    listening = false;
    return true;
}

bool ServerSocket::sendPending() {
    for (int counter = 1; !pendingFrame.empty();) {
        const ssize_t sent = ::send(connected, pendingFrame.data(), pendingFrame.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            pendingFrame.erase(0, static_cast<std::size_t>(sent));
            if (pendingFrame.empty()) return true;
            if (++counter >= loopLimit) throw SocketException{"send failed", "Loop limit reached"};
            continue;
        }
        if (sent == 0) {
            closeConnection();
            return false;
        }
        const int code = platform::lastSocketError();
        if (code == platform::socketWouldBlock) return false;
        closeConnection();
        if (code == platform::socketConnectionAborted || code == platform::socketConnectionReset) return false;
        throwSocketException("send failed", code);
    }
    return true;
}

bool ServerSocket::flush() { return pendingFrame.empty() || sendPending(); }

bool ServerSocket::send(const std::string& message) {
    if (!flush()) return false;
    pendingFrame.reserve(message.size() + 1);
    pendingFrame.assign(message);
    pendingFrame.push_back('\0');
    const std::size_t frameSize = pendingFrame.size();
    if (sendPending()) return true;
    // Taken in part: the socket owns the rest and sends it before anything else.
    if (isConnected() && pendingFrame.size() < frameSize) return true;
    pendingFrame.clear();
    return false;
}

void ServerSocket::fillReceivedMessages() {
    for (int counter = 1;; ++counter) {
        const ssize_t received = ::recv(connected, receiveBuffer, sizeof receiveBuffer, 0);
        if (received < 0) {
            const int code = platform::lastSocketError();
            if (code == platform::socketWouldBlock) return;
            closeConnection();
            if (code == platform::socketConnectionAborted || code == platform::socketConnectionReset) return;
            throwSocketException("recv failed", code);
        }
        if (received == 0) {
            closeConnection();
            return;
        }
        const char* begin = receiveBuffer;
        const char* end = receiveBuffer + received;
        for (const char* p = begin; p != end; ++p) {
            if (*p != '\0') continue;
            unfinishedTail.append(begin, p);
            receivedMessages.push_back(std::move(unfinishedTail));
            unfinishedTail.clear();
            begin = p + 1;
        }
        unfinishedTail.append(begin, end);
        if (unfinishedTail.size() > maxEditorMessageBytes) {
            closeConnection();
            throwSocketException("recv failed", platform::socketMessageTooLong);
        }
        // A long message takes several calls: its tail waits for the next
        // one, so that one call never holds the frame for the whole message.
        if (!receivedMessages.empty() || counter + 1 >= loopLimit) return;
    }
}

std::string ServerSocket::receive() {
    if (receivedMessages.empty()) fillReceivedMessages();
    if (receivedMessages.empty()) return std::string();
    std::string message = std::move(receivedMessages.front());
    receivedMessages.pop_front();
    return message;
}

}  // namespace qv::core
