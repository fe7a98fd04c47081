/*
 * Gives tests a GLX context of their own with an off-screen framebuffer object of the requested
 * size. The constructor works step by step and returns at the first failure with mError set and
 * mReady false. The destructor releases only the handles in Native that were actually made. The 16
 * x 16 pbuffer only lets the context become current; drawing goes to the framebuffer object, and
 * read() returns its pixels flipped to top-down order.
 */
#include "tools/GmvGLContext/GLTestContext.h"

#ifndef GL_GLEXT_PROTOTYPES
// Makes glext.h declare the framebuffer functions as prototypes so they can be called directly.
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace qvtest {

// Handles left at zero or null mean "not made", which the destructor checks.
struct GLTestContext::Native {
    Display* display = nullptr;
    GLXPbuffer pbuffer = 0;
    GLXContext context = nullptr;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {};
};

GLTestContext::GLTestContext(int width, int height, DepthStencil buffers)
    : mWidth(width), mHeight(height), mNative(new Native) {
    Native& n = *mNative;
    n.display = XOpenDisplay(nullptr);
    if (!n.display) {
        mError = "no X display";
        return;
    }
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(n.display, DefaultScreen(n.display), attributes, &count);
    if (!configs || count == 0) {
        mError = "no pbuffer configuration";
        return;
    }
    const int pbuffer[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
    n.pbuffer = glXCreatePbuffer(n.display, configs[0], pbuffer);
    n.context = glXCreateNewContext(n.display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XFree(configs);
    if (!n.pbuffer || !n.context || !glXMakeContextCurrent(n.display, n.pbuffer, n.pbuffer, n.context)) {
        mError = "no GLX context";
        return;
    }
    glGenFramebuffers(1, &n.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, n.framebuffer);
    glGenRenderbuffers(2, n.renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, n.renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, n.renderbuffers[0]);
    if (buffers != DepthStencil::Neither) {
        const bool stencil = buffers == DepthStencil::DepthAndStencil;
        glBindRenderbuffer(GL_RENDERBUFFER, n.renderbuffers[1]);
        // Depth with stencil uses the packed 24/8 format; depth alone uses 24-bit depth.
        glRenderbufferStorage(GL_RENDERBUFFER, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, n.renderbuffers[1]);
    }
    // The framebuffer stays bound, so later drawing and read() use it.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        mError = "framebuffer incomplete";
        return;
    }
    glViewport(0, 0, width, height);
    mReady = true;
}

GLTestContext::~GLTestContext() {
    Native& n = *mNative;
    // GL objects can only be deleted while the context exists, so deletion happens before the
    // context is released and destroyed.
    if (n.context) {
        if (n.framebuffer) glDeleteFramebuffers(1, &n.framebuffer);
        glDeleteRenderbuffers(2, n.renderbuffers);
        glXMakeContextCurrent(n.display, None, None, nullptr);
        glXDestroyContext(n.display, n.context);
    }
    if (n.pbuffer) glXDestroyPbuffer(n.display, n.pbuffer);
    if (n.display) XCloseDisplay(n.display);
}

void GLTestContext::clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

std::vector<uint8_t> GLTestContext::read() const {
    // Example: width 2 and height 3 give 24 bytes, in rows of 8 bytes.
    std::vector<uint8_t> bottomUp(size_t(mWidth) * mHeight * 4), topDown(bottomUp.size());
    glFinish();
    // Rows are packed without padding, matching row = width * 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    const size_t row = size_t(mWidth) * 4;
    // GL reads from the bottom row up, so output row y takes source row height - 1 - y.
    for (int y = 0; y < mHeight; ++y)
        std::copy(bottomUp.begin() + (mHeight - 1 - y) * row, bottomUp.begin() + (mHeight - y) * row,
                  topDown.begin() + y * row);
    return topDown;
}

}  // namespace qvtest
