// Collision shapes from OGRE meshes made by the tests: the parts the
// builder collects, convex hulls and triangle meshes, and the template
// shapes that load meshes by name.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <OGRE/OgreEntity.h>
#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreSubMesh.h>

#include "PhysicsTestEnvironment.h"
#include "Quivrance/Core/ErrorReport.h"
#include "tests/support/OgreTestLog.h"
#include "tests/support/TestVertexData.h"
#include "Quivrance/Resource/Physics/CollisionMeshBuilder.h"

using namespace physicstest;
using qv::resource::CollisionMeshBuilder;

namespace {

class PhysicsMeshShapeTest : public PhysicsTest {};

std::vector<std::uint32_t> indicesOf(const btIndexedMesh& part) {
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < part.m_numTriangles * 3; ++i) {
        if (part.m_indexType == PHY_SHORT)
            indices.push_back(reinterpret_cast<const std::uint16_t*>(part.m_triangleIndexBase)[i]);
        else
            indices.push_back(reinterpret_cast<const std::uint32_t*>(part.m_triangleIndexBase)[i]);
    }
    return indices;
}

// What collecting the mesh into the builder writes on the error stream.
std::string saidCollecting(CollisionMeshBuilder& builder, const Ogre::Mesh& mesh) {
    testing::internal::CaptureStderr();
    builder.addMesh(mesh);
    return testing::internal::GetCapturedStderr();
}

TEST_F(PhysicsMeshShapeTest, SharedVerticesWithShortIndicesGiveOneShortPart) {
    SubGeometry box = cube(1, true);
    Ogre::MeshPtr mesh = makeMesh("sharedCube", box.positions, {box});
    CollisionMeshBuilder builder;
    builder.addMesh(*mesh);
    ASSERT_EQ(builder.parts().size(), 1u);
    const auto& part = *builder.parts()[0];
    EXPECT_EQ(part.m_indexType, PHY_SHORT);
    EXPECT_EQ(part.m_triangleIndexStride, 6);
    EXPECT_EQ(part.m_numTriangles, 12);
    EXPECT_EQ(part.m_numVertices, 8);
    EXPECT_EQ(part.m_vertexStride, 12);
    EXPECT_EQ(indicesOf(part), box.indices);
    Ogre::MeshManager::getSingleton().remove(mesh);
}

TEST_F(PhysicsMeshShapeTest, SubMeshesWithTheirOwnVerticesAddressTheirAppendedVertices) {
    SubGeometry first = cube(1, false);
    SubGeometry second = cube(0.5f, false);
    second.wideIndices = true;
    Ogre::MeshPtr mesh = makeMesh("twoCubes", {}, {first, second});
    CollisionMeshBuilder builder;
    builder.addMesh(*mesh);
    ASSERT_EQ(builder.parts().size(), 1u);
    const auto& part = *builder.parts()[0];
    EXPECT_EQ(part.m_numVertices, 16);
    EXPECT_EQ(part.m_numTriangles, 24);
    // A 32-bit sub-mesh makes the whole part 32-bit.
    EXPECT_EQ(part.m_indexType, PHY_INTEGER);
    EXPECT_EQ(part.m_triangleIndexStride, 12);
    std::vector<std::uint32_t> expected = first.indices;
    for (std::uint32_t index : second.indices) expected.push_back(index + 8);
    EXPECT_EQ(indicesOf(part), expected);
    // The second cube's corner is read with its own half size.
    const float* vertices = reinterpret_cast<const float*>(part.m_vertexBase);
    EXPECT_FLOAT_EQ(vertices[8 * 3], -0.5f);
    Ogre::MeshManager::getSingleton().remove(mesh);
}

