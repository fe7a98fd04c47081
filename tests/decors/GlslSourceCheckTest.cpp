// A directive opening a quotation or comment that nothing closes makes OGRE's
// GLSL preprocessor free memory it never allocated. The reckoning of such
// lines is held to the preprocessor itself on generated sources, each
// prepared in a child process; a program of such a source is not made.
// The includes OGRE inlines first are reckoned as OGRE's own inlining makes
// them, on generated graphs of files; a program whose includes come back,
// blow up or cannot be opened is not made, nor one whose included file has
// such a directive.

#include "DecorsTestEnvironment.h"

#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/GlslIncludes.h"
#include "Quivrance/Loader/Checks/GlslSourceCheck.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "tests/resource/DamagedZipEntries.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

#include <Ogre.h>
#include <OgreFileSystem.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

void compileScript(const std::string& fileName, const std::string& text) {
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(fileName, const_cast<char*>(text.data()), text.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
}

const char* const kMain = "\nvoid main() { gl_FragColor = vec4(1.0); }\n";
// Default parameters setting none: OGRE reads the program as it makes it.
const char* const kNoDefaults = " default_params\n {\n }\n";

// Whether preparing `program` from `source` ends the process.
bool preparingEnds(const Ogre::GpuProgramPtr& program, const std::string& source) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stderr);
        auto& made = static_cast<Ogre::HighLevelGpuProgram&>(*program);
        made.setSource(source);
        try {
            made.prepare();
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(GlslSourceCheck, OpenQuotationsInDirectivesAreFoundAsOgresPreprocessorMeetsThem) {
    qvtest::ensureDecorsEnvironment();
    qvtest::writeAsset("preprocessed.frag", kMain);
    compileScript("preprocessed.program", "fragment_program Preprocessed glsl\n{\n source preprocessed.frag\n}\n");
    const Ogre::GpuProgramPtr program = Ogre::GpuProgramManager::getSingleton().getByName("Preprocessed");
    ASSERT_TRUE(program);
    // OGRE's preprocessor frees a pointer into the source, which the memory
    // allocator refuses at once when the directive opens the source.
    const char letters[] = {'"', '\'', '\\', '/', '*', 'a', ' ', '\n', '(', ')', '#'};
    std::mt19937 random(7);
    int ending = 0;
    for (int sample = 0; sample < 300; ++sample) {
        std::string body;
        for (int length = int(random() % 8) + 1; length > 0; --length) body += letters[random() % sizeof letters];
        const char* const directives[] = {"#define A ", "#define A(x) ", "#undef A "};
        const std::string source = directives[random() % 3] + body + kMain;
        const bool ends = preparingEnds(program, source);
        const bool found = qv::loader::firstDirectiveWithOpenQuotation(source) == 1;
        ending += ends;
        // Past a joined line the allocator may not see the pointer freed:
        // such a directive is found all the same (GLSL has no quotations).
        if (body.find("\\\n") == std::string::npos)
            EXPECT_EQ(found, ends) << source;
        else
            EXPECT_TRUE(found || !ends) << source;
    }
    EXPECT_GT(ending, 20);
}

TEST(GlslSourceCheck, LinesAreCountedAsWritten) {
    struct Case {
        const char* source;
        int line;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"#define A \"x\"\n#define B 'y'\n", 0},
             {"// \"\nfloat a; \"x\n#define A /* \" */ 1\n#define B // '\n", 0},
             {"#version 120\n\n  #  define A \"x\n", 3},
             {"#define A \\\n 1\n#define B \\\n \"x\n", 3},
             {"#define A \"x\\\n y\"\n#define B '\\'\n", 3},
             {"#define A \"x\\\"\n", 1},
             {"#define A(x) x\r\n#define B 'x\r\n", 2},
             // A quotation or comment goes on across lines until it closes.
             {"#define A \"x\n#define B \"y\n", 0},
             {"#define A 1 /* a comment\n over two lines */\n", 0},
             {"#define A 1\n#define B 1 /* never closed\n", 2},
             {"#undef A \"x\n", 1},
             {"#if 1 /* never closed\n#endif\n", 1},
             // A '#' in a comment starts no directive.
             {"/*\n # a note on \"quotes\n*/\n// #define A \"x\n", 0},
             {"float a; /* x */ float b; /*\n#define A \"x\n*/\n", 0},
         })
        EXPECT_EQ(qv::loader::firstDirectiveWithOpenQuotation(c.source), c.line) << c.source;
}

TEST(GlslSourceCheck, AProgramOfSuchASourceIsNotMade) {
    qvtest::ensureDecorsEnvironment();
    qv::loader::installScriptCompilerReport();
    qvtest::writeAsset("openquote.frag", std::string("#version 120\n#define GREETING \"hello\n") + kMain);
    qvtest::writeAsset("closedquote.frag", std::string("#version 120\n#define GREETING \"hello\"\n") + kMain);
    testing::internal::CaptureStderr();
    // Programs with default parameters, which OGRE reads as it makes them, are
    // judged as the script is parsed; others as OGRE first reads them (below).
    compileScript("quotes.program", "fragment_program OpenQuote glsl\n{\n source openquote.frag\n" +
                                        std::string(kNoDefaults) + "}\n"
                                    "fragment_program ClosedQuote glsl\n{\n source closedquote.frag\n" +
                                        kNoDefaults + "}\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in openquote.frag: line 2: the directive opens a quotation (\" or ') or a comment that the "
              "source never closes, which OGRE's preprocessor cannot read; fragment_program 'OpenQuote' of quotes.program is "
              "not made\n");
    Ogre::GpuProgramManager& programs = Ogre::GpuProgramManager::getSingleton();
    EXPECT_FALSE(programs.getByName("OpenQuote"));
    ASSERT_TRUE(programs.getByName("ClosedQuote"));
    EXPECT_NO_THROW(programs.getByName("ClosedQuote")->load());
}

}  // namespace

namespace {

// Writes files into the asset folder, then has OGRE index it once.
void writeIncludeFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files) std::ofstream(qvtest::assetDirectory() + "/" + name, std::ios::binary) << text;
    qvtest::writeAsset(files.front().first, files.front().second);
}

std::optional<std::string> readAsOgre(const std::string& name) {
    Ogre::DataStreamPtr stream = Ogre::ResourceGroupManager::getSingleton().openResource(name, "General", nullptr, false);
    if (!stream) return std::nullopt;
    return stream->getAsString();
}

// The bytes OGRE's include resolution reads back from each "#include" it
// meets, to the line break, "//", "/*" and "*/" before it, in each file
// for each time it inlines it: its own loop, counting what its rfind calls
// pass over.
std::uint64_t ogreLookBack(const std::string& name, const std::string& text,
                           const std::function<std::optional<std::string>(const std::string&)>& read, int depth = 0) {
    auto back = [](std::size_t from, std::size_t found) {
        return std::uint64_t(from - (found == std::string::npos ? 0 : found));
    };
    std::uint64_t looked = 0;
    for (std::size_t at = text.find("#include"); at != std::string::npos && depth < 64;) {
        const std::size_t newline = text.rfind('\n', at), lineComment = text.rfind("//", at);
        looked += back(at, newline) + back(at, lineComment);
        if (lineComment != std::string::npos && (newline == std::string::npos || lineComment > newline)) {
            at = text.find("#include", at + 8);
            continue;
        }
        const std::size_t open = text.rfind("/*", at);
        looked += back(at, open);
        if (open != std::string::npos) {
            const std::size_t close = text.rfind("*/", at);
            looked += back(at, close);
            if (close == std::string::npos || close < open) {
                at = text.find("#include", at + 8);
                continue;
            }
        }
        const std::size_t lineEnd = std::min(text.find('\n', at + 8), text.size());
        std::size_t start = text.find('"', at + 8);
        char delimiter = '"';
        if (start == std::string::npos || start > lineEnd) {
            start = text.find('<', at + 8);
            delimiter = '>';
        }
        if (start == std::string::npos || start > lineEnd) break;
        const std::size_t end = text.find(delimiter, start + 1);
        if (end == std::string::npos) break;
        const std::optional<std::string> included = read(text.substr(start + 1, end - start - 1));
        if (!included) break;
        looked += ogreLookBack(name, *included, read, depth + 1);
        at = lineEnd == text.size() ? std::string::npos : text.find("#include", lineEnd);
    }
    return looked;
}

