// Skeletons, meshes and materials OGRE would take on trust: a bone tree that
// is no tree, counts a file cannot hold, passes the render system cannot
// draw are refused, each with a data error naming the file; nothing ends the
// process.
#include "PluginPictures.h"
#include "VisualsTestEnvironment.h"

#include <Ogre.h>
#include <OgreCompositorManager.h>
#include <OgreSkeletonManager.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "OgreChanges/PictureCodecs.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/CompositorLayerCheck.h"
#include "Quivrance/Loader/Checks/MaterialScriptCheck.h"
#include "Quivrance/Loader/Checks/MaterialTextureCheck.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/Checks/ParticleScriptCheck.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "tests/support/IndexedTestFolder.h"
#include "tools/DemoAssets/DemoCharacter.h"

namespace {

// The bytes of OGRE's binary files, little-endian.
class ChunkBytes {
public:
    ChunkBytes& u8(std::uint8_t value) { return raw(&value, 1); }
    ChunkBytes& u16(std::uint16_t value) { return raw(&value, 2); }
    ChunkBytes& u32(std::uint32_t value) { return raw(&value, 4); }
    ChunkBytes& line(const std::string& text) {
        bytes += text + '\n';
        return *this;
    }
    ChunkBytes& zeros(std::size_t count) {
        bytes.append(count, '\0');
        return *this;
    }
    // A chunk of the id holding `body`, its length counting its six header
    // bytes, or the length given.
    ChunkBytes& chunk(std::uint16_t id, const ChunkBytes& body, std::uint32_t length = 0) {
        u16(id).u32(length ? length : std::uint32_t(6 + body.bytes.size()));
        bytes += body.bytes;
        return *this;
    }
    std::string bytes;

private:
    ChunkBytes& raw(const void* value, std::size_t size) {
        bytes.append(static_cast<const char*>(value), size);
        return *this;
    }
};

qvtest::IndexedTestFolder& mediaFolder() {
    static qvtest::IndexedTestFolder folder("qv-media-checks-");
    return folder;
}

void setUpChecks() {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    qv::loader::installScriptCompilerReport();
    qv::loader::installMaterialTextureCheck();
}

// Four bones (handles 0 to 3, each made before the parent records), the
// parent records (child, parent) in order, then an animation of one track
// for `trackBone`.
std::string skeletonBytes(const std::vector<std::pair<int, int>>& parents, int trackBone) {
    ChunkBytes file;
    file.u16(0x1000).line("[Serializer_v1.80]");
    // A bone's length as OGRE writes it, without its name (longer: a scale follows).
    const std::uint32_t boneLength = 6 + 2 + 7 * 4;
    const std::uint32_t one = 0x3f800000;  // 1.0f: the w of a rotation x, y, z, w of none
    for (int bone = 0; bone < 4; ++bone)
        file.chunk(0x2000,
                   ChunkBytes().line("bone" + std::to_string(bone)).u16(std::uint16_t(bone)).zeros(6 * 4).u32(one),
                   boneLength);
    for (const auto& [child, parent] : parents)
        file.chunk(0x3000, ChunkBytes().u16(std::uint16_t(child)).u16(std::uint16_t(parent)));
    file.chunk(0x4000, ChunkBytes().line("Walk").zeros(4))
        .chunk(0x4100, ChunkBytes().u16(std::uint16_t(trackBone)))
        .chunk(0x4110, ChunkBytes().zeros(4 * 4).u32(one).zeros(3 * 4));
    return file.bytes;
}

// OGRE's load of the file; what it wrote on the error stream.
template <class Load>
std::string loadReport(Load load, bool& loaded) {
    testing::internal::CaptureStderr();
    try {
        load();
        loaded = true;
    } catch (const Ogre::Exception&) {
        loaded = false;
    }
    return testing::internal::GetCapturedStderr();
}

TEST(MediaChecks, SkeletonsWhoseBonesMakeNoTreeAreRefused) {
    setUpChecks();
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> parents;
        const char* problem;  // "" when the skeleton loads
        int trackBone = 3;
    };
    const Case cases[] = {
        {"tree", {{1, 0}, {2, 1}, {3, 1}}, ""},
        {"self", {{1, 0}, {2, 2}}, "bone 2 is its own parent"},
        {"cycle", {{1, 2}, {2, 3}, {3, 1}},
         "bone 3 has the parent 1, which descends from it: the parents form a cycle"},
        {"noParent", {{1, 9}}, "bone 1 has the parent 9, which names no bone made before it"},
        {"noChild", {{9, 0}}, "a parent record's child 9 names no bone made before it"},
        {"twoParents", {{1, 0}, {1, 2}}, "bone 1 has two parents, 0 and 2"},
        {"trackOfNoBone", {{1, 0}}, "an animation track names bone 7, which is no bone made before it", 7},
    };
    for (const Case& c : cases) {
        const std::string file = std::string("check_") + c.name + ".skeleton";
        mediaFolder().write(file, skeletonBytes(c.parents, c.trackBone));
        bool loaded = false;
        const std::string report =
            loadReport([&] { Ogre::SkeletonManager::getSingleton().load(file, "General"); }, loaded);
        if (*c.problem) {
            EXPECT_FALSE(loaded) << c.name;
            EXPECT_EQ(report, "Data error in " + file + ": " + c.problem + "; the skeleton is not loaded\n");
        } else {
            EXPECT_TRUE(loaded) << c.name;
            EXPECT_EQ(report, "") << c.name;
        }
    }
}

