/*
 * Builds the demo character's skeletons, material and skinned mesh in memory through OGRE's
 * managers, exports each to a file, then writes the tint effect's scripts and two XML descriptions
 * as plain text. writeDemoCharacter sets the order: it makes sure a log, a Root and a hardware
 * buffer manager exist, builds three skeletons with buildSkeleton and gives each its own
 * animations, writes the material before buildMesh names it, exports the mesh, and then removes
 * each resource it made along with the resource group. Every resource lives in the group kGroup,
 * which is the only state the helpers share.
 */
#include "tools/DemoAssets/DemoCharacter.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <OgreMaterialSerializer.h>
#include <OgreMeshSerializer.h>
#include <OgreSkeletonSerializer.h>

#include <fstream>
#include <memory>
#include <vector>

namespace qv::tools {
namespace {

// Every resource this file creates goes into this group; writeDemoCharacter creates it when
// missing and destroys it at the end.
const char* const kGroup = "QvDemoAssets";

// One vertex as buildMesh packs it: six floats (24 bytes), the position and then the normal.
struct Vertex {
    Ogre::Vector3 position, normal;
};

// A box from y = 0 to y = 2, its sides cut at y = 1 so the upper half can
// follow the upper bone.
void buildBody(std::vector<Vertex>& vertices, std::vector<Ogre::uint16>& indices) {
    // Half width in x and half depth in z, so the body is 0.6 wide and 0.4 deep, centred on the y
    // axis.
    const float hx = 0.3f, hz = 0.2f;
    struct Side {
        Ogre::Vector3 normal, a, b;  // a and b: the bottom corners, counter-clockwise seen from outside
    };
    // Each side pairs its outward normal with its bottom edge, running left to right as seen from
    // outside; the four sides go once around the box.
    const Side sides[] = {
        {Ogre::Vector3::UNIT_Z, {-hx, 0, hz}, {hx, 0, hz}},
        {Ogre::Vector3::UNIT_X, {hx, 0, hz}, {hx, 0, -hz}},
        {Ogre::Vector3::NEGATIVE_UNIT_Z, {hx, 0, -hz}, {-hx, 0, -hz}},
        {Ogre::Vector3::NEGATIVE_UNIT_X, {-hx, 0, -hz}, {-hx, 0, hz}},
    };
    for (const Side& side : sides) {
        // Index of this side's first vertex. Each side adds 6 vertices (3 rows of 2), so the bases
        // are 0, 6, 12 and 18, and the caps start at 24.
        auto base = Ogre::uint16(vertices.size());
        for (int row = 0; row < 3; ++row) {
            // Rows at y = 0, 1 and 2; the middle row is the cut where the two halves can bend
            // apart.
            Ogre::Vector3 up(0, float(row), 0);
            vertices.push_back({side.a + up, side.normal});
            vertices.push_back({side.b + up, side.normal});
        }
        for (int row = 0; row < 2; ++row) {
            // Vertices i and i+1 are the row's a and b corners, and i+2 and i+3 are the same
            // corners one row up. The triangles (a, b, b above) and (a, b above, a above) keep the
            // counter-clockwise order of a and b. For example, row 1 of the first side gives i =
            // 2.
            Ogre::uint16 i = Ogre::uint16(base + row * 2);
            indices.insert(indices.end(), {i, Ogre::uint16(i + 1), Ogre::uint16(i + 3), i, Ogre::uint16(i + 3),
                                           Ogre::uint16(i + 2)});
        }
    }
    // Adds a cap of 4 vertices at height y, all with one flat normal. The finished body has 32
    // vertices and 60 indices: 48 for the sides and 6 for each cap.
    auto cap = [&](float y, const Ogre::Vector3& normal) {
        auto i = Ogre::uint16(vertices.size());
        vertices.push_back({{-hx, y, hz}, normal});
        vertices.push_back({{hx, y, hz}, normal});
        vertices.push_back({{hx, y, -hz}, normal});
        vertices.push_back({{-hx, y, -hz}, normal});
        // The bottom cap uses the reverse winding of the top one, so each cap is counter-clockwise
        // when seen from its own outside.
        if (normal.y > 0)
            indices.insert(indices.end(), {i, Ogre::uint16(i + 1), Ogre::uint16(i + 2), i, Ogre::uint16(i + 2),
                                           Ogre::uint16(i + 3)});
        else
            indices.insert(indices.end(), {i, Ogre::uint16(i + 2), Ogre::uint16(i + 1), i, Ogre::uint16(i + 3),
                                           Ogre::uint16(i + 2)});
    };
    cap(2, Ogre::Vector3::UNIT_Y);
    cap(0, Ogre::Vector3::NEGATIVE_UNIT_Y);
}

Ogre::SkeletonPtr buildSkeleton(const std::string& name) {
    // The third argument marks the skeleton as built by hand, so OGRE does not look for a file to
    // load it from.
    Ogre::SkeletonPtr skeleton = Ogre::SkeletonManager::getSingleton().create(name, kGroup, true);
    // A resource built in code counts as loaded, so that its unloading (when
    // it is removed) frees its bones and animations.
    skeleton->load();
    // Handles 0 and 1 are the indices that the animation tracks and the mesh's bone assignments
    // use for Root and Spine.
    Ogre::Bone* root = skeleton->createBone("Root", 0);
    Ogre::Bone* spine = skeleton->createBone("Spine", 1);
    root->addChild(spine);
    // The spine pivots at y = 1, the height where buildBody cuts the sides.
    spine->setPosition(Ogre::Vector3(0, 1, 0));
    // Records the current bone positions as the rest pose. It must come after the bones are set
    // up, because animation and skinning are measured from this pose.
    skeleton->setBindingPose();
    return skeleton;
}

// Each key is a (time in seconds, rotation) pair; keys are added in the order given.
void addRotationKeys(Ogre::NodeAnimationTrack* track, const std::vector<std::pair<float, Ogre::Quaternion>>& keys) {
    for (const auto& key : keys) track->createNodeKeyFrame(key.first)->setRotation(key.second);
}

// A rotation in degrees about the axis; for example, about(UNIT_Z, 25) tilts by 25 degrees.
Ogre::Quaternion about(const Ogre::Vector3& axis, float degrees) {
    return Ogre::Quaternion(Ogre::Degree(degrees), axis);
}

void addWalk(Ogre::Skeleton* skeleton) {
    // A one-second cycle whose first and last keys match, so looping playback has no jump.
    Ogre::Animation* walk = skeleton->createAnimation("Walk", 1.0f);
    Ogre::NodeAnimationTrack* spine = walk->createNodeTrack(1, skeleton->getBone(1));
    // The spine sways 25 degrees to one side about Z, then through to the other side, and back.
    addRotationKeys(spine, {{0.0f, about(Ogre::Vector3::UNIT_Z, 25)},
                            {0.5f, about(Ogre::Vector3::UNIT_Z, -25)},
                            {1.0f, about(Ogre::Vector3::UNIT_Z, 25)}});
    Ogre::NodeAnimationTrack* root = walk->createNodeTrack(0, skeleton->getBone(0));
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        // The root bobs up 0.15 twice per cycle, at the quarter steps. Comparing floats with ==
        // works here because t only takes these exact literal values.
        float lift = (t == 0.25f || t == 0.75f) ? 0.15f : 0.0f;
        root->createNodeKeyFrame(t)->setTranslate(Ogre::Vector3(0, lift, 0));
    }
}

void addIdle(Ogre::Skeleton* skeleton) {
    // Two seconds long: the spine nods 10 degrees about X at the midpoint and then returns.
    Ogre::Animation* idle = skeleton->createAnimation("Idle", 2.0f);
    addRotationKeys(idle->createNodeTrack(1, skeleton->getBone(1)), {{0.0f, Ogre::Quaternion::IDENTITY},
                                                                       {1.0f, about(Ogre::Vector3::UNIT_X, 10)},
                                                                       {2.0f, Ogre::Quaternion::IDENTITY}});
}

void addJump(Ogre::Skeleton* skeleton) {
    // A track for the root only: the whole figure rises 0.8 by 0.4 s and lands again at 0.8 s.
    Ogre::Animation* jump = skeleton->createAnimation("Jump", 0.8f);
    Ogre::NodeAnimationTrack* root = jump->createNodeTrack(0, skeleton->getBone(0));
    root->createNodeKeyFrame(0.0f)->setTranslate(Ogre::Vector3::ZERO);
    root->createNodeKeyFrame(0.4f)->setTranslate(Ogre::Vector3(0, 0.8f, 0));
    root->createNodeKeyFrame(0.8f)->setTranslate(Ogre::Vector3::ZERO);
}

void addWave(Ogre::Skeleton* skeleton) {
    // 1.5 seconds long: the spine turns 45 degrees about Y halfway through and then turns back.
    Ogre::Animation* wave = skeleton->createAnimation("Wave", 1.5f);
    addRotationKeys(wave->createNodeTrack(1, skeleton->getBone(1)), {{0.0f, Ogre::Quaternion::IDENTITY},
                                                                       {0.75f, about(Ogre::Vector3::UNIT_Y, 45)},
                                                                       {1.5f, Ogre::Quaternion::IDENTITY}});
}

// Fills one sub-mesh with its own vertex and index buffers from buildBody, names the material and
// the skeleton, and binds every vertex to a single bone.
Ogre::MeshPtr buildMesh(const DemoCharacterFiles& files) {
    std::vector<Vertex> vertices;
    std::vector<Ogre::uint16> indices;
    buildBody(vertices, indices);

    // A manual mesh, named by the file name it is exported under.
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(files.mesh, kGroup);
    // Loaded, so that its unloading frees its sub-meshes.
    mesh->load();
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = false;
    sub->vertexData = OGRE_NEW Ogre::VertexData();
    sub->vertexData->vertexCount = vertices.size();
    Ogre::VertexDeclaration* decl = sub->vertexData->vertexDeclaration;
    decl->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    // The normal follows the position at byte 12 (3 floats of 4 bytes). The 24-byte vertex size
    // given to the buffer below must match this layout.
    decl->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    auto& buffers = Ogre::HardwareBufferManager::getSingleton();
    Ogre::HardwareVertexBufferSharedPtr vb =
        buffers.createVertexBuffer(24, vertices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    std::vector<float> raw;
    // Flattens the vertices into the interleaved float order that the declaration describes.
    for (const Vertex& v : vertices)
        raw.insert(raw.end(), {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z});
    vb->writeData(0, raw.size() * sizeof(float), raw.data());
    sub->vertexData->vertexBufferBinding->setBinding(0, vb);

    // 16-bit indices are enough, since the body has only 32 vertices.
    Ogre::HardwareIndexBufferSharedPtr ib = buffers.createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_16BIT, indices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    ib->writeData(0, indices.size() * sizeof(Ogre::uint16), indices.data());
    sub->indexData->indexBuffer = ib;
    sub->indexData->indexCount = indices.size();
    sub->setMaterialName(files.materialName);

    // The exported mesh refers to its skeleton by this name, which is the skeleton's file name as
    // written.
    mesh->setSkeletonName(files.skeleton);
    for (size_t i = 0; i < vertices.size(); ++i) {
        Ogre::VertexBoneAssignment assignment;
        assignment.vertexIndex = unsigned(i);
        // Vertices at y = 2 (the top row and the top cap) follow Spine with full weight; those at
        // y = 0 and y = 1 follow Root.
        assignment.boneIndex = vertices[i].position.y > 1.5f ? 1 : 0;
        assignment.weight = 1.0f;
        sub->addBoneAssignment(assignment);
    }
    // The bounds are set by hand and are wider than the body itself, which spans x ±0.3, y 0 to 2
    // and z ±0.2.
    mesh->_setBounds(Ogre::AxisAlignedBox(-0.5f, -0.5f, -0.5f, 0.5f, 2.5f, 0.5f));
    // 2.6 covers the bound corner farthest from the origin: the square root of 0.5² + 2.5² + 0.5²
    // is about 2.598.
    mesh->_setBoundingSphereRadius(2.6f);
    return mesh;
}

void writeMaterial(const DemoCharacterFiles& files, const std::string& path) {
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(files.materialName, kGroup);
    // These guards make sure technique 0 and its pass 0 exist, whether or not create already made
    // them.
    if (material->getNumTechniques() == 0) material->createTechnique();
    Ogre::Technique* technique = material->getTechnique(0);
    Ogre::Pass* pass = technique->getNumPasses() ? technique->getPass(0) : technique->createPass();
    // Fixed function only: a lit orange figure that stands out from any background.
    pass->setAmbient(0.9f, 0.45f, 0.1f);
    pass->setDiffuse(0.9f, 0.45f, 0.1f, 1.0f);
    // Self-illumination at half the diffuse colour keeps the figure visible where no light reaches
    // it.
    pass->setSelfIllumination(0.5f, 0.25f, 0.05f);
    // Each triangle is drawn from both sides, whichever way it winds.
    pass->setCullingMode(Ogre::CULL_NONE);
    Ogre::MaterialSerializer serializer;
    serializer.queueForExport(material);
    serializer.exportQueued(path);
}

void writeText(const std::string& path, const std::string& text) {
    // Binary mode writes the text's newlines unchanged.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Checked after writing, so a failed open and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A post-processing effect for the demo: tints the view. Fixed-function passes
// only; its local targets carry the names the engine points at the current
// camera ("Scene", "rt0", "hblur").
const char* const kEffectMaterials = R"(material Demo/TintQuad
{
    technique
    {
        pass
        {
            lighting off
            depth_check off
            depth_write off
            texture_unit
            {
                tex_address_mode clamp
                filtering none
                colour_op_ex modulate src_texture src_manual 0.55 0.8 1.0
            }
        }
    }
}

material Demo/CopyQuad
{
    technique
    {
        pass
        {
            lighting off
            depth_check off
            depth_write off
            texture_unit
            {
                tex_address_mode clamp
                filtering none
            }
        }
    }
}
)";

// A chain of four targets. Scene captures the previous output; rt0 multiplies it by
// Demo/TintQuad's manual colour, so a white pixel becomes (0.55, 0.8, 1.0); hblur copies rt0; and
// the output copies hblur.
const char* const kEffectCompositor = R"(compositor Demo/Tint
{
    technique
    {
        texture Scene target_width target_height PF_R8G8B8
        texture rt0 target_width target_height PF_R8G8B8
        texture hblur target_width target_height PF_R8G8B8

        target Scene
        {
            input previous
        }
        target rt0
        {
            input none
            pass render_quad
            {
                material Demo/TintQuad
                input 0 Scene
            }
        }
        target hblur
        {
            input none
            pass render_quad
            {
                material Demo/CopyQuad
                input 0 rt0
            }
        }
        target_output
        {
            input none
            pass render_quad
            {
                material Demo/CopyQuad
                input 0 hblur
            }
        }
    }
}
)";

}  // namespace

