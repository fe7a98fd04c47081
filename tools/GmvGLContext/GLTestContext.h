#pragma once
// An OpenGL context of its own (GLX on the current X display) with an
// off-screen framebuffer to draw into and read back, for tests and
// benchmarks that draw without OGRE. The framebuffer has RGBA colour and,
// as asked, depth and stencil, depth only, or neither.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class GLTestContext {
public:
    enum class DepthStencil { Neither, DepthOnly, DepthAndStencil };

    GLTestContext(int width, int height, DepthStencil buffers = DepthStencil::DepthAndStencil);
    ~GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    // False (with the reason in error()) when there is no display or no
    // suitable context; the context is current otherwise.
    bool ready() const { return mReady; }
    const std::string& error() const { return mError; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }

    void clear(float r, float g, float b, float a);
    // The framebuffer as RGBA bytes, first row at the top.
    std::vector<uint8_t> read() const;

private:
    struct Native;
    int mWidth, mHeight;
    bool mReady = false;
    std::string mError;
    std::unique_ptr<Native> mNative;
};

}  // namespace qvtest