TEST(MediaChecks, MeshesClaimingMoreThanTheirFileHoldsAreRefusedBeforeOgreAllocates) {
    setUpChecks();
    const ChunkBytes header = ChunkBytes().u16(0x1000).line("[MeshSerializer_v1.100]");
    // A submesh of 0x7fffffff 16-bit indices, in a file of a kilobyte.
    ChunkBytes indices = header;
    indices.u16(0x3000).u32(0).u8(0);
    indices.u16(0x4000).u32(0).line("BaseWhite").u8(1).u32(0x7fffffff).u8(0).zeros(900);
    // Shared geometry of 0x7fffffff positions (three floats, 12 bytes).
    ChunkBytes vertices = header;
    vertices.u16(0x3000).u32(0).u8(0);
    vertices.u16(0x5000).u32(0).u32(0x7fffffff);
    vertices.chunk(0x5100, ChunkBytes().chunk(0x5110, ChunkBytes().u16(0).u16(Ogre::VET_FLOAT3).u16(Ogre::VES_POSITION)
                                                          .u16(0).u16(0)));
    vertices.u16(0x5200).u32(0).u16(0).u16(12).u16(0x5210).u32(0).zeros(900);
    const std::pair<const char*, const ChunkBytes*> cases[] = {{"indices", &indices}, {"vertices", &vertices}};
    const std::string problems[] = {
        "submesh 0 claims 2147483647 indices, 4294967294 bytes, more than the " +
            std::to_string(indices.bytes.size()) + " bytes of the file",
        "a vertex buffer claims 2147483647 vertices of 12 bytes, 25769803764 bytes, more than the " +
            std::to_string(vertices.bytes.size()) + " bytes of the file",
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string file = std::string("claims_") + cases[i].first + ".mesh";
        mediaFolder().write(file, cases[i].second->bytes);
        bool loaded = true;
        const std::string report = loadReport([&] { Ogre::MeshManager::getSingleton().load(file, "General"); }, loaded);
        EXPECT_FALSE(loaded) << file;
        EXPECT_EQ(report, "Data error in " + file + ": " + problems[i] + "; the mesh is not loaded\n");
    }
}

std::string bytesOfResource(const std::string& name) {
    return Ogre::ResourceGroupManager::getSingleton().openResource(name, "General")->getAsString();
}

