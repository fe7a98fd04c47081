// The OpenGL device's buffers as a renderer streams through them, read
// back: appends, discarding wraps that renew the storage of buffers still
// drawn from, locks without a promise, memory draws that wrap and outgrow
// their stream, and shader constants that stay the device's whichever
// program draws. Every case runs with buffers mapped once (persistently)
// and with a map per lock (contexts without immutable storage).
#include "Platform/D3D9/D3D9Shader.h"
#include "Platform/D3D9/GLApi.h"
#include "Platform/D3D9/GLDevice.h"
#include "tools/GmvGLContext/GLTestContext.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <type_traits>
#include <initializer_list>
#include <vector>

namespace {

using namespace qv::d3d9;
using qvtest::GLTestContext;

constexpr int kSize = 64;
constexpr int kColumns = 8;  // quads side by side, each kSize / kColumns pixels wide
constexpr UINT kQuadBytes = 4 * 2 * sizeof(float);

using Rgb = std::array<int, 3>;

Rgb ColumnColour(int column) { return {(40 + 27 * column) % 256, 255 - 25 * column, (90 * column) % 256}; }

// A device over a test framebuffer with one declaration (two floats of
// position) and programs that fill with pixel constant c0, as is or with
// red and blue swapped.
class StreamingDevice {
public:
    explicit StreamingDevice(bool persistentBuffers) : context(kSize, kSize) {
        if (!context.ready()) {
            problem = context.error();
            return;
        }
        GLDevice::Options options;
        options.targetWidth = options.targetHeight = kSize;
        options.followDeviceEvents = false;
        options.noBufferStorage = !persistentBuffers;
        device = GLDevice::Create(options, &problem);
        if (!device) return;
        vertex = makeShader<VertexShader>(ShaderStage::Vertex, "#version 120\nattribute vec4 a_position;\n"
                                                 "void main()\n{\n    gl_Position = vec4(a_position.xy, 0.0, 1.0);\n}\n");
        plain = makeShader<PixelShader>(ShaderStage::Pixel, "#version 120\nuniform vec4 pc[4];\n"
                                               "void main()\n{\n    gl_FragColor = pc[0];\n}\n");
        swapped = makeShader<PixelShader>(ShaderStage::Pixel, "#version 120\nuniform vec4 pc[4];\n"
                                                 "void main()\n{\n    gl_FragColor = pc[0].bgra;\n}\n");
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
        device->CreateVertexDeclaration(elements, &declaration);
    }
    ~StreamingDevice() {
        for (Unknown* made : made_) made->Release();
        if (declaration) declaration->Release();
        if (device) device->Release();
    }
    bool ready() const { return problem.empty() && vertex && plain && swapped && declaration; }

    VertexBuffer* buffer(UINT bytes) {
        VertexBuffer* made = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, &made),
                  D3D_OK);
        if (made) made_.push_back(made);
        return made;
    }

    void beginPass() {
        context.clear(0, 0, 0, 1);
        device->SaveHostState();
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(vertex);
        device->SetPixelShader(plain);
    }
    void endPass() {
        device->RestoreHostState();
        image = context.read();
    }

    // Writes the quad of a column at offset with a lock of the given flags.
    static void WriteQuad(VertexBuffer* buffer, UINT offset, DWORD flags, int column) {
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(offset, kQuadBytes, &data, flags), D3D_OK);
        ASSERT_NE(data, nullptr);
        const float left = -1.0f + 2.0f * column / kColumns, right = left + 2.0f / kColumns;
        const float strip[8] = {left, -1, right, -1, left, 1, right, 1};
        std::memcpy(data, strip, sizeof strip);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
    }
    void setColour(const Rgb& colour) {
        const float c0[4] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f};
        device->SetPixelShaderConstantF(0, c0, 1);
    }
    void drawQuad(VertexBuffer* buffer, UINT offset, const Rgb& colour) {
        setColour(colour);
        device->SetStreamSource(0, buffer, offset, 2 * sizeof(float));
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    }

    Rgb column(int index) const {
        const uint8_t* p = &image[(size_t(kSize / 2) * kSize + size_t(index) * (kSize / kColumns) + kSize / kColumns / 2) * 4];
        return {p[0], p[1], p[2]};
    }

    GLTestContext context;
    GLDevice* device = nullptr;
    VertexShader* vertex = nullptr;
    PixelShader* plain = nullptr;
    PixelShader* swapped = nullptr;
    VertexDeclaration* declaration = nullptr;
    std::string problem;
    std::vector<uint8_t> image;

