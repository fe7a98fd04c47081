// The movie renderer's adapter over OGRE's OpenGL render system, in a real
// OGRE window: a movie pass leaves OGRE's scene drawing as it was, device
// loss and restoration (between frames and inside a pass) leave the next
// frame as before, and OGRE textures show inside movies.
#include "tests/movie_ogre/MovieOgreRoot.h"

#include "Gmv/D3D9/GRendererD3D9.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GImageInfo.h"
#include "Gmv/Ogre/GMvOgreRenderSystemAdapterGL.h"
#include "Platform/D3D9/GLDevice.h"
#include "Platform/DeviceEvents.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr int kMovieWidth = 64, kMovieHeight = 48;  // the movie's part of the window, top left

// The process's OGRE root and a small scene: a textured quad in the main
// queue and a blended one drawn after the overlay queue.
struct Scene {
    Ogre::RenderWindow* window = nullptr;
    Ogre::SceneManager* manager = nullptr;

    static Scene& get() {
        static Scene scene;
        return scene;
    }

    // Draws one frame without showing it and reads the back buffer (RGBA, top row first).
    std::vector<uint8_t> frame() {
        // update(false) renders every viewport without swapping buffers, so the FB_BACK read below
        // gets exactly this frame. The buffer has 4 bytes a pixel: a 100 x 80 window gives 32000
        // bytes.
        window->update(false);
        const int w = int(window->getWidth()), h = int(window->getHeight());
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        Ogre::PixelBox box(w, h, 1, Ogre::PF_BYTE_RGBA, pixels.data());
        window->copyContentsToMemory(Ogre::Box(0, 0, w, h), box, Ogre::RenderTarget::FB_BACK);
        return pixels;
    }

private:
    // The camera must exist before addViewport takes it, and the aspect ratio comes from the
    // viewport's actual size once the viewport is added.
    Scene() {
        window = movieogre::window();
        manager = Ogre::Root::getSingleton().getSceneManager("default");
        Ogre::Camera* camera = manager->createCamera("camera");
        camera->setNearClipDistance(0.1f);
        Ogre::SceneNode* eye = manager->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, 4));
        eye->attachObject(camera);
        Ogre::Viewport* viewport = window->addViewport(camera);
        viewport->setBackgroundColour(Ogre::ColourValue(0.1f, 0.2f, 0.3f));
        camera->setAspectRatio(Ogre::Real(viewport->getActualWidth()) / viewport->getActualHeight());
        // Asking for the overlay group makes the render queue hold it, so MoviePass hears
        // renderQueueStarted for that queue even though no object is put in it.
        manager->getRenderQueue()->getQueueGroup(Ogre::RENDER_QUEUE_OVERLAY);

        // A checker texture, a depth-tested quad with it, and a translucent
        // quad in a queue after the overlays.
        Ogre::TexturePtr checker = Ogre::TextureManager::getSingleton().createManual(
            "checker", "General", Ogre::TEX_TYPE_2D, 8, 8, 0, Ogre::PF_BYTE_RGBA);
        std::vector<uint32_t> texels(64);
        // The colour alternates with the parity of row plus column. For example, i = 9 is row 1,
        // column 1, which is even and takes the second colour.
        for (int i = 0; i < 64; ++i) texels[i] = ((i / 8 + i % 8) & 1) ? 0xFF2080F0u : 0xFFF0C020u;
        checker->getBuffer()->blitFromMemory(Ogre::PixelBox(8, 8, 1, Ogre::PF_BYTE_RGBA, texels.data()));
        // The textured quad is drawn before the overlay queue and the blended one after it. The
        // movie pass therefore runs between them, and any device state it leaves behind would show
        // in the second quad.
        addQuad("textured", "checker", Ogre::RENDER_QUEUE_MAIN, -1.5f, -0.5f, false);
        addQuad("after", "", Ogre::RENDER_QUEUE_MAX - 5, -0.2f, 0.3f, true);
    }

    // The material and the manual object share `name`. The quad spans 3 by 2 units from (x, -1) at
    // depth z. For the blended quad, vertex colour tracking feeds the per-vertex colour into
    // diffuse, so the 0.6 alpha reaches the blend.
    void addQuad(const std::string& name, const std::string& texture, Ogre::uint8 queue, float x, float z,
                 bool blended) {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, "General");
        Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        pass->setDepthCheckEnabled(true);
        if (!texture.empty()) {
            pass->createTextureUnitState(texture)->setTextureFiltering(Ogre::TFO_NONE);
        } else {
            pass->setDiffuse(Ogre::ColourValue(1, 0.4f, 0.1f, 0.6f));
            pass->setSelfIllumination(Ogre::ColourValue(1, 0.4f, 0.1f));
        }
        if (blended) {
            pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
            pass->setDepthWriteEnabled(false);
            pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
        }
        Ogre::ManualObject* quad = manager->createManualObject(name);
        quad->begin(name, Ogre::RenderOperation::OT_TRIANGLE_LIST);
        // The texture's v runs opposite to y: corner (0, 0) samples (0, 1) and corner (3, 2)
        // samples (1, 0).
        const float corners[4][2] = {{0, 0}, {3, 0}, {0, 2}, {3, 2}};
        for (const auto& c : corners) {
            quad->position(x + c[0], -1.0f + c[1], z);
            quad->textureCoord(c[0] / 3, 1 - c[1] / 2);
            quad->colour(1, 0.4f, 0.1f, 0.6f);
        }
        // The corners were pushed as bottom-left, bottom-right, top-left, top-right, so 0, 1, 3, 2
        // goes round the quad's outline in order.
        quad->quad(0, 1, 3, 2);
        quad->end();
        quad->setRenderQueueGroup(queue);
        manager->getRootSceneNode()->attachObject(quad);
    }
};

