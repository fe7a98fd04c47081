#include "tools/ArchiveBuilder/ZipWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/Utf16.h"
#include "Quivrance/Resource/Scrambling.h"
#include "Quivrance/Resource/ZipRepeatedBytes.h"

namespace qv::tools {

namespace {
void put16(std::string& out, uint32_t value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

// An entry's bytes given piece by piece: their CRC and count kept, and
// stored as they are or deflated as they come (deflate's output does not
// depend on how its input is cut, so the entry is the one a single call
// made).
class EntryBytes {
public:
    explicit EntryBytes(bool compress) : compress(compress) {
        if (compress && deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~EntryBytes() {
        if (compress) deflateEnd(&stream);
    }
    EntryBytes(const EntryBytes&) = delete;
    EntryBytes& operator=(const EntryBytes&) = delete;

    void add(const char* bytes, std::size_t count) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), uInt(count));
        size += count;
        if (!compress) {
            stored.append(bytes, count);
            return;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        stream.avail_in = uInt(count);
        run(Z_NO_FLUSH);
    }
    // The stored bytes, deflated or not; deflated is false for a file of no
    // bytes, which is stored.
    std::string finish(bool& deflated) {
        deflated = compress && size > 0;
        if (!deflated) return std::move(stored);
        stream.next_in = nullptr;
        stream.avail_in = 0;
        run(Z_FINISH);
        return std::move(stored);
    }
    std::uint32_t crcOf() const { return std::uint32_t(crc); }
    std::uint64_t sizeOf() const { return size; }

private:
    void run(int flush) {
        char out[pieceBytes];
        int result;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = uInt(sizeof out);
            result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
            stored.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

    static constexpr std::size_t pieceBytes = 64 * 1024;
    const bool compress;
    z_stream stream{};
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t size = 0;
    std::string stored;
};

namespace {
// Names are written as the disk spells them. One that is not ASCII is said
// to be UTF-8 (the language encoding flag), else zip tools read its bytes
// in the old DOS code page ("héros" extracted as "h├⌐ros"); bytes that are
// no UTF-8 are left to the tools' reading.
uint16_t nameFlags(const std::string& name) {
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::u16string decoded;
    return !ascii && qv::core::utf8ToUtf16(name, decoded) ? 0x0800 : 0;
}

// Made on Unix, whose file modes the tools give what they extract: on a
// DOS host, unzip reads even a UTF-8 name in the DOS code page.
constexpr uint32_t madeByUnix = 3u << 8 | 20;
uint32_t unixAttributes(const std::string& name) {
    const bool folder = !name.empty() && name.back() == '/';
    return folder ? (040755u << 16 | 0x10) : 0100644u << 16;
}

// The format's 32-bit fields hold up to this; the value itself says that
// the 64-bit extension holds the field.
constexpr std::uint64_t largestOf32Bits = 0xFFFFFFFEu;
constexpr std::size_t mostEntries = 0xFFFF, mostNameBytes = 0xFFFF;

// A local header's bytes besides the entry's own.
std::uint64_t localHeaderSize(const std::string& name, bool repeats) {
    return 30 + name.size() + (repeats ? 4 + qv::resource::repeatedBytesFieldSize : 0);
}
}  // namespace

std::size_t ZipWriter::add(const std::string& name, const std::string& bytes, bool compress) {
    if (bytes.size() > largestOf32Bits) return addTooLarge(name, bytes.size());
    EntryBytes entry(compress);
    // In pieces, as a file is read: zlib's counts are 32-bit.
    constexpr std::size_t piece = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        entry.add(bytes.data() + at, std::min(piece, bytes.size() - at));
    return addMade(name, entry);
}

std::optional<std::size_t> ZipWriter::addFile(const std::string& name, const std::string& path, bool compress,
                                              std::string& why) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    struct Closed {
        int descriptor;
        ~Closed() { ::close(descriptor); }
    } closed{descriptor};
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    // Judged before any byte is read: a sparse file of gigabytes costs nothing.
    const std::uint64_t bound = qv::platform::sizeBoundOf(qv::platform::DataKind::ZipEntry);
    if (const std::string past = qv::platform::sizePastBoundText(std::uint64_t(info.st_size),
                                                                 qv::platform::DataKind::ZipEntry);
        !past.empty()) {
        why = past;
        return std::nullopt;
    }
    EntryBytes entry(compress);
    std::vector<char> piece(readPieceBytes);
    for (;;) {
        const ssize_t got = ::read(descriptor, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0) break;
        ++piecesRead;
        // A file that grew since its size was judged stops at the bound.
        if (entry.sizeOf() + std::uint64_t(got) > bound) {
            why = qv::platform::sizePastBoundText(entry.sizeOf() + std::uint64_t(got), qv::platform::DataKind::ZipEntry);
            return std::nullopt;
        }
        entry.add(piece.data(), std::size_t(got));
    }
    return addMade(name, entry);
}

std::size_t ZipWriter::addTooLarge(const std::string& name, std::uint64_t size) {
    Entry entry;
    entry.name = name;
    entry.bytesOf = entries.size();
    // Neither zlib's counts nor the entry's fields hold it: kept empty, and said.
    if (tooLarge.empty())
        tooLarge = "its entry " + name + " would hold " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(largestOf32Bits) + " a zip entry holds";
    entry.crc = 0;
    entry.size = 0;
    entry.method = 0;
    entries.push_back(entry);
    return entry.bytesOf;
}

std::size_t ZipWriter::addMade(const std::string& name, EntryBytes& made) {
    Entry entry;
    entry.name = name;
    entry.bytesOf = entries.size();
    bool deflated = false;
    entry.stored = made.finish(deflated);
    entry.crc = made.crcOf();
    entry.size = uint32_t(made.sizeOf());
    entry.method = deflated ? 8 : 0;
    localBytes += localHeaderSize(name, false) + entry.stored.size();
    entries.push_back(std::move(entry));
    return entries.size() - 1;
}

void ZipWriter::addName(const std::string& name, std::size_t entry) {
    Entry named = entries.at(entry);
    // Its bytes are the first entry's, also when named through another name.
    named.name = name;
    localBytes += localHeaderSize(name, true) + named.stored.size();
    entries.push_back(named);
}

std::string ZipWriter::whyNotWritable() const {
    if (!tooLarge.empty()) return tooLarge;
    if (entries.size() > mostEntries)
        return "it would hold " + std::to_string(entries.size()) + " entries, more than the " +
               std::to_string(mostEntries) + " a zip counts";
    if (localBytes > largestOf32Bits)
        return "its entries would take " + std::to_string(localBytes) + " bytes, more than the " +
               std::to_string(largestOf32Bits) + " a zip's offsets reach";
    for (const Entry& entry : entries)
        if (entry.name.size() > mostNameBytes)
            return "its entry " + entry.name.substr(0, 64) + "... has a name of " + std::to_string(entry.name.size()) +
                   " bytes, more than the " + std::to_string(mostNameBytes) + " a zip's names hold";
    return "";
}

std::string ZipWriter::bytes() const {
    if (const std::string why = whyNotWritable(); !why.empty()) throw std::length_error("the zip cannot be written: " + why);
    std::string out;
    std::vector<uint32_t> offsets;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const bool repeats = entry.bytesOf != i;
        offsets.push_back(uint32_t(out.size()));
        put32(out, 0x04034b50);
        put16(out, 20);  // version needed
        put16(out, nameFlags(entry.name));
        put16(out, entry.method);
        put16(out, 0);       // time
        put16(out, 0x21);    // date: 1980-01-01
        put32(out, entry.crc);
        put32(out, uint32_t(entry.stored.size()));
        put32(out, entry.size);
        put16(out, uint32_t(entry.name.size()));
        put16(out, repeats ? 4 + qv::resource::repeatedBytesFieldSize : 0);
        out += entry.name;
        if (repeats) {
            put16(out, qv::resource::repeatedBytesField);
            put16(out, qv::resource::repeatedBytesFieldSize);
            put32(out, offsets[entry.bytesOf]);
        }
        out += entry.stored;
    }
    uint32_t directoryStart = uint32_t(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        put32(out, 0x02014b50);
        put16(out, madeByUnix);
        put16(out, 20);  // needed
        put16(out, nameFlags(entry.name));
        put16(out, entry.method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, entry.crc);
        put32(out, uint32_t(entry.stored.size()));
        put32(out, entry.size);
        put16(out, uint32_t(entry.name.size()));
        put16(out, 0);  // extra
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, unixAttributes(entry.name));
        put32(out, offsets[i]);
        out += entry.name;
    }
    uint32_t directorySize = uint32_t(out.size()) - directoryStart;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, directorySize);
    put32(out, directoryStart);
    put16(out, 0);
    return out;
}

// The engine's own key and operation, so the tool cannot drift from the reader.
std::string scrambleBytes(std::string bytes) { return qv::resource::scrambled(std::move(bytes)); }

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}

bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool readBoundedFile(const std::string& path, qv::platform::DataKind kind, std::string& bytes, std::string& why) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) {
        if (std::string past = qv::platform::sizePastBoundText(size, kind); !past.empty()) {
            why = std::move(past);
            return false;
        }
    }
    return readFile(path, bytes);
}

}  // namespace qv::tools
