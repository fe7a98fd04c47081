#include "Quivrance/Core/DebugCommand.h"

#include <sstream>

namespace ldb {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads a decimal integer the way a text stream does; a word that does not
// start with a number leaves value untouched.
void readNumber(const std::string& word, int32_t& value) {
    std::istringstream stream(word);
    int32_t read = 0;
    if (stream >> read) value = read;
}

// Walks the words of one line; each take() consumes the next word.
class WordCursor {
public:
    explicit WordCursor(std::vector<std::string> words) : words(std::move(words)) {}
    bool atEnd() const { return next >= words.size(); }
    const std::string& take() { return words[next++]; }

private:
    std::vector<std::string> words;
    size_t next = 0;
};

// A file name may be quoted so that it can hold blanks: the quoted words
// are joined back with single blanks and both quotes are dropped.
bool takeFileName(WordCursor& words, std::string& fileName) {
    if (words.atEnd()) return false;
    fileName = words.take();
    if (fileName.find('"') == std::string::npos) return true;
    fileName.erase(0, 1);
    if (fileName.find('"') == std::string::npos) {
        while (!words.atEnd()) {
            const std::string& word = words.take();
            fileName += ' ';
            fileName += word;
            if (word.find('"') != std::string::npos) break;
        }
    }
    if (!fileName.empty()) fileName.pop_back();
    return true;
}

// "t[1][\"k\"]" -> the whole word, then t, 1, "k" (empty pieces dropped).
std::vector<std::string> variablePath(const std::string& word) {
    std::vector<std::string> path{word};
    std::string piece;
    for (char c : word) {
        if (c == '[' || c == ']') {
            if (!piece.empty()) path.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) path.push_back(piece);
    return path;
}

struct CommandWord {
    const char* word;
    DebugCommandCode code;
};

const CommandWord commandWords[] = {
    {"stop", DebugCommandStop},
    {"in", DebugCommandIn},
    {"out", DebugCommandOut},
    {"over", DebugCommandOver},
    {"stack", DebugCommandStack},
    {"stackLevel", DebugCommandStackLevel},
    {"continue", DebugCommandContinue},
    {"mem", DebugCommandMem},
    {"setBP", DebugCommandSetBP},
    {"setBPCondition", DebugCommandSetBPCondition},
    {"removeBP", DebugCommandRemoveBP},
    {"print", DebugCommandPrint},
    {"printLocal", DebugCommandPrintLocal},
    {"exec", DebugCommandExec},
};

DebugCommandCode codeOf(const std::string& word) {
    for (const CommandWord& entry : commandWords) {
        if (word == entry.word) return entry.code;
    }
    return DebugCommandUnknown;
}

// Fills the arguments of command; false when the words run out first.
bool parseArguments(WordCursor& words, DebugCommand& command) {
    switch (command.code) {
    case DebugCommandStackLevel:
        if (words.atEnd()) return false;
        readNumber(words.take(), command.number);
        return true;
    case DebugCommandSetBP:
    case DebugCommandSetBPCondition:
    case DebugCommandRemoveBP:
        if (!takeFileName(words, command.text)) return false;
        if (words.atEnd()) return false;
        readNumber(words.take(), command.number);
        if (command.code != DebugCommandSetBPCondition) return true;
        if (words.atEnd()) return false;
        command.condition = words.take();
        return true;
    case DebugCommandPrint:
        if (words.atEnd()) return false;
        command.path = variablePath(words.take());
        return true;
    case DebugCommandExec:
        while (!words.atEnd()) {
            command.text += ' ';
            command.text += words.take();
        }
        return true;
    default:
        return true;  // no arguments; further words are ignored
    }
}

}  // namespace

std::vector<std::string> splitDebugCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (isSeparator(c)) {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    words.push_back(word);
    return words;
}

DebugCommand parseDebugCommand(const std::string& line) {
    WordCursor words(splitDebugCommandLine(line));
    DebugCommand command;
    command.code = codeOf(words.take());
    if (command.code == DebugCommandUnknown) return command;
    if (!parseArguments(words, command)) return DebugCommand{};
    return command;
}

}  // namespace ldb
