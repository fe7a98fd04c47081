/*
 * Edits AVI files in place for tests. AviFile reads the whole file into memory when it is built
 * and writes it back from its destructor, throwing if that write fails, so each function's changes
 * land when its AviFile goes out of scope. Chunks are found by searching for their four-character
 * tag, and put copies a value's bytes to an offset after a bounds check. The setters patch fixed
 * offsets in avih, the video strh and that stream's strf. addAviStreams copies the last stream
 * list and enlarges the sizes that enclose it, and forEachAviFrame walks the movi list for the
 * frame reads and writes.
 */
#include "video/AviHeaders.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace qv::test {

namespace {

struct AviFile {
    std::string path;
    std::vector<char> bytes;

    explicit AviFile(std::string name) : path(std::move(name)) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~AviFile() noexcept(false) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot rewrite " + path);
    }

    // The data of the first chunk of that tag from `from` on (past its tag and size).
    std::size_t chunkData(const char* tag, std::size_t from = 0) const {
        // This is a plain byte search, so the first match from `from` on counts, even one inside
        // chunk data. Adding 8 skips the tag and the 32-bit size.
        auto at = std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(), tag, tag + 4);
        if (at == bytes.end()) throw std::runtime_error(path + " has no " + tag + " chunk");
        return std::size_t(at - bytes.begin()) + 8;
    }
    // The video stream's header: the stream header whose type is "vids".
    std::size_t videoStreamHeader() const {
        // The loop leaves only through return, or when chunkData throws because no later strh has
        // fccType "vids". Searching again from `at` finds the next strh, since `at` already lies
        // past the previous tag.
        for (std::size_t at = chunkData("strh");; at = chunkData("strh", at))
            if (std::memcmp(&bytes[at], "vids", 4) == 0) return at;
    }
    template <class Value>
    void put(std::size_t at, Value value) {
        // A field that would run past the end throws rather than growing or overrunning the
        // buffer.
        if (at + sizeof value > bytes.size()) throw std::runtime_error(path + " is too short for its headers");
        std::memcpy(&bytes[at], &value, sizeof value);
    }
};

}  // namespace

void setAviFrameCount(const std::string& path, std::uint32_t frames) {
    AviFile file(path);
    file.put(file.chunkData("avih") + 16, frames);         // dwTotalFrames
    file.put(file.videoStreamHeader() + 32, frames);       // dwLength
}

void setAviFrameRate(const std::string& path, std::uint32_t rate, std::uint32_t scale) {
    AviFile file(path);
    const std::size_t header = file.videoStreamHeader();
    file.put(header + 20, scale);  // dwScale
    file.put(header + 24, rate);   // dwRate
}

void setAviPictureSize(const std::string& path, std::int32_t width, std::int32_t height) {
    AviFile file(path);
    const std::size_t main = file.chunkData("avih");
    file.put(main + 32, width);
    file.put(main + 36, height);
    const std::size_t format = file.chunkData("strf", file.videoStreamHeader());  // its BITMAPINFOHEADER
    file.put(format + 4, width);
    file.put(format + 8, height);
}

void addAviStreams(const std::string& path, int copies) {
    AviFile file(path);
    std::vector<char>& bytes = file.bytes;
    // Steps back 8 from the first strl data to the start of its LIST chunk. Each further search
    // starts 12 bytes on, past LIST, size and type, so `last` ends at the last stream's LIST.
    std::size_t last = file.chunkData("strl") - 8;  // the LIST holding a stream's header
    for (std::size_t next; (next = std::size_t(std::search(bytes.begin() + std::ptrdiff_t(last) + 12, bytes.end(),
                                                            "strl", "strl" + 4) - bytes.begin())) < bytes.size();)
        last = next - 8;
    std::uint32_t size;
    std::memcpy(&size, &bytes.at(last + 4), 4);
    // The copy holds the LIST tag, its size and its 8+size bytes of content.
    const std::vector<char> header(bytes.begin() + std::ptrdiff_t(last), bytes.begin() + std::ptrdiff_t(last + 8 + size));
    // Each copy is inserted at `last`, so the copies come before the original; all are identical,
    // so their order does not matter.
    for (int i = 0; i < copies; ++i) bytes.insert(bytes.begin() + std::ptrdiff_t(last), header.begin(), header.end());
    const std::uint32_t added = std::uint32_t(header.size()) * std::uint32_t(copies);
    std::uint32_t riff, headers, streams;
    // The RIFF size sits at offset 4 and the hdrl LIST size at offset 16. Both grow by the bytes
    // added: for example, 2 copies of a 124-byte list add 248. dwStreams at avih+24 grows by the
    // number of copies.
    std::memcpy(&riff, &bytes[4], 4);
    std::memcpy(&headers, &bytes[16], 4);  // the hdrl LIST
    const std::size_t main = file.chunkData("avih");
    std::memcpy(&streams, &bytes[main + 24], 4);
    file.put(4, riff + added);
    file.put(16, headers + added);
    file.put(main + 24, streams + std::uint32_t(copies));
}

