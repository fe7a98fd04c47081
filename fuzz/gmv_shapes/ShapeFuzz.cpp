// Fuzz target: shape records and drawn paths. The first byte picks the form:
//  - even: the rest is the body of a shape or morph tag (the second byte picks
//    the tag type), loaded from a one-frame movie through the loader;
//  - 1 modulo 4: the rest is a command stream of compound-shape paths (moves,
//    lines, curves, closes) with raw float coordinates, NaN, infinities and
//    huge values included, and stroke widths;
//  - 3 modulo 4: the rest is a command stream of the drawing methods (moves,
//    lines, curves, line styles of any width, fills, new paths, clears), as
//    scripts call them, then the drawing is measured, hit-tested and
//    displayed at a scale from the stream through a renderer that draws
//    nothing.
// Every shape is then measured, tessellated under both fill rules,
// triangulated, anti-aliased, stroked by both strokers and hit-tested; each
// step must end with a result or nothing.
#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvDrawingContext.h"
#include "Gmv/Shapes/GMvMeshSet.h"
#include "Gmv/Shapes/GMvEdgeAAGenerator.h"
#include "Gmv/Shapes/GMvMorphCharacterDef.h"
#include "Gmv/Shapes/GMvShapeCharacterDef.h"
#include "Gmv/Shapes/GMvStroker.h"
#include "Gmv/Shapes/GMvStrokerAA.h"
#include "Gmv/Shapes/GMvTessellator.h"
#include "fuzz/common/FuzzSupport.h"
#include "tests/support/NullRenderer.h"
#include "tools/SwfWriter/SwfWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Serves the bytes in pData and Size as a file, but only under the URL "fuzz.swf"; any other URL
// opens nothing.
class MemoryOpener : public GMvFileOpener
{
public:
    GFile* OpenFileEx(const char* url, GMvLog*) override
    {
        return std::strcmp(url, "fuzz.swf") ? nullptr : new GMemoryFile(url, pData, int(Size), false);
    }
    SInt64 GetFileModifyTime(const char*) override { return 0; }
    const UByte* pData = nullptr;
    size_t Size = 0;
};

// Drops every log message, so the loader's error reports on bad input produce no output.
class QuietLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned, const char*, va_list) override {}
};

// Consumes the input from p, with left bytes remaining; once they run out, U8 returns 0 on every
// call, so a command whose operands pass the end still completes with zeros. Coord reads one
// selector byte: a value below 32 (1 in 8) reads a raw float, and any other value turns the next
// byte into a coordinate from -4000 to 5435, for example 255*37-4000.
struct Reader
{
    const uint8_t* p;
    size_t left;
    uint8_t U8() { return left ? (--left, *p++) : 0; }
    // Assembles four bytes little-endian and copies the bits into a float, so NaN, infinity and
    // denormal bit patterns can all be produced.
    float F32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(U8()) << (8 * i);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // Mostly ordinary coordinates, sometimes any float at all.
    float Coord() { return U8() < 32 ? F32() : float(int(U8()) * 37 - 4000); }
};

void Exercise(const GMvCompoundShape& shape, float width)
{
    // Derives the join from the width: a finite width becomes |width| mod 5 truncated, so 7.5
    // gives 2.5 and then 2; NaN or infinity gives 3.
    int join = std::isfinite(width) ? int(std::fmod(std::fabs(width), 5.0f)) : 3;
    GMvTessellator tess;
    // Pass 0 tessellates with the non-zero rule and runs the AA generator in stroke mode; pass 1
    // uses even-odd and fill mode. Each pass gets a fresh generator initialised from that pass's
    // tessellation.
    for (int rule = 0; rule < 2; ++rule) {
        tess.EvenOdd = rule;
        tess.Tessellate(shape, 1);
        GMvEdgeAAGenerator aa;
        aa.Init(tess, nullptr, 0);
        aa.Process(-0.5f * std::fabs(width), rule ? GMvEdgeAAGenerator::Mode_Fill : GMvEdgeAAGenerator::Mode_Stroke);
    }
    // Collects both stroke passes (last argument true, then false) into one outline, which is then
    // tessellated under the non-zero rule. The curve tolerance never drops below 0.5; a width of
    // 20 gives 2.
    GMvCompoundShape outline;
    outline.SetCurveTolerance(std::fmax(std::fabs(width) * 0.1f, 0.5f));
    GMvStroker stroker;
    stroker.Width = width;
    stroker.AbsWidth = std::fabs(width);
    stroker.LineJoin = join;
    stroker.GenerateStroke(shape, -1, &outline, true);
    stroker.GenerateStroke(shape, -1, &outline, false);
    outline.SetNonZeroFill(true);
    tess.EvenOdd = 0;
    tess.Tessellate(outline, 1);
    GMvStrokerAA aaStroker;
    // The AA stroker gets the signed width on both sides, while GMvStroker gets the width along
    // with its absolute value.
    aaStroker.LeftWidth = aaStroker.RightWidth = width;
    aaStroker.LineJoin = join;
    aaStroker.GenerateStroke(shape, -1);
    shape.HitTest(width, -width, true);
    shape.HitTest(0, 0, false);
}

