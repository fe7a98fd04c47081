/*
 * Saves and puts back the parts of the OpenGL context state that the GL device may change.
 * capture() reads each value with glGet* or glIsEnabled into the members, and restore() writes
 * every member back with the matching setter, in much the same groups. Texture and sampler
 * bindings belong to a texture unit, so both methods switch units in a loop and then select the
 * unit that was active when the state was taken. capture() has to run before the device touches
 * the context. A restore() without a capture() writes the member defaults.
 */
#include "Platform/D3D9/GLHostState.h"

namespace qv::d3d9 {

namespace {

// Turns a saved GLboolean into an explicit glEnable or glDisable, so the capability is set in both
// cases instead of only when it was on.
void SetEnabled(GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); }

}  // namespace

void GLHostState::capture() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // The array buffer binding is context state and is not part of the vertex array object, so it
    // is saved on its own next to the VAO.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    for (int unit = 0; unit < Units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        // The sampler binding is per unit, so it is read while that unit is selected, just like
        // the texture binding.
        glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
    }
    glActiveTexture(GLenum(activeTexture));

    blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSourceRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDestinationRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSourceAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDestinationAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquationRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquationAlpha);

    depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    glGetFloatv(GL_DEPTH_RANGE, depthRange);

    stencilTest = glIsEnabled(GL_STENCIL_TEST);
    // The order of each row fixes the layout of stencil[face]: function, reference, value mask,
    // write mask, fail, depth fail, pass. restore() reads indices 0 to 6 in this order, so any
    // reordering here must be made there too.
    const GLenum names[2][7] = {
        {GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_WRITEMASK, GL_STENCIL_FAIL,
         GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS},
        {GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_WRITEMASK,
         GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS}};
    for (int face = 0; face < 2; ++face)
        for (int i = 0; i < 7; ++i) glGetIntegerv(names[face][i], &stencil[face][i]);

    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    glGetIntegerv(GL_VIEWPORT, viewport);
    cullFace = glIsEnabled(GL_CULL_FACE);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFaceMode);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    // The array receives two values, which restore() applies to the front and the back faces
    // separately.
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    alphaTest = glIsEnabled(GL_ALPHA_TEST);
    polygonOffsetFill = glIsEnabled(GL_POLYGON_OFFSET_FILL);
    alphaToCoverage = glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE);
    colorLogicOp = glIsEnabled(GL_COLOR_LOGIC_OP);
    for (int i = 0; i < 6; ++i) clipDistances[i] = glIsEnabled(GL_CLIP_DISTANCE0 + i);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil);
    // The unpack settings and the unpack buffer are saved because texture uploads change them
    // (GLScopedUpload sets the alignment to 1 and unbinds the unpack buffer).
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &unpackSkipPixels);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpackSkipRows);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
}

void GLHostState::restore() const {
    // The program and the VAO are put back first. The array buffer binding follows, and it is
    // independent of the VAO.
    glUseProgram(GLuint(program));
    glBindVertexArray(GLuint(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    for (int unit = 0; unit < Units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, GLuint(textures[unit]));
        glBindSampler(GLuint(unit), GLuint(samplers[unit]));
    }
    // Selecting the saved unit last leaves the unit that was current at capture() as the current
    // one.
    glActiveTexture(GLenum(activeTexture));

    SetEnabled(GL_BLEND, blend);
    // The values were read as GLint and are cast back to the enum and bit-pattern types that the
    // setters take.
    glBlendFuncSeparate(GLenum(blendSourceRgb), GLenum(blendDestinationRgb), GLenum(blendSourceAlpha),
                        GLenum(blendDestinationAlpha));
    glBlendEquationSeparate(GLenum(blendEquationRgb), GLenum(blendEquationAlpha));

    SetEnabled(GL_DEPTH_TEST, depthTest);
    glDepthMask(depthMask);
    glDepthFunc(GLenum(depthFunction));
    glDepthRange(depthRange[0], depthRange[1]);

    SetEnabled(GL_STENCIL_TEST, stencilTest);
    const GLenum faces[2] = {GL_FRONT, GL_BACK};
    for (int face = 0; face < 2; ++face) {
        const GLint* s = stencil[face];
        // s[1] is the reference, s[2] the value mask and s[3] the write mask, all in the layout of
        // the names table in capture().
        glStencilFuncSeparate(faces[face], GLenum(s[0]), s[1], GLuint(s[2]));
        glStencilMaskSeparate(faces[face], GLuint(s[3]));
        glStencilOpSeparate(faces[face], GLenum(s[4]), GLenum(s[5]), GLenum(s[6]));
    }

    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    SetEnabled(GL_SCISSOR_TEST, scissorTest);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    SetEnabled(GL_CULL_FACE, cullFace);
    glCullFace(GLenum(cullFaceMode));
    glFrontFace(GLenum(frontFace));
    // The two saved polygon modes go to the front and back faces with separate calls.
    glPolygonMode(GL_FRONT, GLenum(polygonMode[0]));
    glPolygonMode(GL_BACK, GLenum(polygonMode[1]));
    SetEnabled(GL_ALPHA_TEST, alphaTest);
    SetEnabled(GL_POLYGON_OFFSET_FILL, polygonOffsetFill);
    SetEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, alphaToCoverage);
    SetEnabled(GL_COLOR_LOGIC_OP, colorLogicOp);
    for (int i = 0; i < 6; ++i) SetEnabled(GL_CLIP_DISTANCE0 + i, clipDistances[i]);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    glClearDepth(clearDepth);
    glClearStencil(clearStencil);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, unpackSkipPixels);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, unpackSkipRows);
    // The unpack buffer is rebound last, after the pixel-store values.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpackBuffer));
}

}  // namespace qv::d3d9
