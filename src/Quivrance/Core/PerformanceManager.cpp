/*
 * Gathers performance figures for the `PerformanceManager` script class and binds the statistics
 * registry and its entries as Lua value classes. The OGRE listers walk the loaded resources into
 * plain figure structs and pass them to the listing functions. A registry value carries a pointer
 * to the Statistics singleton. An entry value carries a tagged copy of its path of names, resolved
 * against the current tree on each method call. Each Lua function is done with its arguments
 * before lua_settop(L, 0) clears the stack and its result, if any, is pushed.
 */
#include "Quivrance/Core/PerformanceManager.h"

#include <list>
#include <new>

#include <OGRE/OgreMesh.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreSubMesh.h>
#include <OGRE/OgreTextureManager.h>

#include "Quivrance/Core/LuaArgumentErrors.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaUserdata.h"
#include "Quivrance/Core/Statistics.h"

namespace qv::core {

// The type names the two value classes are registered and checked under; the entry name is also
// the kind hashed into each entry value's tag.
const char* const PerformanceManager::statisticsTypeName = "class qv::core::Statistics";
const char* const PerformanceManager::entryTypeName = "class qv::core::Statistics::Entry";

std::string PerformanceManager::markerReport() const {
    return qv::core::markerReport(timingMarkers, markerNameWidth);
}

std::vector<std::string> PerformanceManager::ogreLoadedResources() const {
    std::vector<LoadedResourceFigure> loaded;
    // Before OGRE's resource groups exist, the list is empty.
    if (auto* groups = Ogre::ResourceGroupManager::getSingletonPtr()) {
        // Walks every resource manager OGRE has registered; only loaded resources are listed, with
        // OGRE's size in bytes.
        for (const auto& [type, manager] : groups->getResourceManagers()) {
            (void)type;
            for (const auto& [handle, resource] : manager->getResourceIterator()) {
                (void)handle;
                if (resource->isLoaded())
                    loaded.push_back({resource->getName(), resource->getSize()});
            }
        }
    }
    return loadedResourcesLines(loaded);
}

std::vector<std::string> PerformanceManager::ogreLoadedResourcesInfo() const {
    std::vector<MeshFigure> meshes;
    if (auto* meshManager = Ogre::MeshManager::getSingletonPtr()) {
        for (const auto& [handle, resource] : meshManager->getResourceIterator()) {
            (void)handle;
            if (!resource->isLoaded())
                continue;
            auto* mesh = static_cast<Ogre::Mesh*>(resource.get());
            std::uint32_t triangles = 0;
            // Triangles come only from triangle-list submeshes with index data, a third of the
            // index count each: 300 indices give 100, and other submeshes add none.
            for (const Ogre::SubMesh* subMesh : mesh->getSubMeshes())
                if (subMesh->operationType == Ogre::RenderOperation::OT_TRIANGLE_LIST && subMesh->indexData)
                    triangles += static_cast<std::uint32_t>(subMesh->indexData->indexCount / 3);
            meshes.push_back({mesh->getName(), triangles});
        }
    }
    std::vector<TextureFigure> textures;
    if (auto* textureManager = Ogre::TextureManager::getSingletonPtr()) {
        for (const auto& [handle, resource] : textureManager->getResourceIterator()) {
            (void)handle;
            if (!resource->isLoaded())
                continue;
            auto* texture = static_cast<Ogre::Texture*>(resource.get());
            textures.push_back({texture->getName(), texture->getWidth(), texture->getHeight(), texture->getSize()});
        }
    }
    return loadedResourcesInfoLines(meshes, textures);
}

std::uint64_t PerformanceManager::osMemory() const {
    std::uint64_t bytes = 0;
    // A failed read reports 0 rather than whatever bytes holds.
    if (!Statistics::processResidentBytes(bytes))
        return 0;
    return bytes;
}

// ---- Lua classes ---------------------------------------------------------------

namespace {

template <class Lines>
void pushLines(lua_State* L, const Lines& lines) {
    // Preallocates the array part; lines go to keys 1..n in order, and the table is left on top.
    lua_createtable(L, static_cast<int>(lines.size()), 0);
    int index = 1;
    for (const std::string& line : lines) {
        luaPushString(L, line);
        lua_rawseti(L, -2, index++);
    }
}

PerformanceManager* manager() {
    return Manager<PerformanceManager>::getInstance();
}

int luaMarkerReport(lua_State* L) {
    // Any arguments are dropped, so the one result is the only value left.
    lua_settop(L, 0);
    luaPushString(L, manager()->markerReport());
    return 1;
}

int luaStatistics(lua_State* L) {
    lua_settop(L, 0);
    luaPushPointer(L, Statistics::getInstance(), PerformanceManager::statisticsTypeName);
    return 1;
}

int luaOgreLoadedResources(lua_State* L) {
    lua_settop(L, 0);
    pushLines(L, manager()->ogreLoadedResources());
    return 1;
}

int luaOgreLoadedResourcesInfo(lua_State* L) {
    lua_settop(L, 0);
    pushLines(L, manager()->ogreLoadedResourcesInfo());
    return 1;
}

int luaOsMemory(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, static_cast<lua_Integer>(manager()->osMemory()));
    return 1;
}

// An entry value names its entry by its path from the root. The registry's
// update rebuilds every entry, so a pointer kept by a script would dangle;
// the path finds the entry of that name in the current tree instead.
using EntryPath = std::vector<std::string>;

void pushEntry(lua_State* L, EntryPath path) {
    // The path moves into a tagged payload, and the metatable registered under the same name is
    // attached so that the entry methods and finaliser apply.
    luaNewTaggedValue<EntryPath>(L, PerformanceManager::entryTypeName, std::move(path));
    luaL_getmetatable(L, PerformanceManager::entryTypeName);
    lua_setmetatable(L, -2);
}

EntryPath& checkEntryPath(lua_State* L) {
    EntryPath* path = luaToTaggedValue<EntryPath>(L, 1, PerformanceManager::entryTypeName);
    // Refuses any userdata not made by pushEntry, including one a script gave the entry metatable.
    if (!path) luaArgumentTypeError(L, 1, PerformanceManager::entryTypeName);
    return *path;
}

Statistics::Entry& resolve(const EntryPath& path) {
    // The path is never empty: luaStatisticsEntry starts it with one name and luaEntryEntry only
    // extends it; each name is looked up by child from the registry downward.
    Statistics::Entry* entry = &Statistics::getInstance()->child(path.front());
    for (std::size_t i = 1; i < path.size(); ++i)
        entry = &entry->child(path[i]);
    return *entry;
}

int luaEntryFinalise(lua_State* L) {
    // A userdata given this metatable by a script holds no entry path.
    luaDestroyTaggedValue<EntryPath>(L, 1, PerformanceManager::entryTypeName);
    return 0;
}

void checkStatistics(lua_State* L) {
    // A registry value is recognised by luaToPointer under its type name; anything else is an
    // argument type error.
    if (!luaToPointer(L, 1, PerformanceManager::statisticsTypeName))
        luaArgumentTypeError(L, 1, PerformanceManager::statisticsTypeName);
}

int luaStatisticsUpdate(lua_State* L) {
    checkStatistics(L);
    lua_settop(L, 0);
    Statistics::getInstance()->update();
    return 0;
}

int luaStatisticsEntry(lua_State* L) {
    checkStatistics(L);
    // The name is copied before lua_settop drops the string that luaL_checkstring returned.
    std::string name = luaL_checkstring(L, 2);
    lua_settop(L, 0);
    // The result is unused; the pushed value holds only the path, which each method resolves
    // again.
    Statistics::getInstance()->child(name);
    pushEntry(L, EntryPath{std::move(name)});
    return 1;
}

int luaStatisticsReport(lua_State* L) {
    checkStatistics(L);
    lua_settop(L, 0);
    pushLines(L, Statistics::getInstance()->report());
    return 1;
}

int luaEntryValue(lua_State* L) {
    const std::uint32_t value = resolve(checkEntryPath(L)).value();
    lua_settop(L, 0);
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
}

int luaEntryReport(lua_State* L) {
    // path points into the userdata at index 1, so it is resolved and the report built before
    // lua_settop takes that value off the stack.
    const EntryPath& path = checkEntryPath(L);
    const std::string name = luaL_checkstring(L, 2);
    std::list<std::string> lines = resolve(path).report(name);
    lua_settop(L, 0);
    pushLines(L, lines);
    return 1;
}

int luaEntryEntry(lua_State* L) {
    // Copied, unlike in luaEntryReport, because the extended path must outlive lua_settop and is
    // moved into the new value.
    EntryPath path = checkEntryPath(L);
    std::string name = luaL_checkstring(L, 2);
    resolve(path).child(name);
    path.push_back(std::move(name));
    lua_settop(L, 0);
    pushEntry(L, std::move(path));
    return 1;
}

// A class known by its type name only: no global, methods on its metatable.
void registerValueClass(lua_State* L, const char* typeName, lua_CFunction finaliser,
                        std::initializer_list<std::pair<const char*, lua_CFunction>> methods) {
    // createLuaClassMetatables leaves a table on top; the methods are set on it, and it is popped
    // at the end.
    createLuaClassMetatables(L, typeName, finaliser, nullptr, "void", nullptr, nullptr);
    for (const auto& [name, function] : methods) {
        lua_pushcfunction(L, function);
        lua_setfield(L, -2, name);
        logBinding();
    }
    lua_pop(L, 1);
}

}  // namespace

