#include "Quivrance/Loader/Checks/GlslIncludes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "OgreChanges/LocatedNames.h"

namespace qv::loader {

namespace {

constexpr std::size_t kNoPosition = std::string::npos;
constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max() / 4;

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) { return std::min(kSaturated, a + std::min(b, kSaturated)); }

std::uint64_t decimalDigits(std::uint64_t value) {
    std::uint64_t digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

// What OGRE writes around an inlined file, for a directive at `line`:
// "#line 1  LINE\n" before it, "\n#line LINE 0" after it.
std::uint64_t lineDirectivesBytes(int line) { return 19 + 2 * decimalDigits(std::uint64_t(line)); }

// The bytes OGRE keeps of a file's own text around its directives: each
// directive's line is replaced from its start, and the text before the
// first line's directive is dropped.
std::uint64_t keptBytes(const std::string& text, const std::vector<GlslIncludeDirective>& directives) {
    std::uint64_t kept = 0;
    std::size_t from = 0;
    for (const GlslIncludeDirective& directive : directives) {
        if (directive.malformed) return kept;
        if (from != kNoPosition && directive.lineStart > 0 && directive.lineStart - 1 >= from)
            kept += directive.lineStart - from;
        from = directive.lastLine ? kNoPosition : directive.lineEnd;
    }
    return from == kNoPosition ? kept : kept + (text.size() - from);
}

// The walk over the files, each read and read for its directives once.
class IncludeWalk {
public:
    IncludeWalk(const GlslFileReader& read, GlslIncludeReckoning& reckoning) : mRead(read), mReckoning(reckoning) {}

    struct Made {
        std::uint64_t bytes = 0;
        std::uint64_t openings = 0;
        std::uint64_t lookedBack = 0;
        bool ogreRefuses = false;
    };

    // False when the walk stops on a cycle or on the depth.
    bool walk(const std::string& name, std::size_t fileIndex, int depth, Made& made) {
        const std::vector<GlslIncludeDirective> directives =
            glslIncludeDirectives(mReckoning.files[fileIndex].second, &made.lookedBack);
        made.bytes = keptBytes(mReckoning.files[fileIndex].second, directives);
        mState[name] = State::Open;
        for (const GlslIncludeDirective& directive : directives) {
            if (directive.malformed) {
                refuse(name, directive);
                made.ogreRefuses = true;
                break;
            }
            mReckoning.chain.push_back({name, directive.line});
            const auto seen = mState.find(directive.name);
            if (seen != mState.end() && seen->second == State::Open) {
                mReckoning.outcome = GlslIncludeReckoning::Outcome::Cycle;
                mReckoning.chain.push_back({directive.name, 0});
                return false;
            }
            Made inner;
            if (seen != mState.end()) {
                inner = mMade[directive.name];
            } else {
                std::optional<std::string> text;
                std::string unreadable;
                try {
                    text = mRead(directive.name);
                } catch (const GlslFileUnreadable& error) {
                    unreadable = error.what();
                }
                if (!text) {
                    // OGRE throws on a file it cannot open or read: nothing after it is inlined.
                    refuse(name, directive, unreadable);
                    mState[directive.name] = State::Done;
                    mMade[directive.name].ogreRefuses = true;
                    made.ogreRefuses = true;
                    mReckoning.chain.pop_back();
                    break;
                }
                if (depth + 1 > kGlslIncludeDepth) {
                    mReckoning.outcome = GlslIncludeReckoning::Outcome::TooDeep;
                    mReckoning.chain.push_back({directive.name, 0});
                    return false;
                }
                mReckoning.sourceBytes = saturatingSum(mReckoning.sourceBytes, text->size());
                mReckoning.files.emplace_back(directive.name, std::move(*text));
                if (!walk(directive.name, mReckoning.files.size() - 1, depth + 1, inner)) return false;
            }
            mReckoning.chain.pop_back();
            made.bytes = saturatingSum(made.bytes, saturatingSum(inner.bytes, lineDirectivesBytes(directive.line)));
            made.openings = saturatingSum(made.openings, saturatingSum(inner.openings, 1));
            made.lookedBack = saturatingSum(made.lookedBack, inner.lookedBack);
            if (inner.ogreRefuses) {
                made.ogreRefuses = true;
                break;
            }
        }
        mState[name] = State::Done;
        mMade[name] = made;
        return true;
    }

private:
    // OGRE stops at its first refusal, and so does the walk.
    void refuse(const std::string& file, const GlslIncludeDirective& directive, const std::string& unreadable = "") {
        if (!mReckoning.refusedIn.empty()) return;
        mReckoning.refusedIn = file;
        mReckoning.refused = directive;
        mReckoning.unreadable = unreadable;
    }

    enum class State { Open, Done };
    const GlslFileReader& mRead;
    GlslIncludeReckoning& mReckoning;
    std::unordered_map<std::string, State> mState;
    std::unordered_map<std::string, Made> mMade;
};

// The last line break, "//", "/*" and "*/" starting before a position,
// and the line the position is on, kept up to date as the position moves
// forward only.
class OpenersBehind {
public:
    explicit OpenersBehind(const std::string& text) : mText(text) {}

    std::size_t lineBreak = kNoPosition;
    std::size_t lineComment = kNoPosition;
    std::size_t blockOpen = kNoPosition;
    std::size_t blockClose = kNoPosition;
    int line = 1;

    // Takes in the text before `position` (a '#' ends no pair, so the
    // pairs wholly before it are those starting before it).
    void advanceTo(std::size_t position) {
        for (; mNext < position; ++mNext) {
            const char c = mText[mNext];
            if (c == '\n') {
                lineBreak = mNext;
                ++line;
                continue;
            }
            if (mNext + 1 >= mText.size()) continue;
            const char next = mText[mNext + 1];
            if (c == '/' && next == '/') lineComment = mNext;
            else if (c == '/' && next == '*') blockOpen = mNext;
            else if (c == '*' && next == '/') blockClose = mNext;
        }
    }

private:
    const std::string& mText;
    std::size_t mNext = 0;
};

// The first `wanted` at or after a position that only moves forward: a
// delimiter found far ahead answers every later search before it.
class NextDelimiter {
public:
    NextDelimiter(const std::string& text, char wanted) : mText(text), mWanted(wanted) {}

    std::size_t next(std::size_t from) {
        if (mSearched && from >= mFrom && (mFound == kNoPosition || mFound >= from)) return mFound;
        mSearched = true;
        mFrom = from;
        mFound = mText.find(mWanted, from);
        return mFound;
    }

private:
    const std::string& mText;
    char mWanted;
    bool mSearched = false;
    std::size_t mFrom = 0;
    std::size_t mFound = kNoPosition;
};

// `wanted` between `from` and the line's end, looked for no further.
std::size_t findOnLine(const std::string& text, char wanted, std::size_t from, std::size_t lineEnd) {
    if (from >= lineEnd) return kNoPosition;
    const void* found = std::memchr(text.data() + from, wanted, lineEnd - from);
    return found ? std::size_t(static_cast<const char*>(found) - text.data()) : kNoPosition;
}

// The most OGRE may inline (and read back) and open for a reckoning's files.
std::uint64_t bytesBound(const GlslIncludeReckoning& reckoning) {
    return std::max(kGlslInlinedFloor, reckoning.sourceBytes * kGlslIncludeRatio);
}
std::uint64_t openingsBound(const GlslIncludeReckoning& reckoning) {
    return std::max(kGlslOpeningsFloor, std::uint64_t(reckoning.sourceFiles) * kGlslIncludeRatio);
}

std::string chainText(const std::vector<std::pair<std::string, int>>& chain) {
    std::string text;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        if (!text.empty()) text += ", ";
        text += chain[i].first + " includes " + chain[i + 1].first + " at line " + std::to_string(chain[i].second);
    }
    return text;
}

}  // namespace

