// QvDemoMovies <demo folder>: turns every <demo>/movies/NAME.movie.xml into
// <demo>/generated/movies/NAME.swf. Run by the build (target demo_movies).
#include <filesystem>
#include <iostream>

#include "DemoMovieBuilder.h"
#include "tools/SwfWriter/SwfMovieWriter.h"
#include "tools/ToolOptions/HelpOption.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const char* const usage = "usage: QvDemoMovies <demo folder>\n"
                              "turns every <demo folder>/movies/NAME.movie.xml into <demo folder>/generated/movies/NAME.swf\n";
    // A result of zero or more ends the program with that code; otherwise argv[1] is the demo
    // folder.
    if (const int exitCode = qv::tools::usageExitForOneFolder(argc, argv, usage); exitCode >= 0) return exitCode;
    const fs::path demo = argv[1];
    const fs::path out = demo / "generated" / "movies";
    std::error_code error;
    // The error-code overload reports a failure here as a message and exit code 1 rather than an
    // exception.
    fs::create_directories(out, error);
    if (error) {
        std::cerr << "QvDemoMovies: cannot make " << out << ": " << error.message() << "\n";
        return 1;
    }
    const std::string suffix = ".movie.xml";
    int made = 0;
    // If movies cannot be opened, error is set, the loop runs no times, and the check after the
    // loop reports it.
    for (const fs::directory_entry& entry : fs::directory_iterator(demo / "movies", error)) {
        const std::string name = entry.path().filename().string();
        // The name must be longer than the suffix, so a file named only ".movie.xml" is skipped.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const fs::path target = out / (name.substr(0, name.size() - suffix.size()) + ".swf");
        try {
            // The first bad description or failed write ends the whole run with code 1; files
            // written before it stay.
            if (!qv::swf::WriteFile(target.string(), qv::demomovies::buildMovieFile(entry.path().string()))) {
                std::cerr << "QvDemoMovies: cannot write " << target << "\n";
                return 1;
            }
        } catch (const std::exception& e) {
            std::cerr << "QvDemoMovies: " << e.what() << "\n";
            return 1;
        }
        ++made;
    }
    // A folder with no descriptions also counts as a failure.
    if (error || made == 0) {
        std::cerr << "QvDemoMovies: no movie descriptions in " << demo / "movies" << "\n";
        return 1;
    }
    return 0;
}
