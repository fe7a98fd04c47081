/*
 * Static operations forward to the one archive held by the manager singleton, each reaching it
 * through requireArchive, so with no archive installed every query throws std::runtime_error.
 * install replaces the whole singleton: destroyInstance closes the old archive through release,
 * then a fresh instance stores the new pointer. Archives are closed here but never deleted.
 * readXmlDescription pairs opening with a format check for description loaders, and one Lua
 * function lists the identifiers of a type.
 */
#include "Quivrance/Resource/ArchiveManager.h"

#include <stdexcept>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/MessageBuilder.h"

namespace qv::resource {

namespace {
int luaIdentifiersForType(lua_State* L) {
    std::string typeName = qv::core::luaToString(L, 1);
    std::list<std::string> identifiers = ArchiveManager::identifiersForType(typeName);
    // Clearing the stack leaves the new table alone on it, so index -2 names the table after each
    // string is pushed.
    lua_settop(L, 0);
    lua_createtable(L, int(identifiers.size()), 0);
    int index = 0;
    for (const std::string& identifier : identifiers) {
        lua_pushlstring(L, identifier.data(), identifier.size());
        // Pre-increment gives Lua's 1-based array indices: identifiers a and b become t[1] = a and
        // t[2] = b.
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}
}  // namespace

// Closing happens before the pointer is forgotten, and the result is always true, so
// destroyInstance always deletes the instance.
bool ArchiveManager::release() {
    if (archive) archive->close();
    archive = nullptr;
    return true;
}

Archive& ArchiveManager::requireArchive() {
    Archive* installed = getInstance()->archive;
    if (!installed) throw std::runtime_error("no archive installed");
    return *installed;
}

Archive* ArchiveManager::current() { return getInstance()->archive; }

std::uint32_t ArchiveManager::formatOf(TypeId type) { return requireArchive().formatOf(type); }

TypeId ArchiveManager::typeOf(const std::string& identifier) { return requireArchive().typeOf(identifier); }

bool ArchiveManager::contains(const std::string& identifier) { return requireArchive().contains(identifier); }

qv::core::Handle<qv::core::Stream> ArchiveManager::fopen(const std::string& identifier) {
    return requireArchive().fopen(identifier);
}

std::list<std::string> ArchiveManager::identifiersForType(const std::string& typeName) {
    // Checked before the registration test, so with no archive even an unknown type name throws
    // instead of yielding an empty list.
    Archive& archive = requireArchive();
    // A name no type was registered under has no identifiers.
    if (!Resource::isRegistered(typeName)) return std::list<std::string>();
    return archive.identifiersForType(Resource::typeIdOf(typeName));
}

void ArchiveManager::destroyInstance() {
    ArchiveManager* instance = peekInstance();
    // The manager's destructor takes it out of the statistics registry.
    if (instance && instance->release()) delete instance;
}

// Order matters: release closes whatever archive the manager holds, so storing the new pointer
// first would close the new archive.
void ArchiveManager::install(Archive* archive) {
    destroyInstance();
    getInstance()->archive = archive;
}

void ArchiveManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<ArchiveManager>(), "ArchiveManager");
    registrar.method<&luaIdentifiersForType>("identifiersForType");
    registrar.publish();
}

// The format is checked against the caller's type, not the identifier's own type, and a wrong
// format is reported before a failed open.
std::string readXmlDescription(const std::string& identifier, TypeId type) {
    qv::core::Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    if (ArchiveManager::formatOf(type) != FORMAT_XML) {
        throw std::runtime_error(
            (qv::core::MessageBuilder() << "description of" << identifier << "is not in XML form").str());
    }
    if (!stream) throw std::runtime_error((qv::core::MessageBuilder() << "cannot fopen" << identifier).str());
    return stream->readAll();
}

}  // namespace qv::resource
