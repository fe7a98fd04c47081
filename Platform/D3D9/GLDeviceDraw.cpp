// The GL device's draws: the Direct3D 9 state becomes OpenGL state (only
// what changed since the last draw of the pass), then OpenGL draws.
#include "Platform/D3D9/GLDeviceImpl.h"

#include <algorithm>
#include <cstring>

namespace qv::d3d9 {

namespace {

// Any value outside the table blends as GL_ONE.
GLenum BlendFactor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
    }
}

// D3DBLENDOP_ADD and any unknown value become GL_FUNC_ADD.
GLenum BlendEquation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Unknown values compare as GL_ALWAYS.
GLenum CompareFunction(DWORD function) {
    switch (function) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The SAT operations clamp, like GL_INCR and GL_DECR, while INCR and DECR wrap; KEEP and unknown
// values keep the stored value.
GLenum StencilOperation(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// D3DPT_TRIANGLELIST and any unknown type draw as GL_TRIANGLES.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLES;
    }
}

void SetEnabled(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }

// Attribute locations of the programs' inputs (see D3D9Device.h).
int AttributeLocation(const D3DVERTEXELEMENT9& e) {
    // The position becomes 0, texture coordinate 0 becomes 1, and colours 0 and 1 become 2 and 3.
    // Everything else is -1 and is skipped, so every location fits setAttributes' used[4].
    if (e.Usage == D3DDECLUSAGE_POSITION && e.UsageIndex == 0) return 0;
    if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex == 0) return 1;
    if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex < 2) return 2 + e.UsageIndex;
    return -1;
}

}  // namespace

// Turns a row counted from the top into OpenGL's bottom-up window row. On a 600-row target, an
// area at top 100 that is 200 rows high starts at row 300; a top-down target keeps 100.
GLint GLDeviceImpl::targetY(int32_t top, int32_t height) const {
    return mOptions.topDownTarget ? top : GLint(mOptions.targetHeight) - top - height;
}

// Skipped only when the applied state is valid and neither the viewport nor the target height
// changed. The height matters because it takes part in the row flip, and while applyRenderStates
// resends everything, valid is still false, so the viewport is always sent.
void GLDeviceImpl::applyViewport() {
    const D3DVIEWPORT9& v = mViewport;
    if (mApplied.valid && std::memcmp(&mApplied.viewport, &v, sizeof v) == 0 &&
        mApplied.targetHeight == mOptions.targetHeight)
        return;
    glViewport(GLint(v.X), targetY(int32_t(v.Y), int32_t(v.Height)), GLsizei(v.Width), GLsizei(v.Height));
    glDepthRange(v.MinZ, v.MaxZ);
    mApplied.viewport = v;
    mApplied.targetHeight = mOptions.targetHeight;
}

