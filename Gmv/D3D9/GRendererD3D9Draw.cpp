// The renderer's draws: indexed triangles, line strips and bitmaps, fed
// through the dynamic buffers.
#include "Gmv/D3D9/GRendererD3D9Impl.h"

#include "Gmv/D3D9/GD3D9StateTables.h"
#include "Gmv/D3D9/GTextureD3D9Impl.h"

#include <cstring>

using namespace qv::d3d9;

namespace
{

// A bitmap vertex: position and texture coordinates, then the colour.
struct BitmapVertex
{
    // Four floats then one 32-bit colour; the struct doubles as the vertex stride given to
    // LockVertices, so its size is pinned by the assert below.
    float X, Y, U, V;
    UInt32 Color;
};
static_assert(sizeof(BitmapVertex) == 20, "bitmap vertices are 20 bytes");

// Each bitmap takes six vertices, so a full chunk is 1152 vertices, or 23040 bytes of a single
// vertex lock.
enum { BitmapsPerDraw = 192 };

// Clamps an add term to a byte. NaN and values at or below zero give 0, and fractions truncate:
// 12.7 gives 12 and 300.5 gives 255.
DWORD AddTermByte(float v)
{
    return !(v > 0) ? 0 : v >= 255.0f ? 255 : (DWORD)v;
}

}  // namespace

// ---- data ---------------------------------------------------------------------------

UInt32 GRendererD3D9Impl::IndexAt(int position) const
{
    // Any format other than Index_32 is read as 16-bit. The position is not bounds-checked here;
    // callers check the range first.
    if (Indices.Format == Index_32)
        return static_cast<const UInt32*>(Indices.pData)[position];
    return static_cast<const UInt16*>(Indices.pData)[position];
}

// The range check is done in 64 bits so that startIndex plus three times triangleCount cannot
// overflow. A negative MaxIndex starts a scan over every index in the array, not only the
// requested range, and the result is kept for later calls. Example: base 10, largest index 21 and
// 32 vertices pass, because 31 < 32.
bool GRendererD3D9Impl::IndicesInRange(int baseVertexIndex, int startIndex, int triangleCount)
{
    if (baseVertexIndex < 0 || startIndex < 0 || (SInt64)startIndex + 3 * (SInt64)triangleCount > Indices.Count)
        return false;
    if (Indices.MaxIndex < 0) {
        UInt32 largest = 0;
        for (int i = 0; i < Indices.Count; ++i)
            if (IndexAt(i) > largest)
                largest = IndexAt(i);
        // Clamped so that a 32-bit index above the int range still fits MaxIndex.
        Indices.MaxIndex = (int)(largest > 0x7FFFFFFF ? 0x7FFFFFFF : largest);
    }
    return (SInt64)baseVertexIndex + Indices.MaxIndex < Vertices.Count;
}

bool GRendererD3D9Impl::UploadVertices()
{
    // A placement that is still current needs only a rebind, with no copy.
    if (Buffers.IsVertexPlacementCurrent(Vertices.Uploaded)) {
        Buffers.BindVertices(Vertices.Uploaded, Vertices.Stride);
        return true;
    }
    const UInt64 bytes = (UInt64)Vertices.Count * Vertices.Stride;
    // The buffer must hold the data plus one spare stride. Example: 100 vertices of stride 8 are
    // 800 bytes, so they need a buffer larger than 808.
    if (bytes + Vertices.Stride >= Buffers.GetVertexBufferSize())
        return false;
    return Buffers.WriteVertices(Vertices.pData, (UInt32)bytes, Vertices.Stride, &Vertices.Uploaded);
}

// Re-uploads only when the earlier placement is no longer current; otherwise it just binds it.
bool GRendererD3D9Impl::BindUploadedVertices()
{
    if (!Buffers.IsVertexPlacementCurrent(Vertices.Uploaded))
        return UploadVertices();
    Buffers.BindVertices(Vertices.Uploaded, Vertices.Stride);
    return true;
}

// ---- indexed triangles -------------------------------------------------------------

