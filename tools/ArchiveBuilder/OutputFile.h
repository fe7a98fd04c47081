#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::tools {

// A file written under a temporary name beside its target and renamed into
// place by commit: a write that fails or is given up (the object destroyed
// uncommitted) leaves the target as it was and no part-written file. Written
// scrambled when asked (the game's one-byte XOR, which holds byte for byte,
// so any part may be written, rewritten or read back apart). The temporary
// file goes when the tool is interrupted too, and the leftovers of a killed
// run of the same target are removed, said on the error stream, when the
// next one is made (TemporaryFiles.h).
class OutputFile {
public:
    OutputFile(std::string target, bool scrambled);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False, with error() saying why, when the temporary file could not be
    // made or a write failed; the other calls then do nothing.
    bool good() const { return descriptor >= 0; }
    const std::string& error() const { return failure; }
    std::uint64_t size() const { return written; }
    const std::string& temporaryPath() const { return temporary; }

    bool append(const char* bytes, std::size_t count);
    bool append(const std::string& bytes) { return append(bytes.data(), bytes.size()); }
    // Bytes written before, written again (a header whose sizes are known
    // once its entry is).
    bool writeAt(std::uint64_t at, const std::string& bytes);
    // Bytes written before, as they were given.
    bool readAt(std::uint64_t at, char* bytes, std::size_t count);
    // What was written from at on, given up.
    bool cutAt(std::uint64_t at);
    // Closes the file, written whole, which commit then renames into place
    // (a writer of several files renames them together once all are
    // written); false, with error() saying why, when it cannot be.
    bool finishWriting();
    // Renames the file into place, finished first; false, and the file
    // removed, when it cannot be.
    bool commit();

private:
    bool failed(const std::string& what);
    bool writeAll(std::uint64_t at, const char* bytes, std::size_t count);

    const std::string target;
    const bool scrambled;
    std::string temporary;
    std::string failure;
    std::string scratch;  // a piece being scrambled
    int descriptor = -1;
    bool writtenWhole = false;  // finished, not yet renamed
    std::uint64_t written = 0;
};

// The bytes as the file at path, through a temporary file renamed into place.
bool writeFile(const std::string& path, const std::string& bytes);

// The file at from, scrambled into the file at to, as a stream (a piece at a
// time); false, and why, when it cannot be read or written.
bool scrambleFile(const std::string& from, const std::string& to, std::string& why);
// The same, scrambled or as it is, through a temporary file renamed into
// place: an interrupted copy leaves the file at to as it was.
bool copyFile(const std::string& from, const std::string& to, bool scrambled, std::string& why);
// The file at from appended to out; false, and why, when it cannot be read
// or written.
bool copyInto(const std::string& from, OutputFile& out, std::string& why);

}  // namespace qv::tools