TEST(GlslSourceCheck, IncludesAreReckonedAsOgreInlinesThem) {
    qvtest::ensureDecorsEnvironment();
    const Ogre::MaterialPtr probe =
        Ogre::static_pointer_cast<Ogre::Material>(
            Ogre::MaterialManager::getSingleton().createOrRetrieve("qvtest/IncludeProbe", "General").first);
    // Lines OGRE reads as directives and lines it passes over, around the
    // includes of generated graphs (file k includes only files after it).
    const char* const lines[] = {"float x;\n", "  #include \"%s\" // x\n", "#include <%s>\n", "// #include \"%s\"\n",
                                 "/* #include \"%s\" */\n", "/*\n", "*/\n", "a; #include \"%s\"\n", "#define A 1\n",
                                 // Lines ended as on Windows, a file under a second spelling, and a
                                 // directive behind #if 0, which OGRE inlines all the same.
                                 "#include \"%s\"\r\n", "float z;\r\n", "#include \"./%s\"\n", "#include \"%s\" // capitals\n",
                                 "#if 0\n#include <%s>\n#endif\n",
                                 // Comment openers as OGRE pairs them, looking back from each directive.
                                 "/*/ #include \"%s\"\n", "a /* b */ #include \"%s\"\n", "///#include <%s>\n",
                                 "*/ #include \"%s\"\n", "s = \"//\"; #include \"%s\"\n", "#include \"%s\" /*\n",
                                 "x; // y\n#include \"%s\"\n", "#include \"%s\" #include \"other\"\n"};
    std::mt19937 random(11);
    for (int graph = 0; graph < 60; ++graph) {
        const int count = int(random() % 6) + 2;
        auto nameOf = [&](int k) { return "inc" + std::to_string(graph) + "_" + std::to_string(k) + ".glsl"; };
        std::vector<std::pair<std::string, std::string>> files;
        for (int k = 0; k < count; ++k) {
            std::string text;
            for (int n = int(random() % 7); n > 0; --n) {
                const std::string pattern = lines[random() % (sizeof lines / sizeof *lines)];
                const int target = k + 1 + int(random() % std::max(1, count - k));
                std::string name = nameOf(target < count ? target : count - 1);
                if (pattern.find("capitals") != std::string::npos)
                    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::toupper(c)); });
                char line[160];
                std::snprintf(line, sizeof line, pattern.c_str(), name.c_str());
                // The last file includes nothing.
                text += (k == count - 1 && pattern.find("%s") != std::string::npos) ? "float y;\n" : line;
            }
            if (random() % 3 == 0 && !text.empty()) text.pop_back();  // no line end after the last line
            files.emplace_back(nameOf(k), text);
        }
        writeIncludeFiles(files);
        const qv::loader::GlslIncludeReckoning reckoning =
            qv::loader::reckonGlslIncludes(files.front().first, files.front().second, readAsOgre);
        std::string inlined;
        bool ogreRefuses = false;
        try {
            inlined = Ogre::HighLevelGpuProgram::_resolveIncludes(files.front().second, probe.get(), files.front().first);
        } catch (const Ogre::Exception&) {
            ogreRefuses = true;  // a file it cannot open
        }
        ASSERT_EQ(reckoning.outcome, ogreRefuses ? qv::loader::GlslIncludeReckoning::Outcome::OgreRefuses
                                                 : qv::loader::GlslIncludeReckoning::Outcome::Inlined)
            << files.front().second;
        if (ogreRefuses) continue;
        EXPECT_EQ(reckoning.inlinedBytes, inlined.size()) << files.front().second;
        std::size_t openings = 0;
        for (std::size_t at = inlined.find("#line 1  "); at != std::string::npos; at = inlined.find("#line 1  ", at + 1))
            ++openings;
        EXPECT_EQ(reckoning.openings, openings);
        EXPECT_EQ(reckoning.lookedBack, ogreLookBack(files.front().first, files.front().second, readAsOgre))
            << files.front().second;
        // Each file read once under each spelling that opens it (its name, in capitals).
        EXPECT_LE(reckoning.sourceFiles, 2 * std::size_t(count));
    }
}

TEST(GlslSourceCheck, IncludesThatComeBackOrBlowUpKeepTheProgramFromBeingMade) {
    qvtest::ensureDecorsEnvironment();
    qv::loader::installScriptCompilerReport();
    const std::string guarded = "#ifndef COMMON\n#define COMMON\n#include \"light.glsl\"\n#endif\n";
    // A diamond: each level includes the next twice, behind guards.
    std::vector<std::pair<std::string, std::string>> files = {
        {"common.glsl", guarded},
        {"light.glsl", "#ifndef LIGHT\n#define LIGHT\n#include \"common.glsl\"\nvec4 light() { return vec4(1.0); }\n#endif\n"},
        {"itself.glsl", "float a;\n#include \"itself.glsl\"\n"},
        {"shared.glsl", "#ifndef SHARED\n#define SHARED\nvec4 shared() { return vec4(0.5); }\n#endif\n"},
        {"lighting.glsl", "#include \"shared.glsl\"\n"},
        {"quoted.glsl", "#define GREETING \"hello\n"},
        {"cyclic.frag", std::string("#include \"common.glsl\"\n") + kMain},
        {"selfish.frag", std::string("#include \"itself.glsl\"\n") + kMain},
        {"honest.frag", std::string("#include \"shared.glsl\"\n#include \"lighting.glsl\"\n#include \"shared.glsl\"\n") + kMain},
        {"quoting.frag", std::string("#version 120\n#include \"quoted.glsl\"\n") + kMain},
        {"diamond.frag", std::string("#include \"level0.glsl\"\n") + kMain},
    };
    const int levels = 18;
    for (int level = 0; level < levels; ++level) {
        const std::string next = "level" + std::to_string(level + 1) + ".glsl";
        files.emplace_back("level" + std::to_string(level) + ".glsl",
                           level + 1 < levels ? "#include \"" + next + "\"\n#include \"" + next + "\"\n" : "float leaf;\n");
    }
    writeIncludeFiles(files);
    testing::internal::CaptureStderr();
    std::string script;
    for (const char* name : {"Cyclic", "Selfish", "Honest", "Quoting", "Diamond"}) {
        std::string source = name;
        source[0] = char(std::tolower(source[0]));
        script += "fragment_program " + std::string(name) + " glsl\n{\n source " + source + ".frag\n" + kNoDefaults + "}\n";
    }
    compileScript("includes.program", script);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in light.glsl: line 3: the #include of common.glsl comes back to a file being included "
              "(cyclic.frag includes common.glsl at line 1, common.glsl includes light.glsl at line 3, light.glsl "
              "includes common.glsl at line 3), which OGRE would inline without end; fragment_program 'Cyclic' of "
              "includes.program is not made\n"
              "Data error in itself.glsl: line 2: the #include of itself.glsl comes back to a file being included "
              "(selfish.frag includes itself.glsl at line 1, itself.glsl includes itself.glsl at line 2), which OGRE "
              "would inline without end; fragment_program 'Selfish' of includes.program is not made\n"
              "Data error in quoted.glsl: line 1: the directive opens a quotation (\" or ') or a comment that the "
              "source never closes, which OGRE's preprocessor cannot read; fragment_program 'Quoting' of "
              "includes.program is not made\n"
              "Data error in diamond.frag: its #include directives would have OGRE open 262143 files and inline "
              "7340053 bytes, from 19 files of 876 bytes: more than 16 times as many, where the bound is at least 256 files and 32 MiB; "
              "fragment_program 'Diamond' of includes.program is not made\n");
    Ogre::GpuProgramManager& programs = Ogre::GpuProgramManager::getSingleton();
    for (const char* refused : {"Cyclic", "Selfish", "Quoting", "Diamond"}) EXPECT_FALSE(programs.getByName(refused)) << refused;
    // A guarded header shared by several includes is made and compiled as OGRE alone makes it.
    ASSERT_TRUE(programs.getByName("Honest"));
    EXPECT_NO_THROW(programs.getByName("Honest")->load());
    EXPECT_FALSE(programs.getByName("Honest")->hasCompileError());
}

