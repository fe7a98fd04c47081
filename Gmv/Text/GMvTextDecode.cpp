/*
 * Decodes a UTF-8 range into a zero-terminated UTF-16 array. It measures the range, copies it with
 * a terminator, counts the characters and decodes them into an array sized to match.
 */
#include "Gmv/Text/GMvTextDecode.h"

#include "Gmv/Kernel/GUTF8Util.h"

#include <cstring>

bool GMv_DecodeUtf8Text(garray<wchar16>* out, const char* utf8, SPInt byteLength)
{
    if (!utf8) {
        // A null text gives an empty string holding only the terminator.
        if (!out->Resize(1))
            return false;
        (*out)[0] = 0;
        return true;
    }
    UPInt end = 0;
    if (byteLength < 0)
        end = std::strlen(utf8);
    else
        while (end < (UPInt)byteLength && utf8[end])
            ++end;
    // The decoder stops at a zero byte only: give it a terminated copy.
    garray<char> copy;
    if (!copy.Resize(end + 1))
        return false;
    std::memcpy(copy.GetDataPtr(), utf8, end);
    copy[end] = 0;
    SPInt chars = GUTF8Util::GetLength(copy.GetDataPtr(), (SPInt)end);
    if (!out->Resize((UPInt)chars + 1))
        return false;
    GUTF8Util::DecodeString(out->GetDataPtr(), copy.GetDataPtr(), chars);
    (*out)[(UPInt)chars] = 0;
    return true;
}
