// Skeleton files as a game meets them: cut short (a broken copy), linking
// the animations of a skeleton that is itself, that links back, that the
// game lacks or whose animations move bones the skeleton lacks, taking a
// base key frame from a linked animation, and missing from the game while a
// mesh names them. Each case
// loads the demo character's mesh through OGRE, makes an entity of it and
// plays every animation it has for a few frames, in a process of its own:
// nothing ends the process, and what is lost is said in lines naming the
// files.
#include "VisualsTestEnvironment.h"

#include <Ogre.h>
#include <OgreSkeletonSerializer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <limits>
#include <map>
#include <algorithm>
#include <sstream>
#include <vector>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/Checks/MeshMaterialCheck.h"
#include "Quivrance/Loader/Checks/SkeletonLinks.h"
#include "Quivrance/Resource/Visual/AnimationBank.h"
#include "Quivrance/Resource/Visual/Visual.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "tests/support/IndexedTestFolder.h"

namespace {

qvtest::IndexedTestFolder& skeletonFilesFolder() {
    static qvtest::IndexedTestFolder folder("qv-skeleton-files-");
    return folder;
}

std::string resourceBytes(const std::string& name) {
    return Ogre::ResourceGroupManager::getSingleton().openResource(name, "General")->getAsString();
}

// The demo character's skeleton and mesh, as the demo's tool wrote them.
std::string demoSkeleton() { return resourceBytes("demoCharacter.skeleton"); }

// The demo mesh naming another skeleton, of the length of its own's name
// ("demoCharacter.skeleton", 22 characters).
std::string demoMeshNaming(const std::string& skeleton) {
    std::string bytes = resourceBytes("demoCharacter.mesh");
    const std::string own = "demoCharacter.skeleton";
    EXPECT_EQ(skeleton.size(), own.size()) << skeleton;
    bytes.replace(bytes.find(own), own.size(), skeleton);
    return bytes;
}

// Records of a skeleton file as OGRE's serializer writes them, little-endian.
class SkeletonRecords {
public:
    SkeletonRecords& u16(std::uint16_t value) { return raw(&value, 2); }
    SkeletonRecords& u32(std::uint32_t value) { return raw(&value, 4); }
    SkeletonRecords& f32(float value) { return raw(&value, 4); }
    SkeletonRecords& text(const std::string& value) {
        bytes += value;
        return *this;
    }
    SkeletonRecords& header(std::uint16_t id, std::uint32_t length) { return u16(id).u32(length); }
    // A bone at the origin, unturned; its length without its name, as OGRE's.
    SkeletonRecords& bone(const std::string& name, std::uint16_t handle) {
        return header(0x2000, 36).text(name + "\n").u16(handle).unturned();
    }
    SkeletonRecords& parent(std::uint16_t child, std::uint16_t of) { return header(0x3000, 10).u16(child).u16(of); }
    // An animation of one key frame on each bone given.
    SkeletonRecords& animation(const std::string& name, std::initializer_list<std::uint16_t> bones, float length = 1) {
        header(0x4000, std::uint32_t(6 + name.size() + 1 + 4 + bones.size() * (8 + 38))).text(name + "\n").f32(length);
        // A key frame's time, rotation (x, y, z, w), then translation.
        for (std::uint16_t bone : bones)
            header(0x4100, 8 + 38).u16(bone).header(0x4110, 38).f32(0).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0);
        return *this;
    }
    // Its length counts its header, the name and the scale.
    SkeletonRecords& link(const std::string& skeleton, float scale = 1) {
        return header(0x5000, std::uint32_t(6 + skeleton.size() + 1 + 4)).text(skeleton + "\n").f32(scale);
    }
    std::string bytes;

private:
    SkeletonRecords& raw(const void* value, std::size_t size) {
        bytes.append(static_cast<const char*>(value), size);
        return *this;
    }
    // A bone's position at the origin, then no rotation (x, y, z, w).
    SkeletonRecords& unturned() { return f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(1); }
};

std::string linkTo(const std::string& skeleton) { return SkeletonRecords().link(skeleton).bytes; }

// An animation of one key frame on a bone, on the base key frame of another
// (names of three letters).
std::string baseKeyFrameOf(const std::string& name, const std::string& base, std::uint16_t bone) {
    return SkeletonRecords()
        .header(0x4000, 6 + 4 + 4 + 15 + 8 + 38)
        .text(name + "\n")
        .f32(1)
        .header(0x4010, 15)
        .text(base + "\n")
        .f32(0.5f)
        .header(0x4100, 8 + 38)
        .u16(bone)
        .header(0x4110, 38)
        .f32(0).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0)
        .bytes;
}

// The demo skeleton up to the end of its bones and parent record, then a
// bone whose name holds a NUL: OGRE reads a name in blocks of 127 bytes,
// each up to its first NUL, so it reads on to the '\n' at the next block's
// start, and the bone and records it then reads are not those the file
// shows after the first '\n': a parent record that makes a cycle.
std::string boneNameHidingARecord(const std::string& demo) {
    std::string name = "N";
    name += '\0';
    name += '\n';
    name.resize(127, '\0');
    return SkeletonRecords()
        .text(demo.substr(0, 122))
        .header(0x2000, 36)
        .text(name + "\n")
        .u16(2)
        .f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(1)
        .parent(0, 1)
        .bytes;
}

// A whole skeleton of three bones in a chain whose one animation, "Far",
// moves the third (handle 2): the demo character has two.
std::string threeBonesMovingTheThird() {
    return SkeletonRecords()
        .u16(0x1000)
        .text("[Serializer_v1.80]\n")
        .bone("Root", 0)
        .bone("Spine", 1)
        .bone("Tip", 2)
        .parent(1, 0)
        .parent(2, 1)
        .animation("Far", {2})
        .bytes;
}

