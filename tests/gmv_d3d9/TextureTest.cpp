// Textures of the renderer on a recording device: sizes, levels, formats,
// fallbacks, updates, failures and refilling after loss.
#include "CapturingLog.h"
#include "RecordingFixture.h"

#include "Gmv/D3D9/GTextureD3D9Impl.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GImageInfo.h"
#include "Gmv/Kernel/GMvLog.h"
#include "tests/support/ScratchDirectory.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace qvtest;

using qvtest::CapturingLog;

// Builds a test image of the given format and size; for more than one level it replaces the pixel
// data with one buffer holding the whole chain, filled with 0x5A, and records the level count.
GPtr<GImage> MakeImage(GImageBase::ImageFormat format, UInt32 width, UInt32 height, UInt32 levels = 1) {
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(format, width, height));
    if (levels > 1) {
        // A block-compressed or mip-mapped image: data for every level.
        UInt64 bytes = 0;
        UInt32 w = width, h = height;
        // Each level halves both sides but never below 1, and its size is added to the total; for
        // example 64 x 64 with 5 levels sums the 64, 32, 16, 8 and 4 levels.
        for (UInt32 i = 0; i < levels; ++i, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
            bytes += GImageBase::GetMipMapLevelSize(format, w, h);
        // The buffer from CreateImage is freed first, so the image ends up owning only the
        // chain-sized buffer.
        GMemory::Free(image->pData);
        image->pData = static_cast<UByte*>(GMemory::Alloc(bytes));
        std::memset(image->pData, 0x5A, bytes);
        image->DataSize = bytes;
        image->MipMapCount = levels;
    }
    return image;
}

// Assumes every texture passed in was made by the D3D9 renderer, since the cast is unchecked.
GTextureD3D9Impl* Impl(GTexture* texture) { return static_cast<GTextureD3D9Impl*>(texture); }

