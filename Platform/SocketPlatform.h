#pragma once
#include <map>
#include <string>

// The engine's sockets report failures with the Winsock error codes and
// texts their peers and logs know. This layer maps the POSIX errors onto
// those codes and holds the default text of each code.
namespace qv::platform {

using SocketHandle = int;
constexpr SocketHandle invalidSocket = -1;

// Winsock codes the sockets test for.
constexpr int socketWouldBlock = 10035;
constexpr int socketNotSocket = 10038;
constexpr int socketMessageTooLong = 10040;
constexpr int socketConnectionAborted = 10053;
constexpr int socketConnectionReset = 10054;
constexpr int socketConnectionRefused = 10061;

// Codes of POSIX errors that have no Winsock counterpart start here; their
// text is the system's own (see socketErrorText).
constexpr int unmappedErrnoBase = 100000;

// The 94 Winsock codes and their texts.
const std::map<int, std::string>& winsockErrorTexts();

// The Winsock code of a POSIX errno value.
int socketCodeOfErrno(int error);
// The Winsock code of a getaddrinfo result (EAI_SYSTEM reads errno).
int socketCodeOfAddressError(int result);
// The code of the calling thread's last socket failure (errno).
int lastSocketError();

// Text for a code outside the Winsock table: the system's text of an
// unmapped errno value with a full stop, else empty.
std::string unmappedSocketErrorText(int code);

// Closes a socket when it is valid and makes it invalid.
void closeSocket(SocketHandle& socket);
// Switches a socket to non-blocking mode; false on failure (errno set).
bool setSocketNonBlocking(SocketHandle socket);

}  // namespace qv::platform