// OGRE's writer gives some chunks lengths that are not theirs: the checks
// must read its files as OGRE does, through to their last records.
TEST(MediaChecks, FilesOgreWroteLoadAndAreReadToTheirEnd) {
    setUpChecks();
    EXPECT_EQ(qv::loader::meshProblem(bytesOfResource("demoCharacter.mesh")), "");
    for (const char* file : {"demoCharacter.skeleton", "demoCharacterJump.skeleton"})
        EXPECT_EQ(qv::loader::checkSkeleton(bytesOfResource(file)).refusal, "") << file;
    // A parent record after the bones and animations OGRE wrote is still seen.
    const std::string closing = ChunkBytes().chunk(0x3000, ChunkBytes().u16(0).u16(1)).bytes;
    EXPECT_EQ(qv::loader::checkSkeleton(bytesOfResource("demoCharacter.skeleton") + closing).refusal,
              "bone 0 has the parent 1, which descends from it: the parents form a cycle");
    // So is the index count of the submesh after the geometry OGRE wrote.
    std::string mesh = bytesOfResource("demoCharacter.mesh");
    const std::string material = qv::tools::DemoCharacterFiles().materialName + "\n";
    const std::size_t count = mesh.rfind(material) + material.size() + 1;
    ASSERT_LT(count + 4, mesh.size());
    mesh.replace(count, 4, "\xff\xff\xff\x7f", 4);
    EXPECT_EQ(qv::loader::meshProblem(mesh).rfind("submesh 0 claims 2147483647 indices", 0), 0u);

    // The demo character loads, skeleton and all, through the checks.
    Ogre::MeshPtr loaded = Ogre::MeshManager::getSingleton().load("demoCharacter.mesh", "General");
    EXPECT_TRUE(loaded->hasSkeleton());
    EXPECT_GT(loaded->getSkeleton()->getNumBones(), 1u);
}

TEST(MediaChecks, MaterialPassesTheRenderSystemCannotDrawAreLeftOut) {
    setUpChecks();
    const unsigned units = qv::loader::maxPassTextureUnits();
    ASSERT_GT(units, 0u);
    ASSERT_LE(units, unsigned(OGRE_MAX_TEXTURE_LAYERS));
    auto textureUnits = [](unsigned count) {
        std::string text;
        for (unsigned i = 0; i < count; ++i) text += "texture_unit\n{\n}\n";
        return text;
    };
    struct Case {
        const char* name;
        std::string pass;     // inside "pass { ... }" (line 5), from line 7
        std::string problem;  // "" when the material is made
    };
    const Case cases[] = {
        {"AsManyUnitsAsItHas", textureUnits(units), ""},
        {"SixtyFourUnits", textureUnits(64),
         "technique 0, pass 0, line 5: 64 texture units, more than the " + std::to_string(units) +
             " the render system has"},
        {"OneUnitTooMany", textureUnits(units + 1),
         "technique 0, pass 0, line 5: " + std::to_string(units + 1) + " texture units, more than the " +
             std::to_string(units) + " the render system has"},
        {"AMillionIterations", "iteration 1000000 per_light\n",
         "technique 0, pass 0, line 7: iteration 1000000 is more than 64"},
        {"SixtyFourIterations", "iteration 64\n", ""},
        {"IterationOnce", "iteration once_per_light\n", ""},
    };
    for (const Case& c : cases) {
        const std::string file = std::string(c.name) + ".material";
        const std::string text =
            std::string("material ") + c.name + "\n{\ntechnique\n{\npass\n{\n" + c.pass + "}\n}\n}\n";
        testing::internal::CaptureStderr();
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(file, const_cast<char*>(text.data()), text.size()));
        Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
        const std::string report = testing::internal::GetCapturedStderr();
        const bool made = Ogre::MaterialManager::getSingleton().resourceExists(c.name, "General");
        EXPECT_EQ(made, c.problem.empty()) << c.name;
        EXPECT_EQ(report, c.problem.empty() ? "" : "Data error in " + file + ": material '" + c.name + "', " +
                                                       c.problem + "; the material is not made\n");
    }
}

