// Fuzz target: a script read by the engine's script reader (OGRE's lexer
// and parser rules) and checked as the game checks every script; then, when
// the check lets OGRE read it, compiled by OGRE's compiler as far as its
// tree, with the engine's listener: imports (the script is "fuzz.material"
// in its group, and may import itself), inheritance, variables. Nothing is
// translated, so that only the reading is fuzzed.
//
// The reader and OGRE must agree, or the target stops: OGRE's parser never
// throws on a script the check lets through, its lexer logs the error the
// reader predicts (none, a '}' closing nothing, a quoted text never ended,
// braces left open), and its parser makes the nodes outside any object,
// the objects among them, the imports and the variables the reader
// outlines. And the check's work (ScriptCheckWork.h) stays in step with
// the script it reads: past a multiple of its size, the target stops.
// The same bytes are also read as a glsl program's source by the check of
// its directives (GlslSourceCheck.h), which OGRE's own preprocessor is
// compared with in the decors tests, and as files that include one another
// (split at each form feed, the k-th named "k.glsl"): the reckoning of their
// includes (GlslIncludes.h) reads each once, and where it says OGRE inlines
// them within the bound, OGRE's own inlining makes that many bytes.
#include <Ogre.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/GlslIncludes.h"
#include "Quivrance/Loader/Checks/GlslSourceCheck.h"
#include "Quivrance/Loader/Checks/OgreScriptOutline.h"
#include "Quivrance/Loader/Checks/ScriptBraceCheck.h"
#include "Quivrance/Loader/Checks/ScriptCheckWork.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "Quivrance/Loader/Checks/ScriptTextCheck.h"

namespace {

namespace fs = std::filesystem;

const char* const kGroup = "FuzzScripts";
const char* const kScript = "fuzz.material";
// The check's steps per byte of the script it may take: it reads the script
// a few times over (as OGRE's parser hands it, and as an import of itself),
// each a handful of steps a byte.
constexpr std::size_t kWorkPerByte = 64;

std::string folder;

// OGRE's log lines of its lexer's errors.
class LexerErrors : public Ogre::LogListener {
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                       bool&) override {
        const std::size_t at = message.find("ScriptLexer - ");
        if (at != std::string::npos) errors.push_back(message.substr(at + 14));
    }
    std::vector<std::string> errors;
};

// What OGRE's parser made of the script, in the outline's terms: each node
// outside any object that a word starts (its line, its word, whether its
// '{' and '}' were both read), each import there (source, line) and each
// variable set anywhere (name, value, line); and for each such node the
// most nodes one '{' in it holds, which the outline may count above, never
// below, for an object OGRE builds (OGRE pairs an inheriting object's
// children with them).
struct ParsedScript {
    std::vector<std::tuple<int, std::string, bool>> topNodes;
    std::vector<std::size_t> widest;
    std::vector<std::tuple<std::string, int>> imports;
    std::vector<std::tuple<std::string, std::string, int>> variables;
};

ParsedScript parsedScriptOf(const Ogre::ConcreteNodeList& nodes) {
    ParsedScript parsed;
    for (const Ogre::ConcreteNodePtr& node : nodes) {
        const Ogre::ConcreteNodeList& children = node->children;
        if (node->type == Ogre::CNT_WORD) {
            const bool object = children.size() >= 2 && children.back()->type == Ogre::CNT_RBRACE &&
                                (*std::prev(children.end(), 2))->type == Ogre::CNT_LBRACE;
            parsed.topNodes.emplace_back(int(node->line), node->token, object);
            std::size_t widest = 0;
            std::vector<const Ogre::ConcreteNode*> inside = {node.get()};
            while (!inside.empty()) {
                const Ogre::ConcreteNode& at = *inside.back();
                inside.pop_back();
                if (at.type == Ogre::CNT_LBRACE) widest = std::max(widest, at.children.size());
                for (const Ogre::ConcreteNodePtr& child : at.children) inside.push_back(child.get());
            }
            parsed.widest.push_back(widest);
        } else if (node->type == Ogre::CNT_IMPORT) {
            parsed.imports.emplace_back(children.back()->token, int(node->line));
        }
    }
    std::vector<const Ogre::ConcreteNodeList*> lists = {&nodes};
    while (!lists.empty()) {
        const Ogre::ConcreteNodeList& list = *lists.back();
        lists.pop_back();
        for (const Ogre::ConcreteNodePtr& node : list) {
            if (node->type == Ogre::CNT_VARIABLE_ASSIGN)
                parsed.variables.emplace_back(node->children.front()->token, node->children.back()->token,
                                              int(node->line));
            lists.push_back(&node->children);
        }
    }
    std::sort(parsed.variables.begin(), parsed.variables.end());
    return parsed;
}

