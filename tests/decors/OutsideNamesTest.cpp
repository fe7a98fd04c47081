// Names that material scripts and .scene files choose stay within the game's
// data: a texture or mesh named to leave it is a data error naming the file
// and the line, and the picture or mesh beside the game's folder, which OGRE
// could read, is not loaded. Ordinary nested names, and names with dots,
// spaces and signs, still load.

#include "DecorsTestEnvironment.h"

#include "OgreChanges/ArchiveFactoryOverride.h"
#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/DotSceneLoader.h"
#include "Quivrance/Loader/Checks/MaterialTextureCheck.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestVertexData.h"

#include <Ogre.h>
#include <OgreMeshSerializer.h>
#include <OgreScriptCompiler.h>
#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreOverlaySystem.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kOutsideGroup = "OutsideNames";
constexpr const char* kOddTexture = "sub/dir/a..b (1)+#.dds";
constexpr const char* kOddMesh = "sub/dir/odd..name (2).mesh";
// Why a name is refused that climbs above its location with "..", wherever
// it would lead: OGRE finds it in no location
// (OgreFindsNoNameThatClimbsAboveItsLocation).
const std::string kClimbs =
    "climbs above its location with \"..\": files are found by their path below a location of the game's index, "
    "not from the folder of the file that names them; write that path (the bare name when the file's folder is a "
    "location)";
const std::string kOutside = "lies outside the game's data";
// An absolute path is found by no location either, wherever it leads.
const std::string kOnDisk =
    "is a place on the disk: files are found by their path below a location of the game's index, not by their "
    "place on the disk; write that path (the bare name when the file's folder is a location)";

// A 2 x 2 picture OGRE reads without a codec plug-in.
void writeTinyPicture(const std::string& path) {
    Ogre::Image picture;
    picture.create(Ogre::PF_A8R8G8B8, 2, 2);
    picture.setColourAt(Ogre::ColourValue::Red, 0, 0, 0);
    picture.save(path);
}

// A one-triangle mesh written to each path.
void writeTriangleMesh(const std::vector<std::string>& paths) {
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual("outsideNamesTriangle.mesh", "General");
    mesh->sharedVertexData = qvtest::positionData({0, 0, 0, 1, 0, 0, 0, 0, 1});
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = true;
    const std::uint16_t indices[] = {0, 2, 1};
    auto indexBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_16BIT, 3, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    indexBuffer->writeData(0, sizeof(indices), indices);
    sub->indexData->indexBuffer = indexBuffer;
    sub->indexData->indexCount = 3;
    mesh->_setBounds(Ogre::AxisAlignedBox(0, 0, 0, 1, 0.1f, 1));
    Ogre::MeshSerializer serializer;
    for (const std::string& path : paths) serializer.exportMesh(mesh.get(), path);
    Ogre::MeshManager::getSingleton().remove(mesh);
}

// ROOT/game is a folder location of its own group, with a picture and a
// mesh under odd names; ROOT/outside beside it holds a picture and a mesh
// OGRE could load; game/out is a link to ROOT/outside.
class OutsideNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qvtest::ensureDecorsEnvironment();
        // The game's archives, its search for the files OGRE opens by name
        // and the material check, as the engine installs them.
        qv::resource::installArchiveFactories();
        previousListener = Ogre::ResourceGroupManager::getSingleton().getLoadingListener();
        qv::ogre::installSearchOrder();
        qv::loader::installMaterialTextureCheck();
        qv::loader::installScriptCompilerReport();
        // Fonts are OGRE's overlay system's.
        if (!Ogre::FontManager::getSingletonPtr()) new Ogre::OverlaySystem();
        namespace fs = std::filesystem;
        const std::string root = scratch().path();
        fs::create_directories(root + "/game/sub/dir");
        fs::create_directories(root + "/outside");
        fs::create_directory_symlink("../outside", root + "/game/out");
        for (const std::string& picture :
             {root + "/outside/pic.dds", root + "/game/plain.dds", game() + "/" + kOddTexture})
            writeTinyPicture(picture);
        writeTriangleMesh({root + "/outside/shape.mesh", game() + "/" + kOddMesh});
        qv::ogre::ensureResourceGroup(kOutsideGroup);
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(game(), "FileSystem", kOutsideGroup);
    }

    static void TearDownTestSuite() {
        Ogre::ResourceGroupManager::getSingleton().setLoadingListener(previousListener);
        qvtest::useOgresOwnArchives();
    }

    void SetUp() override { qv::core::forgetReportedLines(); }

    static qvtest::ScratchDirectory& scratch() {
        static qvtest::ScratchDirectory directory("qv-outside-names-");
        return directory;
    }
    static std::string game() { return scratch().path() + "/game"; }

    static inline Ogre::ResourceLoadingListener* previousListener = nullptr;
};

