// Reads the same set of files through the engine's scrambled zip reader and
// through zziplib directly on the unscrambled zip, and prints both times and
// their ratio (engine / plain).
#include <zzip/zzip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quivrance/Resource/ZipArchive.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

namespace {

const int fileCount = 200;
const int rounds = 20;

std::string fileText(int n) {
    std::string text;
    for (int line = 0; text.size() < 8000 + size_t(n) * 37; ++line) {
        text += "<visual identifier=\"v" + std::to_string(n) + "\" line=\"" + std::to_string(line) + "\"/>\n";
    }
    return text;
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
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
    qv::tools::writeFile(scrambledPath, qv::tools::scrambleBytes(zip.bytes()));

    size_t engineBytes = 0, plainBytes = 0;
    qv::resource::ZipArchive archive(scrambledPath, "Zip");
    archive.load();
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& name : names) engineBytes += archive.open(name)->getAsString().size();
    }
    double engineTime = seconds(start);

    ZZIP_DIR* dir = zzip_dir_open(plainPath.c_str(), nullptr);
    if (!dir) return 1;
    std::vector<char> buffer(1 << 16);
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& name : names) {
            ZZIP_FILE* file = zzip_file_open(dir, name.c_str(), 0);
            std::string text;
            for (zzip_ssize_t got; (got = zzip_file_read(file, buffer.data(), buffer.size())) > 0;) {
                text.append(buffer.data(), size_t(got));
            }
            plainBytes += text.size();
            zzip_file_close(file);
        }
    }
    double plainTime = seconds(start);
    zzip_dir_close(dir);
    archive.unload();
    std::remove(plainPath.c_str());
    std::remove(scrambledPath.c_str());
    std::remove(folder.c_str());

    if (engineBytes != plainBytes) {
        std::printf("byte counts differ: %zu vs %zu\n", engineBytes, plainBytes);
        return 1;
    }
    std::printf("files read: %d x %d (%zu bytes each side)\n", fileCount, rounds, engineBytes);
    std::printf("scrambled zip reader: %.3f ms\n", engineTime * 1000);
    std::printf("zziplib, plain zip:   %.3f ms\n", plainTime * 1000);
    std::printf("ratio (scrambled / plain): %.3f\n", engineTime / plainTime);
    return 0;
}
