/*
 * Decodes the SWF value records from a GMvStream. Rectangles, matrices and colour transforms are
 * byte-aligned bit fields, and each starts with a count that sets the width of the fields after
 * it. Colours are read as plain bytes.
 */
#include "Gmv/Loader/GMvStream.h"

void GMvStream::ReadRect(GRectF* r)
{
    Align();
    // One 5-bit width n is shared by all four coordinates, which follow in the order left, right,
    // top, bottom.
    unsigned n = ReadUInt(5);
    r->Left = static_cast<float>(ReadSInt(n));
    r->Right = static_cast<float>(ReadSInt(n));
    r->Top = static_cast<float>(ReadSInt(n));
    r->Bottom = static_cast<float>(ReadSInt(n));
}

void GMvStream::ReadMatrix(GMatrix2D* m)
{
    Align();
    // Identity comes first, so a matrix without scale or rotate fields keeps 1 on the diagonal and
    // 0 off it.
    m->SetIdentity();
    if (ReadUInt1()) {
        unsigned n = ReadUInt(5);
        // Scale and rotate terms are 16.16 fixed point: a raw 98304 reads as 1.5.
        m->M[0][0] = static_cast<float>(ReadSInt(n)) / 65536.0f;
        m->M[1][1] = static_cast<float>(ReadSInt(n)) / 65536.0f;
    }
    if (ReadUInt1()) {
        unsigned n = ReadUInt(5);
        m->M[1][0] = static_cast<float>(ReadSInt(n)) / 65536.0f;
        m->M[0][1] = static_cast<float>(ReadSInt(n)) / 65536.0f;
    }
    // The translation width is always present. When it is 0, no translation bits follow and both
    // offsets stay 0. Offsets are kept in raw units, not divided like the scale terms.
    unsigned n = ReadUInt(5);
    if (n) {
        m->M[0][2] = static_cast<float>(ReadSInt(n));
        m->M[1][2] = static_cast<float>(ReadSInt(n));
    }
}

static void ReadCxformTerms(GMvStream* s, GCxform* cx, int channels)
{
    s->Align();
    bool hasAdd = s->ReadUInt1();
    bool hasMult = s->ReadUInt1();
    // A 4-bit width is shared by every term. The add flag comes before the mult flag in the bits,
    // yet the multipliers are read first.
    unsigned n = s->ReadUInt(4);
    for (int i = 0; i < 4; ++i) {
        // Defaults are set for all four channels, so the alpha multiplier of the RGB form stays 1.
        cx->M[i][0] = 1.0f;
        cx->M[i][1] = 0.0f;
    }
    // Multipliers are 8.8 fixed point: a raw 384 reads as 1.5.
    if (hasMult)
        for (int i = 0; i < channels; ++i)
            cx->M[i][0] = static_cast<float>(s->ReadSInt(n)) / 256.0f;
    if (hasAdd) {
        for (int i = 0; i < channels; ++i)
            cx->M[i][1] = static_cast<float>(s->ReadSInt(n));
        if (channels == 3)
            cx->M[3][1] = 1.0f;  // the RGB form carries an alpha addend of 1
    }
}

void GMvStream::ReadCxformRgb(GCxform* cx) { ReadCxformTerms(this, cx, 3); }
void GMvStream::ReadCxformRgba(GCxform* cx) { ReadCxformTerms(this, cx, 4); }

void GMvStream::ReadRgb(GColor* c)
{
    UByte r = ReadU8(), g = ReadU8(), b = ReadU8();
    c->SetRGBA(r, g, b, 255);
}

void GMvStream::ReadRgba(GColor* c)
{
    UByte r = ReadU8(), g = ReadU8(), b = ReadU8(), a = ReadU8();
    c->SetRGBA(r, g, b, a);
}
