// Builds the game's archives for tests and the demo:
//   ArchiveBuilder zip [--scramble] [--store] OUT.zip ROOT FILE...
//       a zip of FILEs, named by their path relative to ROOT, each read
//       as a stream and refused by its size, before it is read, past the
//       bound of the kind the game reads it as (a zip entry's for a file of
//       no bounded kind), and written as it is made (ZipWriter.h)
//   ArchiveBuilder scramble IN OUT
//       IN's bytes XORed with the game's key (the operation undoes itself),
//       read and written as a stream
//   ArchiveBuilder pack INDEX.xml OUTDIR
//       the packed form of a plain index tree: OUTDIR/General.zip (and
//       General2/General.zip... for a file name found again) holds every
//       file of the index's folder locations and every entry's description
//       under "<identifier>.<type name>"; OUTDIR/<index name> is the
//       scrambled index naming those zips, the index's own zips (copied),
//       the same entries and each index's localisation file. What the game
//       refuses or lacks (a path out of the game's folder, a location, an
//       include or a description that is not there), an identifier by
//       which the packed game could not open its description ("../v"), two
//       files whose names differ only in case and an output folder that
//       holds files of the game end it with exit code 1, naming the index
//       and the line. A script reached by several names (a link to it) is
//       parsed once: each name is an entry holding its bytes, the later
//       ones marked as repeating the first.
// Every command reads files only (a FIFO, a device or a socket is refused by
// what it is, unopened), writes each output under a temporary name renamed
// into place once whole, and leaves none behind when SIGINT, SIGTERM or
// SIGHUP ends it; what a killed run left is removed, said, by the next run
// that writes the same output (TemporaryFiles.h).

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/ArchiveBuilder/ArchivePacker.h"
#include "tools/ArchiveBuilder/OutputFile.h"
#include "tools/ArchiveBuilder/TemporaryFiles.h"
#include "tools/ArchiveBuilder/ZipFiles.h"
#include "tools/ToolOptions/HelpOption.h"


namespace {

const char* const usageText = "usage: ArchiveBuilder zip [--scramble] [--store] OUT.zip ROOT FILE...\n"
                              "       ArchiveBuilder scramble IN OUT\n"
                              "       ArchiveBuilder pack INDEX.xml OUTDIR\n";

int usage() {
    std::cerr << usageText;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    // An interrupted run leaves no temporary file behind.
    qv::tools::removeTemporaryFilesOnSignals();
    std::string command = argv[1];
    if (qv::tools::asksForHelp(argc, argv)) {
        std::cout << usageText;
        return 0;
    }
    if (command == "scramble" && argc == 4) {
        std::string why;
        if (qv::tools::scrambleFile(argv[2], argv[3], why)) return 0;
        std::cerr << "cannot scramble " << argv[2] << " into " << argv[3] << ": " << why << "\n";
        return 1;
    }
    if (command == "pack" && argc == 4) return qv::tools::packIndex(argv[2], argv[3]);
    if (command == "zip") {
        bool scrambleIt = false, compress = true;
        int arg = 2;
        for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
            if (std::string(argv[arg]) == "--scramble") scrambleIt = true;
            else if (std::string(argv[arg]) == "--store") compress = false;
            else return usage();
        }
        if (argc - arg < 2) return usage();
        const std::string out = argv[arg++], root = argv[arg++];
        return qv::tools::zipFiles(out, root, std::vector<std::string>(argv + arg, argv + argc), compress, scrambleIt);
    }
    return usage();
}
