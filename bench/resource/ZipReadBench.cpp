// Reads the same set of files through the engine's scrambled zip reader and
// through zziplib directly on the unscrambled zip, alternately, and prints
// the ratio of their times (engine / plain).
#include <zzip/zzip.h>

#include "bench/common/PairedRuns.h"
#include "Quivrance/Core/InputStream.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quivrance/Resource/ZipArchive.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

namespace {

const int fileCount = 200;

// Number of entries written to both zips and read by each side per run; the note below reports it.
std::string fileText(int n) {
    std::string text;
    // Appends whole lines until the text reaches at least 8000 + 37·n bytes: file 0 is about 8000
    // bytes and file 199 at least 15363, which gives the 8-15 KB range in the note.
    for (int line = 0; text.size() < 8000 + size_t(n) * 37; ++line) {
        text += "<visual identifier=\"v" + std::to_string(n) + "\" line=\"" + std::to_string(line) + "\"/>\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "scrambled zip reader against zziplib on the unscrambled zip");
    // mkdtemp overwrites the trailing XXXXXX in place, so the pattern must be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/qvzipbenchXXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string folder = pattern;
    qv::tools::ZipWriter zip;
    std::vector<std::string> names;
    for (int i = 0; i < fileCount; ++i) {
        names.push_back("descr/file" + std::to_string(i) + ".xml");
        zip.add(names.back(), fileText(i));
    }
    std::string plainPath = folder + "/plain.zip", scrambledPath = folder + "/scrambled.zip";
    qv::tools::writeFile(plainPath, zip.bytes());
    // Both archives come from the same ZipWriter bytes, so the two sides read identical entries.
    qv::tools::writeFile(scrambledPath, qv::tools::scrambleBytes(zip.bytes()));

    qv::resource::ZipArchive archive(scrambledPath, "Zip");
    archive.load();
    ZZIP_DIR* dir = zzip_dir_open(plainPath.c_str(), nullptr);
    if (!dir) return 1;
    std::vector<char> buffer(1 << 16);

    // Every file of the package once, as the engine reads a description.
    size_t engineBytes = 0, plainBytes = 0;
    auto engineSide = [&] {
        for (const std::string& name : names)
            engineBytes += qv::core::OgreStream(archive.open(name)).readAll().size();
    };
    auto plainSide = [&] {
        for (const std::string& name : names) {
            ZZIP_FILE* file = zzip_file_open(dir, name.c_str(), 0);
            std::string text;
            // zzip_file_read returns 0 at the end of an entry and a negative value on error, and
            // the loop stops on either.
            for (zzip_ssize_t got; (got = zzip_file_read(file, buffer.data(), buffer.size())) > 0;)
                text.append(buffer.data(), size_t(got));
            plainBytes += text.size();
            zzip_file_close(file);
        }
    };
    runs.compare("scrambled zip, 200 entries read whole", engineSide, plainSide);
    runs.note("each side reads " + std::to_string(fileCount) + " entries of 8-15 KB per run");

    // The directory and archive are closed before their files are deleted.
    zzip_dir_close(dir);
    archive.unload();
    std::remove(plainPath.c_str());
    std::remove(scrambledPath.c_str());
    // remove on a directory succeeds only once it is empty, so it comes after both zips are
    // deleted.
    std::remove(folder.c_str());
    // The byte totals are checked only after cleanup, so the temporary files are removed even when
    // the sides disagree.
    if (engineBytes != plainBytes) {
        std::printf("byte counts differ: %zu vs %zu\n", engineBytes, plainBytes);
        return 1;
    }
    return runs.finish();
}