// Creates only the singletons that are missing and holds them in these unique_ptrs. They are
// declared as log, root, buffers, so they are destroyed in reverse: the buffers first and the log
// last, after the Root that writes to it.
bool writeDemoCharacter(const std::string& directory, std::string& error) {
    std::unique_ptr<Ogre::LogManager> ownLog;
    std::unique_ptr<Ogre::Root> ownRoot;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> ownBuffers;
    try {
        // A Root made here needs a log manager, which is created first when none exists. The empty
        // arguments give the Root no plugin file, no config file and no log file.
        if (!Ogre::Root::getSingletonPtr()) {
            if (!Ogre::LogManager::getSingletonPtr()) {
                ownLog.reset(new Ogre::LogManager());
                // Made the default log, with no debugger output and no file output.
                ownLog->createLog("QvDemoAssets", true, false, true);
            }
            ownRoot.reset(new Ogre::Root("", "", ""));
        }
        // A buffer manager that needs no render system, since none is loaded here.
        if (!Ogre::HardwareBufferManager::getSingletonPtr()) ownBuffers.reset(new Ogre::DefaultHardwareBufferManager());
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        if (!groups.resourceGroupExists(kGroup)) groups.createResourceGroup(kGroup, false);

        const DemoCharacterFiles files;
        // Adds a separator unless the name is empty or already ends in one. For example, "out"
        // becomes "out/", while "" leaves every path relative to the current directory.
        const std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";

        // The character's own skeleton carries Walk and Idle. The two bank skeletons come from the
        // same buildSkeleton, so they share its bone layout, and each carries only Jump or only
        // Wave.
        Ogre::SkeletonPtr skeleton = buildSkeleton(files.skeleton);
        addWalk(skeleton.get());
        addIdle(skeleton.get());
        Ogre::SkeletonSerializer().exportSkeleton(skeleton.get(), dir + files.skeleton);

        Ogre::SkeletonPtr bank = buildSkeleton(files.bankSkeleton);
        addJump(bank.get());
        Ogre::SkeletonSerializer().exportSkeleton(bank.get(), dir + files.bankSkeleton);

        Ogre::SkeletonPtr wave = buildSkeleton(files.waveSkeleton);
        addWave(wave.get());
        Ogre::SkeletonSerializer().exportSkeleton(wave.get(), dir + files.waveSkeleton);

        // The material must exist before the mesh names it: a sub-mesh keeps
        // the material itself, and the exported name comes from it.
        writeMaterial(files, dir + files.material);
        Ogre::MeshPtr mesh = buildMesh(files);
        Ogre::MeshSerializer().exportMesh(mesh.get(), dir + files.mesh);

        // Written as plain text rather than through OGRE, so none of these files is parsed here.
        writeText(dir + "demoEffects.material", kEffectMaterials);
        writeText(dir + "demoEffects.compositor", kEffectCompositor);
        // The visual description names the mesh by its file name, and the bank description names
        // the jump skeleton's file.
        writeText(dir + "demoCharacter.visual.xml",
                  "<visual>\n  <meshName>" + files.mesh + "</meshName>\n</visual>\n");
        writeText(dir + "demoCharacterJump.bank.xml",
                  "<animationBank>\n  <skeletonName>" + files.bankSkeleton + "</skeletonName>\n</animationBank>\n");

        // Removing every resource and the group lets a later call in the same process create the
        // same names again.
        Ogre::MeshManager::getSingleton().remove(mesh);
        Ogre::SkeletonManager::getSingleton().remove(skeleton);
        Ogre::SkeletonManager::getSingleton().remove(bank);
        Ogre::SkeletonManager::getSingleton().remove(wave);
        Ogre::MaterialManager::getSingleton().remove(files.materialName, kGroup);
        groups.destroyResourceGroup(kGroup);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace qv::tools
