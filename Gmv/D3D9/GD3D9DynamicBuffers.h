// The renderer's two dynamic buffers: vertices, and 16-bit indices. Data is
// appended with NOOVERWRITE locks and the buffer wraps to its start with a
// DISCARD lock when the rest is too short; a wrap ends the life of
// everything written before it, which the generation counter tells.
#pragma once

#include "Gmv/Kernel/GTypes.h"
#include "Platform/D3D9/D3D9Device.h"

class GD3D9DynamicBuffers
{
public:
    enum : UInt32
    {
        VertexBufferBytes = 786432,
        IndexBufferBytes = 196608,
        // Creation halves the size after a failure while it is at least this.
        MinVertexBufferBytes = 98305,
        MinIndexBufferBytes = 49153,
    };
    // Where written data lives: valid while the generation is current.
    struct Placement
    {
        UInt32 Offset = 0;
        UInt32 Generation = 0;
        bool Valid = false;
    };

    GD3D9DynamicBuffers() = default;
    ~GD3D9DynamicBuffers() { Release(); }
    GD3D9DynamicBuffers(const GD3D9DynamicBuffers&) = delete;
    GD3D9DynamicBuffers& operator=(const GD3D9DynamicBuffers&) = delete;

    // Both buffers, or false with neither.
    bool Create(qv::d3d9::Device* device);
    void Release();
    bool IsCreated() const { return pVertexBuffer != nullptr; }
    bool IsLost() const { return Lost; }
    // Device loss: the buffers are released and made again at the next pass.
    void SetLost() { Release(), Lost = true; }
    UInt32 GetVertexBufferSize() const { return VertexSize; }
    UInt32 GetIndexBufferSize() const { return IndexSize; }

    // Room for bytes of vertices of a stride; null when the request is larger
    // than the buffer or the lock fails. UnlockVertices binds the written
    // range as stream 0.
    void* LockVertices(UInt32 bytes, UInt32 stride, Placement* placement);
    void UnlockVertices();
    bool WriteVertices(const void* data, UInt32 bytes, UInt32 stride, Placement* placement);
    void* LockIndices(UInt32 bytes, Placement* placement);
    void UnlockIndices();
    bool WriteIndices(const void* data, UInt32 bytes, Placement* placement);

    bool IsVertexPlacementCurrent(const Placement& p) const { return p.Valid && p.Generation == VertexGeneration; }
    bool IsIndexPlacementCurrent(const Placement& p) const { return p.Valid && p.Generation == IndexGeneration; }
    // Makes stream 0 the vertices at a placement (skipped when it already is).
    void BindVertices(const Placement& placement, UInt32 stride);
    // Binds the index buffer (the pass start does it once).
    void BindIndices();
    // The binding state is unknown again (a new pass).
    void ForgetBinding() { BoundOffset = BoundStride = ~0u; }

private:
    void* Lock(bool vertices, UInt32 bytes, UInt32 margin, Placement* placement);

    qv::d3d9::Device* pDevice = nullptr;  // not counted: the renderer holds it
    qv::d3d9::VertexBuffer* pVertexBuffer = nullptr;
    qv::d3d9::IndexBuffer* pIndexBuffer = nullptr;
    UInt32 VertexSize = 0, IndexSize = 0;
    UInt32 VertexPosition = 0, IndexPosition = 0;
    UInt32 VertexGeneration = 1, IndexGeneration = 1;
    UInt32 PendingOffset = 0, PendingStride = 0;
    UInt32 BoundOffset = ~0u, BoundStride = ~0u;
    bool Lost = false;
};
