#include "Quivrance/Loader/Checks/BinaryChunkReader.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/SceneValues.h"

#include <OgreSkeleton.h>

#include <array>
#include <map>
#include <utility>
#include <vector>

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
constexpr int kNoParent = -1;
constexpr std::size_t kNowhere = std::string::npos;

// Whether `bone` is `start` or an ancestor of it. Each bone has one parent
// and the tree so far has no cycle, so the walk ends within the bone count.
bool isSelfOrAncestor(const std::map<std::uint16_t, int>& parentOf, int start, int bone) {
    for (int current = start; current != kNoParent; current = parentOf.at(std::uint16_t(current)))
        if (current == bone) return true;
    return false;
}

// A bone or a key frame as OGRE writes it: a position (or translation) and
// a rotation (x, y, z, w), in either order, and a scale when there is one.
struct Transform {
    float position[3];
    float rotation[4];
    float scale[3] = {1, 1, 1};
};

std::string positionProblem(const Transform& value) {
    return componentsProblem({value.position[0], value.position[1], value.position[2]});
}
std::string orientationProblem(const Transform& value) {
    const float* r = value.rotation;
    return rotationProblem(Ogre::Quaternion(r[3], r[0], r[1], r[2]));
}
std::string scaleProblem(const Transform& value) {
    return componentsProblem({value.scale[0], value.scale[1], value.scale[2]});
}

// A bone's own scale and where it stands in the file (nowhere for a bone
// written without one).
struct BoneScale {
    std::size_t at = kNowhere;
    double scale[3] = {1, 1, 1};
};

bool readFloats(BinaryChunkReader& reader, float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!reader.readFloat(values[i])) return false;
    return true;
}

// The copy OGRE is given: values written over and chunks cut out, each
// counted once, the first said.
class SkeletonMending {
public:
    SkeletonMending(const std::string& bytes, const BinaryChunkReader& reader) : mBytes(bytes), mReader(reader) {}

    void overwrite(std::size_t at, std::initializer_list<float> values, const std::string& what) {
        for (float value : values) {
            std::string encoded = mReader.encoded(&value, sizeof value);
            mBytes.replace(at, encoded.size(), encoded);
            at += encoded.size();
        }
        note(what);
    }
    void cut(std::size_t from, std::size_t to, const std::string& what) {
        mCuts.emplace_back(from, to);
        note(what);
    }
    SkeletonCheck result() && {
        SkeletonCheck check;
        check.leftOutCount = mCount;
        check.firstLeftOut = std::move(mFirst);
        // The cuts come in file order and do not overlap.
        std::size_t kept = 0;
        for (const auto& [from, to] : mCuts) {
            check.bytes.append(mBytes, kept, from - kept);
            kept = to;
        }
        check.bytes.append(mBytes, kept, std::string::npos);
        return check;
    }

private:
    void note(const std::string& what) {
        if (mCount++ == 0) mFirst = what;
    }

    std::string mBytes;
    const BinaryChunkReader& mReader;
    std::vector<std::pair<std::size_t, std::size_t>> mCuts;
    std::size_t mCount = 0;
    std::string mFirst;
};

// A bone's scale multiplies its parents': each within reach, several
// together can overflow, and OGRE asserts on the box of what is tied to a
// bone scaled to infinity. A bone's scale that does is taken as (1, 1, 1);
// each bone is judged once, its parents first.
class DerivedScales {
public:
    DerivedScales(const std::map<std::uint16_t, int>& parentOf, const std::map<std::uint16_t, BoneScale>& scales,
                  SkeletonMending& mending)
        : mParentOf(parentOf), mScales(scales), mMending(mending) {}

    void judgeAll() {
        for (const auto& entry : mScales) derived(entry.first);
    }

private:
    using Scale = std::array<double, 3>;