// Puts the vertex data's positions past two far-off vertices of a new
// buffer: its vertices start at the buffer's third.
void startPastTwoVertices(Ogre::VertexData& data) {
    const std::size_t vertexSize = 3 * sizeof(float);
    std::vector<float> positions(data.vertexCount * 3);
    data.vertexBufferBinding->getBuffer(0)->readData(0, positions.size() * sizeof(float), positions.data());
    positions.insert(positions.begin(), {100, 100, 100, -100, -100, -100});
    Ogre::HardwareVertexBufferSharedPtr buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        vertexSize, positions.size() / 3, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    buffer->writeData(0, buffer->getSizeInBytes(), positions.data());
    data.vertexBufferBinding->setBinding(0, buffer);
    data.vertexStart = 2;
}

// Vertex data may begin past its buffer's first vertex; its indices count
// from that start, so the vertices are read from there, shared or not.
TEST_F(PhysicsMeshShapeTest, VertexDataIsReadFromItsStart) {
    for (bool shared : {true, false}) {
        SubGeometry box = cube(1, shared);
        Ogre::MeshPtr mesh = makeMesh(shared ? "offsetShared" : "offsetOwn", shared ? box.positions : std::vector<float>{},
                                      {box});
        startPastTwoVertices(shared ? *mesh->sharedVertexData : *mesh->getSubMesh(0)->vertexData);
        CollisionMeshBuilder builder;
        builder.addMesh(*mesh);
        ASSERT_EQ(builder.parts().size(), 1u) << shared;
        const auto& part = *builder.parts()[0];
        ASSERT_EQ(part.m_numVertices, 8) << shared;
        const float* vertices = reinterpret_cast<const float*>(part.m_vertexBase);
        EXPECT_EQ(std::vector<float>(vertices, vertices + 24), box.positions) << shared;
        EXPECT_EQ(indicesOf(part), box.indices) << shared;
        std::unique_ptr<btConvexHullShape> hull(builder.createConvexHullShape());
        btVector3 low, high;
        hull->getAabb(btTransform::getIdentity(), low, high);
        EXPECT_NEAR(high.x(), 1.0f, 0.1f) << shared;
        Ogre::MeshManager::getSingleton().remove(mesh);
    }
}

TEST_F(PhysicsMeshShapeTest, AMeshWithoutTrianglesAddsNoPartAndMakesNoShape) {
    SubGeometry empty;
    empty.positions = {0, 0, 0, 1, 0, 0};
    empty.indices = {0, 1};
    Ogre::MeshPtr mesh = makeMesh("lineOnly", {}, {empty});
    CollisionMeshBuilder builder;
    builder.addMesh(*mesh);
    EXPECT_TRUE(builder.parts().empty());
    EXPECT_EQ(builder.createConvexHullShape(), nullptr);
    EXPECT_EQ(builder.createTriangleMeshShape(), nullptr);
    Ogre::MeshManager::getSingleton().remove(mesh);
}

