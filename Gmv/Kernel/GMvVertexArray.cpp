/*
 * Implements the vertex formats and the growable vertex array. Each format record pairs a stride
 * with a shared, stateless interface object that reads and writes one vertex at fixed byte
 * offsets. Writers call AllocVertex and then the returned interface's setters without knowing the
 * layout. The array keeps Count vertices in Capacity slots of one heap block. Growth goes through
 * Reallocate, which leaves everything unchanged when allocation fails.
 */
#include "Gmv/Kernel/GMvVertexArray.h"

#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GSaturate.h"

#include <cmath>
#include <cstring>

namespace {

SInt16 ToInt16(float v) { return GSaturate<SInt16>(v); }

// Byte-wise copies let vertices sit at any alignment without reading through a cast pointer.
template <class T>
T Load(const void* p, UPInt offset)
{
    T v;
    std::memcpy(&v, static_cast<const UByte*>(p) + offset, sizeof(T));
    return v;
}

template <class T>
void Store(void* p, UPInt offset, T v)
{
    std::memcpy(static_cast<UByte*>(p) + offset, &v, sizeof(T));
}

const GMvVertexInterface* Interface(UInt32 format)
{
    static const GMvVertexInterface none;
    static const GMvVertexInterface_XY16i xy16i;
    static const GMvVertexInterface_XY32f xy32f;
    static const GMvVertexInterface_XY16iC32 xy16ic32;
    static const GMvVertexInterface_XY16iCF32 xy16icf32;
    // Indexed directly by format code with no range check; only Get calls it, with codes 0 to 4.
    static const GMvVertexInterface* const table[] = {&none, &xy16i, &xy32f, &xy16ic32, &xy16icf32};
    return table[format];
}

}  // namespace

void GMvVertexInterface_XY16i::SetVertexXY(void* vertex, float x, float y) const
{
    // XY16i layout: x at byte 0, y at byte 2; the colour formats add the colour at 4 and the
    // factors at 8.
    Store<SInt16>(vertex, 0, ToInt16(x));
    Store<SInt16>(vertex, 2, ToInt16(y));
}

void GMvVertexInterface_XY16i::GetVertexXY(const void* vertex, float* x, float* y) const
{
    *x = Load<SInt16>(vertex, 0);
    *y = Load<SInt16>(vertex, 2);
}

void GMvVertexInterface_XY32f::SetVertexXY(void* vertex, float x, float y) const
{
    Store<float>(vertex, 0, x);
    Store<float>(vertex, 4, y);
}

void GMvVertexInterface_XY32f::GetVertexXY(const void* vertex, float* x, float* y) const
{
    *x = Load<float>(vertex, 0);
    *y = Load<float>(vertex, 4);
}

void GMvVertexInterface_XY16iC32::SetVertex(void* vertex, float x, float y, UInt32 color) const
{
    SetVertexXY(vertex, x, y);
    SetColor(vertex, color);
}

void GMvVertexInterface_XY16iC32::SetColor(void* vertex, UInt32 color) const { Store<UInt32>(vertex, 4, color); }

UInt32 GMvVertexInterface_XY16iC32::GetColor(const void* vertex) const { return Load<UInt32>(vertex, 4); }

void GMvVertexInterface_XY16iCF32::SetVertex(void* vertex, float x, float y, UInt32 color) const
{
    GMvVertexInterface_XY16iC32::SetVertex(vertex, x, y, color);
    // Factors start at 0 in each vertex written this way.
    SetFactors(vertex, 0);
}

void GMvVertexInterface_XY16iCF32::SetFactors(void* vertex, UInt32 factors) const { Store<UInt32>(vertex, 8, factors); }

UInt32 GMvVertexInterface_XY16iCF32::GetFactors(const void* vertex) const { return Load<UInt32>(vertex, 8); }

