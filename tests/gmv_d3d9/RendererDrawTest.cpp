// Draws, buffers, display passes and device loss of the renderer, seen on
// a recording device.
#include "RecordingFixture.h"

#include "Gmv/Kernel/GImage.h"

#include <cstring>

namespace {

using namespace qvtest;

// The vertex bytes a draw must have read: the mesh's vertices in index order.
std::vector<uint8_t> VerticesByIndex(const FanMesh& mesh, int firstTriangle, int triangles) {
    // Each XY16i vertex is two SInt16 values, 4 bytes, so index k starts at mesh.vertices[k * 2]
    // and contributes the 4 bytes from there. For triangle 1 of a FanMesh the indices are 0, 2, 3,
    // giving the bytes of vertex 0, then vertex 2, then vertex 3.
    std::vector<uint8_t> out;
    // Walks index positions, not triangles: firstTriangle 6 with 32 triangles covers positions 18
    // to 113. Callers skip any triangle that names a vertex past the end, so each index read below
    // names a stored vertex.
    for (int i = firstTriangle * 3; i < (firstTriangle + triangles) * 3; ++i) {
        const uint8_t* v = reinterpret_cast<const uint8_t*>(&mesh.vertices[size_t(mesh.indices[i]) * 2]);
        out.insert(out.end(), v, v + 4);
    }
    return out;
}

// Every lock of a buffer stays inside it.
void ExpectLocksInside(const RecordingDevice& device, const std::string& buffer, UInt32 size) {
    // Device lines read "Lock <buffer> <offset> <bytes>"; the space after the name keeps "vb#1"
    // from also matching a buffer such as "vb#10".
    for (const std::string& line : device.callsStartingWith("Lock " + buffer + " ")) {
        unsigned offset = 0, bytes = 0;
        // The offset skips "Lock " (5 characters), the buffer name and the space after it. An
        // ASSERT here leaves only this helper, so the calling test goes on after recording the
        // failure.
        ASSERT_EQ(std::sscanf(line.c_str() + 6 + buffer.size(), "%u %u", &offset, &bytes), 2) << line;
        // Summed in 64 bits, so a large offset plus byte count cannot wrap below size and pass.
        EXPECT_LE(UInt64(offset) + bytes, size) << line;
    }
}

// A 31-vertex fan has 29 triangles and is sent expanded with DrawPrimitive; 32 vertices (30
// triangles) go indexed with DrawIndexedPrimitive. The switch lies between these two counts, and
// either path must leave the same vertex bytes and statistics.
TEST(RendererDraw, SmallMeshesAreExpandedLargerOnesIndexed) {
    struct Case { int vertices; const char* call; } cases[] = {{31, "DrawPrimitive"}, {32, "DrawIndexedPrimitive"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertices);
        RecordingRenderer r;
        FanMesh mesh(c.vertices);
        r.begin();
        r.renderer->FillStyleColor(GColor(0xFF00FF00u));
        mesh.send(r.renderer);
        // Cleared after the data is set, so draws() holds only the draw's own calls.
        r.device->clearCalls();
        r.renderer->DrawIndexedTriangles(0, 0, mesh.vertexCount(), 0, mesh.triangles());
        ASSERT_EQ(r.device->draws().size(), 1u);
        // Only the call name before the first space is compared; the rest of the line holds its
        // arguments.
        EXPECT_EQ(r.device->draws()[0].call.substr(0, r.device->draws()[0].call.find(' ')), c.call);
        EXPECT_EQ(r.device->draws()[0].vertices, VerticesByIndex(mesh, 0, mesh.triangles()));
        GRenderer::Stats stats;
        r.renderer->GetRenderStats(&stats);
        EXPECT_EQ(stats.Triangles, UInt32(mesh.triangles()));
        // One draw call counts as one primitive, however many triangles it carries.
        EXPECT_EQ(stats.Primitives, 1u);
    }
}

TEST(RendererDraw, UploadedMeshIsReusedUntilTheBufferWraps) {
    RecordingRenderer r;
    FanMesh mesh(40);
    r.begin();
    r.renderer->FillStyleColor(GColor(0xFF00FF00u));
    mesh.send(r.renderer);
    r.device->clearCalls();
    // The same mesh drawn twice in a row: a second upload would show up as a second lock below.
    r.renderer->DrawIndexedTriangles(0, 0, mesh.vertexCount(), 0, mesh.triangles());
    r.renderer->DrawIndexedTriangles(0, 0, mesh.vertexCount(), 0, mesh.triangles());
    EXPECT_EQ(r.device->callsStartingWith("Lock vb#").size(), 1u);
    EXPECT_EQ(r.device->callsStartingWith("Lock ib#").size(), 1u);

    // Enough bitmaps to wrap the vertex buffer: the mesh must be written again.
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 4, 4));
    GPtr<GTexture> texture = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    ASSERT_TRUE(texture->InitTexture(image));
    // 7000 default-built bitmap descriptors pass through the shared vertex buffer until it wraps
    // past the mesh's earlier copy.
    std::vector<GRenderer::BitmapDesc> bitmaps(7000);
    r.renderer->DrawBitmaps(bitmaps.data(), int(bitmaps.size()), 0, int(bitmaps.size()), texture, GMatrix2D::Identity);
    r.device->clearCalls();
    r.renderer->FillStyleColor(GColor(0xFF00FF00u));
    r.renderer->DrawIndexedTriangles(0, 0, mesh.vertexCount(), 0, mesh.triangles());
    // One new vertex lock: the mesh is written afresh, and the draw must read it in index order
    // again rather than stale bytes.
    EXPECT_EQ(r.device->callsStartingWith("Lock vb#").size(), 1u);
    ASSERT_EQ(r.device->draws().size(), 1u);
    EXPECT_EQ(r.device->draws()[0].vertices, VerticesByIndex(mesh, 0, mesh.triangles()));
}