// Each sub-mesh gives the triangles it draws: a strip's odd triangles turned
// back to the first one's winding and its stitching triangles left out, a
// fan around its first vertex, a sub-mesh without indices its vertices in
// order; points and lines are left out with their vertices, and said.
TEST_F(PhysicsMeshShapeTest, StripsAndFansGiveTheTrianglesTheyDraw) {
    using Op = Ogre::RenderOperation;
    const std::vector<float> six = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0};
    struct Case {
        const char* name;
        Op::OperationType operation;
        std::vector<std::uint32_t> indices;
        std::vector<std::uint32_t> triangles;
    } cases[] = {
        {"strip", Op::OT_TRIANGLE_STRIP, {0, 1, 2, 3, 3, 4, 5}, {0, 1, 2, 2, 1, 3, 3, 4, 5}},
        {"fan", Op::OT_TRIANGLE_FAN, {0, 1, 3, 2}, {0, 1, 3, 0, 3, 2}},
        {"unindexed strip", Op::OT_TRIANGLE_STRIP, {}, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}},
        {"unindexed list", Op::OT_TRIANGLE_LIST, {}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SubGeometry sub;
        sub.positions = six;
        sub.operation = c.operation;
        sub.indices = c.indices;
        // Points and lines before it: their vertices do not shift its indices.
        SubGeometry points = sub, lines = sub;
        points.operation = Op::OT_POINT_LIST;
        lines.operation = Op::OT_LINE_STRIP;
        Ogre::MeshPtr mesh = makeMesh(std::string("drawn ") + c.name, {}, {points, lines, sub});
        qvtest::takeOgreLogLines();
        CollisionMeshBuilder builder;
        builder.addMesh(*mesh);
        ASSERT_EQ(builder.parts().size(), 1u) << c.name;
        EXPECT_EQ(indicesOf(*builder.parts()[0]), c.triangles) << c.name;
        EXPECT_EQ(builder.parts()[0]->m_numVertices, 6) << c.name;
        std::vector<std::string> said;
        for (const std::string& line : qvtest::takeOgreLogLines())
            if (line.find("left out") != std::string::npos) said.push_back(line);
        ASSERT_EQ(said.size(), 2u) << c.name;
        EXPECT_NE(said[0].find("mesh 'drawn " + std::string(c.name) + "': sub-mesh 0 draws points"), std::string::npos)
            << said[0];
        EXPECT_NE(said[1].find("sub-mesh 1 draws lines"), std::string::npos) << said[1];
        Ogre::MeshManager::getSingleton().remove(mesh);
    }
}

// The sub-mesh draws on its vertex data with the index 65535 first, past
// its 8 vertices.
void indexPastTheVertices(Ogre::Mesh& mesh, unsigned short subMesh) {
    const std::uint16_t past = 65535;
    mesh.getSubMesh(subMesh)->indexData->indexBuffer->writeData(0, sizeof(past), &past);
}
// The sub-mesh draws on the cube of half size 3 that `make` lays out.
template <Ogre::VertexData* (*make)(const std::vector<float>&)>
void positionsLaidOutBy(Ogre::Mesh& mesh, unsigned short subMesh) {
    Ogre::SubMesh* sub = mesh.getSubMesh(subMesh);
    Ogre::VertexData*& data = sub->useSharedVertices ? mesh.sharedVertexData : sub->vertexData;
    Ogre::VertexData* laidOut = make(cube(3, false).positions);
    delete data;
    data = laidOut;
}

// The sub-mesh's vertex data (its own, or the mesh's shared) taken away, as
// a mesh file may leave it.
void withoutVertexData(Ogre::Mesh& mesh, unsigned short subMesh) {
    Ogre::SubMesh* sub = mesh.getSubMesh(subMesh);
    Ogre::VertexData*& data = sub->useSharedVertices ? mesh.sharedVertexData : sub->vertexData;
    delete data;
    data = nullptr;
}

