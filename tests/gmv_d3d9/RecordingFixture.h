#pragma once
// A renderer on a recording device, with helpers that read back what the
// renderer left on the device.

#include "Gmv/D3D9/GD3D9ShaderPrograms.h"
#include "Gmv/D3D9/GRendererD3D9.h"
#include "Gmv/Kernel/GPtr.h"
#include "Platform/D3D9/RecordingDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvtest {

using namespace qv::d3d9;

struct RecordingRenderer {
    explicit RecordingRenderer(const RecordingDevice::Options& options = RecordingDevice::Options(),
                               UInt32 flags = GRendererD3D9::VMF_NoSceneCalls | GRendererD3D9::VMF_DynamicTextures)
        : device(RecordingDevice::Create(options)), renderer(GPtr<GRendererD3D9>::Adopt(GRendererD3D9::CreateRenderer())) {
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = options.targetWidth;
        parameters.BackBufferHeight = options.targetHeight;
        ready = renderer->SetVideoMode(device, &parameters, flags, 0);
    }
    ~RecordingRenderer() {
        renderer->ReleaseResources();
        renderer.Clear();
        device->Release();
    }

    // A pass over the whole 640 x 480 target showing as many movie pixels (in twips).
    void begin(UInt32 viewportFlags = 0, GColor background = GColor(0u)) {
        GViewport viewport(640, 480, 0, 0, 640, 480, viewportFlags);
        renderer->BeginDisplay(background, viewport, 0, 640 * 20.0f, 0, 480 * 20.0f);
    }

    // The pixel slot (1-29) whose program is bound (0 for none), and whether
    // it is the slot's plain form. Programs are made in slot order (1-14,
    // then 16-29), then the plain forms in the same order, so the n-th made
    // tells its slot; slots with equal texts (2 and 5, 3 and 6) are told
    // apart that way.
    struct PixelProgram {
        int slot = 0;
        bool plain = false;
    };
    PixelProgram pixelProgram() const {
        if (!device->pixelShader()) return {};
        std::vector<PixelProgram> made;
        for (bool plain : {false, true})
            for (int slot = 1; slot < GD3D9Programs::PixelSlotCount; ++slot)
                if (plain ? GD3D9Programs::PlainPixelShaderText(slot) : GD3D9Programs::PixelShaderText(slot))
                    made.push_back({slot, plain});
        const size_t n = std::stoul(RecordingDevice::nameOf(device->pixelShader()).substr(3));
        if (n < 1 || n > made.size()) {
            ADD_FAILURE() << "pixel shader " << n << " is none of the renderer's programs";
            return {};
        }
        const PixelProgram program = made[n - 1];
        EXPECT_EQ(RecordingDevice::shaderText(device->pixelShader()),
                  program.plain ? GD3D9Programs::PlainPixelShaderText(program.slot)
                                : GD3D9Programs::PixelShaderText(program.slot));
        return program;
    }
    int pixelSlot() const { return pixelProgram().slot; }
    int vertexShaderIndex() const {
        const std::string text = RecordingDevice::shaderText(device->vertexShader());
        for (int set = 0; set < 2; ++set)
            for (int i = 1; i < GD3D9Programs::VertexShaderCount; ++i)
                if (text == GD3D9Programs::VertexShaderText(i, set == 1)) return i;
        return 0;
    }

    RecordingDevice* device;
    GPtr<GRendererD3D9> renderer;
    bool ready = false;
};

// A small fan of XY16i vertices and 16-bit indices: n triangles over n + 2 vertices.
struct FanMesh {
    explicit FanMesh(int vertexCount) {
        for (int i = 0; i < vertexCount; ++i) {
            vertices.push_back(SInt16(i * 20));
            vertices.push_back(SInt16((i % 2) * 100));
        }
        for (int i = 0; i + 2 < vertexCount; ++i) {
            indices.push_back(0);
            indices.push_back(UInt16(i + 1));
            indices.push_back(UInt16(i + 2));
        }
    }
    int triangles() const { return int(indices.size() / 3); }
    int vertexCount() const { return int(vertices.size() / 2); }
    void send(GRenderer* renderer) const {
        renderer->SetVertexData(vertices.data(), vertexCount(), GRenderer::Vertex_XY16i);
        renderer->SetIndexData(indices.data(), int(indices.size()), GRenderer::Index_16);
    }
    std::vector<SInt16> vertices;
    std::vector<UInt16> indices;
};

}  // namespace qvtest