// The movie pass of a frame, in OGRE's overlay queue.
class MoviePass : public Ogre::RenderQueueListener {
public:
    // The listener is registered for this object's lifetime only. A scope that ends before a
    // frame, as in the first test, leaves that frame without a movie pass.
    MoviePass(GMvOgreRenderSystemAdapterGL* adapter, std::function<void(GRenderer*)> draw)
        : mAdapter(adapter), mDraw(std::move(draw)) {
        Scene::get().manager->addRenderQueueListener(this);
    }
    ~MoviePass() override { Scene::get().manager->removeRenderQueueListener(this); }

    // Every other queue is ignored. The order is attach, then note OGRE's current viewport, then
    // the adapter's and the renderer's begin, the drawing, and both ends. The viewport is compared
    // last, so it reflects everything the pass did. The movie frame is 1280 x 960 twips
    // (kMovieWidth and kMovieHeight times 20) shown in the window's top-left 64 x 48 pixels.
    void renderQueueStarted(Ogre::uint8 queue, const Ogre::String&, bool&) override {
        if (queue != Ogre::RENDER_QUEUE_OVERLAY) return;
        Ogre::RenderSystem* rs = Ogre::Root::getSingleton().getRenderSystem();
        mAdapter->attach();
        Ogre::Viewport* before = rs->_getViewport();
        mAdapter->beginDisplay();
        GRenderer* renderer = mAdapter->getRenderer();
        const int w = int(Scene::get().window->getWidth()), h = int(Scene::get().window->getHeight());
        renderer->BeginDisplay(GColor(200, 220, 240, 200), GViewport(w, h, 0, 0, kMovieWidth, kMovieHeight), 0,
                               kMovieWidth * 20.0f, 0, kMovieHeight * 20.0f);
        mDraw(renderer);
        renderer->EndDisplay();
        mAdapter->endDisplay();
        viewportRestored = rs->_getViewport() == before;
        ++passes;
    }
    // Counts overlay passes: one per frame rendered while the listener is registered.
    int passes = 0;
    bool viewportRestored = false;

private:
    // Not owned; the adapter must outlive the pass.
    GMvOgreRenderSystemAdapterGL* mAdapter;
    std::function<void(GRenderer*)> mDraw;
};