// An include OGRE cannot open (a file the game's data does not hold, or a
// name that leaves it, refused as a source's is) or one naming no file
// makes OGRE throw as it prepares the program, which then compiles nothing:
// it was left to OGRE, unsaid. Said at the directive's line, in the file
// that holds it; the program is made as OGRE alone makes it (a missing
// file is said here where OGRE reads it as it builds the program, with its
// default parameters; else where OGRE reads it later, tested below).
TEST(GlslSourceCheck, ALibraryOfGuardedHeadersIsMadeAsOgreMakesIt) {
    qvtest::ensureDecorsEnvironment();
    qv::loader::installScriptCompilerReport();
    // A header of 600 helpers behind its guard, included by 40 guarded
    // modules, all included by one source: OGRE inlines the header 40
    // times (2.3 MB) and its preprocessor keeps it once.
    std::vector<std::pair<std::string, std::string>> files;
    std::string common = "#ifndef COMMON_GLSL\n#define COMMON_GLSL\n";
    for (int i = 0; i < 600; ++i)
        common += "float helper" + std::to_string(i) + "(float x) { return x * " + std::to_string(i) +
                  ".0 + 0.5 * sin(x) - 0.25 * cos(x * 2.0); }\n";
    common += "#endif\n";
    files.emplace_back("common.glsl", common);
    std::string big;
    for (int m = 0; m < 40; ++m) {
        const std::string guard = "MODULE" + std::to_string(m);
        files.emplace_back("module" + std::to_string(m) + ".glsl",
                           "#ifndef " + guard + "\n#define " + guard + "\n#include \"common.glsl\"\nfloat module" +
                               std::to_string(m) + "(float x) { return helper" + std::to_string(m) + "(x); }\n#endif\n");
        big += "#include \"module" + std::to_string(m) + ".glsl\"\n";
    }
    big += "void main() { gl_FragColor = vec4(module39(0.0), helper599(0.0), 0.0, 1.0); }\n";
    files.emplace_back("big.frag", big);
    writeIncludeFiles(files);
    const qv::loader::GlslIncludeReckoning reckoning = qv::loader::reckonGlslIncludes("big.frag", big, readAsOgre);
    EXPECT_EQ(reckoning.outcome, qv::loader::GlslIncludeReckoning::Outcome::Inlined);
    EXPECT_GT(reckoning.inlinedBytes, 2000000u);
    EXPECT_EQ(reckoning.openings, 80u);
    testing::internal::CaptureStderr();
    compileScript("library.program", "fragment_program GuardedLibrary glsl\n{\n source big.frag\n}\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const Ogre::GpuProgramPtr program = Ogre::GpuProgramManager::getSingleton().getByName("GuardedLibrary");
    ASSERT_TRUE(program);
    EXPECT_NO_THROW(program->load());
    EXPECT_FALSE(program->hasCompileError());
}

// OGRE reads back from every "#include" it meets, commented or not, to
// the last line break, "//", "/*" and "*/" before it: thousands of them
// with no "//" before (in block comments) cost it the square of the source,
// 100,000 lines some ten minutes of a launch. Such a source is not made,
// said by what OGRE would read back; one honest source is made.
TEST(GlslSourceCheck, IncludesOgreWouldReadBackWithoutEndKeepTheProgramFromBeingMade) {
    qvtest::ensureDecorsEnvironment();
    qv::loader::installScriptCompilerReport();
    std::string commented = "#version 120\n";
    for (int line = 0; line < 3000; ++line) commented += "/* a */ /* #include \"commented.frag\" */\n";
    commented += kMain;
    writeIncludeFiles({{"commented.frag", commented}});
    const qv::loader::GlslIncludeReckoning reckoning =
        qv::loader::reckonGlslIncludes("commented.frag", commented, readAsOgre);
    EXPECT_EQ(reckoning.outcome, qv::loader::GlslIncludeReckoning::Outcome::TooLarge);
    EXPECT_EQ(reckoning.lookedBack, ogreLookBack("commented.frag", commented, readAsOgre));
    testing::internal::CaptureStderr();
    compileScript("commented.program",
                  "fragment_program Commented glsl\n{\n source commented.frag\n" + std::string(kNoDefaults) + "}\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in commented.frag: its #include words would have OGRE read back " +
                  std::to_string(reckoning.lookedBack) +
                  " bytes to the comments around them, from 1 files of " + std::to_string(commented.size()) +
                  " bytes: more than 16 times as many, where the bound is at least 32 MiB; fragment_program "
                  "'Commented' of commented.program is not made\n");
    EXPECT_FALSE(Ogre::GpuProgramManager::getSingleton().getByName("Commented"));
}

TEST(GlslSourceCheck, IncludesOgreCannotOpenAreSaid) {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installSearchOrder();  // the game's loading listener
    qv::loader::installScriptCompilerReport();
    writeIncludeFiles({
        {"absent.frag", std::string("#version 120\n#include \"absent.glsl\"\n") + kMain},
        {"climbing.frag", std::string("#include \"../climbing.glsl\"\n") + kMain},
        {"placed.frag", std::string("#include \"/climbing.glsl\"\n") + kMain},
        {"nameless.frag", std::string("#version 120\n\n#include common\n") + kMain},
        {"deeper.frag", std::string("#include \"opener.glsl\"\n") + kMain},
        {"opener.glsl", "float a;\n#include \"found.glsl\"\n#include \"gone.glsl\"\n"},
        {"found.glsl", "float b;\n"},
        {"finding.frag", std::string("#include \"found.glsl\"\n") + kMain},
    });
    testing::internal::CaptureStderr();
    // With default parameters OGRE reads them as it builds the program.
    const std::string defaults = " default_params\n {\n  param_named tint float4 1 1 1 1\n }\n";
    compileScript("unopened.program", "fragment_program Absent glsl\n{\n source absent.frag\n" + defaults + "}\n"
                                      "fragment_program Climbing glsl\n{\n source climbing.frag\n}\n"
                                      "fragment_program Placed glsl\n{\n source placed.frag\n}\n"
                                      "fragment_program Nameless glsl\n{\n source nameless.frag\n}\n"
                                      "fragment_program Deeper glsl\n{\n source deeper.frag\n" + defaults + "}\n"
                                      "fragment_program Finding glsl\n{\n source finding.frag\n}\n");
    const std::string findBy = ": files are found by their path below a location of the game's index, ";
    const std::string writeThat =
        "; write that path (the bare name when the file's folder is a location); OGRE compiles nothing of "
        "fragment_program '";
    const std::string passedOver = "' of unopened.program, and the techniques using it are passed over\n";
    // OGRE's own word on the default parameters it cannot set on a program compiling nothing.
    const auto unsetDefaults = [](int line) {
        return "Data error in unopened.program: line " + std::to_string(line) +
               ": invalid parameters: Named constants have not been initialised, perhaps a compile error\n";
    };
    Ogre::GpuProgramManager& programs = Ogre::GpuProgramManager::getSingleton();
    for (const char* refused : {"Absent", "Climbing", "Placed", "Nameless", "Deeper"}) {
        // Prepared as a pass referring to it prepares it: unusable.
        ASSERT_TRUE(programs.getByName(refused)) << refused;
        EXPECT_NO_THROW(programs.getByName(refused)->createParameters()) << refused;
        EXPECT_TRUE(programs.getByName(refused)->hasCompileError()) << refused;
        EXPECT_FALSE(programs.getByName(refused)->isSupported()) << refused;
    }
    // Those with default parameters as the script is parsed, the others as
    // OGRE first reads them.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in absent.frag: line 2: the #include of absent.glsl is not in the game's data; "
              "OGRE compiles nothing of fragment_program 'Absent" + passedOver + unsetDefaults(6) +
              "Data error in opener.glsl: line 3: the #include of gone.glsl is not in the game's data; "
              "OGRE compiles nothing of fragment_program 'Deeper" + passedOver + unsetDefaults(26) +
              "Data error in climbing.frag: line 1: the #include of ../climbing.glsl climbs above its location with "
              "\"..\"" + findBy + "not from the folder of the file that names them" + writeThat + "Climbing" +
                  passedOver +
              "Data error in placed.frag: line 1: the #include of /climbing.glsl is a place on the disk" + findBy +
                  "not by their place on the disk" + writeThat + "Placed" + passedOver +
              "Data error in nameless.frag: line 3: the #include names no file between quotes or angle brackets, "
              "which OGRE refuses; OGRE compiles nothing of fragment_program 'Nameless" + passedOver);
    ASSERT_TRUE(programs.getByName("Finding"));
    EXPECT_NO_THROW(programs.getByName("Finding")->load());
    EXPECT_FALSE(programs.getByName("Finding")->hasCompileError());
}