// A sub-mesh that cannot be read without reading past its buffers (an
// index past its vertices, positions of fewer than three floats or of a
// type OGRE does not know) is left out with a data error naming the mesh,
// on its own vertices or the shared ones; the other sub-mesh still gives
// the shape. Read as they stood, Bullet read past the vertex array building
// the triangle tree, the positions were read past the buffer at the last
// vertex, and the unknown type escaped as an OGRE exception.
TEST_F(PhysicsMeshShapeTest, ASubMeshWhoseBuffersCannotBeReadIsLeftOutAndSaid) {
    struct Case {
        const char* name;
        bool shared;
        void (*breaks)(Ogre::Mesh&, unsigned short);
        const char* said;
    } cases[] = {
        {"indexPastOwn", false, indexPastTheVertices, "has index 65535, past its 8 vertices"},
        {"indexPastShared", true, indexPastTheVertices, "has index 65535, past its 8 vertices"},
        {"twoFloatsOwn", false, positionsLaidOutBy<qvtest::twoFloatPositionData>,
         "has positions of 2 floats, fewer than 3"},
        {"twoFloatsShared", true, positionsLaidOutBy<qvtest::twoFloatPositionData>,
         "has positions of 2 floats, fewer than 3"},
        {"unknownTypeOwn", false, positionsLaidOutBy<qvtest::unknownTypePositionData>,
         "has positions that are not floats (type 200)"},
        {"unknownTypeShared", true, positionsLaidOutBy<qvtest::unknownTypePositionData>,
         "has positions that are not floats (type 200)"},
        {"noVerticesOwn", false, withoutVertexData, "has no vertex data"},
        {"noVerticesShared", true, withoutVertexData, "has no vertex data"},
    };
    for (const Case& c : cases) {
        SubGeometry good = cube(1, false), bad = cube(3, c.shared);
        Ogre::MeshPtr mesh = makeMesh(c.name, c.shared ? bad.positions : std::vector<float>{}, {good, bad});
        c.breaks(*mesh, 1);
        CollisionMeshBuilder builder;
        EXPECT_EQ(saidCollecting(builder, *mesh),
                  std::string("Data error in ") + c.name + ": sub-mesh 1 " + c.said + "; left out of the collision shape\n");
        ASSERT_EQ(builder.parts().size(), 1u) << c.name;
        EXPECT_EQ(builder.parts()[0]->m_numVertices, 8) << c.name;
        EXPECT_EQ(indicesOf(*builder.parts()[0]), good.indices) << c.name;
        btBvhTriangleMeshShape* shape = builder.createTriangleMeshShape();
        btVector3 low, high;
        shape->getAabb(btTransform::getIdentity(), low, high);
        EXPECT_NEAR(high.x(), 1.0f, 0.1f) << c.name;
        CollisionMeshBuilder::freeTriangleMeshShape(shape);
        Ogre::MeshManager::getSingleton().remove(mesh);
    }

    // A template whose mesh has nothing else gives the unit sphere, as a
    // hull or a triangle mesh, from the mesh file.
    const struct {
        const char* name;
        const char* shapeType;
        void (*breaks)(Ogre::Mesh&, unsigned short);
        const char* said;
    } lones[] = {
        {"indexPast", "ogre mesh", indexPastTheVertices, "has index 65535, past its 8 vertices"},
        {"unknownType", "convex hull", positionsLaidOutBy<qvtest::unknownTypePositionData>,
         "has positions that are not floats (type 200)"},
    };
    for (const auto& c : lones) {
        const std::string meshName = std::string(c.name) + "Alone.mesh";
        Ogre::MeshPtr lone = makeMesh(meshName, {}, {cube(1, false)});
        c.breaks(*lone, 0);
        exportMesh(lone);
        archive().add(c.name, 9,
                      std::string("<collisionalTemplate><shapeType>") + c.shapeType + "</shapeType><meshName>" +
                          meshName + "</meshName></collisionalTemplate>");
        testing::internal::CaptureStderr();
        const auto& refused = manager().getCollisionalTemplate(c.name);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Data error in " + meshName + ": sub-mesh 0 " + c.said +
                      "; left out of the collision shape\nData error in collisional template " + c.name + ": mesh '" +
                      meshName + "' has no triangles; a sphere of radius 1 is used\n");
        EXPECT_EQ(refused.shape->getShapeType(), SPHERE_SHAPE_PROXYTYPE) << c.name;
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The triangles of `indices` on none of the `leftOut` vertices, their
// indices moved down past the vertices left out before theirs.
std::vector<std::uint32_t> trianglesWithout(const std::vector<std::uint32_t>& indices,
                                            const std::vector<std::uint32_t>& leftOut) {
    std::vector<std::uint32_t> kept;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        bool on = false;
        for (std::size_t k = 0; k < 3; ++k)
            on = on || std::find(leftOut.begin(), leftOut.end(), indices[t + k]) != leftOut.end();
        if (on) continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t index = indices[t + k];
            kept.push_back(index - std::uint32_t(std::count_if(leftOut.begin(), leftOut.end(),
                                                               [&](std::uint32_t out) { return out < index; })));
        }
    }
    return kept;
}