// Sides round up to powers of two (100 x 60 becomes 128 x 64, 65 becomes 128). Alpha textures get
// log2 of the larger side in levels (64 gives 6, 128 gives 7). Images with their own levels keep
// one fewer (5 gives 4, 3 gives 2). A non-power-of-two image with levels is resampled to a single
// level.
TEST(RendererTexture, ImagesBecomePowerOfTwoTexturesWithTheirLevels) {
    struct Case {
        const char* name;
        GImageBase::ImageFormat format;
        UInt32 width, height, imageLevels;
        UInt32 textureWidth, textureHeight, levels;
        // RGB images are widened to A8R8G8B8 and alpha images use L8.
        D3DFORMAT deviceFormat;
    } cases[] = {
        {"RGBA 100 x 60", GImageBase::Image_ARGB_8888, 100, 60, 1, 128, 64, 1, D3DFMT_A8R8G8B8},
        {"RGB", GImageBase::Image_RGB_888, 16, 16, 1, 16, 16, 1, D3DFMT_A8R8G8B8},
        {"alpha 64 x 64", GImageBase::Image_A_8, 64, 64, 1, 64, 64, 6, D3DFMT_L8},
        {"alpha 65 x 64", GImageBase::Image_A_8, 65, 64, 1, 128, 64, 7, D3DFMT_L8},
        {"DXT5 with 5 levels", GImageBase::Image_DXT5, 64, 64, 5, 64, 64, 4, D3DFMT_DXT5},
        {"RGB with 5 levels", GImageBase::Image_RGB_888, 16, 16, 5, 16, 16, 4, D3DFMT_A8R8G8B8},
        {"RGBA with 3 levels", GImageBase::Image_ARGB_8888, 8, 8, 3, 8, 8, 2, D3DFMT_A8R8G8B8},
        {"RGB with levels, resampled", GImageBase::Image_RGB_888, 12, 8, 3, 16, 8, 1, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRenderer r;
        GPtr<GImage> image = MakeImage(c.format, c.width, c.height, c.imageLevels);
        GPtr<GTexture> texture = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
        ASSERT_TRUE(texture->InitTexture(image));
        // The created texture's description is read back from the recording device, while the
        // logical size must stay the image's own.
        const D3DSURFACE_DESC desc = RecordingDevice::textureDesc(Impl(texture)->GetD3DTexture());
        EXPECT_EQ(desc.Width, c.textureWidth);
        EXPECT_EQ(desc.Height, c.textureHeight);
        EXPECT_EQ(desc.Format, c.deviceFormat);
        EXPECT_EQ(Impl(texture)->GetD3DTexture()->GetLevelCount(), c.levels);
        EXPECT_EQ(Impl(texture)->GetLogicalWidth(), int(c.width));
        EXPECT_EQ(Impl(texture)->GetLogicalHeight(), int(c.height));
    }
}

TEST(RendererTexture, PixelsReachTheTextureInItsFormat) {
    RecordingRenderer r;
    // RGBA bytes become the device's blue, green, red, alpha order.
    GPtr<GImage> rgba = MakeImage(GImageBase::Image_ARGB_8888, 2, 2);
    rgba->SetPixelRGBA(1, 0, 0x11223344u);  // bytes red 0x44, green 0x33, blue 0x22, alpha 0x11
    GPtr<GTexture> texture = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    ASSERT_TRUE(texture->InitTexture(rgba));
    Texture* device = static_cast<Texture*>(Impl(texture)->GetD3DTexture());
    D3DLOCKED_RECT locked;
    ASSERT_FALSE(Failed(device->LockRect(0, &locked, nullptr, 0)));
    // Skips 4 bytes to reach pixel (1, 0) in the 4-byte device texels.
    const UByte* texel = static_cast<UByte*>(locked.pBits) + 4;
    EXPECT_EQ(texel[0], 0x22);
    EXPECT_EQ(texel[1], 0x33);
    EXPECT_EQ(texel[2], 0x44);
    EXPECT_EQ(texel[3], 0x11);
    device->UnlockRect(0);

    // Alpha levels are 2 x 2 box averages, rounded down.
    GPtr<GImage> alpha = MakeImage(GImageBase::Image_A_8, 4, 4);
    // Row-major 4 x 4 alpha values; each 2 x 2 block feeds one texel of level 1.
    const UByte values[16] = {0, 10, 20, 30, 1, 2, 3, 4, 255, 255, 0, 0, 255, 254, 0, 1};
    std::memcpy(alpha->pData, values, 16);
    GPtr<GTexture> glyphs = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    ASSERT_TRUE(glyphs->InitTexture(alpha));
    device = static_cast<Texture*>(Impl(glyphs)->GetD3DTexture());
    ASSERT_EQ(device->GetLevelCount(), 2u);
    ASSERT_FALSE(Failed(device->LockRect(1, &locked, nullptr, 0)));
    const UByte* level = static_cast<UByte*>(locked.pBits);
    // The top-left block sums to 13, and 13 >> 2 is 3; the bottom-left one sums to 1019, giving
    // 254.
    EXPECT_EQ(level[0], (0 + 10 + 1 + 2) >> 2);
    EXPECT_EQ(level[1], (20 + 30 + 3 + 4) >> 2);
    EXPECT_EQ(level[locked.Pitch], (255 + 255 + 255 + 254) >> 2);
    EXPECT_EQ(level[locked.Pitch + 1], (0 + 0 + 0 + 1) >> 2);
    device->UnlockRect(1);

    // An RGB image's own levels are widened one by one to blue, green, red, 255.
    GPtr<GImage> rgb = MakeImage(GImageBase::Image_RGB_888, 4, 4, 3);
    UInt32 width = 0, height = 0, pitch = 0;
    // Level 1 of the 4 x 4 image is 2 x 2 with its own pitch; its three bytes per pixel put pixel
    // (1, 1) at pitch + 3.
    UByte* second = rgb->GetMipMapLevelData(1, &width, &height, &pitch);
    ASSERT_NE(second, nullptr);
    second[pitch + 3] = 0x44, second[pitch + 4] = 0x33, second[pitch + 5] = 0x22;  // pixel (1, 1)
    GPtr<GTexture> mipmapped = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    ASSERT_TRUE(mipmapped->InitTexture(rgb));
    device = static_cast<Texture*>(Impl(mipmapped)->GetD3DTexture());
    // The image has 3 levels, so the texture keeps 2, as in the table above.
    ASSERT_EQ(device->GetLevelCount(), 2u);
    ASSERT_FALSE(Failed(device->LockRect(1, &locked, nullptr, 0)));
    // Pixel (1, 1) of level 1 sits one pitch down and 4 bytes across.
    texel = static_cast<UByte*>(locked.pBits) + locked.Pitch + 4;
    EXPECT_EQ(texel[0], 0x22);
    EXPECT_EQ(texel[1], 0x33);
    EXPECT_EQ(texel[2], 0x44);
    EXPECT_EQ(texel[3], 0xFF);
    device->UnlockRect(1);
}

// Counts what its texture tells it, with the logical size at that moment.
struct SizeWitness : GTexture::ChangeHandler {
    explicit SizeWitness(GTexture* t) : texture(t) {}
    // Counts each event by its value and records the logical size at that moment, which shows
    // whether the size was set before the owner was told.
    void OnChange(GRenderer*, EventType event) override {
        ++events[event];
        width = static_cast<GTextureD3D9Impl*>(texture)->GetLogicalWidth();
        height = static_cast<GTextureD3D9Impl*>(texture)->GetLogicalHeight();
    }
    // Returns false, so this owner never refills its texture.
    bool Recreate(GRenderer*) override { return false; }
    GTexture* texture;
    int events[3] = {0, 0, 0};
    // A value of -1 means the owner was never told.
    int width = -1, height = -1;
};

TEST(RendererTexture, TextureFilesTellTheirOwnersOnceTheSizeIsKnown) {
    RecordingRenderer r;
    // A 3 x 2 uncompressed 24-bit TGA becomes a 4 x 2 texture; without a
    // logical size the texture's own is the logical one when the owner hears.
    const ScratchDirectory folder("qv_texture_files_");
    const std::string path = folder.path() + "/three_by_two.tga";
    {
        // An 18-byte TGA header: type 2 (uncompressed true colour), width 3 and height 2 as
        // little-endian 16-bit values, and 24 bits per pixel.
        const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0};
        std::ofstream tga(path, std::ios::binary);
        tga.write(reinterpret_cast<const char*>(header), sizeof header);
        // Three bytes for each of the 3 x 2 pixels.
        tga << std::string(3 * 2 * 3, '\x7F');
    }
    GPtr<GTexture> texture = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    SizeWitness owner(texture);
    texture->AddChangeHandler(&owner);
    // Exactly one DataChange is expected, and the width the owner saw is 4, the rounded texture
    // width.
    ASSERT_TRUE(texture->InitTextureFromFile(path.c_str()));
    EXPECT_EQ(owner.events[GTexture::ChangeHandler::Event_DataChange], 1);
    EXPECT_EQ(owner.width, 4);
    EXPECT_EQ(owner.height, 2);

    // No name: an empty texture of the given size, its owner told.
    ASSERT_TRUE(texture->InitTextureFromFile(nullptr, 10, 20));
    EXPECT_EQ(owner.events[GTexture::ChangeHandler::Event_DataChange], 2);
    EXPECT_EQ(owner.width, 10);
    EXPECT_EQ(owner.height, 20);
    EXPECT_FALSE(texture->IsDataValid());

    // A file that is not there fails, said in the log, and tells nobody.
    GPtr<CapturingLog> log = GPtr<CapturingLog>::Adopt(new CapturingLog());
    r.renderer->SetLog(log);
    // The failed load sends no event and leaves a logical width of 0.
    EXPECT_FALSE(texture->InitTextureFromFile((folder.path() + "/missing.tga").c_str()));
    EXPECT_EQ(owner.events[GTexture::ChangeHandler::Event_DataChange], 2);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_NE(log->lines[0].find("cannot load texture file"), std::string::npos);
    EXPECT_EQ(Impl(texture)->GetLogicalWidth(), 0);
    // The texture is released after owner, so the handler is removed first to keep the texture
    // from holding a pointer to a destroyed object.
    texture->RemoveChangeHandler(&owner);
}