// A program OGRE cannot prepare (a source or an include it cannot find)
// keeps the technique that refers to it from being drawn, as OGRE alone
// keeps it: the material draws with its fallback, the error said, as the
// script is parsed where OGRE reads the program as it builds it (with its
// default parameters), else where the pass refers to it.
TEST(GlslSourceCheck, ATechniqueWhoseProgramOgreCannotPrepareGivesWayToItsFallback) {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installSearchOrder();  // the game's loading listener
    qv::loader::installScriptCompilerReport();
    writeIncludeFiles({{"fallen.frag", std::string("#version 120\n#include \"fallen.glsl\"\n") + kMain}});
    const std::string defaults = " default_params\n {\n  param_named tint float4 1 1 1 1\n }\n";
    const std::string passedOver = ", and the techniques using it are passed over\n";
    // OGRE's own word on the default parameters it cannot set on a program compiling nothing.
    const auto unsetDefaults = [](const std::string& program) {
        return "Data error in " + program +
               ".material: line 6: invalid parameters: Named constants have not been initialised, perhaps a compile "
               "error\n";
    };
    struct Row {
        const char* program;
        const char* source;
        bool withDefaults;
        std::string said;
    };
    const Row rows[] = {
        {"Fallen", "fallen.frag", true,
         "Data error in fallen.frag: line 2: the #include of fallen.glsl is not in the game's data; OGRE compiles "
         "nothing of fragment_program 'Fallen' of Fallen.material" + passedOver + unsetDefaults("Fallen")},
        {"FallenSource", "gone.frag", true,
         "Data error in FallenSource.material: line 3: the source gone.frag is not in the game's data; OGRE compiles "
         "nothing of fragment_program 'FallenSource' of FallenSource.material" + passedOver +
             unsetDefaults("FallenSource")},
        {"FallenAtPass", "fallen.frag", false,
         "Data error in fallen.frag: line 2: the #include of fallen.glsl is not in the game's data; "
         "fragment_program 'FallenAtPass' of FallenAtPass.material compiles nothing\n"},
        {"FallenSourceAtPass", "gone.frag", false,
         "Data error in FallenSourceAtPass.material: line 3: the source gone.frag is not in the game's data; "
         "fragment_program 'FallenSourceAtPass' of FallenSourceAtPass.material compiles nothing\n"},
    };
    for (const Row& row : rows) {
        const std::string name = row.program;
        testing::internal::CaptureStderr();
        compileScript(name + ".material", "fragment_program " + name + " glsl\n{\n source " + row.source + "\n" +
                                              (row.withDefaults ? defaults : "") + "}\n"
                                              "material " + name + "\n{\n technique Shaded\n {\n  pass\n  {\n"
                                              "   fragment_program_ref " + name + "\n   {\n   }\n  }\n }\n"
                                              " technique Fallback\n {\n  pass\n  {\n   diffuse 1 0 0\n  }\n }\n}\n");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, row.said) << name;
        const Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name, "General");
        ASSERT_TRUE(material) << name;
        testing::internal::CaptureStderr();
        material->load();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;  // said once
        ASSERT_TRUE(material->getBestTechnique()) << name;
        EXPECT_EQ(material->getBestTechnique()->getName(), "Fallback") << name << ": " << said;
    }
}

// An assembler program and a material drawing it in its technique "Shaded",
// else in "Fallback".
struct AsmMaterialRow {
    const char* program;
    const char* kind;
    const char* source;
    const char* syntax;
    const char* reference;
};

Ogre::MaterialPtr compileAsmMaterial(const AsmMaterialRow& row) {
    const std::string name = row.program;
    compileScript(name + ".material", std::string(row.kind) + " " + name + " asm\n{\n source " + row.source +
                                          "\n syntax " + row.syntax + "\n}\n"
                                          "material " + name + "\n{\n technique Shaded\n {\n  pass\n  {\n   " +
                                          row.reference + " " + name + "\n   {\n   }\n  }\n }\n"
                                          " technique Fallback\n {\n  pass\n  {\n   diffuse 1 0 0\n  }\n }\n}\n");
    return Ogre::MaterialManager::getSingleton().getByName(name, "General");
}

