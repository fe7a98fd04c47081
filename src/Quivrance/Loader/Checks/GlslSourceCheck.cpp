#include "Quivrance/Loader/Checks/GlslSourceCheck.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Loader/Checks/GlslIncludes.h"
#include "Quivrance/Loader/Checks/GlslSourceHandover.h"
#include "Quivrance/Loader/Checks/OpenedFileKind.h"
#include "Quivrance/Loader/Checks/ProgramFilesAtLoad.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A walk through a source that steps over a '\' ending a line, as the
// preprocessor joins such lines.
class SourceWalk {
public:
    explicit SourceWalk(const std::string& text) : mText(text) {}

    bool atEnd() const { return mAt >= mText.size(); }
    bool atLineEnd() const { return atEnd() || mText[mAt] == '\n'; }
    char current() const { return mText[mAt]; }
    // Asked at every character: its first is looked at before the whole word.
    bool startsWith(const char* word) const {
        if (atEnd() || mText[mAt] != word[0]) return false;
        return mText.compare(mAt, std::char_traits<char>::length(word), word) == 0;
    }
    int line() const { return mLine; }

    // One character on, past the joins of lines after it.
    void advance() {
        if (atEnd()) return;
        if (mText[mAt] == '\n') ++mLine;
        ++mAt;
        while (mAt + 1 < mText.size() && mText[mAt] == '\\' &&
               (mText[mAt + 1] == '\n' || (mText[mAt + 1] == '\r' && mAt + 2 < mText.size() && mText[mAt + 2] == '\n'))) {
            mAt += mText[mAt + 1] == '\n' ? 2 : 3;
            ++mLine;
        }
    }
    void skipBlanks() {
        while (!atLineEnd() && isBlank(current())) advance();
    }

private:
    const std::string& mText;
    std::size_t mAt = 0;
    int mLine = 1;
};

// Walks a directive (#define, #undef, #if...) to its line end; whether a
// quotation or a comment in it is never closed. Quotations and comments go
// on across lines, as the preprocessor reads them.
bool directiveOpensAQuotation(SourceWalk& walk) {
    while (!walk.atLineEnd()) {
        if (walk.current() == '"' || walk.current() == '\'') {
            const char quote = walk.current();
            walk.advance();
            while (!walk.atEnd() && walk.current() != quote) {
                if (walk.current() == '\\') walk.advance();
                walk.advance();
            }
            if (walk.atEnd()) return true;
        } else if (walk.startsWith("//")) {
            while (!walk.atLineEnd()) walk.advance();
            return false;
        } else if (walk.startsWith("/*")) {
            walk.advance();
            walk.advance();
            while (!walk.atEnd() && !walk.startsWith("*/")) walk.advance();
            if (walk.atEnd()) return true;
            walk.advance();
        }
        walk.advance();
    }
    return false;
}

// Walks a line of code to its end, and past the lines of a comment opened
// in it: a '#' in a comment starts no directive.
void skipToLineEnd(SourceWalk& walk) {
    while (!walk.atLineEnd()) {
        if (walk.startsWith("//")) {
            while (!walk.atLineEnd()) walk.advance();
            return;
        }
        if (walk.startsWith("/*")) {
            walk.advance();
            walk.advance();
            while (!walk.atEnd() && !walk.startsWith("*/")) walk.advance();
            walk.advance();
        }
        walk.advance();
    }
}

}  // namespace

int firstDirectiveWithOpenQuotation(const std::string& source) {
    SourceWalk walk(source);
    while (!walk.atEnd()) {
        const int line = walk.line();
        walk.skipBlanks();
        if (!walk.atLineEnd() && walk.current() == '#') {
            walk.advance();
            walk.skipBlanks();
            if (directiveOpensAQuotation(walk)) return line;
        }
        skipToLineEnd(walk);
        walk.advance();
    }
    return 0;
}