void GRendererD3D9Impl::DrawExpanded(int baseVertexIndex, int startIndex, int triangleCount)
{
    const UInt32 stride = Vertices.Stride;
    // The number of whole triangles one buffer fill holds. Example: 65536 bytes at stride 8 gives
    // 65536 / 24 = 2730.
    const UInt32 perChunk = Buffers.GetVertexBufferSize() / (stride * 3);
    // Zero means not even one triangle fits.
    if (!perChunk || startIndex < 0)
        return;
    // Triangles past the end of the index data are not drawn.
    if ((SInt64)startIndex + 3 * (SInt64)triangleCount > Indices.Count)
        triangleCount = (Indices.Count - startIndex) / 3;
    const UByte* source = static_cast<const UByte*>(Vertices.pData);
    int done = 0;
    while (done < triangleCount) {
        const UInt32 count = (UInt32)(triangleCount - done) < perChunk ? (UInt32)(triangleCount - done) : perChunk;
        GD3D9DynamicBuffers::Placement placement;
        // A failed lock ends the whole call, including the chunks still to come.
        UByte* target = static_cast<UByte*>(Buffers.LockVertices(count * 3 * stride, stride, &placement));
        if (!target)
            return;
        UInt32 written = 0;
        for (UInt32 t = 0; t < count; ++t) {
            // Triangle t of this chunk starts at index startIndex + 3 * (done + t).
            const int first = startIndex + 3 * (done + (int)t);
            SInt64 vertex[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                // Kept in 64 bits so that a large base plus index cannot wrap before the bounds
                // test.
                vertex[k] = (SInt64)baseVertexIndex + IndexAt(first + k);
                inside = inside && vertex[k] >= 0 && vertex[k] < Vertices.Count;
            }
            // Skipped triangles do not advance written, so the kept ones stay packed from the
            // start of the locked region.
            if (!inside)
                continue;  // a triangle that reaches outside the vertex data
            for (int k = 0; k < 3; ++k) {
                // Strides are whole 4-byte words.
                const UInt32* from = reinterpret_cast<const UInt32*>(source + vertex[k] * stride);
                UInt32* to = reinterpret_cast<UInt32*>(target + (written * 3 + k) * stride);
                for (UInt32 w = 0; w < stride / 4; ++w)
                    to[w] = from[w];
            }
            ++written;
        }
        // Unlocked before drawing, and only the triangles actually copied are drawn and counted.
        Buffers.UnlockVertices();
        if (written) {
            pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, written);
            CountDraw((int)written);
        }
        // Advances by the whole chunk, skipped triangles included.
        done += (int)count;
    }
}

void GRendererD3D9Impl::DrawIndexedChunks(int baseVertexIndex, int minVertexIndex, int numVertices, int startIndex,
                                          int triangleCount)
{
    // Sized for 16-bit indices, since the indexed path is only chosen for Index_16.
    const UInt32 indexBytes = (UInt32)Indices.Count * 2;
    // When the whole index array fits, it is written once and reused for as long as its placement
    // stays current. The draw then adds the placement's byte offset, halved into index units, to
    // startIndex.
    if (indexBytes <= Buffers.GetIndexBufferSize()) {
        if (!Buffers.IsIndexPlacementCurrent(Indices.Uploaded) &&
            !Buffers.WriteIndices(Indices.pData, indexBytes, &Indices.Uploaded))
            return;
        // Vertices are bound after the index write and before each draw.
        if (!BindUploadedVertices())
            return;
        pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertexIndex, (UInt32)minVertexIndex,
                                      (UInt32)numVertices, Indices.Uploaded.Offset / 2 + (UInt32)startIndex,
                                      (UInt32)triangleCount);
        CountDraw(triangleCount);
        return;
    }
    // Otherwise each chunk writes only its own triangles at 6 bytes each. Example: a 16384-byte
    // buffer takes 2730 triangles per chunk.
    const int perChunk = (int)(Buffers.GetIndexBufferSize() / 6);
    const UInt16* indices = static_cast<const UInt16*>(Indices.pData);
    for (int done = 0; done < triangleCount;) {
        const int count = triangleCount - done < perChunk ? triangleCount - done : perChunk;
        GD3D9DynamicBuffers::Placement placement;
        if (!Buffers.WriteIndices(indices + startIndex + 3 * done, (UInt32)count * 6, &placement))
            return;
        if (!BindUploadedVertices())
            return;
        // The chunk's indices start at its own placement, so startIndex is already included in the
        // source pointer.
        pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertexIndex, (UInt32)minVertexIndex,
                                      (UInt32)numVertices, placement.Offset / 2, (UInt32)count);
        CountDraw(count);
        done += count;
    }
}

// A second pass is needed only on the fixed-function path, for Bitmap or Gouraud styles that have
// add terms, and only when the state tables give stages for variant 1 of the current pixel slot.
bool GRendererD3D9Impl::NeedsAdditivePass(const StyleState& style) const
{
    if (UsePixelShaders || !style.HasAdd)
        return false;
    if (style.Mode != StyleState::Bitmap && style.Mode != StyleState::Gouraud)
        return false;
    return GD3D9States::FixedFunctionStages(CurrentPixelSlot, 1).Count != 0;
}

