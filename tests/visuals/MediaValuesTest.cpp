// Numbers in meshes and skeletons that OGRE asserts on (the installed OGRE
// keeps its asserts): a NaN, an infinity, bounds turned inside out, a
// rotation of no length, a negative animation length. The files are OGRE's
// own, written by its serializers, with one value made hostile. Nothing ends
// the process: a mesh whose bounds are no box is refused, a bone's value is
// taken as the bind pose's neutral one, a key frame or an animation that
// holds such a value is left out, each said in one line naming the file.
#include "VisualsTestEnvironment.h"

#include <Ogre.h>
#include <OgreLodStrategy.h>
#include <OgreLodStrategyManager.h>
#include <OgreMeshSerializer.h>
#include <OgreSkeletonManager.h>
#include <OgreSkeletonSerializer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "tests/support/IndexedTestFolder.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

qvtest::IndexedTestFolder& valuesFolder() {
    static qvtest::IndexedTestFolder folder("qv-media-values-");
    return folder;
}

std::string floatBytes(std::initializer_list<float> values) {
    std::string bytes;
    for (float value : values) bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}

// The bytes with the one run of `marker` floats replaced by `values` (the
// same count, or more when the values go on past the marker).
std::string replaced(std::string bytes, std::initializer_list<float> marker, std::initializer_list<float> values) {
    const std::size_t at = bytes.find(floatBytes(marker));
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find(floatBytes(marker), at + 1), std::string::npos) << "the marker is not unique";
    if (at == std::string::npos) return bytes;
    const std::string with = floatBytes(values);
    bytes.replace(at, with.size(), with);
    return bytes;
}

// Values no writer would give by chance, so each is found in the bytes:
// the spine bone's position and scale, the walk's middle key frame (its time, then
// its translation and scale), and the walk's length.
const std::initializer_list<float> kSpinePosition = {0.125f, 1.375f, 0.0625f};
const std::initializer_list<float> kSpineScale = {1.03125f, 1.09375f, 1.15625f};
const float kKeyTime = 0.4375f;
const std::initializer_list<float> kKeyTranslation = {0.03125f, 0.15625f, 0.09375f};
const std::initializer_list<float> kKeyScale = {1.0625f, 1.125f, 1.1875f};
const float kWalkLength = 1.0078125f;

// A two-bone skeleton with the animation "Walk" (one track of three key
// frames on the spine), written by OGRE's serializer; its bones match the
// demo character's mesh.
const std::string& probeSkeletonBytes() {
    static const std::string bytes = [] {
        Ogre::SkeletonPtr skeleton =
            Ogre::SkeletonManager::getSingleton().create("valuesProbeSource.skeleton", "General", true);
        skeleton->load();
        Ogre::Bone* root = skeleton->createBone("Root", 0);
        Ogre::Bone* spine = skeleton->createBone("Spine", 1);
        root->addChild(spine);
        spine->setPosition(Ogre::Vector3(kSpinePosition.begin()));
        spine->setScale(Ogre::Vector3(kSpineScale.begin()));
        skeleton->setBindingPose();
        Ogre::Animation* walk = skeleton->createAnimation("Walk", kWalkLength);
        Ogre::NodeAnimationTrack* track = walk->createNodeTrack(1, spine);
        track->createNodeKeyFrame(0.0f)->setRotation(Ogre::Quaternion(Ogre::Degree(20), Ogre::Vector3::UNIT_Z));
        Ogre::TransformKeyFrame* middle = track->createNodeKeyFrame(kKeyTime);
        middle->setTranslate(Ogre::Vector3(kKeyTranslation.begin()));
        middle->setScale(Ogre::Vector3(kKeyScale.begin()));
        middle->setRotation(Ogre::Quaternion(Ogre::Degree(-20), Ogre::Vector3::UNIT_Z));
        track->createNodeKeyFrame(1.0f);
        const std::string name = "valuesProbeSource.skeleton";
        Ogre::SkeletonSerializer().exportSkeleton(skeleton.get(), valuesFolder().path() + "/" + name);
        Ogre::SkeletonManager::getSingleton().remove(skeleton);
        return valuesFolder().read(name);
    }();
    return bytes;
}

