/*
 * Gives the entity layer its access to the current resource archive and the main Lua state:
 * reading a description, the format of a resource type, and the wording of errors about missing
 * descriptions. The error helpers ask the current archive only when it is a
 * FileSystemWithXMLFATArchive and otherwise fall back to generic text.
 */
#include "Quivrance/Entity/EntityArchive.h"

#include <exception>

#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/Resource.h"

namespace qv {
namespace entity {

namespace {

// The index archive (the plain or the binarized one) words what it lacks in
// the index's terms; other archives have no index to name.
const resource::FileSystemWithXMLFATArchive* currentIndexArchive()
{
    return dynamic_cast<const resource::FileSystemWithXMLFATArchive*>(resource::ArchiveManager::current());
}

} // namespace

std::string readDescription(const std::string& identifier)
{
    return resource::ArchiveManager::fopen(identifier)->readAll();
}

int descriptionFormat(unsigned short type) { return static_cast<int>(resource::ArchiveManager::formatOf(type)); }

bool archiveLacks(const std::string& identifier, unsigned short type)
{
    try {
        // A query that throws counts as "cannot say", so a failing archive never produces a false
        // claim in an error message.
        return !resource::ArchiveManager::contains(identifier) || resource::ArchiveManager::typeOf(identifier) != type;
    } catch (const std::exception&) {
        return false;
    }
}

std::string missingDescriptionText(const std::string& identifier, unsigned short type)
{
    if (const resource::FileSystemWithXMLFATArchive* archive = currentIndexArchive())
        return archive->missingIdentifierText(identifier, type);
    // Generic wording when the archive has no index, e.g. "the archive has no Declaration
    // 'Score'", using the registered type name.
    return "the archive has no " + resource::Resource::typeNameOf(type) + " '" + identifier + "'";
}

std::string describedInText(const std::string& identifier)
{
    const resource::FileSystemWithXMLFATArchive* archive = currentIndexArchive();
    const std::string file = archive ? archive->descriptionFileOf(identifier) : std::string();
    // No archive, or no file known, gives "" so callers can append the result unconditionally;
    // "data/a.xml" becomes " (data/a.xml)".
    return file.empty() ? file : " (" + file + ")";
}

lua_State* mainLuaState() { return core::LuaManager::getInstance()->getMainState(); }

} // namespace entity
} // namespace qv
