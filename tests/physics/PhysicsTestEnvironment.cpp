/*
 * Builds the shared test world once per process: a headless OGRE with software hardware buffers
 * and the default material, a mesh folder named with the "qv-physics-" prefix, the Lua value and
 * physics bindings, and a memory archive installed as the resource archive. Each accessor calls
 * ensureEnvironment first, so whichever runs first (the global gtest environment or a helper) does
 * the setup. run executes Lua chunks and flattens their results to text, while makeMesh and
 * exportMesh build meshes in memory and write them where the loader looks. PhysicsTest destroys
 * the interactions manager before and after each test.
 */
#include "PhysicsTestEnvironment.h"
#include "tests/support/HeadlessOgre.h"
#include "tests/support/IndexedTestFolder.h"
#include "tests/support/TestVertexData.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreMeshSerializer.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSubMesh.h>
#include <unistd.h>

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/Physics/PhysicsModule.h"

namespace physicstest {

namespace {
// Allocated once in ensureEnvironment and never deleted; tests that install another archive put
// this one back through archive().
qvtest::MemoryArchive* gArchive = nullptr;
std::string gMeshDirectory;
}  // namespace

void ensureEnvironment() {
    // The flag is set before the work rather than after, so a helper reached from inside the setup
    // returns at once instead of starting it again.
    static bool ready = false;
    if (ready) return;
    ready = true;

    // Entities need buffers in memory and the default material.
    qvtest::HeadlessOgreParts parts;
    parts.hardwareBuffers = true;
    parts.defaultMaterial = true;
    qvtest::startHeadlessOgre("physicsTests", parts);
    // Static so the folder, and the path copied into gMeshDirectory, last until the process ends.
    static qvtest::IndexedTestFolder meshes("qv-physics-");
    gMeshDirectory = meshes.path();
    // Comes after startHeadlessOgre, which creates the OGRE root that owns this manager.
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();

    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::bindings::registerOgreValueClasses(L);
    qv::resource::registerPhysicsResourceTypes();
    qv::resource::registerPhysicsLuaClasses();

    // Installed last, after the physics resource types are registered.
    gArchive = new qvtest::MemoryArchive();
    qv::resource::ArchiveManager::install(gArchive);
}

lua_State* lua() {
    ensureEnvironment();
    return qv::core::LuaManager::getInstance()->getMainState();
}

qvtest::MemoryArchive& archive() {
    ensureEnvironment();
    return *gArchive;
}

const std::string& meshDirectory() {
    ensureEnvironment();
    return gMeshDirectory;
}

// top marks the stack before the chunk, so only what the chunk leaves is read; settop at the end
// drops those values whether it succeeded or failed, so no run leaks onto the next.
std::string run(const std::string& chunk) {
    lua_State* L = lua();
    const int top = lua_gettop(L);
    std::string result;
    // A true result is a failure, with the message on top of the stack.
    if (qv::core::runChunk("test", chunk, L)) {
        result = "error: " + qv::core::luaToString(L, -1);
    } else {
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            // Pushes the text form of result i, which is read at -1 and popped before the next
            // result.
            qv::core::luaCallToString(L, i);
            // Comma before every result but the first, so a chunk returning nothing gives "".
            if (i > top + 1) result += ",";
            result += qv::core::luaToString(L, -1);
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    return result;
}

Ogre::MeshPtr makeMesh(const std::string& name, const std::vector<float>& sharedPositions,
                       const std::vector<SubGeometry>& subs) {
    ensureEnvironment();
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, "General");
    // Set only when given, so a mesh whose sub-meshes all carry their own vertices has no shared
    // data.
    if (!sharedPositions.empty()) mesh->sharedVertexData = qvtest::positionData(sharedPositions);
    Ogre::AxisAlignedBox bounds;
    // Bounds of the places among the positions: a test may put NaN or
    // infinities in a mesh, as a damaged file can.
    auto extend = [&](const std::vector<float>& p) {
        // i + 2 < size walks whole triples only, ignoring one or two trailing floats; a mesh whose
        // points are all non-finite keeps the default null box.
        for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
            if (std::isfinite(p[i]) && std::isfinite(p[i + 1]) && std::isfinite(p[i + 2]))
                bounds.merge(Ogre::Vector3(p[i], p[i + 1], p[i + 2]));
        }
    };
    extend(sharedPositions);
    for (const SubGeometry& geometry : subs) {
        Ogre::SubMesh* sub = mesh->createSubMesh();
        sub->useSharedVertices = geometry.shared;
        sub->operationType = geometry.operation;
        // Shared sub-meshes take the mesh's vertices; their own positions are neither used nor
        // merged into the bounds.
        if (!geometry.shared) {
            sub->vertexData = qvtest::positionData(geometry.positions);
            extend(geometry.positions);
        }
        // Without indices the sub-mesh draws its vertices in their order.
        if (geometry.indices.empty()) continue;
        // 16-bit buffers get the indices by plain narrowing, so a value above 65535 wraps;
        // wideIndices keeps them as written.
        const auto type = geometry.wideIndices ? Ogre::HardwareIndexBuffer::IT_32BIT : Ogre::HardwareIndexBuffer::IT_16BIT;
        // The final true asks for a shadow copy, which makes the write-only buffer readable from
        // memory.
        Ogre::HardwareIndexBufferSharedPtr buffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
            type, geometry.indices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
        if (geometry.wideIndices) {
            buffer->writeData(0, buffer->getSizeInBytes(), geometry.indices.data());
        } else {
            std::vector<std::uint16_t> narrow(geometry.indices.begin(), geometry.indices.end());
            buffer->writeData(0, buffer->getSizeInBytes(), narrow.data());
        }
        sub->indexData->indexBuffer = buffer;
        sub->indexData->indexCount = geometry.indices.size();
        sub->indexData->indexStart = 0;
    }
    // Bounds are set by hand because a manual mesh has no file to read them from; load comes after
    // every sub-mesh is in place.
    mesh->_setBounds(bounds);
    mesh->load();
    return mesh;
}