// The probe skeleton in the other forms OGRE's serializer writes: the older
// version, the other byte order, and with a base key frame (its animation's
// length then counts ten bytes more than it holds) and links to two
// skeletons the game has.
std::vector<std::pair<const char*, std::string>> probeSkeletonForms() {
    valuesFolder().write("valuesFormsSource.skeleton", probeSkeletonBytes());
    Ogre::SkeletonPtr source = Ogre::static_pointer_cast<Ogre::Skeleton>(
        Ogre::SkeletonManager::getSingleton().load("valuesFormsSource.skeleton", "General"));
    auto written = [&](Ogre::SkeletonVersion version, Ogre::Serializer::Endian endian) {
        const std::string name = "valuesFormsWritten.skeleton";
        Ogre::SkeletonSerializer().exportSkeleton(source.get(), valuesFolder().path() + "/" + name, version, endian);
        return valuesFolder().read(name);
    };
    std::vector<std::pair<const char*, std::string>> forms = {
        {"valuesOlder.skeleton", written(Ogre::SKELETON_VERSION_1_0, Ogre::Serializer::ENDIAN_NATIVE)},
        {"valuesBigEndian.skeleton", written(Ogre::SKELETON_VERSION_LATEST, Ogre::Serializer::ENDIAN_BIG)},
    };
    source->getAnimation("Walk")->setUseBaseKeyFrame(true, 0.5f, "Walk");
    source->addLinkedSkeletonAnimationSource("demoCharacterJump.skeleton");
    source->addLinkedSkeletonAnimationSource("demoCharacterWave.skeleton");
    forms.emplace_back("valuesBaseAndLinks.skeleton",
                       written(Ogre::SKELETON_VERSION_LATEST, Ogre::Serializer::ENDIAN_NATIVE));
    Ogre::SkeletonManager::getSingleton().remove(source);
    return forms;
}

// Three bones one below the other, Root, Hip and Spine, each of `scale`,
// written by OGRE's serializer; ties go to the Spine, at the bottom.
std::string chainSkeletonBytes(float scale) {
    Ogre::SkeletonPtr skeleton =
        Ogre::SkeletonManager::getSingleton().create("valuesChainSource.skeleton", "General", true);
    skeleton->load();
    Ogre::Bone* parent = nullptr;
    for (const char* name : {"Root", "Hip", "Spine"}) {
        Ogre::Bone* bone = skeleton->createBone(name);
        if (parent) parent->addChild(bone);
        bone->setPosition(0, 1, 0);
        bone->setScale(scale, scale, scale);
        parent = bone;
    }
    skeleton->setBindingPose();
    const std::string name = "valuesChainSource.skeleton";
    Ogre::SkeletonSerializer().exportSkeleton(skeleton.get(), valuesFolder().path() + "/" + name);
    Ogre::SkeletonManager::getSingleton().remove(skeleton);
    return valuesFolder().read(name);
}

std::string demoMeshBytes() {
    return Ogre::ResourceGroupManager::getSingleton().openResource("demoCharacter.mesh", "General")->getAsString();
}

// The demo character's mesh linked to another skeleton: the name must be as
// long as "demoCharacter.skeleton".
std::string meshLinkedTo(const std::string& skeleton) {
    std::string bytes = demoMeshBytes();
    const std::string link = "demoCharacter.skeleton";
    EXPECT_EQ(skeleton.size(), link.size());
    bytes.replace(bytes.find(link), link.size(), skeleton);
    return bytes;
}

// The demo mesh's bounds chunk with other values: minimum, maximum and
// radius, as OGRE reads them.
std::string demoMeshWithBounds(const Ogre::Vector3& minimum, const Ogre::Vector3& maximum, float radius) {
    Ogre::MeshPtr demo = Ogre::MeshManager::getSingleton().load("demoCharacter.mesh", "General");
    const Ogre::Vector3 written[] = {demo->getBounds().getMinimum(), demo->getBounds().getMaximum()};
    return replaced(demoMeshBytes(),
                    {written[0].x, written[0].y, written[0].z, written[1].x, written[1].y, written[1].z,
                     demo->getBoundingSphereRadius()},
                    {minimum.x, minimum.y, minimum.z, maximum.x, maximum.y, maximum.z, radius});
}