// Each group of related states is packed into a small array and compared with the copy last sent,
// so OpenGL calls happen only for groups that changed. When the applied state is invalid, every
// group is sent.
void GLDeviceImpl::applyRenderStates() {
    const DWORD* rs = mStates.render;
    const bool all = !mApplied.valid;
    if (all) {
        // What the device never asks for is switched off for the pass.
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        glDisable(GL_COLOR_LOGIC_OP);
        for (int i = 0; i < 6; ++i) glDisable(GL_CLIP_DISTANCE0 + i);
        // The device's vertex array object is bound once per invalidation; later attribute setup
        // lands in it.
        glBindVertexArray(mVertexArray);
    }

    // The alpha factors are folded into one slot as src * 256 + dst, so SRCBLENDALPHA 5 with
    // DESTBLENDALPHA 6 gives 1286. The alpha slots are zero while separate alpha blending is off,
    // so changing unused alpha states causes no resend.
    const DWORD blend[7] = {rs[D3DRS_ALPHABLENDENABLE], rs[D3DRS_SRCBLEND],         rs[D3DRS_DESTBLEND],
                            rs[D3DRS_BLENDOP],          rs[D3DRS_SEPARATEALPHABLENDENABLE],
                            rs[D3DRS_SEPARATEALPHABLENDENABLE] ? rs[D3DRS_SRCBLENDALPHA] * 256 + rs[D3DRS_DESTBLENDALPHA] : 0,
                            rs[D3DRS_SEPARATEALPHABLENDENABLE] ? rs[D3DRS_BLENDOPALPHA] : 0};
    if (all || std::memcmp(blend, mApplied.blend, sizeof blend) != 0) {
        SetEnabled(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0);
        const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
        // Without separate alpha blending, alpha uses the colour factors and equation.
        glBlendFuncSeparate(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]),
                            BlendFactor(separate ? rs[D3DRS_SRCBLENDALPHA] : rs[D3DRS_SRCBLEND]),
                            BlendFactor(separate ? rs[D3DRS_DESTBLENDALPHA] : rs[D3DRS_DESTBLEND]));
        glBlendEquationSeparate(BlendEquation(rs[D3DRS_BLENDOP]),
                                BlendEquation(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP]));
        std::memcpy(mApplied.blend, blend, sizeof blend);
    }

    const DWORD depth[3] = {rs[D3DRS_ZENABLE], rs[D3DRS_ZWRITEENABLE], rs[D3DRS_ZFUNC]};
    if (all || std::memcmp(depth, mApplied.depth, sizeof depth) != 0) {
        SetEnabled(GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != 0);
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));
        std::memcpy(mApplied.depth, depth, sizeof depth);
    }

    // Stencil reference, masks and all three operations form one group, since glStencilFunc and
    // glStencilOp each take several of them.
    const DWORD stencil[8] = {rs[D3DRS_STENCILENABLE], rs[D3DRS_STENCILFUNC], rs[D3DRS_STENCILREF],
                              rs[D3DRS_STENCILMASK],   rs[D3DRS_STENCILWRITEMASK], rs[D3DRS_STENCILFAIL],
                              rs[D3DRS_STENCILZFAIL],  rs[D3DRS_STENCILPASS]};
    if (all || std::memcmp(stencil, mApplied.stencil, sizeof stencil) != 0) {
        SetEnabled(GL_STENCIL_TEST, rs[D3DRS_STENCILENABLE] != 0);
        glStencilFunc(CompareFunction(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
        glStencilOp(StencilOperation(rs[D3DRS_STENCILFAIL]), StencilOperation(rs[D3DRS_STENCILZFAIL]),
                    StencilOperation(rs[D3DRS_STENCILPASS]));
        std::memcpy(mApplied.stencil, stencil, sizeof stencil);
    }

    const DWORD colorWrite = rs[D3DRS_COLORWRITEENABLE];
    if (all || colorWrite != mApplied.colorWrite) {
        // Bit 1 is red, 2 green, 4 blue and 8 alpha; the default of 0xF writes all four.
        glColorMask(colorWrite & 1 ? GL_TRUE : GL_FALSE, colorWrite & 2 ? GL_TRUE : GL_FALSE,
                    colorWrite & 4 ? GL_TRUE : GL_FALSE, colorWrite & 8 ? GL_TRUE : GL_FALSE);
        mApplied.colorWrite = colorWrite;
    }

    const DWORD scissor = rs[D3DRS_SCISSORTESTENABLE];
    // The rectangle counts as a change only while scissoring is on, but it is recorded either way.
    if (all || scissor != mApplied.scissor ||
        (scissor && std::memcmp(&mScissorRect, &mApplied.scissorRect, sizeof mScissorRect) != 0)) {
        SetEnabled(GL_SCISSOR_TEST, scissor != 0);
        // The rectangle {10, 20, 110, 70} on a 600-row bottom-up target becomes glScissor(10, 530,
        // 100, 50).
        if (scissor)
            glScissor(mScissorRect.left, targetY(mScissorRect.top, mScissorRect.bottom - mScissorRect.top),
                      mScissorRect.right - mScissorRect.left, mScissorRect.bottom - mScissorRect.top);
        mApplied.scissor = scissor;
        mApplied.scissorRect = mScissorRect;
    }

    const DWORD raster[2] = {rs[D3DRS_CULLMODE], rs[D3DRS_FILLMODE]};
    if (all || std::memcmp(raster, mApplied.raster, sizeof raster) != 0) {
        // Windings are counted on the screen, whose rows run the other way
        // in OpenGL unless the target is stored top-down.
        SetEnabled(GL_CULL_FACE, rs[D3DRS_CULLMODE] != D3DCULL_NONE);
        glCullFace(GL_BACK);
        const bool cullClockwise = rs[D3DRS_CULLMODE] == D3DCULL_CW;
        // D3DCULL_CCW on a bottom-up target gives GL_CCW front faces. GL then culls its clockwise
        // triangles, which are counter-clockwise on the flipped screen; a top-down target inverts
        // the choice. The front face is set even when culling is off.
        glFrontFace(cullClockwise != mOptions.topDownTarget ? GL_CW : GL_CCW);
        // Any fill mode other than wireframe or point fills.
        glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                         : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                                 : GL_FILL);
        std::memcpy(mApplied.raster, raster, sizeof raster);
    }
    // The viewport goes last, and valid is set only after it, so an invalidated pass always
    // resends the viewport too.
    applyViewport();
    mApplied.valid = true;
}

