/*
 * Reads the version, renderer name, limits and needed features of the current OpenGL context into
 * a GLContextInfo. missing() then judges whether the device can run on it. A feature counts as
 * present when the core version includes it or when the extension is listed.
 */
#include "Platform/D3D9/GLApi.h"

#include <cstdio>
#include <cstring>

namespace qv::d3d9 {

namespace {

// Walks the indexed extension list once per query, comparing whole names. This needs glGetStringi,
// which Query only calls on a 3.0 or later context.
bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (ext && std::strcmp(ext, name) == 0) return true;
    }
    return false;
}

}  // namespace

GLContextInfo GLContextInfo::Query() {
    GLContextInfo info;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // With no version string, or one that does not parse as two numbers, major stays 0, and
    // missing() reports that there is no context.
    if (!version || std::sscanf(version, "%d.%d", &info.major, &info.minor) != 2) return info;
    if (const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) info.renderer = name;
    // glGetStringi exists from 3.0 on; older contexts are refused anyway.
    const bool modern = info.atLeast(3, 0);
    info.vertexArrayObjects = modern;
    info.samplerObjects = info.atLeast(3, 3) || (modern && HasExtension("GL_ARB_sampler_objects"));
    info.bgraVertexColors = info.atLeast(3, 2) || (modern && HasExtension("GL_ARB_vertex_array_bgra"));
    info.s3tc = modern && HasExtension("GL_EXT_texture_compression_s3tc");
    info.baseVertex = info.atLeast(3, 2) || (modern && HasExtension("GL_ARB_draw_elements_base_vertex"));
    info.bufferStorage = info.atLeast(4, 4) || (modern && HasExtension("GL_ARB_buffer_storage"));
    // Both limits are read whatever the version; they stay 0 if the queries write nothing.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info.maxTextureSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &info.textureUnits);
    return info;
}

std::string GLContextInfo::missing() const {
    // Checked in order, so only the first lack is reported.
    if (!major) return "no current OpenGL context";
    if (!atLeast(3, 0)) return "OpenGL 3.0 or later is needed, the context has " + std::to_string(major) + "." +
                               std::to_string(minor);
    if (!samplerObjects) return "the context has no sampler objects";
    return {};
}

}  // namespace qv::d3d9