void FuzzPaths(Reader in)
{
    GMvCompoundShape shape;
    // The first byte divided by 16 sets the tolerance, with 0.5 as the floor: 40 gives 2.5, and 0
    // to 7 give 0.5. The second byte's low bit chooses non-zero fill.
    shape.SetCurveTolerance(std::fmax(float(in.U8()) / 16, 0.5f));
    shape.SetNonZeroFill(in.U8() & 1);
    float width = in.Coord();
    int commands = 0;
    // Stops when the input runs out or after 1999 commands, since the counter is incremented
    // before it is compared with 2000.
    while (in.left && ++commands < 2000) {
        switch (in.U8() % 4) {
        case 0:
            // The three style arguments come from byte%5-1 (range -1 to 3), byte%5-1 (-1 to 3) and
            // byte%3-1 (-1 to 1).
            shape.BeginPath(int(in.U8() % 5) - 1, int(in.U8() % 5) - 1, int(in.U8() % 3) - 1, in.Coord(), in.Coord());
            break;
        case 1:
            shape.LineTo(in.Coord(), in.Coord());
            break;
        case 2: {
            // The control point is read into locals first, so its two coordinates come from the
            // stream before the anchor's.
            float cx = in.Coord(), cy = in.Coord();
            shape.CurveTo(cx, cy, in.Coord(), in.Coord());
            break;
        }
        default:
            shape.ClosePath();
            break;
        }
    }
    Exercise(shape, width);
}

// Takes every draw call and draws nothing; its capabilities let the mesh
// sets build anti-aliased meshes.
class SinkRenderer : public qvtest::NullRenderer
{
public:
    bool GetRenderCaps(RenderCaps* caps) override
    {
        // Offering Gouraud and textured Gouraud fills lets the mesh sets take their anti-aliased
        // mesh path.
        caps->CapBits = Cap_FillGouraud | Cap_FillGouraudTex;
        caps->VertexFormats = 0x1E;
        return true;
    }
    // Hands out a new NullTexture on each call.
    GTexture* CreateTexture() override { return new qvtest::NullTexture(); }
};

void FuzzDrawing(Reader in)
{
    GPtr<GMvDrawingContext> dc = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext());
    auto colour = [&in] { return UInt32(in.U8()) << 24 | UInt32(in.U8()) << 16 | UInt32(in.U8()) << 8 | in.U8(); };
    int commands = 0;
    while (in.left && ++commands < 2000) {
        switch (in.U8() % 8) {
        case 0:
            dc->MoveTo(in.Coord(), in.Coord());
            break;
        case 1:
            dc->LineTo(in.Coord(), in.Coord());
            break;
        case 2: {
            float cx = in.Coord(), cy = in.Coord();
            dc->CurveTo(cx, cy, in.Coord(), in.Coord());
            break;
        }
        case 3: {
            const float width = in.Coord();
            const UInt32 c = colour();
            // Splits one byte into the remaining style arguments; 0x2B, for example, gives 1, 2,
            // 0x80 and 0x10.
            const uint8_t bits = in.U8();
            dc->SetLineStyle(width, c, bits & 1, (bits >> 1 & 3) * 2, (bits >> 3) % 3 * 0x40, (bits >> 5) % 3 * 0x10,
                             in.Coord());
            break;
        }
        case 4:
            dc->BeginSolidFill(colour());
            break;
        case 5:
            dc->EndFill();
            break;
        case 6:
            // An odd byte starts a new path, using the next byte's low bit; an even byte clears
            // the line style instead.
            if (in.U8() & 1)
                dc->NewPath(in.U8() & 1);
            else
                dc->SetNoLine();
            break;
        default:
            // Byte values with a low nibble of 0 (1 in 16) clear the drawing; any other value sets
            // the shape flag from another byte's low bit.
            if (in.U8() % 16 == 0)
                dc->Clear();
            else
                dc->SetShapeFlag(in.U8() & 1);
            break;
        }
    }
    // After the commands, the drawing is measured and point-tested at two stream coordinates, once
    // with true and once with false.
    dc->GetBounds();
    dc->PointTest(GPointF(in.Coord(), in.Coord()), true);
    dc->PointTest(GPointF(in.Coord(), in.Coord()), false);

    GPtr<SinkRenderer> renderer = GPtr<SinkRenderer>::Adopt(new SinkRenderer());
    const UInt32 flags = in.U8() & 1 ? GMvRenderConfig::RF_EdgeAA : 0;
    GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(renderer, flags));
    // Scale is 2^(byte%24 - 12), which ranges from 1/4096 to 2048; a byte of 14 gives 4.
    const float scale = std::ldexp(1.0f, int(in.U8() % 24) - 12);
    GMvDisplayContext context(nullptr, nullptr, nullptr, scale, GMatrix2D::Scaling(scale, scale));
    context.pRenderConfig = config;
    config->AddRef();  // the context releases its configuration
    GMvDisplayParams params;
    params.pContext = &context;
    params.Matrix = GMatrix2D::Scaling(scale, scale);
    // Displays the drawing twice, passing false and then true, at the same scale.
    dc->Display(params, false);
    dc->Display(params, true);
}