// The demo mesh with a level of detail more (a manual one), written by
// OGRE's serializer: its bounds come after the levels.
const std::string& lodMeshBytes() {
    static const std::string bytes = [] {
        valuesFolder().write("valuesLodSource.mesh", demoMeshBytes());
        Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().load("valuesLodSource.mesh", "General");
        mesh->_setLodInfo(2);
        Ogre::MeshLodUsage usage;
        usage.userValue = 50;
        usage.value = mesh->getLodStrategy()->transformUserValue(usage.userValue);
        usage.manualName = "demoCharacter.mesh";
        usage.edgeData = nullptr;
        mesh->_setLodUsage(1, usage);
        const std::string name = "valuesLodWritten.mesh";
        Ogre::MeshSerializer().exportMesh(mesh.get(), valuesFolder().path() + "/" + name);
        Ogre::MeshManager::getSingleton().remove(mesh);
        return valuesFolder().read(name);
    }();
    return bytes;
}

std::string lodMeshWithLevels(std::uint16_t levels) {
    std::string bytes = lodMeshBytes();
    const std::string strategy = Ogre::LodStrategyManager::getSingleton().getDefaultStrategy()->getName() + "\n";
    const std::size_t at = bytes.find(strategy);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) bytes.replace(at + strategy.size(), 2, reinterpret_cast<const char*>(&levels), 2);
    return bytes;
}

// The levels of detail given twice, one chunk after the other.
std::string lodMeshWithLevelsTwice() {
    std::string bytes = lodMeshBytes();
    const std::string strategy = Ogre::LodStrategyManager::getSingleton().getDefaultStrategy()->getName() + "\n";
    const std::size_t start = bytes.find(strategy) - 6;
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + start + 2, sizeof length);
    return bytes.insert(start, bytes.substr(start, length));
}

// The probe skeleton whose blend mode, written first, is `mode`.
std::string skeletonBlending(std::uint16_t mode) {
    std::string bytes = probeSkeletonBytes();
    const std::uint16_t blendMode = 0x1010;
    const std::uint32_t length = 6 + 2;
    const std::string header = std::string(reinterpret_cast<const char*>(&blendMode), 2) +
                               std::string(reinterpret_cast<const char*>(&length), 4);
    const std::size_t at = bytes.find(header);
    EXPECT_NE(at, std::string::npos);
    return bytes.replace(at + header.size(), 2, reinterpret_cast<const char*>(&mode), 2);
}

struct HostileCase {
    const char* name;  // 4 letters: the files are "valuesXXXX.mesh" and "valuesXXXX.skeleton"
    std::string meshBytes;
    std::string skeletonBytes;
    std::string report;  // the line said on the error stream
};

