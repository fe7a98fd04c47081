#pragma once
// The OpenGL entry points of the GL device, declared by the system headers
// and exported by libGL; which of them the current context really has is
// checked once (GLContextInfo) before any is used.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace qv::d3d9 {

// What the current context offers the device.
struct GLContextInfo {
    int major = 0, minor = 0;
    bool vertexArrayObjects = false;
    bool samplerObjects = false;
    bool bgraVertexColors = false;
    bool s3tc = false;
    bool bufferStorage = false;  // immutable storage, mapped persistently
    bool baseVertex = false;     // indexed draws that add a base vertex
    int maxTextureSize = 0;
    int textureUnits = 0;
    std::string renderer;

    static GLContextInfo Query();
    bool atLeast(int wantMajor, int wantMinor) const {
        return major > wantMajor || (major == wantMajor && minor >= wantMinor);
    }
    // Why the device cannot work here; empty when it can.
    std::string missing() const;
};

}  // namespace qv::d3d9