// Each texture-naming property of a texture unit, one material each: those
// spelled to leave are said at their line and left out; the one a link
// leads out of is said to lie outside when the material loads; the others
// load. No texture is loaded from outside.
TEST_F(OutsideNames, MaterialTexturesOutsideTheGameAreNotLoaded) {
    const std::string outside = scratch().path() + "/outside/pic.dds";
    struct Case {
        std::string property;
        std::string refused;  // as said at its line, "" when kept
        bool loads;
    };
    const Case cases[] = {
        {"texture ../outside/pic.dds", "texture '../outside/pic.dds' " + kClimbs, false},
        {"texture \"" + outside + "\"", "texture '" + outside + "' " + kOnDisk, false},
        // Not "outside": the picture is the game's.
        {"texture \"" + game() + "/plain.dds\"", "texture '" + game() + "/plain.dds' " + kOnDisk, false},
        {"texture \"file:" + outside + "\"", "texture 'file:" + outside + "' " + kOutside, false},
        {"anim_texture ../outside/pic.dds 2 1.5", "anim_texture '../outside/pic.dds' " + kClimbs, false},
        {"anim_texture plain.dds sub/../../outside/pic.dds 1.5", "anim_texture 'sub/../../outside/pic.dds' " + kClimbs,
         false},
        {"cubic_texture ../outside/pic.dds combinedUVW", "cubic_texture '../outside/pic.dds' " + kClimbs, false},
        {"texture out/pic.dds", "", false},
        {std::string("texture \"") + kOddTexture + "\"", "", true},
        {"texture sub/../plain.dds", "", true},
        // A picture of the game named by a path that climbs: no location
        // finds it so.
        {"texture ../../plain.dds", "texture '../../plain.dds' " + kClimbs, false},
    };
    // Thirteen lines a material, its property on the ninth.
    std::string script, expected;
    const std::string file = "outside.material";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "OutsideTextures" + std::to_string(i);
        script += "material " + name + "\n{\ntechnique\n{\npass\n{\ntexture_unit\n{\n" + cases[i].property +
                  "\n}\n}\n}\n}\n";
        if (!cases[i].refused.empty())
            expected += "Data error in " + file + ": material '" + name + "', line " + std::to_string(13 * i + 9) +
                        ": " + cases[i].refused + "; the layer is drawn blank\n";
    }
    const auto linked = std::find_if(std::begin(cases), std::end(cases),
                                     [](const Case& c) { return c.property == "texture out/pic.dds"; });
    expected += "Data error in " + file + ": material 'OutsideTextures" +
                std::to_string(linked - std::begin(cases)) +
                "': texture 'out/pic.dds' lies outside the game's data; the layer is drawn blank\n";

    testing::internal::CaptureStderr();
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(file, script.data(), script.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, kOutsideGroup);
    for (size_t i = 0; i < std::size(cases); ++i) {
        Ogre::MaterialPtr material =
            Ogre::MaterialManager::getSingleton().getByName("OutsideTextures" + std::to_string(i), kOutsideGroup);
        ASSERT_TRUE(material) << i;
        material->load();
        const Ogre::TextureUnitState* unit = material->getTechnique(0)->getPass(0)->getTextureUnitState(0);
        EXPECT_EQ(unit->getTextureName().empty(), !cases[i].refused.empty()) << cases[i].property;
        const Ogre::TexturePtr texture = unit->getTextureName().empty() ? Ogre::TexturePtr() : unit->_getTexturePtr();
        EXPECT_EQ(texture && texture->isLoaded(), cases[i].loads) << cases[i].property;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    for (auto it = textures.getResourceIterator(); it.hasMoreElements(); it.moveNext()) {
        const Ogre::ResourcePtr& texture = it.peekNextValue();
        EXPECT_FALSE(texture->isLoaded() && texture->getName().find("pic.dds") != std::string::npos)
            << texture->getName();
    }
}