// A texture OGRE cannot load leaves a blank layer: said once, naming the
// material's file, the material and the texture (and why the decoder
// refuses it, as the game's codecs say it), a mesh named as a texture too.
TEST(MediaChecks, MaterialsWhoseTexturesCannotBeLoadedAreReported) {
    setUpChecks();
    qvtest::useStbiPlugin();
    qv::ogre::usePictureLibraries(&qv::core::reportDataError);
    mediaFolder().write("notAPicture.png", "these are the artist's notes, not a picture\n");
    const std::string file = "textures.material";
    const std::string text = "material TexturedMissing\n{\ntechnique\n{\npass\n{\n"
                             "texture_unit\n{\ntexture missingCrate.png\n}\n"
                             "texture_unit\n{\ntexture notAPicture.png\n}\n"
                             "texture_unit\n{\ntexture demoCharacter.mesh\n}\n"
                             "texture_unit\n{\n}\n}\n}\n}\n"
                             "material Untextured\n{\ntechnique\n{\npass\n{\n}\n}\n}\n";
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(file, const_cast<char*>(text.data()), text.size()));
    testing::internal::CaptureStderr();
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    for (int time = 0; time < 2; ++time)
        for (const char* name : {"TexturedMissing", "Untextured"}) {
            Ogre::MaterialPtr material = materials.getByName(name, "General");
            ASSERT_TRUE(material) << name;
            material->unload();
            material->load();
        }
    const std::string where = "Data error in " + file + ": material 'TexturedMissing': texture '";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in notAPicture.png: the STBI plug-in refuses it (Error decoding image: unknown image "
              "type); the picture is not loaded\n" +
                  where + "missingCrate.png' is not in the game's data; the layer is drawn blank\n" + where +
                  "notAPicture.png' cannot be loaded; the layer is drawn blank\n" + where +
                  "demoCharacter.mesh' cannot be loaded; the layer is drawn blank\n");
}

using NamedScript = std::pair<std::string, std::string>;  // file name, text

void parseMaterialAndCompositor(const NamedScript& material, const NamedScript& compositor) {
    for (const NamedScript& script : {material, compositor}) {
        const std::string& text = script.second;
        Ogre::DataStreamPtr stream(
            new Ogre::MemoryDataStream(script.first, const_cast<char*>(text.data()), text.size()));
        Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
    }
}

