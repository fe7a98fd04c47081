#include "Quivrance/Loader/Checks/ScriptTextCheck.h"

#include <OgreResourceGroupManager.h>

#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string_view>

#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/SearchOrderListener.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/Checks/ScriptBraceCheck.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"
#include "Quivrance/Loader/Checks/ScriptParseMemory.h"

namespace qv::loader {

namespace {

// The script OGRE announced on this thread and has not opened yet: OGRE
// announces a script by its name, then opens it from the location it found
// it in and hands the stream to its loading listener.
thread_local std::string announcedScript;

class ScriptAnnouncements : public Ogre::ResourceGroupListener {
public:
    void scriptParseStarted(const Ogre::String& name, bool&) override {
        announcedScript = name;
        forgetScriptCompiled();
    }
    void scriptParseEnded(const Ogre::String&, bool) override {
        announcedScript.clear();
        forgetScriptCompiled();
    }
};

std::shared_ptr<Ogre::MemoryDataStream> streamOfText(const std::string& name, const std::string& text) {
    auto stream = std::make_shared<Ogre::MemoryDataStream>(name, text.size());
    if (!text.empty()) std::memcpy(stream->getPtr(), text.data(), text.size());
    return stream;
}

// A script's bytes handed on to OGRE's parse, given back once it has read
// them to the end: OGRE copies a script once more before it parses it (a
// file of a folder), and its text once more again, and the checks' copy
// held beside those took a script that OGRE keeps little of (text commented
// out) half as much heap again as OGRE alone. Nothing is read after that.
class ScriptReadOnce : public Ogre::MemoryDataStream {
public:
    ScriptReadOnce(const std::string& name, std::size_t size) : Ogre::MemoryDataStream(name, size) {}

    std::size_t read(void* buffer, std::size_t count) override {
        if (!mData) return 0;
        const std::size_t got = Ogre::MemoryDataStream::read(buffer, count);
        if (Ogre::MemoryDataStream::eof()) close();
        return got;
    }
    std::size_t readLine(char* buffer, std::size_t most, const Ogre::String& delimiters) override {
        if (!mData) return 0;
        const std::size_t got = Ogre::MemoryDataStream::readLine(buffer, most, delimiters);
        if (Ogre::MemoryDataStream::eof()) close();
        return got;
    }
    std::size_t skipLine(const Ogre::String& delimiters) override {
        return mData ? Ogre::MemoryDataStream::skipLine(delimiters) : 0;
    }
    void skip(long count) override {
        if (mData) Ogre::MemoryDataStream::skip(count);
    }
    void seek(std::size_t position) override {
        if (mData) Ogre::MemoryDataStream::seek(position);
    }
    std::size_t tell() const override { return mData ? Ogre::MemoryDataStream::tell() : mSize; }
    bool eof() const override { return !mData || Ogre::MemoryDataStream::eof(); }
};

// The bytes the stream gives, in memory and sized to them: a file cut since
// it was opened gives fewer than its size, and OGRE's own copy of a stream
// keeps that size over bytes never read.
std::shared_ptr<Ogre::MemoryDataStream> copiedScript(const std::string& name, Ogre::DataStream& stream) {
    if (stream.size() == 0 && !stream.eof()) return streamOfText(name, stream.getAsString());  // size unknown
    auto held = std::make_shared<ScriptReadOnce>(name, stream.size());
    std::size_t got = 0;
    for (std::size_t piece; got < held->size() && (piece = stream.read(held->getPtr() + got, held->size() - got)) > 0;)
        got += piece;
    if (got == held->size()) return held;
    auto given = std::make_shared<ScriptReadOnce>(name, got);
    if (got > 0) std::memcpy(given->getPtr(), held->getPtr(), got);
    return given;
}

bool isOverlayScript(const std::string& name) {
    const std::string suffix = ".overlay";
    if (name.size() < suffix.size()) return false;
    for (std::size_t at = 0; at < suffix.size(); ++at)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + at])) != suffix[at])
            return false;
    return true;
}

// OGRE's overlay manager parses one overlay script of a stream's name, the
// first it is given in any group, and passes over the others (it keeps the
// names for the process's life, as this does): those are not checked.
bool overlayPassedOver(const std::string& name, const std::string& streamName) {
    static std::set<std::string> parsed;
    if (streamName.empty() || !isOverlayScript(name)) return false;
    return !parsed.insert(streamName).second;
}

// The engine's one check of opened streams: the scripts', then the media's.
// Memory running out while a script is read or checked is the script's,
// not the resource group's nor the index's: OGRE parses nothing of it, and
// the game goes on.
void checkOpenedFile(const std::string& name, Ogre::DataStreamPtr& stream, const Ogre::Resource* openedFor) {
    const std::size_t size = stream ? stream->size() : 0;
    try {
        checkOpenedScript(name, stream);
    } catch (const std::bad_alloc&) {
        const std::string file = stream->getName();
        stream->close();
        qv::core::reportDataError(file, qv::platform::memoryRanOutText("reading it (" + std::to_string(size) +
                                                                       " bytes) for OGRE's compiler") +
                                            "; the script is not read");
        stream = streamOfText(file, std::string());
    }
    checkOpenedMedia(name, stream, openedFor);
}

}  // namespace