// A movie frame that sets much of the device's state: a stencil mask, a
// bitmap under "multiply", a translucent fill and glyph bitmaps.
struct MovieContent {
    GPtr<GImageInfo> picture;
    GPtr<GImageInfo> glyphs;
    MovieContent() {
        GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 4, 4));
        // Because the image is 4 pixels wide, i % 2 is the column's parity, so the columns
        // alternate between two colours.
        for (UInt32 i = 0; i < 16; ++i) image->SetPixelRGBA(i % 4, i / 4, i % 2 ? 0xFF00FF00u : 0xFF0000FFu);
        picture = GPtr<GImageInfo>::Adopt(new GImageInfo(image));
        GPtr<GImage> coverage = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, 8, 8));
        // The alpha coverage ramps from 0 to 252 in steps of 4 along the 64 bytes.
        for (UInt32 i = 0; i < 64; ++i) coverage->pData[i] = UByte(i * 4);
        glyphs = GPtr<GImageInfo>::Adopt(new GImageInfo(coverage));
    }
    // Takes pixels and passes twips (times 20) as SInt16, so coordinates must stay within 1638
    // pixels. `vertices` is static, so the pointer handed to SetVertexData stays valid after the
    // call; each call overwrites it. The indices make two triangles over the corners top-left,
    // top-right, bottom-left and bottom-right.
    static void rect(GRenderer* r, int x0, int y0, int x1, int y1) {
        static const UInt16 indices[6] = {0, 1, 2, 2, 1, 3};
        static SInt16 vertices[8];
        const SInt16 v[8] = {SInt16(x0 * 20), SInt16(y0 * 20), SInt16(x1 * 20), SInt16(y0 * 20),
                             SInt16(x0 * 20), SInt16(y1 * 20), SInt16(x1 * 20), SInt16(y1 * 20)};
        std::copy(v, v + 8, vertices);
        r->SetVertexData(vertices, 4, GRenderer::Vertex_XY16i);
        r->SetIndexData(indices, 6, GRenderer::Index_16);
        r->DrawIndexedTriangles(0, 0, 4, 0, 2);
    }
    // The mask covers pixels 4..56 by 4..40. Both the multiplied bitmap and the translucent fill
    // are clipped to it. The texture matrix maps 640 twips (32 pixels) to 4. The mask is disabled
    // before the glyphs, so they are drawn whole, at pixels 35..60 by 25..45.
    void draw(GRenderer* r) const {
        r->BeginSubmitMask(GRenderer::Mask_Clear);
        r->FillStyleColor(GColor(255, 255, 255, 255));
        rect(r, 4, 4, 56, 40);
        r->EndSubmitMask();
        r->PushBlendMode(GRenderer::Blend_Multiply);
        GRenderer::FillTexture fill;
        fill.pTexture = picture->GetTexture(r);
        fill.TextureMatrix = GMatrix2D::Scaling(4.0f / 640, 4.0f / 640);
        fill.SampleMode = GRenderer::Sample_Point;
        r->FillStyleBitmap(&fill);
        rect(r, 0, 0, 32, 32);
        r->PopBlendMode();
        r->FillStyleColor(GColor(255, 0, 128, 128));
        rect(r, 30, 10, 60, 46);
        r->DisableMask();
        GRenderer::BitmapDesc glyph;
        glyph.Coords = GRectF(700, 500, 1200, 900);
        glyph.TextureCoords = GRectF(0, 0, 1, 1);
        glyph.Color = GColor(0, 0, 0, 255);
        r->DrawBitmaps(&glyph, 1, 0, 1, glyphs->GetTexture(r), GMatrix2D::Identity);
    }
};

// Takes a byte index into an RGBA buffer. For example, with width 100, index 26000 is pixel 6500,
// which is x 0, y 65; it lies outside because 65 >= 48.
bool OutsideMovie(size_t index, int width) {
    const int x = int(index / 4) % width, y = int(index / 4) / width;
    return x >= kMovieWidth || y >= kMovieHeight;
}

// Compares only red, green and blue, so alpha differences are not counted. `b` must be at least as
// long as `a`.
size_t DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool outsideMovieOnly) {
    const int width = int(Scene::get().window->getWidth());
    size_t count = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        if ((!outsideMovieOnly || OutsideMovie(i, width)) && !std::equal(a.begin() + i, a.begin() + i + 3, b.begin() + i))
            ++count;
    return count;
}