    Scale derived(std::uint16_t handle) {
        if (auto known = mDerived.find(handle); known != mDerived.end()) return known->second;
        Scale above = {1, 1, 1};
        // The parents form a tree no deeper than OGRE's bone count.
        if (auto parent = mParentOf.find(handle); parent != mParentOf.end() && parent->second != kNoParent)
            above = derived(std::uint16_t(parent->second));
        const auto own = mScales.find(handle);
        if (own == mScales.end()) return mDerived[handle] = above;
        const BoneScale& bone = own->second;
        Scale result = {above[0] * bone.scale[0], above[1] * bone.scale[1], above[2] * bone.scale[2]};
        if (std::string problem = componentsProblem({result[0], result[1], result[2]}); !problem.empty()) {
            mMending.overwrite(bone.at, {1, 1, 1},
                               "bone " + std::to_string(handle) + " scale: " +
                                   componentsText({bone.scale[0], bone.scale[1], bone.scale[2]}) +
                                   " with its parents' scales: " + problem + "; taken as (1, 1, 1)");
            result = above;
        }
        return mDerived[handle] = result;
    }

    const std::map<std::uint16_t, int>& mParentOf;
    const std::map<std::uint16_t, BoneScale>& mScales;
    SkeletonMending& mMending;
    std::map<std::uint16_t, Scale> mDerived;
};
}  // namespace

