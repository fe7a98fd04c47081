#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/ResourceTypeIds.h"

namespace qv::resource {

// One resource type: its number and the operations of the manager that owns
// it. Any operation may be null.
struct ResourceType {
    TypeId id = 0;
    void (*link)(std::string identifier) = nullptr;
    void (*onLink)(std::string identifier) = nullptr;
    void (*onUnlink)(std::string identifier) = nullptr;
    void (*unlink)(std::string identifier) = nullptr;
    void (*unlinkAll)() = nullptr;
    std::vector<std::string> (*linkedIdentifiers)() = nullptr;
    qv::core::Handle<qv::core::AbstractReferenceCounted> (*get)(std::string identifier) = nullptr;
};

// The hub through which one part of the engine links, unlinks or fetches a
// resource knowing only its identifier: the current archive maps the
// identifier to a type number, the registry maps the number to the
// operations of the type's manager.
class Resource {
public:
    // Stores the type; registering a known name and number pair again
    // replaces its operations. A name known under another number, or a
    // number known under another name, is refused with std::runtime_error.
    static void registerType(const ResourceType& type, const std::string& name);

    // Unknown names and numbers are refused with std::runtime_error.
    static TypeId typeIdOf(const std::string& name);
    static std::string typeNameOf(TypeId id);
    static bool isRegistered(const std::string& name);
    // The operations registered under name; null when none is.
    static const ResourceType* findType(const std::string& name);

    // Forward to the operation of the identifier's type (nothing when the
    // type has none).
    static void link(const std::string& identifier);
    static void onLink(const std::string& identifier);
    static void onUnlink(const std::string& identifier);
    static void unlink(const std::string& identifier);
    // An empty handle for a type without a get operation.
    static qv::core::Handle<qv::core::AbstractReferenceCounted> get(const std::string& identifier);
    // Every type's unlinkAll; stops at the first that throws.
    static void unlinkAll();
    // Every type's linked identifiers, stably sorted in byte order.
    static std::vector<std::string> linkedResources();

    // The class table `Resource` with `linkedResources`.
    static void registerLuaClass();

private:
    static const ResourceType& typeOfIdentifier(const std::string& identifier);
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Resource, "class qv::resource::Resource")