TEST(RendererDraw, TrianglesReachingOutsideTheVerticesAreDropped) {
    RecordingRenderer r;
    FanMesh mesh(40);
    // Index position 3 * 5 + 2 = 17 is the third vertex of triangle 5; vertices run from 0 to 39,
    // so 45 is out of range.
    mesh.indices[3 * 5 + 2] = 45;  // triangle 5 names a vertex that does not exist
    r.begin();
    r.renderer->FillStyleColor(GColor(0xFF00FF00u));
    mesh.send(r.renderer);
    r.renderer->DrawIndexedTriangles(0, 0, mesh.vertexCount(), 0, mesh.triangles());
    GRenderer::Stats stats;
    r.renderer->GetRenderStats(&stats);
    // 40 vertices make 38 triangles; dropping triangle 5 leaves 37, still sent in a single draw.
    EXPECT_EQ(stats.Triangles, UInt32(mesh.triangles() - 1));
    ASSERT_EQ(r.device->draws().size(), 1u);
    // The expected bytes are triangles 0-4 followed by 6-37, skipping the dropped one.
    std::vector<uint8_t> expected = VerticesByIndex(mesh, 0, 5);
    std::vector<uint8_t> rest = VerticesByIndex(mesh, 6, mesh.triangles() - 6);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(r.device->draws()[0].vertices, expected);
}

// 193 bitmaps of two triangles each: the first draw takes 192 bitmaps (384 triangles) and the
// second the one left over (2 triangles).
TEST(RendererDraw, BitmapsGoInBatchesOf192) {
    RecordingRenderer r;
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 4, 4));
    GPtr<GTexture> texture = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    ASSERT_TRUE(texture->InitTexture(image));
    std::vector<GRenderer::BitmapDesc> bitmaps(193);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        // Bitmap i sits at x = i, so the second batch starting at x = 192 shows which bitmap
        // opened it.
        bitmaps[i].Coords = GRectF(float(i), 1, float(i) + 10, 11);
        bitmaps[i].TextureCoords = GRectF(0, 0, 1, 1);
        bitmaps[i].Color = GColor(0x80112233u);
    }
    r.begin();
    r.renderer->DrawBitmaps(bitmaps.data(), 193, 0, 193, texture, GMatrix2D::Identity);
    ASSERT_EQ(r.device->draws().size(), 2u);
    EXPECT_EQ(r.device->draws()[0].primitiveCount, 384u);
    EXPECT_EQ(r.device->draws()[1].primitiveCount, 2u);
    // The last batch's first vertex is bitmap 192's top left, then its colour.
    float first[4];
    // The batch's first 16 bytes are read as four floats, x and y first; the colour follows at
    // byte 16.
    std::memcpy(first, r.device->draws()[1].vertices.data(), sizeof first);
    EXPECT_EQ(first[0], 192.0f);
    EXPECT_EQ(first[1], 1.0f);
    UInt32 color;
    std::memcpy(&color, r.device->draws()[1].vertices.data() + 16, 4);
    EXPECT_EQ(color, 0x80112233u);
    GRenderer::Stats stats;
    r.renderer->GetRenderStats(&stats);
    // 384 + 2 triangles in 2 draw calls.
    EXPECT_EQ(stats.Triangles, 386u);
    EXPECT_EQ(stats.Primitives, 2u);
}