TEST(MovieAdapter, SceneAfterAMoviePassIsDrawnAsBefore) {
    Scene& scene = Scene::get();
    const std::vector<uint8_t> before = scene.frame();
    GMvOgreRenderSystemAdapterGL adapter;
    MovieContent content;
    std::vector<uint8_t> withMovie;
    {
        MoviePass pass(&adapter, [&](GRenderer* r) { content.draw(r); });
        withMovie = scene.frame();
        // Asserting inside the scope ends the test before the scene is drawn without the pass.
        ASSERT_EQ(pass.passes, 1);
        ASSERT_NE(adapter.getDevice(), nullptr) << adapter.getProblem();
        EXPECT_TRUE(pass.viewportRestored);
    }
    const std::vector<uint8_t> after = scene.frame();
    // The movie drew into its corner, the scene (also what OGRE drew after
    // the pass in the same frame) is untouched elsewhere, and the next frame
    // is the scene exactly.
    EXPECT_GT(DifferingPixels(before, withMovie, false), size_t(kMovieWidth * kMovieHeight / 2));
    EXPECT_EQ(DifferingPixels(before, withMovie, true), 0u);
    EXPECT_EQ(DifferingPixels(before, after, false), 0u);
}

TEST(MovieAdapter, DeviceLossBetweenFramesOrInAPassLeavesTheNextFrameAsBefore) {
    Scene& scene = Scene::get();
    GMvOgreRenderSystemAdapterGL adapter;
    MovieContent content;
    bool loseInPass = false;
    // The lambda reads loseInPass on every frame, so a single pass can be switched to lose the
    // device partway through drawing.
    MoviePass pass(&adapter, [&](GRenderer* r) {
        content.draw(r);
        if (loseInPass) {
            qv::platform::raiseDeviceEvent("DeviceLost");
            content.draw(r);  // draws nothing, and must not fail
        }
    });
    const std::vector<uint8_t> reference = scene.frame();
    ASSERT_NE(adapter.getDevice(), nullptr) << adapter.getProblem();

    // After a loss the renderer has no device. After restoration it must have the adapter's device
    // again, and the next frame must match the reference exactly.
    qv::platform::raiseDeviceEvent("DeviceLost");
    EXPECT_EQ(adapter.getRenderer()->GetDevice(), nullptr);
    qv::platform::raiseDeviceEvent("DeviceRestored");
    EXPECT_EQ(adapter.getRenderer()->GetDevice(), adapter.getDevice()) << adapter.getProblem();
    EXPECT_EQ(DifferingPixels(reference, scene.frame(), false), 0u);

    loseInPass = true;
    // The movie corner of this frame is not checked, because the pass stops drawing at the loss.
    const std::vector<uint8_t> lost = scene.frame();
    loseInPass = false;
    // The scene outside the movie is as ever; the movie's pass ended early.
    EXPECT_EQ(DifferingPixels(reference, lost, true), 0u);
    // Restoration is raised only after that frame, so the frame that follows shows whether the
    // adapter recovers from a loss inside a pass.
    qv::platform::raiseDeviceEvent("DeviceRestored");
    EXPECT_EQ(DifferingPixels(reference, scene.frame(), false), 0u);
}

TEST(MovieAdapter, AttachingTwiceKeepsTheDeviceAndTheTextures) {
    Scene& scene = Scene::get();
    GMvOgreRenderSystemAdapterGL adapter;
    MovieContent content;
    MoviePass pass(&adapter, [&](GRenderer* r) { content.draw(r); });
    // The first frame's pass attaches the adapter and creates the picture's texture.
    scene.frame();
    qv::d3d9::GLDevice* device = adapter.getDevice();
    GTexture* texture = content.picture->GetTexture(adapter.getRenderer());
    ASSERT_TRUE(texture->IsDataValid());
    // A second attach must keep both the same device and the texture data created under it.
    adapter.attach();
    EXPECT_EQ(adapter.getDevice(), device);
    EXPECT_TRUE(texture->IsDataValid());
}