// The demo skeleton's header and blend mode, then bones 0 to count - 1
// without parents.
std::string skeletonOfBones(const std::string& demo, std::uint16_t count) {
    SkeletonRecords records;
    records.text(demo.substr(0, 29));
    for (std::uint16_t handle = 0; handle < count; ++handle) records.bone("Bone" + std::to_string(handle), handle);
    return records.bytes;
}

// Three bones in a chain and the animation "Stretch", whose one track moves
// the third, as OGRE's serializer writes them: the demo character has two.
std::string serializedWideSkeleton() {
    static const std::string bytes = [] {
        Ogre::SkeletonPtr wide =
            Ogre::SkeletonManager::getSingleton().create("skelSerializedWide.skeleton", "General", true);
        Ogre::Bone* parent = nullptr;
        for (unsigned short handle = 0; handle < 3; ++handle) {
            Ogre::Bone* bone = wide->createBone("Bone" + std::to_string(handle), handle);
            if (parent) parent->addChild(bone);
            parent = bone;
        }
        wide->setBindingPose();
        Ogre::NodeAnimationTrack* track = wide->createAnimation("Stretch", 1)->createNodeTrack(2, wide->getBone(2));
        track->createNodeKeyFrame(0);
        track->createNodeKeyFrame(1)->setTranslate(Ogre::Vector3(0, 1, 0));
        const std::string path = skeletonFilesFolder().path() + "/skelSerializedWide.written";
        Ogre::SkeletonSerializer().exportSkeleton(wide.get(), path);
        Ogre::SkeletonManager::getSingleton().remove(wide);
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

struct SkeletonFileCase {
    const char* name;  // 4 letters: the mesh is "skelXXXX.mesh", its skeleton "skelXXXX......skeleton"
    std::vector<std::pair<std::string, std::string>> skeletons;  // files written besides (name, bytes)
    std::string ownSkeleton;  // the bytes of the mesh's skeleton; none written when empty
    std::string reports;      // the lines said, in order
    std::string animations;   // what the entity plays, as played
};

std::string meshOf(const SkeletonFileCase& c) { return "skel" + std::string(c.name) + ".mesh"; }
std::string skeletonOf(const std::string& name) { return "skel" + name + std::string(5, '.') + ".skeleton"; }

std::vector<SkeletonFileCase> skeletonFileCases() {
    const std::string demo = demoSkeleton();
    auto said = [](const std::string& file, const std::string& what) { return "Data error in " + file + ": " + what + "\n"; };
    auto refusedBecause = [&](const char* name, const std::string& problem) {
        return said(skeletonOf(name), problem + "; the skeleton is not loaded") +
               said("skel" + std::string(name) + ".mesh",
                    "the mesh names the skeleton '" + skeletonOf(name) + "', which cannot be loaded; the mesh is not animated");
    };
    auto cut = [&](const char* name, std::size_t size, const std::string& where, bool kept) {
        const std::string skeleton = skeletonOf(name);
        const std::string head = "the file is cut: its " + std::to_string(size) + " bytes end inside " + where;
        SkeletonFileCase c{name, {}, demo.substr(0, size), "", ""};
        if (kept) {
            c.reports = said(skeleton, head + "; the animation is left out, what comes before it is kept");
            c.animations = "Idle 2";
        } else {
            c.reports = refusedBecause(name, head);
            c.animations = "no skeleton";
        }
        return c;
    };
    const std::string leftOut = "; the link is left out, the skeleton keeps its own animations";
    const std::string cycle = ", a cycle OGRE would follow without end" + leftOut;
    std::vector<SkeletonFileCase> cases = {
        // Inside the parent record of the Spine (its header ends at 118).
        cut("C119", 119, "a bone-parent record", false),
        cut("C120", 120, "a bone-parent record", false),
        cut("C121", 121, "a bone-parent record", false),
        cut("C040", 40, "the record of bone 'Root'", false),
        // Idle ends at 259; in Walk, bone 0's first key frame runs 282 to
        // 320, its fourth 396 to 434 (its header to 402).
        cut("C300", 300, "animation 'Walk', bone 0's track, key frame 0", true),
        cut("C400", 400, "animation 'Walk', bone 0's track", true),
        // A link cut in its scale: OGRE would link with a scale half read.
        {"CutL", {}, (demo + linkTo("demoCharacterJump.skeleton")).substr(0, demo.size() + 6 + 27 + 2),
         said(skeletonOf("CutL"), "the file is cut: its " + std::to_string(demo.size() + 6 + 27 + 2) +
                                      " bytes end inside the link to skeleton 'demoCharacterJump.skeleton'; the link "
                                      "is left out, what comes before it is kept"),
         "Idle 2, Walk 1"},
        // A link left out keeps its place: without it, the track chunk
        // after it (which OGRE passes over after the link) would join Walk
        // before it, and OGRE would look its bone up past its bones.
        {"Gap_", {},
         demo + SkeletonRecords()
                    .link("demoCharacterJump.skeleton", std::numeric_limits<float>::quiet_NaN())
                    .header(0x4100, 8)
                    .u16(7)
                    .u32(0)
                    .bytes,
         said(skeletonOf("Gap_"), "the link to skeleton 'demoCharacterJump.skeleton' scale: nan is not within -1e+15 "
                                  "to 1e+15; the link is left out") +
             said(skeletonOf("Gap_"), "the skeleton is read up to byte " + std::to_string(demo.size() + 6 + 27 + 4) +
                                          ", where a chunk 0x4100 stands that has no place there; the 12 bytes from "
                                          "there on are left out, what comes before them is kept"),
         "Idle 2, Walk 1"},
        {"Self", {}, demo + linkTo(skeletonOf("Self")),
         said(skeletonOf("Self"), "the link to skeleton '" + skeletonOf("Self") + "': it names this skeleton itself" + cycle),
         "Idle 2, Walk 1"},
        // The mesh's skeleton links the jump's, which links it back.
        {"Pair", {{"skelPairJump.skeleton", resourceBytes("demoCharacterJump.skeleton") + linkTo(skeletonOf("Pair"))}},
         demo + linkTo("skelPairJump.skeleton"),
         said("skelPairJump.skeleton",
              "the link to skeleton '" + skeletonOf("Pair") + "': its links lead back to this skeleton" + cycle),
         "Idle 2, Jump 0.8, Walk 1"},
        {"Lack", {}, demo + linkTo("skelLackNowhere.skeleton"),
         said(skeletonOf("Lack"), "the link to skeleton 'skelLackNowhere.skeleton': it is not in the game's data" + leftOut),
         "Idle 2, Walk 1"},
        {"Miss", {}, "",
         said("skelMiss.mesh", "the mesh names the skeleton '" + skeletonOf("Miss") +
                                  "', which is not in the game's data; the mesh is not animated"),
         "no skeleton"},
        // Walk's chunk id damaged: OGRE would read what it holds as chunks.
        {"Lost", {}, demo.substr(0, 259) + SkeletonRecords().u16(0xFF00).bytes + demo.substr(261),
         said(skeletonOf("Lost"), "the skeleton is read up to byte 259, where a chunk 0xFF00 stands that has no place "
                                  "there; the " + std::to_string(demo.size() - 259) +
                                      " bytes from there on are left out, what comes before them is kept"),
         "Idle 2"},
        // OGRE passes over the header of a chunk it does not know and reads
        // what follows as the next chunk: here a parent record of a cycle.
        {"Hide", {}, demo + SkeletonRecords().header(0x7777, 6).parent(0, 1).bytes,
         refusedBecause("Hide", "bone 0 has the parent 1, which descends from it: the parents form a cycle"),
         "no skeleton"},
        {"NulN", {}, boneNameHidingARecord(demo),
         refusedBecause("NulN", "bone 0 has the parent 1, which descends from it: the parents form a cycle"),
         "no skeleton"},
        // OGRE sets a null bone in its bind pose for a handle no bone has.
        {"Gaps", {}, demo + SkeletonRecords().bone("Tail", 5).bytes,
         refusedBecause("Gaps", "no bone has the handle 2, below the highest handle 5"), "no skeleton"},
        // OGRE throws at each of these and the skeleton is gone, unsaid.
        {"Hndl", {}, demo + SkeletonRecords().bone("Far", 300).bytes,
         refusedBecause("Hndl", "bone 'Far' has the handle 300, beyond the 256 bones OGRE holds"), "no skeleton"},
        {"Same", {}, demo + SkeletonRecords().bone("Tail", 1).bytes,
         refusedBecause("Same", "bone 'Tail' has the handle 1 of bone 'Spine'"), "no skeleton"},
        {"Name", {}, demo + SkeletonRecords().bone("Spine", 2).bytes,
         refusedBecause("Name", "two bones are named 'Spine'"), "no skeleton"},
        {"Anim", {}, demo + SkeletonRecords().animation("Idle", {0}).bytes,
         refusedBecause("Anim", "two animations are named 'Idle'"), "no skeleton"},
        {"Trck", {}, demo + SkeletonRecords().animation("Hop", {1, 1}).bytes,
         refusedBecause("Trck", "animation 'Hop' has two tracks of bone 1"), "no skeleton"},
        {"Head", {}, "not a skeleton at all\n",
         refusedBecause("Head", "the file does not start as OGRE's skeletons do"), "no skeleton"},
        {"Vers", {}, SkeletonRecords().u16(0x1000).text("[Serializer_v9.99]\n").bytes + demo.substr(21),
         refusedBecause("Vers", "its version '[Serializer_v9.99]' is none OGRE reads"), "no skeleton"},
        // OGRE throws for a skeleton without bones as it makes an entity,
        // leaving the skeleton's instance behind; the bones may also stand
        // only past a chunk that is left out.
        {"NoBn", {}, demo.substr(0, 29), refusedBecause("NoBn", "the skeleton has no bones"), "no skeleton"},
        {"NoHd", {}, demo.substr(0, 21), refusedBecause("NoHd", "the skeleton has no bones"), "no skeleton"},
        {"BnLo", {}, demo.substr(0, 29) + SkeletonRecords().header(0xFF00, 12).bytes + demo.substr(29),
         refusedBecause("BnLo", "the skeleton is read up to byte 29, where a chunk 0xFF00 stands that has no place "
                                "there; the " + std::to_string(demo.size() - 29 + 6) +
                                    " bytes from there on are left out, what comes before them is kept: no bone "
                                    "stands before it"),
         "no skeleton"},
        // An animation on its own base key frame whose only key frame is
        // left out: OGRE would interpolate the empty track and assert.
        {"BseK", {},
         demo + SkeletonRecords()
                    .header(0x4000, 6 + 4 + 4 + 11 + 8 + 38)
                    .text("Hop\n")
                    .f32(1)
                    .header(0x4010, 11)
                    .text("\n")
                    .f32(0.5f)
                    .header(0x4100, 8 + 38)
                    .u16(0)
                    .header(0x4110, 38)
                    .f32(std::numeric_limits<float>::quiet_NaN())
                    .f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0)
                    .bytes,
         said(skeletonOf("BseK"), "animation 'Hop' bone 0 key frame 0 time: nan is not within -1e+15 to 1e+15; the "
                                  "key frame is left out (and 1 more values left out)"),
         "Hop 1, Idle 2, Walk 1"},
        // A base key frame of another animation whose track of the bone is
        // empty (OGRE asserts) or missing (OGRE throws out of the frame).
        {"BsOt", {},
         demo + SkeletonRecords().header(0x4000, 6 + 4 + 4 + 8).text("Emp\n").f32(1).header(0x4100, 8).u16(0).bytes +
             baseKeyFrameOf("Hop", "Emp", 0),
         said(skeletonOf("BsOt"), "animation 'Hop' base key frame: animation 'Emp' has no key frame of bone 0; the base "
                                  "key frame is left out"),
         "Emp 1, Hop 1, Idle 2, Walk 1"},
        {"BsMs", {}, demo + SkeletonRecords().animation("Wav", {0}).bytes + baseKeyFrameOf("Hup", "Wav", 1),
         said(skeletonOf("BsMs"), "animation 'Hup' base key frame: animation 'Wav' has no track of bone 1; the base "
                                  "key frame is left out"),
         "Hup 1, Idle 2, Walk 1, Wav 1"},
        {"BsNo", {}, demo + baseKeyFrameOf("Hop", "Non", 0),
         said(skeletonOf("BsNo"), "animation 'Hop' base key frame: the skeleton has no animation 'Non'; the base key "
                                  "frame is left out"),
         "Hop 1, Idle 2, Walk 1"},
        // A link lending animations that move a bone the skeleton lacks, at
        // once or through a link of its own: OGRE asserted as one played.
        {"Bone", {{"skelBoneFar.skeleton", threeBonesMovingTheThird()}}, demo + linkTo("skelBoneFar.skeleton"),
         said(skeletonOf("Bone"), "the link to skeleton 'skelBoneFar.skeleton': the animation 'Far' moves bone 2, but "
                                  "the skeleton '" + skeletonOf("Bone") + "' has 2 bones" + leftOut),
         "Idle 2, Walk 1"},
        {"BonL",
         {{"skelBonLFar.skeleton", threeBonesMovingTheThird()},
          {"skelBonLWave.skeleton", resourceBytes("demoCharacterWave.skeleton") + linkTo("skelBonLFar.skeleton")}},
         demo + linkTo("skelBonLWave.skeleton"),
         said(skeletonOf("BonL"), "the link to skeleton 'skelBonLWave.skeleton': the animation 'Far' of its linked "
                                  "skeleton 'skelBonLFar.skeleton' moves bone 2, but the skeleton '" +
                                      skeletonOf("BonL") + "' has 2 bones" + leftOut),
         "Idle 2, Walk 1"},
        // A linked animation moving a bone the skeleton lacks, from the
        // skeleton linked or one it links: OGRE would look the bone up past
        // the skeleton's and assert on the first frame that plays it.
        {"LBon", {{"skelLBonFar.skeleton", skeletonOfBones(demo, 6) + SkeletonRecords().animation("Far", {0, 5}).bytes}},
         demo + linkTo("skelLBonFar.skeleton"),
         said(skeletonOf("LBon"), "the link to skeleton 'skelLBonFar.skeleton': the animation 'Far' moves bone 5, "
                                  "but the skeleton '" + skeletonOf("LBon") + "' has 2 bones" + leftOut),
         "Idle 2, Walk 1"},
        // The other links are kept.
        {"LBkp", {{"skelLBkpFar.skeleton", skeletonOfBones(demo, 6) + SkeletonRecords().animation("Far", {0, 5}).bytes}},
         demo + linkTo("skelLBkpFar.skeleton") + linkTo("demoCharacterJump.skeleton"),
         said(skeletonOf("LBkp"), "the link to skeleton 'skelLBkpFar.skeleton': the animation 'Far' moves bone 5, "
                                  "but the skeleton '" + skeletonOf("LBkp") + "' has 2 bones" + leftOut),
         "Idle 2, Jump 0.8, Walk 1"},
        {"LBtr",
         {{"skelLBtrMid.skeleton", skeletonOfBones(demo, 6) + linkTo("skelLBtrFar.skeleton")},
          {"skelLBtrFar.skeleton", skeletonOfBones(demo, 6) + SkeletonRecords().animation("Far", {4}).bytes}},
         demo + linkTo("skelLBtrMid.skeleton"),
         said(skeletonOf("LBtr"), "the link to skeleton 'skelLBtrMid.skeleton': the animation 'Far' of its linked "
                                  "skeleton 'skelLBtrFar.skeleton' moves bone 4, but the skeleton '" +
                                      skeletonOf("LBtr") + "' has 2 bones" + leftOut),
         "Idle 2, Walk 1"},
        // Honest: the skeleton's own Walk is played, not the linked one.
        {"LBsh", {{"skelLBshFar.skeleton", skeletonOfBones(demo, 6) + SkeletonRecords().animation("Walk", {5}).bytes}},
         demo + linkTo("skelLBshFar.skeleton"), "", "Idle 2, Walk 1"},
        // A base key frame of an animation only a linked skeleton holds:
        // OGRE takes it there (honest), and throws out of the first frame
        // when it lacks a track of the bone or finds no such animation, or
        // asserts on its empty track.
        {"BLok", {{"skelBLokWave.skeleton", demo.substr(0, 122) + SkeletonRecords().animation("Wav", {0}).bytes}},
         demo + baseKeyFrameOf("Hop", "Wav", 0) + linkTo("skelBLokWave.skeleton"), "", "Hop 1, Idle 2, Walk 1, Wav 1"},
        {"BLms", {{"skelBLmsWave.skeleton", demo.substr(0, 122) + SkeletonRecords().animation("Wav", {1}).bytes}},
         demo + baseKeyFrameOf("Hop", "Wav", 0) + linkTo("skelBLmsWave.skeleton"),
         said(skeletonOf("BLms"), "animation 'Hop' base key frame: animation 'Wav' of skeleton 'skelBLmsWave.skeleton' "
                                  "has no track of bone 0; the base key frame is left out"),
         "Hop 1, Idle 2, Walk 1, Wav 1"},
        {"BLem",
         {{"skelBLemWave.skeleton",
           demo.substr(0, 122) + SkeletonRecords().header(0x4000, 6 + 4 + 4 + 8).text("Wav\n").f32(1).header(0x4100, 8).u16(0).bytes}},
         demo + baseKeyFrameOf("Hop", "Wav", 0) + linkTo("skelBLemWave.skeleton"),
         said(skeletonOf("BLem"), "animation 'Hop' base key frame: animation 'Wav' of skeleton 'skelBLemWave.skeleton' "
                                  "has no key frame of bone 0; the base key frame is left out"),
         "Hop 1, Idle 2, Walk 1, Wav 1"},
        {"BLno", {}, demo + baseKeyFrameOf("Hop", "Non", 0) + linkTo("demoCharacterJump.skeleton"),
         said(skeletonOf("BLno"), "animation 'Hop' base key frame: neither the skeleton nor the skeletons it links have "
                                  "an animation 'Non'; the base key frame is left out"),
         "Hop 1, Idle 2, Jump 0.8, Walk 1"},
        // The link left out first: the animation it held is then nowhere.
        {"BLgo", {{"skelBLgoFar.skeleton", skeletonOfBones(demo, 6) + SkeletonRecords().animation("Far", {0, 5}).bytes}},
         demo + baseKeyFrameOf("Hop", "Far", 0) + linkTo("skelBLgoFar.skeleton"),
         said(skeletonOf("BLgo"), "the link to skeleton 'skelBLgoFar.skeleton': the animation 'Far' moves bone 5, "
                                  "but the skeleton '" + skeletonOf("BLgo") + "' has 2 bones" + leftOut) +
             said(skeletonOf("BLgo"), "animation 'Hop' base key frame: neither the skeleton nor the skeletons it links "
                                      "have an animation 'Far'; the base key frame is left out"),
         "Hop 1, Idle 2, Walk 1"},
        // The same of a lending skeleton OGRE's serializer wrote.
        {"LBsz", {{"skelLBszWide.skeleton", serializedWideSkeleton()}}, demo + linkTo("skelLBszWide.skeleton"),
         said(skeletonOf("LBsz"), "the link to skeleton 'skelLBszWide.skeleton': the animation 'Stretch' moves bone 2, "
                                  "but the skeleton '" + skeletonOf("LBsz") + "' has 2 bones" + leftOut),
         "Idle 2, Walk 1"},
        // Honest: a link to a skeleton the game has, one that links on.
        {"Link", {{"skelLinkWave.skeleton", resourceBytes("demoCharacterWave.skeleton") + linkTo("demoCharacterJump.skeleton")}},
         demo + linkTo("skelLinkWave.skeleton"), "", "Idle 2, Jump 0.8, Walk 1, Wave 1.5"},
    };
    return cases;
}

void writeSkeletonFileCase(const SkeletonFileCase& c) {
    for (const auto& [file, bytes] : c.skeletons) skeletonFilesFolder().write(file, bytes);
    if (!c.ownSkeleton.empty()) skeletonFilesFolder().write(skeletonOf(c.name), c.ownSkeleton);
    skeletonFilesFolder().write(meshOf(c), demoMeshNaming(skeletonOf(c.name)));
}

// The animations an entity of the mesh has, with their lengths, each played
// for a few frames: OGRE follows the links between skeletons here.
std::string playedAnimations(const std::string& mesh) {
    Ogre::SceneManager* scene = qvtest::scene();
    Ogre::Entity* entity = scene->createEntity(mesh);
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->attachObject(entity);
    if (!entity->hasSkeleton()) return "no skeleton";
    std::ostringstream played;
    for (const auto& [name, state] : entity->getAllAnimationStates()->getAnimationStates()) {
        played << (played.tellp() > 0 ? ", " : "") << name << " " << state->getLength();
        state->setEnabled(true);
        for (int frame = 0; frame < 3; ++frame) {
            state->addTime(0.3f);
            entity->_updateAnimation();
            qvtest::renderFrame();
        }
        state->setEnabled(false);
    }
    return played.str();
}

// Each case in a process of its own: OGRE's asserts and an endless
// recursion end the process.
TEST(SkeletonFiles, CutAndLinkedSkeletonsEndNothingAndAreSaid) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qvtest::ensureVisualsEnvironment();
    const std::size_t count = skeletonFileCases().size();
    for (std::size_t at = 0; at < count; ++at) {
        const SkeletonFileCase expected = skeletonFileCases()[at];
        EXPECT_EXIT(
            {
                qv::loader::installMediaStreamCheck();
                qv::loader::installMeshMaterialCheck();
                const SkeletonFileCase c = skeletonFileCases()[at];
                writeSkeletonFileCase(c);
                qv::core::forgetReportedLines();
                std::string played;
                try {
                    Ogre::MeshManager::getSingleton().load(meshOf(c), "General");
                    played = playedAnimations(meshOf(c));
                } catch (const Ogre::Exception& e) {
                    played = "refused: " + e.getDescription();
                }
                std::cerr << played << std::endl;
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), ::testing::Eq(expected.reports + expected.animations + "\n"))
            << expected.name;
    }
}