bool allFinite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// A vertex whose position is no place (NaN, an infinity) is left out with
// the triangles on it, said as a data error naming the mesh and the
// sub-mesh; the sub-mesh's other vertices and triangles stay, and so does
// the other sub-mesh. Kept, they gave the hull and the triangle tree NaN
// bounds, through which every body fell.
TEST_F(PhysicsMeshShapeTest, VerticesThatAreNoPlaceAreLeftOutWithTheirTriangles) {
    struct Bad {
        std::uint32_t vertex;
        int axis;
        float value;
    };
    struct Case {
        const char* name;
        bool shared;
        std::vector<Bad> bad;
        const char* said;
    } cases[] = {
        {"nanOwn", false, {{6, 0, kNaN}}, "sub-mesh 1 has vertex 6 whose position (nan, 3, 3) is not a number"},
        {"infinityShared", true, {{6, 1, kInfinity}},
         "sub-mesh 1 on the shared vertices has vertex 6 whose position (3, inf, 3) is beyond ±1e+15"},
        {"twoOwn", false, {{2, 0, -kInfinity}, {4, 2, kNaN}},
         "sub-mesh 1 has 2 vertices that cannot be used, the first vertex 2 whose position (-inf, 3, -3) is beyond "
         "±1e+15"},
        {"twoShared", true, {{0, 2, kNaN}, {7, 1, 1e30f}},
         "sub-mesh 1 on the shared vertices has 2 vertices that cannot be used, the first vertex 0 whose position "
         "(-3, -3, nan) is not a number"},
    };
    for (const Case& c : cases) {
        SubGeometry good = cube(1, false), bad = cube(3, c.shared);
        std::vector<std::uint32_t> leftOut;
        for (const Bad& b : c.bad) {
            bad.positions[b.vertex * 3 + b.axis] = b.value;
            leftOut.push_back(b.vertex);
        }
        Ogre::MeshPtr mesh = makeMesh(c.name, c.shared ? bad.positions : std::vector<float>{}, {good, bad});
        CollisionMeshBuilder builder;
        EXPECT_EQ(saidCollecting(builder, *mesh),
                  std::string("Data error in ") + c.name + ": " + c.said +
                      "; such vertices are left out of the collision shape with their triangles\n");
        ASSERT_EQ(builder.parts().size(), 1u) << c.name;
        const auto& part = *builder.parts()[0];
        ASSERT_EQ(part.m_numVertices, int(16 - leftOut.size())) << c.name;
        std::vector<std::uint32_t> expected = good.indices;
        for (std::uint32_t index : trianglesWithout(bad.indices, leftOut)) expected.push_back(index + 8);
        EXPECT_EQ(indicesOf(part), expected) << c.name;
        const float* vertices = reinterpret_cast<const float*>(part.m_vertexBase);
        EXPECT_TRUE(std::all_of(vertices, vertices + part.m_numVertices * 3, [](float v) { return std::isfinite(v); }))
            << c.name;

        // Both shapes span the corners kept, out to 3.
        btVector3 low, high;
        std::unique_ptr<btConvexHullShape> hull(builder.createConvexHullShape());
        EXPECT_EQ(hull->getNumPoints(), part.m_numVertices) << c.name;
        hull->getAabb(btTransform::getIdentity(), low, high);
        EXPECT_TRUE(allFinite(low) && allFinite(high)) << c.name;
        EXPECT_NEAR(high.x(), 3.0f, 0.1f) << c.name;
        btBvhTriangleMeshShape* triangles = builder.createTriangleMeshShape();
        triangles->getAabb(btTransform::getIdentity(), low, high);
        EXPECT_TRUE(allFinite(low) && allFinite(high)) << c.name;
        EXPECT_NEAR(high.x(), 3.0f, 0.1f) << c.name;
        CollisionMeshBuilder::freeTriangleMeshShape(triangles);
        Ogre::MeshManager::getSingleton().remove(mesh);
    }
}

