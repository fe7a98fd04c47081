#pragma once
// The D3D9-shaped device over the OpenGL context that is current when it is
// made (OGRE's, in the engine and in gmvrun). Device state is kept in the
// Direct3D 9 form and turned into OpenGL state when something is drawn or
// cleared; pixel centres, the top-left origin of viewports and the depth
// range follow Direct3D 9, so the movie renderer sees the device it was
// written for.
//
// The context belongs to the host: a movie pass is bracketed by
// SaveHostState and RestoreHostState, which put back everything the device
// changed. Work outside a pass (texture uploads) restores the bindings it
// touches by itself.
//
// Devices without pixel shaders are simulated on request (Options): their
// texture-stage settings become generated fragment programs. Loss and
// restoration follow Platform/DeviceEvents: "DeviceLost" destroys the
// OpenGL objects of every default-pool resource and makes the device lost,
// "DeviceRestored" lets Reset make it usable again.

#include "Platform/D3D9/D3D9Device.h"

#include <memory>
#include <set>
#include <string>

namespace qv::d3d9 {

class GLDevice : public Device {
public:
    struct Options {
        // Render target size in pixels (the window, or the test's framebuffer).
        UINT targetWidth = 0, targetHeight = 0;
        // The target keeps its first row at the top (OGRE's render textures);
        // windows and framebuffer objects keep it at the bottom.
        bool topDownTarget = false;
        // Capabilities to hide, so that tests reach the renderer's other paths.
        bool noPixelShaders = false;
        bool noUbyte4n = false;
        bool noSeparateAlphaBlend = false;
        std::set<D3DFORMAT> refusedTextureFormats;
        UINT maxTextureSize = 0;  // 0: the context's
        // Stream into buffers with map calls even where the context could
        // map them once, persistently (the path of older contexts).
        bool noBufferStorage = false;
        // Follow the platform's device events (loss and restoration).
        bool followDeviceEvents = true;
    };

    // A device over the current context, or null with the reason in *why.
    static GLDevice* Create(const Options& options, std::string* why = nullptr);

    // The target the next pass draws into: its size, and whether it keeps
    // its first row at the top (a render texture of OGRE's).
    virtual void SetTarget(UINT width, UINT height, bool topDown) = 0;
    // Takes the host's state before a movie pass and gives it back after it.
    virtual void SaveHostState() = 0;
    virtual void RestoreHostState() = 0;
    // A texture of another owner (an OGRE texture) that the device may draw
    // but never deletes; its OpenGL name may be changed later.
    virtual Texture* WrapTexture(unsigned glTexture, UINT width, UINT height) = 0;
    virtual void SetWrappedTexture(Texture* wrapped, unsigned glTexture, UINT width, UINT height) = 0;
    // The loss and restoration the device events drive, callable directly.
    virtual void LoseDevice() = 0;
    virtual void EndLoss() = 0;
    // What OpenGL last refused (a shader's compile log, a refused reset).
    virtual std::string LastError() const = 0;
};

}  // namespace qv::d3d9