// A bank whose skeleton cannot lend its animations to a visual's: the
// visual's own skeleton set as its bank, one whose links lead back to it (OGRE
// recursed without end: a crash), one whose animation moves a bone the
// visual lacks (OGRE asserted as it played). Each is an error naming the bank
// and both skeletons, and the visual keeps the sources it had and plays on.
// Each case in a process of its own.
TEST(SkeletonFiles, BanksThatCannotLendToAVisualAreErrorsAndChangeNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qvtest::ensureVisualsEnvironment();
    const std::string refused = "the skeleton '%s' of bank '%b' cannot lend its animations to the visual's skeleton "
                                "'demoCharacter.skeleton': ";
    const struct {
        const char* bank;
        const char* skeleton;
        bool set;
        std::string problem;
    } cases[] = {
        {qvtest::kOwnSkeletonBank, "demoCharacter.skeleton", true,
         "it is the skeleton 'demoCharacter.skeleton' itself, a cycle OGRE would follow without end"},
        {"bankBack", "skelBankBack.skeleton", false,
         "its links lead back to the skeleton 'demoCharacter.skeleton', a cycle OGRE would follow without end"},
        {"bankFar", "skelBankFar.skeleton", false,
         "the animation 'Far' moves bone 2, but the skeleton 'demoCharacter.skeleton' has 2 bones"},
        {"bankFar", "skelBankFar.skeleton", true,
         "the animation 'Far' moves bone 2, but the skeleton 'demoCharacter.skeleton' has 2 bones"},
        // Of six bones, moving the first and the sixth.
        {"bankSix", "skelBankSix.skeleton", false,
         "the animation 'Far' moves bone 5, but the skeleton 'demoCharacter.skeleton' has 2 bones"},
        {"bankSix", "skelBankSix.skeleton", true,
         "the animation 'Far' moves bone 5, but the skeleton 'demoCharacter.skeleton' has 2 bones"},
        // Written by OGRE's serializer.
        {"bankWide", "skelBankWide.skeleton", false,
         "the animation 'Stretch' moves bone 2, but the skeleton 'demoCharacter.skeleton' has 2 bones"},
        {"bankWide", "skelBankWide.skeleton", true,
         "the animation 'Stretch' moves bone 2, but the skeleton 'demoCharacter.skeleton' has 2 bones"},
    };
    for (const auto& c : cases) {
        std::string expected = refused;
        expected.replace(expected.find("%s"), 2, c.skeleton);
        expected.replace(expected.find("%b"), 2, c.bank);
        expected = std::string("Visual::") + (c.set ? "setAnimationBank" : "addAnimationBank") + ": " + expected +
                   c.problem + "\nsources 1, banks 1, played\n";
        EXPECT_EXIT(
            {
                qv::loader::installMediaStreamCheck();
                skeletonFilesFolder().write("skelBankFar.skeleton", threeBonesMovingTheThird());
                skeletonFilesFolder().write("skelBankBack.skeleton", resourceBytes("demoCharacterJump.skeleton") +
                                                                         linkTo("demoCharacter.skeleton"));
                skeletonFilesFolder().write("skelBankSix.skeleton", skeletonOfBones(demoSkeleton(), 6) +
                                                                        SkeletonRecords().animation("Far", {0, 5}).bytes);
                skeletonFilesFolder().write("skelBankWide.skeleton", serializedWideSkeleton());
                qvtest::archive().add("bankFar", 17, "<animationBank><skeletonName>skelBankFar.skeleton</skeletonName></animationBank>");
                qvtest::archive().add("bankSix", 17, "<animationBank><skeletonName>skelBankSix.skeleton</skeletonName></animationBank>");
                qvtest::archive().add("bankWide", 17, "<animationBank><skeletonName>skelBankWide.skeleton</skeletonName></animationBank>");
                qvtest::archive().add("bankBack", 17, "<animationBank><skeletonName>skelBankBack.skeleton</skeletonName></animationBank>");
                qv::core::Handle<qv::resource::Visual> visual = qv::resource::VisualManager::getInstance()->createVisual(
                    qvtest::kCharacter, "bankFit", qvtest::scene());
                visual->addAnimationBank(qvtest::kJumpBank);
                try {
                    if (c.set)
                        visual->setAnimationBank(c.bank);
                    else
                        visual->addAnimationBank(c.bank);
                    std::cerr << "accepted\n";
                } catch (const std::exception& e) {
                    std::cerr << e.what() << "\n";
                }
                Ogre::Entity* entity = visual->entity();
                std::cerr << "sources " << entity->getSkeleton()->getLinkedSkeletonAnimationSources().size()
                          << ", banks " << visual->bankSkeletons().size();
                for (const char* refusedState : {"Far", "Stretch"})
                    if (entity->getAllAnimationStates()->hasAnimationState(refusedState)) std::cerr << ", " << refusedState;
                for (const auto& [name, state] : entity->getAllAnimationStates()->getAnimationStates()) {
                    state->setEnabled(true);
                    state->addTime(0.3f);
                }
                entity->_updateAnimation();
                qvtest::renderFrame();
                std::cerr << ", played" << std::endl;
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), ::testing::Eq(expected))
            << c.bank << (c.set ? " set" : " added");
    }
}