void FuzzTag(Reader in)
{
    // These objects are built once per process and shared by every input, and GMv_RegisterShapes
    // runs only on the first call.
    static GMvZlibSupport* zlib = new GMvZlibSupport();
    static GMvJpegSupport* jpeg = new GMvJpegSupport();
    static QuietLog* log = new QuietLog();
    static GMvImageCreator* creator = new GMvImageCreator(true);
    static bool registered = GMv_RegisterShapes();
    (void)registered;
    static const uint16_t types[] = {2, 22, 32, 83, 46, 84};
    // byte%6 indexes the table; seeds only write indexes 0 to 4, so type 84 is reached only
    // through mutation.
    uint16_t type = types[in.U8() % 6];
    // Prefixes character id 1 in little-endian order, so GetCharacterDef(1) below finds the tag;
    // the whole rest of the input follows as the tag body.
    qv::swf::Bytes body = {1, 0};  // id 1
    body.insert(body.end(), in.p, in.p + in.left);
    qv::swf::MovieWriter m;
    m.Add(type, body).ShowFrame().End();
    qv::swf::Bytes file = m.Build();

    GPtr<MemoryOpener> opener = GPtr<MemoryOpener>::Adopt(new MemoryOpener());
    opener->pData = file.data();
    opener->Size = file.size();
    GMvLoader loader(opener, zlib, jpeg);
    loader.SetState(GMvState::State_Log, log);
    loader.SetState(GMvState::State_ImageCreator, creator);
    // Adopt takes over the reference CreateMovie returns; a null result ends the input here.
    GPtr<GMvMovieDefImpl> def = GPtr<GMvMovieDefImpl>::Adopt(loader.CreateMovie("fuzz.swf", GMvLoader::LoadWaitCompletion));
    if (!def)
        return;
    GMvCharacterDef* character = def->GetCharacterDef(1);
    // Continues only if character 1 exists and its masked type code is a shape definition; for tag
    // types 46 and 84 it is then cast to a morph definition and given ratio 0.5.
    if (!character || (character->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) != GMvResource::RT_ShapeDef)
        return;
    auto* shape = static_cast<GMvShapeBaseCharacterDef*>(character);
    if (type == 46 || type == 84)
        static_cast<GMvMorphCharacterDef*>(shape)->SetRatio(0.5f);
    shape->ComputeBound();
    shape->DefPointTestLocal(GPointF(10, 10), true, nullptr);
    GMvCompoundShape cs;
    shape->MakeCompoundShape(&cs, 20);
    UPInt lines = 0;
    const GMvLineStyle* styles = shape->GetShape()->GetLineStyles(&lines);
    // Uses half the width of the first line style when line styles exist, so 60 gives 30;
    // otherwise it uses 10.
    Exercise(cs, lines ? float(styles[0].GetWidth()) * 0.5f : 10.0f);
    // Walks the iterator to its end, and the caller deletes it afterwards.
    if (GMvShapeBase::PathsIterator* it = shape->GetPathsIterator()) {
        GMvShapeBase::PathRecord r;
        while (it->Next(&r)) {
        }
        delete it;
    }
}

