/*
 * POSIX socket helpers for the link tests, all on the IPv4 loopback address. They find a free port
 * pair, connect, listen and accept with two-second receive time-outs, write fully, and read either
 * an exact count or up to a NUL. They also ask the system which addresses listen on a port and set
 * up a Lua config table. readMessage keeps the bytes after a NUL for each socket descriptor in a
 * mutex-guarded map. closeSocket drops that entry, so a reused descriptor number starts empty.
 */
#include "LinkTestSupport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <poll.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"

namespace linktest {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// After two seconds without data, recv fails, and the read helpers turn that into false.
void setTimeout(int socket) {
    timeval timeout{2, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// A successful bind shows only that the port was free at that moment. The socket is closed again
// at once, so another process may take the port before the caller binds it.
bool portFree(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    const bool free = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return free;
}

}  // namespace

int freePortPair() {
    // Seeded once per process from the process id and the time, so processes with different ids
    // draw different sequences. Candidates lie in 20000 to 49999.
    static std::mt19937 random(static_cast<unsigned>(getpid()) * 7919u + static_cast<unsigned>(time(nullptr)));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int port = 20000 + static_cast<int>(random() % 30000);
        // Both P and P + 1 must bind. After 1000 failed candidates the function throws.
        if (portFree(port) && portFree(port + 1)) return port;
    }
    throw std::runtime_error("no free port pair");
}

int connectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    // On refusal the socket is closed and -1 returned. Only a connected socket gets the receive
    // time-out.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    setTimeout(socket);
    return socket;
}

void writeAll(int socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. On any error
        // or zero send, the rest is dropped silently.
        const ssize_t sent = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += static_cast<std::size_t>(sent);
    }
}

namespace {
// Bytes read past a message's NUL, per socket (sockets are read from
// several threads).
std::mutex leftoverMutex;
std::map<int, std::string> leftovers;
}  // namespace

// Starts from the bytes left over from this socket's last call. For example "one\0\0two" returns
// "one" and keeps "\0two", so the next call returns "" without reading the socket. On close or
// time-out, message holds the unterminated bytes, which are not kept.
bool readMessage(int socket, std::string& message) {
    std::string pending;
    {
        std::lock_guard<std::mutex> lock(leftoverMutex);
        pending.swap(leftovers[socket]);
    }
    char chunk[65536];
    std::size_t searched = 0;
    for (;;) {
        const std::size_t nul = pending.find('\0', searched);
        if (nul != std::string::npos) {
            message = pending.substr(0, nul);
            std::lock_guard<std::mutex> lock(leftoverMutex);
            leftovers[socket] = pending.substr(nul + 1);
            return true;
        }
        // Bytes already scanned hold no NUL, so the next find starts after them.
        searched = pending.size();
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0) {
            message = pending;
            return false;
        }
        pending.append(chunk, static_cast<std::size_t>(got));
    }
}

bool readExactly(int socket, std::string& bytes, std::size_t size) {
    // On failure, bytes keeps the part read and zeros after it.
    bytes.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::recv(socket, &bytes[done], size - done, 0);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

int listenOn(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    int reuse = 1;
    // SO_REUSEADDR lets a test bind a port whose earlier connections are still in TIME_WAIT.
    // Returns -1 if bind or listen fails.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address = loopback(port);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, 4) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

int acceptOne(int listener) {
    pollfd waiting{listener, POLLIN, 0};
    // Waits at most 2000 ms. A time-out or poll error gives -1 without calling accept.
    if (poll(&waiting, 1, 2000) != 1) return -1;
    const int socket = ::accept(listener, nullptr, nullptr);
    if (socket >= 0) {
        setTimeout(socket);
        int noDelay = 1;
        // TCP_NODELAY sends small writes, such as the segmented status pieces, without waiting to
        // merge them.
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    }
    return socket;
}

void closeSocket(int socket) {
    if (socket < 0) return;
    {
        std::lock_guard<std::mutex> lock(leftoverMutex);
        leftovers.erase(socket);
    }
    ::close(socket);
}

// True only when recv returns 0. Blocks up to the receive time-out, and a data byte, if present,
// is consumed and gives false.
bool peerClosed(int socket) {
    char byte;
    return ::recv(socket, &byte, 1, 0) == 0;
}

void ensureLua() {
    // Only the first call creates the config table. Later calls leave earlier settings in place.
    static bool ready = false;
    if (ready) return;
    ready = true;
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::runChunk("config", "config = {}", L);
}

std::vector<std::string> listeningAddresses(int port) {
    std::vector<std::string> addresses;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        // "  0: 0100007F:6989 00000000:0000 0A ...": the local address and
        // port in hexadecimal (the address in the host's byte order), state
        // 0A when listening.
        unsigned slot = 0, local = 0, localPort = 0, remote = 0, remotePort = 0, state = 0;
        if (std::sscanf(line.c_str(), " %u: %x:%x %x:%x %x", &slot, &local, &localPort, &remote, &remotePort,
                        &state) != 6)
            continue;
        if (state != 0x0A || int(localPort) != port) continue;
        in_addr address{};
        // The field already holds the address in host byte order as stored in s_addr, so it goes
        // into in_addr unchanged.
        address.s_addr = local;
        addresses.push_back(inet_ntoa(address));
    }
    return addresses;
}

std::string nonLoopbackAddress() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return "";
    std::string found;
    for (const ifaddrs* entry = interfaces; entry && found.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        // Takes the first IPv4 entry whose top octet is not 127. Returns "" when getifaddrs fails
        // or no such entry exists.
        if ((ntohl(address.s_addr) >> 24) != 127) found = inet_ntoa(address);
    }
    freeifaddrs(interfaces);
    return found;
}

void setConfig(const std::string& key, const std::string& luaValue) {
    ensureLua();
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    // luaValue is pasted in as Lua source, so a string value must carry its own quotes. A non-zero
    // result from runChunk is taken as failure, with the message on top of the stack.
    if (qv::core::runChunk("config", "config['" + key + "'] = " + luaValue, L)) {
        const std::string error = qv::core::luaToString(L, -1);
        lua_pop(L, 1);
        throw std::runtime_error(error);
    }
}

}  // namespace linktest