namespace {

// Calls visit(frame number from 1, data offset, data size) for each video
// frame chunk of the movi list, in order; the walk stops when visit
// returns false.
template <class Visit>
void forEachAviFrame(const AviFile& file, Visit visit) {
    const std::vector<char>& bytes = file.bytes;
    // chunkData lands 8 bytes past the "movi" tag; going back 4 lands just after the list's type,
    // at its first chunk.
    std::size_t chunk = file.chunkData("movi") - 4;  // the list's first chunk
    int frame = 0;
    // The walk stops at the index chunk or when fewer than 8 bytes remain for a chunk header.
    while (chunk + 8 <= bytes.size() && std::memcmp(&bytes[chunk], "idx1", 4) != 0) {
        std::uint32_t size;
        std::memcpy(&size, &bytes[chunk + 4], 4);
        // Video chunks end in "dc" or "db"; the two-digit stream number before those letters is
        // not checked.
        const bool videoFrame = bytes[chunk + 2] == 'd' && (bytes[chunk + 3] == 'c' || bytes[chunk + 3] == 'b');
        // The size passed on is clamped to the bytes present, so a truncated last chunk exposes
        // only what the file holds.
        if (videoFrame && !visit(++frame, chunk + 8, std::min<std::size_t>(size, bytes.size() - chunk - 8))) return;
        // Chunks are padded to even sizes: a 7-byte chunk moves the walk on by 8+7+1 = 16.
        chunk += 8 + size + (size & 1);
    }
}

}  // namespace

int damageAviFrames(const std::string& path, int first) {
    AviFile file(path);
    int damaged = 0;
    forEachAviFrame(file, [&](int frame, std::size_t data, std::size_t size) {
        if (frame < first) return true;
        // Each byte is replaced by a value computed from its index, so the length and the chunk
        // framing stay unchanged.
        for (std::size_t i = 0; i < size; ++i) file.bytes[data + i] = char(0x5A ^ (i * 37));
        ++damaged;
        return true;
    });
    return damaged;
}

std::string aviFrameData(const std::string& path, int frame) {
    AviFile file(path);
    std::string found;
    forEachAviFrame(file, [&](int number, std::size_t data, std::size_t size) {
        if (number == frame) found.assign(&file.bytes[data], size);
        // Returning false once the requested frame is reached stops the walk there; a file with
        // fewer frames leaves `found` empty.
        return number < frame;
    });
    return found;
}

bool overwriteAviFrame(const std::string& path, int frame, const std::string& data) {
    AviFile file(path);
    bool written = false;
    forEachAviFrame(file, [&](int number, std::size_t at, std::size_t size) {
        if (number == frame && data.size() <= size) {
            // The frame is zeroed first, so any bytes beyond the new data stay zero.
            std::fill(file.bytes.begin() + std::ptrdiff_t(at), file.bytes.begin() + std::ptrdiff_t(at + size), 0);
            std::copy(data.begin(), data.end(), file.bytes.begin() + std::ptrdiff_t(at));
            written = true;
        }
        return number < frame;
    });
    return written;
}

}  // namespace qv::test
