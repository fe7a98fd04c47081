#pragma once
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LinkTestSupport.h"
#include "Quivrance/Core/WiiDeviceClient.h"

namespace linktest {

// Writes value little-endian: byte i takes bits 8i to 8i+7, so 0x0801 at offset 0 gives the bytes
// 01 08 00 00. The string does not grow, so offset + 4 must not exceed its size.
inline void putU32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}
// Copies the float's bit pattern through memcpy and stores it with the same little-endian order as
// putU32.
inline void putFloat(std::string& bytes, std::size_t offset, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(bytes, offset, bits);
}

// The device server: answers the four state requests from its buffers (the
// status reply in three segments) and records every command byte.
class FakeDeviceServer {
public:
    // Each buffer starts zeroed. Tests set only the bytes they care about.
    FakeDeviceServer() : status(qv::WiimoteClient::statusSize, '\0'), types(16, '\0'), infos(16, '\0'), extras(5, '\0') {
        port = linktest::freePortPair();
        listener = linktest::listenOn(port);
        thread = std::thread([this] { serve(); });
    }
    ~FakeDeviceServer() {
        stop();
        linktest::closeSocket(listener);
    }
    void stop() {
        stopping = true;
        // client is atomic because serve sets it on the server thread. Shutting it down makes a
        // blocked recv return, so join does not wait out the two-second time-out.
        if (client >= 0) shutdown(client, SHUT_RDWR);  // wakes the server's read
        if (thread.joinable()) thread.join();
    }
    std::vector<char> commands() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

    int port;
    std::string status, types, infos, extras;
    // Guards received and, during a reply, the four buffers.
    std::mutex mutex;

private:
    void serve() {
        client = linktest::acceptOne(listener);
        while (!stopping && client >= 0) {
            std::string request;
            // False on the two-second receive time-out or after the peer closed. Either way the
            // loop only ends once stopping is set.
            if (!linktest::readExactly(client, request, 1)) continue;  // time-out: look at stopping
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(request[0]);
            if (request[0] == 's') {
                // The first two pieces take size / 3 bytes and the last takes the rest, so a
                // 100-byte buffer goes out as 33, 33 and 34. The sleeps let the client see partial
                // replies.
                const std::size_t third = status.size() / 3;
                linktest::writeAll(client, status.substr(0, third));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                linktest::writeAll(client, status.substr(third, third));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                linktest::writeAll(client, status.substr(2 * third));
            } else if (request[0] == 't') {
                linktest::writeAll(client, types);
            } else if (request[0] == 'i') {
                linktest::writeAll(client, infos);
            } else if (request[0] == 'x') {
                linktest::writeAll(client, extras);
            }
        }
        linktest::closeSocket(client);
    }

    int listener;
    std::atomic<bool> stopping{false};
    std::atomic<int> client{-1};
    std::vector<char> received;
    std::thread thread;
};

}  // namespace linktest
