/*
 * Runs the D3D9-shaped movie renderer on OGRE's OpenGL render system. The constructor makes the
 * renderer and its config. attach finds the window, installs a listener and raises DeviceRestored
 * itself to create the GLDevice; later loss and restore events reset the device and the renderer's
 * video mode. beginDisplay and endDisplay bracket each pass by swapping in the shared viewport and
 * saving and restoring the host GL state. useOgreTexture lets a movie image draw from an OGRE
 * texture through a wrapper texture.
 */
#include "Gmv/Ogre/GMvOgreRenderSystemAdapterGL.h"

#include "Gmv/D3D9/GRendererD3D9.h"
#include "Gmv/Kernel/GImageInfo.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvStates.h"
#include "Platform/D3D9/GLDevice.h"
#include "Platform/DeviceEvents.h"

#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreViewport.h>

using namespace qv::d3d9;

namespace
{

// Edge anti-aliasing on, stroke mode 0, no stroke hinting.
const UInt32 kRenderFlags = 0x10;

// OGRE's one viewport object through which movie passes go, made on the
// first pass and kept for the life of the process: OGRE applies a viewport
// again only when it is handed a different object.
Ogre::Viewport* gDisplayViewport = nullptr;

// An OGRE texture as the movie renderer's host texture: the device texture
// wraps the OGRE texture's OpenGL name, looked up again at every draw so
// that a texture OGRE re-creates keeps showing.
class OgreHostTexture : public GD3D9HostTexture
{
public:
    // Keeps its own device reference, so the wrapper it makes stays usable for as long as this
    // object lives.
    OgreHostTexture(Ogre::TexturePtr texture, GLDevice* device) : Texture(std::move(texture)), Device(device)
    {
        Device->AddRef();
    }
    ~OgreHostTexture() override
    {
        if (Wrapper)
            Wrapper->Release();
        Device->Release();
    }
    BaseTexture* GetD3DTexture() override
    {
        // A texture without its OpenGL object yet has the name 0.
        const unsigned name = Texture ? Texture->getCustomAttribute("GLID") : 0;
        if (!name)
            return nullptr;
        // The first draw creates the wrapper; later draws repoint the same wrapper, so the pointer
        // returned does not change.
        if (!Wrapper)
            Wrapper = Device->WrapTexture(name, Texture->getWidth(), Texture->getHeight());
        else
            Device->SetWrappedTexture(Wrapper, name, Texture->getWidth(), Texture->getHeight());
        return Wrapper;
    }

private:
    Ogre::TexturePtr Texture;
    GLDevice* Device;
    qv::d3d9::Texture* Wrapper = nullptr;
};

}  // namespace

// Hears the render system's device events and the platform's stand-ins for them.
class GMvOgreRenderSystemAdapterGL::_OgreRenderSystemListener : public Ogre::RenderSystem::Listener
{
public:
    explicit _OgreRenderSystemListener(GMvOgreRenderSystemAdapterGL* owner) : Owner(owner)
    {
        // Platform events go through the same eventOccurred as OGRE's; the handler is removed in
        // the destructor.
        PlatformHandler = qv::platform::addDeviceEventHandler(
            [this](const std::string& name) { eventOccurred(name, nullptr); });
    }
    ~_OgreRenderSystemListener() override { qv::platform::removeDeviceEventHandler(PlatformHandler); }

    void eventOccurred(const Ogre::String& eventName, const Ogre::NameValuePairList*) override
    {
        // Event names other than these two are ignored.
        if (eventName == "DeviceLost")
            Owner->onDeviceLost();
        else if (eventName == "DeviceRestored")
            Owner->onDeviceRestored();
    }

private:
    GMvOgreRenderSystemAdapterGL* Owner;
    int PlatformHandler = 0;
};

const char* const GMvOgreRenderSystemAdapterGL::RenderSystemName = "OpenGL Rendering Subsystem";

bool GMvOgreRenderSystemAdapterGL::Supports(const Ogre::RenderSystem* renderSystem)
{
    // Exact name match; a null render system fails.
    return renderSystem && renderSystem->getName() == RenderSystemName;
}

GMvOgreRenderSystemAdapterGL::GMvOgreRenderSystemAdapterGL(std::string targetName, std::recursive_mutex* lock)
    : windowName(std::move(targetName)), renderLock(lock)
{
    // Adopt takes the creation references; the config holds the renderer with kRenderFlags.
    renderer = GPtr<GRendererD3D9>::Adopt(GRendererD3D9::CreateRenderer());
    renderConfig = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(renderer, kRenderFlags));
}

GMvOgreRenderSystemAdapterGL::~GMvOgreRenderSystemAdapterGL()
{
    // The listener is taken off OGRE first, if the root and render system still exist. The config
    // is cleared before the renderer frees its resources, and the device reference goes last.
    if (deviceListener) {
        if (Ogre::Root* root = Ogre::Root::getSingletonPtr())
            if (Ogre::RenderSystem* rs = root->getRenderSystem())
                rs->removeListener(deviceListener.get());
        deviceListener.reset();
    }
    renderConfig.Clear();
    renderer->ReleaseResources();
    renderer.Clear();
    if (device)
        device->Release();
}

void GMvOgreRenderSystemAdapterGL::setLog(GMvLog* log) { renderer->SetLog(log); }

GMvRenderConfig* GMvOgreRenderSystemAdapterGL::getRenderConfig()
{
    // The caller gets its own reference and must release it.
    renderConfig->AddRef();
    return renderConfig;
}