ParsedScript parsedScriptOf(const qv::loader::ScriptOutline& outline) {
    ParsedScript parsed;
    for (const qv::loader::ScriptTopNode& node : outline.topNodes) {
        parsed.topNodes.emplace_back(node.line, node.word, node.object);
        parsed.widest.push_back(node.widest);
    }
    for (const qv::loader::ScriptStatement& import : outline.imports) parsed.imports.emplace_back(import.name, import.line);
    for (const qv::loader::ScriptStatement& variable : outline.variables)
        parsed.variables.emplace_back(variable.name, variable.value, variable.line);
    std::sort(parsed.variables.begin(), parsed.variables.end());
    return parsed;
}

// The engine's listener, which records what OGRE's lexer and parser made of
// the script itself (before the engine takes anything out, and before any
// import or variable is read), and lets the compiler translate nothing.
class TreeRecorder : public qv::loader::ScriptCompilerReport {
public:
    void preConversion(Ogre::ScriptCompiler* compiler, Ogre::ConcreteNodeListPtr nodes) override {
        lexerErrorsOfScript = lexerErrors->errors;
        parsed = parsedScriptOf(*nodes);
        qv::loader::ScriptCompilerReport::preConversion(compiler, nodes);
    }
    bool postConversion(Ogre::ScriptCompiler*, const Ogre::AbstractNodeListPtr& nodes) override {
        // Nothing to translate; the compiler still ends as usual, forgetting
        // what it imported (it does not when told to stop here).
        nodes->clear();
        return true;
    }

    LexerErrors* lexerErrors = nullptr;
    std::vector<std::string> lexerErrorsOfScript;
    ParsedScript parsed;
};

LexerErrors* lexerErrors = nullptr;
TreeRecorder* recorder = nullptr;
Ogre::MaterialPtr includingResource;  // the group OGRE's inlining opens files in

void setUp() {
    // The data errors the checks say are not the fuzzer's to read; libFuzzer
    // and the sanitizers write to the error stream by other means.
    std::cerr.rdbuf(nullptr);
    folder = (fs::temp_directory_path() / ("qv-scripts-fuzz-" + std::to_string(::getpid()))).string();
    fs::create_directories(folder);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
    std::ofstream(folder + "/" + kScript) << "";
    auto* logs = new Ogre::LogManager();
    logs->createLog("scriptsFuzz", true, false, true);
    lexerErrors = new LexerErrors();
    logs->getDefaultLog()->addListener(lexerErrors);
    new Ogre::Root("", "", "");
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup(kGroup);
    groups.addResourceLocation(folder, "FileSystem", kGroup);
    recorder = new TreeRecorder();
    recorder->lexerErrors = lexerErrors;
    Ogre::ScriptCompilerManager::getSingleton().setListener(recorder);
    includingResource = Ogre::MaterialManager::getSingleton().create("fuzz/including", kGroup);
}

[[noreturn]] void disagree(const std::string& what) {
    std::fprintf(stderr, "The script reader and OGRE disagree: %s\n", what.c_str());
    std::abort();
}

// The start of OGRE's lexer error the reader predicts; "" for none.
std::string predictedLexerError(const qv::loader::ScriptTokens& read) {
    switch (read.stop) {
    case qv::loader::ScriptReadStop::UnmatchedCloseBrace:
        return "no matching open bracket '{' found for close bracket '}' at fuzz.material:" +
               std::to_string(read.stopLine);
    case qv::loader::ScriptReadStop::UnclosedQuote: return "no matching \" found for \" at ";
    case qv::loader::ScriptReadStop::None: break;
    }
    if (read.openBraces == 1)
        return "no matching closing bracket '}' for open bracket '{' at fuzz.material:" +
               std::to_string(read.firstOpenBraceLine);
    if (read.openBraces > 1) return "too many open brackets (" + std::to_string(read.openBraces) + ")";
    return "";
}

// The input as glsl files that include one another, reckoned and, within
// the bound, inlined by OGRE itself.
void compareIncludes(const std::string& text) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '\f')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    std::size_t reads = 0;
    const qv::loader::GlslFileReader read = [&](const std::string& name) -> std::optional<std::string> {
        ++reads;
        for (std::size_t k = 0; k < pieces.size(); ++k)
            if (name == std::to_string(k) + ".glsl") return pieces[k];
        return std::nullopt;
    };
    const qv::loader::GlslIncludeReckoning reckoning = qv::loader::reckonGlslIncludes("0.glsl", pieces[0], read);
    if (reckoning.sourceBytes > text.size() || reckoning.files.size() > pieces.size() ||
        reads > reckoning.files.size() + pieces.size()) {
        std::fprintf(stderr, "The reckoning of includes read %zu files and %llu bytes of %zu pieces\n", reads,
                     (unsigned long long)reckoning.sourceBytes, pieces.size());
        std::abort();
    }
    if (reckoning.outcome != qv::loader::GlslIncludeReckoning::Outcome::Inlined) return;
    for (std::size_t k = 0; k < pieces.size(); ++k)
        std::ofstream(folder + "/" + std::to_string(k) + ".glsl", std::ios::binary | std::ios::trunc) << pieces[k];
    // OGRE finds only the files its group's index holds.
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.removeResourceLocation(folder, kGroup);
    groups.addResourceLocation(folder, "FileSystem", kGroup);
    std::string inlined;
    try {
        inlined = Ogre::HighLevelGpuProgram::_resolveIncludes(pieces[0], includingResource.get(), "0.glsl");
    } catch (const Ogre::Exception& e) {
        disagree("OGRE threw inlining includes the reckoning says it inlines: " + e.getDescription());
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) fs::remove(folder + "/" + std::to_string(k) + ".glsl");
    if (inlined.size() != reckoning.inlinedBytes)
        disagree("OGRE inlined " + std::to_string(inlined.size()) + " bytes, the reckoning says " +
                 std::to_string(reckoning.inlinedBytes));
}