// A visual's template loads its mesh with the visual manager as OGRE's
// listener: the missing skeleton is said there too.
TEST(SkeletonFiles, AVisualsMeshWithoutItsSkeletonIsSaid) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();  // as the engine has it
    skeletonFilesFolder().write("skelVisl.mesh", demoMeshNaming(skeletonOf("Visl")));
    qvtest::archive().add("skelVisualOfNoSkeleton", 3, "<visual><meshName>skelVisl.mesh</meshName></visual>");
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    qv::resource::VisualManager::getInstance()->loadTemplate("skelVisualOfNoSkeleton");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in skelVisl.mesh: the mesh names the skeleton '" + skeletonOf("Visl") +
                  "', which is not in the game's data; the mesh is not animated\n");
    EXPECT_FALSE(Ogre::MeshManager::getSingleton().getByName("skelVisl.mesh", "General")->hasSkeleton());
}

// A skeleton file of one bone, its own animations (one key frame on the
// bone each, 1 s long unless `lengths` gives the first ones theirs) and its
// links.
struct LinkingSkeleton {
    std::string file;
    std::vector<std::string> animations;
    std::vector<std::pair<std::string, float>> links;
    std::vector<float> lengths;
};

std::string linkingSkeletonBytes(const LinkingSkeleton& skeleton) {
    SkeletonRecords records;
    records.u16(0x1000).text("[Serializer_v1.80]\n").bone("Root", 0);
    for (std::size_t at = 0; at < skeleton.animations.size(); ++at)
        records.animation(skeleton.animations[at], {0}, at < skeleton.lengths.size() ? skeleton.lengths[at] : 1);
    for (const auto& [file, scale] : skeleton.links) records.link(file, scale);
    return records.bytes;
}

