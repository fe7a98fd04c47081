// The textures of the Direct3D 9 renderer. A texture belongs to the
// renderer that made it and sits in that renderer's texture list; images,
// gradients and glyph caches become such textures, and the host can hand
// one a texture of its own renderer or a device texture.
//
// Images are made power-of-two textures (resampled bilinearly when their
// size differs, scaled down to the device's largest texture when bigger).
// Alpha images get their mip chain by 2 x 2 box filtering, also along a
// side already down to 1 (so a level is never the start of a row); RGB(A)
// images have one level unless they carry their own levels. One-byte
// images use the renderer's alpha format: L8, or A8L8 and then A4R4G4B4
// when the device refuses the one before.
// Texture files are DDS, JPEG or (any other name) TGA, read by the kernel's
// readers and made like images.
// Compressed (DXT) images are loaded block for block at their own size: one
// whose size is no power of two, or that is larger than the device's largest
// texture, is refused (the log says which), since fitting it would mean
// decoding, resampling and compressing its blocks again.
//
// When making or filling the device texture fails, the renderer's log says
// why, the texture is left empty (logical size 0) and initialisation
// answers false: the image's owner drops it and asks again when next drawn.
#pragma once

#include "Gmv/D3D9/GRendererD3D9.h"
#include "Gmv/Kernel/GArray.h"

class GRendererD3D9Impl;
class GImageBase;

class GTextureD3D9Impl : public GTextureD3D9
{
public:
    explicit GTextureD3D9Impl(GRendererD3D9Impl* renderer);
    ~GTextureD3D9Impl() override;

    bool InitDynamicTexture(int width, int height, int format, int mipLevels, int logicalWidth,
                            int logicalHeight) override;
    bool InitTexture(GImageBase* image, int logicalWidth = 0, int logicalHeight = 0) override;
    bool InitTextureFromFile(const char* fileName, int width = 0, int height = 0) override;
    void Update(int level, int rectCount, const UpdateRect* rects, const GImageBase* image) override;
    GRenderer* GetRenderer() const override;
    bool IsDataValid() const override { return GetD3DTexture() != nullptr; }
    UPInt GetUserData() const override { return UserData; }
    void SetUserData(UPInt data) override { UserData = data; }
    void AddChangeHandler(ChangeHandler* handler) override;
    void RemoveChangeHandler(ChangeHandler* handler) override;

    bool InitTextureFromOgre(const HostTextureRecord& record) override;
    bool InitTextureFromD3D(qv::d3d9::Texture* texture, int width, int height, bool userFlag = false) override;
    qv::d3d9::BaseTexture* GetD3DTexture() const override;

    int GetLogicalWidth() const { return LogicalWidth; }
    int GetLogicalHeight() const { return LogicalHeight; }
    qv::d3d9::D3DFORMAT GetFormat() const { return Format; }
    bool IsUserTexture() const { return UserTexture; }
    // One-byte formats, drawn with the alpha-texture programs.
    bool IsAlphaTexture() const;

    // Called by the renderer (under its texture-list lock).
    void NotifyChange(ChangeHandler::EventType event);
    // Asks the change handlers to fill the texture again; true when one did.
    bool RecreateThroughHandlers();
    // Device loss or reset: drops the device texture and tells the owners.
    void ReleaseDeviceTexture(ChangeHandler::EventType event);
    // The renderer gives up its resources: the texture keeps nothing.
    void Detach();

    // Links of the renderer's texture list.
    GTextureD3D9Impl* pPrev = nullptr;
    GTextureD3D9Impl* pNext = nullptr;

private:
    bool CanInit() const;
    void DropContents();
    // Creates the device texture, lowering the renderer's alpha format when
    // the device refuses it.
    qv::d3d9::Texture* CreateDeviceTexture(UInt32 width, UInt32 height, UInt32 levels, UInt32 usage,
                                           qv::d3d9::D3DFORMAT format);
    // InitTexture's work without telling the handlers (false: FailInit ran).
    bool FillFromImage(GImageBase* image, int logicalWidth, int logicalHeight);
    bool LoadLevels(const GImageBase& image, bool imageHasLevels, UInt32 levels);
    // Logs why, empties the texture and answers false.
    bool FailInit(const char* why);
    void UpdateThroughScratch(qv::d3d9::Texture* texture, int level, int rectCount, const UpdateRect* rects,
                              const GImageBase* image, UInt32 bytesPerPixel);

    GRendererD3D9Impl* pRenderer;
    UPInt UserData = 0;
    garray<ChangeHandler*> Handlers;
    qv::d3d9::D3DFORMAT Format = qv::d3d9::D3DFMT_UNKNOWN;
    bool UserTexture = false;
    int LogicalWidth = 0, LogicalHeight = 0;
    qv::d3d9::Texture* pD3DTexture = nullptr;
    std::shared_ptr<GD3D9HostTexture> pHostTexture;
};
