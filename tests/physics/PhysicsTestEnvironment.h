#pragma once
// OGRE without a render system (software hardware buffers) for meshes made
// by the tests, a memory archive for template descriptions, the Lua value
// classes and the physics classes registered, and a fresh physics world for
// every test.
#include <cstdint>
#include <string>
#include <vector>

#include <OGRE/OgreMesh.h>
#include <OGRE/OgreRenderOperation.h>
#include <gtest/gtest.h>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "resource/MemoryArchive.h"

namespace physicstest {

void ensureEnvironment();
lua_State* lua();
qvtest::MemoryArchive& archive();
// The directory searched for meshes ("Autodetect" finds them there).
const std::string& meshDirectory();

// Runs a chunk on the main state; its results joined by "," with tostring,
// or "error: <message>".
std::string run(const std::string& chunk);

// Geometry of one sub-mesh; with `shared` it uses the mesh's shared vertices.
struct SubGeometry {
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    bool wideIndices = false;
    bool shared = false;
    Ogre::RenderOperation::OperationType operation = Ogre::RenderOperation::OT_TRIANGLE_LIST;
};
// A manual mesh on software buffers with shadow copies.
Ogre::MeshPtr makeMesh(const std::string& name, const std::vector<float>& sharedPositions,
                       const std::vector<SubGeometry>& subs);
// Writes the mesh as "<name>" in the mesh directory and forgets it, so the
// next load reads the file.
void exportMesh(const Ogre::MeshPtr& mesh);
// A unit cube (-1..1) as 12 triangles with 16-bit indices.
SubGeometry cube(float half, bool shared);

// Every test starts from a new world built from `config` (set by the test
// before the first use of the manager), with no template linked.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    qv::resource::InteractionsManager& manager();
    // Steps the world as the game loop would, dt seconds at a time.
    void frames(int count, float dt = 1.0f / 60.0f);
};

// Restarts the manager (the next use rebuilds it from `config`).
void destroyManager();

}  // namespace physicstest
