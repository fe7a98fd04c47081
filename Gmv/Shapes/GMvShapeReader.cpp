// The shape record reader: copies the SHAPE records of a tag into one
// SWF-coded path buffer, cuts the style records of new-styles records out of
// it (reading them into the shape's style arrays), counts paths and
// sub-shapes, and checks every record against the data it came from. A
// stream that runs past its records, or new styles that do not lie within
// them, leaves the shape without paths and logs the corruption.
#include "Gmv/Shapes/GMvShape.h"

#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvLoadStates.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

// Shape messages go out under their own parse flag.
void LogShape(GMvStream* in, GMvLog* log, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Returns at once unless a log is given and the stream reports verbose shape parsing. The
// arguments are still evaluated by the caller.
void LogShape(GMvStream* in, GMvLog* log, const char* format, ...)
{
    if (!log || !in->IsVerboseParseShape())
        return;
    va_list args;
    va_start(args, format);
    log->LogMessageVarg(GMvLogConstants::Log_ParseShape, format, args);
    va_end(args);
}

// Gives the number of little-endian bytes needed for a value, from 1 to 4. For example, 200 needs
// 1 byte, 300 needs 2 and 70000 needs 3.
unsigned SizeFor(UInt64 value)
{
    return value < 256 ? 1 : value < 65536 ? 2 : value < 16777216 ? 3 : 4;
}

// Stores the low size bytes of v, least significant first. For example, 0x1234 with size 2 becomes
// 0x34 then 0x12.
void WriteLE(UByte* p, UInt32 v, unsigned size)
{
    for (unsigned i = 0; i < size; ++i)
        p[i] = UByte(v >> (8 * i));
}

// Counts paths and sub-shapes as the records go by.
struct PathCounter
{
    // edges counts the edges of the path still open. pathsInShape counts the closed paths since
    // the last new-styles record. shapes counts the finished sub-shapes that held paths.
    UInt32 edges = 0, paths = 0, pathsInShape = 0, shapes = 0;
    // Only a path with at least one edge counts, so successive moves with no edge between them add
    // no path.
    void ClosePath()
    {
        if (edges) {
            ++paths;
            ++pathsInShape;
            edges = 0;
        }
    }
    // pathsInShape is tested before the open path is closed. So when a new-styles record carries
    // no move or style field, the open path counts toward the sub-shape that follows.
    void NewShape()
    {
        if (pathsInShape) {
            ++shapes;
            pathsInShape = 0;
        }
        ClosePath();
    }
    // The last sub-shape counts if it holds any path. For example, shapes 2 with pathsInShape 1
    // gives 3.
    UInt32 ShapeCount() const { return shapes + (pathsInShape ? 1 : 0); }
};

}  // namespace

// With no style arrays, ReadShapeRecords also reads no bounds and no initial styles, so the stream
// must stand at the bit widths of the records.
void GMvConstShapeNoStyles::Read(GMvLoadProcess* p, int tagType, unsigned length, bool withStyles,
                                 GMvPathAllocator* allocator)
{
    // A shape without style arrays reads styles of new-styles records nowhere
    // (they are logged as errors and left unread).
    (void)withStyles;
    ReadShapeRecords(p, tagType, length, nullptr, nullptr, allocator);
}

void GMvConstShapeWithStyles::Read(GMvLoadProcess* p, int tagType, unsigned length, GMvPathAllocator* allocator)
{
    // The arrays receive the initial styles and also every new-styles record, so the counts below
    // cover all of them.
    GMvFillStyleArray fills;
    GMvLineStyleArray lines;
    ReadShapeRecords(p, tagType, length, &fills, &lines, allocator);
    FillCount = fills.GetSize();
    LineCount = lines.GetSize();
    if (FillCount) {
        pFills = new GMvFillStyle[FillCount];
        for (UPInt i = 0; i < FillCount; ++i)
            pFills[i] = fills[i];
    }
    if (LineCount) {
        pLines = new GMvLineStyle[LineCount];
        for (UPInt i = 0; i < LineCount; ++i)
            pLines[i] = lines[i];
    }
    // The flag is cleared and then set again if any fill has a nonzero type.
    Flags &= ~Flag_TexturedFill;
    for (UPInt i = 0; i < FillCount; ++i)
        if (pFills[i].GetType() != 0)
            Flags |= Flag_TexturedFill;
    // The extent is at least 1, otherwise the largest 0.1 × width × miter limit. For example,
    // width 40 with miter limit 3 gives 12.
    float extent = 1.0f;
    for (UPInt i = 0; i < LineCount; ++i)
        extent = std::max(extent, 0.1f * float(pLines[i].GetWidth()) * pLines[i].GetMiterLimit());
    MaxStrokeExtent = extent;
}

