#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// The game's side of the Wii device server: once per frame it asks the
// server on the local machine for the state of up to four devices and keeps
// the replies, from which input reads buttons, axes, connection and pointer
// state; it forwards rumble and pointer commands. One client per process;
// every failure is reported and swallowed.
class WiimoteClient {
public:
    static constexpr int maxDevices = 4;
    static constexpr std::size_t recordSize = 2244;
    static constexpr std::size_t statusSize = recordSize * maxDevices;  // 8976
    static constexpr std::size_t typesSize = 16;
    static constexpr std::size_t infosSize = 16;
    static constexpr std::size_t extrasSize = 5;
    static constexpr int buttonCount = 13;
    static constexpr const char* defaultHost = "localhost";
    static constexpr const char* defaultPort = "12345";

    // The longest one frame waits for the server; a reply that takes longer
    // is completed in the next frames, so a slow server cannot stall the game.
    static constexpr std::chrono::milliseconds frameBudget{4};

    using ReportFunction = void (*)(const std::string& title, const std::string& text);

    // Stores the device count (at most 4; 0 switches the client off) and,
    // unless 0, connects to the server (a refusal is tried a second time).
    static void init(int deviceCount);
    // Exchanges the four state requests with the server: one exchange per
    // frame, within frameBudget. A reply that is not complete when the budget
    // is spent is kept and completed by the next frames; the state readers
    // see each reply only once it is whole.
    static void update();

    static bool isConnected(int device);
    static float axis(int device, int axis);
    static std::uint32_t buttonMask(int button);
    // The button bits of a device's record (0 for a device out of range).
    static std::uint32_t buttons(int device);
    // Whether byte device of the extras reply is not 0.
    static bool isPointerEnabled(int device);
    static void setMotor(int device, bool on);
    static void setPointer(bool on, int device);
    static int deviceCount();

    // The default writes "[title] text" to the standard output.
    static void setReportFunction(ReportFunction function);
    static void defaultReport(const std::string& title, const std::string& text);

    // Tests: the server to use from the next connection on, and a return to
    // the state of a fresh process (socket closed, buffers zero).
    static void useServer(const std::string& host, const std::string& port);
    static void reset();

private:
    static void sendCommand(std::uint8_t command, const char* failure);
};

}  // namespace qv
