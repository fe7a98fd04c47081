// A directive opening a quotation or comment that nothing closes makes OGRE's
// GLSL preprocessor free memory it never allocated. The reckoning of such
// lines is held to the preprocessor itself on generated sources, each
// prepared in a child process; a program of such a source is not made.

#include "DecorsTestEnvironment.h"

#include "Quivrance/Loader/Checks/GlslSourceCheck.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace {

void compileScript(const std::string& fileName, const std::string& text) {
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(fileName, const_cast<char*>(text.data()), text.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
}

const char* const kMain = "\nvoid main() { gl_FragColor = vec4(1.0); }\n";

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
    compileScript("quotes.program", "fragment_program OpenQuote glsl\n{\n source openquote.frag\n}\n"
                                    "fragment_program ClosedQuote glsl\n{\n source closedquote.frag\n}\n");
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
