// The action blocks of a movie file (DoAction and DoInitAction bodies, also
// inside sprite definitions), for the script fuzz target's seeds. FWS and
// zlib-compressed CWS files; anything else, or a cut file, yields what was
// read before the fault.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace qvfuzz {

typedef std::vector<std::uint8_t> Bytes;

namespace detail {

inline unsigned ReadU16(const Bytes& b, size_t at) { return unsigned(b[at]) | (unsigned(b[at + 1]) << 8); }

inline void CollectTagActions(const Bytes& body, size_t pos, size_t end, int depth, std::vector<Bytes>* out)
{
    while (pos + 2 <= end) {
        unsigned header = ReadU16(body, pos);
        pos += 2;
        unsigned code = header >> 6;
        size_t length = header & 0x3F;
        if (length == 0x3F) {
            if (pos + 4 > end)
                return;
            length = size_t(ReadU16(body, pos)) | (size_t(ReadU16(body, pos + 2)) << 16);
            pos += 4;
        }
        if (length > end - pos)
            return;
        if (code == 0)
            return;
        if (code == 12)
            out->emplace_back(body.begin() + pos, body.begin() + pos + length);
        else if (code == 59 && length > 2)
            out->emplace_back(body.begin() + pos + 2, body.begin() + pos + length);
        else if (code == 39 && length > 4 && depth == 0)
            CollectTagActions(body, pos + 4, pos + length, depth + 1, out);
        pos += length;
    }
}

}  // namespace detail

inline std::vector<Bytes> MovieActionBlocks(const Bytes& file)
{
    std::vector<Bytes> blocks;
    if (file.size() < 9 || file[1] != 'W' || file[2] != 'S')
        return blocks;
    Bytes body;
    if (file[0] == 'F') {
        body.assign(file.begin() + 8, file.end());
    } else if (file[0] == 'C') {
        uLongf size = uLongf(file[4]) | (uLongf(file[5]) << 8) | (uLongf(file[6]) << 16) | (uLongf(file[7]) << 24);
        if (size < 8 || size > (64u << 20))
            return blocks;
        body.resize(size - 8);
        uLongf got = body.size();
        int rc = uncompress(body.data(), &got, file.data() + 8, uLong(file.size() - 8));
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return blocks;
        body.resize(got);
    } else {
        return blocks;
    }
    if (body.empty())
        return blocks;
    // Frame rectangle (5-bit field size, four fields), rate, count.
    unsigned bits = body[0] >> 3;
    size_t pos = (5 + 4 * bits + 7) / 8 + 4;
    detail::CollectTagActions(body, pos, body.size(), 0, &blocks);
    return blocks;
}

}  // namespace qvfuzz
