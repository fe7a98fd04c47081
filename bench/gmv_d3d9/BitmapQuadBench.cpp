// The movie renderer drawing 10,000 bitmap quads a frame (through the
// D3D9-shaped device over OpenGL) against the same quads with the same
// texture and blending drawn by plain OpenGL immediate calls, in one run:
//   bash tools/with-display.sh build/bin/gmv_d3d9_bench
// Two rows: quads of 16 pixels, where filling counts, and of 2 pixels,
// where the calls do.
#include "bench/common/PairedRuns.h"
#include "Gmv/D3D9/GRendererD3D9.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GPtr.h"
#include "Platform/D3D9/GLDevice.h"
#include "tools/GmvGLContext/GLTestContext.h"

#ifndef GL_GLEXT_PROTOTYPES
// Defined before <GL/gl.h> so that the header also declares the OpenGL extension function
// prototypes.
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768, kQuads = 10000, kTextureSize = 64;

// One quad's top-left corner in target pixels and its colour; the side length is the same for
// every quad of a row and is passed apart.
struct Quad {
    float x, y;
    UInt32 color;  // 0xAARRGGBB
};

// A fixed-seed linear congruential generator, so both sides and every run draw the same quads.
// Positions are taken modulo (kWidth - size), which keeps each quad inside the target: for size
// 16, x lies in 0..1007, so its right edge is at most 1023. Every colour has alpha 0xC0, so each
// quad is translucent and blending is always paid for.
std::vector<Quad> MakeQuads(int size) {
    std::vector<Quad> quads;
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < kQuads; ++i)
        quads.push_back({float(next() % (kWidth - size)), float(next() % (kHeight - size)),
                         0xC0000000u | (next() & 0xFFFFFFu)});
    return quads;
}

// Our side: the renderer on the device over the current context.
class RendererSide {
public:
    // If the device cannot be created, the constructor returns with problem set and no renderer,
    // texture or bitmaps; main checks problem before any frame() call.
    RendererSide(GImage* image, const std::vector<Quad>& quads, int size) {
        qv::d3d9::GLDevice::Options options;
        options.targetWidth = kWidth;
        options.targetHeight = kHeight;
        options.followDeviceEvents = false;
        mDevice = qv::d3d9::GLDevice::Create(options, &problem);
        if (!mDevice) return;
        mRenderer = GPtr<GRendererD3D9>::Adopt(GRendererD3D9::CreateRenderer());
        qv::d3d9::D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = kWidth;
        parameters.BackBufferHeight = kHeight;
        mRenderer->SetVideoMode(mDevice, &parameters,
                                GRendererD3D9::VMF_NoSceneCalls | GRendererD3D9::VMF_DynamicTextures, 0);
        mTexture = GPtr<GTexture>::Adopt(mRenderer->CreateTexture());
        mTexture->InitTexture(image);
        for (const Quad& q : quads) {
            GRenderer::BitmapDesc bitmap;
            // The renderer's coordinates are in twentieths of a pixel, matching the 0..kWidth*20
            // range given to BeginDisplay: a quad at x = 100 of size 16 spans 2000..2320.
            bitmap.Coords = GRectF(q.x * 20, q.y * 20, (q.x + size) * 20, (q.y + size) * 20);
            bitmap.TextureCoords = GRectF(0, 0, 1, 1);
            bitmap.Color = GColor(q.color);
            mBitmaps.push_back(bitmap);
        }
    }
    // Releases in reverse order of creation: the texture, the renderer's resources, then the
    // device.
    ~RendererSide() {
        mTexture.Clear();
        if (mRenderer) mRenderer->ReleaseResources();
        mRenderer.Clear();
        if (mDevice) mDevice->Release();
    }
    // The device's host-state save and restore bracket the draw. glFinish makes the timed call
    // wait until the GPU has drawn the quads, so filling is measured rather than just queued
    // commands.
    void frame() {
        mDevice->SaveHostState();
        mRenderer->BeginDisplay(GColor(0u), GViewport(kWidth, kHeight, 0, 0, kWidth, kHeight), 0, kWidth * 20.0f, 0,
                                kHeight * 20.0f);
        mRenderer->DrawBitmaps(mBitmaps.data(), kQuads, 0, kQuads, mTexture, GMatrix2D::Identity);
        mRenderer->EndDisplay();
        mDevice->RestoreHostState();
        glFinish();
    }
    std::string problem;

private:
    qv::d3d9::GLDevice* mDevice = nullptr;
    GPtr<GRendererD3D9> mRenderer;
    GPtr<GTexture> mTexture;
    std::vector<GRenderer::BitmapDesc> mBitmaps;
};

