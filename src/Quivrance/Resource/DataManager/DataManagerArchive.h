#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/ConfinedFiles.h"
#include "Quivrance/Resource/Archive.h"
#include "Quivrance/Resource/IndexIncludes.h"
#include "Quivrance/Resource/IndexLocations.h"

namespace qv::core {
class MessageQueue;
}

namespace qv::resource {

// The archive whose descriptions the external editor holds: every question
// about an identifier is a text request on the editor link's channel
// "DATAMANAGERARCHIVE", and the caller waits for the editor's reply. Only
// OGRE's resource locations come from a local index file.
class DataManagerArchive : public Archive {
public:
    static constexpr const char* channelName = "DATAMANAGERARCHIVE";
    // Takes the channel's queues, registers the index's resource locations
    // and initialises OGRE's resource groups.
    explicit DataManagerArchive(const std::string& indexPath);

    // Always empty; the editor is not asked.
    std::list<std::string> identifiersForType(TypeId type) override;
    std::uint32_t nbIdentifiers() override;
    // The reply must be a registered type name (std::runtime_error otherwise).
    TypeId typeOf(std::string identifier) override;
    bool contains(std::string identifier) override;
    qv::core::Handle<qv::core::Stream> fopen(std::string identifier) override;
    std::uint32_t formatOf(TypeId) override { return FORMAT_XML; }

    // Registers the OGRE locations of the index file and of the index files
    // it includes (group: the index path as given). An unreadable index, or
    // one that includes itself, is refused with std::runtime_error. A
    // location or include outside the index's folder is a data error and is
    // not read, as in the game's own index (IndexLocations.h): what the
    // editor then asks for by name stays in the game's files. A location
    // listed again is registered once, its first repeat said
    // (ListedLocations).
    static void readResourceLocations(const std::string& indexPath);

private:
    // inGame: the index's path below the game's folder, which it is opened
    // from.
    static void readResourceLocations(const std::string& indexPath, const std::string& inGame,
                                      const qv::platform::ConfinedFolder& game, IndexReading& reading,
                                      ListedLocations& listed);
    // Sends request and waits for the oldest reply; no reply within the
    // time-out is refused with std::runtime_error.
    std::string request(const std::string& text);

    qv::core::MessageQueue* outgoing;
    qv::core::MessageQueue* incoming;
    // Requests that timed out: their replies, when they come, are dropped so
    // later requests still take their own.
    unsigned unansweredRequests = 0;
    // How long a request waits for its reply: `dataManagerReplyTimeout`
    // (seconds, 0 = without limit).
    double replyTimeoutSeconds = 0;
};

}  // namespace qv::resource