void GMvConstShapeNoStyles::ReadShapeRecords(GMvLoadProcess* p, int tagType, unsigned length,
                                             GMvFillStyleArray* fills, GMvLineStyleArray* lines,
                                             GMvPathAllocator* allocator)
{
    GMvStream* in = p->GetStream();
    GMvLog* log = p->GetLog();
    // The start position lets the bytes taken by bounds and styles be subtracted from the tag
    // length.
    int start = in->GetPosition();
    bool withStyles = fills != nullptr;
    if (withStyles) {
        Flags |= Flag_ValidBounds;
        in->ReadRect(&Bounds);
        // For tag type 83, a second rectangle becomes the rect bounds and one flags byte is
        // skipped.
        if (tagType == 83) {
            GRectF edgeBounds;
            in->ReadRect(&edgeBounds);
            SetRectBounds(edgeBounds);
            in->ReadU8();  // stroke-scaling flags
        } else {
            SetRectBounds(Bounds);
        }
        GMv_ReadFillStyles(p, fills, tagType);
        GMv_ReadLineStyles(lines, p, tagType);
    }
    int consumed = in->GetPosition() - start;
    // Record bytes are what is left after the header. For example, length 100 with 30 bytes
    // consumed gives 70, and it never goes below 0.
    UInt32 recordLength = length > unsigned(consumed) ? length - unsigned(consumed) : 0;
    // A length from the file never promises more than the tag holds.
    if (in->GetOpenTagCount() && recordLength > in->GetTagBytesLeft())
        recordLength = in->GetTagBytesLeft();

    // The buffer: flags, length field, initial counts, records, trailing counts.
    UByte flags = tagType > 2 ? GMvSwfPathData::Flag_FillCount16 : 0;
    // The room is the records plus the flags byte plus 8 bytes reserved for the two trailing
    // counts of up to 4 bytes each. For example, 70 record bytes with both style counts gives 70 +
    // 9 + 4 = 83.
    UInt64 room = UInt64(recordLength) + 1 + 8;
    if (withStyles && fills->GetSize()) {
        flags |= GMvSwfPathData::Flag_FillCount;
        room += 2;
    }
    if (withStyles && lines->GetSize()) {
        flags |= GMvSwfPathData::Flag_LineCount;
        room += 2;
    }
    // The length field is sized from room alone and then added to it. For example, room 83 gives a
    // 1-byte field and a total of 84.
    unsigned lengthSize = SizeFor(room);
    UPInt total = UPInt(room + lengthSize);
    UByte* buffer = allocator ? allocator->Alloc(total) : static_cast<UByte*>(p->AllocTagMemory(total));
    // If no memory is given, the shape keeps its earlier pBuffer.
    if (!buffer)
        return;
    std::memset(buffer, 0, total);
    // Bits 3–4 of the flags byte hold the length field size minus one. Bits 5–6 take the count
    // size at the end, and the length field itself stays zero until then.
    flags |= UByte((lengthSize - 1) << 3);
    buffer[0] = flags;
    UInt32 header = 1 + lengthSize;
    // Each style count takes two bytes, masked to 15 bits.
    if (flags & GMvSwfPathData::Flag_FillCount) {
        WriteLE(buffer + header, UInt32(fills->GetSize()) & 0x7FFF, 2);
        header += 2;
    }
    if (flags & GMvSwfPathData::Flag_LineCount) {
        WriteLE(buffer + header, UInt32(lines->GetSize()) & 0x7FFF, 2);
        header += 2;
    }
    UByte* records = buffer + header;
    // A short read is zero-filled. Zero bytes decode as zero bit widths and an end record, so
    // parsing stops there.
    UInt32 copied = UInt32(in->ReadToBuffer(records, recordLength));
    if (copied < recordLength)
        std::memset(records + copied, 0, recordLength - copied);
    // Tag type 75 marks the coordinates with Flag_Twentieths and scales the logged coordinates by
    // 0.05.
    if (tagType == 75)
        Flags |= Flag_Twentieths;
    float show = tagType == 75 ? 0.05f : 1.0f;

    // Style arrays met inside the records are read from the copy.
    const char* fileName = in->GetFileName();
    // The copy reads the buffer in place, and the style readers use it as the alternate stream.
    // The previous alternate stream is restored after the loop, which every exit reaches through
    // break.
    GMvStream copy(records, recordLength, log, p->GetLoadStates() ? p->GetLoadStates()->GetParseControl() : nullptr);
    copy.SetEndLimit(recordLength);
    GMvStream* previous = p->GetAltStream();
    p->SetAltStream(&copy);

    // Each record group starts with 4-bit widths for the fill and line indices.
    unsigned fillBits = copy.ReadUInt(4), lineBits = copy.ReadUInt(4);
    if (withStyles)
        p->LogParse("  ShapeCharacter read: nfillbits = %d, nlinebits = %d\n", int(fillBits), int(lineBits));
    PathCounter count;
    bool corrupted = false;
    SInt32 penX = 0, penY = 0;
    UInt32 fillBase = 0, lineBase = 0;
    // Each record starts with one bit: 1 for an edge, 0 for a 5-bit field of flags.
    for (;;) {
        if (copy.ReadUInt(1)) {
            ++count.edges;
            bool straight = copy.ReadUInt(1) != 0;
            // Coordinates take between 2 and 17 bits.
            unsigned n = copy.ReadUInt(4) + 2;
            if (straight) {
                SInt32 dx = 0, dy = 0;
                // The first flag marks a line with both deltas. Otherwise the second flag picks a
                // vertical line (dy only) over a horizontal one (dx only).
                if (copy.ReadUInt(1)) {
                    dx = copy.ReadSInt(n);
                    dy = copy.ReadSInt(n);
                } else if (copy.ReadUInt(1)) {
                    dy = copy.ReadSInt(n);
                } else {
                    dx = copy.ReadSInt(n);
                }
                // The sum is done in unsigned arithmetic so that large deltas wrap instead of
                // overflowing a signed value.
                SInt32 x = SInt32(UInt32(penX) + UInt32(dx)), y = SInt32(UInt32(penY) + UInt32(dy));
                LogShape(&copy, log, "  ShapeCharacter read: straight edge = %4g %4g - %4g %4g\n", penX * show,
                         penY * show, x * show, y * show);
                penX = x;
                penY = y;
            } else {
                // The control point is relative to the pen, and the anchor is relative to the
                // control point.
                SInt32 cx = SInt32(UInt32(penX) + UInt32(copy.ReadSInt(n)));
                SInt32 cy = SInt32(UInt32(penY) + UInt32(copy.ReadSInt(n)));
                SInt32 ax = SInt32(UInt32(cx) + UInt32(copy.ReadSInt(n)));
                SInt32 ay = SInt32(UInt32(cy) + UInt32(copy.ReadSInt(n)));
                LogShape(&copy, log, "  ShapeCharacter read: curved edge   = %4g %4g - %4g %4g - %4g %4g\n",
                         penX * show, penY * show, cx * show, cy * show, ax * show, ay * show);
                penX = ax;
                penY = ay;
            }
        } else {
            UInt32 f = copy.ReadUInt(5);
            if (f == 0) {
                count.ClosePath();
                // A position past the record length at the end record means the bits just read ran
                // past the data.
                if (UInt32(copy.GetPosition()) > recordLength)
                    corrupted = true;
                break;
            }
            // A move or a style field ends the open path, also in a record
            // with new styles: the path then belongs to the layer before.
            bool newPath = (f & 0x01) || ((f & 0x02) && fillBits) || ((f & 0x04) && fillBits) || ((f & 0x08) && lineBits);
            if (newPath)
                count.ClosePath();
            if (f & 0x01) {
                unsigned n = copy.ReadUInt(5);
                // Move coordinates are absolute and share one 5-bit width.
                penX = copy.ReadSInt(n);
                penY = copy.ReadSInt(n);
                LogShape(&copy, log, "  ShapeCharacter read: moveto %4g %4g\n", penX * show, penY * show);
            }
            // A nonzero index is logged after the styles that came before it; 0 stays 0. For
            // example, base 3 with index 2 logs 5.
            auto style = [&](unsigned bits, UInt32 base, const char* message) {
                UInt32 v = copy.ReadUInt(bits);
                LogShape(&copy, log, message, int(v ? v + base : 0));
            };
            if ((f & 0x02) && fillBits)
                style(fillBits, fillBase, "  ShapeCharacter read: fill0 = %d\n");
            if ((f & 0x04) && fillBits)
                style(fillBits, fillBase, "  ShapeCharacter read: fill1 = %d\n");
            if ((f & 0x08) && lineBits)
                style(lineBits, lineBase, "  ShapeCharacter read: line = %d\n");
            if (f & 0x10) {
                p->LogParse("  ShapeCharacter read: more fill styles\n");
                count.NewShape();
                // The bases are taken before the new styles are appended, so the new indices
                // continue after the old ones.
                fillBase = fills ? UInt32(fills->GetSize()) : 0;
                lineBase = lines ? UInt32(lines->GetSize()) : 0;
                int fillsAt = GMv_ReadFillStyles(p, fills, tagType);
                int fillsEnd = copy.GetPosition();
                int linesAt = GMv_ReadLineStyles(lines, p, tagType);
                int linesEnd = copy.GetPosition();
                // The run starts are returned by the style readers. The ends are the copy's
                // position after each run, and both runs must lie inside the records.
                if (fillsEnd < fillsAt || UInt32(fillsEnd) > recordLength || linesEnd < linesAt ||
                    UInt32(linesEnd) > recordLength) {
                    corrupted = true;
                    break;
                }
                // Cut both style runs out of the copy; the counts stay.
                UInt32 cutFills = UInt32(fillsEnd - fillsAt);
                // Worked example: length 100, fills at 10–20 and lines at 20–26. After the first
                // cut the length is 90 and the lines sit at 10–16. After the second cut the length
                // is 84 and reading resumes at 10, on the new bit widths.
                std::memmove(records + fillsAt, records + fillsEnd, recordLength - UInt32(fillsEnd));
                recordLength -= cutFills;
                linesAt -= int(cutFills);
                linesEnd -= int(cutFills);
                UInt32 cutLines = UInt32(linesEnd - linesAt);
                std::memmove(records + linesAt, records + linesEnd, recordLength - UInt32(linesEnd));
                recordLength -= cutLines;
                // The end limit shrinks with the cuts, so reads stop at the shortened data.
                copy.SetEndLimit(recordLength);
                copy.SetPosition(linesAt);
                fillBits = copy.ReadUInt(4);
                lineBits = copy.ReadUInt(4);
            }
        }
        // Checked against the length left after the style cuts: the bytes
        // past it are leftovers of the moves, not records.
        if (UInt32(copy.GetPosition()) > recordLength) {
            corrupted = true;
            break;
        }
    }
    p->SetAltStream(previous);

    // The first six bytes are zeroed and the buffer is shrunk to them, so the shape keeps a header
    // with no paths.
    if (corrupted) {
        p->LogError("Error: Corrupted shape detected in file %s\n", fileName ? fileName : "");
        std::memset(buffer, 0, 6);
        if (allocator)
            allocator->ShrinkLast(buffer, total, 6);
        pBuffer = buffer;
        return;
    }
    UInt32 paths = count.paths, shapes = count.ShapeCount();
    // One width serves both counts. For example, 300 paths and 2 shapes store each count in 2
    // bytes.
    unsigned countSize = SizeFor(std::max(paths, shapes));
    // The counts are written right after the remaining records, over bytes left from the cuts or
    // in the 8 reserved bytes.
    UByte* end = records + recordLength;
    WriteLE(end, shapes, countSize);
    WriteLE(end + countSize, paths, countSize);
    // Used covers the header, the records and both counts. Any allocator space past it is given
    // back.
    UInt32 used = UInt32(end + 2 * countSize - buffer);
    if (allocator)
        allocator->ShrinkLast(buffer, total, used);
    buffer[0] = UByte(buffer[0] | ((countSize - 1) << 5));
    // The length field finally records every byte used, header included.
    WriteLE(buffer + 1, used, lengthSize);
    pBuffer = buffer;
}
