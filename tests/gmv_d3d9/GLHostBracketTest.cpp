// What the OpenGL device reads of the host's context inside a pass (the
// bracket of SaveHostState and RestoreHostState) it reads once and keeps for
// that pass only: the host may bind another framebuffer between passes.
#include "Platform/D3D9/GLApi.h"
#include "Platform/D3D9/GLDevice.h"
#include "tools/GmvGLContext/GLTestContext.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::d3d9;
using qvtest::GLTestContext;

constexpr int kSize = 16;

// The format the device reports for the bound framebuffer's depth and
// stencil buffers, D3DFMT_UNKNOWN for none.
D3DFORMAT DepthStencilFormat(GLDevice* device) {
    Surface* surface = nullptr;
    if (device->GetDepthStencilSurface(&surface) != D3D_OK || !surface) return D3DFMT_UNKNOWN;
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    surface->Release();
    return desc.Format;
}

TEST(GLHostBracket, TheDepthStencilBuffersAreAskedAgainInEachPass) {
    GLTestContext context(kSize, kSize, GLTestContext::DepthStencil::DepthAndStencil);
    if (!context.ready()) GTEST_SKIP() << "no OpenGL here: " << context.error();
    GLDevice::Options options;
    options.targetWidth = options.targetHeight = kSize;
    options.followDeviceEvents = false;
    std::string why;
    GLDevice* device = GLDevice::Create(options, &why);
    ASSERT_NE(device, nullptr) << why;

    GLint withBuffers = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &withBuffers);
    GLuint colourOnly = 0, colour = 0;
    glGenFramebuffers(1, &colourOnly);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, colourOnly);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    struct Pass {
        GLuint framebuffer;
        D3DFORMAT expected;
    };
    const Pass passes[] = {{GLuint(withBuffers), D3DFMT_D24S8},
                           {colourOnly, D3DFMT_UNKNOWN},
                           {GLuint(withBuffers), D3DFMT_D24S8}};
    for (const Pass& pass : passes) {
        glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
        device->SaveHostState();
        for (int mask = 0; mask < 2; ++mask)  // each mask of a pass asks
            EXPECT_EQ(DepthStencilFormat(device), pass.expected) << "in a pass, framebuffer " << pass.framebuffer;
        device->RestoreHostState();
    }
    // Outside a pass each question is asked of OpenGL.
    for (const Pass& pass : passes) {
        glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
        EXPECT_EQ(DepthStencilFormat(device), pass.expected) << "outside a pass, framebuffer " << pass.framebuffer;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(withBuffers));
    glDeleteFramebuffers(1, &colourOnly);
    glDeleteRenderbuffers(1, &colour);
    device->Release();
}

}  // namespace