std::vector<GlslIncludeDirective> glslIncludeDirectives(const std::string& text, std::uint64_t* lookedBack) {
    std::vector<GlslIncludeDirective> directives;
    // What each rfind of OGRE's passes over, back from `at` to what it finds.
    std::uint64_t back = 0;
    auto readBack = [&](std::size_t at, std::size_t found) { back += at - (found == kNoPosition ? 0 : found); };
    // OGRE looks back from each "#include" for the last line break, "//",
    // "/*" and "*/" before it; one forward pass keeps the same four
    // positions for every directive, so the text is read once whatever the
    // number of directives.
    OpenersBehind behind(text);
    NextDelimiter quotes(text, '"');
    NextDelimiter angles(text, '>');
    std::size_t at = text.find("#include");
    while (at != kNoPosition) {
        const std::size_t after = at + 8;
        behind.advanceTo(at);
        // OGRE's own reading of comments: a "//" anywhere before it on its
        // line, or a "/*" before it with no "*/" after that.
        const std::size_t lineBreakBefore = behind.lineBreak;
        readBack(at, lineBreakBefore);
        readBack(at, behind.lineComment);
        bool commented = behind.lineComment != kNoPosition &&
                         (lineBreakBefore == kNoPosition || lineBreakBefore < behind.lineComment);
        if (!commented) readBack(at, behind.blockOpen);
        if (!commented && behind.blockOpen != kNoPosition) {
            readBack(at, behind.blockClose);
            commented = behind.blockClose == kNoPosition || behind.blockClose < behind.blockOpen;
        }
        if (commented) {
            at = text.find("#include", after);
            continue;
        }
        GlslIncludeDirective directive;
        directive.line = behind.line;
        directive.at = at;
        directive.lineStart = lineBreakBefore == kNoPosition ? 0 : lineBreakBefore + 1;
        const std::size_t lineBreakAfter = text.find('\n', after);
        directive.lastLine = lineBreakAfter == kNoPosition;
        directive.lineEnd = std::min(lineBreakAfter, text.size());
        // OGRE looks for the opening delimiter past the line end and then
        // refuses it there: looking on the line alone gives the same answer.
        char close = '"';
        std::size_t open = findOnLine(text, '"', after, directive.lineEnd);
        if (open == kNoPosition) {
            close = '>';
            open = findOnLine(text, '<', after, directive.lineEnd);
        }
        // The closing one is looked for past the line end, as OGRE does.
        const std::size_t end = open == kNoPosition ? kNoPosition : (close == '"' ? quotes : angles).next(open + 1);
        if (end == kNoPosition) {
            directive.malformed = true;
            directives.push_back(std::move(directive));
            break;
        }
        directive.name = text.substr(open + 1, end - open - 1);
        directives.push_back(std::move(directive));
        if (lineBreakAfter == kNoPosition) break;
        at = text.find("#include", lineBreakAfter);
    }
    if (lookedBack) *lookedBack = saturatingSum(*lookedBack, back);
    return directives;
}