private:
    template <class Shader>
    Shader* makeShader(ShaderStage stage, const std::string& text) {
        ShaderCode* code = nullptr;
        if (CompileShader(text.c_str(), UINT(text.size()), "main", stage == ShaderStage::Vertex ? "vs_2_0" : "ps_2_0",
                          &code, nullptr) != D3D_OK)
            return nullptr;
        made_.push_back(code);
        if constexpr (std::is_same_v<Shader, VertexShader>) {
            VertexShader* shader = nullptr;
            device->CreateVertexShader(code, &shader);
            if (shader) made_.push_back(shader);
            return shader;
        } else {
            PixelShader* shader = nullptr;
            device->CreatePixelShader(code, &shader);
            if (shader) made_.push_back(shader);
            return shader;
        }
    }
    std::vector<Unknown*> made_;
};

::testing::AssertionResult Near(const Rgb& actual, const Rgb& expected) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(actual[c] - expected[c]) > 1)
            return ::testing::AssertionFailure() << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                                 << "), expected (" << expected[0] << ", " << expected[1] << ", "
                                                 << expected[2] << ")";
    return ::testing::AssertionSuccess();
}

class GLStreaming : public ::testing::TestWithParam<bool> {};

#define REQUIRE_DEVICE(d)                                                        \
    do {                                                                         \
        if (!(d).ready()) GTEST_SKIP() << "no OpenGL device here: " << (d).problem; \
    } while (0)

// A buffer with room for three quads takes eight, as the renderer streams:
// appending while there is room, discarding from the start when there is
// not (after draws that read the buffer), and once with no promise at all.
// Each column shows the quad and colour written for it.
TEST_P(GLStreaming, EachDrawShowsWhatWasWrittenForItAcrossWraps) {
    StreamingDevice d(GetParam());
    REQUIRE_DEVICE(d);
    VertexBuffer* buffer = d.buffer(3 * kQuadBytes);
    ASSERT_NE(buffer, nullptr);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        d.beginPass();
        UINT position = 0;
        for (int column = 0; column < kColumns; ++column) {
            DWORD flags = D3DLOCK_NOOVERWRITE;
            if (position + kQuadBytes > 3 * kQuadBytes) flags = D3DLOCK_DISCARD, position = 0;
            if (column == 5) flags = 0;  // waits for the draws before it
            StreamingDevice::WriteQuad(buffer, position, flags, column);
            d.drawQuad(buffer, position, ColumnColour(column));
            position += kQuadBytes;
        }
        d.endPass();
        for (int column = 0; column < kColumns; ++column)
            EXPECT_TRUE(Near(d.column(column), ColumnColour(column))) << "column " << column;
    }
}

// Two buffers drawn, then both rewritten with discarding locks before
// either is drawn again: the second may get the OpenGL name the first just
// gave up, with the same stride and offset as the last draw. The draw must
// still read the second buffer's new quad, not the first one's old storage.
TEST_P(GLStreaming, RenewedBuffersAreReadThroughTheirNewStorage) {
    StreamingDevice d(GetParam());
    REQUIRE_DEVICE(d);
    VertexBuffer* first = d.buffer(kQuadBytes);
    VertexBuffer* second = d.buffer(kQuadBytes);
    ASSERT_TRUE(first && second);
    d.beginPass();
    for (int round = 0; round < kColumns / 2; ++round) {
        const int firstColumn = 2 * round, secondColumn = 2 * round + 1;
        StreamingDevice::WriteQuad(first, 0, D3DLOCK_DISCARD, firstColumn);
        StreamingDevice::WriteQuad(second, 0, D3DLOCK_DISCARD, secondColumn);
        d.drawQuad(second, 0, ColumnColour(secondColumn));
        d.drawQuad(first, 0, ColumnColour(firstColumn));
    }
    d.endPass();
    for (int column = 0; column < kColumns; ++column)
        EXPECT_TRUE(Near(d.column(column), ColumnColour(column))) << "column " << column;
}