// What OGRE made of the script against what the reader says it makes.
void compare(const qv::loader::ScriptTokens& read, const qv::loader::ScriptOutline& outline) {
    const std::string predicted = predictedLexerError(read);
    const std::vector<std::string>& logged = recorder->lexerErrorsOfScript;
    if (predicted.empty() ? !logged.empty() : logged.empty() || logged.front().rfind(predicted, 0) != 0)
        disagree("OGRE's lexer logged \"" + (logged.empty() ? std::string() : logged.front()) +
                 "\", the reader predicts \"" + predicted + "\"");
    const ParsedScript outlined = parsedScriptOf(outline);
    if (outlined.topNodes != recorder->parsed.topNodes)
        disagree("OGRE's parser made " + std::to_string(recorder->parsed.topNodes.size()) +
                 " nodes outside any object, the reader outlines " + std::to_string(outlined.topNodes.size()) +
                 " (or others)");
    for (std::size_t i = 0; outlined.topNodes == recorder->parsed.topNodes && i < outlined.widest.size(); ++i)
        if (std::get<2>(outlined.topNodes[i]) && outlined.widest[i] < recorder->parsed.widest[i])
            disagree("a '{' of the node at line " + std::to_string(std::get<0>(outlined.topNodes[i])) + " holds " +
                     std::to_string(recorder->parsed.widest[i]) + " nodes, the reader counts " +
                     std::to_string(outlined.widest[i]));
    if (outlined.imports != recorder->parsed.imports) disagree("the imports differ");
    if (outlined.variables != recorder->parsed.variables) disagree("the variables differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (setUp(), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int openDirective = qv::loader::firstDirectiveWithOpenQuotation(text);
    if (openDirective < 0 || openDirective > int(std::count(text.begin(), text.end(), '\n')) + 1) {
        std::fprintf(stderr, "The glsl check named line %d of a source of %zu bytes\n", openDirective, size);
        std::abort();
    }
    compareIncludes(text);
    const std::size_t workBefore = qv::loader::scriptCheckWork();
    const qv::loader::ScriptTokens read = qv::loader::readScriptTokens(text);
    const qv::loader::ScriptOutline outline = qv::loader::outlineScript(read.tokens);
    (void)qv::loader::scriptBraceProblem(read, outline);
    // OGRE does not read a script the check refuses.
    if (!qv::loader::scriptReadProblem(outline).empty()) return 0;

    std::ofstream(folder + "/" + kScript, std::ios::binary | std::ios::trunc) << text;
    auto stream = std::make_shared<Ogre::MemoryDataStream>(kScript, size);
    if (size) std::memcpy(stream->getPtr(), data, size);
    Ogre::DataStreamPtr script = stream;
    try {
        Ogre::ScriptCompilerManager::getSingleton().parseScript(script, kGroup);
    } catch (const Ogre::Exception& e) {
        disagree("OGRE threw on a script the check lets it read: " + e.getDescription());
    }
    compare(read, outline);
    const std::size_t work = qv::loader::scriptCheckWork() - workBefore;
    if (work > kWorkPerByte * (size + 16)) {
        std::fprintf(stderr, "The check of the script took %zu steps for %zu bytes, more than %zu a byte\n", work, size,
                     kWorkPerByte);
        std::abort();
    }
    // Nothing the run made is kept: libFuzzer looks for leaks in a run
    // that frees less than it takes. OGRE's compiler keeps the errors and
    // variables of a script until it compiles the next: an empty one.
    Ogre::DataStreamPtr empty = std::make_shared<Ogre::MemoryDataStream>(kScript, size_t(0));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(empty, kGroup);
    std::vector<std::string>().swap(lexerErrors->errors);
    std::vector<std::string>().swap(recorder->lexerErrorsOfScript);
    recorder->parsed = ParsedScript();
    qv::core::forgetReportedLines();
    return 0;
}