GlslIncludeReckoning reckonGlslIncludes(const std::string& sourceName, const std::string& sourceText,
                                        const GlslFileReader& read) {
    GlslIncludeReckoning reckoning;
    reckoning.sourceBytes = sourceText.size();
    reckoning.files.emplace_back(sourceName, sourceText);
    IncludeWalk walk(read, reckoning);
    IncludeWalk::Made made;
    if (!walk.walk(sourceName, 0, 0, made)) return reckoning;
    reckoning.chain.clear();
    reckoning.inlinedBytes = made.bytes;
    reckoning.openings = made.openings;
    reckoning.lookedBack = made.lookedBack;
    reckoning.sourceFiles = reckoning.files.size();
    if (made.bytes > bytesBound(reckoning) || made.openings > openingsBound(reckoning) ||
        made.lookedBack > bytesBound(reckoning))
        reckoning.outcome = GlslIncludeReckoning::Outcome::TooLarge;
    else if (made.ogreRefuses)
        reckoning.outcome = GlslIncludeReckoning::Outcome::OgreRefuses;
    return reckoning;
}

GlslIncludeProblem glslIncludeProblem(const GlslIncludeReckoning& reckoning) {
    using Outcome = GlslIncludeReckoning::Outcome;
    GlslIncludeProblem problem;
    const auto& chain = reckoning.chain;
    switch (reckoning.outcome) {
    case Outcome::Cycle:
        problem.file = chain[chain.size() - 2].first;
        problem.line = chain[chain.size() - 2].second;
        problem.text = "the #include of " + chain.back().first + " comes back to a file being included (" +
                       chainText(chain) + "), which OGRE would inline without end";
        break;
    case Outcome::TooDeep:
        problem.file = chain[chain.size() - 2].first;
        problem.line = chain[chain.size() - 2].second;
        problem.text = "the #include of " + chain.back().first + " nests includes deeper than " +
                       std::to_string(kGlslIncludeDepth) + " levels below " + chain.front().first +
                       ", deeper than OGRE's inlining can go";
        break;
    case Outcome::TooLarge:
        problem.file = reckoning.files.front().first;
        // Said by what passed the bound: OGRE's reading back alone, or what it opens and inlines.
        if (reckoning.inlinedBytes <= bytesBound(reckoning) && reckoning.openings <= openingsBound(reckoning)) {
            problem.text = "its #include words would have OGRE read back " + std::to_string(reckoning.lookedBack) +
                           " bytes to the comments around them, from " + std::to_string(reckoning.sourceFiles) +
                           " files of " + std::to_string(reckoning.sourceBytes) + " bytes: more than " +
                           std::to_string(kGlslIncludeRatio) + " times as many, where the bound is at least " +
                           std::to_string(kGlslInlinedFloor >> 20) + " MiB";
            break;
        }
        problem.text = "its #include directives would have OGRE open " + std::to_string(reckoning.openings) +
                       " files and inline " + std::to_string(reckoning.inlinedBytes) + " bytes, from " +
                       std::to_string(reckoning.sourceFiles) + " files of " + std::to_string(reckoning.sourceBytes) +
                       " bytes: more than " + std::to_string(kGlslIncludeRatio) +
                       " times as many, where the bound is at least " + std::to_string(kGlslOpeningsFloor) +
                       " files and " + std::to_string(kGlslInlinedFloor >> 20) + " MiB";
        break;
    case Outcome::OgreRefuses: {
        if (!reckoning.unreadable.empty()) {
            problem.file = reckoning.refused.name;
            problem.text = reckoning.unreadable;
            break;
        }
        problem.file = reckoning.refusedIn;
        problem.line = reckoning.refused.line;
        const std::string& name = reckoning.refused.name;
        const std::string leaving = qv::ogre::unlocatableNameReason(name);
        problem.text = reckoning.refused.malformed
                           ? "the #include names no file between quotes or angle brackets, which OGRE refuses"
                           : "the #include of " + name + " " + (leaving.empty() ? "is not in the game's data" : leaving);
        if (!reckoning.refused.malformed && leaving.empty()) problem.unfound = name;
        break;
    }
    case Outcome::Inlined: break;
    }
    return problem;
}

}  // namespace qv::loader
