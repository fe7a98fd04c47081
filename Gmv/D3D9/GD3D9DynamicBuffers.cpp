/*
 * Keeps one dynamic vertex buffer and one 16-bit index buffer as ring buffers. Lock appends at the
 * running position with D3DLOCK_NOOVERWRITE. When a request would not fit, it restarts at offset 0
 * with D3DLOCK_DISCARD and bumps that buffer's generation, so older Placements stop being current.
 * LockVertices/UnlockVertices and WriteVertices go through Lock and then bind the written range as
 * stream 0 via BindVertices, which remembers the bound offset and stride to skip repeated
 * SetStreamSource calls. Locks return null until Create succeeds, and Release (also run by
 * SetLost) drops both buffers and invalidates every placement and the binding.
 */
#include "Gmv/D3D9/GD3D9DynamicBuffers.h"

#include <cstring>

using namespace qv::d3d9;

bool GD3D9DynamicBuffers::Create(Device* device)
{
    Release();
    pDevice = device;
    // Halves the size after each failed attempt: with the header's limits the vertex buffer tries
    // 786432, 393216 and 196608 bytes, then gives up because 98304 is below 98305.
    for (UInt32 size = VertexBufferBytes;; size /= 2) {
        if (!Failed(device->CreateVertexBuffer(size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT,
                                               &pVertexBuffer))) {
            VertexSize = size;
            break;
        }
        pVertexBuffer = nullptr;
        if (size / 2 < MinVertexBufferBytes)
            return false;
    }
    // Index buffer halving tries 196608 then 98304 bytes. A failure here releases the vertex
    // buffer too, so Create leaves either both buffers or neither.
    for (UInt32 size = IndexBufferBytes;; size /= 2) {
        if (!Failed(device->CreateIndexBuffer(size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                              D3DPOOL_DEFAULT, &pIndexBuffer))) {
            IndexSize = size;
            break;
        }
        pIndexBuffer = nullptr;
        if (size / 2 < MinIndexBufferBytes) {
            Release();
            return false;
        }
    }
    Lost = false;
    return true;
}

void GD3D9DynamicBuffers::Release()
{
    if (pVertexBuffer)
        pVertexBuffer->Release();
    if (pIndexBuffer)
        pIndexBuffer->Release();
    pVertexBuffer = nullptr;
    pIndexBuffer = nullptr;
    VertexSize = IndexSize = 0;
    VertexPosition = IndexPosition = 0;
    // Whatever was written is gone.
    ++VertexGeneration;
    ++IndexGeneration;
    ForgetBinding();
}

void* GD3D9DynamicBuffers::Lock(bool vertices, UInt32 bytes, UInt32 margin, Placement* placement)
{
    const UInt32 size = vertices ? VertexSize : IndexSize;
    UInt32& position = vertices ? VertexPosition : IndexPosition;
    if (!bytes || bytes > size)
        return nullptr;
    UInt32 offset = position;
    DWORD flags = D3DLOCK_NOOVERWRITE;
    // The margin (the stride, for vertices) must stay free past the data, and the UInt64 sum
    // cannot overflow. Example: size 786432, position 786000, 400 bytes and a 32-byte stride sum
    // to exactly 786432, so the lock wraps to offset 0 with DISCARD.
    if ((UInt64)position + bytes + margin >= size) {
        offset = 0;
        flags = D3DLOCK_DISCARD;
        ++(vertices ? VertexGeneration : IndexGeneration);
        // Forgetting the binding makes the next BindVertices call SetStreamSource even when the
        // offset and stride equal the old ones.
        if (vertices)
            ForgetBinding();
    }
    void* data = nullptr;
    HRESULT hr = vertices ? pVertexBuffer->Lock(offset, bytes, &data, flags)
                          : pIndexBuffer->Lock(offset, bytes, &data, flags);
    if (Failed(hr))
        return nullptr;
    if (!data) {
        vertices ? pVertexBuffer->Unlock() : pIndexBuffer->Unlock();
        return nullptr;
    }
    // The position advances only after a successful lock with data, so a failed request leaves the
    // ring where it was.
    position = offset + bytes;
    placement->Offset = offset;
    placement->Generation = vertices ? VertexGeneration : IndexGeneration;
    placement->Valid = true;
    return data;
}

void* GD3D9DynamicBuffers::LockVertices(UInt32 bytes, UInt32 stride, Placement* placement)
{
    if (!pVertexBuffer)
        return nullptr;
    void* data = Lock(true, bytes, stride, placement);
    PendingOffset = placement->Offset;
    PendingStride = stride;
    return data;
}

void GD3D9DynamicBuffers::UnlockVertices()
{
    pVertexBuffer->Unlock();
    Placement written;
    written.Offset = PendingOffset;
    BindVertices(written, PendingStride);
}

bool GD3D9DynamicBuffers::WriteVertices(const void* data, UInt32 bytes, UInt32 stride, Placement* placement)
{
    void* target = LockVertices(bytes, stride, placement);
    if (!target)
        return false;
    std::memcpy(target, data, bytes);
    UnlockVertices();
    return true;
}

void* GD3D9DynamicBuffers::LockIndices(UInt32 bytes, Placement* placement)
{
    return pIndexBuffer ? Lock(false, bytes, 0, placement) : nullptr;
}

void GD3D9DynamicBuffers::UnlockIndices() { pIndexBuffer->Unlock(); }

bool GD3D9DynamicBuffers::WriteIndices(const void* data, UInt32 bytes, Placement* placement)
{
    void* target = LockIndices(bytes, placement);
    if (!target)
        return false;
    std::memcpy(target, data, bytes);
    UnlockIndices();
    return true;
}

void GD3D9DynamicBuffers::BindVertices(const Placement& placement, UInt32 stride)
{
    if (!pVertexBuffer || (BoundOffset == placement.Offset && BoundStride == stride))
        return;
    pDevice->SetStreamSource(0, pVertexBuffer, placement.Offset, stride);
    BoundOffset = placement.Offset;
    BoundStride = stride;
}

void GD3D9DynamicBuffers::BindIndices()
{
    if (pIndexBuffer)
        pDevice->SetIndices(pIndexBuffer);
}