// After an invalidation, all eight sampler objects are bound again. Parameters are sent only for
// units marked dirty, into the unit's own sampler object, so they survive while the host uses
// others.
void GLDeviceImpl::applySamplers() {
    for (GLuint unit = 0; unit < 8; ++unit) {
        if (!mApplied.samplersBound) glBindSampler(unit, mSamplers[unit]);
        if (!mSamplersDirty[unit]) continue;
        const DWORD* s = mStates.sampler[unit];
        auto wrap = [](DWORD mode) {
            return mode == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : mode == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT : GL_REPEAT;
        };
        // A MIPFILTER of NONE leaves no mipmapping, POINT picks the nearest level, and LINEAR or
        // above blends levels. For example, MINFILTER LINEAR with MIPFILTER POINT gives
        // GL_LINEAR_MIPMAP_NEAREST.
        const bool linearMin = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        float bias;
        // The bias is stored as a float's bits and is copied out rather than converted; zero bits
        // give 0.0f.
        std::memcpy(&bias, &s[D3DSAMP_MIPMAPLODBIAS], sizeof bias);
        glSamplerParameteri(mSamplers[unit], GL_TEXTURE_WRAP_S, wrap(s[D3DSAMP_ADDRESSU]));
        glSamplerParameteri(mSamplers[unit], GL_TEXTURE_WRAP_T, wrap(s[D3DSAMP_ADDRESSV]));
        glSamplerParameteri(mSamplers[unit], GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        glSamplerParameteri(mSamplers[unit], GL_TEXTURE_MAG_FILTER,
                            s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        // bias == bias is false only for NaN, which is replaced by 0.
        glSamplerParameterf(mSamplers[unit], GL_TEXTURE_LOD_BIAS, bias == bias ? bias : 0.0f);
        mSamplersDirty[unit] = false;
    }
    mApplied.samplersBound = true;
}

void GLDeviceImpl::applyTextures() {
    bool switched = false;
    for (int unit = 0; unit < GLHostState::Units; ++unit) {
        GLTexture* t = mTextures[unit];
        // A unit gets texture 0 when it has no texture, when its texture is lost, or when the
        // texture lives in system memory.
        const GLuint name = t && !t->lost && t->pool != D3DPOOL_SYSTEMMEM ? t->name : 0;
        if (name == mApplied.textures[unit]) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, name);
        mApplied.textures[unit] = name;
        switched = true;
    }
    // Other code that binds textures expects unit 0 to be active, so it is made active again after
    // any switch.
    if (switched) glActiveTexture(GL_TEXTURE0);
}

bool GLDeviceImpl::applyProgram() {
    if (!mVertexShader) return false;
    ProgramChoice& last = mLastProgram;
    // The choice is cached by vertex and pixel shader. Without a pixel shader, the stage version
    // also counts, since the program then comes from the texture-stage settings.
    if (!last.program || last.vertex != mVertexShader || last.pixel != mPixelShader ||
        (!mPixelShader && last.stagesVersion != mStagesVersion))
        last = ProgramChoice{mVertexShader, mPixelShader, mStagesVersion, programFor(mVertexShader, mPixelShader)};
    ProgramInfo* program = last.program;
    // No vertex shader, or a program that did not link, makes prepareDraw fail; the draw is then
    // skipped but still reports D3D_OK.
    if (!program || !program->linked) return false;
    if (mApplied.program != program->name) {
        glUseProgram(program->name);
        mApplied.program = program->name;
    }
    // Uniforms belong to the program, so what it was given last is still
    // there after other programs (and the host's) were used in between.
    if (program->vertexConstants >= 0 && program->vertexConstantsUploaded != mVertexConstantsVersion) {
        // Eight vertex constant registers and, below, four pixel ones are sent only when their
        // version counter moved past what this program last received.
        glUniform4fv(program->vertexConstants, 8, &mVertexConstants[0][0]);
        program->vertexConstantsUploaded = mVertexConstantsVersion;
    }
    if (program->pixelConstants >= 0 && program->pixelConstantsUploaded != mPixelConstantsVersion) {
        glUniform4fv(program->pixelConstants, 4, &mPixelConstants[0][0]);
        program->pixelConstantsUploaded = mPixelConstantsVersion;
    }
    if (program->positionFixup >= 0) {
        const float w = float(mViewport.Width), h = float(mViewport.Height);
        // The fixup is (1/width, -1/height, ±1, 0). An 800x600 viewport on a bottom-up target
        // gives (0.00125, -0.001667, 1, 0), and a zero size gives 0 instead of dividing.
        const float fixup[4] = {w > 0 ? 1.0f / w : 0.0f, h > 0 ? -1.0f / h : 0.0f, mOptions.topDownTarget ? -1.0f : 1.0f,
                                0.0f};
        if (!program->positionFixupKnown || std::memcmp(fixup, program->positionFixupUploaded, sizeof fixup) != 0) {
            glUniform4fv(program->positionFixup, 1, fixup);
            std::memcpy(program->positionFixupUploaded, fixup, sizeof fixup);
            program->positionFixupKnown = true;
        }
    }
    if (program->textureFactor >= 0) {
        const DWORD f = mStates.render[D3DRS_TEXTUREFACTOR];
        if (!program->textureFactorKnown || program->textureFactorUploaded != f) {
            // The ARGB word becomes floats in (r, g, b, a) order, each in 0..1; 0x80FF0000 gives
            // (1, 0, 0, 0.502).
            glUniform4f(program->textureFactor, ((f >> 16) & 0xFF) / 255.0f, ((f >> 8) & 0xFF) / 255.0f,
                        (f & 0xFF) / 255.0f, (f >> 24) / 255.0f);
            program->textureFactorUploaded = f;
            program->textureFactorKnown = true;
        }
    }
    return true;
}

void GLDeviceImpl::setAttributes(const GLBufferStorage& storage, uintptr_t base, UINT stride) {
    // The storage serial is compared rather than the OpenGL name, because a deleted buffer's name
    // can come back for new storage.
    if (mApplied.attributeDeclaration == mDeclaration && mApplied.attributeStorage == storage.serial() &&
        mApplied.attributeBase == base && mApplied.attributeStride == stride)
        return;
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the call, so the
    // binding must come first.
    glBindBuffer(GL_ARRAY_BUFFER, storage.name());
    bool used[4] = {};
    for (const D3DVERTEXELEMENT9& e : mDeclaration->elements) {
        const int location = AttributeLocation(e);
        // Elements of other streams, or without a location, are left out; so are types the switch
        // does not know, which are never enabled.
        if (location < 0 || e.Stream != 0) continue;
        // With a buffer bound, the pointer argument is a byte offset into it: the base plus the
        // element's offset.
        const void* pointer = reinterpret_cast<const void*>(base + e.Offset);
        switch (e.Type) {
        case D3DDECLTYPE_FLOAT2: glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, GLsizei(stride), pointer); break;
        case D3DDECLTYPE_FLOAT4: glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, GLsizei(stride), pointer); break;
        case D3DDECLTYPE_SHORT2: glVertexAttribPointer(location, 2, GL_SHORT, GL_FALSE, GLsizei(stride), pointer); break;
        case D3DDECLTYPE_UBYTE4: glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, GLsizei(stride), pointer); break;
        case D3DDECLTYPE_UBYTE4N: glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), pointer); break;
        // A colour word: its bytes blue, green, red, alpha read as (r, g, b, a).
        case D3DDECLTYPE_D3DCOLOR: glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), pointer); break;
        default: continue;
        }
        glEnableVertexAttribArray(GLuint(location));
        used[location] = true;
    }
    // Locations the declaration does not feed are switched off, so arrays left from an earlier
    // declaration are not read.
    for (GLuint location = 0; location < 4; ++location)
        if (!used[location]) glDisableVertexAttribArray(location);
    mApplied.attributeDeclaration = mDeclaration;
    mApplied.attributeStorage = storage.serial();
    mApplied.attributeBase = base;
    mApplied.attributeStride = stride;
}