void GRendererD3D9Impl::BeginAdditivePass(const StyleState& style)
{
    const GCxform& cx = style.Cxform;
    // Packs the clamped add terms from column 1 of cxform rows 3, 0, 1 and 2 into the texture
    // factor. Source-alpha-plus-one blending then adds them over what the first pass drew.
    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, ColorArgb(AddTermByte(cx.M[3][1]), AddTermByte(cx.M[0][1]),
                                                           AddTermByte(cx.M[1][1]), AddTermByte(cx.M[2][1])));
    SetPixelSlot(CurrentPixelSlot, 1);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // -1 matches no blend mode, so the cached value no longer claims a mode is applied and the
    // restore in EndAdditivePass takes effect.
    AppliedBlendMode = -1;
}

// Undoes BeginAdditivePass: the current blend mode is reapplied and the slot returns to variant 0.
void GRendererD3D9Impl::EndAdditivePass()
{
    ApplyBlendMode(CurrentBlendMode);
    SetPixelSlot(CurrentPixelSlot, 0);
}

void GRendererD3D9Impl::DrawIndexedTriangles(int baseVertexIndex, int minVertexIndex, int numVertices, int startIndex,
                                             int triangleCount)
{
    // Nothing is drawn without a video mode, vertex and index data, a known index format, a
    // positive count and a nonzero stride.
    if (!ModeSet || !Vertices.pData || !Indices.pData || Indices.Format == Index_None || triangleCount <= 0 ||
        Vertices.Stride == 0)
        return;
    // Plain fills use declaration and shader 1. Gouraud with XY16iC32 uses 3, and Gouraud with
    // XY16iCF32 uses declaration 4 with shader 4, or 5 for two-texture Gouraud.
    int declaration = 1, shader = 1;
    if (FillStyle.Mode == StyleState::Gouraud && Vertices.Format == Vertex_XY16iC32) {
        declaration = shader = 3;
    } else if (FillStyle.Mode == StyleState::Gouraud && Vertices.Format == Vertex_XY16iCF32) {
        declaration = 4;
        shader = FillStyle.GouraudType == Gouraud_2Texture ? 5 : 4;
    }
    SetDeclarationAndShader(declaration, shader);
    ApplyStyle(FillStyle, Vertices.Format);
    UploadMatrices(CurrentMatrix);

    // The indexed path needs at least 32 vertices, 16-bit indices, every index in range and a
    // successful vertex upload; the && order means the upload runs only after the range check.
    // Everything else goes through DrawExpanded, which copies vertices per triangle and drops
    // those out of range.
    const bool indexed = Vertices.Count >= 32 && Indices.Format == Index_16 &&
                         IndicesInRange(baseVertexIndex, startIndex, triangleCount) && UploadVertices();
    const int passes = NeedsAdditivePass(FillStyle) ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        if (pass == 1)
            BeginAdditivePass(FillStyle);
        if (indexed)
            DrawIndexedChunks(baseVertexIndex, minVertexIndex, numVertices, startIndex, triangleCount);
        else
            DrawExpanded(baseVertexIndex, startIndex, triangleCount);
    }
    // The state changed by pass 1 is restored once, after both passes.
    if (passes == 2)
        EndAdditivePass();
}

// ---- lines ----------------------------------------------------------------------------

void GRendererD3D9Impl::DrawLineStrip(int baseVertexIndex, int lineCount)
{
    // A strip needs at least two vertices from baseVertexIndex on.
    if (!ModeSet || !Vertices.pData || Vertices.Stride == 0 || lineCount <= 0 || baseVertexIndex < 0 ||
        baseVertexIndex + 1 >= Vertices.Count)
        return;
    // Clamps the strip to the last vertex. Example: 10 vertices, base 3 and 20 lines gives 6 lines
    // over vertices 3 to 9.
    if ((SInt64)baseVertexIndex + lineCount >= Vertices.Count)
        lineCount = Vertices.Count - 1 - baseVertexIndex;
    SetDeclarationAndShader(1, 1);
    ApplyStyle(LineStyle, Vertices.Format);
    UploadMatrices(CurrentMatrix);

    // A strip longer than the buffer goes in pieces that share their end vertex.
    const UInt32 stride = Vertices.Stride;
    const UInt32 room = Buffers.GetVertexBufferSize() / stride;
    if (room < 3)
        return;
    // Each piece writes lines + 1 vertices, which is at most room - 2. Example: room 100 allows 97
    // lines, or 98 vertices, per piece.
    const UInt32 maxVertices = room - 2;
    const UByte* source = static_cast<const UByte*>(Vertices.pData);
    for (int done = 0; done < lineCount;) {
        const UInt32 lines = (UInt32)(lineCount - done) < maxVertices - 1 ? (UInt32)(lineCount - done) : maxVertices - 1;
        GD3D9DynamicBuffers::Placement placement;
        if (!Buffers.WriteVertices(source + (UPInt)(baseVertexIndex + done) * stride, (lines + 1) * stride, stride,
                                   &placement))
            return;
        pDevice->DrawPrimitive(D3DPT_LINESTRIP, 0, lines);
        RenderStats.Lines += lines;
        RenderStats.Primitives += 1;
        // The next piece starts at vertex base + done, the last vertex of this piece, so the
        // pieces join without a gap.
        done += (int)lines;
    }
}