// What an entity of the root skeleton finds, as OGRE has it: each state it
// is given, with its length when not 1 s, the skeleton that holds the
// animation played by that name and the link it is found through ("Jump
// shrC via shrA"), then a name no skeleton holds.
std::string foundThroughLinks(const std::string& root, const std::vector<LinkingSkeleton>& graph) {
    auto& skeletons = Ogre::SkeletonManager::getSingleton();
    skeletons.load(root, "General");
    Ogre::SkeletonPtr skeleton = skeletons.getByName(root, "General");
    std::map<const Ogre::Animation*, std::string> holders;
    for (const LinkingSkeleton& written : graph) {
        Ogre::SkeletonPtr held = skeletons.getByName(written.file, "General");
        if (!held) continue;
        for (unsigned short index = 0; index < held->getNumAnimations(); ++index)
            holders[held->getAnimation(index)] = written.file;
    }
    Ogre::AnimationStateSet states;
    skeleton->_initAnimationState(&states);
    std::ostringstream found;
    for (const auto& entry : states.getAnimationStates()) {
        const Ogre::LinkedSkeletonAnimationSource* linker = nullptr;
        const Ogre::Animation* animation = skeleton->getAnimation(entry.first, &linker);
        found << entry.first;
        if (entry.second->getLength() != 1) found << " (" << entry.second->getLength() << " s)";
        found << " " << holders[animation];
        if (linker) found << " via " << linker->skeletonName << " " << linker->scale;
        found << ", ";
    }
    found << (skeleton->hasAnimation("Nowhere") ? "Nowhere found" : "Nowhere not found");
    return found.str();
}

