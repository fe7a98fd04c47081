#pragma once
#include <OGRE/OgreArchive.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Files/ConfinedFiles.h"
#include "Platform/Files/HeldFolders.h"
#include "Quivrance/Resource/Archive.h"
#include "Quivrance/Resource/IndexIncludes.h"
#include "Quivrance/Resource/IndexLocations.h"
#include "Quivrance/Resource/PackageGroupNames.h"

class TiXmlDocument;
class TiXmlElement;

namespace qv::resource {

class QvLoadingListener;

// One identifier of the index: where its description lies.
struct FatEntry {
    // The OGRE archive of the index file that declared the entry; null when
    // `path` holds the description's bytes themselves.
    Ogre::Archive* archive = nullptr;
    std::string path;
    TypeId type = 0;
};

// The default archive: a tree of XML index files naming OGRE resource
// locations, further index files and one entry per identifier. Unpacked,
// descriptions are opened by the entry's path; packed, by the name
// "<identifier>.<type name>" through OGRE's resource groups. Index files may
// be scrambled with the one-byte key. A folder location is registered as
// the disk spells it, found whatever its letter case and slashes, rather
// than as the index writes it; one that is not there is said once
// (IndexLocations.h). A location listed again, by any index file and in any
// spelling, is read once and its first repeat said (ListedLocations); a
// script file that two locations reach is parsed once
// (OgreChanges/ScriptsReadOnce.h). A list of locations or entries that the reading rule
// passes over whole (it begins with a comment) is said once too. A zip
// location or an include that cannot be read, or includes that cannot end,
// are an IndexContentError (IndexIncludes.h). A language file of the texts
// that cannot be opened or does not run as Lua is a data error of the index
// at its line; the game runs on without those texts. A package named as a
// resource group that holds the game's other files is refused at its line
// (PackageGroupNames.h).
class FileSystemWithXMLFATArchive : public Archive {
public:
    // Reads the index and everything it includes, installs the loading
    // listener and initialises OGRE's resource groups. An index that includes
    // itself, directly or through others, is refused with IndexContentError.
    explicit FileSystemWithXMLFATArchive(const std::string& indexPath);

    std::list<std::string> identifiersForType(TypeId type) override;
    std::uint32_t nbIdentifiers() override;
    // Unknown identifiers are refused with std::runtime_error.
    TypeId typeOf(std::string identifier) override;
    bool contains(std::string identifier) override;
    // Packed or not as `packedQuivrenceResources` was at the first fopen of
    // the process, by any archive: the mode holds for the rest of the run.
    qv::core::Handle<qv::core::Stream> fopen(std::string identifier) override;
    // The next fopen reads the configuration again (tests that build archives
    // under other configurations in one process).
    static void forgetPackedModeOfOpen();
    std::uint32_t formatOf(TypeId) override { return FORMAT_XML; }

    // The registered type name of the identifier, empty when it is unknown.
    std::string typeNameOf(const std::string& identifier);
    // The file the identifier's entry names (the folder or zip of its index
    // file, then its path; packed, the name fopen reads from the zips),
    // empty when it is unknown or held in memory.
    std::string descriptionFileOf(const std::string& identifier) const;

    // Why an identifier cannot be had, for the errors of fopen and typeOf:
    // which index lacks it, and an identifier that differs from it only in
    // case, when there is one. With the type looked for, the entry missing
    // is named by its index element (<declaration>), an entry of that
    // identifier and another type is said, and the case hint, after it, is
    // taken only among entries of the type. A package entry passed over at
    // start-up (refusePackagesNamedAsGameGroups) is said with the reason it
    // was passed over, which the index still spells.
    std::string missingIdentifierText(const std::string& identifier,
                                      std::optional<TypeId> typeLookedFor = std::nullopt) const;

    // The recorder of opened files (null unless `recordFilesOpened` was set
    // when the first archive was built).
    static QvLoadingListener* recorder();

    // Index elements in `quivrance` and the type names they declare.
    static const std::vector<std::pair<std::string, std::string>>& elementTypes();

protected:
    // Subclasses add entries of their own (an entry without archive holds its
    // description in memory).
    void setEntry(const std::string& identifier, const FatEntry& entry);
    // The entry of an identifier, null when the index has none.
    const FatEntry* entryOf(const std::string& identifier) const {
        auto found = entries.find(identifier);
        return found == entries.end() ? nullptr : &found->second;
    }

private:
    // inGame: an included index's path below the game's folder, as its
    // include was placed there (empty for the game's own index).
    void readFAT(const std::string& indexPath, const std::string& inGame, IndexReading& reading);
    void readLocations(TiXmlElement* ogre, const std::string& folder, const std::string& indexPath);
    void readEntries(TiXmlElement* quivrance, Ogre::Archive* indexArchive, const std::string& folder,
                     const std::string& indexPath);
    // Where a file an index in folder names lies below the game's folder
    // (IndexLocations.h); one outside it is reported.
    std::optional<std::string> inGameFolder(const std::string& folder, const std::string& named,
                                            const std::string& indexPath, const std::string& what) const;
    // A zip an index names (a location, an include kept in a zip), opened
    // below the game's folder where inGame leads (ZipFileOpening.h).
    void placeGameZip(const std::string& archiveName, const std::string& inGame) const;
    // The entry's description opened from the game's folder, when its folder
    // archive could not open it: null when it is not there either.
    Ogre::DataStreamPtr openFromGameFolder(const FatEntry& entry) const;
    // A package named as a group that holds the game's other files
    // (PackageGroupNames.h) is a data error of its index at its line, and
    // its entry is passed over.
    void refusePackagesNamedAsGameGroups();
    static void reportDamagedIndex(const TiXmlDocument& document, const std::string& indexPath, bool scrambled);
    static void abortIfExitRequested();

    // The index the archive was made from, and its folder, held open: every
    // folder of the game is opened from it (Platform/Files/HeldFolders.h).
    std::string indexFile;
    std::filesystem::path gameFolder;
    // Its files, opened where their names lead.
    std::shared_ptr<const qv::platform::ConfinedFolder> gameFiles;
    std::shared_ptr<const qv::platform::HeldFolder> heldGameFolder;
    std::unordered_map<std::string, FatEntry> entries;
    ListedLocations listedLocations;
    // The groups of the index tree's locations, and where its packages are
    // named, checked once the tree is read.
    PackageGroupNames packageGroupNames;
    struct PackagePlace {
        std::string identifier;
        std::string index;
        int line = 0;
    };
    std::vector<PackagePlace> packagePlaces;
    // The package entries passed over, with what was said of them then.
    std::unordered_map<std::string, std::string> passedOverPackages;
};

}  // namespace qv::resource