const GMvVertexFormatDesc* GMvVertexFormatDesc::Get(UInt32 format)
{
    static const GMvVertexFormatDesc table[] = {
        {GRenderer::Vertex_None, 0, Interface(0)},       {GRenderer::Vertex_XY16i, 4, Interface(1)},
        {GRenderer::Vertex_XY32f, 8, Interface(2)},      {GRenderer::Vertex_XY16iC32, 8, Interface(3)},
        {GRenderer::Vertex_XY16iCF32, 12, Interface(4)},
    };
    // Format records share their interfaces, so two arrays have the same format exactly when their
    // record pointers match.
    return &table[format <= GRenderer::Vertex_XY16iCF32 ? format : 0];
}

GMvVertexArray::GMvVertexArray(UInt32 format, UInt32 count) : pFormat(GMvVertexFormatDesc::Get(format))
{
    Resize(count);
}

GMvVertexArray::~GMvVertexArray()
{
    if (pData)
        GMemory::Free(pData);
}

void GMvVertexArray::Reallocate(UInt32 capacity)
{
    // Capacity 0 frees the storage; a failed allocation returns before anything changes, keeping
    // the old block, count and capacity.
    UByte* block = capacity ? static_cast<UByte*>(GMemory::Alloc((UPInt)capacity * pFormat->Stride)) : nullptr;
    if (capacity && !block)
        return;
    if (pData) {
        if (block)
            std::memcpy(block, pData, (UPInt)(Count < capacity ? Count : capacity) * pFormat->Stride);
        GMemory::Free(pData);
    }
    pData = block;
    Capacity = capacity;
    if (Count > Capacity)
        Count = Capacity;
}

void GMvVertexArray::Resize(UInt32 n)
{
    // Shrinking only lowers the count and keeps the storage. Growth past the capacity allocates
    // exactly n slots, and the count stays as it was when that fails.
    if (n == Count || pFormat->Stride == 0)
        return;
    if (n > Capacity && n > Count) {
        Reallocate(n);
        if (Capacity < n)
            return;
    }
    Count = n;
}

void GMvVertexArray::Reserve(UInt32 n, bool shrink)
{
    // n of 0 does nothing, and n below the count is raised to it: with 10 vertices in 64 slots,
    // Reserve(4, true) reallocates to 10.
    if (pFormat->Stride == 0 || n == Capacity || n == 0)
        return;
    if (n < Count)
        n = Count;
    if (n > Capacity || (shrink && n != Capacity))
        Reallocate(n);
}

void GMvVertexArray::Append(const GMvVertexArray& other)
{
    if (other.pFormat != pFormat || pFormat->Stride == 0 || other.Count == 0)
        return;
    const UInt32 total = Count + other.Count;
    // Grows to exactly the total; when that fails nothing is appended.
    Reserve(total);
    if (Capacity < total)
        return;
    std::memcpy(pData + (UPInt)Count * pFormat->Stride, other.pData, (UPInt)other.Count * pFormat->Stride);
    Count = total;
}

void* GMvVertexArray::AllocVertex(const GMvVertexInterface** vertexInterface)
{
    // For format none the stride is 0, so Reserve does nothing and a null vertex is returned with
    // the do-nothing interface.
    if (Count == Capacity)
        Reserve(Capacity + 16);
    if (Count >= Capacity) {
        *vertexInterface = GMvVertexFormatDesc::Get(GRenderer::Vertex_None)->pInterface;
        return nullptr;
    }
    *vertexInterface = pFormat->pInterface;
    return GetVertex(Count++);
}

bool GMvVertexArray::SetFormat(UInt32 format)
{
    if (Count)
        return false;
    const GMvVertexFormatDesc* next = GMvVertexFormatDesc::Get(format);
    // Capacity keeps its byte size: 6 slots of 8 bytes become 4 slots of 12, and format none gives
    // 0 slots.
    Capacity = next->Stride ? Capacity * pFormat->Stride / next->Stride : 0;
    pFormat = next;
    return true;
}

void GMvVertexArray::SendToRenderer(GRenderer* renderer, GRenderer::CachedData* cache) const
{
    renderer->SetVertexData(pData, (int)Count, static_cast<GRenderer::VertexFormat>(pFormat->Format), cache);
}