// An assembler program whose source no location holds, which OGRE reads
// only as the material using it loads (at the first frame drawing it):
// said once, and the material draws with its fallback, where OGRE threw
// its FileNotFoundException out of the load (and the frame).
TEST(GlslSourceCheck, AnAssemblerProgramWithoutItsSourceGivesWayToItsFallbackAtTheLoad) {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installSearchOrder();  // the game's loading listener
    qv::loader::installScriptCompilerReport();
    const AsmMaterialRow rows[] = {
        {"GoneVp", "vertex_program", "gone.vp", "arbvp1", "vertex_program_ref"},
        {"GoneFp", "fragment_program", "gone.fp", "arbfp1", "fragment_program_ref"},
    };
    for (const AsmMaterialRow& row : rows) {
        const std::string name = row.program;
        testing::internal::CaptureStderr();
        const Ogre::MaterialPtr material = compileAsmMaterial(row);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;  // a later location may hold it
        ASSERT_TRUE(material) << name;
        testing::internal::CaptureStderr();
        for (int time = 0; time < 2; ++time) EXPECT_NO_THROW(material->touch()) << name;  // as a frame loads it
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Data error in " + name + ".material: line 3: the source " + row.source +
                      " is not in the game's data; " + row.kind + " '" + name + "' of " + name +
                      ".material compiles nothing\n")
            << name;
        ASSERT_TRUE(material->isLoaded()) << name;
        ASSERT_TRUE(material->getBestTechnique()) << name;
        EXPECT_EQ(material->getBestTechnique()->getName(), "Fallback") << name;
    }
}

// An assembler program whose source the driver refuses: OGRE reads and
// compiles it only as the material using it loads, after it chose the
// material's techniques, so the technique drew with a program that did not
// compile, where a glsl program's technique gives way to its fallback. An
// honest program keeps its technique.
TEST(GlslSourceCheck, AnAssemblerProgramThatDoesNotCompileGivesWayToItsFallbackAtTheLoad) {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installSearchOrder();  // the game's loading listener
    qv::loader::installScriptCompilerReport();
    struct Row {
        AsmMaterialRow program;
        const char* text;
        const char* drawn;
    };
    const Row rows[] = {
        {{"BrokenVp", "vertex_program", "broken.vp", "arbvp1", "vertex_program_ref"},
         "!!ARBvp1.0 this is not a program END\n", "Fallback"},
        {{"BrokenFp", "fragment_program", "broken.fp", "arbfp1", "fragment_program_ref"},
         "!!ARBfp1.0\nMOV result.colour, nothing;\nEND\n", "Fallback"},
        {{"HonestFp", "fragment_program", "honestOwn.fp", "arbfp1", "fragment_program_ref"},
         "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n", "Shaded"},
    };
    for (const Row& row : rows) {
        const std::string name = row.program.program;
        qvtest::writeAsset(row.program.source, row.text);
        const Ogre::MaterialPtr material = compileAsmMaterial(row.program);
        ASSERT_TRUE(material) << name;
        for (int time = 0; time < 2; ++time) EXPECT_NO_THROW(material->touch()) << name;  // as a frame loads it
        ASSERT_TRUE(material->isLoaded()) << name;
        ASSERT_TRUE(material->getBestTechnique()) << name;
        EXPECT_EQ(material->getBestTechnique()->getName(), row.drawn) << name;
    }
}

// A program whose own source OGRE cannot find was made all the same and
// compiled nothing: its material drew white, unsaid (with default
// parameters, OGRE's "Named constants have not been initialised" alone).
// Where OGRE reads the source as it builds the program (a glsl program with
// default parameters), it is said at the source's line, the program made
// as OGRE makes it, compiling nothing; a source named outside the game's data is left out by the names' rule, at
// its line. Else OGRE reads it later (at a pass referring to it, at its
// load), from the locations known then: a source or include that a
// location added after the parse holds (as an index the program's index
// includes, or a package linked later) loads unsaid, and one no location
// holds then is said once, where OGRE fails to read it.
// A source or an include that opens but cannot be read (a damaged entry of
// a zip location) is said as itself, naming its zip and the damage, where
// it was said to be "not in the game's data": OGRE compiles nothing of the
// program, which gives way as for a file not there. Sources read as the
// program is built (default parameters) and as OGRE first opens them.
TEST(GlslSourceCheck, ASourceOrIncludeDamagedInItsZipIsSaidAsItself) {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installSearchOrder();  // the game's loading listener
    qv::loader::installScriptCompilerReport();
    qv::resource::installArchiveFactories();  // the game's zip reader
    const std::string padding = "// a line the damage falls in, far from the directives\n";
    qv::tools::ZipWriter writer;
    const std::vector<std::pair<std::string, bool>> files = {
        {"zipped_damaged.frag", false}, {"zipped_damaged.glsl", false},
        {"zipped_including.frag", true}, {"zipped_sound.frag", true}};
    for (const auto& [name, deflated] : files) {
        const std::string include = name == "zipped_including.frag" ? "#include \"zipped_damaged.glsl\"\n" : "";
        const std::string text = name == "zipped_damaged.glsl" ? padding + padding + "float shade;\n"
                                                               : "#version 120\n" + include + padding + padding + kMain;
        writer.add(name, text, deflated);
    }
    std::string bytes = writer.bytes();
    qvtest::flipBitOfEntry(bytes, "zipped_damaged.frag", 40);
    qvtest::flipBitOfEntry(bytes, "zipped_damaged.glsl", 20);
    const std::string zip = qvtest::assetDirectory() + "/damaged-glsl.zip", group = "DamagedGlsl";
    qv::tools::writeFile(zip, qv::tools::scrambleBytes(bytes));
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup(group);
    groups.addResourceLocation(zip, "Zip", group);
    groups.initialiseResourceGroup(group);
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    const std::string script = "fragment_program DamagedSource glsl\n{\n source zipped_damaged.frag\n" +
                               std::string(kNoDefaults) + "}\n"
                               "fragment_program DamagedInclude glsl\n{\n source zipped_including.frag\n" +
                               kNoDefaults + "}\n"
                               "fragment_program DamagedAtLoad glsl\n{\n source zipped_damaged.frag\n}\n"
                               "fragment_program Sound glsl\n{\n source zipped_sound.frag\n}\n"
                               "material DamagedAtLoad\n{\n technique Shaded\n {\n  pass\n  {\n"
                               "   fragment_program_ref DamagedAtLoad\n   {\n   }\n  }\n }\n"
                               " technique Fallback\n {\n  pass\n  {\n   diffuse 1 0 0\n  }\n }\n}\n";
    Ogre::DataStreamPtr stream(
        new Ogre::MemoryDataStream("damaged.program", const_cast<char*>(script.data()), script.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, group);
    Ogre::GpuProgramManager& programs = Ogre::GpuProgramManager::getSingleton();
    // Judged as the material's technique first asks OGRE for it: the
    // material draws with its fallback.
    const Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("DamagedAtLoad", group);
    ASSERT_TRUE(material);
    material->load();
    ASSERT_TRUE(material->getBestTechnique());
    EXPECT_EQ(material->getBestTechnique()->getName(), "Fallback");
    ASSERT_TRUE(programs.getByName("Sound", group));
    EXPECT_NO_THROW(programs.getByName("Sound", group)->load());
    const std::string damaged = ": " + zip + ": entry 'zipped_damaged.", passedOver =
        "' of damaged.program, and the techniques using it are passed over\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in zipped_damaged.frag" + damaged + "frag' is damaged: CRC mismatch; OGRE compiles nothing "
              "of fragment_program 'DamagedSource" + passedOver +
              "Data error in zipped_damaged.glsl" + damaged + "glsl' is damaged: CRC mismatch; OGRE compiles nothing "
              "of fragment_program 'DamagedInclude" + passedOver +
              "Data error in zipped_damaged.frag" + damaged + "frag' is damaged: CRC mismatch; OGRE compiles nothing "
              "of fragment_program 'DamagedAtLoad" + passedOver);
    for (const char* name : {"DamagedSource", "DamagedInclude"}) {
        ASSERT_TRUE(programs.getByName(name, group)) << name;
        EXPECT_FALSE(programs.getByName(name, group)->isSupported()) << name;
    }
    EXPECT_FALSE(programs.getByName("Sound", group)->hasCompileError());
    groups.destroyResourceGroup(group);
    qvtest::useOgresOwnArchives();
}

