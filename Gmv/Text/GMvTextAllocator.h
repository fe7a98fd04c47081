// GMvTextAllocator: interns the character and paragraph formats of styled
// text, so that equal formats are one shared object and runs compare formats
// by pointer. One allocator serves all text of a movie; interned formats
// stay until the allocator goes. It also numbers paragraphs.
#pragma once

#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Text/GMvTextFormat.h"
#include "Gmv/Text/GMvTextParagraphFormat.h"

class GMvTextAllocator : public GRefCountBase<GMvTextAllocator>
{
public:
    GMvTextAllocator() = default;
    ~GMvTextAllocator() override;
    GMvTextAllocator(const GMvTextAllocator&) = delete;
    GMvTextAllocator& operator=(const GMvTextAllocator&) = delete;

    // The interned copy of a format (made on first request). The allocator
    // keeps it alive; callers that store it take their own reference.
    // Null only when memory runs out.
    GMvTextFormat* AllocateTextFormat(const GMvTextFormat& format);
    GMvTextParagraphFormat* AllocateParagraphFormat(const GMvTextParagraphFormat& format);

    UInt32 AllocateParagraphId() { return NextParagraphId++; }

    UPInt GetTextFormatCount() const { return TextFormats.GetSize(); }
    UPInt GetParagraphFormatCount() const { return ParagraphFormats.GetSize(); }

private:
    template <class T>
    struct ValueHash { UInt32 operator()(const T* f) const { return f->GetHash(); } };
    template <class T>
    struct ValueEqual { bool operator()(const T* a, const T* b) const { return *a == *b; } };

    GHash<GMvTextFormat*, char, ValueHash<GMvTextFormat>, ValueEqual<GMvTextFormat>> TextFormats;
    GHash<GMvTextParagraphFormat*, char, ValueHash<GMvTextParagraphFormat>, ValueEqual<GMvTextParagraphFormat>>
        ParagraphFormats;
    UInt32 NextParagraphId = 1;
};
