#include "Gmv/Kernel/GJPEGFrameSize.h"

namespace {

bool IsFrameHeader(UByte marker)
{
    // 0xC4 defines Huffman tables, 0xC8 is reserved, 0xCC defines
    // arithmetic-coding conditioning: the other 0xCn are frame headers.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandalone(UByte marker)
{
    // Start and end of image, restart markers and the temporary marker carry
    // no length.
    return marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

}  // namespace

bool GJPEG_ReadFrameSize(const UByte* data, UPInt size, UInt32* width, UInt32* height)
{
    UPInt pos = 0;
    while (pos + 1 < size) {
        if (data[pos] != 0xFF)
            return false;  // not at a marker: not a stream this walk reads
        const UByte marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        pos += 2;
        if (IsStandalone(marker))
            continue;
        if (pos + 2 > size)
            return false;
        const UPInt length = (UPInt(data[pos]) << 8) | data[pos + 1];
        if (length < 2 || marker == 0xDA)  // a scan: the frame header comes before any
            return false;
        if (IsFrameHeader(marker)) {
            // Length, precision, then height and width.
            if (length < 7 || pos + 7 > size)
                return false;
            *height = (UInt32(data[pos + 3]) << 8) | data[pos + 4];
            *width = (UInt32(data[pos + 5]) << 8) | data[pos + 6];
            return true;
        }
        pos += length;
    }
    return false;
}