GLint GLDeviceImpl::bindVertices(const GLBufferStorage& storage, uintptr_t offset, UINT stride, bool byFirstVertex) {
    // When the offset is a whole number of vertices, the attributes stay at base 0 and the vertex
    // number is returned instead. Offset 960 with stride 24 returns 40, so draws at different
    // offsets reuse the cached attribute setup. Callers have already refused a zero stride.
    if (byFirstVertex && offset % stride == 0 && offset / stride <= uintptr_t(INT32_MAX)) {
        setAttributes(storage, 0, stride);
        return GLint(offset / stride);
    }
    // Otherwise, the offset goes into the attribute pointers and the draw starts at vertex 0.
    setAttributes(storage, offset, stride);
    return 0;
}

bool GLDeviceImpl::prepareDraw() {
    // The order matters: applyRenderStates binds the vertex array object before anything sets
    // attributes. A false result makes each draw return D3D_OK without drawing.
    if (!operational() || !mDeclaration) return false;
    applyRenderStates();
    applySamplers();
    applyTextures();
    return applyProgram();
}

HRESULT GLDeviceImpl::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    // A lost or unusable device clears nothing and still reports success.
    if (!operational()) return D3D_OK;
    // Brings the applied state up to date first, so that the full resend after the clear restores
    // exactly the device's state.
    applyRenderStates();
    // Only the viewport (or the given rectangles inside it), whatever the
    // write masks say.
    const RECT viewport{int32_t(mViewport.X), int32_t(mViewport.Y), int32_t(mViewport.X + mViewport.Width),
                        int32_t(mViewport.Y + mViewport.Height)};
    // Scissoring bounds each clear to its area, and the masks are opened because a Direct3D clear
    // ignores the write masks.
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The ARGB colour is unpacked as in applyProgram's texture factor, alpha from the top byte.
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                 (color >> 24) / 255.0f);
    glClearDepth(z);
    glClearStencil(GLint(stencil));
    const GLbitfield mask = (flags & D3DCLEAR_TARGET ? GL_COLOR_BUFFER_BIT : 0) |
                            (flags & D3DCLEAR_ZBUFFER ? GL_DEPTH_BUFFER_BIT : 0) |
                            (flags & D3DCLEAR_STENCIL ? GL_STENCIL_BUFFER_BIT : 0);
    // Without rectangles, or with a count of 0, the whole viewport is cleared once.
    const DWORD areas = rects && count ? count : 1;
    for (DWORD i = 0; i < areas; ++i) {
        RECT r = viewport;
        if (rects && count) {
            // Each rectangle is cut to the viewport. Viewport {0, 0, 800, 600} with rectangle
            // {-10, 50, 100, 700} gives {0, 50, 100, 600}.
            r.left = std::max(r.left, rects[i].left), r.top = std::max(r.top, rects[i].top);
            r.right = std::min(r.right, rects[i].right), r.bottom = std::min(r.bottom, rects[i].bottom);
        }
        // An empty or inverted intersection clears nothing.
        if (r.right <= r.left || r.bottom <= r.top) continue;
        glScissor(r.left, targetY(r.top, r.bottom - r.top), r.right - r.left, r.bottom - r.top);
        glClear(mask);
    }
    // The masks and scissor were set behind the state the device keeps.
    mApplied.valid = false;
    // Marking the state invalid and applying it again sends every group, restoring the device's
    // masks and scissor.
    applyRenderStates();
    return D3D_OK;
}