void GMvOgreRenderSystemAdapterGL::attach()
{
    // The listener also marks the adapter as attached, so repeated calls return at once.
    if (deviceListener)
        return;
    Ogre::Root& root = Ogre::Root::getSingleton();
    // Null when the target is not a render window; onDeviceRestored then returns early and no
    // device is made.
    window = dynamic_cast<Ogre::RenderWindow*>(root.getRenderSystem()->getRenderTarget(windowName));
    deviceListener.reset(new _OgreRenderSystemListener(this));
    // The device is first created through the restore path, before OGRE is told about the
    // listener.
    deviceListener->eventOccurred("DeviceRestored", nullptr);
    root.getRenderSystem()->addListener(deviceListener.get());
}

void GMvOgreRenderSystemAdapterGL::onDeviceLost()
{
    // Before the first device exists there is nothing to lose.
    if (!device)
        return;
    device->LoseDevice();
    // The renderer's video-mode reset runs while holding the host lock, when one was given.
    if (renderLock)
        renderLock->lock();
    renderer->ResetVideoMode();
    if (renderLock)
        renderLock->unlock();
}

void GMvOgreRenderSystemAdapterGL::onDeviceRestored()
{
    if (!window)
        return;
    // The parameters take the window's current size and native handle; the format is fixed.
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = window->getWidth();
    parameters.BackBufferHeight = window->getHeight();
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    unsigned long handle = 0;
    window->getCustomAttribute("WINDOW", &handle);
    parameters.hDeviceWindow = handle;
    // The first restore creates the device, and a failure leaves it null with the reason in
    // problem. Later restores end the loss and reset the same device to the new size.
    if (!device) {
        // The device lives over the window's context, which OGRE made current.
        GLDevice::Options options;
        options.targetWidth = parameters.BackBufferWidth;
        options.targetHeight = parameters.BackBufferHeight;
        options.topDownTarget = window->requiresTextureFlipping();
        options.followDeviceEvents = false;  // this listener drives its loss
        device = GLDevice::Create(options, &problem);
        if (!device)
            return;
    } else {
        device->EndLoss();
        if (Failed(device->Reset(&parameters))) {
            problem = device->LastError();
            return;
        }
    }
    // Runs after either branch; a refusal is recorded in problem while the device is kept.
    if (!renderer->SetVideoMode(device, &parameters,
                                GRendererD3D9::VMF_NoSceneCalls | GRendererD3D9::VMF_DynamicTextures, handle))
        problem = "the movie renderer refused the OpenGL device: " + device->LastError();
}

void GMvOgreRenderSystemAdapterGL::beginDisplay()
{
    Ogre::RenderSystem* rs = Ogre::Root::getSingleton().getRenderSystem();
    Ogre::Viewport* active = rs->_getViewport();
    if (!active)
        return;
    // The shared viewport is built from the first active one; every pass then copies the active
    // viewport's fields into it.
    if (!gDisplayViewport)
        gDisplayViewport = new Ogre::Viewport(active->getCamera(), active->getTarget(), active->getLeft(),
                                              active->getTop(), active->getWidth(), active->getHeight(),
                                              active->getZOrder());
    savedViewport = active;
    *gDisplayViewport = *active;
    rs->_setViewport(gDisplayViewport);
    // Without a device the pass still swaps viewports but saves no GL state.
    if (device) {
        Ogre::RenderTarget* target = active->getTarget();
        device->SetTarget(target->getWidth(), target->getHeight(), target->requiresTextureFlipping());
        device->SaveHostState();
    }
    inPass = true;
}

void GMvOgreRenderSystemAdapterGL::endDisplay()
{
    // When begin returned early for lack of an active viewport, inPass is false and nothing is
    // restored.
    if (!inPass)
        return;
    inPass = false;
    if (device)
        device->RestoreHostState();
    Ogre::RenderSystem* rs = Ogre::Root::getSingleton().getRenderSystem();
    rs->_setViewport(savedViewport);
    // After the GL state is restored, OGRE's texture units are disabled from unit 0 up.
    rs->_disableTextureUnitsFrom(0);
}

void GMvOgreRenderSystemAdapterGL::useOgreTexture(GImageInfoBaseImpl* image, Ogre::TexturePtr texture)
{
    if (!image || !device)
        return;
    // Reuses the image's texture for this renderer, else creates one; if neither exists, the image
    // is left unchanged.
    GPtr<GTexture> own = image->GetTexture(renderer);
    if (!own)
        own = GPtr<GTexture>::Adopt(renderer->CreateTexture());
    if (!own)
        return;
    GTextureD3D9::HostTextureRecord record;
    // A null OGRE texture gives a record with no host texture; the size is the image's, not the
    // OGRE texture's.
    if (texture)
        record.Texture = std::make_shared<OgreHostTexture>(texture, device);
    record.Width = (int)image->GetWidth();
    record.Height = (int)image->GetHeight();
    record.UserFlag = false;
    static_cast<GTextureD3D9*>(own.GetPtr())->InitTextureFromOgre(record);
    image->SetTexture(own);
}

void GMvOgreRenderSystemAdapterGL::resetTexture(GImageInfoBaseImpl* image)
{
    if (!image)
        return;
    // The image gets a new, empty renderer texture, so it no longer draws from the OGRE texture.
    GPtr<GTexture> fresh = GPtr<GTexture>::Adopt(renderer->CreateTexture());
    image->SetTexture(fresh);
}
