#include "Quivrance/Loader/Checks/BinaryChunkReader.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"

#include <OgreSkeleton.h>

#include <map>

namespace qv::loader {

namespace {
// OGRE reads a skeleton by the content of its chunks, not by their
// lengths (its writer gives a bone's length without its name), so the walk
// does the same.
constexpr std::uint16_t kBlendModeChunk = 0x1010;
constexpr std::uint16_t kBoneChunk = 0x2000;
constexpr std::uint16_t kBoneParentChunk = 0x3000;
constexpr std::uint16_t kAnimationChunk = 0x4000;
constexpr std::uint16_t kAnimationBaseInfoChunk = 0x4010;
constexpr std::uint16_t kAnimationTrackChunk = 0x4100;
constexpr std::uint16_t kKeyFrameChunk = 0x4110;
constexpr std::uint16_t kAnimationLinkChunk = 0x5000;
// The lengths past which a bone or a key frame has a scale, as OGRE sees them.
constexpr std::uint32_t kBoneLengthWithoutScale = 6 + 2 + 7 * 4;
constexpr std::uint32_t kKeyFrameLengthWithoutScale = 6 + 4 + 7 * 4;
constexpr std::uint64_t kScaleBytes = 3 * 4;
constexpr int kNoParent = -1;

// Whether `bone` is `start` or an ancestor of it. Each bone has one parent
// and the tree so far has no cycle, so the walk ends within the bone count.
bool isSelfOrAncestor(const std::map<std::uint16_t, int>& parentOf, int start, int bone) {
    for (int current = start; current != kNoParent; current = parentOf.at(std::uint16_t(current)))
        if (current == bone) return true;
    return false;
}
}  // namespace

std::string skeletonTreeProblem(const std::string& bytes) {
    BinaryChunkReader reader(bytes);
    if (!reader.readHeader()) return "";
    // OGRE builds the tree in file order: a record may name only bones made before it.
    std::map<std::uint16_t, int> parentOf;
    std::uint16_t id = 0;
    std::uint32_t length = 0;
    std::string text;
    while (reader.readChunk(id, length)) {
        switch (id) {
        case kBlendModeChunk:
            if (!reader.skip(2)) return "";
            break;
        case kBoneChunk: {
            std::uint16_t handle = 0;
            if (!reader.readLine(text) || !reader.readU16(handle) ||
                !reader.skip(7 * 4 + (length > kBoneLengthWithoutScale ? kScaleBytes : 0)))
                return "";
            // OGRE refuses the file itself at such a bone; it also keeps the
            // walks below short.
            if (handle >= OGRE_MAX_NUM_BONES) return "";
            parentOf.emplace(handle, kNoParent);
            break;
        }
        case kBoneParentChunk: {
            std::uint16_t child = 0, parent = 0;
            if (!reader.readU16(child) || !reader.readU16(parent)) return "";
            const std::string childText = "bone " + std::to_string(child);
            if (!parentOf.count(child))
                return "a parent record's child " + std::to_string(child) + " names no bone made before it";
            if (!parentOf.count(parent))
                return childText + " has the parent " + std::to_string(parent) +
                       ", which names no bone made before it";
            if (child == parent) return childText + " is its own parent";
            if (parentOf[child] != kNoParent)
                return childText + " has two parents, " + std::to_string(parentOf[child]) + " and " +
                       std::to_string(parent);
            if (isSelfOrAncestor(parentOf, parent, child))
                return childText + " has the parent " + std::to_string(parent) +
                       ", which descends from it: the parents form a cycle";
            parentOf[child] = parent;
            break;
        }
        case kAnimationChunk:
        case kAnimationBaseInfoChunk:
        case kAnimationLinkChunk:
            // A name and a number (length, key time or scale).
            if (!reader.readLine(text) || !reader.skip(4)) return "";
            break;
        case kAnimationTrackChunk: {
            std::uint16_t bone = 0;
            if (!reader.readU16(bone)) return "";
            if (!parentOf.count(bone))
                return "an animation track names bone " + std::to_string(bone) + ", which is no bone made before it";
            break;
        }
        case kKeyFrameChunk:
            if (!reader.skip(8 * 4 + (length > kKeyFrameLengthWithoutScale ? kScaleBytes : 0))) return "";
            break;
        default:
            // OGRE would not read on as this walk does: nothing more is judged.
            return "";
        }
    }
    return "";
}

}  // namespace qv::loader