void PerformanceManager::registerLuaClass() {
    lua_State* L = Manager<LuaManager>::getInstance()->getMainState();
    {
        LuaClassRegistrar registrar(L, luaTypeName<PerformanceManager>(), "PerformanceManager");
        registrar.method<&luaMarkerReport>("markerReport");
        registrar.method<&luaStatistics>("statistics");
        registrar.method<&luaOgreLoadedResources>("ogreLoadedResources");
        registrar.method<&luaOgreLoadedResourcesInfo>("ogreLoadedResourcesInfo");
        registrar.method<&luaOsMemory>("osMemory");
        registrar.publish();
    }
    // Registry values get no finaliser; each method of both classes runs inside luaGuarded.
    registerValueClass(L, statisticsTypeName, nullptr,
                       {{"update", &luaGuarded<&luaStatisticsUpdate>},
                        {"entry", &luaGuarded<&luaStatisticsEntry>},
                        {"report", &luaGuarded<&luaStatisticsReport>}});
    // Entry values own their path, so their finaliser destroys it, only once even if a script
    // calls __gc again.
    registerValueClass(L, entryTypeName, &luaEntryFinalise,
                       {{"value", &luaGuarded<&luaEntryValue>},
                        {"report", &luaGuarded<&luaEntryReport>},
                        {"entry", &luaGuarded<&luaEntryEntry>}});
}

}  // namespace qv::core
