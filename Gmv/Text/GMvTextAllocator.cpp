/*
 * Interns formats by value: each table is keyed by pointer but hashes and compares the format
 * pointed to, so a lookup with the caller's format finds an equal interned one.
 */
#include "Gmv/Text/GMvTextAllocator.h"

GMvTextAllocator::~GMvTextAllocator()
{
    // Releases the reference each interned copy got when it was made.
    for (auto& e : TextFormats)
        e.First->Release();
    for (auto& e : ParagraphFormats)
        e.First->Release();
}

GMvTextFormat* GMvTextAllocator::AllocateTextFormat(const GMvTextFormat& format)
{
    auto it = TextFormats.Find(&format);
    if (it != TextFormats.end())
        return it.GetKey();
    GMvTextFormat* copy = new GMvTextFormat(format);
    // A failed insert frees the copy.
    if (!TextFormats.Set(copy, 0)) {
        copy->Release();
        return nullptr;
    }
    return copy;
}

GMvTextParagraphFormat* GMvTextAllocator::AllocateParagraphFormat(const GMvTextParagraphFormat& format)
{
    auto it = ParagraphFormats.Find(&format);
    if (it != ParagraphFormats.end())
        return it.GetKey();
    GMvTextParagraphFormat* copy = new GMvTextParagraphFormat(format);
    if (!ParagraphFormats.Set(copy, 0)) {
        copy->Release();
        return nullptr;
    }
    return copy;
}