// What OGRE itself does with a name that climbs above its location
// ("../textures/wall.dds" in a material of the location media/materials,
// media/textures/wall.dds in the game): its own folder archive would open
// it, but its resource groups look a name up in their index of their
// locations' files, so no group finds it, the material's location or any
// other. The game refuses such a name by that rule, saying what to write
// instead: the path below a location, which OGRE finds.
TEST_F(OutsideNames, OgreFindsNoNameThatClimbsAboveItsLocation) {
    const std::string media = scratch().path() + "/plain/media";
    std::filesystem::create_directories(media + "/materials");
    std::filesystem::create_directories(media + "/textures");
    writeTinyPicture(media + "/textures/wall.dds");
    Ogre::ArchiveFactory* plain = qv::ogre::originalArchiveFactory("FileSystem");
    ASSERT_NE(plain, nullptr);
    Ogre::Archive* own = plain->createInstance(media + "/materials", true);
    own->load();
    EXPECT_TRUE(own->exists("../textures/wall.dds"));
    plain->destroyInstance(own);

    // OGRE's lookup, without the engine's folder archive and search.
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    Ogre::ResourceLoadingListener* engineSearch = groups.getLoadingListener();
    groups.setLoadingListener(nullptr);
    qv::ogre::replaceArchiveFactory(plain);
    const std::string group = "OutsideNames/PlainOgre";
    groups.createResourceGroup(group);
    groups.addResourceLocation(media + "/materials", "FileSystem", group);
    groups.addResourceLocation(media, "FileSystem", group, true);
    const bool climbingFound = groups.resourceExists(group, "../textures/wall.dds");
    bool climbingOpened = true;
    try {
        groups.openResource("../textures/wall.dds", group);
    } catch (const Ogre::FileNotFoundException&) {
        climbingOpened = false;
    }
    const bool belowFound = groups.resourceExists(group, "textures/wall.dds");
    groups.destroyResourceGroup(group);
    for (const std::string& folder : {media + "/materials", media}) Ogre::ArchiveManager::getSingleton().unload(folder);
    qv::ogre::installCaseBlindFileSystem();
    groups.setLoadingListener(engineSearch);
    EXPECT_FALSE(climbingFound);
    EXPECT_FALSE(climbingOpened);
    EXPECT_TRUE(belowFound);
}

