// The adapter that runs the movie renderer (Gmv/D3D9) on OGRE's OpenGL
// render system: the renderer draws on the D3D9-shaped device over OGRE's
// context (Platform/D3D9/GLDevice.h). Around each movie pass it makes OGRE
// apply its viewport again on both sides and gives back every piece of
// OpenGL state the pass changed (programs, buffers, texture units and
// samplers, blend, depth, stencil, masks, scissor, viewport), so that the
// scene OGRE draws after a movie is drawn as before it.
//
// It follows the device through loss and restoration: OGRE's render-system
// events "DeviceLost" and "DeviceRestored", and the same names raised
// through Platform/DeviceEvents (OpenGL itself never loses its device).
// The loss is handled under the host's render lock, when one is given.
#pragma once

#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Ogre/AbstractGMvOgreRenderSystemAdapter.h"

#include <OGRE/OgreRenderSystem.h>

#include <memory>
#include <mutex>
#include <string>

class GRendererD3D9;
class GMvLog;
namespace qv::d3d9 {
class GLDevice;
}

class GMvOgreRenderSystemAdapterGL : public AbstractGMvOgreRenderSystemAdapter
{
public:
    // The render system it is made for.
    static const char* const RenderSystemName;  // "OpenGL Rendering Subsystem"
    static bool Supports(const Ogre::RenderSystem* renderSystem);

    // windowName: the render target whose device the renderer takes.
    // renderLock: taken while the renderer gives up its resources on loss.
    explicit GMvOgreRenderSystemAdapterGL(std::string windowName = "Quivrance/Game",
                                          std::recursive_mutex* renderLock = nullptr);
    ~GMvOgreRenderSystemAdapterGL() override;

    void beginDisplay() override;
    void endDisplay() override;
    void attach() override;
    GMvRenderConfig* getRenderConfig() override;
    void useOgreTexture(GImageInfoBaseImpl* image, Ogre::TexturePtr texture) override;
    void resetTexture(GImageInfoBaseImpl* image) override;
    void onTemplatesUnlinked() override {}

    GRendererD3D9* getRenderer() const { return renderer; }
    // The device, once attached (null before, or when OpenGL lacked something).
    qv::d3d9::GLDevice* getDevice() const { return device; }
    // Why attaching found no usable device (empty when it did).
    const std::string& getProblem() const { return problem; }
    void setLog(GMvLog* log);

private:
    class _OgreRenderSystemListener;
    friend class _OgreRenderSystemListener;

    void onDeviceLost();
    void onDeviceRestored();

    Ogre::Viewport* savedViewport = nullptr;
    GPtr<GRendererD3D9> renderer;
    GPtr<GMvRenderConfig> renderConfig;
    std::unique_ptr<_OgreRenderSystemListener> deviceListener;
    std::string windowName;
    std::recursive_mutex* renderLock;
    Ogre::RenderWindow* window = nullptr;
    qv::d3d9::GLDevice* device = nullptr;  // one reference
    std::string problem;
    bool inPass = false;
};
