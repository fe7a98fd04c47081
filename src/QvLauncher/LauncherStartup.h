#pragma once
#include <string>
#include <vector>

#include "Quivrance/Core/Lua.h"

// The launcher's share of start-up: the command line turned into a start
// script and a prefix chunk, the version globals, and the start sequence.
namespace qv::launcher {

// argv[1], or "qvlauncher.lua" (in the working directory) without arguments.
std::string startScriptPath(int argc, const char* const argv[]);

// The directory part of the executable's path, with a trailing slash; ""
// when it has none. Only '/' separates directories here: a backslash is an
// ordinary character of a Linux file name.
std::string launcherDirectory(const std::string& executablePath);

// text as a Lua string literal (double quotes, with every quote, backslash
// and control character escaped), so any directory reads back unchanged.
std::string luaQuote(const std::string& text);

// __QVLAUNCHER_PATH="<dir>", then each further argument on a line of its own.
std::string buildPrefixChunk(int argc, const char* const argv[]);

// The fourth component from the end of a source-control URL split at "/"
// (empty components dropped); the whole URL when it has fewer than four.
std::string repositoryFromUrl(const std::string& url);
// The latest of the dates, compared over their first 20 bytes (the
// terminating NUL included), earlier ones winning ties.
std::string latestRevisionDate(const std::vector<std::string>& dates);

// Sets __REVISION, __REPOSITORY, __REVISION_DATE and __BUILD_DATE in the
// current globals of L, in that order.
void setVersionGlobals(lua_State* L);

// The whole start-up, the run and the shut-down of every module that came up;
// returns the process's exit code (0 after the run loop returned or when no
// run loop is installed, 1 after an error was reported, on the way in, in
// the game or on the way out).
int run(int argc, const char* const argv[]);

}  // namespace qv::launcher
