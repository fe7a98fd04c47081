#pragma once
#include <string>

namespace qvtest {

// What the common zip tools make of an ordinary (unscrambled) zip: Debian's
// `unzip -t`, which tests every entry, and Python's zipfile, whose testzip()
// reads every entry whole and checks it. A tool that is not installed is
// named in `missing` and not run (CI installs both).
struct ZipToolReadings {
    std::string missing;  // "unzip", "python3", both, or empty
    int unzipStatus = -1;
    std::string unzipSaid;
    int pythonStatus = -1;
    // The names Python read, one a line, or its error.
    std::string pythonSaid;

    bool readWhole() const { return missing.empty() && unzipStatus == 0 && pythonStatus == 0; }
};

ZipToolReadings readWithZipTools(const std::string& zipPath);

// Runs a shell command: its exit status, and its output (both streams) in said.
int runCommand(const std::string& command, std::string& said);
// The text quoted for the shell as one word.
std::string shellQuoted(const std::string& text);

// The packed game's scrambled zip at path unscrambled, as zip tools read it,
// into a file of the same name in folder; that file's path.
std::string unscrambledCopy(const std::string& path, const std::string& folder);

}  // namespace qvtest