TEST(GlslSourceCheck, ProgramsWhoseSourceOgreCannotFindAreSaid) {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installSearchOrder();  // the game's loading listener
    qv::loader::installScriptCompilerReport();
    writeIncludeFiles({
        {"honest.frag", std::string("#version 120\n") + kMain},
        {"honest.fp", "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n"},
        {"includingLater.frag", std::string("#version 120\n#include \"later.glsl\"\n") + kMain},
        {"includingNone.frag", std::string("#version 120\n\n#include \"nowhere.glsl\"\n") + kMain},
    });
    const std::string findBy = ": files are found by their path below a location of the game's index, ";
    const std::string writeThat = "; write that path (the bare name when the file's folder is a location); ";
    struct Row {
        const char* program;
        const char* text;  // of the script, the source at its line 3
        std::string said;
        bool made;
        std::string saidAtLoad;  // when OGRE reads its files after the later location is added
        bool draws;
    };
    const Row rows[] = {
        {"MissingGlsl", "fragment_program MissingGlsl glsl\n{\n source missing.frag\n default_params\n {\n"
                        "  param_named colour float4 1 1 1 1\n }\n}\n",
         "Data error in MissingGlsl.program: line 3: the source missing.frag is not in the game's data; OGRE "
         "compiles nothing of fragment_program 'MissingGlsl' of MissingGlsl.program, and the techniques using it "
         "are passed over\nData error in MissingGlsl.program: line 6: invalid parameters: Named constants have not "
         "been initialised, perhaps a compile error\n",
         true, "", false},
        {"MissingAsm", "fragment_program MissingAsm asm\n{\n source missing.fp\n syntax arbfp1\n}\n", "", true,
         "Data error in MissingAsm.program: line 3: the source missing.fp is not in the game's data; "
         "fragment_program 'MissingAsm' of MissingAsm.program compiles nothing\n",
         false},
        {"AbsentGlsl", "fragment_program AbsentGlsl glsl\n{\n source unwritten.frag\n}\n", "", true,
         "Data error in AbsentGlsl.program: line 3: the source unwritten.frag is not in the game's data; "
         "fragment_program 'AbsentGlsl' of AbsentGlsl.program compiles nothing\n",
         false},
        {"IncludingNone", "fragment_program IncludingNone glsl\n{\n source includingNone.frag\n}\n", "", true,
         "Data error in includingNone.frag: line 3: the #include of nowhere.glsl is not in the game's data; "
         "fragment_program 'IncludingNone' of IncludingNone.program compiles nothing\n",
         false},
        {"OutsideGlsl", "fragment_program OutsideGlsl glsl\n{\n source ../honest.frag\n}\n",
         "Data error in OutsideGlsl.program: fragment_program 'OutsideGlsl', line 3: source '../honest.frag' "
         "climbs above its location with \"..\"" + findBy + "not from the folder of the file that names them" +
             writeThat + "it is not made\n",
         false, "", false},
        {"PlacedAsm", "fragment_program PlacedAsm asm\n{\n source /honest.fp\n syntax arbfp1\n}\n",
         "Data error in PlacedAsm.program: fragment_program 'PlacedAsm', line 3: source '/honest.fp' is a place "
         "on the disk" + findBy + "not by their place on the disk" + writeThat + "it is not made\n",
         false, "", false},
        {"HonestGlsl", "fragment_program HonestGlsl glsl\n{\n source honest.frag\n}\n", "", true, "", true},
        {"HonestAsm", "fragment_program HonestAsm asm\n{\n source honest.fp\n syntax arbfp1\n}\n", "", true, "", true},
        // Found in a location added after the parse.
        {"LaterGlsl", "fragment_program LaterGlsl glsl\n{\n source later.frag\n}\n", "", true, "", true},
        {"LaterAsm", "fragment_program LaterAsm asm\n{\n source later.fp\n syntax arbfp1\n}\n", "", true, "", true},
        {"IncludingLater", "fragment_program IncludingLater glsl\n{\n source includingLater.frag\n}\n", "", true, "",
         true},
        // No compiler of this language here: OGRE never reads its source.
        {"OtherLanguage", "fragment_program OtherLanguage hlsl\n{\n source missing.hlsl\n}\n", "", true, "", false},
    };
    Ogre::GpuProgramManager& programs = Ogre::GpuProgramManager::getSingleton();
    for (const Row& row : rows) {
        testing::internal::CaptureStderr();
        compileScript(std::string(row.program) + ".program", row.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.said) << row.program;
        EXPECT_EQ(bool(programs.getByName(row.program)), row.made) << row.program;
    }
    // The location of an index read after the one of the scripts.
    const std::string later = qvtest::assetDirectory() + "/later";
    std::filesystem::create_directories(later);
    std::ofstream(later + "/later.frag") << "#version 120\n" << kMain;
    std::ofstream(later + "/later.fp") << "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
    std::ofstream(later + "/later.glsl") << "float later;\n";
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists("GlslLater")) {
        groups.createResourceGroup("GlslLater", false);
        groups.addResourceLocation(later, "FileSystem", "GlslLater");
        groups.initialiseResourceGroup("GlslLater");
    }
    for (const Row& row : rows) {
        if (!row.made) continue;
        const Ogre::GpuProgramPtr program = programs.getByName(row.program);
        ASSERT_TRUE(program) << row.program;
        testing::internal::CaptureStderr();
        for (int time = 0; time < 2; ++time) {  // said once
            try {
                program->load();
            } catch (const Ogre::Exception&) {
                // OGRE's own throw on a file it cannot find
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.saidAtLoad) << row.program;
        EXPECT_EQ(program->isLoaded() && !program->hasCompileError(), row.draws) << row.program;
    }
    // A pass has OGRE read the program where it refers to it: said there, once.
    testing::internal::CaptureStderr();
    compileScript("Referred.program", "fragment_program Referred glsl\n{\n source referred.frag\n}\n");
    compileScript("Referred.material", "material Referred\n{\n technique\n {\n  pass\n  {\n"
                                       "   fragment_program_ref Referred\n   {\n   }\n  }\n }\n}\n");
    const Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("Referred");
    ASSERT_TRUE(material);
    EXPECT_NO_THROW(material->load());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in Referred.program: line 3: the source referred.frag is not in the game's data; "
              "fragment_program 'Referred' of Referred.program compiles nothing\n");
}

}  // namespace

