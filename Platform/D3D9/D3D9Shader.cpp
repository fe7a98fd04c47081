/*
 * Checks a shader request and, when it passes, wraps the GLSL text with its stage in a new
 * ShaderCode; nothing is compiled here.
 */
#include "Platform/D3D9/D3D9Shader.h"

#include <cstring>

namespace qv::d3d9 {

HRESULT CompileShader(const char* text, UINT length, const char* entry, const char* profile, ShaderCode** code,
                      std::string* errors) {
    // Each refusal writes its reason when errors is given and returns D3DERR_INVALIDCALL; after
    // the first check, *code is already null.
    auto fail = [&](const char* why) {
        if (errors) *errors = why;
        return D3DERR_INVALIDCALL;
    };
    if (!code) return fail("no output for the shader code");
    *code = nullptr;
    if (!text || !length) return fail("empty shader text");
    if (!entry || std::strcmp(entry, "main") != 0) return fail("the entry point must be \"main\"");
    ShaderStage stage;
    if (profile && std::strcmp(profile, "vs_2_0") == 0)
        stage = ShaderStage::Vertex;
    else if (profile && std::strcmp(profile, "ps_2_0") == 0)
        stage = ShaderStage::Pixel;
    else
        return fail("unknown shader profile");
    std::string source(text, length);
    // A plain substring search, so "void main" anywhere in the text passes.
    if (source.find("void main") == std::string::npos) return fail("the text defines no main");
    *code = new ShaderCode(stage, std::move(source));
    return D3D_OK;
}

}  // namespace qv::d3d9
