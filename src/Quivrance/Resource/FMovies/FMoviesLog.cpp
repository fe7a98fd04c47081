#include "Quivrance/Resource/FMovies/FMoviesLog.h"

#include <OGRE/OgreLogManager.h>

#include "Quivrance/Core/ErrorReport.h"

#include <cstdio>
#include <cstring>

namespace qv::resource {

namespace {
const char kFMoviesLogTag[] = "[FMovies] ";
}  // namespace

std::string FMoviesLog::formatLine(const char* format, va_list args) {
    // 1024 characters, and a byte for the terminator vsnprintf always writes.
    constexpr int kCharacters = 1024;
    char buffer[kCharacters + 1];
    std::memset(buffer, 0, sizeof buffer);
    const int written = format ? std::vsnprintf(buffer, sizeof buffer, format, args) : -1;
    if (written <= 0 || written > kCharacters)
        return "Failed to retrieve FMovie logs! Buffer content: " + std::string(buffer, strnlen(buffer, kCharacters));
    std::string text(buffer, size_t(written));
    // One line per message: the player ends most of its messages with a line break.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return kFMoviesLogTag + text;
}

void FMoviesLog::LogMessageVarg(unsigned messageType, const char* format, va_list args) {
    const std::string line = formatLine(format, args);
    if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr())
        if (logs->getDefaultLog()) logs->logMessage(line);
    // The default log writes nowhere: errors (a movie that cannot be opened
    // or read, a failing movie script) also go to the error stream, where
    // the game's author sees them.
    if (!isError(messageType)) return;
    if (mKept)
        mKept->mLines.push_back(line.rfind(kFMoviesLogTag, 0) == 0 ? line.substr(sizeof kFMoviesLogTag - 1) : line);
    else
        qv::core::reportOnce(line);
}

FMoviesLog::KeptErrors::KeptErrors(FMoviesLog& log) : mLog(log), mOuter(log.mKept) { log.mKept = this; }

FMoviesLog::KeptErrors::~KeptErrors() { mLog.mKept = mOuter; }

bool FMoviesLog::isError(unsigned messageType) {
    return messageType == GMvLogConstants::Log_Error || messageType == GMvLogConstants::Log_ScriptError;
}

}  // namespace qv::resource