// From a mesh file, as the templates load it: a floor holding a NaN and an
// infinite vertex, each with a triangle on it, still carries a falling
// ball as a triangle mesh, and a box with two such vertices is a hull of
// its eight corners. A mesh with nothing else gives the unit sphere.
TEST_F(PhysicsMeshShapeTest, TemplatesLeaveOutVerticesThatAreNoPlace) {
    SubGeometry floor;
    floor.positions = {-5, 0, -5, 5, 0, -5, 5, 0, 5, -5, 0, 5, kNaN, 0, 0, 0, 0, kInfinity};
    floor.indices = {0, 2, 1, 0, 3, 2, 0, 4, 1, 2, 5, 3};
    exportMesh(makeMesh("nanFloor.mesh", {}, {floor}));
    SubGeometry box = cube(1, false);
    box.positions.insert(box.positions.end(), {0, kNaN, 0, -kInfinity, 0, 0});
    box.indices.insert(box.indices.end(), {0, 8, 1, 2, 9, 3});
    exportMesh(makeMesh("nanBox.mesh", {}, {box}));
    SubGeometry lost;
    // Two places, on no triangle (and for the file's bounds).
    lost.positions = {kNaN, 0, 0, 1, kInfinity, 0, 0, 0, kNaN, 0, 0, 0, 1, 1, 1};
    lost.indices = {0, 1, 2};
    exportMesh(makeMesh("nanOnly.mesh", {}, {lost}));
    const std::string leftOut = "; such vertices are left out of the collision shape with their triangles\n";

    archive().add("nanFloor", 9,
                  "<collisionalTemplate><shapeType>ogre mesh</shapeType><meshName>nanFloor.mesh</meshName>"
                  "<group>1</group></collisionalTemplate>");
    archive().add("ball", 10,
                  "<physicalTemplate><shapeType>sphere</shapeType><radius>0.5</radius><group>1</group>"
                  "</physicalTemplate>");
    testing::internal::CaptureStderr();
    run("I = InteractionsManager I.setSelfCollision(I.getCollisionGroup(1), true) T = {}"
        " T.floor = I.instantiateCollisionalFromTemplate('nanFloor', '', '') T.floor:enable()"
        " T.ball = I.instantiatePhysicalFromTemplate('ball')"
        " T.ball:disableAndGetController():setTranslationInWorld3f(1, 3, 1) T.ball:enable()");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in nanFloor.mesh: sub-mesh 0 has 2 vertices that cannot be used, the first vertex 4 whose "
              "position (nan, 0, 0) is not a number" + leftOut);
    frames(120);
    EXPECT_NEAR(std::stod(run("return T.ball:getTranslationInWorld().y")), 0.5, 0.05);

    archive().add("nanBox", 9,
                  "<collisionalTemplate><shapeType>convex hull</shapeType><meshName>nanBox.mesh</meshName>"
                  "</collisionalTemplate>");
    testing::internal::CaptureStderr();
    const auto& hull = manager().getCollisionalTemplate("nanBox");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in nanBox.mesh: sub-mesh 0 has 2 vertices that cannot be used, the first vertex 8 whose "
              "position (0, nan, 0) is not a number" + leftOut);
    ASSERT_EQ(hull.shape->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    EXPECT_EQ(static_cast<btConvexHullShape*>(hull.shape)->getNumPoints(), 8);
    btVector3 low, high;
    hull.shape->getAabb(btTransform::getIdentity(), low, high);
    EXPECT_TRUE(allFinite(low) && allFinite(high));
    EXPECT_NEAR(low.x(), -1.0f, 0.1f);

    for (const char* shapeType : {"convex hull", "ogre mesh"}) {
        const std::string identifier = std::string("nanOnly ") + shapeType;
        archive().add(identifier, 9,
                      std::string("<collisionalTemplate><shapeType>") + shapeType +
                          "</shapeType><meshName>nanOnly.mesh</meshName></collisionalTemplate>");
        // The mesh's line was written for the first kind already.
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        const auto& lone = manager().getCollisionalTemplate(identifier);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Data error in nanOnly.mesh: sub-mesh 0 has 3 vertices that cannot be used, the first vertex 0 "
                  "whose position (nan, 0, 0) is not a number" +
                      leftOut + "Data error in collisional template " + identifier +
                      ": mesh 'nanOnly.mesh' has no triangles; a sphere of radius 1 is used\n");
        EXPECT_EQ(lone.shape->getShapeType(), SPHERE_SHAPE_PROXYTYPE) << shapeType;
    }
}

