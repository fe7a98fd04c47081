// Fuzz target: pictures as the game meets them, a material's texture on a
// visual. Each input (tools/TextureWriters/TextureFuzzInput.h) is a choices
// byte, then a picture, put in a resource location under a name of the
// extension the byte picks (or of none). A material whose one texture unit
// names it (of the texture type, mipmaps and alpha the byte picks) is set on a visual of
// a box, as a script's Visual:setMaterialByName does: the engine's check of
// the picture's header first (MediaStreamCheck.h), then the codec reads
// the picture (PNG and JPEG content the game's own, on libpng and
// libjpeg-turbo: PictureCodecs.h; other formats OGRE's or the STBI
// plug-in's) and its texture takes the pixels, every level of every face,
// as the game's GL render system takes them; a texture the engine refuses
// or OGRE fails is drawn blank, said (MaterialTextureCheck.h). Then a frame:
// the visual queued to be drawn with the material.
//
// OGRE runs with a render system that draws nothing and textures in memory
// (HeadlessRenderSystem.h, MemoryTextureManager.h). Refusals are the
// engine's and OGRE's to make: whatever they throw for a picture is taken
// as the game takes it; any signal, sanitizer report or OGRE assert is a
// find.
#include <Ogre.h>
#include <OgreScriptCompiler.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include "OgreChanges/PictureCodecs.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "Quivrance/Resource/Visual/Visual.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "fuzz/common/ScratchStamps.h"
#include "fuzz/engine_textures/HeadlessRenderSystem.h"
#include "fuzz/engine_textures/MemoryTextureManager.h"
#include "tests/resource/MemoryArchive.h"
#include "tests/support/HeadlessBufferManager.h"
#include "tools/DemoMedia/DemoBoxMesh.h"
#include "tools/TextureWriters/TextureFuzzInput.h"

namespace {

namespace fs = std::filesystem;

const char* const kBoxMesh = "fuzzBox.mesh";
const char* const kBoxVisual = "fuzzBoxVisual";
const char* const kTexturedMaterial = "FuzzTextured";
const char* const kMaterialScript = "fuzzTextured.material";

class TexturesFuzzRoot : public Ogre::Root {
public:
    using Ogre::Root::Root;
    void countFrame() { ++mNextFrame; }
};

TexturesFuzzRoot* texturesRoot = nullptr;
std::string pictureFolder;
Ogre::SceneManager* texturesScene = nullptr;
// With QV_TEXTURES_FUZZ_TRACE set, what each run made and refused goes to
// the standard output: how a find is read.
const bool tracingTextures = std::getenv("QV_TEXTURES_FUZZ_TRACE") != nullptr;

void traceTextures(const std::string& line) {
    if (tracingTextures) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

void setUpTextures() {
    // The data errors the checks say are not the fuzzer's to read.
    if (!tracingTextures) std::cerr.rdbuf(nullptr);
    pictureFolder = (fs::temp_directory_path() / ("qv-textures-fuzz-" + std::to_string(::getpid()))).string();
    fs::create_directories(pictureFolder);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(pictureFolder, ignored);
    });
    auto* logs = new Ogre::LogManager();
    logs->createLog("texturesFuzz", true, false, true);
    auto* root = texturesRoot = new TexturesFuzzRoot("", "", "");
    root->setRenderSystem(new qvfuzz::HeadlessRenderSystem());
    new qvtest::HeadlessBufferManager();
    new qvfuzz::MemoryTextureManager();
    // The game's picture codecs beside OGRE's own (Core.cpp sets up the
    // same): the plug-in's, PNG and JPEG taken over by libpng and libjpeg-turbo.
    root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Codec_STBI");
    qv::ogre::usePictureLibraries(&qv::core::reportDataError);
    Ogre::MaterialManager::getSingleton().initialise();
    texturesScene = root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::runChunk("config", "config = {}", L);
    lua_settop(L, 0);
    qv::resource::initialize();
    std::atexit([] { qv::core::LuaManager::getInstance()->release(); });
    auto* archive = new qvtest::MemoryArchive();
    qv::resource::ArchiveManager::install(archive);
    archive->add(kBoxVisual, qv::resource::Visual::kTypeId,
                 "<visual><meshName>" + std::string(kBoxMesh) + "</meshName></visual>");
    qv::tools::writeDemoBoxMesh(pictureFolder, kBoxMesh, "BaseWhite");
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(pictureFolder, "FileSystem", "General");
}

