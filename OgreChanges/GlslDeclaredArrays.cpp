#include "OgreChanges/GlslDeclaredArrays.h"

#include "OgreChanges/GlProbeCalls.h"

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <OGRE/OgreGpuProgram.h>
#include <OGRE/OgreHighLevelGpuProgram.h>
#include <OGRE/OgreHighLevelGpuProgramManager.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

namespace qv::ogre {

namespace {

// A word, a number or one character of punctuation, where it stands.
struct GlslToken {
    std::string text;
    std::size_t begin;
    std::size_t end;
};

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The tokens of a source, without its comments and directives.
std::vector<GlslToken> glslTokens(const std::string& source) {
    std::vector<GlslToken> tokens;
    bool lineStart = true;
    for (std::size_t at = 0; at < source.size();) {
        const char c = source[at];
        if (c == '\n') {
            lineStart = true;
            ++at;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else if (source.compare(at, 2, "//") == 0) {
            at = source.find('\n', at);
            if (at == std::string::npos) at = source.size();
        } else if (source.compare(at, 2, "/*") == 0) {
            const std::size_t close = source.find("*/", at + 2);
            at = close == std::string::npos ? source.size() : close + 2;
        } else if (c == '#' && lineStart) {
            // A directive, with the lines its '\' endings join.
            while (at < source.size() && source[at] != '\n') at += source[at] == '\\' ? 2 : 1;
        } else {
            lineStart = false;
            std::size_t end = at + 1;
            if (isWordCharacter(c))
                while (end < source.size() && isWordCharacter(source[end])) ++end;
            tokens.push_back({source.substr(at, end - at), at, end});
            at = end;
        }
    }
    return tokens;
}

// The types whose elements OGRE lays out as numbers.
bool isPlainGlslType(const std::string& word) {
    static const std::set<std::string> kPlain = {
        "float", "int",   "uint",  "bool",    "double",  "vec2",    "vec3",    "vec4",    "ivec2",   "ivec3",
        "ivec4", "uvec2", "uvec3", "uvec4",   "bvec2",   "bvec3",   "bvec4",   "dvec2",   "dvec3",   "dvec4",
        "mat2",  "mat3",  "mat4",  "mat2x2",  "mat2x3",  "mat2x4",  "mat3x2",  "mat3x3",  "mat3x4",  "mat4x2",
        "mat4x3", "mat4x4", "dmat2", "dmat3", "dmat4", "dmat2x2", "dmat2x3", "dmat2x4", "dmat3x2", "dmat3x3",
        "dmat3x4", "dmat4x2", "dmat4x3", "dmat4x4"};
    return kPlain.count(word) > 0;
}

bool isGlslQualifier(const std::string& word) {
    static const std::set<std::string> kQualifiers = {"lowp", "mediump", "highp", "precise", "invariant"};
    return kQualifiers.count(word) > 0;
}

// The index past the bracket that closes the one at `open`.
std::size_t pastClosing(const std::vector<GlslToken>& tokens, std::size_t open) {
    const char opening = tokens[open].text[0];
    const char closing = opening == '[' ? ']' : opening == '(' ? ')' : '}';
    int depth = 0;
    for (std::size_t at = open; at < tokens.size(); ++at) {
        if (tokens[at].text[0] == opening) ++depth;
        if (tokens[at].text[0] == closing && --depth == 0) return at + 1;
    }
    return tokens.size();
}

// A decimal number as GLSL and OGRE both read it: digits, no leading zero
// (which GLSL reads as octal).
bool isPlainDecimal(const std::string& text) {
    return !text.empty() && text.size() <= 9 && (text == "0" || text[0] != '0') &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The declarators of a uniform declaration from `at` (past its type) to
// its ';'; returns the index past it.
std::size_t readDeclarators(const std::string& source, const std::vector<GlslToken>& tokens, std::size_t at,
                            const std::string& type, std::vector<DeclaredGlslArray>& arrays) {
    while (at < tokens.size() && tokens[at].text != ";") {
        const std::string& name = tokens[at].text;
        const bool named = isWordCharacter(name[0]) && !std::isdigit(static_cast<unsigned char>(name[0]));
        std::size_t next = at + 1;
        if (named && next < tokens.size() && tokens[next].text == "[") {
            const std::size_t past = pastClosing(tokens, next);
            const bool oneDimension = past < tokens.size() && tokens[past].text != "[" && past > next + 2;
            if (oneDimension) {
                DeclaredGlslArray array{name, type, source.substr(tokens[next].end, tokens[past - 1].begin - tokens[next].end)};
                array.sizeReadAsWritten = tokens[at].end == tokens[next].begin && isPlainDecimal(array.size);
                arrays.push_back(std::move(array));
            }
            next = past;
        }
        // Past an initialiser to the next declarator.
        while (next < tokens.size() && tokens[next].text != "," && tokens[next].text != ";")
            next = tokens[next].text == "(" || tokens[next].text == "[" || tokens[next].text == "{" ? pastClosing(tokens, next)
                                                                                                    : next + 1;
        at = next < tokens.size() && tokens[next].text == "," ? next + 1 : next;
    }
    return at + 1;
}

// The expression of one number the element's value gives.
std::string scalarOf(const std::string& element, const std::string& type) {
    if (type.rfind("mat", 0) == 0 || type.rfind("dmat", 0) == 0) return "float(" + element + "[0][0])";
    if (type.find("vec") != std::string::npos) return "float(" + element + ".x)";
    return "float(" + element + ")";
}

const char* const kProbedMain = "qvDeclaredArraysProbedMain";

}  // namespace

std::vector<DeclaredGlslArray> declaredGlslArrays(const std::string& source) {
    const std::vector<GlslToken> tokens = glslTokens(source);
    std::vector<DeclaredGlslArray> arrays;
    for (std::size_t at = 0; at < tokens.size();) {
        if (tokens[at].text != "uniform") {
            ++at;
            continue;
        }
        ++at;
        while (at < tokens.size() && (isGlslQualifier(tokens[at].text) || tokens[at].text == "layout"))
            at = tokens[at].text == "layout" && at + 1 < tokens.size() && tokens[at + 1].text == "("
                     ? pastClosing(tokens, at + 1)
                     : at + 1;
        if (at >= tokens.size()) break;
        if (!isPlainGlslType(tokens[at].text) || at + 1 >= tokens.size() || tokens[at + 1].text == "[") {
            // A block, a structure, a sampler or an array type: passed over.
            while (at < tokens.size() && tokens[at].text != ";")
                at = tokens[at].text == "{" ? pastClosing(tokens, at) : at + 1;
            continue;
        }
        at = readDeclarators(source, tokens, at + 1, tokens[at].text, arrays);
    }
    return arrays;
}

std::string glslArrayProbeSource(const std::string& source, const std::vector<DeclaredGlslArray>& arrays,
                                 bool fragment) {
    if (arrays.empty()) return std::string();
    // The program's main renamed, after the version line that must come first.
    std::size_t insertAt = 0;
    const std::size_t version = source.find("#version");
    if (version != std::string::npos && source.find_first_not_of(" \t\r\n", 0) == version) {
        const std::size_t lineEnd = source.find('\n', version);
        insertAt = lineEnd == std::string::npos ? source.size() : lineEnd + 1;
    }
    std::string probe = source.substr(0, insertAt);
    if (insertAt == source.size() && !probe.empty() && probe.back() != '\n') probe += '\n';
    probe += std::string("#define main ") + kProbedMain + "\n";
    probe += source.substr(insertAt);
    probe += std::string("\n#undef main\nvoid main()\n{\n    ") + kProbedMain + "();\n    float qvLast = 0.0;\n";
    for (const DeclaredGlslArray& array : arrays)
        probe += "    qvLast += " + scalarOf(array.name + "[(" + array.size + ") - 1]", array.type) + ";\n";
    probe += fragment ? "    if (qvLast == 0.5) discard;\n}\n" : "    if (qvLast == 0.5) gl_Position.x += 1.0;\n}\n";
    return probe;
}

namespace {

// OGRE hands a program's definitions out by reference; parameters take
// the pointer that shares them.
struct DeclaredDefinitionsOf : Ogre::GpuProgram {
    static const Ogre::GpuNamedConstantsPtr& of(const Ogre::GpuProgram& program) {
        return program.*(&DeclaredDefinitionsOf::mConstantDefs);
    }
};

// The shaders of the glsl programs `program` attaches (by name, in any
// group, as OGRE attaches them), each compiled once; false when one is not.
bool compileAttached(const Ogre::GpuProgram& program, GLenum stage, std::set<std::string>& seen,
                     std::vector<GLuint>& shaders) {
    std::istringstream attached(program.getParameter("attach"));
    for (std::string name; attached >> name;) {
        if (!seen.insert(name).second) continue;
        const Ogre::HighLevelGpuProgramPtr child = Ogre::HighLevelGpuProgramManager::getSingleton().getByName(name);
        if (!child || child->getSyntaxCode() != "glsl") continue;
        if (!compileAttached(*child, stage, seen, shaders)) return false;
        const GLuint shader = compiledGlShader(stage, child->getSource());
        if (!shader) return false;
        shaders.push_back(shader);
    }
    return true;
}

// The sizes the driver gives the arrays, by name; empty when the probe
// does not link.
std::map<std::string, std::size_t> driverArraySizes(const Ogre::GpuProgram& program,
                                                    const std::vector<DeclaredGlslArray>& arrays) {
    std::map<std::string, std::size_t> sizes;
    const bool fragment = program.getType() == Ogre::GPT_FRAGMENT_PROGRAM;
    const GLenum stage = fragment ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER;
    for (int guard = 0; guard < 64 && glGetError() != GL_NO_ERROR; ++guard) {
    }
    std::vector<GLuint> shaders;
    std::set<std::string> seen = {program.getName()};
    const GLuint own = compiledGlShader(stage, glslArrayProbeSource(program.getSource(), arrays, fragment));
    const bool compiled = own && compileAttached(program, stage, seen, shaders);
    if (own) shaders.push_back(own);
    const GLuint linked = compiled ? glCreateProgram() : 0;
    if (linked) {
        for (GLuint shader : shaders) glAttachShader(linked, shader);
        glLinkProgram(linked);
        for (const auto& [name, size] : activeGlUniforms(linked)) sizes[name] = size;
        glDeleteProgram(linked);
    }
    for (GLuint shader : shaders) glDeleteShader(shader);
    for (int guard = 0; guard < 64 && glGetError() != GL_NO_ERROR; ++guard) {
    }
    return sizes;
}

// Lays the array out anew past the end of its buffer, `size` elements
// long, with the entries OGRE made for its elements.
void growArray(Ogre::GpuNamedConstants& definitions, const std::string& name, std::size_t size) {
    Ogre::GpuConstantDefinition& array = definitions.map[name];
    std::size_t& bufferSize = array.isFloat()    ? definitions.floatBufferSize
                              : array.isDouble() ? definitions.doubleBufferSize
                                                 : definitions.intBufferSize;
    array.physicalIndex = bufferSize;
    array.arraySize = size;
    bufferSize += size * array.elementSize;
    // OGRE names the first elements of a small array as well (a[0]...).
    if (!definitions.map.count(name + "[0]")) return;
    Ogre::GpuConstantDefinition element = array;
    element.arraySize = 1;
    for (std::size_t index = 0; index < std::max<std::size_t>(1, std::min<std::size_t>(size, 16)); ++index) {
        definitions.map[name + "[" + std::to_string(index) + "]"] = element;
        element.physicalIndex += element.elementSize;
    }
}

}  // namespace

void growGlslArray(const Ogre::GpuProgram& program, const std::string& name, std::size_t size) {
    const Ogre::GpuNamedConstantsPtr& definitions = DeclaredDefinitionsOf::of(program);
    const auto found = definitions ? definitions->map.find(name) : Ogre::GpuConstantDefinitionMap::iterator();
    if (definitions && found != definitions->map.end() && found->second.arraySize < size)
        growArray(*definitions, name, size);
}

void fitGlslParametersToDefinitions(const Ogre::GpuProgram& program, Ogre::GpuProgramParameters& laidOut) {
    const Ogre::GpuNamedConstantsPtr& definitions = DeclaredDefinitionsOf::of(program);
    if (definitions && (laidOut.getFloatConstantList().size() < definitions->floatBufferSize ||
                        laidOut.getIntConstantList().size() < definitions->intBufferSize ||
                        laidOut.getDoubleConstantList().size() < definitions->doubleBufferSize))
        laidOut._setNamedConstants(definitions);
}

bool giveGlslArraysTheirDeclaredSizes(Ogre::GpuProgram& program, Ogre::GpuProgramParameters& laidOut) {
    // The probe's main runs in a vertex or a fragment shader.
    const Ogre::GpuProgramType type = program.getType();
    if (type != Ogre::GPT_VERTEX_PROGRAM && type != Ogre::GPT_FRAGMENT_PROGRAM) return false;
    if (program.getLanguage() != "glsl" || !program.isSupported() || program._getBindingDelegate() != &program || !isGlRenderSystemGlsl(&program)) return false;
    const Ogre::GpuNamedConstantsPtr& definitions = DeclaredDefinitionsOf::of(program);
    if (!definitions) return false;
    static std::mutex lock;
    static std::map<const Ogre::GpuNamedConstants*, std::weak_ptr<Ogre::GpuNamedConstants>> lookedAt;
    static std::size_t pruneAt = 64;
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Definitions OGRE let go of (programs reloaded or removed) are
        // forgotten as often as the ones kept double.
        if (lookedAt.size() >= pruneAt) {
            for (auto entry = lookedAt.begin(); entry != lookedAt.end();)
                entry = entry->second.expired() ? lookedAt.erase(entry) : std::next(entry);
            pruneAt = std::max<std::size_t>(64, 2 * lookedAt.size());
        }
        auto& seen = lookedAt[definitions.get()];
        // Built anew (another object at the address of ones gone): looked at again.
        if (seen.lock() == definitions) {
            fitGlslParametersToDefinitions(program, laidOut);
            return false;
        }
        seen = definitions;
    }
    const std::vector<DeclaredGlslArray> arrays = declaredGlslArrays(program.getSource());
    // Arrays whose sizes OGRE reads as written cost no probe: the driver is
    // asked (a shader compiled and linked) only where OGRE may read less.
    if (std::all_of(arrays.begin(), arrays.end(), [](const DeclaredGlslArray& array) { return array.sizeReadAsWritten; }))
        return false;
    bool grown = false;
    for (const auto& [name, size] : driverArraySizes(program, arrays)) {
        const auto found = definitions->map.find(name);
        if (found == definitions->map.end() || found->second.arraySize >= size || found->second.elementSize == 0) continue;
        growArray(*definitions, name, size);
        grown = true;
    }
    if (grown) laidOut._setNamedConstants(definitions);
    return grown;
}

}  // namespace qv::ogre
