// Writing the fringe of GMvEdgeAAGenerator into vertex arrays and meshes:
// vertex colours and coverage factors, colours completed across each
// triangle, and the split into meshes by the textures they need.
#include "Gmv/Shapes/GMvEdgeAAGenerator.h"

#include "Gmv/Kernel/GMvVertexArray.h"
#include "Gmv/Shapes/GMvFillStyle.h"

#include <cmath>

namespace {

// GColor (0xAARRGGBB) as the vertex colour (bytes red, green, blue, alpha).
UInt32 VertexColor(UInt32 argb)
{
    // Keeps the alpha and green bytes and swaps red with blue, so 0xFF112233 becomes 0xFF332211.
    return (argb & 0xFF00FF00u) | ((argb & 0xFF) << 16) | ((argb >> 16) & 0xFF);
}

// Style words: -1 is a rim vertex, bit 30 marks a textured fill, and any other value is a solid
// fill index. IsTextured has to exclude -1 by itself because its all-ones pattern has the textured
// bit set.
bool IsSolid(SInt32 style) { return style >= 0 && !(style & GMvEdgeAAGenerator::TexturedStyle); }
bool IsTextured(SInt32 style) { return style != -1 && (UInt32(style) & GMvEdgeAAGenerator::TexturedStyle); }

// NaN also fails the first test and becomes 0. Values at or below -32768, including negative
// infinity, become -32768, and values above 32767 become 32767.
float Clamp16(float v)
{
    if (!(v > -32768.0f))
        return v != v ? 0.0f : -32768.0f;
    return v > 32767.0f ? 32767.0f : v;
}

// Only the bytes selected by mask are mixed; the others come out 0. Each result is truncated, so
// a=0x00, b=0xFF, t=0.5 gives 127.
UInt32 LerpChannels(UInt32 a, UInt32 b, float t, UInt32 mask)
{
    UInt32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        if (!((mask >> shift) & 0xFF))
            continue;
        float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= UInt32(SInt32(ca + t * (cb - ca))) << shift;
    }
    return out;
}

}  // namespace

// Rim vertices (style -1) get only the base factor, and every filled vertex gets the base with the
// top byte set to 0xFF. EmitMeshes passes meshFactors so the base is 0, because it assigns the low
// bytes itself; the single-mesh path uses FactorBase.
void GMvEdgeAAGenerator::WriteVertices(GMvVertexArray* va, const GMatrix2D* m, float scale, bool meshFactors)
{
    UInt32 base = meshFactors ? 0 : FactorBase;
    WroteSolidColor = false;
    for (UPInt i = 0, n = Vertices.GetSize(); i < n; ++i) {
        const Vertex& v = Vertices[i];
        const GMvVertexInterface* vi;
        void* p = va->AllocVertex(&vi);
        // With a matrix the scaled position is discarded: the untransformed point goes through the
        // matrix and is clamped to the 16-bit range. Without a matrix no clamping is done.
        float x = v.x * scale, y = v.y * scale;
        if (m) {
            GPointF t = m->Transform(GPointF(v.x, v.y));
            x = Clamp16(t.x);
            y = Clamp16(t.y);
        }
        // Every vertex starts with colour 0. Only solid vertices get a colour here; CompleteColors
        // fills in the others later.
        vi->SetVertex(p, x, y, 0);
        if (v.Style == -1) {
            vi->SetFactors(p, base);
            continue;
        }
        if (IsSolid(v.Style)) {
            // Without fill styles (a shape drawn in its caller's colour
            // transform) a fill is white. Shapes hand no fill past their
            // styles (GMvShapeBase::PathStyleIndex); the bound only guards.
            UInt32 color = UPInt(v.Style) < FillCount && pFills ? VertexColor(pFills[v.Style].GetColor().Raw) : 0xFFFFFFFFu;
            vi->SetColor(p, color);
            // EmitMeshes reads this flag to choose Gouraud kind 2 over kind 1 for textured meshes.
            WroteSolidColor = true;
        }
        vi->SetFactors(p, base | 0xFF000000u);
    }
}

