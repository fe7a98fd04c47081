/*
 * Checks how GImageInfo creates, keeps and lets go of its texture, using a fake renderer and fake
 * texture that record what is asked of them. FakeRenderer::CreateTexture hands out FakeTextures
 * that copy its DeviceReady flag, and it keeps a reference to each one in Made so a test can
 * inspect it after GImageInfo has it. FakeTexture stores every registered change handler, and Lose
 * replays a device event to them. The tests check that the texture is made once and whether the
 * image is released. They also check that handlers move or unregister on SetTexture, on
 * destruction and on lost data.
 */
#include "Gmv/Kernel/GImageInfo.h"
#include "support/NullRenderer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

// Texture that counts InitTexture calls and tracks registered handlers; the other overrides do
// nothing or report fixed values.
class FakeTexture : public qvtest::NullTexture
{
public:
    bool InitDynamicTexture(int, int, int, int, int, int) override { return false; }
    // Fails when the renderer's DeviceReady was false or no image is given, so a test can make
    // creation fail and then succeed.
    bool InitTexture(GImageBase* image, int w, int h) override
    {
        ++Inits;
        LastWidth = w;
        return DeviceReady && image;
    }
    bool InitTextureFromFile(const char*, int, int) override { return false; }
    void Update(int, int, const UpdateRect*, const GImageBase*) override {}
    GRenderer* GetRenderer() const override { return nullptr; }
    bool IsDataValid() const override { return true; }
    UPInt GetUserData() const override { return 0; }
    void SetUserData(UPInt) override {}
    void AddChangeHandler(ChangeHandler* h) override { Handlers.push_back(h); }
    void RemoveChangeHandler(ChangeHandler* h) override
    {
        auto it = std::find(Handlers.begin(), Handlers.end(), h);
        if (it != Handlers.end())
            Handlers.erase(it);
    }
    // Iterates a copy because a handler may call RemoveChangeHandler from OnChange, and erasing
    // from Handlers mid-loop would invalidate the iteration.
    void Lose(GRenderer* r, ChangeHandler::EventType e)
    {
        std::vector<ChangeHandler*> copy = Handlers;
        for (ChangeHandler* h : copy)
            h->OnChange(r, e);
    }
    std::vector<ChangeHandler*> Handlers;
    int Inits = 0, LastWidth = -1;
    bool DeviceReady = true;
};

class FakeRenderer : public qvtest::NullRenderer
{
public:
    GTexture* CreateTexture() override
    {
        FakeTexture* t = new FakeTexture;
        t->DeviceReady = DeviceReady;
        // The extra reference is the one returned to the caller; Made adopts the original one, so
        // the texture stays inspectable after the caller releases it.
        t->AddRef();
        Made.push_back(GPtr<FakeTexture>::Adopt(t));
        return t;
    }
    std::vector<GPtr<FakeTexture>> Made;
    bool DeviceReady = true;
};

TEST(GImageInfo, CreatesTheTextureOnceAndCanDropTheImage)
{
    GPtr<FakeRenderer> renderer = GPtr<FakeRenderer>::Adopt(new FakeRenderer);
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_RGB_888, 4, 2));
    // The test expects the given width 16 to override the image's 4, and the zero height to yield
    // the image's 2.
    GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(image, 16, 0, true));
    EXPECT_EQ(16u, info->GetWidth());
    EXPECT_EQ(2u, info->GetHeight());
    GTexture* t = info->GetTexture(renderer);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(t, info->GetTexture(renderer));
    EXPECT_EQ(1u, renderer->Made.size());
    // The texture was initialised with the info's width, not the image's.
    EXPECT_EQ(16, renderer->Made[0]->LastWidth);
    EXPECT_EQ(nullptr, info->GetImage()) << "released once the texture exists";
    EXPECT_EQ(1u, renderer->Made[0]->Handlers.size());
    // Contents lost with no image to refill them: the texture is let go.
    renderer->Made[0]->Lose(renderer, GTexture::ChangeHandler::Event_DataLost);
    EXPECT_TRUE(renderer->Made[0]->Handlers.empty());
    // With neither texture nor image left, nothing can be made again.
    EXPECT_EQ(nullptr, info->GetTexture(renderer));
}

TEST(GImageInfo, FailedInitialisationLeavesNoTexture)
{
    GPtr<FakeRenderer> renderer = GPtr<FakeRenderer>::Adopt(new FakeRenderer);
    renderer->DeviceReady = false;
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 2, 2));
    GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(image, false));
    // InitTexture failed, so no texture is handed out and the image is still held for a retry.
    EXPECT_EQ(nullptr, info->GetTexture(renderer));
    EXPECT_EQ(image.GetPtr(), info->GetImage());
    renderer->DeviceReady = true;
    EXPECT_NE(nullptr, info->GetTexture(renderer));
    // The image is kept: lost contents stay registered for recreation.
    renderer->Made.back()->Lose(renderer, GTexture::ChangeHandler::Event_DataLost);
    EXPECT_EQ(1u, renderer->Made.back()->Handlers.size());
    // Release of the renderer unregisters even though the image is kept.
    renderer->Made.back()->Lose(renderer, GTexture::ChangeHandler::Event_RendererReleased);
    EXPECT_TRUE(renderer->Made.back()->Handlers.empty());
}

TEST(GImageInfo, SetTextureMovesTheHandler)
{
    GPtr<FakeTexture> a = GPtr<FakeTexture>::Adopt(new FakeTexture);
    GPtr<FakeTexture> b = GPtr<FakeTexture>::Adopt(new FakeTexture);
    {
        // Built around an existing texture, the info registers itself on it at once.
        GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(a, 8, 8));
        EXPECT_EQ(1u, a->Handlers.size());
        info->SetTexture(b);
        EXPECT_TRUE(a->Handlers.empty());
        EXPECT_EQ(1u, b->Handlers.size());
        // A set texture is returned without needing a renderer.
        EXPECT_EQ(b.GetPtr(), info->GetTexture(nullptr));
    }
    EXPECT_TRUE(b->Handlers.empty()) << "destruction unregisters";
    GPtr<GImageInfoBaseImpl> bare = GPtr<GImageInfoBaseImpl>::Adopt(new GImageInfoBaseImpl());
    GPtr<FakeRenderer> renderer = GPtr<FakeRenderer>::Adopt(new FakeRenderer);
    // With no image and no texture there is nothing to build from.
    EXPECT_EQ(nullptr, bare->GetTexture(renderer)) << "a bare holder cannot make its texture";
}

} // namespace