// A layer showing a compositor's texture, drawn on an object outside that
// compositor (OGRE threw out of the frame, and the game ended), is drawn
// blank, said once with the material's file and line; drawn where the
// compositor runs, it shows its texture.
TEST(MediaChecks, ACompositorLayerDrawnOutsideItsCompositorIsDrawnBlank) {
    setUpChecks();
    Ogre::SceneManager& scene = *qvtest::scene();
    qv::loader::installCompositorLayerCheck(scene);
    const std::string material = "material CLC/Glow\n{\ntechnique\n{\npass\n{\ntexture_unit\n{\n"
                                 "content_type compositor CLC/Blur rt0\n}\n}\n}\n}\n";
    const std::string compositor = "compositor CLC/Blur\n{\ntechnique\n{\n"
                                   "texture rt0 target_width target_height PF_R8G8B8\n"
                                   "target rt0\n{\ninput previous\n}\ntarget_output\n{\ninput previous\n}\n}\n}\n";
    testing::internal::CaptureStderr();
    parseMaterialAndCompositor({"glow.material", material}, {"blur.compositor", compositor});
    Ogre::Camera* camera = scene.createCamera("CLC/Camera");
    Ogre::SceneNode* eye = scene.getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, 300));
    eye->attachObject(camera);
    Ogre::Viewport* viewport = qvtest::window()->addViewport(camera, 90);
    Ogre::Entity* cube = scene.createEntity(Ogre::SceneManager::PT_CUBE);
    cube->setMaterialName("CLC/Glow");
    Ogre::SceneNode* node = scene.getRootSceneNode()->createChildSceneNode();
    node->attachObject(cube);
    for (int frame = 0; frame < 2; ++frame) EXPECT_NO_THROW(qvtest::renderFrame()) << frame;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in glow.material: line 9: material 'CLC/Glow': the layer shows the texture 'rt0' of "
              "compositor 'CLC/Blur', which the viewport it is drawn in does not run; the layer is drawn blank\n");
    // Within the compositor, the layer is its texture again.
    Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
    EXPECT_NE(compositors.addCompositor(viewport, "CLC/Blur"), nullptr);
    compositors.setCompositorEnabled(viewport, "CLC/Blur", true);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(qvtest::renderFrame());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const Ogre::TextureUnitState* unit =
        Ogre::MaterialManager::getSingleton().getByName("CLC/Glow")->getTechnique(0)->getPass(0)->getTextureUnitState(0);
    EXPECT_EQ(unit->getContentType(), Ogre::TextureUnitState::CONTENT_COMPOSITOR);
    EXPECT_TRUE(unit->_getTexturePtr() && unit->_getTexturePtr()->getWidth() == unsigned(viewport->getActualWidth()));
    compositors.removeCompositorChain(viewport);
    qvtest::window()->removeViewport(90);
    scene.destroySceneNode(node);
    scene.destroySceneNode(eye);
    scene.destroyEntity(cube);
    scene.destroyCamera(camera);
}

// Draws a cube of the material twice in a viewport of its own (at
// `zOrder`) running the compositors, then takes them all away.
void drawInViewportRunning(const std::string& material, const std::vector<std::string>& running, int zOrder) {
    Ogre::SceneManager& scene = *qvtest::scene();
    Ogre::Camera* camera = scene.createCamera(material + "/Camera");
    Ogre::SceneNode* eye = scene.getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, 300));
    eye->attachObject(camera);
    Ogre::Viewport* viewport = qvtest::window()->addViewport(camera, zOrder);
    Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
    for (const std::string& name : running) {
        EXPECT_NE(compositors.addCompositor(viewport, name), nullptr) << name;
        compositors.setCompositorEnabled(viewport, name, true);
    }
    Ogre::Entity* cube = scene.createEntity(Ogre::SceneManager::PT_CUBE);
    cube->setMaterialName(material);
    Ogre::SceneNode* node = scene.getRootSceneNode()->createChildSceneNode();
    node->attachObject(cube);
    for (int frame = 0; frame < 2; ++frame) EXPECT_NO_THROW(qvtest::renderFrame()) << frame;
    compositors.removeCompositorChain(viewport);
    qvtest::window()->removeViewport(zOrder);
    scene.destroySceneNode(node);
    scene.destroySceneNode(eye);
    scene.destroyEntity(cube);
    scene.destroyCamera(camera);
}

// A layer naming a texture its compositor does not have, or a compositor no
// script defines, is drawn blank too (OGRE threw out of the frame for both,
// in a viewport running that compositor as anywhere else): said as what it
// is, not as a compositor the viewport does not run, which it does.
TEST(MediaChecks, ALayerNamingWhatNoCompositorHasIsSaidSo) {
    setUpChecks();
    qv::loader::installCompositorLayerCheck(*qvtest::scene());
    const std::string material = "material CLN/Wrong\n{\ntechnique\n{\npass\n{\ntexture_unit\n{\n"
                                 "content_type compositor CLN/Blur nosuch\n}\ntexture_unit\n{\n"
                                 "content_type compositor CLN/Nowhere rt0\n}\n}\n}\n}\n";
    const std::string compositor = "compositor CLN/Blur\n{\ntechnique\n{\n"
                                   "texture rt0 target_width target_height PF_R8G8B8\n"
                                   "target rt0\n{\ninput previous\n}\ntarget_output\n{\ninput previous\n}\n}\n}\n";
    testing::internal::CaptureStderr();
    parseMaterialAndCompositor({"wrong.material", material}, {"blurn.compositor", compositor});
    drawInViewportRunning("CLN/Wrong", {"CLN/Blur"}, 93);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in wrong.material: line 9: material 'CLN/Wrong': the layer shows the texture 'nosuch' of "
              "compositor 'CLN/Blur', which has no texture of that name; the layer is drawn blank\n"
              "Data error in wrong.material: line 13: material 'CLN/Wrong': the layer shows the texture 'rt0' of "
              "compositor 'CLN/Nowhere', which no script defines; the layer is drawn blank\n");
}

