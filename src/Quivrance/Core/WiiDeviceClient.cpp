/*
 * Keeps the game's view of up to four Wii devices, fetched from a device server over one TCP
 * socket. The client state lives in one function-local ClientState, and the replies live in
 * file-level buffers. init clamps the device count and connects. update sends the requests 's',
 * 't', 'i' and 'x' in turn and copies each reply to its buffer only once it is whole. The readers
 * decode little-endian fields from those buffers. Commands go out as single bytes on the same
 * socket, and every SocketException is caught and handed to the report function.
 */
#include "Quivrance/Core/WiiDeviceClient.h"

#include <cstring>
#include <iostream>
#include <memory>

#include "Quivrance/Core/TcpClientSocket.h"

namespace qv {

namespace {

// Where the exchange of state requests stands; it may span frames.
struct Exchange {
    std::size_t request = 0;  // index in requests
    bool sent = false;        // its request byte went out
    std::size_t received = 0; // bytes of its reply in the staging buffer
};

// A deviceCount of 0 turns the client off: update, the readers and sendCommand all test it first.
struct ClientState {
    int deviceCount = 0;
    std::unique_ptr<ClientSocket> socket;
    bool connected = false;
    Exchange exchange;
    WiimoteClient::ReportFunction report = &WiimoteClient::defaultReport;
    std::string host = WiimoteClient::defaultHost;
    std::string port = WiimoteClient::defaultPort;
};

// The function-local static is created on first use, so the defaults hold before any setter is
// called.
ClientState& state() {
    static ClientState client;
    return client;
}

// The replies, kept between frames (little-endian as the server sends them).
unsigned char statusReply[WiimoteClient::statusSize];
unsigned char typesReply[WiimoteClient::typesSize];
unsigned char infosReply[WiimoteClient::infosSize];
unsigned char extrasReply[WiimoteClient::extrasSize];
// The reply being received; copied to its buffer once whole.
unsigned char staging[WiimoteClient::statusSize];

// Indexed by button number through buttonMask; it has one mask for each of the buttonCount
// buttons.
constexpr std::uint32_t buttonTable[WiimoteClient::buttonCount] = {
    0x0800, 0x0400, 0x0200, 0x0100, 0x1000, 0x0010, 0x8000, 0x0001, 0x0002, 0x0004, 0x0008, 0x2000, 0x4000};

// Little-endian: the bytes 01 02 00 00 give 0x201.
std::uint32_t readU32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The bits are copied into the float rather than converted as a number.
float readFloat(const unsigned char* bytes) {
    const std::uint32_t bits = readU32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool validDevice(int device) { return device >= 0 && device < WiimoteClient::maxDevices; }

// Records lie back to back: device 2's record starts at byte 2 * 2244 = 4488.
const unsigned char* recordOf(int device) { return statusReply + static_cast<std::size_t>(device) * WiimoteClient::recordSize; }

// The types reply holds four 4-byte values, one per device; callers must pass a valid device.
std::int32_t deviceType(int device) { return static_cast<std::int32_t>(readU32(typesReply + 4 * device)); }

void report(const std::string& title, const std::string& text) { state().report(title, text); }

struct Request {
    char byte;
    unsigned char* reply;
    std::size_t size;
    const char* sendFailure;
    const char* receiveFailure;
};

// The order of this table is the order of each exchange; Exchange::request indexes it.
const Request requests[] = {
    {'s', statusReply, sizeof statusReply, "Error while sending Status request", "Error while receiving Status"},
    {'t', typesReply, sizeof typesReply, "Error while sending Types request", "Error while receiving Types\n"},
    {'i', infosReply, sizeof infosReply, "Error while sending Infos request", "Error while receiving Infos"},
    {'x', extrasReply, sizeof extrasReply, "Error while sending Extras request", "Error while receiving Extras"},
};

}  // namespace

void WiimoteClient::defaultReport(const std::string& title, const std::string& text) {
    std::cout << "[" << title << "] " << text << std::endl;
}

// A null function restores the default.
void WiimoteClient::setReportFunction(ReportFunction function) { state().report = function ? function : &defaultReport; }

void WiimoteClient::useServer(const std::string& host, const std::string& port) {
    state().host = host;
    state().port = port;
}

void WiimoteClient::reset() {
    ClientState& client = state();
    // Destroying the ClientSocket closes its socket.
    client.socket.reset();
    client.connected = false;
    client.exchange = Exchange{};
    client.deviceCount = 0;
    std::memset(statusReply, 0, sizeof statusReply);
    std::memset(typesReply, 0, sizeof typesReply);
    std::memset(infosReply, 0, sizeof infosReply);
    std::memset(extrasReply, 0, sizeof extrasReply);
}

void WiimoteClient::init(int count) {
    ClientState& client = state();
    // The replies hold four devices; a larger count would read past them.
    client.deviceCount = count < 0 ? 0 : count > maxDevices ? maxDevices : count;
    if (client.deviceCount == 0) return;
    try {
        initClientSocketLayer();
        // A socket made by an earlier init is kept, together with the host and port it was made
        // with; only reset drops it.
        if (!client.socket) client.socket = std::make_unique<ClientSocket>(client.host, client.port);
        client.socket->connect();
        // connected holds the result of the second connect call; while it is false, update does
        // nothing.
        client.connected = client.socket->connect();
    } catch (const SocketException& error) {
        report(error.operation, error.errorText);
    }
}

void WiimoteClient::update() {
    ClientState& client = state();
    if (client.deviceCount == 0 || !client.connected) return;
    const auto deadline = std::chrono::steady_clock::now() + frameBudget;
    Exchange& exchange = client.exchange;
    const std::size_t requestCount = sizeof requests / sizeof requests[0];
    try {
        for (;;) {
            // exchange.request is always taken modulo requestCount, so it stays within the table.
            const Request& request = requests[exchange.request];
            if (!exchange.sent) {
                if (!client.socket->send(&request.byte, 1)) {
                    report("Error", request.sendFailure);
                    // A failed send moves on to the next request. After the last one (3 + 1 wraps
                    // to 0) the frame ends.
                    exchange = Exchange{(exchange.request + 1) % requestCount};
                    if (exchange.request == 0) return;
                    continue;
                }
                exchange.sent = true;
                exchange.received = 0;
            }
            // The wait is rounded up, so 0.3 ms left still waits 1 ms rather than none.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Reads at the current offset and asks only for the missing bytes, so staging never
            // holds more than one reply.
            const long got = client.socket->receiveAvailable(staging + exchange.received,
                                                             request.size - exchange.received, left);
            if (got < 0) {
                report("Error", request.receiveFailure);
                // The partial reply is dropped, and the next update starts over with the status
                // request.
                exchange = Exchange{};
                return;
            }
            exchange.received += static_cast<std::size_t>(got);
            if (exchange.received == request.size) {
                // The reply buffer changes only here, and only with a whole reply, so readers
                // never see half of one.
                std::memcpy(request.reply, staging, request.size);
                exchange = Exchange{(exchange.request + 1) % requestCount};
                if (exchange.request == 0) return;  // this frame's exchange is complete
            } else if (std::chrono::steady_clock::now() >= deadline) {
                // The exchange keeps sent and received, so the next update skips the send and
                // continues this receive.
                return;  // the rest of the reply is read next frame
            }
        }
    } catch (const SocketException& error) {
        // As with a disconnection, the next update restarts the exchange at the status request.
        exchange = Exchange{};
        report(error.operation, error.errorText);
    }
}

bool WiimoteClient::isConnected(int device) {
    if (device < 0 || device >= state().deviceCount) return false;
    // Unlike the other readers, this one bounds device by the device count; byte 95 of the
    // device's record decides the answer.
    return recordOf(device)[95] != 0;
}

float WiimoteClient::axis(int device, int axisNumber) {
    if (state().deviceCount == 0 || !validDevice(device)) return 0.0f;
    const unsigned char* record = recordOf(device);
    // Axes 3, 4, 5, 8 and 9 are read only for device type 1; any other type gives 0 for them.
    const bool fullDevice = deviceType(device) == 1;
    switch (axisNumber) {
    case 0: return readFloat(record + 12);
    case 1: return readFloat(record + 16);
    case 2: return readFloat(record + 20);
    case 3: return fullDevice ? readFloat(record + 104) : 0.0f;
    case 4: return fullDevice ? readFloat(record + 108) : 0.0f;
    case 5: return fullDevice ? readFloat(record + 112) : 0.0f;
    case 6: return readFloat(record + 32);
    case 7: return readFloat(record + 36);
    case 8: return fullDevice ? readFloat(record + 96) : 0.0f;
    case 9: return fullDevice ? readFloat(record + 100) : 0.0f;
    case 10: return readFloat(record + 52);
    case 11: return readFloat(record + 56);
    default: return 0.0f;
    }
}

std::uint32_t WiimoteClient::buttonMask(int button) {
    if (button < 0 || button >= buttonCount) return 0;
    return buttonTable[button];
}

std::uint32_t WiimoteClient::buttons(int device) {
    if (state().deviceCount == 0 || !validDevice(device)) return 0;
    // The button bits are the record's first four bytes.
    return readU32(recordOf(device));
}

bool WiimoteClient::isPointerEnabled(int device) {
    // The index is checked against the 5 bytes of the extras reply, so devices 0 to 4 are read.
    if (state().deviceCount == 0 || device < 0 || device >= static_cast<int>(extrasSize)) return false;
    return extrasReply[device] != 0;
}

void WiimoteClient::sendCommand(std::uint8_t command, const char* failure) {
    ClientState& client = state();
    // There is no socket until an init with a nonzero count has run.
    if (client.deviceCount == 0 || !client.socket) return;
    try {
        // Each command first calls connect, and returns quietly if that call returns false.
        if (!client.socket->connect()) return;
        if (!client.socket->send(&command, 1)) report("Error", failure);
    } catch (const SocketException& error) {
        report(error.operation, error.errorText);
    }
}

void WiimoteClient::setMotor(int device, bool on) {
    // The byte is the letter plus the device: turning device 1 on sends 'm' + 1 = 'n'.
    sendCommand(static_cast<std::uint8_t>((on ? 'm' : 'M') + device),
                on ? "Error while enabling motor" : "Error while disabling motor");
}

void WiimoteClient::setPointer(bool on, int device) {
    // Turning the pointer off for device 2 sends 'A' + 2 = 'C'.
    sendCommand(static_cast<std::uint8_t>((on ? 'a' : 'A') + device), "Error while manipulating pointer");
}

// This is the clamped count stored by init, from 0 to 4.
int WiimoteClient::deviceCount() { return state().deviceCount; }

}  // namespace qv
