/*
 * Keeps a process-wide registry that maps resource type names to numbers, and numbers to each
 * type's operations. It forwards each per-identifier call to the operations of the type that
 * ArchiveManager files that identifier under. registerType must run for a type before any lookup
 * of it; unknown names or numbers make typeIdOf, typeNameOf and typeOfIdentifier throw
 * std::runtime_error. registerType writes both tables together, so they stay in step.
 * linkedResources gathers every type's identifiers and is also published to Lua on the Resource
 * class table.
 */
#include "Quivrance/Resource/Resource.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include <OGRE/OgreException.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Resource/ArchiveManager.h"

namespace qv::resource {

namespace {
// Keeps the name beside the operations so a type number can be turned back into its name for error
// messages.
struct TypeRecord {
    std::string name;
    ResourceType operations;
};

// Process lifetime: types are registered at start-up and never removed.
std::unordered_map<std::string, TypeId>& idsByName() {
    // A function-local static is constructed on its first call, so a registration made during
    // another file's static initialisation still finds the table ready.
    static std::unordered_map<std::string, TypeId> table;
    return table;
}

std::unordered_map<TypeId, TypeRecord>& recordsById() {
    static std::unordered_map<TypeId, TypeRecord> table;
    return table;
}

const TypeRecord& recordOf(TypeId id) {
    auto found = recordsById().find(id);
    if (found == recordsById().end()) {
        throw std::runtime_error((qv::core::MessageBuilder() << int(id) << "is not a registered resource type").str());
    }
    return found->second;
}

// Lua entry: discards any arguments and returns one 1-based array. For example, identifiers
// {"a","b"} give t[1]="a" and t[2]="b".
int luaLinkedResources(lua_State* L) {
    std::vector<std::string> identifiers = Resource::linkedResources();
    lua_settop(L, 0);
    lua_createtable(L, int(identifiers.size()), 0);
    for (size_t i = 0; i < identifiers.size(); ++i) {
        lua_pushlstring(L, identifiers[i].data(), identifiers[i].size());
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}
}  // namespace

void Resource::registerType(const ResourceType& type, const std::string& name) {
    auto byName = idsByName().find(name);
    // Both directions are checked before anything is written, so a refused call leaves both tables
    // unchanged. With "Visual" already registered as 3, ("Visual", 5) fails here and ("Decor", 3)
    // fails at the next check.
    if (byName != idsByName().end() && byName->second != type.id) {
        throw std::runtime_error((qv::core::MessageBuilder() << name << "name registered with different types").str());
    }
    auto byId = recordsById().find(type.id);
    if (byId != recordsById().end() && byId->second.name != name) {
        throw std::runtime_error(
            (qv::core::MessageBuilder() << int(type.id) << "type registered with different names").str());
    }
    idsByName()[name] = type.id;
    recordsById()[type.id] = TypeRecord{name, type};
}

TypeId Resource::typeIdOf(const std::string& name) {
    auto found = idsByName().find(name);
    if (found == idsByName().end()) {
        throw std::runtime_error((qv::core::MessageBuilder() << name << "is not a registered resource type").str());
    }
    return found->second;
}

std::string Resource::typeNameOf(TypeId id) { return recordOf(id).name; }

bool Resource::isRegistered(const std::string& name) { return idsByName().count(name) != 0; }

const ResourceType* Resource::findType(const std::string& name) {
    auto found = idsByName().find(name);
    if (found == idsByName().end()) return nullptr;
    // at() cannot miss, because registerType always fills both tables together.
    return &recordsById().at(found->second).operations;
}

const ResourceType& Resource::typeOfIdentifier(const std::string& identifier) {
    return recordOf(ArchiveManager::typeOf(identifier)).operations;
}

void Resource::link(const std::string& identifier) {
    const ResourceType& type = typeOfIdentifier(identifier);
    // A type without a link operation ignores the identifier silently.
    if (!type.link) return;
    try {
        type.link(identifier);
    } catch (const Ogre::IOException&) {
        throw;  // an archive that cannot be read ends the game loop as it is
    } catch (const std::exception& e) {
        // A package links many identifiers: say which one failed, and of
        // what type, in the game's own terms.
        throw std::runtime_error(recordOf(type.id).name + " '" + identifier + "': " +
                                 qv::core::exceptionTextForLua(e));
    }
}

void Resource::onLink(const std::string& identifier) {
    if (auto operation = typeOfIdentifier(identifier).onLink) operation(identifier);
}

void Resource::onUnlink(const std::string& identifier) {
    if (auto operation = typeOfIdentifier(identifier).onUnlink) operation(identifier);
}

void Resource::unlink(const std::string& identifier) {
    if (auto operation = typeOfIdentifier(identifier).unlink) operation(identifier);
}

qv::core::Handle<qv::core::AbstractReferenceCounted> Resource::get(const std::string& identifier) {
    if (auto operation = typeOfIdentifier(identifier).get) return operation(identifier);
    // The caller must be ready for an empty handle here as well as one from get.
    return qv::core::Handle<qv::core::AbstractReferenceCounted>();
}

void Resource::unlinkAll() {
    // A copy: an unlinkAll may link or register while it runs.
    std::vector<void (*)()> operations;
    // Iteration follows unordered_map order, so the order in which types are unlinked is
    // unspecified.
    for (const auto& entry : recordsById()) {
        if (entry.second.operations.unlinkAll) operations.push_back(entry.second.operations.unlinkAll);
    }
    for (auto operation : operations) operation();
}

std::vector<std::string> Resource::linkedResources() {
    std::vector<std::string> identifiers;
    for (const auto& entry : recordsById()) {
        if (!entry.second.operations.linkedIdentifiers) continue;
        std::vector<std::string> linked = entry.second.operations.linkedIdentifiers();
        identifiers.insert(identifiers.end(), linked.begin(), linked.end());
    }
    // Strings compare byte by byte. An identifier that appears under two types is kept twice.
    std::stable_sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

void Resource::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<Resource>(), "Resource");
    registrar.method<&luaLinkedResources>("linkedResources");
    registrar.publish();
}

}  // namespace qv::resource
