#include "Quivrance/Loader/Checks/GlslIncludes.h"

#include <algorithm>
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
        bool ogreRefuses = false;
    };

    // False when the walk stops on a cycle or on the depth.
    bool walk(const std::string& name, std::size_t fileIndex, int depth, Made& made) {
        const std::vector<GlslIncludeDirective> directives =
            glslIncludeDirectives(mReckoning.files[fileIndex].second);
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
                std::optional<std::string> text = mRead(directive.name);
                if (!text) {
                    // OGRE throws on a file it cannot open: nothing after it is inlined.
                    refuse(name, directive);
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
    void refuse(const std::string& file, const GlslIncludeDirective& directive) {
        if (!mReckoning.refusedIn.empty()) return;
        mReckoning.refusedIn = file;
        mReckoning.refused = directive;
    }

    enum class State { Open, Done };
    const GlslFileReader& mRead;
    GlslIncludeReckoning& mReckoning;
    std::unordered_map<std::string, State> mState;
    std::unordered_map<std::string, Made> mMade;
};

std::string chainText(const std::vector<std::pair<std::string, int>>& chain) {
    std::string text;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        if (!text.empty()) text += ", ";
        text += chain[i].first + " includes " + chain[i + 1].first + " at line " + std::to_string(chain[i].second);
    }
    return text;
}

}  // namespace

std::vector<GlslIncludeDirective> glslIncludeDirectives(const std::string& text) {
    std::vector<GlslIncludeDirective> directives;
    int line = 1;
    std::size_t counted = 0;  // lines counted up to here
    std::size_t at = text.find("#include");
    while (at != kNoPosition) {
        const std::size_t after = at + 8;
        const std::size_t lineBreakBefore = text.rfind('\n', at);
        // OGRE's own reading of comments: a "//" anywhere before it on its
        // line, or a "/*" before it with no "*/" after that.
        const std::size_t lineComment = text.rfind("//", at);
        bool commented = lineComment != kNoPosition && (lineBreakBefore == kNoPosition || lineBreakBefore < lineComment);
        const std::size_t blockOpen = commented ? kNoPosition : text.rfind("/*", at);
        if (blockOpen != kNoPosition) {
            const std::size_t blockClose = text.rfind("*/", at);
            commented = blockClose == kNoPosition || blockClose < blockOpen;
        }
        if (commented) {
            at = text.find("#include", after);
            continue;
        }
        line += int(std::count(text.begin() + std::ptrdiff_t(counted), text.begin() + std::ptrdiff_t(at), '\n'));
        counted = at;
        GlslIncludeDirective directive;
        directive.line = line;
        directive.at = at;
        directive.lineStart = lineBreakBefore == kNoPosition ? 0 : lineBreakBefore + 1;
        const std::size_t lineBreakAfter = text.find('\n', after);
        directive.lastLine = lineBreakAfter == kNoPosition;
        directive.lineEnd = std::min(lineBreakAfter, text.size());
        char close = '"';
        std::size_t open = text.find('"', after);
        if (open == kNoPosition || open > directive.lineEnd) {
            close = '>';
            open = text.find('<', after);
        }
        const std::size_t end = open == kNoPosition || open > directive.lineEnd ? kNoPosition : text.find(close, open + 1);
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
    reckoning.sourceFiles = reckoning.files.size();
    const std::uint64_t bytesBound = std::max(kGlslInlinedFloor, reckoning.sourceBytes * kGlslIncludeRatio);
    const std::uint64_t openingsBound =
        std::max(kGlslOpeningsFloor, std::uint64_t(reckoning.sourceFiles) * kGlslIncludeRatio);
    if (made.bytes > bytesBound || made.openings > openingsBound)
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
        problem.text = "its #include directives would have OGRE open " + std::to_string(reckoning.openings) +
                       " files and inline " + std::to_string(reckoning.inlinedBytes) + " bytes, from " +
                       std::to_string(reckoning.sourceFiles) + " files of " + std::to_string(reckoning.sourceBytes) +
                       " bytes: more than " + std::to_string(kGlslIncludeRatio) +
                       " times as many (and than " + std::to_string(kGlslOpeningsFloor) + " files and 1 MiB)";
        break;
    case Outcome::OgreRefuses: {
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
