// Programs of the GL device: each shader is compiled, and each pair of a
// vertex and a pixel program linked, when a draw first uses it; without a
// pixel program the texture-stage settings become a generated fragment
// program.
#include "Platform/D3D9/GLDeviceImpl.h"

#include <string>

namespace qv::d3d9 {

namespace {

// Builds the GLSL expression for one stage argument. The source is chosen by the select bits, and
// the complement is applied before the alpha replication. Example: at stage 1,
// D3DTA_TEXTURE|D3DTA_COMPLEMENT|D3DTA_ALPHAREPLICATE gives "vec4((vec4(1.0) - t1).a)".
std::string ArgumentExpression(DWORD argument, DWORD stage) {
    std::string value;
    switch (argument & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: value = "diffuse"; break;
    case D3DTA_CURRENT: value = "current"; break;
    case D3DTA_TEXTURE: value = "t" + std::to_string(stage); break;
    case D3DTA_TFACTOR: value = "qv_textureFactor"; break;
    case D3DTA_SPECULAR: value = "specular"; break;
    case D3DTA_TEMP: value = "temp"; break;
    // Sources without a case here read as opaque white.
    default: value = "vec4(1.0)"; break;
    }
    if (argument & D3DTA_COMPLEMENT) value = "(vec4(1.0) - " + value + ")";
    if (argument & D3DTA_ALPHAREPLICATE) value = "vec4(" + value + ".a)";
    return value;
}

// a1 and a2 are the stage's first and second arguments; a0 is read only by D3DTOP_LERP. Example:
// D3DTOP_MODULATE with texture and diffuse at stage 0 gives "t0 * diffuse".
std::string OperationExpression(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2,
                                DWORD stage) {
    switch (op) {
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD: return a1 + " + " + a2;
    // mix(a2, a1, x) equals a1*x + a2*(1-x), so the alpha weights the first argument.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", t" + std::to_string(stage) + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", qv_textureFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    // D3DTOP_SELECTARG1 and every operation without a case yield the first argument unchanged.
    default: return a1;
    }
}

// The fragment program that does what the texture stages say, reading only
// the varyings the vertex program writes.
std::string FixedFunctionProgram(const DWORD (*stages)[D3DTSS_MAX], unsigned varyings) {
    // qv_textureFactor is declared even when no stage reads it. In that case link() finds no
    // location for it and leaves textureFactor at -1.
    std::string declarations = "#version 120\nuniform vec4 qv_textureFactor;\n";
    std::string body = "void main()\n{\n";
    // Colours the vertex program does not write become constants, so the generated text compiles
    // with any set of varyings.
    body += (varyings & Varying_Color0) ? "    vec4 diffuse = v_color0;\n" : "    vec4 diffuse = vec4(1.0);\n";
    body += (varyings & Varying_Color1) ? "    vec4 specular = v_color1;\n" : "    vec4 specular = vec4(0.0);\n";
    body += "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n";
    if (varyings & Varying_Color0) declarations += "varying vec4 v_color0;\n";
    if (varyings & Varying_Color1) declarations += "varying vec4 v_color1;\n";
    if (varyings & Varying_Texcoord0) declarations += "varying vec2 v_texcoord0;\n";
    if (varyings & Varying_Texcoord1) declarations += "varying vec2 v_texcoord1;\n";
    // Stages are emitted in order until the first one whose colour operation is disabled, up to
    // eight. If stage 0 is disabled, the program simply outputs diffuse.
    for (DWORD stage = 0; stage < 8 && stages[stage][D3DTSS_COLOROP] != D3DTOP_DISABLE; ++stage) {
        const DWORD* s = stages[stage];
        const std::string index = std::to_string(stage);
        declarations += "uniform sampler2D qv_stage" + index + ";\n";
        // Only coordinate sets 0 and 1 have varyings. Any other index, or a set the vertex program
        // lacks, samples at vec2(0.0).
        const DWORD coordinates = s[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        const bool haveCoordinates = coordinates == 0 ? (varyings & Varying_Texcoord0) != 0
                                                      : coordinates == 1 && (varyings & Varying_Texcoord1) != 0;
        body += "    vec4 t" + index + " = texture2D(qv_stage" + index + ", " +
                (haveCoordinates ? "v_texcoord" + std::to_string(coordinates) : std::string("vec2(0.0)")) + ");\n";
        auto expression = [&](DWORD op, D3DTEXTURESTAGESTATETYPE arg0, D3DTEXTURESTAGESTATETYPE arg1,
                              D3DTEXTURESTAGESTATETYPE arg2) {
            return OperationExpression(op, ArgumentExpression(s[arg0], stage), ArgumentExpression(s[arg1], stage),
                                       ArgumentExpression(s[arg2], stage), stage);
        };
        body += "    vec4 c" + index + " = " +
                expression(s[D3DTSS_COLOROP], D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2) + ";\n";
        // The alpha expression is parenthesised because ".a" is appended to it. A disabled alpha
        // operation keeps current's alpha.
        const std::string alpha =
            s[D3DTSS_ALPHAOP] == D3DTOP_DISABLE
                ? "current"
                : "(" + expression(s[D3DTSS_ALPHAOP], D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2) + ")";
        // With D3DTA_TEMP as the result, the stage writes temp and leaves current unchanged for
        // the following stages.
        const std::string target = s[D3DTSS_RESULTARG] == D3DTA_TEMP ? "temp" : "current";
        // The result takes its colour from the colour operation and its alpha from the alpha
        // operation, clamped to 0..1. Example: stage 0 with MODULATE(texture, diffuse) and alpha
        // SELECTARG1(texture) writes "current = clamp(vec4(c0.rgb, (t0).a), 0.0, 1.0);".
        body += "    " + target + " = clamp(vec4(c" + index + ".rgb, " + alpha + ".a), 0.0, 1.0);\n";
    }
    body += "    gl_FragColor = current;\n}\n";
    return declarations + body;
}

}  // namespace

// Writes the ten values per stage that FixedFunctionProgram reads, over the same range of stages,
// with ',' between values and ';' after each stage. Settings that generate the same text therefore
// get the same key. The varyings that the generator also uses come from the vertex shader, which
// programFor pairs with this key.
std::string GLDeviceImpl::fixedFunctionKey() const {
    std::string key;
    for (DWORD stage = 0; stage < 8 && mStates.stage[stage][D3DTSS_COLOROP] != D3DTOP_DISABLE; ++stage) {
        const DWORD* s = mStates.stage[stage];
        for (D3DTEXTURESTAGESTATETYPE type :
             {D3DTSS_COLOROP, D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG0,
              D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_RESULTARG, D3DTSS_TEXCOORDINDEX})
            key += std::to_string(s[type]) + ",";
        key += ";";
    }
    return key;
}

// On failure the log (at most 2048 bytes) goes into the last error, the shader object is deleted
// and 0 is returned.
GLuint GLDeviceImpl::compile(GLenum stage, const std::string& text) {
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    noteError(std::string("shader not compiled: ") + log);
    glDeleteShader(shader);
    return 0;
}

bool GLDeviceImpl::compiled(GLShader* shader, GLenum stage) {
    // Only the first call compiles. refused remembers a failure, so a shader that does not compile
    // is not retried on every draw.
    if (!shader->name && !shader->refused) {
        shader->name = compile(stage, shader->source);
        shader->refused = shader->name == 0;
        // The text is freed after the first attempt, whether or not it succeeded.
        std::string().swap(shader->source);
    }
    return shader->name != 0;
}

bool GLDeviceImpl::link(ProgramInfo* program, GLuint vertex, GLuint fragment) {
    program->name = glCreateProgram();
    glAttachShader(program->name, vertex);
    glAttachShader(program->name, fragment);
    // Attribute locations must be bound before glLinkProgram to take effect: 0 position, 1
    // texcoord0, 2 color0, 3 color1.
    glBindAttribLocation(program->name, 0, "a_position");
    glBindAttribLocation(program->name, 1, "a_texcoord0");
    glBindAttribLocation(program->name, 2, "a_color0");
    glBindAttribLocation(program->name, 3, "a_color1");
    glLinkProgram(program->name);
    // A linked program keeps its code after detaching, which lets programFor delete the generated
    // fragment shader right after linking.
    glDetachShader(program->name, vertex);
    glDetachShader(program->name, fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program->name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program->name, sizeof log, nullptr, log);
        noteError(std::string("program not linked: ") + log);
        return false;
    }
    // A location is -1 when the program lacks that uniform, which matches the ProgramInfo
    // defaults.
    program->vertexConstants = glGetUniformLocation(program->name, "vc");
    program->pixelConstants = glGetUniformLocation(program->name, "pc");
    program->positionFixup = glGetUniformLocation(program->name, "qv_positionFixup");
    program->textureFactor = glGetUniformLocation(program->name, "qv_textureFactor");
    // Samplers name their units once: s0 and s1, or the stages' own.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program->name);
    const char* const names[] = {"s0", "s1"};
    // s0 and s1 are fixed to units 0 and 1, and qv_stageN to unit N, so sampler units never need
    // to be set again at draw time.
    for (GLint unit = 0; unit < 2; ++unit)
        if (GLint location = glGetUniformLocation(program->name, names[unit]); location >= 0)
            glUniform1i(location, unit);
    for (GLint stage = 0; stage < 8; ++stage)
        if (GLint location = glGetUniformLocation(program->name, ("qv_stage" + std::to_string(stage)).c_str());
            location >= 0)
            glUniform1i(location, stage);
    glUseProgram(GLuint(previous));
    program->linked = true;
    return true;
}

GLDeviceImpl::ProgramInfo* GLDeviceImpl::programFor(GLVertexShader* vertex, GLPixelShader* pixel) {
    // The key is the vertex shader plus either "ps" and the pixel shader's address, or "ff" and
    // the texture-stage key.
    const std::string second = pixel ? "ps" + std::to_string(reinterpret_cast<uintptr_t>(pixel)) : "ff" + fixedFunctionKey();
    auto key = std::make_pair(static_cast<const void*>(vertex), second);
    auto found = mPrograms.find(key);
    if (found != mPrograms.end()) return &found->second;
    // The entry is inserted before compiling or linking, so a pair that fails stays cached with
    // linked false and is found, not retried, on later calls. std::map keeps the returned pointer
    // valid until forgetShader erases the entry.
    ProgramInfo& program = mPrograms[key];
    if (!compiled(vertex, GL_VERTEX_SHADER)) return &program;
    if (pixel) {
        if (compiled(pixel, GL_FRAGMENT_SHADER)) link(&program, vertex->name, pixel->name);
    } else if (const GLuint fragment = compile(GL_FRAGMENT_SHADER, FixedFunctionProgram(mStates.stage, vertex->varyings))) {
        link(&program, vertex->name, fragment);
        glDeleteShader(fragment);
    }
    return &program;
}

void GLDeviceImpl::forgetShader(const void* shader, bool vertex) {
    // The last-draw cache is reset because it may point into entries erased below.
    mLastProgram = ProgramChoice();
    const std::string pixelTag = "ps" + std::to_string(reinterpret_cast<uintptr_t>(shader));
    for (auto it = mPrograms.begin(); it != mPrograms.end();) {
        // A pixel shader is matched by the same "ps" tag that programFor builds from its address.
        const bool uses = vertex ? it->first.first == shader : it->first.second == pixelTag;
        if (uses) {
            if (it->second.name) glDeleteProgram(it->second.name);
            // A deleted program's name must not stay marked as applied, or the next draw could
            // skip binding its real program.
            if (mApplied.program == it->second.name) mApplied.program = 0;
            it = mPrograms.erase(it);
        } else {
            ++it;
        }
    }
    // The device's current shader slots are cleared if they refer to the shader being destroyed.
    if (mVertexShader == shader) mVertexShader = nullptr;
    if (mPixelShader == shader) mPixelShader = nullptr;
}

}  // namespace qv::d3d9
