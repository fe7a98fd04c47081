// The game's start-up parse of a large honest library of OGRE scripts
// (HonestScriptLibrary.h) with the engine's changes to OGRE and its checks
// of scripts, against OGRE alone parsing the same scripts: each side is a
// process of its own (script_parse_side), spawned alternately, timing its
// parse alone (in processor time of the thread that parses). The engine's share is what it adds to OGRE's own time: the
// ratio stays at or under 1.5.
//
// What OGRE holds after each side's parse (materials, programs made, read
// and loaded, textures made and loaded, fonts, overlays, particle systems)
// must be the same on both sides, and the engine must say nothing of the
// honest library: the program ends with status 1 otherwise. A second row
// parses the same library laid out over many locations and groups
// (LibraryLayout.h): the game reads its index files there as its start-up
// does, OGRE alone the same locations from a resources.cfg as its samples
// do, the reading timed with the parse; the groups and their locations must
// be the same both sides too. Beside it are printed, both sides, the files
// opened, the folders listed, the stat-family and access calls and the
// links read (readlink, realpath, and the links realpath reads): the engine
// listing any folder of the layout more than once (or more folders than OGRE
// alone), opening more files than OGRE alone
// and its own index files (programs' sources and includes among them no more
// than OGRE alone's), or making more of any of those calls than OGRE alone,
// ends the program with status 1 as well.
// The loading listener the game's index installs (which sleeps a
// millisecond at each stream opened) adds nothing to the game's time, which
// is processor time. Rows of scripts of one shape each follow
// (GeneratedScriptShapes.h), each shape at each size of 256 KiB, 1, 4, 8
// and 16 MiB (--shape-sizes KIB,KIB,...; at one repetition, CI's brief run,
// 64 and 256 KiB): the engine's checks of one cost no more than half of
// OGRE's own parse of it (a ratio of 1.5) at every size, and take no more
// than half the heap at their peak that OGRE's parse does (CountedHeap.h),
// printed in a table, then the ratios by shape and size and each side's
// growth (its time a byte at the largest size over the smallest). A side that ends
// badly fails the program there, and so does heap past that bound on any
// shape (counted, the same on every run: the times are only printed). Needs an X display. Takes PairedRuns' options, and --library DIR
// to write the library there and keep it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/PairedRuns.h"
#include "bench/resource/GeneratedScriptShapes.h"
#include "bench/resource/HonestScriptLibrary.h"
#include "bench/resource/LibraryLayout.h"

extern char** environ;

namespace {

struct SideRun {
    double seconds = -1;
    long heapPeak = -1;  // the most heap the parse took (a folder's parse only)
    std::map<std::string, std::string> held;  // what OGRE holds after the parse, by key
    std::map<std::string, long> counts;       // files opened and folders listed, over a layout
    std::string said;                         // the side's error stream
};

// Stamps the folders of a tree as changed a minute ago, as a game's data is
// when it starts: a folder read within a tick of its last change is read
// again at the next look (Platform/Files/FolderReading.h), which a layout
// written just before the row's first run would cost the game.
void settleFolders(const std::string& top) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec before[2] = {{now.tv_sec - 60, 0}, {now.tv_sec - 60, 0}};
    ::utimensat(AT_FDCWD, top.c_str(), before, 0);
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error)) ::utimensat(AT_FDCWD, it->path().c_str(), before, 0);
}

// The folders of a tree on disk, its top among them.
long foldersOnDisk(const std::string& top) {
    long folders = 1;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error)) ++folders;
    return folders;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
    close(fd);
    return text;
}

