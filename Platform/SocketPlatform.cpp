/*
 * Gives the engine's sockets Winsock-numbered error codes on POSIX systems. socketCodeOfErrno
 * folds errno values onto those codes. socketCodeOfAddressError does the same for getaddrinfo
 * results, and winsockErrorTexts holds the text of each code. An errno with no counterpart becomes
 * unmappedErrnoBase plus its value, so unmappedSocketErrorText can recover it and ask the system
 * for its text. Two small helpers close a socket handle and switch it to non-blocking mode.
 */
#include "Platform/SocketPlatform.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <string.h>
#include <unistd.h>

namespace qv::platform {

// The map is built on the first call; a function-local static is initialised once even when
// threads race to it. Callers get it by reference, and a code missing from it is left to
// unmappedSocketErrorText.
const std::map<int, std::string>& winsockErrorTexts() {
    static const std::map<int, std::string> texts = {
        {6, "Specified event object handle is invalid."},
        {8, "Insufficient memory available."},
        {87, "One or more parameters are invalid."},
        {995, "Overlapped operation aborted."},
        {996, "Overlapped I/O event object not in signaled state."},
        {997, "Overlapped operations will complete later."},
        {10004, "Interrupted function call."},
        {10009, "File handle is not valid."},
        {10013, "Permission denied."},
        {10014, "Bad address."},
        {10022, "Invalid argument."},
        {10024, "Too many open files."},
        {10035, "Resource temporarily unavailable."},
        {10036, "Operation now in progress."},
        {10037, "Operation already in progress."},
        {10038, "Socket operation on nonsocket."},
        {10039, "Destination address required."},
        {10040, "Message too long."},
        {10041, "Protocol wrong type for socket."},
        {10042, "Bad protocol option."},
        {10043, "Protocol not supported."},
        {10044, "Socket type not supported."},
        {10045, "Operation not supported."},
        {10046, "Protocol family not supported."},
        {10047, "Address family not supported by protocol family."},
        {10048, "Address already in use."},
        {10049, "Cannot assign requested address."},
        {10050, "Network is down."},
        {10051, "Network is unreachable."},
        {10052, "Network dropped connection on reset."},
        {10053, "Software caused connection abort."},
        {10054, "Connection reset by peer."},
        {10055, "No buffer space available."},
        {10056, "Socket is already connected."},
        {10057, "Socket is not connected."},
        {10058, "Cannot send after socket shutdown."},
        {10059, "Too many references."},
        {10060, "Connection timed out."},
        {10061, "Connection refused."},
        {10062, "Cannot translate name."},
        {10063, "Name too long."},
        {10064, "Host is down."},
        {10065, "No route to host."},
        {10066, "Directory not empty."},
        {10067, "Too many processes."},
        {10068, "User quota exceeded."},
        {10069, "Disk quota exceeded."},
        {10070, "Stale file handle reference."},
        {10071, "Item is remote."},
        {10091, "Network subsystem is unavailable."},
        {10092, "Winsock.dll version out of range."},
        {10093, "Successful WSAStartup not yet performed."},
        {10101, "Graceful shutdown in progress."},
        {10102, "No more results."},
        {10103, "Call has been canceled."},
        {10104, "Procedure call table is invalid."},
        {10105, "Service provider is invalid."},
        {10106, "Service provider failed to initialize."},
        {10107, "System call failure."},
        {10108, "Service not found."},
        {10109, "Class type not found."},
        {10110, "No more results."},
        {10111, "Call was canceled."},
        {10112, "Database query was refused."},
        {11001, "Host not found."},
        {11002, "Nonauthoritative host not found."},
        {11003, "This is a nonrecoverable error."},
        {11004, "Valid name, no data record of requested type."},
        {11005, "QoS receivers."},
        {11006, "QoS senders."},
        {11007, "No QoS senders."},
        {11008, "QoS no receivers."},
        {11009, "QoS request confirmed."},
        {11010, "QoS admission error."},
        {11011, "QoS policy failure."},
        {11012, "QoS bad style."},
        {11013, "QoS bad object."},
        {11014, "QoS traffic control error."},
        {11015, "QoS generic error."},
        {11016, "QoS service type error."},
        {11017, "QoS flowspec error."},
        {11018, "Invalid QoS provider buffer."},
        {11019, "Invalid QoS filter style."},
        {11020, "Invalid QoS filter type."},
        {11021, "Incorrect QOS filter count"},
        {11023, "Invalid QoS object length."},
        {11024, "Incorrect QoS flow count."},
        {11025, "Unrecognized QoS object."},
        {11026, "Invalid QoS policy object."},
        {11027, "Invalid QoS flow descriptor."},
        {11028, "Invalid QoS provider-specific flowspec."},
        {11029, "Invalid QoS provider-specific filterspec."},
        {11030, "Invalid QoS shape discard mode object."},
        {11031, "Invalid QoS shaping rate object."},
    };
    return texts;
}

int socketCodeOfErrno(int error) {
    switch (error) {
    // Zero stays zero, so "no failure" stays apart from every code.
    case 0: return 0;
    case ENOMEM: return 8;
    case EINTR: return 10004;
    case EACCES:
    // Several errno values share one code here: EACCES and EPERM, EMFILE and ENFILE, EBADF and
    // ENOTSOCK, EPIPE and ECONNABORTED.
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
#if EAGAIN != EWOULDBLOCK
    // On many systems EAGAIN and EWOULDBLOCK are the same value, and two case labels of one value
    // do not compile, so this label exists only where they differ.
    case EAGAIN:
#endif
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    // Every EBADF here comes from a socket handle that is closed or invalid.
    case EBADF:
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    // A write to a connection the peer has closed: an abort, not a failure.
    case EPIPE:
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    // An errno of 5 that no case takes becomes 100005; unmappedSocketErrorText subtracts the base
    // again.
    default: return unmappedErrnoBase + error;
    }
}

// getaddrinfo reports through its own EAI_ values, not errno, so these need their own table.
int socketCodeOfAddressError(int result) {
    switch (result) {
    case 0: return 0;
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
#ifdef EAI_NODATA
    // EAI_NODATA is not defined by every system's netdb.h, so this case is compiled only where it
    // is.
    case EAI_NODATA: return 11004;
#endif
    case EAI_SERVICE: return 10109;
    case EAI_FAMILY: return 10047;
    case EAI_SOCKTYPE: return 10044;
    case EAI_MEMORY: return 8;
    case EAI_BADFLAGS: return 10022;
    // EAI_SYSTEM means the cause is in errno, so this must run before any other call can change
    // errno.
    case EAI_SYSTEM: return socketCodeOfErrno(errno);
    // Any result not listed counts as a nonrecoverable failure.
    default: return 11003;
    }
}

// errno is kept per thread, so this reads only the calling thread's last failure.
int lastSocketError() { return socketCodeOfErrno(errno); }

std::string unmappedSocketErrorText(int code) {
    // Codes at or below the base are Winsock codes or zero; their text, if any, is in
    // winsockErrorTexts.
    if (code <= unmappedErrnoBase) return std::string();
    char buffer[256];
    // This is the GNU form of strerror_r, which returns a pointer that may be its own string
    // rather than buffer, so the returned pointer is the one used.
    const char* text = strerror_r(code - unmappedErrnoBase, buffer, sizeof buffer);
    return std::string(text) + ".";
}

void closeSocket(SocketHandle& socket) {
    if (socket != invalidSocket) ::close(socket);
    // The handle is made invalid whether or not close succeeded, so a second call cannot close a
    // descriptor number the system has since handed out again.
    socket = invalidSocket;
}

bool setSocketNonBlocking(SocketHandle socket) {
    const int flags = fcntl(socket, F_GETFL, 0);
    // The current flags are read first so that setting O_NONBLOCK keeps the others.
    return flags != -1 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) != -1;
}

}  // namespace qv::platform