// Gives each non-solid corner of a mixed triangle a colour taken from its solid corners. With two
// solid corners a and b, the corner is projected onto a–b and the parameter is clamped to 0..1.
// For example, a=(0,0), b=(10,0), p=(3,5) gives s=0.3, which is 30% of the way from a's colour to
// b's.
void GMvEdgeAAGenerator::CompleteColors(GMvVertexArray* va)
{
    const GMvVertexInterface* vi = va->GetInterface();
    bool factors = va->GetFormat() == GRenderer::Vertex_XY16iCF32;
    for (UPInt i = 0, n = OutTriangles.GetSize(); i < n; ++i) {
        const OutTriangle& t = OutTriangles[i];
        UInt32 v[3] = {t.a, t.b, t.c};
        int solid = 0;
        for (UInt32 k : v)
            solid += IsSolid(Vertices[k].Style);
        // All-solid triangles already have their colours, and triangles with no solid corner have
        // nothing to copy from.
        if (solid == 0 || solid == 3)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (IsSolid(Vertices[v[k]].Style))
                continue;
            UInt32 a = v[(k + 1) % 3], b = v[(k + 2) % 3];
            void* p = va->GetVertex(v[k]);
            UInt32 color;
            if (solid == 2) {
                float px, py, ax, ay, bx, by;
                vi->GetVertexXY(p, &px, &py);
                vi->GetVertexXY(va->GetVertex(a), &ax, &ay);
                vi->GetVertexXY(va->GetVertex(b), &bx, &by);
                float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
                // When a and b nearly coincide (squared length ≤ 0.0001), dividing would blow up,
                // so the midpoint is used instead.
                float s = len2 <= 0.0001f ? 0.5f : ((px - ax) * dx + (py - ay) * dy) / len2;
                s = s < 0 ? 0 : s > 1 ? 1 : s;
                color = LerpChannels(vi->GetColor(va->GetVertex(a)), vi->GetColor(va->GetVertex(b)), s, 0xFFFFFFFFu);
            } else {
                color = vi->GetColor(va->GetVertex(IsSolid(Vertices[a].Style) ? a : b));
            }
            // Only Vertex_XY16iCF32 carries separate factors, so there the colour is replaced
            // whole. In other formats only the low three bytes are OR-ed in, and the vertex's own
            // top byte is kept.
            if (factors)
                vi->SetColor(p, color);
            else
                vi->SetColor(p, vi->GetColor(p) | (color & 0x00FFFFFFu));
        }
    }
}

void GMvEdgeAAGenerator::EmitSingleMesh(GMvVertexArray* va, GMvMesh* mesh, float scale)
{
    EmitSingle(va, mesh, nullptr, scale);
}

void GMvEdgeAAGenerator::EmitSingleMeshTransformed(GMvVertexArray* va, GMvMesh* mesh, const GMatrix2D& m)
{
    EmitSingle(va, mesh, &m, 1);
}

// Indices are appended as 16-bit values after any already in the mesh. Colours are completed only
// after every vertex is written, because CompleteColors reads them back from the array.
void GMvEdgeAAGenerator::EmitSingle(GMvVertexArray* va, GMvMesh* mesh, const GMatrix2D* m, float scale)
{
    WriteVertices(va, m, scale, false);
    mesh->Indices.Reserve(mesh->Indices.GetSize() + OutTriangles.GetSize() * 3);
    for (UPInt i = 0, n = OutTriangles.GetSize(); i < n; ++i) {
        const OutTriangle& t = OutTriangles[i];
        mesh->Indices.PushBack(UInt16(t.a));
        mesh->Indices.PushBack(UInt16(t.b));
        mesh->Indices.PushBack(UInt16(t.c));
    }
    CompleteColors(va);
}

// Returns an array vertex that has v's position and colour and whose factors equal factor. The
// first request on v sets the factor in place. Later requests walk v's chain of copies through
// NextCopy and either reuse a match or append a new copy. Example: vertex 5 asked for white is set
// in place; asked for black, a copy N is appended and NextCopy[5]=N; asked for black again, N is
// returned.
UInt32 GMvEdgeAAGenerator::CopyWithFactor(GMvVertexArray* va, UInt32 v, UInt32 factor)
{
    const GMvVertexInterface* vi = va->GetInterface();
    if (!FactorSet[v]) {
        FactorSet[v] = 1;
        vi->SetFactors(va->GetVertex(v), factor);
        return v;
    }
    for (SInt32 c = SInt32(v); c >= 0; c = NextCopy[c]) {
        if (vi->GetFactors(va->GetVertex(UInt32(c))) == factor)
            return UInt32(c);
        if (NextCopy[c] < 0) {
            // A copy of the vertex that carries the other factor.
            float x, y;
            vi->GetVertexXY(va->GetVertex(v), &x, &y);
            UInt32 color = vi->GetColor(va->GetVertex(v));
            const GMvVertexInterface* ni;
            void* p = va->AllocVertex(&ni);
            // If allocation fails the call falls back to v, which keeps its earlier factor.
            if (!p)
                return v;
            ni->SetVertex(p, x, y, color);
            ni->SetFactors(p, factor);
            // The new copy is the array's last vertex, and the pushed slots give it its own
            // NextCopy and FactorSet entries. These line up only while the array held exactly
            // Vertices' entries before the first copy.
            UInt32 copy = va->GetCount() - 1;
            NextCopy.PushBack(-1);
            FactorSet.PushBack(1);
            NextCopy[c] = SInt32(copy);
            return copy;
        }
    }
    return v;
}

