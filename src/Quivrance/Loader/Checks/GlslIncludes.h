#pragma once
// OGRE's GL render system inlines every `#include` of a glsl program's
// source, recursively, before its preprocessor runs (so before any include
// guard is read), as the program is first prepared: an include that comes
// back to a file being included recurses until the stack breaks, and a
// diamond of includes (each file including the next twice) makes 2^depth
// copies. The directives OGRE follows are reckoned here as OGRE reads them,
// each distinct file once, without inlining anything: what OGRE would make
// of the program's source is known before OGRE makes it.
//
// A directive is `#include "name"` or `#include <name>` anywhere in the
// text, unless a `//` stands between the line start and it, or the last
// `/*` before it is not closed before it (OGRE's own reading: a quotation
// or a directive around it counts for nothing). OGRE opens the name in the
// program's resource group; a name it cannot open, or a directive without
// its delimiters, makes OGRE throw as it prepares the program, which then
// compiles nothing, and what follows that directive is never inlined.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::loader {

// One directive OGRE inlines; `malformed` when OGRE throws on it (no '"'
// or '<' on its line, or none closing it).
struct GlslIncludeDirective {
    std::string name;
    int line = 0;          // from 1, in the including file
    std::size_t at = 0;    // of "#include"
    std::size_t lineStart = 0;
    std::size_t lineEnd = 0;  // the '\n' ending it, or the text's size
    bool lastLine = false;    // no '\n' after it
    bool malformed = false;
};

// The directives of `text` that OGRE inlines, in order, up to and with the
// first malformed one. With `lookedBack`, adds the bytes OGRE reads back
// from each "#include" it meets in the text (commented or not) to the
// line break, "//", "/*" and "*/" before it: in a text of thousands of
// them with no "//" before, the square of the text.
std::vector<GlslIncludeDirective> glslIncludeDirectives(const std::string& text, std::uint64_t* lookedBack = nullptr);

// The text of a file as OGRE opens it by name; nothing when it cannot.
using GlslFileReader = std::function<std::optional<std::string>(const std::string& name)>;

// Thrown by a GlslFileReader for a file that opens but cannot be read (a
// damaged zip entry): OGRE throws on it as on one it cannot open, but the
// file is there, and is said as itself. what(): why, naming the file.
class GlslFileUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What OGRE would make of a source and what it includes.
struct GlslIncludeReckoning {
    enum class Outcome {
        Inlined,      // OGRE inlines it all, into `inlinedBytes`
        OgreRefuses,  // OGRE stops at a directive it throws on: the program is not made by OGRE itself
        Cycle,        // an include comes back to a file being included
        TooDeep,      // includes nest past kGlslIncludeDepth
        TooLarge,     // the inlined text or the openings pass the bound
    };
    Outcome outcome = Outcome::Inlined;
    std::uint64_t inlinedBytes = 0;  // saturates; as OGRE makes it (its #line directives counted)
    std::uint64_t openings = 0;      // files OGRE opens to inline them
    std::uint64_t lookedBack = 0;    // saturates; what OGRE reads back from its "#include" words, each file
                                     // as often as OGRE inlines it (glslIncludeDirectives)
    std::uint64_t sourceBytes = 0;   // the distinct files read, each once
    std::size_t sourceFiles = 0;
    // Cycle and TooDeep: the chain of files from the source, each with the
    // line of its directive naming the next; the last names the file that
    // closes the cycle or goes past the depth.
    std::vector<std::pair<std::string, int>> chain;
    // The distinct files read, in the order first met (the source first),
    // with their texts: each is checked as the source is.
    std::vector<std::pair<std::string, std::string>> files;
    // OgreRefuses: the directive OGRE throws on and the file holding it;
    // why the file it names could not be read, when it opened.
    std::string refusedIn;
    GlslIncludeDirective refused;
    std::string unreadable;
};

// How deep OGRE's recursion may go: one stack frame and copies of the
// texts per level.
constexpr int kGlslIncludeDepth = 256;
// What OGRE may open, inline and read back for one source: 16 times the
// distinct files and their bytes, and never less than these. OGRE inlines a
// guarded header at every include of it and holds all the copies before
// its preprocessor drops the repeats; so the bytes' floor is what an
// honest library of guarded headers inlines (40 modules each including a
// header of 60 KB inline 2.3 MB) many times over, and still bounds what
// OGRE allocates for a hostile one (a header included a thousand times).
constexpr std::uint64_t kGlslInlinedFloor = std::uint64_t(32) << 20;
constexpr std::uint64_t kGlslOpeningsFloor = 256;
constexpr std::uint64_t kGlslIncludeRatio = 16;

GlslIncludeReckoning reckonGlslIncludes(const std::string& sourceName, const std::string& sourceText,
                                        const GlslFileReader& read);

// The data error's text for a reckoning that keeps the program from being
// made (Cycle, TooDeep, TooLarge) or that OGRE makes without compiling
// anything of it (OgreRefuses: an include it cannot find, one whose name
// leaves the game's data, one without a name, one that cannot be read),
// without the object's name; the file it is said in and that file's line (0
// for none). A file that cannot be read is said as itself.
struct GlslIncludeProblem {
    std::string file;
    int line = 0;
    std::string text;
    // The include names a file no location holds as the program is made:
    // OGRE may find it once later locations are added.
    std::string unfound;
};
GlslIncludeProblem glslIncludeProblem(const GlslIncludeReckoning& reckoning);

}  // namespace qv::loader
