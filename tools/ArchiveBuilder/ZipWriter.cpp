#include "tools/ArchiveBuilder/ZipWriter.h"
#include "tools/ArchiveBuilder/PackedInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/Utf16.h"
#include "Quivrance/Resource/IndexElementTypes.h"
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

// The kind the packed game reads an entry of that name as, whatever the
// letter case of its extension (its zip reader finds names so): the kind
// the extension says when OGRE opens it (resourceKindOf), a scene's for an
// animated camera (the camera loader holds a ".camera" to a scene's bound),
// a description's for the name under which the packed game opens one
// ("hero.Visual": an identifier and its type name), and a zip entry's for
// any other name.
qv::platform::DataKind kindPackedAs(const std::string& name) {
    using qv::platform::DataKind;
    if (const std::optional<DataKind> kind = qv::platform::resourceKindOf(name)) return *kind;
    const std::size_t dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return DataKind::ZipEntry;
    const char* const extension = name.c_str() + dot + 1;
    if (::strcasecmp(extension, "camera") == 0) return DataKind::Scene;
    for (const auto& [element, typeName] : qv::resource::indexElementTypes())
        if (::strcasecmp(extension, typeName.c_str()) == 0) return DataKind::Description;
    return DataKind::ZipEntry;
}

}  // namespace