std::vector<HostileCase> hostileCases() {
    const std::string& skeleton = probeSkeletonBytes();
    const std::string walk = "animation 'Walk' bone 1 key frame 1 ";
    const std::string keyLeftOut = "; the key frame is left out";
    std::vector<HostileCase> cases = {
        {"bNaN", "", replaced(skeleton, kSpinePosition, {kNaN, 1.375f, 0.0625f}),
         "bone 1 position: (nan, 1.375, 0.0625) is not a number; taken as (0, 0, 0)"},
        {"bInf", "", replaced(skeleton, kSpinePosition, {0.125f, kInfinity, 0.0625f}),
         "bone 1 position: (0.125, inf, 0.0625) is beyond ±1e+15; taken as (0, 0, 0)"},
        // The orientation follows the position: x, y, z, w.
        {"bRot", "", replaced(skeleton, kSpinePosition, {0.125f, 1.375f, 0.0625f, 0, 0, 0, 0}),
         "bone 1 orientation: (0, 0, 0, 0) has no length; taken as no rotation"},
        {"bScl", "", replaced(skeleton, kSpineScale, {1, kNaN, 1}),
         "bone 1 scale: (1, nan, 1) is not a number; taken as (1, 1, 1)"},
        {"kTim", "", replaced(skeleton, {kKeyTime}, {kNaN}),
         walk + "time: nan is not within -1e+15 to 1e+15" + keyLeftOut},
        {"kPos", "", replaced(skeleton, kKeyTranslation, {0.03125f, kNaN, 0.09375f}),
         walk + "translation: (0.03125, nan, 0.09375) is not a number" + keyLeftOut},
        {"kScl", "", replaced(skeleton, kKeyScale, {kInfinity, 1.125f, 1.1875f}),
         walk + "scale: (inf, 1.125, 1.1875) is beyond ±1e+15" + keyLeftOut},
        {"lNaN", "", replaced(skeleton, {kWalkLength}, {kNaN}),
         "animation 'Walk' length: nan is not within 0 to 1e+15; the animation is left out"},
        {"lNeg", "", replaced(skeleton, {kWalkLength}, {-1}),
         "animation 'Walk' length: -1 is not within 0 to 1e+15; the animation is left out"},
        // OGRE takes the number into its type of two blend modes unchecked.
        {"bMod", "", skeletonBlending(7),
         "the blend mode: 7 is neither 0 (average) nor 1 (cumulative); the blend mode is left out"},
        // Each within reach, together beyond: Hip's and Spine's scales each
        // come to 1e30 with the Root's.
        {"cScl", "", chainSkeletonBytes(1e15f),
         "bone 1 scale: (1e+15, 1e+15, 1e+15) with its parents' scales: (1e+30, 1e+30, 1e+30) is beyond ±1e+15; "
         "taken as (1, 1, 1) (and 1 more values left out)"},
        {"mMax", demoMeshWithBounds({0.5f, -0.5f, -0.5f}, {-0.5f, 2.5f, 0.5f}, 2.6f), "",
         "the mesh's bounds run from (0.5, -0.5, -0.5) to (-0.5, 2.5, 0.5): the minimum exceeds the maximum; the "
         "mesh is not loaded"},
        {"mNaN", demoMeshWithBounds({-0.5f, kNaN, -0.5f}, {0.5f, 2.5f, 0.5f}, 2.6f), "",
         "the mesh's bounds minimum: (-0.5, nan, -0.5) is not a number; the mesh is not loaded"},
        {"mRad", demoMeshWithBounds({-0.5f, -0.5f, -0.5f}, {0.5f, 2.5f, 0.5f}, kInfinity), "",
         "the mesh's bounding radius: inf is not within 0 to 1e+15; the mesh is not loaded"},
        // Past a level of detail, the bounds are still read.
        {"mLod", replaced(lodMeshBytes(), {-0.51f, -0.53f}, {0.75f, -0.53f}), "",
         "the mesh's bounds run from (0.75, -0.53, -0.51) to (0.51, 2.53, 0.51): the minimum exceeds the maximum; "
         "the mesh is not loaded"},
        {"mLv0", lodMeshWithLevels(0), "",
         "the mesh's levels of detail number 0, without the full detail; the mesh is not loaded"},
        {"mLv2", lodMeshWithLevelsTwice(), "", "the mesh's levels of detail are given twice; the mesh is not loaded"},
    };
    for (HostileCase& c : cases) {
        if (c.meshBytes.empty()) c.meshBytes = meshLinkedTo("values" + std::string(c.name) + "....skeleton");
    }
    return cases;
}

std::string meshFile(const HostileCase& c) { return "values" + std::string(c.name) + ".mesh"; }
std::string skeletonFile(const HostileCase& c) { return "values" + std::string(c.name) + "....skeleton"; }

void writeCase(const HostileCase& c) {
    valuesFolder().write(meshFile(c), c.meshBytes);
    if (!c.skeletonBytes.empty()) valuesFolder().write(skeletonFile(c), c.skeletonBytes);
}

// What a few frames do with a figure of the mesh playing "Walk", looped
// and not, a prop tied to its spine as ties do: OGRE's asserts on NaN
// bounds, positions and clamps sit here.
void playFrames(const std::string& mesh) {
    Ogre::SceneManager* scene = qvtest::scene();
    Ogre::Entity* entity = scene->createEntity(mesh);
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->attachObject(entity);
    if (entity->hasSkeleton()) entity->attachObjectToBone("Spine", scene->createEntity("demoCharacter.mesh"));
    if (entity->hasSkeleton() && entity->getAllAnimationStates() &&
        entity->getAllAnimationStates()->hasAnimationState("Walk")) {
        Ogre::AnimationState* walk = entity->getAnimationState("Walk");
        walk->setEnabled(true);
        for (bool loop : {true, false}) {
            walk->setLoop(loop);
            for (int frame = 0; frame < 4; ++frame) {
                walk->addTime(0.3f);
                entity->_updateAnimation();
                node->_update(true, false);
                entity->getWorldBoundingBox(true);
                qvtest::renderFrame();
            }
        }
    }
    node->_update(true, false);
    entity->getWorldBoundingBox(true).getCenter();
    qvtest::renderFrame();
    node->detachAllObjects();
    scene->destroyAllEntities();
    scene->destroySceneNode(node);
}