// Traced: with a limit of 0 the first size, 786432, is made; 400000 rejects it and accepts half,
// 393216; 200000 accepts 196608 after two halvings; 196607 rejects 196608, and the next half,
// 98304, is below 98305, so creation stops and the mode fails.
TEST(RendererDraw, BufferCreationHalvesItsSizeWithinLimits) {
    // Halving stops once the size falls below 98305 bytes: 196608 is the last try.
    struct Case { UInt32 maxVertexBytes; bool ready; UInt32 size; } cases[] = {
        {0, true, 786432}, {400000, true, 393216}, {200000, true, 196608}, {196607, false, 196608}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxVertexBytes);
        RecordingDevice::Options options;
        options.maxVertexBufferBytes = c.maxVertexBytes;
        RecordingRenderer r(options);
        EXPECT_EQ(r.ready, c.ready);
        // The last CreateVertexBuffer line is the final size tried, whether it succeeded or not.
        const auto made = r.device->callsStartingWith("CreateVertexBuffer");
        EXPECT_EQ(made.back(), "CreateVertexBuffer " + std::to_string(c.size));
        if (!c.ready) {
            // Nothing is kept after a failure.
            EXPECT_EQ(r.renderer->GetDevice(), nullptr);
            EXPECT_EQ(r.device->liveResources(), 0);
        }
    }
}

TEST(RendererDraw, DrawsLargerThanTheBuffersAreSplit) {
    RecordingDevice::Options options;
    options.maxVertexBufferBytes = 200000;  // vertex buffer 196608 bytes
    options.maxIndexBufferBytes = 100000;   // index buffer 98304 bytes
    RecordingRenderer r(options);
    ASSERT_TRUE(r.ready);
    r.begin();
    r.renderer->FillStyleColor(GColor(0xFF00FF00u));

    // 20000 triangles: 120000 bytes of indices, written in chunks of 16384 triangles.
    FanMesh mesh(20002);
    mesh.send(r.renderer);
    r.renderer->DrawIndexedTriangles(0, 0, mesh.vertexCount(), 0, mesh.triangles());
    ASSERT_EQ(r.device->draws().size(), 2u);
    // The second chunk carries the remaining 3616 triangles, read in index order.
    EXPECT_EQ(r.device->draws()[0].primitiveCount, 16384u);
    EXPECT_EQ(r.device->draws()[1].vertices, VerticesByIndex(mesh, 16384, mesh.triangles() - 16384));

    // 60000 vertices (240000 bytes) do not fit: the triangles are expanded in chunks.
    r.device->clearCalls();
    // 60000 vertices at 4 bytes each exceed the 196608-byte vertex buffer, so no draw of this mesh
    // can be indexed.
    FanMesh big(60000);
    big.send(r.renderer);
    r.renderer->DrawIndexedTriangles(0, 0, big.vertexCount(), 0, big.triangles());
    UInt32 drawn = 0;
    for (const auto& draw : r.device->draws()) {
        // rfind from position 0 only matches at the start, which makes this a prefix test.
        EXPECT_EQ(draw.call.rfind("DrawPrimitive ", 0), 0u);
        drawn += draw.primitiveCount;
    }
    EXPECT_EQ(drawn, UInt32(big.triangles()));
    // The last chunk must carry the mesh's final triangles, however many the renderer put in it.
    EXPECT_EQ(r.device->draws().back().vertices,
              VerticesByIndex(big, big.triangles() - int(r.device->draws().back().primitiveCount),
                              int(r.device->draws().back().primitiveCount)));

    // A line strip of 59999 lines goes in pieces that share their end vertices.
    r.device->clearCalls();
    r.renderer->LineStyleColor(GColor(0xFFFFFFFFu));
    // The strip reads the 60000 vertices of big, still the current vertex data.
    r.renderer->DrawLineStrip(0, 59999);
    UInt32 lines = 0;
    for (size_t i = 0; i < r.device->draws().size(); ++i) {
        const auto& draw = r.device->draws()[i];
        EXPECT_EQ(draw.type, D3DPT_LINESTRIP);
        if (i > 0) {
            const auto& before = r.device->draws()[i - 1].vertices;
            // The first vertex (4 bytes) of each piece must equal the last vertex of the piece
            // before, so no segment is lost at a seam.
            EXPECT_TRUE(std::equal(draw.vertices.begin(), draw.vertices.begin() + 4, before.end() - 4));
        }
        lines += draw.primitiveCount;
    }
    EXPECT_GT(r.device->draws().size(), 1u);
    EXPECT_EQ(lines, 59999u);
    // Only the locks recorded since the last clearCalls, those of the line strip, are checked.
    ExpectLocksInside(*r.device, "vb#1", 196608);
    ExpectLocksInside(*r.device, "ib#1", 98304);
}