// Links that share skeletons (a diamond, a chain, a library two skeletons
// link, and levels each sharing the next: 2·30 files, 2^30 paths) give what
// OGRE finds through them, by the order it looks names up in, made at once:
// OGRE followed every path.
TEST(SkeletonFiles, SharedLinksGiveWhatOgreFindsOnceEach) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    std::vector<LinkingSkeleton> levels = {{"shrLevelTop.skeleton", {"Top"}, {{"shrLa1.skeleton", 1}, {"shrLb1.skeleton", 1}}}};
    const int depth = 30;
    for (int level = 1; level <= depth; ++level) {
        const std::string at = std::to_string(level), next = std::to_string(level + 1);
        for (const char* side : {"a", "b"}) {
            LinkingSkeleton skeleton{"shrL" + std::string(side) + at + ".skeleton", {"Walk", side + at}, {}};
            if (level < depth)
                skeleton.links = {{"shrLa" + next + ".skeleton", 1}, {"shrLb" + next + ".skeleton", 1}};
            levels.push_back(skeleton);
        }
    }
    const struct {
        const char* name;
        std::vector<LinkingSkeleton> graph;
        std::vector<std::string> roots;
        std::string found;  // for each root, in turn
    } cases[] = {
        {"diamond",
         {{"shrDiaC.skeleton", {"Jump", "Run"}, {}},
          {"shrDiaA.skeleton", {"Wave", "Run"}, {{"shrDiaC.skeleton", 1}}},
          {"shrDiaB.skeleton", {"Run", "Hop"}, {{"shrDiaC.skeleton", 2}}},
          {"shrDiaR.skeleton", {"Idle"}, {{"shrDiaA.skeleton", 1}, {"shrDiaB.skeleton", 0.5f}}}},
         {"shrDiaR.skeleton", "shrDiaB.skeleton"},
         "Hop shrDiaB.skeleton via shrDiaB.skeleton 0.5, Idle shrDiaR.skeleton, Jump shrDiaC.skeleton via "
         "shrDiaA.skeleton 1, Run shrDiaA.skeleton via shrDiaA.skeleton 1, Wave shrDiaA.skeleton via shrDiaA.skeleton 1, "
         "Nowhere not found\n"
         "Hop shrDiaB.skeleton, Jump shrDiaC.skeleton via shrDiaC.skeleton 2, Run shrDiaB.skeleton, Nowhere not found\n"},
        {"chain",
         {{"shrChC.skeleton", {"Jump", "Idle"}, {}},
          {"shrChB.skeleton", {"Run"}, {{"shrChC.skeleton", 1}}},
          {"shrChA.skeleton", {"Wave", "Run"}, {{"shrChB.skeleton", 1}}},
          {"shrChR.skeleton", {"Idle"}, {{"shrChA.skeleton", 3}}}},
         {"shrChR.skeleton"},
         "Idle shrChR.skeleton, Jump shrChC.skeleton via shrChA.skeleton 3, Run shrChA.skeleton via shrChA.skeleton 3, "
         "Wave shrChA.skeleton via shrChA.skeleton 3, Nowhere not found\n"},
        {"library linked by two",
         {{"shrLibM.skeleton", {"Sit", "Wave"}, {}},
          {"shrLib.skeleton", {"Walk"}, {{"shrLibM.skeleton", 1}}},
          {"shrLibR1.skeleton", {"Wave"}, {{"shrLib.skeleton", 1}}},
          {"shrLibR2.skeleton", {"Run"}, {{"shrLib.skeleton", 1}, {"shrLibM.skeleton", 1}}}},
         {"shrLibR1.skeleton", "shrLibR2.skeleton", "shrLib.skeleton"},
         "Sit shrLibM.skeleton via shrLib.skeleton 1, Walk shrLib.skeleton via shrLib.skeleton 1, Wave "
         "shrLibR1.skeleton, Nowhere not found\n"
         "Run shrLibR2.skeleton, Sit shrLibM.skeleton via shrLib.skeleton 1, Walk shrLib.skeleton via shrLib.skeleton "
         "1, Wave shrLibM.skeleton via shrLib.skeleton 1, Nowhere not found\n"
         "Sit shrLibM.skeleton via shrLibM.skeleton 1, Walk shrLib.skeleton, Wave shrLibM.skeleton via "
         "shrLibM.skeleton 1, Nowhere not found\n"},
        // A name several skeletons hold gives its state the length of the
        // last of them in lookup order (R, A, C, B): B's, though C is
        // reached again through B.
        {"diamond of lengths",
         {{"shrLenC.skeleton", {"Run", "Sit"}, {}, {3, 2}},
          {"shrLenA.skeleton", {"Wave"}, {{"shrLenC.skeleton", 1}}},
          {"shrLenB.skeleton", {"Run"}, {{"shrLenC.skeleton", 1}}, {5}},
          {"shrLenR.skeleton", {"Idle"}, {{"shrLenA.skeleton", 1}, {"shrLenB.skeleton", 1}}}},
         {"shrLenR.skeleton"},
         "Idle shrLenR.skeleton, Run (5 s) shrLenC.skeleton via shrLenA.skeleton 1, Sit (2 s) shrLenC.skeleton via "
         "shrLenA.skeleton 1, Wave shrLenA.skeleton via shrLenA.skeleton 1, Nowhere not found\n"},
        {"levels each sharing the next", levels, {"shrLevelTop.skeleton"}, ""},
    };
    for (const auto& c : cases) {
        for (const LinkingSkeleton& skeleton : c.graph)
            skeletonFilesFolder().write(skeleton.file, linkingSkeletonBytes(skeleton));
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        std::string found;
        for (const std::string& root : c.roots) found += foundThroughLinks(root, c.graph) + "\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        if (!c.found.empty()) {
            EXPECT_EQ(found, c.found) << c.name;
            continue;
        }
        // Each level's own animation, found through the first link, and
        // "Walk" from the first level's first skeleton.
        EXPECT_NE(found.find("Walk shrLa1.skeleton via shrLa1.skeleton 1, "), std::string::npos) << found;
        const std::string last = "b" + std::to_string(depth);
        EXPECT_NE(found.find(last + " shrL" + last + ".skeleton via shrLa1.skeleton 1, "), std::string::npos) << found;
        EXPECT_NE(found.find("Top shrLevelTop.skeleton, "), std::string::npos) << found;
        EXPECT_EQ(std::count(found.begin(), found.end(), ','), 2 * depth + 2) << found;
    }
}

}  // namespace