// library: the library's folder; layout: the folder it is laid out in, or empty.
SideRun runSide(const std::string& side, const std::string& library, const std::string& layout = "") {
    SideRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    // The error stream into a file: a side that says much must not wait on a pipe nobody reads yet.
    const std::string saidFile = library + ".said";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, saidFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = QV_SCRIPT_PARSE_SIDE;
    const std::string layoutOption = "--layout";
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(side.c_str())};
    if (layout.empty()) {
        argv.push_back(const_cast<char*>(library.c_str()));
    } else {
        argv.push_back(const_cast<char*>(layoutOption.c_str()));
        argv.push_back(const_cast<char*>(layout.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    const std::string output = readAll(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const int said = open(saidFile.c_str(), O_RDONLY);
    if (said >= 0) run.said = readAll(said);
    unlink(saidFile.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.rfind(' ');
        if (space != std::string::npos) run.held[line.substr(0, space)] = line.substr(space + 1);
    }
    for (auto entry = run.held.begin(); entry != run.held.end();) {
        if (entry->first.rfind("count ", 0) != 0) {
            ++entry;
            continue;
        }
        run.counts[entry->first.substr(6)] = std::atol(entry->second.c_str());
        entry = run.held.erase(entry);
    }
    if (const auto peak = run.held.find("heap peak"); peak != run.held.end()) {
        run.heapPeak = std::atol(peak->second.c_str());
        run.held.erase(peak);
    }
    const auto seconds = run.held.find("seconds");
    if (seconds != run.held.end()) {
        run.seconds = std::atof(seconds->second.c_str());
        run.held.erase(seconds);
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "game start-up parse of an honest script library against OGRE alone");
    // --library DIR writes the library there and keeps it, for script_parse_side run by hand (under a profiler).
    std::string library = "/tmp/qv-script-parse-bench-" + std::to_string(getpid());
    bool keep = false;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--library")) {
            library = argv[i + 1];
            keep = true;
        }
    const std::string written = qvbench::writeHonestScriptLibrary(library);
    if (!written.empty()) {
        std::fprintf(stderr, "resource_script_parse_bench: %s\n", written.c_str());
        return 1;
    }
    bool failed = false;
    // Runs of one row: what each side holds and counts, the last run's.
    struct RowSides {
        SideRun ours, reference;
    };
    auto side = [&](const std::string& name, const std::string& layout, SideRun& last) {
        SideRun* const into = &last;
        return [&, name, layout, into] {
            SideRun run = runSide(name, library, layout);
            if (run.seconds < 0 || !run.said.empty()) {
                std::fprintf(stderr, "resource_script_parse_bench: the %s side %s:\n%s", name.c_str(),
                             run.seconds < 0 ? "did not end well" : "spoke of the honest library",
                             run.said.c_str());
                failed = true;
            }
            *into = run;
            return run.seconds < 0 ? 1.0 : run.seconds;
        };
    };
    // Prints what both sides hold (and count) after a row's runs; they must hold the same.
    auto compareSides = [&](const qvbench::RowResult& row, const RowSides& sides) {
        if (row.ratios.empty()) return;
        std::printf("engine's share of OGRE's own time: %.2f (at most 0.5 wanted)\n", row.medianRatio - 1);
        for (const auto& [key, value] : sides.reference.held) {
            const auto ours = sides.ours.held.find(key);
            const std::string oursValue = ours == sides.ours.held.end() ? "-" : ours->second;
            std::printf("  %-50s engine %8s  OGRE alone %8s%s\n", key.c_str(), oursValue.c_str(), value.c_str(),
                        oursValue == value ? "" : "  DIFFERS");
        }
        if (sides.ours.held != sides.reference.held) {
            std::fprintf(stderr, "resource_script_parse_bench: OGRE holds other things after the engine's parse\n");
            failed = true;
        }
    };

    RowSides flat;
    const qvbench::RowResult row = runs.compareTimed("parse of the library", side("ours", "", flat.ours),
                                                     side("reference", "", flat.reference));
    runs.note("28 program scripts (280 glsl programs, half with default parameters, over 224 sources including 7 "
              "shared files; and 4 assembler programs), 80 material scripts of 22 materials over abstract bases, 12 "
              "compositors, 4 image fonts, 20 overlay and 20 particle scripts; each run a process");
    compareSides(row, flat);

    std::printf("  %-50s engine %8.1f  OGRE alone %8.1f MiB\n", "heap peak of the parse", flat.ours.heapPeak / 1048576.0,
                flat.reference.heapPeak / 1048576.0);

    // Scripts of one shape each, none honest (GeneratedScriptShapes.h), at each size: the checks cost no more than
    // half of OGRE's own parse of the same bytes at every size, and take no more than half the heap it takes at their
    // peak.
    const std::vector<std::size_t> shapeSizes = qvbench::shapeSizesAsked(argc, argv, runs.reps());
    struct ShapeRow {
        std::string name;
        std::size_t bytes = 0;
        qvbench::RowResult row;
        RowSides sides;
    };
    std::vector<ShapeRow> shapeRows;
    // The checks' heap beyond OGRE's own parse's, against it, at their peaks.
    constexpr double kHeapShareBound = 0.5;
    for (const qvbench::ScriptShape& shape : qvbench::generatedScriptShapes()) {
        for (const std::size_t bytes : shapeSizes) {
            const std::string rowName = "shape: " + shape.name + " " + qvbench::sizeText(bytes);
            if (!runs.wants(rowName)) continue;
            const std::string folder = library + "-shape";
            const std::string writing = qvbench::writeScriptShape(shape, bytes, folder);
            if (!writing.empty()) {
                std::fprintf(stderr, "resource_script_parse_bench: %s\n", writing.c_str());
                failed = true;
                continue;
            }
            shapeRows.push_back({shape.name, bytes, {}, {}});
            ShapeRow& row = shapeRows.back();
            // The engine speaks of these scripts (and OGRE alone's compiler too): only a side that ends badly fails.
            auto shapeSide = [&](const char* name, SideRun& last) {
                return [&, name] {
                    last = runSide(name, folder);
                    if (last.seconds < 0) {
                        std::fprintf(stderr, "resource_script_parse_bench: the %s side did not end well on %s:\n%.2000s",
                                     name, rowName.c_str(), last.said.c_str());
                        failed = true;
                    }
                    return last.seconds < 0 ? 1.0 : last.seconds;
                };
            };
            row.row = runs.compareTimed(rowName, shapeSide("ours", row.sides.ours),
                                        shapeSide("reference", row.sides.reference));
            if (!keep) std::system(("rm -rf '" + folder + "'").c_str());
        }
    }
    if (!shapeRows.empty()) {
        std::printf("\nscripts of one shape: OGRE's parse alone and with the engine's checks (median processor "
                    "seconds), their ratio (at most 1.5 wanted), and the most heap each side's parse took, the checks' "
                    "share of it against OGRE's own (at most 0.5: more fails the program)\n");
        std::printf("  %-24s %9s %10s %10s %6s %12s %12s %6s\n", "shape", "size", "OGRE alone", "checks", "ratio",
                    "heap OGRE", "heap checks", "share");
        for (const ShapeRow& row : shapeRows) {
            const double ogre = row.row.reference.median(), ours = row.row.ours.median();
            const double heapOgre = double(row.sides.reference.heapPeak), heapOurs = double(row.sides.ours.heapPeak);
            const double share = heapOgre > 0 ? (heapOurs - heapOgre) / heapOgre : 0;
            std::printf("  %-24s %9s %9.3fs %9.3fs %6.2f %9.1f MiB %9.1f MiB %6.2f%s\n", row.name.c_str(),
                        qvbench::sizeText(row.bytes).c_str(), ogre, ours, row.row.medianRatio, heapOgre / 1048576.0,
                        heapOurs / 1048576.0, share, row.row.medianRatio > 1.5 || share > kHeapShareBound ? "  OVER" : "");
            if (heapOgre > 0 && share > kHeapShareBound) {
                std::fprintf(stderr, "resource_script_parse_bench: the checks of the shape %s at %s take %.2f times "
                                     "the heap of OGRE's own parse, past %.2f\n", row.name.c_str(),
                             qvbench::sizeText(row.bytes).c_str(), 1 + share, 1 + kHeapShareBound);
                failed = true;
            }
        }
        // The ratio of each shape at each size, and how each side's time a byte grows from the smallest size to the
        // largest: a side whose work grows faster than the bytes it reads has a growth above 1.
        std::printf("\nratio of the checks to OGRE alone by size, and the growth of each side's time a byte (at the "
                    "largest size over the smallest)\n  %-24s", "shape");
        for (const std::size_t bytes : shapeSizes) std::printf(" %8s", qvbench::sizeText(bytes).c_str());
        std::printf(" %14s %14s\n", "growth checks", "growth OGRE");
        for (const qvbench::ScriptShape& shape : qvbench::generatedScriptShapes()) {
            const ShapeRow* smallest = nullptr;
            const ShapeRow* largest = nullptr;
            std::string ratios;
            for (const std::size_t bytes : shapeSizes) {
                const auto found = std::find_if(shapeRows.begin(), shapeRows.end(), [&](const ShapeRow& row) {
                    return row.name == shape.name && row.bytes == bytes;
                });
                char cell[16];
                if (found == shapeRows.end() || found->row.ratios.empty()) {
                    std::snprintf(cell, sizeof cell, " %8s", "-");
                } else {
                    std::snprintf(cell, sizeof cell, " %8.2f", found->row.medianRatio);
                    if (!smallest) smallest = &*found;
                    largest = &*found;
                }
                ratios += cell;
            }
            if (!smallest) continue;
            const auto growth = [&](qvbench::SideTimes qvbench::RowResult::*side) {
                const auto perByte = [&](const ShapeRow& row) { return (row.row.*side).median() / double(row.bytes); };
                return perByte(*largest) / perByte(*smallest);
            };
            std::printf("  %-24s%s %14.2f %14.2f\n", shape.name.c_str(), ratios.c_str(),
                        growth(&qvbench::RowResult::ours), growth(&qvbench::RowResult::reference));
        }
    }

    // The same library over many locations, read from the game's index files and from OGRE alone's resources.cfg:
    // the game opens no more than OGRE alone and its index files, and lists no more folders.
    qvbench::LaidOutLibrary laidOut;
    const std::string laying = qvbench::layOutLibrary(library, library + "-layout", laidOut);
    if (laying.empty()) settleFolders(library + "-layout");
    if (!laying.empty()) {
        std::fprintf(stderr, "resource_script_parse_bench: %s\n", laying.c_str());
        failed = true;
    } else {
        RowSides many;
        const qvbench::RowResult manyRow =
            runs.compareTimed("parse over many locations", side("ours", library + "-layout", many.ours),
                              side("reference", library + "-layout", many.reference));
        runs.note("the library over " + std::to_string(laidOut.locations - laidOut.zips) + " folder locations (flat and "
                  "recursive) and " + std::to_string(laidOut.zips) + " zip locations (the game's scrambled, OGRE alone's "
                  "plain, the same entries) of " + std::to_string(laidOut.groups) + " groups, " +
                  std::to_string(laidOut.folders) + " folders, \"General\" among the groups, names present in some locations and absent from the "
                  "others; the game reads them from " + std::to_string(laidOut.indexFiles) + " index files that include "
                  "each other, OGRE alone from a resources.cfg as its samples do; the reading, the locations added and "
                  "the groups parsed are timed");
        compareSides(manyRow, many);
        // The engine's checks read each program's source and includes as OGRE reads them, handing their texts to
        // OGRE's own opening: no file, program sources and includes as well, and no folder more often.
        // The game reads its index files besides: no other file.
        std::map<std::string, long>& ours = many.ours.counts;
        std::map<std::string, long>& reference = many.reference.counts;
        ours["other files opened"] = ours["files opened"] - ours["program sources opened"];
        reference["other files opened"] = reference["files opened"] - reference["program sources opened"];
        // Its paths are looked up and resolved no more often than OGRE alone's: links read once a name, not again
        // for each location and file below it.
        const long indexFiles = laidOut.indexFiles;
        for (const auto& [count, allowed] : std::vector<std::pair<std::string, long>>{
                 {"files opened", reference["files opened"] + indexFiles},
                 {"program sources opened", reference["program sources opened"]},
                 {"other files opened", reference["other files opened"] + indexFiles},
                 // Each folder of the layout (its index files' own among them) once at most, however often
                 // OGRE alone lists it.
                 {"folders listed", std::min(reference["folders listed"], foldersOnDisk(library + "-layout"))},
                 // Each folder once: a folder the game lists again, by whatever path, is one too many.
                 {"folders listed again", 0},
                 {"stat calls", reference["stat calls"]},
                 {"access calls", reference["access calls"]},
                 {"readlink calls", reference["readlink calls"]},
                 {"realpath calls", reference["realpath calls"]},
                 {"links read by realpath", reference["links read by realpath"]}}) {
            const bool over = ours[count] > allowed;
            std::printf("  %-50s engine %8ld  OGRE alone %8ld%s\n", count.c_str(), ours[count], reference[count],
                        over ? "  MORE" : "");
            if (!manyRow.ratios.empty() && over) {
                std::fprintf(stderr, "resource_script_parse_bench: over many locations the engine's %s are more "
                                     "than %ld (OGRE alone's %ld)\n", count.c_str(), allowed, reference[count]);
                failed = true;
            }
        }
        if (!keep) std::system(("rm -rf '" + library + "-layout'").c_str());
    }
    if (!keep) std::system(("rm -rf '" + library + "'").c_str());
    return failed ? 1 : runs.finish();
}