// The first two rows of the combined matrix as the vertex constants hold them.
struct Rows { float c0[4], c1[4]; };
// Rows 0 and 1 are vertex constants 0 and 1; in each row, entry [0] or [1] is the scale and [3]
// the offset.
Rows MatrixRows(const RecordingDevice& device) {
    Rows rows;
    std::memcpy(rows.c0, device.vertexConstant(0), sizeof rows.c0);
    std::memcpy(rows.c1, device.vertexConstant(1), sizeof rows.c1);
    return rows;
}

// At 20 twips per pixel, m00 is 2 over the frame width in twips, and the offset subtracts half a
// pixel, 1 over the viewport width. In the scissored case the scissor 100, 50, 200, 100 covers
// twips 2000 to 6000 across and 1000 to 3000 down, so m00 = 2 / 4000 and the offset moves the
// frame's left edge by 2000 twips.
TEST(RendererDisplay, ViewportIsClippedToTheTargetAndScissor) {
    struct Case {
        const char* name;
        GViewport viewport;
        float x0, x1, y0, y1;
        DWORD x, y, width, height;  // the device viewport
        float m00, m02, m11, m12;   // the matrix that maps the frame
    };
    auto scissored = [] {
        GViewport v(640, 480, 0, 0, 640, 480);
        v.SetScissorRect(100, 50, 200, 100);
        return v;
    };
    const Case cases[] = {
        {"inside", GViewport(640, 480, 0, 0, 400, 300), 0, 8000, 0, 6000, 0, 0, 400, 300,
         2 / 8000.f, -1 - 1 / 400.f, -2 / 6000.f, 1 + 1 / 300.f},
        // 100 pixels left of the target: the frame loses its first 2000 twips.
        {"left of the target", GViewport(640, 480, -100, 0, 400, 300), 0, 8000, 0, 6000, 0, 0, 300, 300,
         2 / 6000.f, -1 - 2 / 6000.f * 2000 - 1 / 300.f, -2 / 6000.f, 1 + 1 / 300.f},
        // Reaching 260 pixels past the right edge: the frame ends at 2800 twips.
        {"beyond the target", GViewport(640, 480, 500, 0, 400, 300), 0, 8000, 0, 6000, 500, 0, 140, 300,
         2 / 2800.f, -1 - 1 / 140.f, -2 / 6000.f, 1 + 1 / 300.f},
        // Zero width: no half-pixel term.
        {"zero width", GViewport(640, 480, 0, 0, 0, 300), 0, 8000, 0, 6000, 0, 0, 0, 300,
         2 / 8000.f, -1, -2 / 6000.f, 1 + 1 / 300.f},
        {"scissored", scissored(), 0, 12800, 0, 9600, 100, 50, 200, 100,
         2 / 4000.f, -1 - 2 / 4000.f * 2000 - 1 / 200.f, -2 / 2000.f, 1 + 2 / 2000.f * 1000 + 1 / 100.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRenderer r;
        r.renderer->BeginDisplay(GColor(0u), c.viewport, c.x0, c.x1, c.y0, c.y1);
        EXPECT_EQ(r.device->viewport().X, c.x);
        EXPECT_EQ(r.device->viewport().Y, c.y);
        EXPECT_EQ(r.device->viewport().Width, c.width);
        EXPECT_EQ(r.device->viewport().Height, c.height);
        EXPECT_EQ(r.device->viewport().MaxZ, 0.0f);
        const FanMesh mesh(3);  // the renderer reads it until the next data is set
        mesh.send(r.renderer);
        r.renderer->FillStyleColor(GColor(0xFFFFFFFFu));
        r.renderer->DrawIndexedTriangles(0, 0, 3, 0, 1);
        const Rows rows = MatrixRows(*r.device);
        // Scales are compared to 1e-9, and offsets, which sum several terms near 1, to 1e-5.
        EXPECT_NEAR(rows.c0[0], c.m00, 1e-9);
        EXPECT_NEAR(rows.c0[3], c.m02, 1e-5);
        EXPECT_NEAR(rows.c1[1], c.m11, 1e-9);
        EXPECT_NEAR(rows.c1[3], c.m12, 1e-5);
    }
}

// Alpha 0 draws nothing; opaque red draws the quad with blending off; half alpha draws it with
// blending on.
TEST(RendererDisplay, BackgroundQuadDependsOnItsAlpha) {
    struct Case { UInt32 color; bool drawn; DWORD blending; } cases[] = {
        {0x00FF0000u, false, 1}, {0xFFFF0000u, true, 0}, {0x80FF0000u, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        RecordingRenderer r;
        // The frame, -20 to 12780 by 10 to 9610 twips, becomes the quad's corners as 16-bit
        // integers.
        r.renderer->BeginDisplay(GColor(c.color), GViewport(640, 480, 0, 0, 640, 480), -20, 12780, 10, 9610);
        const auto& draws = r.device->draws();
        ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(r.device->renderState(D3DRS_ALPHABLENDENABLE), c.blending);
        if (!c.drawn) continue;
        EXPECT_EQ(draws[0].type, D3DPT_TRIANGLESTRIP);
        SInt16 quad[8];
        ASSERT_EQ(draws[0].vertices.size(), sizeof quad);
        std::memcpy(quad, draws[0].vertices.data(), sizeof quad);
        // Strip order: top left, top right, bottom left, bottom right.
        const SInt16 expected[8] = {-20, 10, 12780, 10, -20, 9610, 12780, 9610};
        EXPECT_TRUE(std::equal(quad, quad + 8, expected));
        // Pixel constant 0 holds the background colour; its red channel is 1.0 for 0xFF.
        EXPECT_EQ(r.device->pixelConstant(0)[0], 1.0f);
    }
}

// Counts what a texture's owners are told.
struct EventCounter : GTexture::ChangeHandler {
    // events is indexed by the event type, three kinds in all.
    void OnChange(GRenderer*, EventType event) override { ++events[event]; }
    bool Recreate(GRenderer*) override { return false; }
    int events[3] = {0, 0, 0};
};

TEST(RendererDevice, DisplayStatusFollowsTheCooperativeLevel) {
    // Both lost states tell each texture owner once that its data is lost and mark the texture
    // invalid; D3D_OK tells nothing.
    struct Case { HRESULT level; GRendererD3D9::DisplayStatus status; int lost; } cases[] = {
        {D3D_OK, GRendererD3D9::Display_Ok, 0},
        {D3DERR_DEVICELOST, GRendererD3D9::Display_Lost, 1},
        {D3DERR_DEVICENOTRESET, GRendererD3D9::Display_NeedsReset, 1}};
    for (const Case& c : cases) {
        RecordingRenderer r;
        GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, 4, 4));
        GPtr<GTexture> texture = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
        ASSERT_TRUE(texture->InitTexture(image));
        EventCounter owner;
        texture->AddChangeHandler(&owner);
        r.device->setCooperativeLevel(c.level);
        EXPECT_EQ(r.renderer->CheckDisplayStatus(), c.status);
        EXPECT_EQ(owner.events[GTexture::ChangeHandler::Event_DataLost], c.lost);
        EXPECT_EQ(texture->IsDataValid(), c.lost == 0);
        // Removed before owner leaves scope at the end of this pass.
        texture->RemoveChangeHandler(&owner);
    }
    // Without SetVideoMode the renderer has no mode to report.
    GPtr<GRendererD3D9> idle = GPtr<GRendererD3D9>::Adopt(GRendererD3D9::CreateRenderer());
    EXPECT_EQ(idle->CheckDisplayStatus(), GRendererD3D9::Display_NoMode);
}