std::string scriptReadProblem(const ScriptOutline& outline) {
    const std::string where = "line " + std::to_string(outline.throwLine) + ": ";
    switch (outline.parseThrow) {
    case ScriptParseThrow::ImportTarget:
    case ScriptParseThrow::ImportSource:
        return where + "'import' needs what it imports and the script it imports it from (import * from "
                       "\"other.material\")";
    case ScriptParseThrow::VariableName:
    case ScriptParseThrow::VariableValue:
        return where + "'set' needs a variable and its value (set $name value)";
    case ScriptParseThrow::BaseName:
        return where + "':' needs the name of the object inherited from";
    case ScriptParseThrow::None:
        break;
    }
    if (outline.tooDeepLine != 0)
        return "line " + std::to_string(outline.tooDeepLine) + ": objects nest deeper than " +
               std::to_string(kMaxScriptNesting) + " levels";
    return "";
}

std::string variableValueProblem(const ScriptStatement& variable) {
    // Only those characters make those tokens: a value without any (most
    // values) is not lexed at all.
    // (Looked for in one pass: a search for each of them, value by value,
    // cost a script of many "set" statements a tenth of OGRE's parse.)
    static constexpr std::array<bool, 256> kSpecial = [] {
        std::array<bool, 256> special{};
        for (const char c : std::string_view("\r\n{}:")) special[static_cast<unsigned char>(c)] = true;
        return special;
    }();
    bool special = false;
    for (const char c : variable.value) {
        if (kSpecial[static_cast<unsigned char>(c)]) {
            special = true;
            break;
        }
    }
    if (!special) return "";
    // OGRE reads the value as words again where the variable is used, and
    // throws on anything else.
    for (const ScriptToken& token : readScriptTokens(variable.value).tokens) {
        const char* what = nullptr;
        switch (token.kind) {
        case ScriptTokenKind::LineEnd: what = "a line end"; break;
        case ScriptTokenKind::OpenBrace: what = "a '{'"; break;
        case ScriptTokenKind::CloseBrace: what = "a '}'"; break;
        case ScriptTokenKind::Colon: what = "a ':'"; break;
        case ScriptTokenKind::Word:
        case ScriptTokenKind::Quote:
        case ScriptTokenKind::Variable: break;
        }
        if (what)
            return "line " + std::to_string(variable.line) + ": the value of " + variable.name + " holds " + what +
                   ", which OGRE cannot put in its place";
    }
    return "";
}

void checkOpenedScript(const std::string& name, Ogre::DataStreamPtr& stream) {
    if (!stream || announcedScript.empty() || name != announcedScript) return;
    announcedScript.clear();
    // Named as the archive names the stream (its location and the file).
    const std::string file = stream->getName();
    if (overlayPassedOver(name, file)) return;
    // Judged by the size the file was opened with (a zip entry's stated
    // size), before any of it is read.
    const std::size_t size = stream->size();
    if (const std::string past = qv::platform::sizePastBoundText(size, qv::platform::DataKind::OgreScript);
        !past.empty()) {
        stream->close();
        qv::core::reportDataError(file, past + "; the script is not read");
        stream = streamOfText(file, std::string());
        return;
    }
    // Read into the stream OGRE's compiler is given: the script is copied
    // from its file once. Named as OGRE's own archive names it, but for an
    // overlay script, which OGRE's overlay manager knows by its stream's
    // name (ScriptFileNames.h).
    const std::string& compiledAs = isOverlayScript(name) ? file : name;
    noteScriptCompiledAs(compiledAs, file);
    std::shared_ptr<Ogre::MemoryDataStream> held;
    try {
        held = copiedScript(compiledAs, *stream);
    } catch (const Ogre::Exception& error) {
        // Its file fails as it is read (a zip entry found damaged): the
        // script's fault alone, as any other of one file.
        stream->close();
        qv::core::reportDataError(file, error.getDescription() + "; the script is not read");
        stream = streamOfText(file, std::string());
        return;
    }
    stream->close();
    const std::string_view text(reinterpret_cast<const char*>(held->getPtr()), held->size());
    const ScriptTokens read = readScriptTokens(text);
    // Its nodes are outlined from OGRE's own tree, once it is parsed (ScriptTreeCheck.h).
    const ScriptOutline outline = outlineScript(read.tokens, OutlinedNodes::Left);
    const std::string refusal = scriptReadProblem(outline);
    if (!refusal.empty()) {
        qv::core::reportDataError(file, refusal + "; the script is not read");
        stream = streamOfText(file, std::string());
        return;
    }
    const std::string problem = scriptBraceProblem(read, outline);
    if (!problem.empty()) qv::core::reportDataError(file, problem);
    stream = held;
}

void installScriptTextCheck() {
    static ScriptAnnouncements announcements;
    qv::ogre::listenToResourceGroups(announcements);
    qv::ogre::installSearchOrder();
    qv::ogre::setOpenedStreamCheck(&checkOpenedFile);
    installScriptParseMemoryGuard();
}

}  // namespace qv::loader