// A layer naming a surface past those of its compositor's texture of
// several, or a texture its compositor refers to in another (OGRE sets up
// neither as one of its own), is drawn blank in a viewport running that
// compositor too: not said to be a compositor the viewport does not run.
TEST(MediaChecks, ALayerOfACompositorTheViewportRunsIsNotSaidToBeNotRun) {
    setUpChecks();
    qv::loader::installCompositorLayerCheck(*qvtest::scene());
    const std::string material = "material CLR/Wrong\n{\ntechnique\n{\npass\n{\ntexture_unit\n{\n"
                                 "content_type compositor CLR/Multi mrt 3\n}\ntexture_unit\n{\n"
                                 "content_type compositor CLR/Multi history\n}\n}\n}\n}\n";
    const std::string compositor = "compositor CLR/Kept\n{\ntechnique\n{\n"
                                   "texture history 64 64 PF_R8G8B8 global_scope\n"
                                   "target history\n{\ninput previous\n}\ntarget_output\n{\ninput previous\n}\n}\n}\n"
                                   "compositor CLR/Multi\n{\ntechnique\n{\n"
                                   "texture mrt target_width target_height PF_R8G8B8 PF_R8G8B8\n"
                                   "texture_ref history CLR/Kept history\n"
                                   "target mrt\n{\ninput previous\n}\ntarget_output\n{\ninput previous\n}\n}\n}\n";
    testing::internal::CaptureStderr();
    parseMaterialAndCompositor({"running.material", material}, {"running.compositor", compositor});
    drawInViewportRunning("CLR/Wrong", {"CLR/Kept", "CLR/Multi"}, 94);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in running.material: line 9: material 'CLR/Wrong': the layer shows the texture 'mrt' of "
              "compositor 'CLR/Multi', whose texture of that name has 2 surfaces, none numbered 3; the layer is "
              "drawn blank\n"
              "Data error in running.material: line 13: material 'CLR/Wrong': the layer shows the texture 'history' "
              "of compositor 'CLR/Multi', which only refers to that texture of compositor 'CLR/Kept'; the layer is "
              "drawn blank\n");
}