TEST(MovieAdapter, MovieImagesShowTheCurrentContentsOfOgreTextures) {
    Scene& scene = Scene::get();
    GMvOgreRenderSystemAdapterGL adapter;
    Ogre::TexturePtr video = Ogre::TextureManager::getSingleton().createManual(
        "video", "General", Ogre::TEX_TYPE_2D, 4, 4, 0, Ogre::PF_BYTE_RGBA);
    // The 32-bit word is written into a PF_BYTE_RGBA buffer, so on a little-endian machine its low
    // byte is red. 0xFF00FF00 then gives red 0 and green 255, which is what the first checks
    // expect.
    auto fill = [&](uint32_t abgr) {
        std::vector<uint32_t> texels(16, abgr);
        video->getBuffer()->blitFromMemory(Ogre::PixelBox(4, 4, 1, Ogre::PF_BYTE_RGBA, texels.data()));
    };
    GPtr<GImageInfo> image = GPtr<GImageInfo>::Adopt(new GImageInfo(
        GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 4, 4)).GetPtr()));
    MoviePass pass(&adapter, [&](GRenderer* r) {
        GRenderer::BitmapDesc bitmap;
        bitmap.Coords = GRectF(0, 0, kMovieWidth * 20.0f, kMovieHeight * 20.0f);
        bitmap.TextureCoords = GRectF(0, 0, 1, 1);
        bitmap.Color = GColor(255, 255, 255, 255);
        r->DrawBitmaps(&bitmap, 1, 0, 1, image->GetTexture(r), GMatrix2D::Identity);
    });
    scene.frame();  // attaches
    fill(0xFF00FF00u);
    // Wrapping happens after the first frame has attached the adapter. Refilling `video`
    // afterwards changes the next frame with no further call.
    adapter.useOgreTexture(image, video);
    std::vector<uint8_t> pixels = scene.frame();
    // This is the byte offset of pixel (32, 24), the movie's centre. With a window 100 wide it is
    // (24 * 100 + 32) * 4 = 9728.
    const size_t centre = (size_t(kMovieHeight / 2) * scene.window->getWidth() + kMovieWidth / 2) * 4;
    EXPECT_EQ(pixels[centre], 0);
    EXPECT_EQ(pixels[centre + 1], 255);
    fill(0xFF0000FFu);
    pixels = scene.frame();
    EXPECT_EQ(pixels[centre], 255);
    EXPECT_EQ(pixels[centre + 1], 0);

    // Reset: the image gets a fresh texture of its own.
    GTexture* wrapped = image->GetTexture(adapter.getRenderer());
    // After the reset, the image no longer uses the wrapped OGRE texture and gets a new one of its
    // own.
    adapter.resetTexture(image);
    EXPECT_NE(image->GetTexture(adapter.getRenderer()), wrapped);
    Ogre::TextureManager::getSingleton().remove(video);
}

TEST(MovieAdapter, MoviesDrawUprightInWindowsAndRenderTextures) {
    Scene& scene = Scene::get();
    GMvOgreRenderSystemAdapterGL adapter;
    Ogre::TexturePtr target = Ogre::TextureManager::getSingleton().createManual(
        "movieTarget", "General", Ogre::TEX_TYPE_2D, 160, 120, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
    Ogre::RenderTexture* texture = target->getBuffer()->getRenderTarget();
    // The render texture shares the window's camera, so it draws the same scene and movie pass.
    Ogre::Viewport* viewport = texture->addViewport(scene.window->getViewport(0)->getCamera());
    viewport->setBackgroundColour(Ogre::ColourValue::Black);
    // A white band over the top eighth of the movie.
    MoviePass pass(&adapter, [](GRenderer* r) {
        r->FillStyleColor(GColor(255, 255, 255, 255));
        // The band covers rows 0..5 of the movie, since 48 / 8 = 6.
        MovieContent::rect(r, 0, 0, kMovieWidth, kMovieHeight / 8);
    });
    auto whiteRows = [](const std::vector<uint8_t>& pixels, int width) {
        // Samples x 10 in row 1, inside the band, and in row 46, near the movie's bottom. The pair
        // (true, false) means the band is at the top, so the movie is upright.
        const size_t top = (size_t(1) * width + 10) * 4, lower = (size_t(kMovieHeight - 2) * width + 10) * 4;
        return std::make_pair(pixels[top] == 255 && pixels[top + 1] == 255, pixels[lower] == 255 && pixels[lower + 1] == 255);
    };
    EXPECT_EQ(whiteRows(scene.frame(), int(scene.window->getWidth())), std::make_pair(true, false));
    // update(false) renders the texture's viewport, and with it another movie pass, before its
    // contents are read.
    texture->update(false);
    // The buffer holds 160 x 120 pixels at 4 bytes each, 76800 bytes, matching the texture created
    // above.
    std::vector<uint8_t> pixels(160 * 120 * 4);
    texture->copyContentsToMemory(Ogre::Box(0, 0, 160, 120), Ogre::PixelBox(160, 120, 1, Ogre::PF_BYTE_RGBA, pixels.data()),
                                  Ogre::RenderTarget::FB_AUTO);
    EXPECT_EQ(whiteRows(pixels, 160), std::make_pair(true, false));
    texture->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(target);
}

}  // namespace