// GPU programs and fonts whose source leaves the game's data are not made,
// each said at the line of its source; one whose source is in the game's
// data is made.
TEST_F(OutsideNames, ProgramsAndFontsWithASourceOutsideTheGameAreNotMade) {
    std::ofstream(game() + "/sub/dir/wave (1).glsl") << "void main() { gl_Position = vec4(0.0); }\n";
    const struct {
        std::string cls, name, source;
        bool made;
    } cases[] = {
        {"vertex_program", "OutsideNames/Up", "../outside/wave.glsl", false},
        {"fragment_program", "OutsideNames/Rooted", "\"" + scratch().path() + "/outside/wave.glsl\"", false},
        {"geometry_program", "OutsideNames/Backslashes", "sub\\..\\..\\outside\\wave.glsl", false},
        {"font", "OutsideNames/Font", "\"file:/../outside/pic.dds\"", false},
        {"vertex_program", "OutsideNames/Inside", "\"sub/dir/wave (1).glsl\"", true},
        {"font", "OutsideNames/InsideFont", "plain.dds", true},
    };
    // Five lines an object, its source on the third.
    std::string script, expected;
    const std::string file = "outside.program";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        script += c.cls + " " + c.name + (c.cls == "font" ? "" : " glsl") + "\n{\nsource " + c.source + "\n" +
                  (c.cls == "font" ? "type image" : "") + "\n}\n";
        std::string unquoted = c.source;
        if (unquoted.front() == '"') unquoted = unquoted.substr(1, unquoted.size() - 2);
        if (!c.made)
            expected += "Data error in " + file + ": " + c.cls + " '" + c.name + "', line " +
                        std::to_string(5 * i + 3) + ": source '" + unquoted + "' " +
                        (unquoted.compare(0, 5, "file:") == 0 ? kOutside : unquoted[0] == '/' ? kOnDisk : kClimbs) +
                        "; it is not made\n";
    }
    testing::internal::CaptureStderr();
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(file, script.data(), script.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, kOutsideGroup);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    for (const auto& c : cases) {
        Ogre::ResourceManager& made = c.cls == "font" ? static_cast<Ogre::ResourceManager&>(Ogre::FontManager::getSingleton())
                                                      : Ogre::HighLevelGpuProgramManager::getSingleton();
        EXPECT_EQ(bool(made.getResourceByName(c.name, kOutsideGroup)), c.made) << c.name;
    }
    // A font of the older form, named by its class, is held to the same rule.
    const std::string older = "OutsideNames/OlderFont\n{\ntype image\nsource ../outside/pic.dds\n}\n";
    testing::internal::CaptureStderr();
    Ogre::DataStreamPtr olderStream(
        new Ogre::MemoryDataStream("older.fontdef", const_cast<char*>(older.data()), older.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(olderStream, kOutsideGroup);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Data error in older.fontdef: font 'OutsideNames/OlderFont', line 4: source '../outside/pic.dds' " +
                  kClimbs + "; it is not made\n"),
              std::string::npos);
    EXPECT_EQ(Ogre::FontManager::getSingleton().getResourceByName("OutsideNames/OlderFont", kOutsideGroup), nullptr);

    // An overlay naming the font left out is not made, said at its line,
    // rather than ending the script's compilation (and the game's start);
    // one naming the font made is.
    const std::string overlays = "overlay OutsideNames/Left\n{\ncontainer Panel(OutsideNames/LeftPanel)\n{\n"
                                 "element TextArea(OutsideNames/LeftText)\n{\nfont_name OutsideNames/Font\n}\n}\n}\n"
                                 "overlay OutsideNames/Kept\n{\ncontainer Panel(OutsideNames/KeptPanel)\n{\n"
                                 "element TextArea(OutsideNames/KeptText)\n{\nfont_name OutsideNames/InsideFont\n}\n}"
                                 "\n}\n";
    testing::internal::CaptureStderr();
    Ogre::DataStreamPtr overlayStream(
        new Ogre::MemoryDataStream("outside.overlay", const_cast<char*>(overlays.data()), overlays.size()));
    EXPECT_NO_THROW(Ogre::ScriptCompilerManager::getSingleton().parseScript(overlayStream, kOutsideGroup));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in outside.overlay: overlay 'OutsideNames/Left', line 7: no font is named "
              "'OutsideNames/Font'; the overlay is not made\n");
    EXPECT_EQ(Ogre::OverlayManager::getSingleton().getByName("OutsideNames/Left"), nullptr);
    EXPECT_NE(Ogre::OverlayManager::getSingleton().getByName("OutsideNames/Kept"), nullptr);
}

// The other properties of OGRE's scripts that name files: a material's
// texture alias (old data names its textures so) and a colour-image
// affector's picture. One that leaves the game's data is said at its line and
// left out, so the material keeps the texture it inherits and the particle
// system is made without that affector; one inside is used.
TEST_F(OutsideNames, TextureAliasesAndAffectorPicturesOutsideTheGameAreLeftOut) {
    const std::string file = "outside.particle";
    const std::string script =
        "material OutsideNames/AliasBase\n{\ntechnique\n{\npass\n{\ntexture_unit\n{\ntexture_alias Diffuse\n"
        "texture plain.dds\n}\n}\n}\n}\n"                                       // lines 1-14
        "material OutsideNames/AliasOut : OutsideNames/AliasBase\n{\n"
        "set_texture_alias Diffuse ../outside/pic.dds\n}\n"                         // line 17
        "material OutsideNames/AliasIn : OutsideNames/AliasBase\n{\n"
        "set_texture_alias Diffuse \"" + std::string(kOddTexture) + "\"\n}\n"  // line 21
        "particle_system OutsideNames/Tinted\n{\nquota 10\nemitter Point\n{\n}\n"  // lines 23-28
        "affector ColourImage\n{\nimage ../outside/pic.dds\n}\n"                  // line 31
        "affector ColourImage\n{\nimage plain.dds\n}\n}\n";
    testing::internal::CaptureStderr();
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(file, const_cast<char*>(script.data()), script.size()));
    Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, kOutsideGroup);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in " + file + ": material 'OutsideNames/AliasOut', line 17: set_texture_alias "
              "'../outside/pic.dds' " + kClimbs + "; the alias is not set\n"
              "Data error in " + file + ": particle_system 'OutsideNames/Tinted', affector ColourImage, line 31: "
              "image '../outside/pic.dds' " + kClimbs + "; the affector is left out\n");

    for (const auto& [material, texture] : {std::pair<std::string, std::string>{"OutsideNames/AliasOut", "plain.dds"},
                                            {"OutsideNames/AliasIn", kOddTexture}}) {
        Ogre::MaterialPtr made = Ogre::MaterialManager::getSingleton().getByName(material, kOutsideGroup);
        ASSERT_TRUE(made) << material;
        EXPECT_EQ(made->getTechnique(0)->getPass(0)->getTextureUnitState(0)->getTextureName(), texture) << material;
    }
    Ogre::ParticleSystem* tinted = Ogre::ParticleSystemManager::getSingleton().getTemplate("OutsideNames/Tinted");
    ASSERT_NE(tinted, nullptr);
    ASSERT_EQ(tinted->getNumAffectors(), 1u);
    EXPECT_EQ(tinted->getAffector(0)->getParameter("image"), "plain.dds");
}

