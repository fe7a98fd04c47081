/*
 * Writes a folder of well-formed OGRE resources for the script-parse benchmarks. It holds small
 * DDS textures and font pages, and GLSL vertex and fragment sources whose lighting includes each
 * include a fog file. It also holds ARB assembler programs, program scripts, material scripts over
 * abstract bases, compositors, a font definition, overlays and particle systems. Each generator
 * builds its text from indices alone; writeHonestScriptLibrary calls them all and writes the files
 * in one pass. The scripts name one another across files: materials name programs and compositors,
 * and compositors, overlays and particles name Plain materials. Names, counts and moduli must stay
 * in step between generators.
 */
#include "bench/resource/HonestScriptLibrary.h"

#include "tools/MediaWriters/DdsWriter.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvbench {

namespace {

// Texture names wrap modulo this count, so only these sixteen files are written and referred to.
constexpr int kTextures = 16;
constexpr int kFonts = 4;
// Each program script defines this many vertex and fragment programs, and the writer writes as
// many .vert and .frag sources per script.
constexpr int kProgramsPerKind = 4;  // vertex and fragment programs of a program script
constexpr int kMaterialsPerScript = 20;
constexpr int kAssemblerPrograms = 4;
constexpr int kLightingIncludes = 6;  // shared files the sources include, each including the fog's
// Material scripts pick Blur_(script % 12), and compositorScript writes Blur_0 to Blur_11.
constexpr int kCompositors = 12;

// False when the file cannot be opened or the write fails. Callers fold this into one flag, so
// every file is still attempted.
bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// name("VP", 2, 3) gives "Bench/VP_2_3".
std::string name(const char* stem, int first, int second) {
    return std::string("Bench/") + stem + "_" + std::to_string(first) + "_" + std::to_string(second);
}

// texture(21) gives "bench_tex_5.dds".
std::string texture(int index) { return "bench_tex_" + std::to_string(index % kTextures) + ".dds"; }

// Shading helpers as sample shaders carry them: some hundred lines each
// source goes through OGRE's preprocessor and its reading of uniforms.
std::string helpers(int count) {
    std::ostringstream out;
    for (int i = 0; i < count; ++i)
        out << "// Attenuation of light " << i << " over its range, smoothed at both ends.\n"
            << "float attenuation" << i << "(float distance, vec4 range)\n{\n"
            << "    float near = clamp((distance - range.x) / max(range.y - range.x, 0.0001), 0.0, 1.0);\n"
            << "    float far = 1.0 / (range.z + range.w * distance + 0.5 * distance * distance);\n"
            << "    return smoothstep(0.0, 1.0, 1.0 - near) * far;\n"
            << "}\n\n";
    return out.str();
}

// The fog include makes any source that includes this file read two levels of includes. The rim
// exponent is index + 2, e.g. 4.0 for index 2.
std::string lightingInclude(int index) {
    std::ostringstream out;
    out << "// Rim lighting shared by the sources that include it.\n"
        << "#include \"bench_fog.glsl\"\n"
        << "float rim" << index << "(vec3 normal, vec3 eye)\n{\n"
        << "    return pow(1.0 - clamp(dot(normalize(normal), normalize(eye)), 0.0, 1.0), " << index + 2 << ".0);\n"
        << "}\n";
    return out.str();
}

const char* const kFogInclude =
    "// Exponential fog, included by each lighting file.\n"
    "float fogOf(float depth, float density)\n{\n"
    "    return exp(-density * depth);\n"
    "}\n";

// Wraps modulo six, so any script or index maps to one of the written lighting files.
std::string lightingIncludeName(int index) { return "bench_lighting_" + std::to_string(index % kLightingIncludes) + ".glsl"; }

// Includes lighting file `script` modulo six. offsets is declared with 2 + index entries, and the
// loop below adds exactly that many, so every subscript stays within the array.
std::string vertexSource(int script, int index) {
    std::ostringstream out;
    out << "#version 120\n"
        << "#include \"" << lightingIncludeName(script) << "\"\n"
        << "uniform mat4 worldViewProj;\n"
        << "uniform vec4 scale;\n"
        << "uniform vec4 offsets[" << 2 + index << "];\n"
        << "uniform float wave;\n"
        << "uniform vec4 lightRanges[8];\n"
        << "uniform vec4 lightPositions[8];\n";
    // Skinning, as the hardware-skinning samples do it: bone matrices as rows.
    if (index == 1) out << "uniform vec4 worldMatrix3x4Array[240];\nattribute vec4 blendIndices;\n";
    out << "#ifdef BENCH_SWAY\n"
        << "uniform vec3 sway;\n"
        << "#endif\n"
        << "varying float lit;\n\n"
        << helpers(8)
        << "void main()\n{\n"
        << "    vec4 position = gl_Vertex * scale;\n";
    // Three vec4 rows per bone, matching the worldMatrix3x4Array declared only when index is 1.
    if (index == 1)
        out << "    int bone = int(blendIndices.x) * 3;\n"
            << "    position = vec4(dot(worldMatrix3x4Array[bone], position), dot(worldMatrix3x4Array[bone + 1], "
               "position), dot(worldMatrix3x4Array[bone + 2], position), 1.0);\n";
    for (int i = 0; i < 2 + index; ++i) out << "    position += offsets[" << i << "] * wave;\n";
    out << "#ifdef BENCH_SWAY\n"
        << "    position.xyz += sway;\n"
        << "#endif\n"
        << "    lit = 0.0;\n";
    for (int i = 0; i < 8; ++i)
        out << "    lit += attenuation" << i << "(distance(position.xyz, lightPositions[" << i << "].xyz), lightRanges["
            << i << "]);\n";
    out << "    gl_Position = worldViewProj * position;\n"
        << "    gl_TexCoord[0] = gl_MultiTexCoord0 * " << script + 1 << ".0;\n"
        << "}\n";
    return out.str();
}

// Includes lighting file script + index + 1, so a fragment source and the vertex source of the
// same stem read different lighting files.
std::string fragmentSource(int script, int index) {
    std::ostringstream out;
    out << "#version 120\n"
        << "#include \"" << lightingIncludeName(script + index + 1) << "\"\n"
        << "uniform sampler2D diffuseMap;\n"
        << "uniform vec4 tint;\n"
        << "uniform float strength;\n"
        << "uniform vec3 lightColours[" << 2 + index << "];\n"
        << "uniform vec4 fogColour;\n"
        << "uniform vec4 fogParams;\n"
        << "varying float lit;\n\n"
        << helpers(6)
        << "void main()\n{\n"
        << "    vec3 light = vec3(0.0);\n";
    // lightColours holds 2 + index entries, the same count this loop reads.
    for (int i = 0; i < 2 + index; ++i) out << "    light += lightColours[" << i << "] * lit;\n";
    // fogOf comes only through the lighting include's own include, so the source depends on both
    // levels being resolved.
    out << "    float fog = attenuation0(gl_FragCoord.z / gl_FragCoord.w, fogParams) * fogOf(gl_FragCoord.z, 0.01);\n"
        << "    vec4 colour = texture2D(diffuseMap, gl_TexCoord[0].xy) * tint * strength + vec4(light, 0.0);\n"
        << "    gl_FragColor = mix(fogColour, colour, fog);\n"
        << "}\n";
    return out.str();
}

// Half the programs set default parameters, a quarter are compiled with a
// define; one more compiles a vertex source again with the define, and a
// fragment program that no pass refers to shares a source too.
std::string programScript(int script) {
    std::ostringstream out;
    for (int index = 0; index < kProgramsPerKind; ++index) {
        const std::string stem = std::to_string(script) + "_" + std::to_string(index);
        out << "vertex_program " << name("VP", script, index) << " glsl\n{\n"
            << "    source bench_v_" << stem << ".vert\n";
        if (index == 3) out << "    preprocessor_defines BENCH_SWAY=1\n";
        if (index % 2 == 0)
            out << "    default_params\n    {\n"
                << "        param_named_auto worldViewProj worldviewproj_matrix\n"
                << "        param_named scale float4 1 1 1 1\n"
                << "        param_named wave float 0.5\n"
                << "        param_named offsets[1] float4 0 0.25 0 0\n"
                << "    }\n";
        out << "}\n\n";
        out << "fragment_program " << name("FP", script, index) << " glsl\n{\n"
            << "    source bench_f_" << stem << ".frag\n";
        if (index % 2 == 0)
            out << "    default_params\n    {\n"
                << "        param_named diffuseMap int 0\n"
                << "        param_named tint float4 1 1 1 1\n"
                << "        param_named strength float 1\n"
                << "    }\n";
        out << "}\n\n";
    }
    out << "vertex_program " << name("VPSway", script, 0) << " glsl\n{\n"
        << "    source bench_v_" << script << "_0.vert\n"
        << "    preprocessor_defines BENCH_SWAY=1\n"
        << "}\n\n"
        << "fragment_program " << name("FPSpare", script, 1) << " glsl\n{\n"
        << "    source bench_f_" << script << "_1.frag\n"
        << "}\n\n";
    return out.str();
}

// Each program's parameters fill program.local[0] (the scale) and local[1..4], where the
// world-view-projection matrix lands, as the shared source reads them.
std::string assemblerScript() {
    std::ostringstream out;
    for (int index = 0; index < kAssemblerPrograms; ++index)
        out << "vertex_program Bench/AsmVP_" << index << " asm\n{\n"
            << "    source bench_asm_" << index << ".vp\n"
            << "    syntax arbvp1\n"
            << "    default_params\n    {\n"
            << "        param_indexed 0 float4 1 1 1 1\n"
            << "        param_indexed_auto 1 worldviewproj_matrix\n"
            << "    }\n}\n\n";
    return out.str();
}

// One source shared by all assembler programs, written once per .vp file.
const char* const kAssemblerSource =
    "!!ARBvp1.0\n"
    "PARAM scale = program.local[0];\n"
    "PARAM mvp[4] = { program.local[1..4] };\n"
    "TEMP position;\n"
    "MUL position, vertex.position, scale;\n"
    "DP4 result.position.x, mvp[0], position;\n"
    "DP4 result.position.y, mvp[1], position;\n"
    "DP4 result.position.z, mvp[2], position;\n"
    "DP4 result.position.w, mvp[3], position;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "END\n";

// A rich abstract base, each material setting its variables; a few plain
// materials; one using an assembler program.
std::string materialScript(int script, const ScriptLibrarySize& size) {
    const int programs = script % size.programScripts;
    std::ostringstream out;
    out << "abstract material Bench/Base_" << script << "\n{\n"
        << "    technique\n    {\n"
        << "        pass Lit\n        {\n"
        << "            ambient 0.5 0.5 0.5\n"
        << "            diffuse $diffuse\n"
        << "            texture_unit Diffuse\n            {\n"
        << "                texture_alias DiffuseMap\n"
        << "                texture $diffuseMap\n"
        << "                tex_address_mode wrap\n"
        << "                filtering trilinear\n"
        << "            }\n"
        << "        }\n"
        << "        pass Glow\n        {\n"
        << "            scene_blend add\n"
        << "            depth_write off\n"
        << "            texture_unit\n            {\n"
        << "                texture " << texture(script + 3) << "\n"
        << "                scroll_anim 0.1 0\n"
        << "            }\n"
        << "            texture_unit Sparkle\n            {\n"
        << "                anim_texture " << texture(script) << " " << texture(script + 1) << " " << texture(script + 2)
        << " 1.5\n"
        << "            }\n"
        << "        }\n"
        << "    }\n"
        << "    technique Fallback\n    {\n"
        << "        pass\n        {\n"
        << "            diffuse $diffuse\n"
        << "            texture_unit\n            {\n"
        << "                texture $diffuseMap\n"
        << "            }\n"
        << "        }\n"
        << "    }\n"
        << "}\n\n";
    for (int index = 0; index < kMaterialsPerScript; ++index) {
        // Indices 4, 9, 14 and 19 become plain materials. Compositors, overlays and particles
        // refer to exactly these names.
        if (index % 5 == 4) {
            out << "material " << name("Plain", script, index) << "\n{\n"
                << "    technique\n    {\n        pass\n        {\n"
                << "            lighting off\n"
                << "            texture_unit\n            {\n"
                << "                texture " << texture(script * 7 + index) << "\n"
                << "            }\n"
                << "        }\n    }\n}\n\n";
            continue;
        }
        const int program = index % kProgramsPerKind;
        // Indices 3, 8, 13 and 18 take the swaying vertex program. Index 7 takes VP_p_3 with
        // FP_p_0, since the fragment program is the next one round.
        const std::string vertexProgram =
            index % 5 == 3 ? name("VPSway", programs, 0) : name("VP", programs, program);
        // Index 10 gives shade 0.5, which varies the colours set below.
        const float shade = float(index) / kMaterialsPerScript;
        // The programs join the base's pass Lit (a program's name cannot be a variable).
        out << "material " << name("M", script, index) << " : Bench/Base_" << script << "\n{\n"
            << "    set $diffuse \"" << shade << " 0.7 0.6\"\n"
            << "    set $scale \"1 " << 1 + shade << " 1 1\"\n"
            << "    set $tint \"1 0.9 " << shade << " 1\"\n"
            << "    set $diffuseMap " << texture(script + index) << "\n"
            << "    technique\n    {\n        pass Lit\n        {\n"
            << "            vertex_program_ref " << vertexProgram << "\n            {\n"
            << "                param_named scale float4 $scale\n"
            << "                param_named_auto worldViewProj worldviewproj_matrix\n"
            << "            }\n"
            << "            fragment_program_ref " << name("FP", programs, (program + 1) % kProgramsPerKind)
            << "\n            {\n"
            << "                param_named tint float4 $tint\n"
            << "                param_named strength float 0.75\n"
            << "            }\n"
            << "        }\n    }\n"
            << "}\n\n";
    }
    // A sky of six faces, and a layer showing a compositor's texture.
    out << "material " << name("Sky", script, 0) << "\n{\n"
        << "    technique\n    {\n        pass\n        {\n"
        << "            lighting off\n"
        << "            depth_write off\n"
        << "            texture_unit\n            {\n"
        << "                cubic_texture";
    // Six faces from consecutive textures, wrapping modulo sixteen through texture().
    for (int face = 0; face < 6; ++face) out << " " << texture(script + face);
    out << " separateUV\n"
        << "                tex_address_mode clamp\n"
        << "            }\n"
        << "        }\n    }\n}\n\n"
        << "material " << name("Glowing", script, 0) << "\n{\n"
        << "    technique\n    {\n        pass\n        {\n"
        << "            texture_unit\n            {\n"
        << "                content_type compositor Bench/Blur_" << script % kCompositors << " rt0\n"
        << "            }\n"
        << "        }\n    }\n}\n\n";
    // Only scripts 0 to 3 get this material, one for each assembler program written.
    if (script < kAssemblerPrograms)
        out << "material " << name("Asm", script, 0) << "\n{\n"
            << "    technique\n    {\n        pass\n        {\n"
            << "            vertex_program_ref Bench/AsmVP_" << script << "\n            {\n"
            << "                param_indexed 0 float4 2 2 2 1\n"
            << "            }\n"
            << "        }\n    }\n}\n\n";
    return out.str();
}

// Compositors rendering the scene into textures of their own, cleared
// first, the first sharing a global texture the others refer to.
std::string compositorScript() {
    std::ostringstream out;
    for (int index = 0; index < kCompositors; ++index) {
        out << "compositor Bench/Blur_" << index << "\n{\n"
            << "    technique\n    {\n"
            << "        texture rt0 target_width_scaled 0.5 target_height_scaled 0.5 PF_A8R8G8B8\n"
            << "        texture rt1 128 128 PF_R8G8B8\n";
        if (index == 0)
            out << "        texture history 64 64 PF_A8R8G8B8 global_scope\n";
        else
            out << "        texture_ref history Bench/Blur_0 history\n";
        out << "        target rt0\n        {\n            input previous\n        }\n"
            << "        target rt1\n        {\n            input none\n"
            << "            pass clear\n            {\n                buffers colour depth\n            }\n"
            << "            pass render_scene\n            {\n                first_render_queue 10\n"
            << "                last_render_queue 90\n            }\n"
            << "        }\n"
            << "        target_output\n        {\n            input none\n"
            << "            pass render_quad\n            {\n"
            << "                material " << name("Plain", index, 4) << "\n"
            << "                input 0 rt0\n"
            << "                input 1 rt1\n"
            << "            }\n"
            << "        }\n"
            << "    }\n}\n\n";
    }
    return out.str();
}

std::string fontScript() {
    std::ostringstream out;
    for (int index = 0; index < kFonts; ++index) {
        out << "font Bench/Font_" << index << "\n{\n"
            << "    type image\n"
            << "    source bench_font_" << index << ".dds\n";
        // Letters A to Z on a grid of 8 by 4 cells, each 1/8 wide and 1/4 high. Glyph 10 (K) gives
        // u = 0.25 and v = 0.25, so its cell is 0.25 0.25 0.375 0.5.
        for (int glyph = 0; glyph < 26; ++glyph) {
            const float u = float(glyph % 8) / 8, v = float(glyph / 8) / 4;
            out << "    glyph " << char('A' + glyph) << " " << u << " " << v << " " << u + 0.125f << " " << v + 0.25f
                << "\n";
        }
        out << "}\n\n";
    }
    return out.str();
}

// Two element templates come first, so the four overlays after them can derive their Main and
// Title elements from them with ":". Materials wrap modulo the material script count, fonts modulo
// four.
std::string overlayScript(int script, const ScriptLibrarySize& size) {
    const std::string frame = "Bench/Frame_" + std::to_string(script);
    const std::string label = "Bench/Label_" + std::to_string(script);
    std::ostringstream out;
    out << "overlay_element " << frame << " Panel\n{\n"
        << "    metrics_mode pixels\n"
        << "    width 200\n"
        << "    height 100\n"
        << "    material " << name("Plain", script % size.materialScripts, 4) << "\n"
        << "}\n\n"
        << "overlay_element " << label << " TextArea\n{\n"
        << "    font_name Bench/Font_" << script % kFonts << "\n"
        << "    char_height 0.05\n"
        << "    colour 1 1 1\n"
        << "}\n\n";
    // Z-orders 100 to 103, with each overlay's panel shifted 0.05 further left.
    for (int index = 0; index < 4; ++index) {
        const std::string overlay = name("Hud", script, index);
        out << "overlay " << overlay << "\n{\n"
            << "    zorder " << 100 + index << "\n"
            << "    overlay_element " << overlay << "/Main Panel : " << frame << "\n    {\n"
            << "        left " << 0.05 * index << "\n"
            << "        top 0.1\n"
            << "        overlay_element " << overlay << "/Title TextArea : " << label << "\n        {\n"
            << "            caption LEVEL\n"
            << "        }\n"
            << "        overlay_element " << overlay << "/Icon Panel\n        {\n"
            << "            width 0.05\n"
            << "            height 0.05\n"
            << "            material " << name("Plain", (script + index) % size.materialScripts, 9) << "\n"
            << "        }\n"
            << "    }\n"
            << "}\n\n";
    }
    return out.str();
}

// Ten systems per script with quotas 100 to 190. The material of system index in script s is
// Plain_((3s + index) % materialScripts)_14.
std::string particleScript(int script, const ScriptLibrarySize& size) {
    std::ostringstream out;
    for (int index = 0; index < 10; ++index)
        out << "particle_system " << name("Smoke", script, index) << "\n{\n"
            << "    material " << name("Plain", (script * 3 + index) % size.materialScripts, 14) << "\n"
            << "    particle_width 1\n"
            << "    particle_height 1\n"
            << "    quota " << 100 + 10 * index << "\n"
            << "    billboard_type point\n"
            << "    emitter Point\n    {\n"
            << "        angle 15\n"
            << "        emission_rate 20\n"
            << "        time_to_live 4\n"
            << "        direction 0 1 0\n"
            << "        velocity_min 1\n"
            << "        velocity_max 2\n"
            << "        colour_range_start 1 1 1\n"
            << "        colour_range_end 0.5 0.5 0.5\n"
            << "    }\n"
            << "    emitter Box\n    {\n"
            << "        width 2\n        height 2\n        depth 2\n"
            << "        emission_rate 5\n"
            << "    }\n"
            << "    affector LinearForce\n    {\n        force_vector 0 -1 0\n    }\n"
            << "    affector ColourFader\n    {\n        red -0.2\n        green -0.2\n        blue -0.2\n    }\n"
            << "    affector Scaler\n    {\n        rate 0.5\n    }\n"
            << "}\n\n";
    return out.str();
}

}  // namespace