namespace {

// Whether OGRE's search (the engine's order of groups) finds the name in
// some location, without opening it.
bool ogreFindsFile(const std::string& name, const std::string& group) {
    const auto anyLocation = [](const std::string&, const Ogre::ResourceGroupManager::ResourceLocation&,
                                const std::string&) { return true; };
    return qv::ogre::locateResourceWhere(name, group, anyLocation) != nullptr;
}

bool hasDefaultParameters(const Ogre::ObjectAbstractNode& object) {
    for (const Ogre::AbstractNodePtr& child : object.children)
        if (child->type == Ogre::ANT_OBJECT && static_cast<const Ogre::ObjectAbstractNode&>(*child).cls == "default_params")
            return true;
    return false;
}

}  // namespace

namespace {

// Reads a file as OGRE reads it, in the program's group, keeping the name of
// its stream; OGRE's own opening is the one the engine records.
GlslFileReader readerInGroup(const std::string& group, std::map<std::string, std::string>& streamNames) {
    return [&group, &streamNames](const std::string& name) -> std::optional<std::string> {
        const qv::ogre::UnheardOpenings unheard;
        // A source and every file it includes are held to a program
        // source's bound, whatever their names.
        const ReadingAs source(OpenedFileKind::ProgramSource);
        try {
            Ogre::DataStreamPtr stream = Ogre::ResourceGroupManager::getSingleton().openResource(name, group, nullptr, false);
            if (stream) {
                streamNames[name] = stream->getName();
                return stream->getAsString();
            }
        } catch (const Ogre::Exception&) {
            // OGRE says itself that it cannot find the file.
        }
        return std::nullopt;
    };
}

std::string compilesNothingOf(const std::string& what) {
    return "; OGRE compiles nothing of " + what + ", and the techniques using it are passed over";
}

// Judges the files of a glsl source; says what is wrong and adds the files
// read to `readForOgre`. A file no location holds is said now where OGRE
// throws on it as it builds the program (`unfoundSaidNow`), else where its
// own opening of it fails (ProgramFilesAtLoad.h). False: the program must
// not be compiled; `refusal` ends what is said then. As OGRE opens the
// source (`atOgresOpening`), an include it would refuse is said here and
// OGRE goes no further, so that its failing opening is not said again.
bool glslFilesOgreCanRead(const std::string& name, std::string text, const GlslFileReader& read,
                          std::map<std::string, std::string>& streamNames, const std::string& group,
                          const std::string& programName, const std::string& what, bool unfoundSaidNow,
                          const std::string& refusal, bool atOgresOpening, std::vector<GlslFileRead>& readForOgre) {
    GlslIncludeReckoning includes = reckonGlslIncludes(name, text, read);
    const GlslIncludeProblem problem = glslIncludeProblem(includes);
    if (!problem.unfound.empty() && !unfoundSaidNow) {
        noteProgramFileUnfoundAtParse(group, programName, problem.unfound, problem.file, problem.line, what);
    } else if (!problem.text.empty()) {
        // An include OGRE cannot open makes it throw as it prepares the
        // program, which it then marks as one that cannot be used: it is
        // made as OGRE alone makes it, so that the techniques referring
        // to it give way to their fallbacks, as they do there.
        const bool ogreRefuses = includes.outcome == GlslIncludeReckoning::Outcome::OgreRefuses;
        qv::core::reportDataError(problem.file, (problem.line > 0 ? "line " + std::to_string(problem.line) + ": " : "") +
                                                    problem.text + (ogreRefuses ? compilesNothingOf(what) : refusal));
        if (!ogreRefuses || atOgresOpening) return false;
        if (!problem.unfound.empty()) noteProgramFileSaidAtParse(group, programName, problem.unfound);
    }
    // The files it includes are read by OGRE's preprocessor as the source is.
    for (const auto& [file, fileText] : includes.files) {
        const int line = firstDirectiveWithOpenQuotation(fileText);
        if (line == 0) continue;
        qv::core::reportDataError(file, "line " + std::to_string(line) +
                                            ": the directive opens a quotation (\" or ') or a comment that the source "
                                            "never closes, which OGRE's preprocessor cannot read" + refusal);
        return false;
    }
    for (auto& [file, fileText] : includes.files) readForOgre.push_back({file, streamNames[file], std::move(fileText)});
    return true;
}

}  // namespace

