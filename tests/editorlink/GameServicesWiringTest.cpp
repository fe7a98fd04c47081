/*
 * Checks that the game services layer reads Wii remotes through WiimoteClient. A fake server
 * reports remote 0 connected, with one button down, one axis set and its pointer on. The test
 * updates frames until the pointer shows, checks what the services return, and then sees a rumble
 * request reach the server as a command byte.
 */
#include <gtest/gtest.h>

#include "FakeDeviceServer.h"
#include "Quivrance/Game/GameServices.h"

namespace {

void quiet(const std::string&, const std::string&) {}

TEST(GameServicesWiringTest, TheGameReadsTheWiiRemotesThroughTheClient) {
    qv::WiimoteClient::reset();
    qv::WiimoteClient::setReportFunction(&quiet);
    {
        linktest::FakeDeviceServer server;
        // Byte 95 of a record is the one the tests set to make a remote connected. Here it is
        // record 0 only, so remote 1 stays disconnected.
        server.status[95] = 1;
        linktest::putU32(server.status, 0, 0x0001);  // button 7
        linktest::putFloat(server.status, 16, 0.75f);  // axis 1
        // extras[i] feeds the pointer state of remote i.
        server.extras[0] = 1;
        qv::WiimoteClient::useServer("localhost", std::to_string(server.port));

        qv::game::GameServices& services = qv::game::gameServices();
        services.initialiseWii(2);
        // The status reply comes in segments: it may take more than a frame.
        for (int frame = 0; frame < 200 && !services.wiiPointerEnabled(0); ++frame) {
            services.updateWii();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(services.wiiRemoteCount(), 2);
        EXPECT_TRUE(services.wiiRemoteConnected(0));
        EXPECT_FALSE(services.wiiRemoteConnected(1));
        EXPECT_TRUE(services.wiiButtonDown(0, 7));
        EXPECT_FALSE(services.wiiButtonDown(0, 0));
        EXPECT_FLOAT_EQ(services.wiiAxis(0, 1), 0.75f);
        EXPECT_TRUE(services.wiiPointerEnabled(0));
        services.wiiSetRumble(0, true);
        // Waits for at least five recorded bytes. No update runs after the loop, so the rumble
        // byte is the last one sent.
        for (int i = 0; i < 100 && server.commands().size() < 5; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(server.commands().back(), 'm');
    }
    // Runs after the server's scope ends, so its destructor has already joined the thread.
    qv::WiimoteClient::reset();
    qv::WiimoteClient::setReportFunction(nullptr);
    qv::WiimoteClient::useServer(qv::WiimoteClient::defaultHost, qv::WiimoteClient::defaultPort);
}

}  // namespace