namespace {

// A row of skeletons each linking the next, longer than OGRE is given to
// read one within the reading of the other (thousands end the process on
// its stack): the link past the bound is left out, said, and the skeletons
// before it give their animations.
TEST(SkeletonFiles, ARowOfLinksLongerThanTheBoundIsCutAtTheBound) {
    qvtest::ensureVisualsEnvironment();
    qv::loader::installMediaStreamCheck();
    const std::size_t count = qv::loader::kMostSkeletonsInARow + 20;
    auto file = [](std::size_t at) { return "rowLink" + std::to_string(at) + ".skeleton"; };
    for (std::size_t at = 1; at <= count; ++at) {
        LinkingSkeleton skeleton{file(at), {"Move" + std::to_string(at)}, {}};
        if (at < count) skeleton.links = {{file(at + 1), 1}};
        skeletonFilesFolder().write(skeleton.file, linkingSkeletonBytes(skeleton));
    }
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    auto& skeletons = Ogre::SkeletonManager::getSingleton();
    skeletons.load(file(1), "General");
    const std::size_t last = qv::loader::kMostSkeletonsInARow;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in " + file(last) + ": the link to skeleton '" + file(last + 1) + "': it would be skeleton " +
                  std::to_string(last + 1) +
                  " in a row of links, each read within the reading of the one before, more than the " +
                  std::to_string(last) + " OGRE is given; the link is left out, the skeleton keeps its own animations\n");
    Ogre::SkeletonPtr first = skeletons.getByName(file(1), "General");
    EXPECT_TRUE(first->hasAnimation("Move" + std::to_string(last)));
    EXPECT_FALSE(first->hasAnimation("Move" + std::to_string(last + 1)));
    // The skeletons past the link left out are not read at all.
    Ogre::SkeletonPtr past = skeletons.getByName(file(last + 1), "General");
    EXPECT_FALSE(past && past->isLoaded());
}

}  // namespace