TEST(RendererDevice, ResetKeepsUserTexturesAndReleaseLetsEverythingGo) {
    RecordingRenderer r;
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 4, 4));
    GPtr<GTexture> own = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    ASSERT_TRUE(own->InitTexture(image));
    Texture* deviceTexture = nullptr;
    // A managed-pool texture made directly on the device, then wrapped below as the user texture.
    ASSERT_FALSE(Failed(r.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &deviceTexture)));
    GPtr<GTextureD3D9> user = GPtr<GTextureD3D9>::Adopt(static_cast<GTextureD3D9*>(r.renderer->CreateTexture()));
    ASSERT_TRUE(user->InitTextureFromD3D(deviceTexture, 4, 4, true));
    // The test drops its own reference at once; the device count at the end shows the renderer let
    // go of the rest.
    deviceTexture->Release();
    EventCounter ownEvents, userEvents;
    own->AddChangeHandler(&ownEvents);
    user->AddChangeHandler(&userEvents);

    // A reset marks the renderer's own texture lost and tells its owner, while the user texture
    // keeps its data; afterwards the renderer holds no device.
    EXPECT_TRUE(r.renderer->ResetVideoMode());
    EXPECT_FALSE(own->IsDataValid());
    EXPECT_TRUE(user->IsDataValid());
    EXPECT_EQ(ownEvents.events[GTexture::ChangeHandler::Event_DataLost], 1);
    EXPECT_EQ(userEvents.events[GTexture::ChangeHandler::Event_DataLost], 0);
    EXPECT_EQ(r.renderer->GetDevice(), nullptr);

    // Releasing tells both owners once that the renderer is gone and detaches own from it.
    r.renderer->ReleaseResources();
    EXPECT_EQ(userEvents.events[GTexture::ChangeHandler::Event_RendererReleased], 1);
    EXPECT_EQ(ownEvents.events[GTexture::ChangeHandler::Event_RendererReleased], 1);
    EXPECT_EQ(own->GetRenderer(), nullptr);
    EXPECT_FALSE(own->InitTexture(image));  // a detached texture refuses
    // No device object, the user texture's included, outlives the release.
    EXPECT_EQ(r.device->liveResources(), 0);
    own->RemoveChangeHandler(&ownEvents);
    user->RemoveChangeHandler(&userEvents);
}

TEST(RendererDevice, CapsWithAndWithoutADevice) {
    GPtr<GRendererD3D9> idle = GPtr<GRendererD3D9>::Adopt(GRendererD3D9::CreateRenderer());
    GRenderer::RenderCaps caps;
    // Without a device the call fails, yet it still fills the fields checked below.
    EXPECT_FALSE(idle->GetRenderCaps(&caps));
    EXPECT_EQ(caps.CapBits, 0x10104u);
    EXPECT_EQ(caps.VertexFormats, 0x1Bu);
    EXPECT_EQ(caps.BlendModes, 0x36Bu);

    RecordingRenderer r;
    EXPECT_TRUE(r.renderer->GetRenderCaps(&caps));
    // A device adds further bits to those of the idle renderer; the size limit comes from the
    // recording device.
    EXPECT_EQ(caps.CapBits, 0x10104u | 0x1200u | 0x2000u);
    EXPECT_EQ(caps.MaxTextureSize, 4096u);
}

}  // namespace