namespace {

// A folder whose files' openings are counted by name.
class CountedFolder : public Ogre::Archive {
public:
    CountedFolder(Ogre::Archive* folder, const std::string& type, std::map<std::string, int>& opened)
        : Ogre::Archive(folder->getName(), type), mFolder(folder), mOpened(opened) {}
    bool isCaseSensitive() const override { return mFolder->isCaseSensitive(); }
    void load() override { mFolder->load(); }
    void unload() override { mFolder->unload(); }
    Ogre::DataStreamPtr open(const Ogre::String& name, bool readOnly) const override {
        ++mOpened[name];
        return mFolder->open(name, readOnly);
    }
    Ogre::StringVectorPtr list(bool recursive, bool dirs) const override { return mFolder->list(recursive, dirs); }
    Ogre::FileInfoListPtr listFileInfo(bool recursive, bool dirs) const override {
        return mFolder->listFileInfo(recursive, dirs);
    }
    Ogre::StringVectorPtr find(const Ogre::String& pattern, bool recursive, bool dirs) const override {
        return mFolder->find(pattern, recursive, dirs);
    }
    bool exists(const Ogre::String& name) const override { return mFolder->exists(name); }
    time_t getModifiedTime(const Ogre::String& name) const override { return mFolder->getModifiedTime(name); }
    Ogre::FileInfoListPtr findFileInfo(const Ogre::String& pattern, bool recursive, bool dirs) const override {
        return mFolder->findFileInfo(pattern, recursive, dirs);
    }

private:
    std::unique_ptr<Ogre::Archive> mFolder;
    std::map<std::string, int>& mOpened;
};

class CountedFolders : public Ogre::ArchiveFactory {
public:
    const Ogre::String& getType() const override { return mType; }
    Ogre::Archive* createInstance(const Ogre::String& path, bool) override {
        return new CountedFolder(mFolders.createInstance(path, true), mType, opened);
    }
    void destroyInstance(Ogre::Archive* archive) override { delete archive; }

    std::map<std::string, int> opened;

private:
    const std::string mType = "CountedFolder";
    Ogre::FileSystemArchiveFactory mFolders;
};

// OGRE keeps the factory while the process lives.
CountedFolders& countedFolders() {
    static CountedFolders* folders = [] {
        auto* made = new CountedFolders();
        Ogre::ArchiveManager::getSingleton().addArchiveFactory(made);
        return made;
    }();
    return *folders;
}

// What the listener the engine chose (the recorder of opened files) hears:
// each opening by OGRE, by name, with the name of the stream.
class HeardOpenings : public Ogre::ResourceLoadingListener {
public:
    void resourceStreamOpened(const Ogre::String& name, const Ogre::String&, Ogre::Resource*,
                              Ogre::DataStreamPtr& stream) override {
        heard[name].push_back(stream->getName());
    }
    std::map<std::string, std::vector<std::string>> heard;
};

// The check reads a program's glsl files before OGRE builds it; OGRE, which
// reads them as it lays out the default parameters there and then, is handed
// the texts the check read: each file is opened once. A program without
// default parameters is read by OGRE where a pass refers to it, in another
// script: its files are read and judged as OGRE opens its source, once (they
// were opened twice, by the check at the parse and by OGRE); one no pass
// refers to is not read, as OGRE alone does not read it.
TEST(GlslSourceCheck, FilesOgreReadsAsTheProgramIsBuiltAreOpenedOnce) {
    qvtest::ensureDecorsEnvironment();
    // The game's search of its groups, its loading listener.
    qv::ogre::installSearchOrder();
    qv::loader::installScriptCompilerReport();
    CountedFolders* folders = &countedFolders();
    const std::string folder = qvtest::assetDirectory() + "/handover";
    std::filesystem::create_directories(folder);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"handover_common.glsl", "uniform vec4 scale;\n"},
        {"handover.vert", "#version 120\n#include \"handover_common.glsl\"\nuniform vec4 offset;\n"
                          "void main() { gl_Position = ftransform() * scale + offset; }\n"},
        {"handover.frag", "#version 120\nuniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n"},
        {"spare.frag", "#version 120\nuniform vec4 tint;\nvoid main() { gl_FragColor = tint * 0.5; }\n"},
        {"handover.program",
         "vertex_program HandoverVertex glsl\n{\n source handover.vert\n default_params\n {\n"
         "  param_named offset float4 1 2 3 4\n }\n}\n"
         "fragment_program HandoverFragment glsl\n{\n source handover.frag\n}\n"
         "fragment_program HandoverSpare glsl\n{\n source spare.frag\n}\n"},
        {"handover.material",
         "material Handover\n{\n technique\n {\n  pass\n  {\n   vertex_program_ref HandoverVertex\n   {\n   }\n"
         "   fragment_program_ref HandoverFragment\n   {\n    param_named tint float4 1 1 1 1\n   }\n  }\n }\n}\n"},
    };
    for (const auto& [name, text] : files) std::ofstream(folder + "/" + name, std::ios::binary) << text;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("GlslHandover", false);
    groups.addResourceLocation(folder, "CountedFolder", "GlslHandover");
    auto* installed = dynamic_cast<qv::ogre::SearchOrderListener*>(groups.getLoadingListener());
    ASSERT_TRUE(installed);
    Ogre::ResourceLoadingListener* chosen = installed->innerListener();
    HeardOpenings hearing;
    qv::ogre::installLoadingListener(&hearing);
    testing::internal::CaptureStderr();
    groups.initialiseResourceGroup("GlslHandover");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    qv::ogre::installLoadingListener(chosen);
    // Heard once each, as OGRE alone opens them, with the streams' names
    // (OGRE's folders name a stream by the file's name); the check's own
    // readings are not heard.
    std::map<std::string, std::vector<std::string>> once;
    for (const char* name : {"handover.program", "handover.material", "handover.vert", "handover_common.glsl",
                             "handover.frag"})
        once[name] = {name};
    EXPECT_EQ(hearing.heard, once);

    const std::map<std::string, int> opened(folders->opened.begin(), folders->opened.end());
    EXPECT_EQ(opened, (std::map<std::string, int>{{"handover.vert", 1},
                                                  {"handover_common.glsl", 1},
                                                  {"handover.frag", 1}}));
    // OGRE read and laid out the program from the texts handed over, as from its files.
    Ogre::GpuProgramManager& programs = Ogre::GpuProgramManager::getSingleton();
    const Ogre::GpuProgramPtr vertex = programs.getByName("HandoverVertex", "GlslHandover");
    ASSERT_TRUE(vertex);
    // Its source, once OGRE has inlined the file it includes.
    EXPECT_EQ(vertex->getSource(), "#version 120\n#line 1  2\nuniform vec4 scale;\n\n#line 2 0\nuniform vec4 offset;\n"
                                   "void main() { gl_Position = ftransform() * scale + offset; }\n");
    EXPECT_EQ(vertex->getSourceFile(), "handover.vert");
    const Ogre::GpuProgramParametersSharedPtr defaults = vertex->getDefaultParameters();
    ASSERT_TRUE(defaults->_findNamedConstantDefinition("scale"));
    EXPECT_EQ(defaults->getFloatPointer(defaults->getConstantDefinition("offset").physicalIndex)[3], 4);
    EXPECT_NO_THROW(vertex->load());
    EXPECT_TRUE(vertex->isLoaded());
}