// Memory draws stream through a buffer of the device's own: one larger than
// it (the stream grows), then enough to wrap it several times. Each draw is
// a strip of degenerate triangles ending with its column's quad.
TEST_P(GLStreaming, MemoryDrawsThatWrapAndOutgrowTheirStream) {
    StreamingDevice d(GetParam());
    REQUIRE_DEVICE(d);
    auto memoryQuad = [&](int column, size_t padding) {
        const float left = -1.0f + 2.0f * column / kColumns, right = left + 2.0f / kColumns;
        std::vector<float> strip(2 * padding, -1.0f);  // all at one corner: nothing drawn
        for (float v : {left, -1.0f, left, -1.0f, right, -1.0f, left, 1.0f, right, 1.0f}) strip.push_back(v);
        d.setColour(ColumnColour(column));
        const UINT vertices = UINT(strip.size() / 2);
        EXPECT_EQ(d.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, vertices - 2, strip.data(), 2 * sizeof(float)), D3D_OK);
    };
    d.beginPass();
    memoryQuad(0, 12000);  // 96 kB
    for (int column = 1; column < kColumns; ++column) memoryQuad(column, 4000);
    d.endPass();
    for (int column = 0; column < kColumns; ++column)
        EXPECT_TRUE(Near(d.column(column), ColumnColour(column))) << "column " << column;
}

// Shader constants are the device's: a program drawn again after another
// one changed them draws with the new values, and one that never saw the
// last change gets it too.
TEST_P(GLStreaming, ConstantsStayTheDevicesWhicheverProgramDraws) {
    StreamingDevice d(GetParam());
    REQUIRE_DEVICE(d);
    VertexBuffer* buffer = d.buffer(kColumns * kQuadBytes);
    ASSERT_NE(buffer, nullptr);
    const Rgb red{200, 10, 20}, green{10, 200, 20};
    auto swap = [](const Rgb& c) { return Rgb{c[2], c[1], c[0]}; };
    struct Step {
        PixelShader* StreamingDevice::*program;
        const Rgb* colour;  // null: constants left as they are
    };
    const Step steps[kColumns] = {{&StreamingDevice::plain, &red},   {&StreamingDevice::swapped, &green},
                                  {&StreamingDevice::plain, nullptr}, {&StreamingDevice::plain, &red},
                                  {&StreamingDevice::swapped, &red},  {&StreamingDevice::swapped, nullptr},
                                  {&StreamingDevice::plain, &red},    {&StreamingDevice::swapped, &green}};
    d.beginPass();
    Rgb current{0, 0, 0};
    std::vector<Rgb> expected;
    for (int column = 0; column < kColumns; ++column) {
        const Step& step = steps[column];
        if (step.colour) current = *step.colour, d.setColour(current);
        d.device->SetPixelShader(d.*step.program);
        StreamingDevice::WriteQuad(buffer, UINT(column) * kQuadBytes, column ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD,
                                   column);
        d.device->SetStreamSource(0, buffer, UINT(column) * kQuadBytes, 2 * sizeof(float));
        EXPECT_EQ(d.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        expected.push_back(step.program == &StreamingDevice::plain ? current : swap(current));
    }
    d.endPass();
    for (int column = 0; column < kColumns; ++column)
        EXPECT_TRUE(Near(d.column(column), expected[size_t(column)])) << "column " << column;
}

// Lost buffers refuse locks; after the reset, new ones stream as before.
TEST_P(GLStreaming, BuffersMadeAfterALossStreamAsBefore) {
    StreamingDevice d(GetParam());
    REQUIRE_DEVICE(d);
    VertexBuffer* lost = nullptr;
    ASSERT_EQ(d.device->CreateVertexBuffer(kQuadBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, &lost),
              D3D_OK);
    d.device->LoseDevice();
    void* data = nullptr;
    EXPECT_EQ(lost->Lock(0, kQuadBytes, &data, D3DLOCK_DISCARD), D3DERR_DEVICELOST);
    d.device->EndLoss();
    EXPECT_NE(d.device->Reset(nullptr), D3D_OK);  // the lost buffer is still alive
    lost->Release();
    ASSERT_EQ(d.device->Reset(nullptr), D3D_OK) << d.device->LastError();

    VertexBuffer* buffer = d.buffer(2 * kQuadBytes);
    ASSERT_NE(buffer, nullptr);
    d.beginPass();
    for (int column = 0; column < 3; ++column) {
        const UINT position = UINT(column % 2) * kQuadBytes;
        StreamingDevice::WriteQuad(buffer, position, position ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD, column);
        d.drawQuad(buffer, position, ColumnColour(column));
    }
    d.endPass();
    for (int column = 0; column < 3; ++column)
        EXPECT_TRUE(Near(d.column(column), ColumnColour(column))) << "column " << column;
}

INSTANTIATE_TEST_SUITE_P(MappedOnceAndPerLock, GLStreaming, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Persistent" : "MapPerLock";
                         });

}  // namespace