// ---- bitmaps ----------------------------------------------------------------------------

void GRendererD3D9Impl::DrawBitmaps(const BitmapDesc* bitmaps, int bitmapCount, int startIndex, int count,
                                    const GTexture* texture, const GMatrix2D& m, CachedData*)
{
    // An out-of-range start draws nothing; an oversized count is cut to the bitmaps that remain.
    if (!ModeSet || !bitmaps || count <= 0 || startIndex < 0 || startIndex >= bitmapCount)
        return;
    if (count > bitmapCount - startIndex)
        count = bitmapCount - startIndex;
    BaseTexture* d3d = TextureOf(texture);
    if (!d3d)
        return;
    // The static_cast relies on every texture coming from this renderer, as TextureOf's result has
    // already been checked.
    const bool alphaTexture = static_cast<const GTextureD3D9Impl*>(texture)->IsAlphaTexture();

    ApplyBlendMode(CurrentBlendMode);
    SetStageFilter(0, Sample_Linear);
    SetAlphaBlendEnable(true);
    // Slot 4 is for alpha textures, 6 for the Multiply and Darken blend modes, and 5 for
    // everything else.
    const int slot = alphaTexture ? 4 : (CurrentBlendMode == Blend_Multiply || CurrentBlendMode == Blend_Darken) ? 6 : 5;
    SetPixelSlot(slot, 0);
    pDevice->SetTexture(0, d3d);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    SetDeclarationAndShader(2, 2);
    if (UsePixelShaders)
        SetCxformConstants(CurrentCxform);
    UploadMatrices(m);

    // Without pixel shaders the colour transform rides on the vertex colours;
    // its add terms need a second pass (alpha textures take them directly).
    GCxform vertexCxform = CurrentCxform;
    bool additive = false;
    // Zeroes every add term of the copy used for vertex colours and records whether any was
    // positive; the untouched cxform is kept in addStyle for the texture factor.
    if (!UsePixelShaders && !alphaTexture) {
        for (int c = 0; c < 4; ++c) {
            additive = additive || vertexCxform.M[c][1] > 0;
            vertexCxform.M[c][1] = 0;
        }
    }
    StyleState addStyle;
    addStyle.Cxform = CurrentCxform;

    for (int done = 0; done < count;) {
        const int n = count - done < BitmapsPerDraw ? count - done : BitmapsPerDraw;
        GD3D9DynamicBuffers::Placement placement;
        BitmapVertex* v = static_cast<BitmapVertex*>(
            Buffers.LockVertices((UInt32)n * 6 * sizeof(BitmapVertex), sizeof(BitmapVertex), &placement));
        if (!v)
            return;
        for (int i = 0; i < n; ++i) {
            const BitmapDesc& b = bitmaps[startIndex + done + i];
            const UInt32 color = UsePixelShaders ? b.Color.Raw : vertexCxform.Transform(b.Color).Raw;
            const GRectF& r = b.Coords;
            // The six vertices form triangles (top-left, top-right, bottom-left) and (bottom-left,
            // top-right, bottom-right).
            const GRectF& t = b.TextureCoords;
            *v++ = {r.Left, r.Top, t.Left, t.Top, color};
            *v++ = {r.Right, r.Top, t.Right, t.Top, color};
            *v++ = {r.Left, r.Bottom, t.Left, t.Bottom, color};
            *v++ = {r.Left, r.Bottom, t.Left, t.Bottom, color};
            *v++ = {r.Right, r.Top, t.Right, t.Top, color};
            *v++ = {r.Right, r.Bottom, t.Right, t.Bottom, color};
        }
        Buffers.UnlockVertices();
        pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, (UInt32)n * 2);
        RenderStats.Primitives += 1;
        // The additive pass redraws the same locked vertices, and only when the state tables have
        // stages for the chosen slot.
        if (additive && GD3D9States::FixedFunctionStages(slot, 1).Count) {
            BeginAdditivePass(addStyle);
            pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, (UInt32)n * 2);
            RenderStats.Primitives += 1;
            EndAdditivePass();
        }
        done += n;
    }
    // Two triangles are counted per bitmap only once, while a primitive is counted for each draw,
    // additive ones included.
    RenderStats.Triangles += 2 * (UInt32)count;
}