// Positions of four floats draw as x, y and z: the part reads them so, on
// its own vertices or the shared ones.
TEST_F(PhysicsMeshShapeTest, FourFloatPositionsGiveTheirXYZ) {
    for (bool shared : {true, false}) {
        SubGeometry box = cube(1, shared);
        Ogre::MeshPtr mesh = makeMesh(shared ? "fourFloatsShared" : "fourFloatsOwn",
                                      shared ? box.positions : std::vector<float>{}, {box});
        positionsLaidOutBy<qvtest::fourFloatPositionData>(*mesh, 0);
        CollisionMeshBuilder builder;
        EXPECT_EQ(saidCollecting(builder, *mesh), "") << shared;
        ASSERT_EQ(builder.parts().size(), 1u) << shared;
        const auto& part = *builder.parts()[0];
        ASSERT_EQ(part.m_numVertices, 8) << shared;
        const float* vertices = reinterpret_cast<const float*>(part.m_vertexBase);
        EXPECT_EQ(std::vector<float>(vertices, vertices + 24), cube(3, false).positions) << shared;
        EXPECT_EQ(indicesOf(part), box.indices) << shared;
        Ogre::MeshManager::getSingleton().remove(mesh);
    }
}

TEST_F(PhysicsMeshShapeTest, AnEntityIsMovedByItsNodesFullTransform) {
    SubGeometry box = cube(1, true);
    Ogre::MeshPtr mesh = makeMesh("placedCube", box.positions, {box});
    Ogre::Root& root = Ogre::Root::getSingleton();
    Ogre::SceneManager* scene = root.hasSceneManager("physicsTest")
                                    ? root.getSceneManager("physicsTest")
                                    : root.createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME,
                                                              "physicsTest");
    Ogre::SceneNode* parent = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(10, 0, 0));
    Ogre::SceneNode* node = parent->createChildSceneNode(Ogre::Vector3(0, 5, 0));
    node->setScale(2, 2, 2);
    Ogre::Entity* entity = scene->createEntity(mesh);
    node->attachObject(entity);
    CollisionMeshBuilder builder;
    builder.addEntity(*entity);
    ASSERT_EQ(builder.parts().size(), 1u);
    // Corner (-1, -1, -1) scaled by 2 and moved by (10, 5, 0).
    const float* vertices = reinterpret_cast<const float*>(builder.parts()[0]->m_vertexBase);
    EXPECT_FLOAT_EQ(vertices[0], 8.0f);
    EXPECT_FLOAT_EQ(vertices[1], 3.0f);
    EXPECT_FLOAT_EQ(vertices[2], -2.0f);
    scene->destroyEntity(entity);
    scene->getRootSceneNode()->removeAndDestroyAllChildren();
    Ogre::MeshManager::getSingleton().remove(mesh);
}

