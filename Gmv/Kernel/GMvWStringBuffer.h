// GMvWStringBuffer: UTF-16 text kept in a caller-provided reserve until it
// outgrows it, then on the heap. Used for translated texts.
#pragma once

#include "Gmv/Kernel/GTypes.h"

class GMvWStringBuffer
{
public:
    GMvWStringBuffer() = default;
    // reserve must outlive the buffer; reserveSize counts characters.
    GMvWStringBuffer(wchar16* reserve, UPInt reserveSize);
    ~GMvWStringBuffer();
    GMvWStringBuffer(const GMvWStringBuffer&) = delete;
    GMvWStringBuffer& operator=(const GMvWStringBuffer&) = delete;

    // Sets the length (text terminated there); false when memory runs out.
    bool Resize(UPInt length);
    bool SetString(const wchar16* text, SPInt length = -1);
    bool SetString(const char* utf8, SPInt byteLength = -1);
    // Drops trailing CR and LF characters (a final zero character is ignored).
    void StripTrailingNewLines();

    const wchar16* ToWStr() const { return pText ? pText : kEmpty; }
    wchar16* GetBuffer() { return pText; }
    UPInt GetLength() const { return Length; }

private:
    static const wchar16 kEmpty[1];
    wchar16* pText = nullptr;
    UPInt Length = 0;
    wchar16* pReserve = nullptr;
    UPInt ReserveSize = 0;
    UPInt HeapCapacity = 0;
};
