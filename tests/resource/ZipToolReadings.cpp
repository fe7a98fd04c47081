/*
 * Runs the system's `unzip -t` and a Python zipfile check on a zip through the shell, and keeps
 * each tool's exit status and merged output in a ZipToolReadings. readWithZipTools runs neither
 * tool unless both are found. runCommand captures the output, and shellQuoted makes each path and
 * the script a single shell word. unscrambledCopy passes a scrambled zip's bytes through
 * scrambleBytes again, into a plain file the tools can read.
 */
#include "ZipToolReadings.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "tools/ArchiveBuilder/ZipWriter.h"

namespace qvtest {

namespace {

bool installed(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

int runCommand(const std::string& command, std::string& said) {
    said.clear();
    FILE* output = ::popen((command + " 2>&1").c_str(), "r");
    if (!output) return -1;
    char piece[4096];
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, output)) > 0;) said.append(piece, got);
    const int status = ::pclose(output);
    // A command ended by a signal gives -1, the same as one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    // Each quote closes the quoted run, adds an escaped quote and reopens the run: it's becomes
    // 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ZipToolReadings readWithZipTools(const std::string& zipPath) {
    ZipToolReadings readings;
    for (const char* tool : {"unzip", "python3"})
        if (!installed(tool)) readings.missing += (readings.missing.empty() ? "" : " and ") + std::string(tool);
    if (!readings.missing.empty()) return readings;
    readings.unzipStatus = runCommand("unzip -t " + shellQuoted(zipPath), readings.unzipSaid);
    const std::string script = "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                               "    bad = z.testzip()\n"
                               "    if bad is not None: sys.exit('damaged entry: ' + bad)\n"
                               "    print('\\n'.join(z.namelist()))\n";
    readings.pythonStatus = runCommand("python3 -c " + shellQuoted(script) + " " + shellQuoted(zipPath), readings.pythonSaid);
    return readings;
}

std::string unscrambledCopy(const std::string& path, const std::string& folder) {
    std::string bytes;
    qv::tools::readFile(path, bytes);
    // With no slash, npos + 1 wraps to 0, so the whole path is the name.
    const std::string plain = folder + "/" + path.substr(path.find_last_of('/') + 1);
    qv::tools::writeFile(plain, qv::tools::scrambleBytes(bytes));
    return plain;
}

}  // namespace qvtest
