// The movie renderer over a Direct3D 9-shaped device (Platform/D3D9): the
// renderer interface plus what a host needs to hand it a device and follow
// that device through loss, and textures that can show a texture of the
// host's own renderer.
#pragma once

#include "Gmv/Kernel/GRenderer.h"
#include "Platform/D3D9/D3D9Device.h"

#include <memory>

class GMvLog;

class GRendererD3D9 : public GRenderer
{
public:
    // SetVideoMode flags.
    enum VideoModeFlags : UInt32
    {
        VMF_NoSceneCalls = 0x1,        // the host brackets the scene (no BeginScene/EndScene)
        VMF_DynamicTextures = 0x4,     // use dynamic textures where the device has them
    };
    // CheckDisplayStatus results.
    enum DisplayStatus { Display_Ok = 0, Display_NoMode = 1, Display_Lost = 2, Display_NeedsReset = 3 };

    // A new renderer with one reference; it draws nothing until SetVideoMode.
    static GRendererD3D9* CreateRenderer();

    // Takes the device (one reference): compiles the programs and makes the
    // dynamic buffers. False, with nothing kept, when any of it fails.
    virtual bool SetVideoMode(qv::d3d9::Device* device, const qv::d3d9::D3DPRESENT_PARAMETERS* parameters,
                              UInt32 flags, UInt64 window) = 0;
    // Gives up the device and everything made on it.
    virtual bool ResetVideoMode() = 0;
    virtual DisplayStatus CheckDisplayStatus() = 0;
    // The device's factory, with a reference for the caller; null without a device.
    virtual qv::d3d9::Direct3D* GetDirect3D() const = 0;
    virtual qv::d3d9::Device* GetDevice() const = 0;
    virtual bool GetPresentParams(qv::d3d9::D3DPRESENT_PARAMETERS* parameters) const = 0;

    // Where the renderer reports what it could not do (texture uploads that
    // failed, images scaled down); null for none.
    virtual void SetLog(GMvLog* log) = 0;
};

// A texture owned by the host's renderer (an OGRE texture, the frames of a
// video): a movie texture that wraps it draws whatever it holds at the time.
class GD3D9HostTexture
{
public:
    virtual ~GD3D9HostTexture() {}
    // The device texture behind it now (not counted); null when it has none.
    virtual qv::d3d9::BaseTexture* GetD3DTexture() = 0;
};

class GTextureD3D9 : public GTexture
{
public:
    // The host texture a movie texture wraps, with the size the movie sees.
    struct HostTextureRecord
    {
        std::shared_ptr<GD3D9HostTexture> Texture;
        int Width = 0, Height = 0;
        bool UserFlag = false;
    };

    // Wraps a host texture (one without a texture drops the wrapped one).
    virtual bool InitTextureFromOgre(const HostTextureRecord& record) = 0;
    // Takes a device texture (one reference); with the user flag it survives
    // a reset of the video mode.
    virtual bool InitTextureFromD3D(qv::d3d9::Texture* texture, int width, int height, bool userFlag = false) = 0;
    // The host texture's device texture when one is wrapped, else the own one.
    virtual qv::d3d9::BaseTexture* GetD3DTexture() const = 0;
};
