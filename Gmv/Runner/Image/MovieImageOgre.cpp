// The full build: the movie is drawn by the movie renderer through the
// launcher's adapter into a hidden OGRE window on the OpenGL render system,
// and the window's back buffer is read back and saved.
#include "Gmv/Runner/MovieImage.h"

#include "Gmv/D3D9/GRendererD3D9.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Ogre/GMvOgreRenderSystemAdapterGL.h"
#include "Gmv/Loader/GMvState.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Player/GMvMovieRoot.h"

#include <OGRE/Ogre.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// One movie pass in the overlay queue of the viewport, as the launcher's
// movie manager draws its overlays.
class MoviePass : public Ogre::RenderQueueListener
{
public:
    MoviePass(GMvOgreRenderSystemAdapterGL* adapter, GMvMovieRoot* root, bool deviceCaps)
        : Adapter(adapter), Root(root), DeviceCaps(deviceCaps)
    {
    }
    void renderQueueStarted(Ogre::uint8 queue, const Ogre::String&, bool&) override
    {
        if (queue != Ogre::RENDER_QUEUE_OVERLAY)
            return;
        Adapter->attach();
        if (DeviceCaps) {
            GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(Adapter->getRenderConfig());
            config->SetRenderer(Adapter->getRenderer());
        }
        Ogre::Viewport* viewport = Ogre::Root::getSingleton().getRenderSystem()->_getViewport();
        if (!viewport)
            return;
        Adapter->beginDisplay();
        Display(GViewport(viewport->getTarget()->getWidth(), viewport->getTarget()->getHeight(),
                          viewport->getActualLeft(), viewport->getActualTop(), viewport->getActualWidth(),
                          viewport->getActualHeight()));
        Adapter->endDisplay();
        ++Passes;
    }
    unsigned Passes = 0;

private:
    // The movie root draws itself into the viewport through the adapter's
    // render configuration, as the launcher's movie overlays do.
    void Display(const GViewport& viewport)
    {
        Root->GetStateBag()->SetState(GMvState::State_RenderConfig, Adapter->getRenderConfig());
        Root->SetViewport(viewport);
        Root->Display();
    }

    GMvOgreRenderSystemAdapterGL* Adapter;
    GMvMovieRoot* Root;
    bool DeviceCaps;
};

// Writes what the renderer reports to the error stream.
class ErrorLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        if ((type & 0xF0) == Log_Channel_Parse)
            return;
        std::vfprintf(stderr, format, args);
    }
};

int Fail(const std::string& message)
{
    std::fprintf(stderr, "gmvrun: %s\n", message.c_str());
    return 2;
}

// Draws the movie into a hidden window of the root and saves the picture;
// the exit status.
int DrawAndSave(Ogre::Root& root, GMvMovieRoot* movie, unsigned width, unsigned height, const std::string& path,
                bool deviceCaps)
{
    root.loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
    root.loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Codec_STBI");
    Ogre::RenderSystem* rs = root.getRenderSystemByName(GMvOgreRenderSystemAdapterGL::RenderSystemName);
    if (!rs)
        return Fail("OGRE's OpenGL render system is not available");
    root.setRenderSystem(rs);
    root.initialise(false);
    Ogre::NameValuePairList windowOptions;
    windowOptions["hidden"] = "true";
    Ogre::RenderWindow* window = root.createRenderWindow("Quivrance/Game", width, height, false, &windowOptions);
    Ogre::SceneManager* scene = root.createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
    Ogre::Camera* camera = scene->createCamera("gmvrun");
    Ogre::Viewport* viewport = window->addViewport(camera);
    viewport->setBackgroundColour(Ogre::ColourValue::Black);
    // The overlay queue is visited only when it exists.
    scene->getRenderQueue()->getQueueGroup(Ogre::RENDER_QUEUE_OVERLAY);

    int status = 0;
    {
        GPtr<ErrorLog> log = GPtr<ErrorLog>::Adopt(new ErrorLog());
        GMvOgreRenderSystemAdapterGL adapter;
        adapter.setLog(log);
        MoviePass pass(&adapter, movie, deviceCaps);
        scene->addRenderQueueListener(&pass);
        window->update(false);
        scene->removeRenderQueueListener(&pass);
        if (!pass.Passes)
            status = Fail("OGRE drew no overlay queue, so no movie pass");
        else if (!adapter.getDevice())
            status = Fail("no movie renderer on this OpenGL context: " + adapter.getProblem());
        else if (!adapter.getProblem().empty())
            status = Fail(adapter.getProblem());

        if (status == 0) {
            std::vector<unsigned char> pixels(size_t(width) * height * 4);
            Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGBA, pixels.data());
            window->copyContentsToMemory(Ogre::Box(0, 0, width, height), box, Ogre::RenderTarget::FB_BACK);
            Ogre::Image image;
            image.loadDynamicImage(pixels.data(), width, height, 1, Ogre::PF_BYTE_RGBA);
            try {
                image.save(path);
                std::printf("image: %s (%ux%u)\n", path.c_str(), width, height);
            } catch (const Ogre::Exception& e) {
                status = Fail("cannot write the image '" + path + "': " + e.getDescription());
            }
        }
    }
    window->removeAllViewports();
    root.destroySceneManager(scene);
    return status;
}

}  // namespace

int GMv_WriteMovieImage(GMvMovieDefImpl* def, const GMvPlayOptions& play, const GMvImageOptions& options, GMvLog*)
{
    const unsigned width = options.Width ? options.Width : unsigned(std::lround(std::max(1.0f, def->GetWidth())));
    const unsigned height = options.Height ? options.Height : unsigned(std::lround(std::max(1.0f, def->GetHeight())));
    if (width > 8192 || height > 8192)
        return Fail("the movie's stage is larger than 8192 pixels; give --size");

    GPtr<GMvMovieRoot> movie = GPtr<GMvMovieRoot>::Adopt(GMv_PlayFrames(def, play));
    if (!movie)
        return Fail("cannot create an instance of the movie");

    // OGRE without configuration or log files, its messages kept to itself.
    std::unique_ptr<Ogre::LogManager> logs(new Ogre::LogManager());
    logs->createLog("gmvrun", true, false, true);
    int status = 0;
    try {
        std::unique_ptr<Ogre::Root> root(new Ogre::Root("", "", ""));
        // An exception that a plugin throws is taken apart while the root
        // still holds the plugin's library: its code is gone with the root.
        try {
            status = DrawAndSave(*root, movie, width, height, options.OutputPath, options.DeviceCaps);
        } catch (const Ogre::Exception& e) {
            status = Fail(e.getDescription());
        }
    } catch (const Ogre::Exception& e) {
        status = Fail(e.getDescription());
    }
    return status;
}

bool GMv_ImageOutputAvailable() { return true; }

void GMv_FindDisplay(int argc, char** argv)
{
    if (Display* display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
        return;
    }
    // No display: once, run again under a private X server.
    if (std::getenv("QV_GMVRUN_UNDER_XVFB"))
        return;
    setenv("QV_GMVRUN_UNDER_XVFB", "1", 1);
    std::vector<char*> command = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                  const_cast<char*>("-screen 0 1280x1024x24 +extension GLX +render -noreset")};
    command.insert(command.end(), argv, argv + argc);
    command.push_back(nullptr);
    execvp("xvfb-run", command.data());
    std::fprintf(stderr, "gmvrun: no X display, and xvfb-run could not be started\n");
}