// Returns "" when everything was written, or a message. Exceptions from making the folder or
// writing textures are caught and their text returned. A failed script write only clears the flag,
// so the remaining files are still written.
std::string writeHonestScriptLibrary(const std::string& folder, const ScriptLibrarySize& size) {
    try {
        std::filesystem::create_directories(folder);
        const std::string at = folder + "/";
        bool written = true;
        for (int index = 0; index < kTextures; ++index)
            qv::tools::writeDds(at + texture(index), 8, 8, [index](int x, int y) {
                // Pixel (3, 5) of texture 2 is (96, 160, 32, 255); with 8 pixels a side, x * 32
                // stays within a byte.
                return qv::tools::Rgba{std::uint8_t(x * 32), std::uint8_t(y * 32), std::uint8_t(index * 16), 255};
            });
        for (int index = 0; index < kFonts; ++index)
            qv::tools::writeDds(at + "bench_font_" + std::to_string(index) + ".dds", 64, 64, [](int x, int y) {
                // Alpha checkerboard of 4-pixel squares: x = 5, y = 1 gives (1 + 0) % 2 = 1, so
                // 255.
                const std::uint8_t ink = (x / 4 + y / 4) % 2 ? 255 : 0;
                return qv::tools::Rgba{255, 255, 255, ink};
            });
        // The stems here match the "source bench_v_<stem>.vert" and ".frag" lines programScript
        // writes for the same script.
        for (int script = 0; script < size.programScripts; ++script) {
            written &= writeText(at + "bench_programs_" + std::to_string(script) + ".program", programScript(script));
            for (int index = 0; index < kProgramsPerKind; ++index) {
                const std::string stem = std::to_string(script) + "_" + std::to_string(index);
                written &= writeText(at + "bench_v_" + stem + ".vert", vertexSource(script, index));
                written &= writeText(at + "bench_f_" + stem + ".frag", fragmentSource(script, index));
            }
        }
        // All six lighting files are written, since lightingIncludeName wraps any index into this
        // range.
        for (int index = 0; index < kLightingIncludes; ++index)
            written &= writeText(at + lightingIncludeName(index), lightingInclude(index));
        written &= writeText(at + "bench_fog.glsl", kFogInclude);
        written &= writeText(at + "bench_assembler.program", assemblerScript());
        for (int index = 0; index < kAssemblerPrograms; ++index)
            written &= writeText(at + "bench_asm_" + std::to_string(index) + ".vp", kAssemblerSource);
        for (int script = 0; script < size.materialScripts; ++script)
            written &= writeText(at + "bench_materials_" + std::to_string(script) + ".material",
                                 materialScript(script, size));
        written &= writeText(at + "bench.compositor", compositorScript());
        written &= writeText(at + "bench.fontdef", fontScript());
        for (int script = 0; script < size.overlayScripts; ++script)
            written &= writeText(at + "bench_hud_" + std::to_string(script) + ".overlay", overlayScript(script, size));
        for (int script = 0; script < size.particleScripts; ++script)
            written &= writeText(at + "bench_smoke_" + std::to_string(script) + ".particle",
                                 particleScript(script, size));
        return written ? "" : "a file of " + folder + " could not be written";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

}  // namespace qvbench