TEST(RendererTexture, RefusedAlphaFormatsFallBackForGood) {
    RecordingDevice::Options options;
    // The device refuses both alpha formats, so the renderer has to pick another one.
    options.refusedTextureFormats = {D3DFMT_L8, D3DFMT_A8L8};
    RecordingRenderer r(options);
    GPtr<GImage> image = MakeImage(GImageBase::Image_A_8, 8, 8);
    GPtr<GTexture> first = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    ASSERT_TRUE(first->InitTexture(image));
    EXPECT_EQ(Impl(first)->GetFormat(), D3DFMT_A4R4G4B4);
    // The call record is cleared so only the second texture's creation is counted.
    r.device->clearCalls();
    GPtr<GTexture> second = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    ASSERT_TRUE(second->InitTexture(image));
    // The renderer remembers: the second texture asks for A4R4G4B4 at once.
    ASSERT_EQ(r.device->callsStartingWith("CreateTexture").size(), 1u);
    // A single CreateTexture with A4R4G4B4 and 3 levels (log2 of 8) shows that no refused format
    // was tried first.
    EXPECT_EQ(r.device->callsStartingWith("CreateTexture")[0], "CreateTexture 8x8 3 A4R4G4B4");
}

TEST(RendererTexture, UpdatesGoThroughTilesOrLocks) {
    // Without dynamic textures a 600-pixel-wide rectangle takes two scratch tiles.
    RecordingRenderer tiles(RecordingDevice::Options(), GRendererD3D9::VMF_NoSceneCalls);
    GPtr<GTexture> cache = GPtr<GTexture>::Adopt(tiles.renderer->CreateTexture());
    ASSERT_TRUE(cache->InitDynamicTexture(1024, 128, GImageBase::Image_A_8, 0, 0, 0));
    GPtr<GImage> glyphs = MakeImage(GImageBase::Image_A_8, 600, 100);
    // Marks the last pixel of the first row so it can be found after the tiled copy.
    glyphs->pData[599] = 0xC3;
    GTexture::UpdateRect rect;
    rect.DestX = 10;
    rect.DestY = 20;
    rect.Source = GRect<SInt32>(0, 0, 600, 100);
    tiles.device->clearCalls();
    cache->Update(0, 1, &rect, glyphs);
    const auto copies = tiles.device->callsStartingWith("UpdateSurface");
    ASSERT_EQ(copies.size(), 2u);
    // Tiles are 512 wide: the first copies columns 0 to 511 to x 10, and the second copies the
    // remaining 88 to x 10 + 512 = 522.
    EXPECT_NE(copies[0].find(" 0 0 512 100 -> tex#1.0 10 20"), std::string::npos) << copies[0];
    EXPECT_NE(copies[1].find(" 0 0 88 100 -> tex#1.0 522 20"), std::string::npos) << copies[1];
    Texture* device = static_cast<Texture*>(Impl(cache)->GetD3DTexture());
    D3DLOCKED_RECT locked;
    ASSERT_FALSE(Failed(device->LockRect(0, &locked, nullptr, 0)));
    // The marker lands on row 20 at column 10 + 599 = 609.
    EXPECT_EQ(static_cast<UByte*>(locked.pBits)[20 * locked.Pitch + 10 + 599], 0xC3);
    device->UnlockRect(0);

    // With dynamic textures the rectangle is locked and written directly;
    // RGBA rows are written in the device's channel order.
    RecordingRenderer direct;
    GPtr<GTexture> picture = GPtr<GTexture>::Adopt(direct.renderer->CreateTexture());
    ASSERT_TRUE(picture->InitDynamicTexture(64, 64, GImageBase::Image_ARGB_8888, 0, 0, 0));
    GPtr<GImage> rgba = MakeImage(GImageBase::Image_ARGB_8888, 4, 4);
    rgba->SetPixelRGBA(0, 0, 0xFF102030u);  // bytes red 0x30, green 0x20, blue 0x10
    rect.DestX = rect.DestY = 8;
    rect.Source = GRect<SInt32>(0, 0, 4, 4);
    direct.device->clearCalls();
    picture->Update(0, 1, &rect, rgba);
    // A single lock of the destination rectangle, from (8, 8) to (8 + 4, 8 + 4).
    EXPECT_EQ(direct.device->callsStartingWith("LockRect tex#1.0 8 8 12 12").size(), 1u);
    device = static_cast<Texture*>(Impl(picture)->GetD3DTexture());
    ASSERT_FALSE(Failed(device->LockRect(0, &locked, nullptr, 0)));
    // Row 8, and 8 texels of 4 bytes across.
    const UByte* texel = static_cast<UByte*>(locked.pBits) + 8 * locked.Pitch + 8 * 4;
    EXPECT_EQ(texel[0], 0x10);
    EXPECT_EQ(texel[2], 0x30);
    EXPECT_EQ(texel[3], 0xFF);
    device->UnlockRect(0);
}