// A .scene's entities whose mesh file leaves the game's data are not made:
// said with their line, and the mesh beside the game's folder is not loaded.
TEST_F(OutsideNames, SceneMeshesOutsideTheGameAreNotMade) {
    const std::string rooted = scratch().path() + "/outside/shape.mesh";
    const struct {
        const char* entity;
        std::string meshFile;
        bool made;
        std::string why = kClimbs;
    } cases[] = {
        {"climbs", "../outside/shape.mesh", false},
        {"backslashes", "..\\outside\\shape.mesh", false},
        {"rooted", rooted, false, kOnDisk},
        {"linked", "out/shape.mesh", false, kOutside},
        {"odd", kOddMesh, true},
        {"nested", std::string("sub/x/../") + (kOddMesh + 4), true},
    };
    // The entities are on the lines 4 on.
    std::string scene = "<scene formatVersion='1.0'>\n<nodes>\n<node name='outsideNamesNode'>\n";
    for (const auto& c : cases)
        scene += std::string("<entity name='") + c.entity + "' meshFile='" + c.meshFile + "'/>\n";
    scene += "</node>\n</nodes>\n</scene>\n";
    std::ofstream(game() + "/outside.scene") << scene;

    Ogre::SceneManager* manager = qvtest::scene();
    Ogre::SceneNode* attach = manager->getRootSceneNode()->createChildSceneNode();
    qv::loader::DotSceneLoader loader(1);
    testing::internal::CaptureStderr();
    loader.loadScene("outside.scene", kOutsideGroup, manager, attach, "");
    const std::string said = testing::internal::GetCapturedStderr();

    std::vector<std::string> made;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(manager->hasEntity(c.entity), c.made) << c.entity;
        if (c.made) made.push_back(c.entity);
        const Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().getByName(c.meshFile, kOutsideGroup);
        EXPECT_EQ(mesh && mesh->isLoaded(), c.made) << c.entity;
        const std::string refusal = "Data error in outside.scene: line " + std::to_string(4 + i) + ": entity '" +
                                    c.entity + "': its mesh file '" + c.meshFile + "' " + c.why +
                                    "; the entity is not made\n";
        EXPECT_EQ(said.find(refusal) != std::string::npos, !c.made) << c.entity << "\n" << said;
    }
    EXPECT_EQ(loader.movableEntityNames, made);
    qv::loader::DotSceneLoader::destroyNodeContents(manager, attach);
    manager->destroySceneNode(attach);
}

// The folder OGRE's test root indexed before the game's archives were
// installed has moved onto them: no folder location of any group, all of
// which the engine's search looks through, reads outside its folder.
TEST_F(OutsideNames, FolderLocationsMadeBeforeTheGameArchivesHoldToTheirFolders) {
    const std::string beside =
        std::filesystem::relative(scratch().path() + "/outside/pic.dds", qvtest::assetDirectory()).string();
    ASSERT_EQ(beside.compare(0, 3, "../"), 0) << beside;
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const Ogre::String& group : groups.getResourceGroups())
        for (const Ogre::ResourceGroupManager::ResourceLocation& location : groups.getResourceLocationList(group))
            if (location.archive->getType() == "FileSystem") {
                EXPECT_NE(dynamic_cast<qv::ogre::CaseBlindFileSystemArchive*>(location.archive), nullptr)
                    << group << ": " << location.archive->getName();
                EXPECT_FALSE(location.archive->exists(beside)) << location.archive->getName();
            }
    EXPECT_THROW(qv::ogre::openResource(beside, "General", true), Ogre::FileNotFoundException);
}

}  // namespace
