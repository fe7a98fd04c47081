#pragma once
#include <OGRE/OgreTimer.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Quivrance/Core/EditorLinkMessageQueue.h"
#include "Quivrance/Core/EditorLinkSocket.h"
#include "Quivrance/Core/Manager.h"

namespace qv::core {

// The link to the external editor: two TCP servers (game to editor on port
// P = `IDEConnectionPort`, default 27017; editor to game on P + 1) and named
// channels, each a pair of queues. Subsystems push onto a channel's outgoing
// queue and pop its incoming one; update moves the texts between the queues
// and the sockets. The game loop pumps the link once per frame, and the
// editor's remote archive while it waits for a reply.
class MessageManager : public Manager<MessageManager> {
public:
    // Reads the port and opens both servers; a socket failure is written to
    // the error stream and retried at every update.
    MessageManager();
    ~MessageManager() override;

    // Closes both servers (listening and connected).
    bool release() override;

    // The channel's queue (created on first use; lives as long as the manager).
    MessageQueue* incomingChannel(const std::string& name);
    MessageQueue* outgoingChannel(const std::string& name);

    // Exchanges queued texts with the editor for about budgetMs (checked
    // after each round); returns the milliseconds it took.
    std::uint32_t update(std::uint32_t budgetMs);
    // update on the instance; a socket failure is written to the error
    // stream and gives 0.
    static std::uint32_t safeUpdate(std::uint32_t budgetMs);
    // The game loop's pump: update with a short budget. A failure is written
    // to the error stream once, not at every frame while it lasts (a port
    // that stays taken is retried at every pump).
    void framePump();

    // Creates the instance (the core configuration's start-up hook).
    static void openEditorLink();

    // "[SOCKET ERROR] <operation> : <text>" on the error stream.
    static void printSocketError(const SocketException& error);

    // The servers' ports (tests).
    const std::string& gameToEditorPort() const { return gameToEditorPortText; }

private:
    void sendRound(bool& progress);
    void receiveOne(bool& progress);
    // Once the link listens where other hosts can reach it, says so once.
    void sayWhereItListens();

    std::map<std::string, MessageQueue> incomingChannels;
    std::map<std::string, MessageQueue> outgoingChannels;
    std::unique_ptr<ServerSocket> gameToEditor;
    std::unique_ptr<ServerSocket> editorToGame;
    Ogre::Timer timer;
    std::string gameToEditorPortText;
    std::string lastPumpFailure;
    bool saidWhereItListens = false;
};

}  // namespace qv::core
