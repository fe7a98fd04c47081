#pragma once
// Everything of the OpenGL state the GL device may change, taken before a
// movie pass and put back after it, so that the host's renderer (and its
// cache of that state) finds the context as it left it.

#include "Platform/D3D9/GLApi.h"

namespace qv::d3d9 {

class GLHostState {
public:
    enum { Units = 8 };
    void capture();
    void restore() const;

private:
    GLint program = 0, vertexArray = 0, arrayBuffer = 0, activeTexture = GL_TEXTURE0;
    GLint textures[Units] = {}, samplers[Units] = {};
    GLboolean blend = 0;
    GLint blendSourceRgb = 0, blendDestinationRgb = 0, blendSourceAlpha = 0, blendDestinationAlpha = 0;
    GLint blendEquationRgb = 0, blendEquationAlpha = 0;
    GLboolean depthTest = 0, depthMask = 1;
    GLint depthFunction = GL_LESS;
    GLfloat depthRange[2] = {0, 1};
    GLboolean stencilTest = 0;
    // Front and back faces: function, reference, value mask, write mask, fail, depth fail, pass.
    GLint stencil[2][7] = {};
    GLboolean colorMask[4] = {1, 1, 1, 1};
    GLboolean scissorTest = 0;
    GLint scissorBox[4] = {}, viewport[4] = {};
    GLboolean cullFace = 0;
    GLint cullFaceMode = GL_BACK, frontFace = GL_CCW;
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    GLboolean alphaTest = 0, polygonOffsetFill = 0, alphaToCoverage = 0, colorLogicOp = 0;
    GLboolean clipDistances[6] = {};
    GLfloat clearColor[4] = {}, clearDepth = 1;
    GLint clearStencil = 0;
    GLint unpackAlignment = 4, unpackRowLength = 0, unpackSkipPixels = 0, unpackSkipRows = 0, unpackBuffer = 0;
};

}  // namespace qv::d3d9