TEST(RendererTexture, OversizedImagesShrinkAndTexturesThatCannotBeMadeFail) {
    RecordingDevice::Options options;
    // Capping the device at 256 makes a 1000-pixel-wide image too large.
    options.caps.MaxTextureWidth = options.caps.MaxTextureHeight = 256;
    RecordingRenderer r(options);
    GPtr<CapturingLog> log = GPtr<CapturingLog>::Adopt(new CapturingLog());
    r.renderer->SetLog(log);

    GPtr<GTexture> big = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    // The image would round up to 1024 x 128; the width is cut to the 256 limit, the height of 128
    // fits, and the shrink writes one log line.
    ASSERT_TRUE(big->InitTexture(MakeImage(GImageBase::Image_ARGB_8888, 1000, 100)));
    const D3DSURFACE_DESC desc = RecordingDevice::textureDesc(Impl(big)->GetD3DTexture());
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 128u);
    EXPECT_EQ(Impl(big)->GetLogicalWidth(), 1000);  // the movie still sees the image's size
    ASSERT_EQ(log->lines.size(), 1u);

    // A texture that cannot be made says so: false, nothing held, logical
    // size 0, the reason in the log.
    r.device->setRefusedTextureFormats({D3DFMT_DXT1});
    struct Failure {
        const char* name;
        GPtr<GImage> image;
        const char* reason;
    } failures[] = {
        {"refused format", MakeImage(GImageBase::Image_DXT1, 16, 16, 1), "made no 16x16 DXT1 texture"},
        {"unknown format", MakeImage(GImageBase::Image_P_8, 8, 8), "image format 100 cannot be a texture"},
        {"compressed, no power of two", MakeImage(GImageBase::Image_DXT5, 12, 16, 1), "no power of two"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        GPtr<GTexture> refused = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
        const size_t before = log->lines.size();
        // A logical size of 40 x 30 is passed, yet after the failure it must read 0 x 0.
        EXPECT_FALSE(refused->InitTexture(f.image, 40, 30));
        EXPECT_FALSE(refused->IsDataValid());
        EXPECT_EQ(Impl(refused)->GetLogicalWidth(), 0);
        EXPECT_EQ(Impl(refused)->GetLogicalHeight(), 0);
        ASSERT_EQ(log->lines.size(), before + 1);
        EXPECT_NE(log->lines.back().find(f.reason), std::string::npos) << log->lines.back();
    }

    // The image's owner drops a texture that failed and keeps the image.
    GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(MakeImage(GImageBase::Image_DXT1, 16, 16, 1)));
    // While DXT1 is refused the image information gives no texture, but it keeps its image, so the
    // next call succeeds once the format is allowed.
    EXPECT_EQ(info->GetTexture(r.renderer), nullptr);
    r.device->setRefusedTextureFormats({});
    EXPECT_NE(info->GetTexture(r.renderer), nullptr);
}