// Writes the vertices, completes the colours, then walks the triangles in order and appends each
// one to the last mesh. A new mesh starts only when the textured styles change in a way the
// current mesh cannot hold. With no textured vertex, the first triangle makes one kind-0 mesh and
// nothing is re-evaluated, so every triangle lands in that mesh.
UPInt GMvEdgeAAGenerator::EmitMeshes(GMvVertexArray* va, garray<GMvMesh>* meshes, float scale)
{
    WriteVertices(va, nullptr, scale, true);
    CompleteColors(va);
    UPInt n = Vertices.GetSize();
    NextCopy.Resize(n);
    FactorSet.Resize(n);
    for (UPInt i = 0; i < n; ++i) {
        NextCopy[i] = -1;
        FactorSet[i] = 0;
    }
    const GMvVertexInterface* vi = va->GetInterface();
    UPInt added = 0;
    SInt32 a = -1, c = -1, b = -1;  // the words recorded at the last evaluation
    bool first = true;
    UInt32 kind = 0;
    for (UPInt i = 0, nt = OutTriangles.GetSize(); i < nt; ++i) {
        const OutTriangle& t = OutTriangles[i];
        UInt32 idx[3] = {t.a, t.b, t.c};
        SInt32 g = Vertices[t.a].Style, h = Vertices[t.b].Style, l = Vertices[t.c].Style;
        bool tg = IsTextured(g), th = IsTextured(h), tl = IsTextured(l);
        // Changes in solid or rim styles never force a re-evaluation. Only a textured corner whose
        // style differs from the one recorded at its position does.
        bool evaluate = first || (tg && g != a) || (th && h != c) || (tl && l != b);
        if (evaluate) {
            // Kind 0 means no texture, and kind 3 means three textured corners with two different
            // fills. Otherwise the kind is 2 when solid colours were written and 1 when they were
            // not.
            if (!tg && !th && !tl)
                kind = 0;
            else if (tg && th && tl && !(g == h && h == l))
                kind = 3;
            else
                kind = WroteSolidColor ? 2 : 1;
            // After SortByStyle, each triangle's corners rise by style word, so the textured
            // corner, if any, is last (l). The mesh is kept only when it is already textured, l
            // matches the style recorded last time, and the other two corners fit the fills it
            // holds.
            bool keep = !first && kind >= 1 && l == b && (a == g || g == l || (kind == 2 && (!tg || !IsTextured(a)))) &&
                        ((!th && !IsTextured(a) && a == b) ||
                         (th && (h == l || g == h) && (!IsTextured(c) || l == c || g == c || kind != 3)));
            if (!keep) {
                // When the meshes cannot grow, the count so far is returned and the remaining
                // triangles are not emitted.
                if (!meshes->Resize(meshes->GetSize() + 1))
                    return added;
                GMvMesh& m = meshes->Back();
                m.GouraudType = kind;
                auto fill = [](SInt32 word) { return word & ~SInt32(TexturedStyle); };
                if (kind == 0) {
                    m.StyleCount = 1;
                } else if (kind == 3) {
                    m.StyleCount = 2;
                    m.Styles[0] = fill(l);
                    // The second fill is h's unless h shares l's fill, in which case it is g's.
                    m.Styles[1] = fill(h == l ? g : h);
                } else {
                    m.StyleCount = 1;
                    m.Styles[0] = fill(l);
                }
                ++added;
            }
            a = g;
            c = h;
            b = l;
            first = false;
        }
        if (tg || th || tl) {
            // Texture weights: white picks the texture, black the colour.
            bool white[3] = {false, false, false};
            // Example: styles (-1, 3, T5) set white[2] to true. h differs from l and is not a rim,
            // so white[1] is false and key is l. g is -1, so white[0] is true.
            if (tl) {
                white[2] = true;
                white[1] = h == l || h == -1;
                SInt32 key = white[1] ? h : l;
                white[0] = g == key || g == -1;
            }
            for (int k = 0; k < 3; ++k) {
                UInt32 alpha = vi->GetFactors(va->GetVertex(idx[k])) & 0xFF000000u;
                // The coverage byte written earlier is kept. A vertex that another triangle
                // already gave the opposite weight is replaced by a copy.
                idx[k] = CopyWithFactor(va, idx[k], alpha | (white[k] ? 0x00FFFFFFu : 0));
            }
        }
        // Back() is either the mesh just created or the one kept.
        garray<UInt16>& out = meshes->Back().Indices;
        for (UInt32 k : idx)
            out.PushBack(UInt16(k));
    }
    return added;
}