// A program without default parameters is judged as OGRE first opens its
// source (a pass referring to it, here): its files are read then, once, and
// handed to OGRE's inlining. One the parse would have refused is said then
// and compiles nothing, and the technique using it gives way to its
// fallback; before, each was read at the parse too (opened twice) and the
// refused one was not made.
TEST(GlslSourceCheck, FilesOfAProgramWithoutDefaultsAreJudgedAsOgreFirstOpensThem) {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installSearchOrder();
    qv::loader::installScriptCompilerReport();
    CountedFolders& folders = countedFolders();
    const std::string folder = qvtest::assetDirectory() + "/judged";
    std::filesystem::create_directories(folder);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"judged_common.glsl", "uniform vec4 tint;\n"},
        {"judged.frag", "#version 120\n#include \"judged_common.glsl\"\nvoid main() { gl_FragColor = tint; }\n"},
        {"loop_a.glsl", "#include \"loop_b.glsl\"\n"},
        {"loop_b.glsl", "#include \"loop_a.glsl\"\n"},
        {"loop.frag", std::string("#version 120\n#include \"loop_a.glsl\"\n") + kMain},
        {"judged.program", "fragment_program Judged glsl\n{\n source judged.frag\n}\n"
                           "fragment_program Loop glsl\n{\n source loop.frag\n}\n"},
        {"judged.material",
         "material Judged\n{\n technique\n {\n  pass\n  {\n   fragment_program_ref Judged\n   {\n"
         "    param_named tint float4 1 1 1 1\n   }\n  }\n }\n}\n"
         "material Loop\n{\n technique Shaded\n {\n  pass\n  {\n   fragment_program_ref Loop\n   {\n   }\n  }\n }\n"
         " technique Fallback\n {\n  pass\n  {\n   diffuse 1 0 0\n  }\n }\n}\n"},
    };
    for (const auto& [name, text] : files) std::ofstream(folder + "/" + name, std::ios::binary) << text;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("GlslJudged", false);
    groups.addResourceLocation(folder, "CountedFolder", "GlslJudged");
    testing::internal::CaptureStderr();
    groups.initialiseResourceGroup("GlslJudged");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in loop_b.glsl: line 1: the #include of loop_a.glsl comes back to a file being included "
              "(loop.frag includes loop_a.glsl at line 2, loop_a.glsl includes loop_b.glsl at line 1, loop_b.glsl "
              "includes loop_a.glsl at line 1), which OGRE would inline without end; OGRE compiles nothing of "
              "fragment_program 'Loop' of judged.program, and the techniques using it are passed over\n");
    std::map<std::string, int> opened;
    for (const auto& [name, text] : files)
        if (name.find(".glsl") != std::string::npos || name.find(".frag") != std::string::npos)
            opened[name] = folders.opened[name];
    EXPECT_EQ(opened, (std::map<std::string, int>{{"judged.frag", 1},
                                                  {"judged_common.glsl", 1},
                                                  {"loop.frag", 1},
                                                  {"loop_a.glsl", 1},
                                                  {"loop_b.glsl", 1}}));
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    const Ogre::MaterialPtr loop = materials.getByName("Loop", "GlslJudged");
    ASSERT_TRUE(loop);
    testing::internal::CaptureStderr();
    loop->load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // said once
    ASSERT_TRUE(loop->getBestTechnique());
    EXPECT_EQ(loop->getBestTechnique()->getName(), "Fallback");
    // The honest one, inlined from the texts handed over, compiles as from its files.
    const Ogre::GpuProgramPtr judged = Ogre::GpuProgramManager::getSingleton().getByName("Judged", "GlslJudged");
    ASSERT_TRUE(judged);
    EXPECT_EQ(judged->getSource(), "#version 120\n#line 1  2\nuniform vec4 tint;\n\n#line 2 0\n"
                                   "void main() { gl_FragColor = tint; }\n");
    EXPECT_NO_THROW(judged->load());
    EXPECT_FALSE(judged->hasCompileError());
    EXPECT_EQ(folders.opened["judged.frag"], 1);
}


// A program with default parameters, defined in the group of an index the
// game's index includes, whose files lie in a location of the including
// index (a group searched after "General" and its own): the check reads
// them as the script is parsed, and OGRE, laying the program out there and
// then, is handed what it read, as it is where the files lie in the
// program's group or in "General". Each file is opened once, and an include
// no location holds is said once, at the parse, in its words; they were
// read a second time as OGRE opened the source, and the missing include
// said again in the words of a program read at its load.
TEST(GlslSourceCheck, FilesOfAProgramWithDefaultsFoundInAnotherIndexsGroupAreOpenedOnce) {
    qvtest::ensureDecorsEnvironment();
    qv::ogre::installSearchOrder();
    qv::loader::installScriptCompilerReport();
    CountedFolders& folders = countedFolders();
    const std::string including = qvtest::assetDirectory() + "/including-index";
    const std::string included = qvtest::assetDirectory() + "/included-index";
    std::filesystem::create_directories(including);
    std::filesystem::create_directories(included);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"elsewhere_common.glsl", "uniform vec4 scale;\n"},
        {"elsewhere.vert", "#version 120\n#include \"elsewhere_common.glsl\"\nuniform vec4 offset;\n"
                           "void main() { gl_Position = ftransform() * scale + offset; }\n"},
        {"elsewhere_holed.frag", std::string("#version 120\n#include \"elsewhere_gone.glsl\"\n") + kMain},
    };
    for (const auto& [name, text] : files) std::ofstream(including + "/" + name, std::ios::binary) << text;
    std::ofstream(included + "/elsewhere.program", std::ios::binary)
        << "vertex_program ElsewhereVertex glsl\n{\n source elsewhere.vert\n default_params\n {\n"
           "  param_named offset float4 1 2 3 4\n }\n}\n"
           "fragment_program ElsewhereHoled glsl\n{\n source elsewhere_holed.frag\n default_params\n {\n"
           "  param_named tint float4 1 1 1 1\n }\n}\n";
    // The groups of the two indexes' own locations, the including one's made first.
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    qv::ogre::ensureIndexGroup("index.xml");
    groups.addResourceLocation(including, "CountedFolder", "index.xml");
    const std::string group = "sub/index.xml";
    qv::ogre::ensureIndexGroup(group);
    groups.addResourceLocation(included, "FileSystem", group);
    testing::internal::CaptureStderr();
    groups.initialiseResourceGroup(group);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in elsewhere_holed.frag: line 2: the #include of elsewhere_gone.glsl is not in the game's "
              "data; OGRE compiles nothing of fragment_program 'ElsewhereHoled' of elsewhere.program, and the "
              "techniques using it are passed over\n"
              "Data error in elsewhere.program: line 14: invalid parameters: Named constants have not been "
              "initialised, perhaps a compile error\n");
    std::map<std::string, int> opened;
    for (const auto& [name, text] : files) opened[name] = folders.opened[name];
    EXPECT_EQ(opened, (std::map<std::string, int>{{"elsewhere_common.glsl", 1},
                                                  {"elsewhere.vert", 1},
                                                  {"elsewhere_holed.frag", 1}}));
    // Laid out from the texts handed over, its default parameters set.
    const Ogre::GpuProgramPtr vertex = Ogre::GpuProgramManager::getSingleton().getByName("ElsewhereVertex", group);
    ASSERT_TRUE(vertex);
    const Ogre::GpuProgramParametersSharedPtr defaults = vertex->getDefaultParameters();
    ASSERT_TRUE(defaults->_findNamedConstantDefinition("scale"));
    EXPECT_EQ(defaults->getFloatPointer(defaults->getConstantDefinition("offset").physicalIndex)[3], 4);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(vertex->load());
    EXPECT_TRUE(vertex->isLoaded());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(folders.opened["elsewhere.vert"], 1);
}


}  // namespace
