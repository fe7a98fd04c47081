// Vertex formats and the vertex array of meshes.
#include "Gmv/Kernel/GMvVertexArray.h"

#include "support/NullRenderer.h"

#include <gtest/gtest.h>

namespace {

TEST(VertexArray, FormatsStoreWhatTheyHold) {
    // stride is in bytes; readX and readY are what reading back should give.
    struct Case { UInt32 format; UInt32 stride; float x, y; float readX, readY; UInt32 color, factors; } cases[] = {
        {GRenderer::Vertex_XY16i, 4, -3.7f, 12.9f, -3, 12, 0, 0},
        {GRenderer::Vertex_XY32f, 8, -3.7f, 12.5f, -3.7f, 12.5f, 0, 0},
        {GRenderer::Vertex_XY16iC32, 8, 70000.0f, -70000.0f, 32767, -32768, 0xFF102030u, 0},
        {GRenderer::Vertex_XY16iCF32, 12, 1.5f, 2.5f, 1, 2, 0xFF102030u, 0x80000040u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        GMvVertexArray array(c.format);
        EXPECT_EQ(array.GetStride(), c.stride);
        const GMvVertexInterface* vi = nullptr;
        void* v = array.AllocVertex(&vi);
        ASSERT_NE(v, nullptr);
        // The same colour and factors are written to every format; formats that do not store them
        // read back 0.
        vi->SetVertex(v, c.x, c.y, 0xFF102030u);
        vi->SetFactors(v, 0x80000040u);
        float x, y;
        vi->GetVertexXY(v, &x, &y);
        // 16-bit integer formats drop the fraction toward zero (-3.7 gives -3) and clamp to -32768
        // to 32767.
        EXPECT_EQ(x, c.readX);
        EXPECT_EQ(y, c.readY);
        EXPECT_EQ(vi->GetColor(v), c.color);
        EXPECT_EQ(vi->GetFactors(v), c.factors);
        // SetVertex clears the factors of the format that has them.
        vi->SetVertex(v, 0, 0, 0);
        EXPECT_EQ(vi->GetFactors(v), 0u);
    }
}

TEST(VertexArray, FormatlessArrayIgnoresWrites) {
    GMvVertexArray array(7);  // unknown codes take format 0
    EXPECT_EQ(array.GetFormat(), 0u);
    const GMvVertexInterface* vi = nullptr;
    // Allocation fails, yet vi is still set to an interface whose writes do nothing and whose
    // reads give 0, which the lines below rely on.
    EXPECT_EQ(array.AllocVertex(&vi), nullptr);
    UInt32 scratch[3] = {1, 2, 3};
    vi->SetVertex(scratch, 5, 6, 7);
    float x = 1, y = 1;
    vi->GetVertexXY(scratch, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(scratch[0], 1u);
}

TEST(VertexArray, StorageGrowsShrinksAndChangesFormat) {
    GMvVertexArray array(GRenderer::Vertex_XY16iCF32, 10);
    EXPECT_EQ(array.GetCapacity(), 10u);
    // Reserve with true shrinks the storage to the requested size, but never below the current
    // count of 4.
    array.Resize(4);  // the storage stays
    EXPECT_EQ(array.GetCapacity(), 10u);
    array.Reserve(6, true);
    EXPECT_EQ(array.GetCapacity(), 6u);
    array.Reserve(2, true);  // never below the count
    EXPECT_EQ(array.GetCapacity(), 4u);

    // The format change is refused while the array holds vertices.
    EXPECT_FALSE(array.SetFormat(GRenderer::Vertex_XY16i));  // holds vertices
    array.Clear();
    array.Reserve(10, true);
    EXPECT_TRUE(array.SetFormat(GRenderer::Vertex_XY16i));
    EXPECT_EQ(array.GetCapacity(), 30u);  // 10 vertices of 12 bytes hold 30 of 4

    // AllocVertex makes 16 more when full; Append joins equal formats only.
    for (int i = 0; i < 31; ++i) {
        const GMvVertexInterface* vi;
        vi = nullptr;
        // The first 30 vertices fill the capacity; the 31st grows it by 16 to 46.
        array.GetInterface()->SetVertexXY(array.AllocVertex(&vi), float(i), float(-i));
    }
    EXPECT_EQ(array.GetCount(), 31u);
    EXPECT_EQ(array.GetCapacity(), 46u);
    GMvVertexArray other(GRenderer::Vertex_XY16i, 2);
    // other holds 2 vertices; only the second is set, and it becomes vertex 32 after the append.
    other.GetInterface()->SetVertexXY(other.GetVertex(1), 100, 200);
    array.Append(other);
    EXPECT_EQ(array.GetCount(), 33u);
    float x, y;
    array.GetInterface()->GetVertexXY(array.GetVertex(32), &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    array.GetInterface()->GetVertexXY(array.GetVertex(30), &x, &y);
    // Vertex 30 is the last one allocated in the loop, with i equal to 30.
    EXPECT_EQ(x, 30);
    GMvVertexArray colours(GRenderer::Vertex_XY16iC32, 1);
    // The formats differ, so nothing is appended and the count stays at 33.
    array.Append(colours);
    EXPECT_EQ(array.GetCount(), 33u);
}

// Records the arguments of SetVertexData so the test can check them; it makes no textures.
struct VertexDataSpy : qvtest::NullRenderer {
    GTexture* CreateTexture() override { return nullptr; }
    void SetVertexData(const void* data, int count, VertexFormat format, CachedData* cache) override {
        seenData = data, seenCount = count, seenFormat = format, seenCache = cache;
    }
    const void* seenData = nullptr;
    int seenCount = -1;
    VertexFormat seenFormat = Vertex_None;
    CachedData* seenCache = nullptr;
};

TEST(VertexArray, SendsItsVerticesToTheRenderer) {
    GMvVertexArray array(GRenderer::Vertex_XY16iC32, 5);
    VertexDataSpy renderer;
    GRenderer::CachedData cache;
    // The renderer should get the array's own buffer, its count of 5, its format and the caller's
    // cache.
    array.SendToRenderer(&renderer, &cache);
    EXPECT_EQ(renderer.seenData, array.GetData());
    EXPECT_EQ(renderer.seenCount, 5);
    EXPECT_EQ(renderer.seenFormat, GRenderer::Vertex_XY16iC32);
    EXPECT_EQ(renderer.seenCache, &cache);
}

}  // namespace