namespace {
// An entry's bytes given piece by piece: their CRC and count kept, and
// written out as they are or deflated as they come (deflate's output does
// not depend on how its input is cut, so the entry is the one a single call
// made).
class EntryBytes {
public:
    using Sink = std::function<void(const char*, std::size_t)>;
    EntryBytes(bool compress, Sink sink) : compress(compress), sink(std::move(sink)) {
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
            put(bytes, count);
            return;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        stream.avail_in = uInt(count);
        run(Z_NO_FLUSH);
    }
    // Whether the bytes went deflated: not for a file of no bytes, which is
    // stored.
    bool finish() {
        if (!compress || size == 0) return false;
        stream.next_in = nullptr;
        stream.avail_in = 0;
        run(Z_FINISH);
        return true;
    }
    std::uint32_t crcOf() const { return std::uint32_t(crc); }
    std::uint64_t sizeOf() const { return size; }
    std::uint64_t storedSize() const { return stored; }

private:
    void put(const char* bytes, std::size_t count) {
        stored += count;
        sink(bytes, count);
    }
    void run(int flush) {
        char out[pieceBytes];
        int result;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = uInt(sizeof out);
            result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
            put(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

    static constexpr std::size_t pieceBytes = 64 * 1024;
    const bool compress;
    const Sink sink;
    z_stream stream{};
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t size = 0, stored = 0;
};
}  // namespace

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

ZipWriter::ZipWriter() = default;
ZipWriter::ZipWriter(const std::string& target, bool scrambled)
    : file(std::make_unique<OutputFile>(target, scrambled)) {}
ZipWriter::~ZipWriter() = default;
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;

void ZipWriter::emit(const char* bytes, std::size_t count) {
    if (file) file->append(bytes, count);
    else memory.append(bytes, count);
}

std::uint64_t ZipWriter::written() const { return file ? file->size() : memory.size(); }

void ZipWriter::cutAt(std::uint64_t at) {
    if (file) file->cutAt(at);
    else memory.resize(at);
}

namespace {
// An entry's local header, its name and extra field included; the sizes
// and CRC are those known so far, written again once the bytes are.
std::string localHeader(const std::string& name, uint16_t method, uint32_t crc, std::uint64_t storedSize,
                        uint32_t size, std::optional<std::uint64_t> repeatedOffset) {
    std::string out;
    put32(out, 0x04034b50);
    put16(out, 20);  // version needed
    put16(out, nameFlags(name));
    put16(out, method);
    put16(out, 0);     // time
    put16(out, 0x21);  // date: 1980-01-01
    put32(out, crc);
    put32(out, uint32_t(storedSize));
    put32(out, size);
    put16(out, uint32_t(name.size()));
    put16(out, repeatedOffset ? 4 + qv::resource::repeatedBytesFieldSize : 0);
    out += name;
    if (repeatedOffset) {
        put16(out, qv::resource::repeatedBytesField);
        put16(out, qv::resource::repeatedBytesFieldSize);
        put32(out, uint32_t(*repeatedOffset));
    }
    return out;
}
constexpr std::size_t localHeaderFixedBytes = 30;
}  // namespace

std::size_t ZipWriter::closeEntry(Entry entry, bool deflated, uint32_t crc, std::uint64_t size,
                                  std::uint64_t storedSize) {
    entry.method = deflated ? 8 : 0;
    entry.crc = crc;
    entry.size = uint32_t(size);
    entry.storedSize = storedSize;
    // The local header was written before its CRC and sizes were known.
    const std::string header =
        localHeader(entry.name, entry.method, entry.crc, entry.storedSize, entry.size, std::nullopt)
            .substr(0, localHeaderFixedBytes);
    if (file) file->writeAt(entry.offset, header);
    else memory.replace(std::size_t(entry.offset), header.size(), header);
    entries.push_back(std::move(entry));
    return entries.size() - 1;
}

std::size_t ZipWriter::add(const std::string& name, const std::string& bytes, bool compress) {
    if (bytes.size() > largestOf32Bits) return addTooLarge(name, bytes.size());
    Entry entry{name, written(), 0, 0, 0, 0, entries.size()};
    emit(localHeader(name, 0, 0, 0, 0, std::nullopt));
    EntryBytes made(compress, [this](const char* piece, std::size_t count) { emit(piece, count); });
    // In pieces, as a file is read: zlib's counts are 32-bit.
    constexpr std::size_t piece = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        made.add(bytes.data() + at, std::min(piece, bytes.size() - at));
    const bool deflated = made.finish();
    return closeEntry(std::move(entry), deflated, made.crcOf(), made.sizeOf(), made.storedSize());
}

std::optional<std::size_t> ZipWriter::addFile(const std::string& name, const std::string& path, bool compress,
                                              std::string& why) {
    const qv::platform::OwnedDescriptor opened = openPackedInput(path, why);
    if (!opened) return std::nullopt;
    const int descriptor = opened.get();
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    // Held to the bound of the kind the game reads the entry as, found from
    // its name as the game finds it (a mesh packed past a mesh's bound would
    // be refused by the game), a zip entry's for a file of no bounded kind;
    // judged before any byte is read: a sparse file of gigabytes costs nothing.
    const qv::platform::DataKind kind = kindPackedAs(name);
    const std::uint64_t bound = qv::platform::sizeBoundOf(kind);
    if (const std::string past = qv::platform::sizePastBoundText(std::uint64_t(info.st_size), kind);
        !past.empty()) {
        why = past;
        return std::nullopt;
    }
    Entry entry{name, written(), 0, 0, 0, 0, entries.size()};
    emit(localHeader(name, 0, 0, 0, 0, std::nullopt));
    EntryBytes made(compress, [this](const char* piece, std::size_t count) { emit(piece, count); });
    // What was written of an entry given up goes: the zip is as before it.
    const auto givenUp = [&](std::string said) {
        why = std::move(said);
        cutAt(entry.offset);
        return std::nullopt;
    };
    std::vector<char> piece(readPieceBytes);
    for (;;) {
        const ssize_t got = ::read(descriptor, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return givenUp(std::strerror(errno));
        if (got == 0) break;
        ++piecesRead;
        // A file that grew since its size was judged stops at the bound.
        if (made.sizeOf() + std::uint64_t(got) > bound)
            return givenUp(qv::platform::sizePastBoundText(made.sizeOf() + std::uint64_t(got), kind));
        made.add(piece.data(), std::size_t(got));
    }
    const bool deflated = made.finish();
    return closeEntry(std::move(entry), deflated, made.crcOf(), made.sizeOf(), made.storedSize());
}

std::size_t ZipWriter::addTooLarge(const std::string& name, std::uint64_t size) {
    // Neither zlib's counts nor the entry's fields hold it: nothing written, and said.
    if (tooLarge.empty())
        tooLarge = "its entry " + name + " would hold " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(largestOf32Bits) + " a zip entry holds";
    entries.push_back(Entry{name, written(), 0, 0, 0, 0, entries.size()});
    return entries.size() - 1;
}

void ZipWriter::addName(const std::string& name, std::size_t entry) {
    Entry named = entries.at(entry);
    const Entry& first = entries.at(named.bytesOf);
    // Its bytes are the first entry's, also when named through another name.
    named.name = name;
    named.offset = written();
    const std::string header =
        localHeader(name, named.method, named.crc, named.storedSize, named.size, first.offset);
    const std::uint64_t from = first.offset + localHeaderSize(first.name, false);
    emit(header);
    if (file) {
        std::vector<char> piece(readPieceBytes);
        for (std::uint64_t at = 0; at < named.storedSize;) {
            const std::size_t count = std::size_t(std::min<std::uint64_t>(piece.size(), named.storedSize - at));
            if (!file->readAt(from + at, piece.data(), count)) break;
            file->append(piece.data(), count);
            at += count;
        }
    } else {
        memory.append(memory.substr(std::size_t(from), std::size_t(named.storedSize)));
    }
    entries.push_back(std::move(named));
}

std::string ZipWriter::whyNotWritable() const {
    if (!tooLarge.empty()) return tooLarge;
    if (file && !file->good()) return file->error();
    if (entries.size() > mostEntries)
        return "it would hold " + std::to_string(entries.size()) + " entries, more than the " +
               std::to_string(mostEntries) + " a zip counts";
    if (written() > largestOf32Bits)
        return "its entries would take " + std::to_string(written()) + " bytes, more than the " +
               std::to_string(largestOf32Bits) + " a zip's offsets reach";
    for (const Entry& entry : entries)
        if (entry.name.size() > mostNameBytes)
            return "its entry " + entry.name.substr(0, 64) + "... has a name of " + std::to_string(entry.name.size()) +
                   " bytes, more than the " + std::to_string(mostNameBytes) + " a zip's names hold";
    return "";
}

std::string ZipWriter::directory() const {
    std::string out;
    const std::uint64_t directoryStart = written();
    for (const Entry& entry : entries) {
        put32(out, 0x02014b50);
        put16(out, madeByUnix);
        put16(out, 20);  // needed
        put16(out, nameFlags(entry.name));
        put16(out, entry.method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, entry.crc);
        put32(out, uint32_t(entry.storedSize));
        put32(out, entry.size);
        put16(out, uint32_t(entry.name.size()));
        put16(out, 0);  // extra
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, unixAttributes(entry.name));
        put32(out, uint32_t(entry.offset));
        out += entry.name;
    }
    const uint32_t directorySize = uint32_t(out.size());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, directorySize);
    put32(out, uint32_t(directoryStart));
    put16(out, 0);
    return out;
}

std::string ZipWriter::bytes() const {
    if (const std::string why = whyNotWritable(); !why.empty()) throw std::length_error("the zip cannot be written: " + why);
    if (file) throw std::logic_error("a zip made into a file is written by finish");
    return memory + directory();
}

bool ZipWriter::finish(std::string& why) { return finishUnplaced(why) && place(why); }

bool ZipWriter::finishUnplaced(std::string& why) {
    if (!file) throw std::logic_error("a zip made in memory is taken by bytes");
    why = whyNotWritable();
    if (!why.empty()) return false;
    if (file->append(directory()) && file->finishWriting()) return true;
    why = file->error();
    return false;
}

bool ZipWriter::place(std::string& why) {
    if (file->commit()) return true;
    why = file->error();
    return false;
}

// The engine's own key and operation, so the tool cannot drift from the reader.
std::string scrambleBytes(std::string bytes) { return qv::resource::scrambled(std::move(bytes)); }

bool readFile(const std::string& path, std::string& bytes) {
    std::string why;
    return readFile(path, bytes, why);
}

bool readFile(const std::string& path, std::string& bytes, std::string& why) {
    const qv::platform::OwnedDescriptor file = openPackedInput(path, why);
    if (!file) return false;
    bytes.clear();
    char piece[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        bytes.append(piece, std::size_t(got));
    }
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
    // Nothing there: the caller says that in its own words.
    if (!std::filesystem::exists(path, error)) return false;
    return readFile(path, bytes, why);
}

}  // namespace qv::tools
