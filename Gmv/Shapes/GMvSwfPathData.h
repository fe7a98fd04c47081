// SWF-coded path data: the shape records of a DefineShape, DefineFont or
// DefineMorphShape tag kept almost as they stand in the file (style records
// of new-styles records cut out), in one buffer, decoded on every walk.
//
// Buffer: flags byte (0x01 initial fill count present, 0x02 initial line
// count present, 0x04 a fill count byte of 255 announces a 16-bit count,
// bits 3-4 length field size - 1, bits 5-6 trailing count size - 1), the
// length of the whole buffer, the initial counts (15 bits each), the SHAPE
// bit stream, then the shape count and the path count. Six zero bytes stand
// for a shape that failed to load.
//
// Reads never leave the buffer: past the bit stream's end they give zeros,
// which decode as the end record.
#pragma once

#include "Gmv/Shapes/GMvPathData.h"

class GMvSwfPathData
{
public:
    enum Flags
    {
        Flag_FillCount = 0x01,
        Flag_LineCount = 0x02,
        Flag_FillCount16 = 0x04,
    };
    enum RecordKind
    {
        Record_End = 1,
        Record_NewStyles = 2,
        Record_StyleChange = 3,
        Record_Line = 0x84,
        Record_Curve = 0x85,
    };

    // Total length of a buffer from its header (0 for the empty shape).
    static UInt32 GetLength(const UByte* buffer);
    static void GetCounts(const UByte* buffer, UInt32* shapeCount, UInt32* pathCount);

    class EdgesIterator;

    class PathsIterator
    {
    public:
        PathsIterator(const UByte* buffer, float scale);
        bool IsFinished() const { return Kind == Record_End; }
        // A new-styles record lay between the previous path and this one.
        bool StartsNewLayer() const { return NewLayer; }
        void GetStyles(UInt32* fill0, UInt32* fill1, UInt32* line) const;
        void GetMoveXY(float* x, float* y) const { *x = float(StartX) * Scale; *y = float(StartY) * Scale; }
        void GetRawMoveXY(SInt32* x, SInt32* y) const { *x = StartX; *y = StartY; }
        // Moves past the remaining edges of the current path to the next one.
        void SkipEdges();
        UInt32 CountEdges() const;
        float GetScale() const { return Scale; }

        // Decodes one record.
        void ReadRecord();
        // Reads records while they are style changes.
        void SkipToNextPath();

    private:
        friend class EdgesIterator;
        UInt32 ReadBits(unsigned n);
        SInt32 ReadSignedBits(unsigned n);
        void ApplyEdge();

        const UByte* pData;
        UInt32 BitPos, BitEnd;
        bool FillCount16;
        int Kind;
        bool NewLayer;
        UInt32 Fill0, Fill1, Line;
        SInt32 PenX, PenY, StartX, StartY;
        UInt32 FillBase, LineBase, FillTotal, LineTotal;
        unsigned FillBits, LineBits;
        SInt32 Delta[4];
        float Scale;
    };

    class EdgesIterator
    {
    public:
        // Over the edges of the paths iterator's current path; when they are
        // read, the paths iterator stands at the next path.
        explicit EdgesIterator(PathsIterator& paths)
            : Paths(paths), Done(paths.Kind != Record_Line && paths.Kind != Record_Curve) {}
        bool IsFinished() const { return Done; }
        void GetEdge(GMvPathEdge* edge, bool lineAsCurve);
        void GetRawEdge(SInt32* values, int* count);

    private:
        void Next();
        PathsIterator& Paths;
        bool Done;
    };
};