// An owner that refills its texture from its image, as image information does.
struct Refiller : GTexture::ChangeHandler {
    explicit Refiller(GTexture* t, GImage* i) : texture(t), image(i) {}
    void OnChange(GRenderer*, EventType event) override { ++events[event]; }
    // Counts the refill and builds the texture again from the kept image, returning whether that
    // worked.
    bool Recreate(GRenderer*) override {
        ++recreated;
        return texture->InitTexture(image);
    }
    GTexture* texture;
    GImage* image;
    int events[3] = {0, 0, 0};
    int recreated = 0;
};

TEST(RendererTexture, LostTexturesAreRefilledByTheirOwnersWhenDrawn) {
    RecordingRenderer r;
    GPtr<GImage> image = MakeImage(GImageBase::Image_ARGB_8888, 8, 8);
    GPtr<GTexture> texture = GPtr<GTexture>::Adopt(r.renderer->CreateTexture());
    Refiller owner(texture, image);
    texture->AddChangeHandler(&owner);
    ASSERT_TRUE(texture->InitTexture(image));

    // The device now reports that it needs a reset, so the status check marks textures as lost and
    // tells their owners.
    r.device->setCooperativeLevel(D3DERR_DEVICENOTRESET);
    r.renderer->CheckDisplayStatus();
    EXPECT_EQ(owner.events[GTexture::ChangeHandler::Event_DataLost], 1);
    EXPECT_FALSE(texture->IsDataValid());
    // The device is reset so it can be drawn to again; the texture still holds no data.
    r.device->Reset(nullptr);

    r.begin();
    GRenderer::BitmapDesc bitmap;
    bitmap.Coords = GRectF(0, 0, 100, 100);
    bitmap.TextureCoords = GRectF(0, 0, 1, 1);
    // Drawing the lost texture makes the renderer ask its owner to recreate it once before the
    // single draw.
    r.renderer->DrawBitmaps(&bitmap, 1, 0, 1, texture, GMatrix2D::Identity);
    EXPECT_EQ(owner.recreated, 1);
    EXPECT_TRUE(texture->IsDataValid());
    EXPECT_EQ(r.device->draws().size(), 1u);
    texture->RemoveChangeHandler(&owner);
}

}  // namespace
