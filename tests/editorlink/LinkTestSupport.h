#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace linktest {

// A port P such that P and P + 1 were both free on the loopback address.
int freePortPair();

// A blocking TCP connection to 127.0.0.1:port (-1 when refused). Reads
// wait at most two seconds.
int connectTo(int port);
// Writes all bytes (ignores a peer that went away).
void writeAll(int socket, const std::string& bytes);
// Reads up to and without the next NUL; false on close or time-out.
bool readMessage(int socket, std::string& message);
// Reads exactly size bytes; false on close or time-out.
bool readExactly(int socket, std::string& bytes, std::size_t size);
// A socket listening on 127.0.0.1:port.
int listenOn(int port);
// Takes one connection (waits at most two seconds; -1 on time-out).
int acceptOne(int listener);
void closeSocket(int socket);
// Whether the peer closed the connection (a read gives end of stream).
bool peerClosed(int socket);

// The local IPv4 addresses ("127.0.0.1", "0.0.0.0") of the sockets that
// listen on port, as the system lists them.
std::vector<std::string> listeningAddresses(int port);
// An IPv4 address of this machine outside the loopback network ("" when it
// has none).
std::string nonLoopbackAddress();

// Lua host with `config = {}` for the engine code under test.
void ensureLua();
void setConfig(const std::string& key, const std::string& luaValue);

}  // namespace linktest
