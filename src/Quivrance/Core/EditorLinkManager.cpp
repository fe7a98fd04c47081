#include "Quivrance/Core/EditorLinkManager.h"

#include <iostream>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/ConfigValues.h"

namespace qv::core {

namespace {

// The channel name of a message from the editor: the text between a
// leading "[" and the first "]", at least one character; the payload is
// everything after that "]".
bool splitChannel(const std::string& message, std::string& channel, std::string& payload) {
    if (message.empty() || message[0] != '[') return false;
    const std::size_t close = message.find(']', 1);
    if (close == std::string::npos || close == 1) return false;
    channel = message.substr(1, close - 1);
    payload = message.substr(close + 1);
    return true;
}

}  // namespace

MessageManager::MessageManager() {
    // The link listens on this port and the next.
    const int port = configWholeNumber("IDEConnectionPort");
    // The editor runs on the developer's machine: listen there unless the
    // configuration opens the link to other hosts (a text that does not say
    // plainly where is refused here).
    const std::string address = configText("IDEConnectionAddress");
    gameToEditorPortText = std::to_string(port);
    editorToGame = std::make_unique<ServerSocket>(std::to_string(port + 1), address);
    gameToEditor = std::make_unique<ServerSocket>(gameToEditorPortText, address);
    try {
        initSocketLayer();
        gameToEditor->accept();
        editorToGame->accept();
        sayWhereItListens();
    } catch (const SocketException& error) {
        printSocketError(error);
        // The socket's words alone do not say which link or port, nor what
        // moves it.
        std::cerr << "[SOCKET ERROR] the editor link cannot listen on ports " << port << " and " << port + 1
                  << " of " << gameToEditor->listenAddress()
                  << " (config.IDEConnectionPort chooses them); the game runs, and the link is tried again "
                  << (editorLinkAddressForm(address) == EditorLinkAddressForm::HostName
                          ? "every " + std::to_string(ServerSocket::hostNameRetryDelay.count()) +
                                " seconds (the host name is looked up again then)"
                          : std::string("each frame"))
                  << std::endl;
        lastPumpFailure = error.operation + error.errorText;
    }
}

MessageManager::~MessageManager() = default;

bool MessageManager::release() {
    if (gameToEditor) gameToEditor->closeAll();
    if (editorToGame) editorToGame->closeAll();
    gameToEditor.reset();
    editorToGame.reset();
    return true;
}

void MessageManager::sayWhereItListens() {
    if (saidWhereItListens || gameToEditor->boundAddress().empty()) return;
    saidWhereItListens = true;
    if (!gameToEditor->reachableFromOtherHosts()) return;
    const std::string& bound = gameToEditor->boundAddress();
    const int port = std::stoi(gameToEditorPortText);
    reportOnce("[Warning] the editor link listens on " + bound +
               (bound == "0.0.0.0" ? " (every address of this machine)" : "") + ", ports " + std::to_string(port) +
               " and " + std::to_string(port + 1) + ": any host that reaches them can send the game scripts to run");
}

void MessageManager::printSocketError(const SocketException& error) {
    std::cerr << "[SOCKET ERROR] " << error.operation << " : " << error.errorText << std::endl;
}

void MessageManager::openEditorLink() { Manager<MessageManager>::getInstance(); }

MessageQueue* MessageManager::incomingChannel(const std::string& name) {
    MessageQueue& queue = incomingChannels[name];
    queue.setLabel("the incoming channel " + name);
    return &queue;
}

MessageQueue* MessageManager::outgoingChannel(const std::string& name) {
    MessageQueue& queue = outgoingChannels[name];
    queue.setLabel("the outgoing channel " + name);
    return &queue;
}

void MessageManager::sendRound(bool& progress) {
    // A message the system took in part goes out before any other.
    if (!gameToEditor->flush()) return;
    for (auto& [name, queue] : outgoingChannels) {
        if (queue.empty()) continue;
        progress = true;
        if (!gameToEditor->send("[" + name + "]" + queue.front() + "\n")) return;
        queue.pop();
    }
}

void MessageManager::receiveOne(bool& progress) {
    const std::string message = editorToGame->receive();
    if (message.empty()) return;
    progress = true;
    std::string channel;
    std::string payload;
    // Reported once per distinct line: a peer may send any number of them.
    if (!splitChannel(message, channel, payload)) {
        reportOnce("[Warning] Network message without channel");
        return;
    }
    auto found = incomingChannels.find(channel);
    if (found == incomingChannels.end()) {
        reportOnce("[Warning] unused channel created: " + channel.substr(0, 256));
        return;
    }
    found->second.push(payload);
}

std::uint32_t MessageManager::update(std::uint32_t budgetMs) {
    timer.reset();
    if (!gameToEditor || !editorToGame) return 0;  // released
    bool gameToEditorOpen = gameToEditor->accept();
    bool editorToGameOpen = editorToGame->accept();
    sayWhereItListens();
    bool progress = false;
    do {
        progress = false;
        gameToEditorOpen = gameToEditorOpen && gameToEditor->isConnected();
        if (gameToEditorOpen) sendRound(progress);
        editorToGameOpen = editorToGameOpen && editorToGame->isConnected();
        if (editorToGameOpen) receiveOne(progress);
        editorToGameOpen = editorToGameOpen && editorToGame->isConnected();
        if (!editorToGameOpen && gameToEditorOpen) {
            // The editor holds both connections or none.
            gameToEditor->closeConnection();
            gameToEditorOpen = false;
        }
    } while (progress && timer.getMilliseconds() <= budgetMs);
    return static_cast<std::uint32_t>(timer.getMilliseconds());
}

std::uint32_t MessageManager::safeUpdate(std::uint32_t budgetMs) {
    try {
        return Manager<MessageManager>::getInstance()->update(budgetMs);
    } catch (const SocketException& error) {
        printSocketError(error);
        return 0;
    }
}

void MessageManager::framePump() {
    // One millisecond lets a burst of queued messages go in one frame
    // without holding the frame up.
    constexpr std::uint32_t frameBudgetMs = 1;
    try {
        update(frameBudgetMs);
        lastPumpFailure.clear();
    } catch (const SocketException& error) {
        const std::string failure = error.operation + error.errorText;
        if (failure != lastPumpFailure) printSocketError(error);
        lastPumpFailure = failure;
    }
}

}  // namespace qv::core
