/*
 * Implements GASString operations over a shared node holding the UTF-8 bytes, their size and a
 * manager that makes new nodes. Character positions are turned into byte positions, and a flag
 * that caches "all characters are single bytes" lets length and indexing skip decoding. Lowercase
 * twin nodes let case-insensitive equality compare node pointers.
 */
#include "Gmv/Script/GASString.h"

#include "Gmv/Kernel/GString.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Script/GASStringManager.h"

#include <cstring>

GASString& GASString::operator=(const char* text)
{
    AssignNode(pNode->pManager->CreateStringNode(text));
    return *this;
}

UPInt GASString::GetLength() const
{
    // When the UTF-8 length equals the byte size, every character is one byte. The flag caches
    // that, so later calls here and in GetCharAt skip decoding.
    if (pNode->HashFlags & GASStringNode::Flag_LengthIsSize)
        return pNode->Size;
    UPInt length = UPInt(GUTF8Util::GetLength(pNode->pData, SPInt(pNode->Size)));
    if (length == pNode->Size)
        pNode->HashFlags |= GASStringNode::Flag_LengthIsSize;
    return length;
}

UInt32 GASString::GetCharAt(UPInt index) const
{
    if (pNode->HashFlags & GASStringNode::Flag_LengthIsSize)
        return index < pNode->Size ? UByte(pNode->pData[index]) : 0;
    const char* cursor = pNode->pData;
    UInt32 ch = 0;
    // Decoding walks index + 1 characters from the start. Reaching the terminator first gives 0.
    for (UPInt i = 0; i <= index; ++i)
    {
        ch = GUTF8Util::DecodeNextChar(&cursor);
        if (ch == 0)
            return 0;
    }
    return ch;
}

GASString GASString::Substring(UPInt start, UPInt end) const
{
    GASStringManager* manager = pNode->pManager;
    // An empty or reversed range, or a start at or past the end, gives the empty string. An end
    // past the data is clamped to the size.
    if (start >= end)
        return manager->CreateEmptyString();
    SPInt size = SPInt(pNode->Size);
    SPInt from = GUTF8Util::GetByteIndex(SPInt(start), pNode->pData, size);
    if (from >= size)
        return manager->CreateEmptyString();
    SPInt to = GUTF8Util::GetByteIndex(SPInt(end), pNode->pData, size);
    if (to > size)
        to = size;
    return manager->CreateString(pNode->pData + from, UPInt(to - from));
}

GASString GASString::ToLower() const
{
    GASStringNode* twin = pNode->ResolveLowercase();
    // A node without a lowercase twin gives the empty string.
    return GASString(twin ? twin : pNode->pManager->GetEmptyStringNode());
}

GASString GASString::ToUpper() const
{
    GString upper = GString(pNode->pData, pNode->Size).ToUpper();
    return pNode->pManager->CreateString(upper);
}

GASString GASString::AppendChar(UInt32 code) const
{
    char buffer[8];
    SPInt index = 0;
    // The character is encoded into the buffer, and index ends as the number of bytes written. The
    // result is a concatenation node.
    GUTF8Util::EncodeChar(buffer, &index, code);
    return GASString(pNode->pManager->CreateConcatNode(pNode, buffer, UPInt(index)));
}

GASString GASString::operator+(const GASString& other) const
{
    return GASString(pNode->pManager->CreateConcatNode(pNode, other.pNode->pData, other.pNode->Size));
}

GASString GASString::operator+(const char* text) const
{
    UPInt length = text ? std::strlen(text) : 0;
    return GASString(pNode->pManager->CreateConcatNode(pNode, text, length));
}

bool GASString::EqualsNoCase(const GASString& other) const
{
    GASStringNode* otherTwin = other.pNode->ResolveLowercase();
    // The left operand is a built-in in every caller; resolve anyway rather than
    // compare against a missing twin.
    GASStringNode* ownTwin = pNode->pLower ? pNode->pLower : pNode->ResolveLowercase();
    // Equality is pointer identity of the lowercase twins. Two missing twins (both null) never
    // count as equal.
    return ownTwin && ownTwin == otherTwin;
}

bool GASString::EqualsForVersion(const GASString& other, unsigned version) const
{
    // Node identity stands for equality, so from version 7 a different node means different text.
    // Earlier versions compare case-insensitively.
    if (pNode == other.pNode)
        return true;
    if (version >= 7)
        return false;
    return EqualsNoCase(other);
}

int GASString::Compare(const GASString& o) const
{
    // Bytes of the common prefix decide first. On a tie, the shorter string sorts first, so "ab"
    // against "abc" gives -1.
    UPInt n = pNode->Size < o.pNode->Size ? pNode->Size : o.pNode->Size;
    int c = std::memcmp(pNode->pData, o.pNode->pData, n);
    if (c != 0)
        return c;
    if (pNode->Size == o.pNode->Size)
        return 0;
    return pNode->Size < o.pNode->Size ? -1 : 1;
}
