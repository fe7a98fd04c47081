#pragma once
// Shader code for the D3D9-shaped device. The original compiled HLSL text
// at run time for a profile ("vs_2_0", "ps_2_0") and entry point and handed
// the result to CreateVertexShader or CreatePixelShader; here the text is
// GLSL (version 1.20, entry "main") and CompileShader checks the profile and
// entry and keeps the text for the device, which compiles it when a draw
// first uses it (the GL device; the recording device never compiles).

#include "Platform/D3D9/D3D9Device.h"

#include <string>

namespace qv::d3d9 {

enum class ShaderStage { Vertex, Pixel };

class ShaderCode : public Unknown {
public:
    ShaderCode(ShaderStage stage, std::string text) : mStage(stage), mText(std::move(text)) {}
    ShaderStage stage() const { return mStage; }
    const std::string& text() const { return mText; }

private:
    ShaderStage mStage;
    std::string mText;
};

// Profiles "vs_2_0" and "ps_2_0" only, entry "main" only; the text must
// define main. On failure the reason goes to errors (when given).
HRESULT CompileShader(const char* text, UINT length, const char* entry, const char* profile, ShaderCode** code,
                      std::string* errors);

}  // namespace qv::d3d9
