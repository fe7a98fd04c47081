/*
 * Gives the editor-held archive its two halves: registering the OGRE resource locations of a local
 * index file and its includes, and answering each archive question with one text request on the
 * editor link. The constructor reads the index before OGRE's groups are initialised. `request` is
 * the single path for every question; it keeps `unansweredRequests` so that a late reply to a
 * timed-out request is never taken as the answer to a later one. Index reading recurses through
 * includes and shares one `IndexReading` chain and one `ListedLocations` across every index of the
 * read.
 */
#include "Quivrance/Resource/DataManager/DataManagerArchive.h"

#include <OGRE/OgreResourceGroupManager.h>
#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/ResourceGroups.h"
#include "Platform/Files/ConfinedFiles.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Platform/Files/FileKinds.h"
#include "Platform/Files/HeldFolders.h"
#include "OgreChanges/ScriptsReadOnce.h"
#include "Quivrance/Core/EditorLinkManager.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/SceneAttributes.h"
#include "Quivrance/Resource/IndexIncludes.h"
#include "Quivrance/Resource/IndexLocations.h"
#include "Quivrance/Resource/ZipFileOpening.h"

namespace qv::resource {

namespace {

// How long one pump of the editor link may take while a request waits.
constexpr std::uint32_t linkBudgetMs = 30;

// The part before the last slash of either kind: "data/levels/index.xml" gives "data/levels", and
// a bare "index.xml" gives ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// An element with no text reads as an empty string, which callers skip.
std::string textOf(TiXmlElement* element) {
    const char* text = element->GetText();
    return text ? std::string(text) : std::string();
}

// Where what the index names lies below the game's folder; one outside it
// is said.
std::optional<std::string> inGameFolder(const std::filesystem::path& gameFolder, const std::string& folder,
                                        const std::string& named, const std::string& indexPath,
                                        const std::string& what) {
    // An empty optional means the name leads outside the game's folder; that refusal is reported
    // against the index file, and the caller skips the entry.
    std::optional<std::string> inside = indexNameInGameFolder(gameFolder, folder, named);
    if (!inside) core::reportDataError(indexPath, outsideGameFolderText(what, named, gameFolder) + "; it is not read");
    return inside;
}

}  // namespace

// The channel's queues and the time-out are taken before the index is read, so they are set before
// any request can be sent.
DataManagerArchive::DataManagerArchive(const std::string& indexPath) {
    core::MessageManager* link = core::Manager<core::MessageManager>::getInstance();
    outgoing = link->outgoingChannel(channelName);
    incoming = link->incomingChannel(channelName);
    replyTimeoutSeconds = core::configNumber("dataManagerReplyTimeout");
    // The groups are initialised index by index: a script file that locations
    // of two index files reach is parsed once all the same.
    qv::ogre::ScriptsReadOnce readOnce;
    readResourceLocations(indexPath);
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
}

// Both `reading` and `listed` live here and are shared by every recursive read, so a self-include
// and a repeated location are caught across the whole include tree. The file name of the resolved
// path is used as the name below the game's folder: a resolved "game/data/index.xml" passes
// "index.xml".
void DataManagerArchive::readResourceLocations(const std::string& indexPath) {
    IndexReading reading;
    ListedLocations listed;
    const std::filesystem::path gameFolder = gameFolderOf(indexPath);
    // Held while its locations are made: each opens its files from it.
    const std::string onDisk = qv::ogre::resolveCaseBlindPath(indexPath);
    const std::shared_ptr<const qv::platform::HeldFolder> held = qv::platform::holdFolder(indexFolderOf(onDisk));
    const qv::platform::ConfinedFolder game(gameFolder.string());
    readResourceLocations(indexPath, onDisk.substr(onDisk.find_last_of("/\\") + 1), game, reading, listed);
}

void DataManagerArchive::readResourceLocations(const std::string& indexPath, const std::string& inGame,
                                               const qv::platform::ConfinedFolder& game, IndexReading& reading,
                                               ListedLocations& listed) {
    using Outcome = qv::platform::ConfinedFile::Outcome;
    // Includes are opened through this same confined folder, so `gameFolder` is identical for
    // every index of the read.
    const std::filesystem::path gameFolder = game.placement().realFolder();
    // Compared in canonical form, so "a/../index.xml" is seen to be "index.xml".
    std::error_code error;
    std::string canonical = std::filesystem::weakly_canonical(indexPath, error).string();
    // When canonical form cannot be computed, the path as given is compared instead.
    if (error) canonical = indexPath;
    enterIndexFile(reading, canonical, indexPath);

    // Opened once, where its path below the game's folder leads then.
    const qv::platform::ConfinedFile file = game.open(inGame);
    // An outcome other than Outside or NotAFile is reported as the text for a missing file.
    if (file.outcome != Outcome::Opened) {
        const std::string why = file.outcome == Outcome::Outside ? "it lies outside the game's folder " + gameFolder.string()
                                : file.outcome == Outcome::NotAFile
                                    ? qv::platform::notAFileText(file.info.st_mode, "indexes")
                                    : std::string(std::strerror(ENOENT));
        throw std::runtime_error((core::MessageBuilder() << "cannot open index" << indexPath << ":" << why).str());
    }
    std::string text;
    try {
        // A refusal from the reader becomes a `std::runtime_error` that carries the refusal's
        // reason.
        text = qv::platform::readOpenedFile(file, qv::platform::DataKind::Index, indexPath);
    } catch (const qv::platform::DataFileRefused& refused) {
        throw std::runtime_error((core::MessageBuilder() << "cannot read index" << indexPath << ":" << refused.reason())
                                     .str());
    }
    const std::string folder = folderOf(indexPath);

    TiXmlDocument document;
    core::parseXml(document, text, indexPath);
    TiXmlElement* resources = document.FirstChildElement("resources");
    // An index without a `<resources>` root registers nothing and is not an error; its entry still
    // leaves the chain.
    if (!resources) {
        reading.chain.pop_back();
        return;
    }
    TiXmlElement* ogre = resources->FirstChildElement("ogre");
    // A comment or text before the first location means no location is read.
    if (ogre && ogre->FirstChild() && ogre->FirstChild()->ToElement()) {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        // Every sibling element counts as a location whatever its name, and that name is its OGRE
        // archive kind, for example "Zip".
        for (TiXmlElement* location = ogre->FirstChild()->ToElement(); location;
             location = location->NextSiblingElement()) {
            const std::string path = textOf(location);
            if (path.empty()) continue;
            const std::optional<std::string> inGame = inGameFolder(gameFolder, folder, path, indexPath, "location");
            if (!inGame) continue;
            const char* type = location->Attribute("type");
            const bool recursive = type && std::string(type) == "recursive";
            const std::string kind = location->ValueStr();
            // A zip is opened where its name leads below the game's folder (ZipFileOpening.h).
            if (kind == "Zip")
                placeZip(folder + "/" + path,
                         ZipPlace{std::make_shared<const qv::platform::ConfinedFolder>(gameFolder.string()),
                                  "the game's folder " + gameFolder.string(), *inGame});
            // Zip and Arc locations are files and every other kind is a folder. When no path on
            // disk is found, the repeat check is skipped and the location is still registered.
            const std::filesystem::path onDisk = kind == "Zip" || kind == "Arc" ? locationFileOnDisk(folder, path)
                                                                               : locationFolderOnDisk(folder, path);
            if (!onDisk.empty()) {
                const ListedLocations::Listing listing =
                    listed.list(kind, onDisk, recursive, indexPath, location->Row(), path);
                if (!listing.said.empty()) core::reportDataError(indexPath, listing.said);
                // A location already listed by this or an earlier index is registered only once.
                if (listing.repeated) continue;
            }
            qv::ogre::ensureIndexGroup(indexPath);
            // The group is the index path as given, made before its first location is added.
            groups.addResourceLocation(folder + "/" + path, location->ValueStr(), indexPath, recursive);
        }
        // This index's groups are initialised before its includes are read, so the scripts of its
        // locations are parsed first.
        groups.initialiseAllResourceGroups();
    }
    // Includes are read in document order, after the locations. Each path is relative to this
    // index's folder, and errors in an include are reported against this index.
    for (TiXmlElement* include = resources->FirstChildElement("include"); include;
         include = include->NextSiblingElement("include")) {
        const std::string included = textOf(include);
        if (included.empty()) continue;
        const std::optional<std::string> inside = inGameFolder(gameFolder, folder, included, indexPath, "include");
        if (!inside) continue;
        readIncluded(
            reading, [&] { readResourceLocations(folder + "/" + included, *inside, game, reading, listed); },
            [&](const std::string& message) { core::reportDataError(indexPath, message); });
    }
    // Leaving the chain on a normal return lets a sibling include name the same index again
    // without being taken for a self-include.
    reading.chain.pop_back();
}

// The wait is split into pumps of at most `linkBudgetMs`. For example, after one time-out
// `unansweredRequests` is 1, so the next request drops the first reply that arrives and returns
// the second.
std::string DataManagerArchive::request(const std::string& text) {
    outgoing->push(text);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Replies to requests that timed out come first; they are not ours.
        while (unansweredRequests > 0 && !incoming->empty()) {
            incoming->pop();
            --unansweredRequests;
        }
        if (!incoming->empty()) return incoming->pop();

        const std::uint32_t took = core::MessageManager::safeUpdate(linkBudgetMs);
        // A reply that came during the pump is handled by the top of the loop, so stale replies
        // are dropped first.
        if (!incoming->empty()) continue;
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
        // A time-out of 0 or below never ends the wait.
        if (replyTimeoutSeconds > 0 && waited.count() >= replyTimeoutSeconds) {
            ++unansweredRequests;
            throw std::runtime_error(
                (core::MessageBuilder() << "no reply from the editor to" << text.substr(0, text.find('\t'))).str());
        }
        // Without an editor the update returns at once: do not spin.
        if (took == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::list<std::string> DataManagerArchive::identifiersForType(TypeId) { return {}; }

std::uint32_t DataManagerArchive::nbIdentifiers() {
    // The editor's text, read as a count (what is not one reads 0).
    const long long count = qv::loader::parseLeadingInteger(request("@nbIdentifiers").c_str());
    // The count is kept in the range of `std::uint32_t`: "-5" gives 0 and "5000000000" gives
    // 4294967295.
    return static_cast<std::uint32_t>(std::clamp<long long>(count, 0, std::numeric_limits<std::uint32_t>::max()));
}

TypeId DataManagerArchive::typeOf(std::string identifier) {
    return Resource::typeIdOf(request("@typeOf\t" + identifier));
}

// Only an exact "true" counts; "True" or "true " gives false.
bool DataManagerArchive::contains(std::string identifier) { return request("@contains\t" + identifier) == "true"; }

core::Handle<core::Stream> DataManagerArchive::fopen(std::string identifier) {
    // The reply text is handed to a new `DataManagerStream`, and the returned handle holds it.
    return core::Handle<core::Stream>(new core::DataManagerStream(request("@fopen\t" + identifier)));
}

}  // namespace qv::resource