bool programSourceOgreCanPrepare(const Ogre::ObjectAbstractNode& object, const std::string& group) {
    const bool program = object.cls.size() > 8 && object.cls.compare(object.cls.size() - 8, 8, "_program") == 0;
    if (!program || object.values.empty()) return true;
    const std::string language = object.values.front()->getValue();
    if (language != "glsl" && language != "asm") return true;
    std::map<std::string, std::string> streamNames;
    const GlslFileReader read = readerInGroup(group, streamNames);
    const std::string what = object.cls + " '" + object.name + "' of " + scriptFileSaid(object.file);
    const std::string notMade = "; " + what + " is not made";
    // OGRE reads a glsl program's files as it builds it only to lay out its
    // default parameters: they are read and judged now. Else it reads them
    // where a pass refers to it or at its load, when a location added after
    // this script may hold them (ProgramFilesAtLoad.h), and they are judged
    // as it first opens the source (readGlslSourceAsOgreOpensIt). An
    // assembler source is read at the load alone.
    const bool readAsBuilt = language == "glsl" && hasDefaultParameters(object);
    // Without the engine's loading listener, OGRE's opening reaches no
    // judgement: the files are judged now.
    const bool readNow = readAsBuilt || (language == "glsl" && !dynamic_cast<qv::ogre::SearchOrderListener*>(
                                                                   Ogre::ResourceGroupManager::getSingleton().getLoadingListener()));
    std::vector<GlslFileRead> readForOgre;
    for (const Ogre::AbstractNodePtr& child : object.children) {
        if (child->type != Ogre::ANT_PROPERTY) continue;
        const auto& property = static_cast<const Ogre::PropertyAbstractNode&>(*child);
        if (property.name != "source" || property.values.empty()) continue;
        const std::string name = property.values.front()->getValue();
        // Only whether a source read later is there is asked now.
        const std::optional<std::string> text = readNow ? read(name) : std::nullopt;
        if (readNow ? !text : !ogreFindsFile(name, group)) {
            if (!readAsBuilt) {
                noteProgramFileUnfoundAtParse(group, object.name, name, scriptFileSaid(property.file), int(property.line), what);
                continue;
            }
            // OGRE throws reading it as it builds the program, which it makes
            // all the same, unusable: made as OGRE makes it, said here once.
            qv::core::reportDataError(scriptFileSaid(property.file), "line " + std::to_string(property.line) +
                                                                         ": the source " + name +
                                                                         " is not in the game's data" +
                                                                         compilesNothingOf(what));
            noteProgramFileSaidAtParse(group, object.name, name);
            continue;
        }
        if (!text) continue;
        if (!glslFilesOgreCanRead(name, *text, read, streamNames, group, object.name, what, readAsBuilt, notMade,
                                  false, readForOgre))
            return false;
    }
    // OGRE reads them itself as it lays the program out.
    holdGlslFilesForOgre(group, std::move(readForOgre));
    return true;
}

Ogre::DataStreamPtr readGlslSourceAsOgreOpensIt(Ogre::GpuProgram& program) {
    const std::string& group = program.getGroup();
    const std::string& name = program.getSourceFile();
    std::map<std::string, std::string> streamNames;
    const GlslFileReader read = readerInGroup(group, streamNames);
    std::optional<std::string> text = read(name);
    // No location holds it: OGRE fails on it, said as it does (ProgramFilesAtLoad.h).
    if (!text) return Ogre::DataStreamPtr();
    const std::string& origin = program.getOrigin();
    const std::string what = programKind(program) + " '" + program.getName() + "'" + (origin.empty() ? "" : " of " + origin);
    std::vector<GlslFileRead> readForOgre;
    if (!glslFilesOgreCanRead(name, std::move(*text), read, streamNames, group, program.getName(), what, false,
                              compilesNothingOf(what), true, readForOgre))
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "the files of " + what + " cannot be compiled",
                    "readGlslSourceAsOgreOpensIt");
    return holdGlslFilesForOgreNow(program, std::move(readForOgre));
}

}  // namespace qv::loader
