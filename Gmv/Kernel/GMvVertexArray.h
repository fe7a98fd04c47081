// Vertex formats of meshes and the growable vertex array that the
// tessellation, edge anti-aliasing and mesh sets write into. Code that
// writes vertices does not know the layout: it asks the array for a vertex
// and gets the vertex's address with the format's interface.
//
// Formats (little-endian, no padding; colours are GColor words, which the
// renderer reads as the bytes red, green, blue, alpha):
//   0 none                     0 bytes
//   1 XY16i      x, y int16    4 bytes
//   2 XY32f      x, y float    8 bytes
//   3 XY16iC32   + colour      8 bytes
//   4 XY16iCF32  + factors     12 bytes (alpha byte scales the alpha, blue
//                              byte weighs the texture against the colour)
// The 16-bit formats truncate coordinates toward zero (clamped to the int16
// range, NaN as 0).
#pragma once

#include "Gmv/Kernel/GRenderer.h"

class GMvVertexInterface
{
public:
    virtual ~GMvVertexInterface() {}
    virtual void SetVertex(void* vertex, float x, float y, UInt32 color) const {}
    virtual void SetVertexXY(void* vertex, float x, float y) const {}
    virtual void GetVertexXY(const void* vertex, float* x, float* y) const { *x = *y = 0; }
    virtual void SetColor(void* vertex, UInt32 color) const {}
    virtual void SetFactors(void* vertex, UInt32 factors) const {}
    virtual UInt32 GetColor(const void* vertex) const { return 0; }
    virtual UInt32 GetFactors(const void* vertex) const { return 0; }
};

class GMvVertexInterface_XY16i : public GMvVertexInterface
{
public:
    void SetVertex(void* vertex, float x, float y, UInt32) const override { SetVertexXY(vertex, x, y); }
    void SetVertexXY(void* vertex, float x, float y) const override;
    void GetVertexXY(const void* vertex, float* x, float* y) const override;
};

class GMvVertexInterface_XY32f : public GMvVertexInterface
{
public:
    void SetVertex(void* vertex, float x, float y, UInt32) const override { SetVertexXY(vertex, x, y); }
    void SetVertexXY(void* vertex, float x, float y) const override;
    void GetVertexXY(const void* vertex, float* x, float* y) const override;
};

class GMvVertexInterface_XY16iC32 : public GMvVertexInterface_XY16i
{
public:
    void SetVertex(void* vertex, float x, float y, UInt32 color) const override;
    void SetColor(void* vertex, UInt32 color) const override;
    UInt32 GetColor(const void* vertex) const override;
};

class GMvVertexInterface_XY16iCF32 : public GMvVertexInterface_XY16iC32
{
public:
    void SetVertex(void* vertex, float x, float y, UInt32 color) const override;
    void SetFactors(void* vertex, UInt32 factors) const override;
    UInt32 GetFactors(const void* vertex) const override;
};

// One record per format code.
struct GMvVertexFormatDesc
{
    UInt32 Format;
    UInt32 Stride;
    const GMvVertexInterface* pInterface;

    // Codes other than 1-4 give the record of format 0.
    static const GMvVertexFormatDesc* Get(UInt32 format);
};

class GMvVertexArray
{
public:
    explicit GMvVertexArray(UInt32 format = GRenderer::Vertex_None, UInt32 count = 0);
    ~GMvVertexArray();
    GMvVertexArray(const GMvVertexArray&) = delete;
    GMvVertexArray& operator=(const GMvVertexArray&) = delete;

    UInt32 GetFormat() const { return pFormat->Format; }
    UInt32 GetStride() const { return pFormat->Stride; }
    UInt32 GetCount() const { return Count; }
    UInt32 GetCapacity() const { return Capacity; }
    const void* GetData() const { return pData; }
    void* GetVertex(UInt32 index) const { return pData + (UPInt)index * pFormat->Stride; }
    const GMvVertexInterface* GetInterface() const { return pFormat->pInterface; }

    // Sets the count; grows the storage to exactly n when needed.
    void Resize(UInt32 n);
    // Makes room for n vertices (at least the count); with shrink also
    // gives back storage beyond n.
    void Reserve(UInt32 n, bool shrink = false);
    void Clear() { Count = 0; }
    // Appends the other array's vertices when both have the same non-zero format.
    void Append(const GMvVertexArray& other);
    // The next vertex (16 more are reserved when full) and the interface that
    // writes it; a null address with the do-nothing interface when there is
    // no room.
    void* AllocVertex(const GMvVertexInterface** vertexInterface);
    // Only for an empty array; the storage is kept and its capacity counted
    // in the new stride.
    bool SetFormat(UInt32 format);
    void SendToRenderer(GRenderer* renderer, GRenderer::CachedData* cache = nullptr) const;

private:
    void Reallocate(UInt32 capacity);

    UInt32 Count = 0;
    UInt32 Capacity = 0;
    UByte* pData = nullptr;
    const GMvVertexFormatDesc* pFormat;
};