SkeletonCheck checkSkeleton(const std::string& bytes) {
    BinaryChunkReader reader(bytes);
    SkeletonMending mending(bytes, reader);
    auto refused = [](std::string problem) {
        SkeletonCheck check;
        check.refusal = std::move(problem);
        return check;
    };
    if (!reader.readHeader()) return std::move(mending).result();
    // OGRE builds the tree in file order: a record may name only bones made before it.
    std::map<std::uint16_t, int> parentOf;
    std::map<std::uint16_t, BoneScale> scales;
    // The animation being read: where its chunk starts, whether it is left
    // out; the track's bone and the key frame's index in it.
    std::string animation;
    std::size_t animationStart = kNowhere;
    bool animationLeftOut = false;
    std::uint16_t trackBone = 0;
    unsigned keyFrame = 0;
    auto endAnimation = [&](std::size_t at) {
        if (animationLeftOut) mending.cut(animationStart, at, animation);
        animationStart = kNowhere;
        animationLeftOut = false;
    };
    std::uint16_t id = 0;
    std::uint32_t length = 0;
    std::string text;
    std::size_t chunkStart = 0;
    for (bool reading = true; reading;) {
        chunkStart = reader.position();
        if (!reader.readChunk(id, length)) break;
        const bool ofAnimation = id == kAnimationBaseInfoChunk || id == kAnimationTrackChunk || id == kKeyFrameChunk;
        if (!ofAnimation) endAnimation(chunkStart);
        switch (id) {
        case kBlendModeChunk: reading = reader.skip(2); break;
        case kBoneChunk: {
            std::uint16_t handle = 0;
            Transform bone;
            if (!reader.readLine(text) || !reader.readU16(handle)) {
                reading = false;
                break;
            }
            const std::size_t positionAt = reader.position();
            const bool scaled = length > kBoneLengthWithoutScale;
            if (!readFloats(reader, bone.position, 3) || !readFloats(reader, bone.rotation, 4) ||
                (scaled && !readFloats(reader, bone.scale, 3)))
                {
                reading = false;
                break;
            }
            // OGRE refuses the file itself at such a bone; it also keeps the
            // walks below short.
            if (handle >= OGRE_MAX_NUM_BONES) {
                reading = false;
                break;
            }
            parentOf.emplace(handle, kNoParent);
            // OGRE sets a bone's values on its node, which asserts on NaN,
            // and derives every frame from them: a value it cannot take is
            // taken as the neutral one.
            const std::string what = "bone " + std::to_string(handle) + " ";
            if (std::string problem = positionProblem(bone); !problem.empty())
                mending.overwrite(positionAt, {0, 0, 0}, what + "position: " + problem + "; taken as (0, 0, 0)");
            if (std::string problem = orientationProblem(bone); !problem.empty())
                mending.overwrite(positionAt + 3 * 4, {0, 0, 0, 1},
                                  what + "orientation: " + problem + "; taken as no rotation");
            if (std::string problem = scaleProblem(bone); scaled && !problem.empty())
                mending.overwrite(positionAt + 7 * 4, {1, 1, 1}, what + "scale: " + problem + "; taken as (1, 1, 1)");
            else if (scaled)
                scales[handle] = {positionAt + 7 * 4, {bone.scale[0], bone.scale[1], bone.scale[2]}};
            break;
        }
        case kBoneParentChunk: {
            std::uint16_t child = 0, parent = 0;
            if (!reader.readU16(child) || !reader.readU16(parent)) {
                reading = false;
                break;
            }
            const std::string childText = "bone " + std::to_string(child);
            if (!parentOf.count(child))
                return refused("a parent record's child " + std::to_string(child) + " names no bone made before it");
            if (!parentOf.count(parent))
                return refused(childText + " has the parent " + std::to_string(parent) +
                               ", which names no bone made before it");
            if (child == parent) return refused(childText + " is its own parent");
            if (parentOf[child] != kNoParent)
                return refused(childText + " has two parents, " + std::to_string(parentOf[child]) + " and " +
                               std::to_string(parent));
            if (isSelfOrAncestor(parentOf, parent, child))
                return refused(childText + " has the parent " + std::to_string(parent) +
                               ", which descends from it: the parents form a cycle");
            parentOf[child] = parent;
            break;
        }
        case kAnimationChunk: {
            // An animation's length bounds the time OGRE clamps its states
            // to, and a clamp to a range below 0 (or NaN) asserts.
            float seconds = 0;
            if (!reader.readLine(text) || !reader.readFloat(seconds)) {
                reading = false;
                break;
            }
            animationStart = chunkStart;
            animation = "animation '" + text + "' ";
            if (std::string problem = realProblem(seconds, 0, kMaxSceneMagnitude); !problem.empty()) {
                animationLeftOut = true;
                animation += "length: " + problem + "; the animation is left out";
            }
            break;
        }
        case kAnimationBaseInfoChunk:
        case kAnimationLinkChunk: {
            // A name and a number: the base key frame's time, the linked skeleton's scale.
            float number = 0;
            if (!reader.readLine(text) || !reader.readFloat(number)) {
                reading = false;
                break;
            }
            const std::string problem = realProblem(number, -kMaxSceneMagnitude, kMaxSceneMagnitude);
            if (problem.empty() || animationLeftOut) break;
            if (id == kAnimationLinkChunk)
                mending.cut(chunkStart, reader.position(),
                            "the link to skeleton '" + text + "' scale: " + problem + "; the link is left out");
            else
                mending.cut(chunkStart, reader.position(),
                            animation + "base key frame time: " + problem + "; the base key frame is left out");
            break;
        }
        case kAnimationTrackChunk: {
            if (!reader.readU16(trackBone)) {
                reading = false;
                break;
            }
            if (!parentOf.count(trackBone))
                return refused("an animation track names bone " + std::to_string(trackBone) +
                               ", which is no bone made before it");
            keyFrame = 0;
            break;
        }
        case kKeyFrameChunk: {
            // The time, then the rotation before the translation.
            float time = 0;
            Transform key;
            const bool scaled = length > kKeyFrameLengthWithoutScale;
            if (!reader.readFloat(time) || !readFloats(reader, key.rotation, 4) ||
                !readFloats(reader, key.position, 3) || (scaled && !readFloats(reader, key.scale, 3)))
                {
                reading = false;
                break;
            }
            // The first value OGRE cannot take is said.
            const std::pair<const char*, std::string> problems[] = {
                {"time", realProblem(time, -kMaxSceneMagnitude, kMaxSceneMagnitude)},
                {"rotation", orientationProblem(key)},
                {"translation", positionProblem(key)},
                {"scale", scaled ? scaleProblem(key) : std::string()},
            };
            std::string problem;
            const char* value = "";
            for (const auto& [name, valueProblem] : problems) {
                if (!problem.empty() || valueProblem.empty()) continue;
                problem = valueProblem;
                value = name;
            }
            if (!problem.empty() && !animationLeftOut)
                mending.cut(chunkStart, reader.position(),
                            animation + "bone " + std::to_string(trackBone) + " key frame " +
                                std::to_string(keyFrame) + " " + value + ": " + problem +
                                "; the key frame is left out");
            ++keyFrame;
            break;
        }
        default:
            // OGRE would not read on as this walk does: nothing more is judged.
            reading = false;
        }
    }
    // A walk cut short by the file's end keeps an animation being left out whole.
    endAnimation(bytes.size());
    DerivedScales(parentOf, scales, mending).judgeAll();
    return std::move(mending).result();
}

}  // namespace qv::loader