// The reference: the same texture, blending and quads, in immediate mode.
class ImmediateSide {
public:
    // The texture is uploaded from the same image bytes as the renderer's texture, with linear
    // filtering. Only a reference to the quads is kept, so they must outlive this object; main
    // declares them first.
    ImmediateSide(GImage* image, const std::vector<Quad>& quads, int size) : mQuads(quads), mSize(float(size)) {
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, image->pData);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~ImmediateSide() { glDeleteTextures(1, &mTexture); }
    void frame() {
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Top at 0 and bottom at kHeight, so y grows downward as it does in the quad coordinates.
        glOrtho(0, kWidth, kHeight, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        // Modulate multiplies each texel by the quad's vertex colour, including its alpha.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBegin(GL_QUADS);
        for (const Quad& q : mQuads) {
            // Unpacks 0xAARRGGBB into bytes: 0xC0123456 gives red 0x12, green 0x34, blue 0x56 and
            // alpha 0xC0; each GLubyte cast keeps only the low byte.
            glColor4ub(GLubyte(q.color >> 16), GLubyte(q.color >> 8), GLubyte(q.color), GLubyte(q.color >> 24));
            glTexCoord2f(0, 0), glVertex2f(q.x, q.y);
            glTexCoord2f(1, 0), glVertex2f(q.x + mSize, q.y);
            glTexCoord2f(1, 1), glVertex2f(q.x + mSize, q.y + mSize);
            glTexCoord2f(0, 1), glVertex2f(q.x, q.y + mSize);
        }
        glEnd();
        // Blending and texturing are turned off again, so the other side's next frame starts from
        // the default state.
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        glFinish();
    }

private:
    const std::vector<Quad>& mQuads;
    float mSize;
    GLuint mTexture = 0;
};

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv,
                             "Movie renderer: 10,000 bitmap quads a frame against plain OpenGL immediate calls");
    // Without a context, nothing is timed and finish() reports no rows.
    qvtest::GLTestContext context(kWidth, kHeight);
    if (!context.ready()) {
        std::printf("no OpenGL context (%s): nothing measured\n", context.error().c_str());
        return runs.finish();
    }
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, kTextureSize, kTextureSize));
    // Green follows x and blue follows y. At x = 63, x * 4 is 252, which still fits in a byte;
    // alpha is 0xFF, so the texture itself is opaque.
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
            image->SetPixelRGBA(UInt32(x), UInt32(y), 0xFF000000u | UInt32(x * 4) << 8 | UInt32(y * 4));

    // 16-pixel quads come first, then 2-pixel ones. A device failure stops the loop, so no later
    // size is measured.
    for (int size : {16, 2}) {
        const std::vector<Quad> quads = MakeQuads(size);
        RendererSide ours(image, quads, size);
        if (!ours.problem.empty()) {
            std::printf("no device (%s): nothing measured\n", ours.problem.c_str());
            break;
        }
        ImmediateSide reference(image, quads, size);
        const std::string side = std::to_string(size);
        runs.compare("10,000 bitmap quads of " + side + " x " + side + " pixels, one frame", [&] { ours.frame(); },
                     [&] { reference.frame(); });
    }
    // The context made in main is still current here, so GL_RENDERER names the implementation that
    // drew both sides.
    runs.note(std::string("context: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", " +
              std::to_string(kWidth) + " x " + std::to_string(kHeight) + " off-screen framebuffer");
    return runs.finish();
}