void exportMesh(const Ogre::MeshPtr& mesh) {
    Ogre::MeshSerializer serializer;
    // The file takes the mesh's name, so the name passed to makeMesh should carry the ".mesh"
    // ending the loader expects.
    serializer.exportMesh(mesh.get(), meshDirectory() + "/" + mesh->getName());
    // Removing the in-memory mesh frees the name, so the next load under it reads the exported
    // file.
    Ogre::MeshManager::getSingleton().remove(mesh);
    // The location's index is built when it is added: add it again to see the file.
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.removeResourceLocation(meshDirectory(), "General");
    groups.addResourceLocation(meshDirectory(), "FileSystem", "General");
}

// Eight corners at ±h and 36 indices, two triangles per face; h is the half size, so cube(1, …)
// spans -1..1.
SubGeometry cube(float h, bool shared) {
    SubGeometry geometry;
    geometry.shared = shared;
    geometry.positions = {-h, -h, -h, h, -h, -h, h, h, -h, -h, h, -h, -h, -h, h, h, -h, h, h, h, h, -h, h, h};
    geometry.indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                        2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
    return geometry;
}

void destroyManager() {
    lua_State* L = lua();
    // A full collection runs first, so objects whose Lua references are gone are collected while
    // their manager still exists.
    lua_gc(L, LUA_GCCOLLECT, 0);
    // peekInstance does not create a manager, so nothing is built just to be deleted; deleting
    // null does nothing.
    delete qv::resource::InteractionsManager::peekInstance();
}

void PhysicsTest::SetUp() {
    ensureEnvironment();
    // The manager is destroyed before config is reset, so the next use builds a fresh world from
    // the empty table.
    destroyManager();
    run("config = {}");
    qv::resource::InteractionsManager::setDeactivationTime(2.0f);
}

void PhysicsTest::TearDown() {
    // Clears the global table tests use to keep objects alive, so destroyManager's collection can
    // reclaim them first.
    run("for k in pairs(T or {}) do T[k] = nil end");
    destroyManager();
}

qv::resource::InteractionsManager& PhysicsTest::manager() {
    return *qv::resource::InteractionsManager::getInstance();
}

void PhysicsTest::frames(int count, float dt) {
    // Each frame advances the world by exactly dt, with no timing taken from a clock.
    for (int i = 0; i < count; ++i) manager().update(dt);
}

}  // namespace physicstest

namespace {
// Registered at static initialisation, so the setup runs before the first test even if no helper
// is called.
class PhysicsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { physicstest::ensureEnvironment(); }
};
// Kept only so the registration call runs; gtest owns the environment.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PhysicsEnvironment());
}  // namespace