// The window's pixel at (x, y) of its size, as red, green, blue.
std::array<int, 3> windowPixelAt(float x, float y) {
    Ogre::RenderWindow* window = qvtest::window();
    std::vector<Ogre::uint8> pixels(window->getWidth() * window->getHeight() * 4);
    Ogre::PixelBox box(window->getWidth(), window->getHeight(), 1, Ogre::PF_BYTE_RGBA, pixels.data());
    window->copyContentsToMemory(box, box);
    const std::size_t at =
        (std::size_t(y * float(window->getHeight())) * window->getWidth() + std::size_t(x * float(window->getWidth()))) *
        4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

std::size_t materialCount() {
    std::size_t count = 0;
    for (auto material = Ogre::MaterialManager::getSingleton().getResourceIterator(); material.hasMoreElements();
         material.moveNext())
        ++count;
    return count;
}

// A material that is both a compositor's quad material and on an object
// outside that compositor: the quad shows the compositor's texture and the
// object its layer blank, in the same frame, in the frames after, and once
// the material is loaded again; the layer is said once.
TEST(MediaChecks, ACompositorsQuadShowsItsTextureWhereTheSameLayerIsBlankOutside) {
    setUpChecks();
    Ogre::SceneManager& scene = *qvtest::scene();
    qv::loader::installCompositorLayerCheck(scene);
    const std::string material = "material CLQ/Show\n{\ntechnique\n{\npass\n{\nlighting off\ntexture_unit\n{\n"
                                 "content_type compositor CLQ/Red rt0\n}\n}\n}\n}\n";
    const std::string compositor = "compositor CLQ/Red\n{\ntechnique\n{\n"
                                   "texture rt0 target_width target_height PF_R8G8B8\n"
                                   "target rt0\n{\ninput none\npass clear\n{\nbuffers colour\ncolour_value 1 0 0 1\n}\n}\n"
                                   "target_output\n{\ninput none\npass render_quad\n{\nmaterial CLQ/Show\n}\n}\n}\n}\n";
    testing::internal::CaptureStderr();
    parseMaterialAndCompositor({"show.material", material}, {"red.compositor", compositor});
    // The object is in a scene of its own, drawn first, in a viewport
    // without the compositor; the compositor's viewport draws nothing of its
    // scene, only its quad.
    Ogre::SceneManager& other = *Ogre::Root::getSingleton().createSceneManager();
    qv::loader::installCompositorLayerCheck(other);
    Ogre::Camera* camera = scene.createCamera("CLQ/Camera");
    Ogre::Camera* otherCamera = other.createCamera("CLQ/Camera");
    otherCamera->setNearClipDistance(1);
    other.getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, 300))->attachObject(otherCamera);
    Ogre::Viewport* outside = qvtest::window()->addViewport(otherCamera, 91, 0.5f, 0, 0.5f, 1);
    Ogre::Viewport* within = qvtest::window()->addViewport(camera, 92, 0, 0, 0.5f, 1);
    outside->setBackgroundColour(Ogre::ColourValue::Black);
    within->setVisibilityMask(0);
    Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
    ASSERT_NE(compositors.addCompositor(within, "CLQ/Red"), nullptr);
    compositors.setCompositorEnabled(within, "CLQ/Red", true);
    Ogre::Entity* cube = other.createEntity(Ogre::SceneManager::PT_CUBE);
    cube->setMaterialName("CLQ/Show");
    other.getRootSceneNode()->createChildSceneNode()->attachObject(cube);
    // The blank layer draws as a missing texture does: neither the
    // compositor's red nor the background's black.
    const std::array<int, 3> red{255, 0, 0}, black{0, 0, 0};
    const std::size_t materials = materialCount();
    for (int frame = 0; frame < 4; ++frame) {
        if (frame == 2) Ogre::MaterialManager::getSingleton().getByName("CLQ/Show")->reload();
        EXPECT_NO_THROW(qvtest::renderFrame()) << frame;
        EXPECT_EQ(windowPixelAt(0.25f, 0.5f), red) << "the quad, frame " << frame;
        const std::array<int, 3> object = windowPixelAt(0.75f, 0.5f);
        EXPECT_NE(object, red) << "the object outside, frame " << frame;
        EXPECT_NE(object, black) << "the object outside, frame " << frame;
    }
    // The blank layers' technique is OGRE's to draw, not a material of its manager.
    EXPECT_EQ(materialCount(), materials);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in show.material: line 10: material 'CLQ/Show': the layer shows the texture 'rt0' of "
              "compositor 'CLQ/Red', which the viewport it is drawn in does not run; the layer is drawn blank\n");
    compositors.removeCompositorChain(within);
    qvtest::window()->removeViewport(92);
    qvtest::window()->removeViewport(91);
    scene.destroyCamera(camera);
    Ogre::Root::getSingleton().destroySceneManager(&other);
}

}  // namespace