HRESULT GLDeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    // Missing input is refused. A lost or unnamed stream, or a failed preparation, below only
    // skips the draw.
    if (!mStream || !mStreamStride || !primitiveCount) return D3DERR_INVALIDCALL;
    if (mStream->lost || !mStream->name() || !prepareDraw()) return D3D_OK;
    const UINT count = VertexCountOf(type, primitiveCount);
    // Checked in 64 bits so the product cannot wrap. With stride 24, start vertex 10 and a count
    // of 6, 384 bytes past the stream offset must fit in the buffer.
    if (mStreamOffset + (uint64_t(startVertex) + count) * mStreamStride > mStream->size) return D3DERR_INVALIDCALL;
    const GLint first = bindVertices(mStream->storage, mStreamOffset, mStreamStride, true);
    // Marked before the draw, so a later discarding lock on this buffer gives it new storage
    // instead of overwriting data the draw reads.
    mStream->storage.noteDrawn();
    // bindVertices may have turned the stream offset into a vertex number, which is added to the
    // start vertex here.
    glDrawArrays(PrimitiveMode(type), first + GLint(startVertex), GLsizei(count));
    return D3D_OK;
}

HRESULT GLDeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT, UINT,
                                           UINT startIndex, UINT primitiveCount) {
    // The minimum-index and vertex-count arguments are ignored, and a negative base vertex is
    // refused.
    if (!mStream || !mIndices || !mStreamStride || !primitiveCount || baseVertexIndex < 0)
        return D3DERR_INVALIDCALL;
    if (mStream->lost || mIndices->lost || !mStream->name() || !mIndices->name() || !prepareDraw()) return D3D_OK;
    const bool wide = mIndices->indexFormat == D3DFMT_INDEX32;
    const UINT count = VertexCountOf(type, primitiveCount);
    // Each index takes 2 bytes, or 4 with INDEX32. Start index 30 with a count of 6 sixteen-bit
    // indices needs 72 bytes.
    if ((uint64_t(startIndex) + count) * (wide ? 4 : 2) > mIndices->size) return D3DERR_INVALIDCALL;
    // The base vertex is folded into the byte offset. Where base-vertex draws exist, a
    // whole-vertex offset comes back as first; elsewhere it goes into the attribute pointers.
    const GLint first = bindVertices(mStream->storage, mStreamOffset + uintptr_t(baseVertexIndex) * mStreamStride,
                                     mStreamStride, mInfo.baseVertex);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndices->name());
    mStream->storage.noteDrawn();
    mIndices->storage.noteDrawn();
    const void* indices = reinterpret_cast<const void*>(uintptr_t(startIndex) * (wide ? 4 : 2));
    // With first at 0, a plain indexed draw suffices.
    if (first)
        glDrawElementsBaseVertex(PrimitiveMode(type), GLsizei(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 indices, first);
    else
        glDrawElements(PrimitiveMode(type), GLsizei(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices);
    return D3D_OK;
}

HRESULT GLDeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    if (!vertices || !stride || !primitiveCount) return D3DERR_INVALIDCALL;
    if (!prepareDraw()) return D3D_OK;
    const UINT count = VertexCountOf(type, primitiveCount);
    // The byte count is computed in 32 bits.
    const UINT bytes = count * stride;
    // Appended to the stream, which starts afresh when it is full (and grows
    // for a draw larger than it).
    DWORD flags = D3DLOCK_NOOVERWRITE;
    // When the vertices do not fit after the current position, the stream restarts at 0 with a
    // discarding lock. It is recreated first when it has no storage or is smaller than this draw,
    // sized to the larger of the draw and MemoryStreamBytes.
    if (uint64_t(mMemoryVerticesPosition) + bytes > mMemoryVertices.size()) {
        flags = D3DLOCK_DISCARD;
        mMemoryVerticesPosition = 0;
        if (bytes > mMemoryVertices.size() || !mMemoryVertices.name())
            mMemoryVertices.create(std::max<UINT>(bytes, MemoryStreamBytes), persistentBuffers(), false);
    }
    void* target = mMemoryVertices.map(mMemoryVerticesPosition, bytes, flags);
    // A refused map skips the draw but still reports success.
    if (!target) return D3D_OK;
    std::memcpy(target, vertices, bytes);
    mMemoryVertices.unmap();
    // Positions that are whole multiples of the stride keep the attribute cache valid between
    // memory draws.
    const GLint first = bindVertices(mMemoryVertices, mMemoryVerticesPosition, stride, true);
    glDrawArrays(PrimitiveMode(type), first, GLsizei(count));
    mMemoryVertices.noteDrawn();
    // The next memory draw appends after these bytes; NOOVERWRITE is enough because no pending
    // draw reads that part.
    mMemoryVerticesPosition += bytes;
    // As on the original device, a memory draw unbinds stream 0.
    mStream = nullptr;
    return D3D_OK;
}

}  // namespace qv::d3d9