TEST_F(PhysicsMeshShapeTest, ATriangleMeshTakesTheArraysOver) {
    SubGeometry box = cube(1, true);
    Ogre::MeshPtr mesh = makeMesh("takenCube", box.positions, {box});
    btBvhTriangleMeshShape* shape = nullptr;
    {
        CollisionMeshBuilder builder;
        builder.addMesh(*mesh);
        shape = builder.createTriangleMeshShape();
        EXPECT_FALSE(builder.ownsBuffers());
    }
    // The arrays outlived the builder: the shape still reads them.
    auto* array = static_cast<btTriangleIndexVertexArray*>(shape->getMeshInterface());
    ASSERT_EQ(array->getIndexedMeshArray().size(), 1);
    EXPECT_EQ(indicesOf(array->getIndexedMeshArray()[0]), box.indices);
    btVector3 low, high;
    shape->getAabb(btTransform::getIdentity(), low, high);
    EXPECT_NEAR(high.x(), 1.0f, 0.1f);
    CollisionMeshBuilder::freeTriangleMeshShape(shape);
    Ogre::MeshManager::getSingleton().remove(mesh);
}

TEST_F(PhysicsMeshShapeTest, TemplatesLoadMeshesByNameAsHullsOrTriangleMeshes) {
    SubGeometry box = cube(2, true);
    exportMesh(makeMesh("templateCube.mesh", box.positions, {box}));
    archive().add("hull", 9,
                  "<collisionalTemplate><shapeType>convex hull</shapeType><meshName>templateCube.mesh</meshName>"
                  "<group>1</group></collisionalTemplate>");
    archive().add("ground", 9,
                  "<collisionalTemplate><shapeType>ogre mesh</shapeType><meshName>templateCube.mesh</meshName>"
                  "<group>1</group></collisionalTemplate>");
    const auto& hull = manager().getCollisionalTemplate("hull");
    ASSERT_EQ(hull.shape->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    EXPECT_EQ(static_cast<btConvexHullShape*>(hull.shape)->getNumPoints(), 8);
    const auto& ground = manager().getCollisionalTemplate("ground");
    ASSERT_EQ(ground.shape->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);

    // A ray from above meets the top face of the triangle mesh at y = 2.
    EXPECT_EQ(run("T = {} T.g = InteractionsManager.instantiateCollisionalFromTemplate('ground', '', '') T.g:enable()"
                  " local I = InteractionsManager I.setSelfCollision(I.getCollisionGroup(1), true)"
                  " local hit, p = I.rayCollisionTest(Vector3.new(0.5, 10, 0.5), Vector3.new(0.5, -10, 0.5),"
                  " I.getCollisionGroup(1)) return hit, p.y"),
              "true,2");
    run("T.g = nil collectgarbage()");
    // Unlinking frees the triangle mesh and its arrays with it.
    manager().unlinkUnreferenced();
    EXPECT_TRUE(manager().linkedCollisionalTemplateIdentifiers().empty());

    // A mesh OGRE holds in memory, with no file behind it (its prefab cube,
    // made as a window opens), is shaped as a file's would be, without a
    // data error.
    if (!Ogre::MeshManager::getSingleton().resourceExists("Prefab_Cube")) Ogre::MeshManager::getSingleton()._initialise();
    archive().add("prefab", 9,
                  "<collisionalTemplate><shapeType>convex hull</shapeType><meshName>Prefab_Cube</meshName>"
                  "</collisionalTemplate>");
    testing::internal::CaptureStderr();
    const auto& prefab = manager().getCollisionalTemplate("prefab");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(prefab.shape->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    btVector3 low, high;
    prefab.shape->getAabb(btTransform::getIdentity(), low, high);
    EXPECT_NEAR(high.x(), 50.0, 1.0) << "the prefab cube is 100 units wide";

    // A mesh the game lacks gives the unit sphere, said naming the template.
    archive().add("misspelt", 9,
                  "<collisionalTemplate><shapeType>convex hull</shapeType><meshName>templateCub.mesh</meshName>"
                  "</collisionalTemplate>");
    testing::internal::CaptureStderr();
    const auto& misspelt = manager().getCollisionalTemplate("misspelt");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in collisional template misspelt: mesh 'templateCub.mesh' is not in the game's data; a sphere "
              "of radius 1 is used\n");
    EXPECT_EQ(misspelt.shape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
}

}  // namespace