// Writes the mode byte, the tag type index, then the body without its two-byte id, which FuzzTag
// adds back; body must hold at least two bytes.
void WriteSeed(const std::string& path, uint8_t mode, uint8_t type, const qv::swf::Bytes& body)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputc(mode, f);
        std::fputc(type, f);
        // The tag body without its id.
        std::fwrite(body.data() + 2, 1, body.size() - 2, f);
        std::fclose(f);
    }
}

}  // namespace

// Fills an empty corpus folder with shape tags of every type.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace qv::swf;
    // Fills only the first argument that does not start with '-' and is an empty directory; the
    // break below stops after that one.
    for (int i = 1; i < *argc; ++i) {
        const char* dir = (*argv)[i];
        if (dir[0] == '-' || !qvfuzz::IsEmptyDir(dir))
            continue;
        // k is also the index into FuzzTag's types table, so the stored byte maps back to the same
        // tag type; mode 0 is even, which routes the seed to FuzzTag.
        const int types[] = {2, 22, 32, 83};
        for (int k = 0; k < 4; ++k) {
            ShapeRecords r(types[k], 2, 1);
            r.MoveTo(0, 0).Fill0(1).Line(1).LineTo(400, 0).CurveTo(500, 200, 400, 400).LineTo(0, 400).LineTo(0, 0);
            r.NewStyles({FillStyle::Solid(0, 0, 255)}, {}).MoveTo(100, 100).Fill1(1).LineTo(300, 300).LineTo(100, 300)
                .LineTo(100, 100);
            FillStyle g = FillStyle::Gradient(0x12, {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}});
            LineStyle l;
            l.width = 60;
            l.flags = 0x20;
            Bytes body = tags::DefineShape(types[k], 1, {0, 500, 0, 400}, {FillStyle::Solid(9, 9, 9), g}, {l}, r);
            WriteSeed(std::string(dir) + "/shape" + std::to_string(types[k]), 0, uint8_t(k), body);
        }
        ShapeRecords start(46, 1, 1), end(46, 0, 0);
        start.MoveTo(0, 0).Fill0(1).Line(1).LineTo(100, 0).CurveTo(150, 50, 100, 100).LineTo(0, 0);
        end.MoveTo(0, 0).LineTo(200, 0).LineTo(200, 200).LineTo(0, 0);
        LineStyle a, b;
        Bytes morph = tags::DefineMorphShape(46, 1, {0, 150, 0, 100}, {0, 200, 0, 200},
                                             {{FillStyle::Solid(1, 2, 3), FillStyle::Solid(4, 5, 6)}}, {{a, b}}, start, end);
        // Index 4 selects type 46 in FuzzTag's table.
        WriteSeed(std::string(dir) + "/morph46", 0, 4, morph);
        if (FILE* f = std::fopen((std::string(dir) + "/paths").c_str(), "wb")) {
            // The first byte 1 selects FuzzPaths; then 16 gives tolerance 1, 1 gives non-zero
            // fill, and the width is -4000 because 40 is not below 32 and the next byte 0 gives
            // 0*37-4000.
            const uint8_t paths[] = {1, 16, 1, 40, 0, 1, 0, 1, 50, 60, 1, 80, 90, 2, 100, 10, 120, 130, 3, 0, 2, 1, 0, 200, 0, 1, 210, 10, 3};
            std::fwrite(paths, 1, sizeof(paths), f);
            std::fclose(f);
        }
        // The first byte 3 selects FuzzDrawing; the next 3 picks SetLineStyle, whose width reads
        // 50 and then 255, giving 255*37-4000 = 5435.
        if (FILE* f = std::fopen((std::string(dir) + "/drawing").c_str(), "wb")) {
            // A thick outline of round caps, a fill, a curve, a move, a line.
            const uint8_t drawing[] = {3, 3, 50, 255, 0, 0, 255, 0, 40, 4, 255, 0, 255, 0, 0, 10, 10,
                                       1, 80, 10, 2, 90, 90, 10, 80, 5, 0, 30, 30, 1, 60, 60, 20, 1, 9};
            std::fwrite(drawing, 1, sizeof(drawing), f);
            std::fclose(f);
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At least a mode byte and one data byte are needed.
    if (size < 2)
        return 0;
    Reader in = {data + 1, size - 1};
    // Mode 3 mod 4 (such as 7) draws, any other odd value (such as 5) builds paths, and an even
    // value (such as 6) loads a tag.
    if ((data[0] & 3) == 3)
        FuzzDrawing(in);
    else if (data[0] & 1)
        FuzzPaths(in);
    else
        FuzzTag(in);
    return 0;
}