// The folder holds the box and the picture alone, stamped for the run, and OGRE knows them.
std::string placePicture(const qv::tools::TextureFuzzInput& input) {
    for (const auto& entry : fs::directory_iterator(pictureFolder))
        if (entry.path().filename() != kBoxMesh) fs::remove(entry.path());
    const std::string extension = input.extension();
    const std::string name = extension.empty() ? "fuzzPicture" : "fuzzPicture." + extension;
    std::ofstream(pictureFolder + "/" + name, std::ios::binary) << input.picture;
    qvfuzz::stampRun(pictureFolder);
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.removeResourceLocation(pictureFolder, "General");
    groups.addResourceLocation(pictureFolder, "FileSystem", "General");
    return name;
}

void parseMaterial(const qv::tools::TextureFuzzInput& input, const std::string& picture) {
    const std::string texture = "texture " + picture + " " + input.textureType() +
                                ((input.choices & qv::tools::kNoMipmaps) ? " 0" : " unlimited") +
                                ((input.choices & qv::tools::kLuminanceAsAlpha) ? " alpha" : "");
    const std::string text = "material " + std::string(kTexturedMaterial) +
                             "\n{\ntechnique\n{\npass\n{\ntexture_unit\n{\n" + texture + "\n}\n}\n}\n}\n";
    traceTextures(texture);
    Ogre::DataStreamPtr stream(
        new Ogre::MemoryDataStream(kMaterialScript, const_cast<char*>(text.data()), text.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
}

// One frame of the game: the frame's start, the visual queued with its
// material (the texture unit's texture bound as it is drawn), the end.
void frame(Ogre::Entity* entity) {
    Ogre::FrameEvent event;
    event.timeSinceLastEvent = event.timeSinceLastFrame = 1.0f / 30;
    texturesRoot->_fireFrameStarted(event);
    Ogre::RenderQueue queue;
    entity->_updateRenderQueue(&queue);
    for (unsigned i = 0; i < entity->getNumSubEntities(); ++i)
        if (Ogre::Technique* technique = entity->getSubEntity(i)->getTechnique())
            for (Ogre::Pass* pass : technique->getPasses())
                for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates()) unit->_getTexturePtr();
    queue.clear();
    texturesRoot->countFrame();
    texturesRoot->_fireFrameEnded(event);
}

void runTexture(const qv::tools::TextureFuzzInput& input) {
    const std::string picture = placePicture(input);
    parseMaterial(input, picture);
    qv::core::Handle<qv::resource::Visual> visual =
        qv::resource::VisualManager::getInstance()->createVisual(kBoxVisual, kBoxVisual, texturesScene);
    try {
        visual->setMaterialByName(0, kTexturedMaterial);
    } catch (const std::exception& e) {
        traceTextures(std::string("material refused: ") + e.what());
    }
    if (tracingTextures) {
        const Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().getByName(picture, "General");
        traceTextures(texture && texture->isLoaded()
                          ? "texture " + std::to_string(texture->getWidth()) + " x " +
                                std::to_string(texture->getHeight()) + " x " + std::to_string(texture->getDepth()) +
                                ", " + std::to_string(texture->getNumMipmaps()) + " mipmaps, format " +
                                Ogre::PixelUtil::getFormatName(texture->getFormat())
                          : "texture not loaded");
    }
    frame(visual->entity());
}

// Nothing of a run stays: the visual goes with its handle, its template,
// the material and the textures go now.
void tearDownTexture() {
    qv::resource::VisualManager::getInstance()->unlink(kBoxVisual);
    Ogre::MaterialManager::getSingleton().remove(kTexturedMaterial, "General");
    Ogre::TextureManager::getSingleton().removeAll();
    qv::core::forgetReportedLines();
}

}  // namespace

// OGRE 1.12's STBI codec (which still reads the formats other than PNG and
// JPEG) hands the image the pixels stb_image allocated with
// malloc, and the image frees them with delete[]: glibc's delete[] of bytes
// is free, so nothing is lost, but AddressSanitizer would stop the first run
// of every picture the plug-in decodes (valgrind's is suppressed in
// fuzz/valgrind.supp). Read by AddressSanitizer alone, at start.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (setUpTextures(), true);
    (void)ready;
    const qv::tools::TextureFuzzInput input =
        qv::tools::unpackTextureInput(std::string(reinterpret_cast<const char*>(data), size));
    runTexture(input);
    tearDownTexture();
    return 0;
}
