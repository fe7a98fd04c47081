/*
 * Writes a file under a temporary name beside its target. The constructor makes the temporary
 * file, and append, writeAt, readAt and cutAt work on it by offset. commit closes it through
 * finishWriting and then renames it onto the target. A failing call stores a message and closes
 * the descriptor, so good() turns false and every later call returns false. The free functions
 * build a whole-file write or a streamed copy on one OutputFile.
 */
#include "tools/ArchiveBuilder/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "Quivrance/Resource/Scrambling.h"
#include "tools/ArchiveBuilder/PackedInput.h"
#include "tools/ArchiveBuilder/TemporaryFiles.h"

namespace qv::tools {

OutputFile::OutputFile(std::string targetPath, bool scrambledBytes)
    : target(std::move(targetPath)), scrambled(scrambledBytes) {
    // What a killed run left of the same target goes first, said.
    for (const std::string& leftover : removeLeftoversOf(target))
        std::cerr << "removed " << leftover << ", which an earlier run that no longer runs left unfinished\n";
    // Beside the target, so that the rename stays on its file system; a new
    // name each try, made with the modes an ordinary write gives.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        // The process id and the try number make the name: for pid 1234, ".tmp1234-0", then
        // ".tmp1234-1" if that one exists.
        temporary = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        descriptor = createTemporaryFile(temporary);
        // Only a name already taken is worth another try; any other error ends the loop at once.
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) {
        failure = temporary + ": " + std::strerror(errno);
        // An empty temporary path tells the destructor there is nothing to remove.
        temporary.clear();
    }
}

OutputFile::~OutputFile() {
    if (descriptor >= 0) ::close(descriptor);
    // Still set only when the file was never committed, so an abandoned write leaves no temporary
    // file behind.
    if (!temporary.empty()) removeTemporaryFile(temporary);
}

// Returns false itself so that callers can return its value; the closed descriptor makes good()
// false for every later call.
bool OutputFile::failed(const std::string& what) {
    failure = what + " " + temporary + ": " + std::strerror(errno);
    ::close(descriptor);
    descriptor = -1;
    return false;
}

bool OutputFile::writeAll(std::uint64_t at, const char* bytes, std::size_t count) {
    if (scrambled) {
        // Scrambled in a copy, so the caller's const bytes stay as given.
        scratch.assign(bytes, count);
        qv::resource::scramble(&scratch[0], count);
        bytes = scratch.data();
    }
    while (count > 0) {
        // pwrite may write fewer bytes than asked, so the loop advances by what was written and
        // retries after a signal.
        const ssize_t done = ::pwrite(descriptor, bytes, count, off_t(at));
        if (done < 0 && errno == EINTR) continue;
        // A write of zero bytes would loop for ever, so it counts as a failure.
        if (done <= 0) return failed("cannot write");
        bytes += done;
        count -= std::size_t(done);
        at += std::uint64_t(done);
    }
    return true;
}

bool OutputFile::append(const char* bytes, std::size_t count) {
    if (!good() || !writeAll(written, bytes, count)) return false;
    // written is the offset of the next append; writeAt leaves it alone, since it only rewrites
    // earlier bytes.
    written += count;
    return true;
}

bool OutputFile::writeAt(std::uint64_t at, const std::string& bytes) {
    return good() && writeAll(at, bytes.data(), bytes.size());
}

bool OutputFile::readAt(std::uint64_t at, char* bytes, std::size_t count) {
    if (!good()) return false;
    for (std::size_t got = 0; got < count;) {
        const ssize_t done = ::pread(descriptor, bytes + got, count - got, off_t(at + got));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return failed("cannot read back");
        got += std::size_t(done);
    }
    // The same XOR applied again gives back the bytes as they were passed to append or writeAt.
    if (scrambled) qv::resource::scramble(bytes, count);
    return true;
}

bool OutputFile::cutAt(std::uint64_t at) {
    if (!good()) return false;
    if (::ftruncate(descriptor, off_t(at)) != 0) return failed("cannot cut");
    // Later appends go on from the cut.
    written = at;
    return true;
}

bool OutputFile::finishWriting() {
    // A call after a successful close returns true again, so commit may follow an explicit
    // finishWriting.
    if (writtenWhole) return true;
    if (!good()) return false;
    const int closing = descriptor;
    // Cleared before close, so that a failing close is not closed again; the temporary file stays
    // for the destructor to remove.
    descriptor = -1;
    if (::close(closing) != 0) {
        failure = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    writtenWhole = true;
    return true;
}

bool OutputFile::commit() {
    if (!finishWriting()) return false;
    // On failure temporary stays set, so the destructor removes the finished file.
    if (!renameTemporaryFile(temporary, target)) {
        failure = "cannot rename " + temporary + " to " + target + ": " + std::strerror(errno);
        return false;
    }
    temporary.clear();
    return true;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    OutputFile file(path, false);
    return file.append(bytes) && file.commit();
}

bool scrambleFile(const std::string& from, const std::string& to, std::string& why) {
    return copyFile(from, to, true, why);
}

bool copyFile(const std::string& from, const std::string& to, bool scrambled, std::string& why) {
    OutputFile out(to, scrambled);
    // Returning before commit leaves the temporary file to out's destructor, and the target stays
    // untouched.
    if (!copyInto(from, out, why)) return false;
    if (out.commit()) return true;
    why = out.error();
    return false;
}

bool copyInto(const std::string& from, OutputFile& out, std::string& why) {
    const qv::platform::OwnedDescriptor opened = openPackedInput(from, why);
    if (!opened) return false;
    // Pieces of 64 KiB keep memory fixed whatever the file's size.
    std::vector<char> piece(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(opened.get(), piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            return false;
        }
        // read returns 0 only at the end of the file.
        if (got == 0) return true;
        if (!out.append(piece.data(), std::size_t(got))) {
            why = out.error();
            return false;
        }
    }
}

}  // namespace qv::tools