// Each case in a process of its own: OGRE's assert ends the process.
TEST(MediaValues, HostileValuesEndNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qvtest::ensureVisualsEnvironment();
    const std::size_t count = hostileCases().size();
    for (std::size_t at = 0; at < count; ++at) {
        EXPECT_EXIT(
            {
                qv::loader::installMediaStreamCheck();
                const HostileCase c = hostileCases()[at];
                writeCase(c);
                try {
                    Ogre::MeshManager::getSingleton().load(meshFile(c), "General");
                    playFrames(meshFile(c));
                } catch (const Ogre::Exception&) {
                    // refused
                }
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << hostileCases()[at].name;
    }
}

TEST(MediaValues, EachHostileValueIsSaidInOneLineNamingTheFile) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    for (const HostileCase& c : hostileCases()) {
        const bool ofMesh = c.skeletonBytes.empty();
        const std::string file = ofMesh ? meshFile(c) : skeletonFile(c);
        const std::string bytes = ofMesh ? c.meshBytes : c.skeletonBytes;
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(file, const_cast<char*>(bytes.data()), bytes.size()));
        bool refused = false;
        try {
            qv::loader::checkOpenedMedia(file, stream);
        } catch (const Ogre::Exception&) {
            refused = true;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Data error in " + file + ": " + c.report + "\n") << c.name;
        EXPECT_EQ(refused, ofMesh) << c.name;
    }
}

// What is left of a skeleton once a value is left out: the rest as written.
TEST(MediaValues, TheRestOfASkeletonLoadsAsWritten) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    auto load = [](const std::string& name, const std::string& bytes) {
        valuesFolder().write(name, bytes);
        return Ogre::static_pointer_cast<Ogre::Skeleton>(Ogre::SkeletonManager::getSingleton().load(name, "General"));
    };
    const std::string& honest = probeSkeletonBytes();
    Ogre::SkeletonPtr bone = load("valuesRestBone.skeleton", replaced(honest, kSpinePosition, {kNaN, 2, 3}));
    EXPECT_EQ(bone->getBone(1)->getPosition(), Ogre::Vector3::ZERO);
    EXPECT_EQ(bone->getAnimation("Walk")->getNodeTrack(1)->getNumKeyFrames(), 3u);

    Ogre::SkeletonPtr key = load("valuesRestKey.skeleton", replaced(honest, {kKeyTime}, {kNaN}));
    EXPECT_EQ(key->getBone(1)->getPosition(), Ogre::Vector3(kSpinePosition.begin()));
    Ogre::NodeAnimationTrack* track = key->getAnimation("Walk")->getNodeTrack(1);
    ASSERT_EQ(track->getNumKeyFrames(), 2u);
    EXPECT_FLOAT_EQ(track->getKeyFrame(1)->getTime(), 1.0f);

    Ogre::SkeletonPtr length = load("valuesRestLength.skeleton", replaced(honest, {kWalkLength}, {-1}));
    EXPECT_FALSE(length->hasAnimation("Walk"));
    EXPECT_EQ(length->getNumBones(), 2u);
    testing::internal::GetCapturedStderr();
}

// Values an honest maker gives at their edges load as they are, unsaid: a
// flat box (a decal: minimum equal to maximum on an axis), an animation of
// length 0, two key frames at one time, a scale of 0 that hides a part; and
// so do the forms of skeleton OGRE's serializer writes.
TEST(MediaValues, HonestEdgeValuesLoadUnsaid) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    const std::string& skeleton = probeSkeletonBytes();
    std::vector<std::pair<const char*, std::string>> cases = {
        {"valuesFlat.mesh", demoMeshWithBounds({-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, 0.8f)},
        {"valuesPoint.mesh", demoMeshWithBounds({1, 1, 1}, {1, 1, 1}, 0)},
        {"valuesZeroLength.skeleton", replaced(skeleton, {kWalkLength}, {0})},
        {"valuesSameTime.skeleton", replaced(skeleton, {kKeyTime}, {0})},
        {"valuesHidden.skeleton", replaced(skeleton, kKeyScale, {0, 0, 0})},
        {"valuesChain.skeleton", chainSkeletonBytes(1e5f)},  // 1e15 with its parents: at the bound
        {"valuesLevels.mesh", lodMeshBytes()},
    };
    for (auto& form : probeSkeletonForms()) cases.push_back(std::move(form));
    for (const auto& [file, bytes] : cases) {
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(file, const_cast<char*>(bytes.data()), bytes.size()));
        EXPECT_NO_THROW(qv::loader::checkOpenedMedia(file, stream)) << file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << file;
        EXPECT_EQ(stream->getAsString(), bytes) << file;
    }
}

}  // namespace
