#include "Quivrance/Loader/Checks/BinaryChunkReader.h"
#include "Quivrance/Loader/Checks/MediaStreamCheck.h"
#include "Quivrance/Loader/SceneValues.h"

#include <OgreSkeleton.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace qv::loader {

namespace {
// OGRE reads a skeleton by the content of its chunks, not by their
// lengths (its writer gives a bone's length without its name, an animation's
// with ten bytes too many when it has a base key frame), so the walk does the
// same, in OGRE's order: SkeletonSerializer::importSkeleton and the reads it
// calls, each checking for the file's end where OGRE does.
constexpr std::uint16_t kBlendModeChunk = 0x1010;
// The last of OGRE's blend modes of skeletal animations.
constexpr std::uint16_t kCumulativeBlend = 1;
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
constexpr std::size_t kChunkHeaderSize = 6;
// An id OGRE's skeleton serializer reads no record for.
constexpr std::uint16_t kUnreadChunk = 0;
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
    // A record left out of the chunks OGRE reads in a row (a key frame, a
    // base key frame) goes without a trace.
    void cut(std::size_t from, std::size_t to, const std::string& what) {
        mCuts.push_back({from, to, false});
        note(what);
    }
    // The same for a record before others already cut (the base key frame
    // judged once its tracks are read).
    void cutBefore(std::size_t from, std::size_t to, const std::string& what) {
        auto at = std::find_if(mCuts.begin(), mCuts.end(), [from](const Cut& cut) { return cut.from >= from; });
        mCuts.insert(at, {from, to, false});
        note(what);
    }
    // A record left out at the top (an animation, a link) keeps its place as
    // the header of a chunk OGRE does not read: OGRE ends an animation at the
    // first chunk after it that is not a track, and without a chunk in
    // between, a track chunk that follows the record would join the
    // animation before it.
    void cutInPlace(std::size_t from, std::size_t to, const std::string& what) {
        cutInPlaceQuietly(from, to);
        note(what);
    }
    // The same, said apart (a link left out for what it names), not counted.
    void cutInPlaceQuietly(std::size_t from, std::size_t to) { mCuts.push_back({from, to, true}); }
    // Everything from `from` on is left out (the file's end cut it short),
    // the cuts already made there with it; said apart, not counted.
    void cutToEnd(std::size_t from) {
        while (!mCuts.empty() && mCuts.back().from >= from) mCuts.pop_back();
        if (!mCuts.empty() && mCuts.back().to > from) mCuts.back().to = from;
        mCuts.push_back({from, mBytes.size(), false});
    }
    SkeletonCheck result() && {
        SkeletonCheck check;
        check.leftOutCount = mCount;
        check.firstLeftOut = std::move(mFirst);
        const std::uint16_t unread = kUnreadChunk;
        const std::uint32_t headerOnly = kChunkHeaderSize;
        const std::string placeHolder = mReader.encoded(&unread, sizeof unread) +
                                        mReader.encoded(&headerOnly, sizeof headerOnly);
        // The cuts come in file order and do not overlap.
        std::size_t kept = 0;
        for (const Cut& cut : mCuts) {
            check.bytes.append(mBytes, kept, cut.from - kept);
            if (cut.inPlace) check.bytes += placeHolder;
            kept = cut.to;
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
    struct Cut {
        std::size_t from, to;
        bool inPlace;
    };
    std::vector<Cut> mCuts;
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

// Where the walk is, for a file that ends there: what is being read, and
// what is left out when the file's end cuts it short (kNowhere: the whole
// skeleton is refused).
struct SkeletonPlace {
    std::string what;
    std::size_t keepUpTo = kNowhere;
    std::string leftOut;
};

// The file's end cut the record being read short.
struct SkeletonFileCut {};
// The skeleton is refused for this.
struct SkeletonRefusal {
    std::string problem;
};

class SkeletonWalk {
public:
    SkeletonWalk(const std::string& bytes, const SkeletonLinkJudge& judgeLink)
        : mBytes(bytes), mReader(bytes), mMending(bytes, mReader), mJudgeLink(judgeLink) {}

    SkeletonCheck run() && {
        std::string cut;
        try {
            readFile();
        } catch (const SkeletonRefusal& refusal) {
            return refused(refusal.problem);
        } catch (const SkeletonFileCut&) {
            const std::string where =
                "the file is cut: its " + std::to_string(mBytes.size()) + " bytes end inside " + mPlace.what;
            if (mPlace.keepUpTo == kNowhere) return refused(where);
            mMending.cutToEnd(mPlace.keepUpTo);
            cut = where + "; " + mPlace.leftOut + "what comes before it is kept";
        }
        if (std::string gap = handleGap(); !gap.empty()) return refused(gap);
        // OGRE finds an entity's root bones when it makes the entity and
        // throws for a skeleton without bones, leaving what it made for the
        // entity behind: such a skeleton animates nothing.
        if (mParentOf.empty()) return refused(cut.empty() && mUnreadChunk.empty()
                                                  ? "the skeleton has no bones"
                                                  : (cut.empty() ? mUnreadChunk : cut) + ": no bone stands before it");
        judgeBaseKeyFrames();
        DerivedScales(mParentOf, mScales, mMending).judgeAll();
        SkeletonCheck check = std::move(mMending).result();
        check.cut = cut.empty() ? std::move(mUnreadChunk) : std::move(cut);
        check.linkProblems = std::move(mLinkProblems);
        check.linked = std::move(mLinked);
        return check;
    }

private:
    static SkeletonCheck refused(std::string problem) {
        SkeletonCheck check;
        check.refusal = std::move(problem);
        return check;
    }
    // OGRE keeps the bones in a list by handle and sets every one of them in
    // its bind pose once the file is read: a handle below the highest that
    // no bone has is a null there.
    std::string handleGap() const {
        std::size_t expected = 0;
        for (const auto& entry : mParentOf) {
            if (entry.first != expected)
                return "no bone has the handle " + std::to_string(expected) + ", below the highest handle " +
                       std::to_string(mParentOf.rbegin()->first);
            ++expected;
        }
        return "";
    }
    // OGRE takes an animation's base key frame from each track of the
    // animation it names (the animation itself when none) on the first
    // frame it plays: a track missing there throws out of the frame, one
    // without key frames asserts, an animation it cannot find throws. Such a
    // base key frame is left out. One naming an animation this skeleton
    // lacks is OGRE's to look up in the skeletons linked, when there are:
    // judged once they are loaded (SkeletonLinksCheck.h).
    void judgeBaseKeyFrames() {
        for (const auto& [name, animation] : mAnimationsRead) {
            const BaseKeyFrame& base = animation.base;
            if (!base.kept) continue;
            const std::string& baseName = base.animation.empty() ? name : base.animation;
            auto found = mAnimationsRead.find(baseName);
            std::string problem;
            if (found == mAnimationsRead.end() && !mLinked.empty()) continue;
            if (found == mAnimationsRead.end()) problem = "the skeleton has no animation '" + baseName + "'";
            for (const auto& entry : animation.keyFrames) {
                if (found == mAnimationsRead.end()) break;
                const std::uint16_t bone = entry.first;
                auto track = found->second.keyFrames.find(bone);
                if (track == found->second.keyFrames.end())
                    problem = "animation '" + baseName + "' has no track of bone " + std::to_string(bone);
                else if (track->second == 0)
                    problem = "animation '" + baseName + "' has no key frame of bone " + std::to_string(bone);
                if (!problem.empty()) break;
            }
            if (problem.empty()) continue;
            mMending.cutBefore(base.from, base.to,
                               "animation '" + name + "' base key frame: " + problem + "; the base key frame is left out");
        }
    }
    [[noreturn]] static void refuse(std::string problem) { throw SkeletonRefusal{std::move(problem)}; }
    static void need(bool read) {
        if (!read) throw SkeletonFileCut{};
    }
    bool atEnd() const { return mReader.left() == 0; }
    void readFloats(float* values, int count) {
        for (int i = 0; i < count; ++i) need(mReader.readFloat(values[i]));
    }
    // OGRE reads the next chunk's id and length; a header the file's end
    // cuts leaves the part being read cut.
    std::uint16_t readChunk() {
        std::uint16_t id = 0;
        need(mReader.readChunk(id, mLength));
        return id;
    }
    void stepBackOverChunkHeader() { mReader.seek(mReader.position() - kChunkHeaderSize); }

    // The header OGRE checks (its id in either byte order and a version it
    // reads), then the chunks until the file ends.
    void readFile() {
        mPlace = {"its header"};
        const bool ogreFile = mBytes.size() >= 2 && (mBytes.compare(0, 2, "\x00\x10", 2) == 0 ||
                                                     mBytes.compare(0, 2, "\x10\x00", 2) == 0);
        if (mBytes.size() >= 2 && !ogreFile) refuse("the file does not start as OGRE's skeletons do");
        need(mReader.readHeader());
        if (mReader.version() != "[Serializer_v1.10]" && mReader.version() != "[Serializer_v1.80]")
            refuse("its version '" + mReader.version() + "' is none OGRE reads");
        while (!atEnd()) {
            const std::size_t chunkStart = mReader.position();
            mPlace = {"a chunk's header", chunkStart, ""};
            const std::uint16_t id = readChunk();
            // OGRE reads no chunk whose header ends the file: a record cut
            // off there, or nothing at all for an id it does not read.
            mPlace = placeOfChunk(id, chunkStart);
            if (atEnd() && readsRecord(id)) throw SkeletonFileCut{};
            switch (id) {
            case kBlendModeChunk: readBlendMode(chunkStart); break;
            case kBoneChunk: readBone(); break;
            case kBoneParentChunk: readBoneParent(); break;
            case kAnimationChunk: readAnimation(chunkStart); break;
            case kAnimationLinkChunk: readLink(chunkStart); break;
            default:
                // OGRE reads on after the header: what such a chunk holds,
                // it reads as chunks of its own.
                if (mLength > kChunkHeaderSize) return leaveOutFrom(chunkStart, id);
                break;
            }
        }
    }

    // A chunk OGRE reads no record for, holding bytes (a damaged id): what
    // it reads from there on is no record the file meant.
    void leaveOutFrom(std::size_t chunkStart, std::uint16_t id) {
        char idText[8];
        std::snprintf(idText, sizeof idText, "0x%04X", unsigned(id));
        mUnreadChunk = "the skeleton is read up to byte " + std::to_string(chunkStart) + ", where a chunk " + idText +
                       " stands that has no place there; the " + std::to_string(mBytes.size() - chunkStart) +
                       " bytes from there on are left out, what comes before them is kept";
        mMending.cutToEnd(chunkStart);
    }

    static bool readsRecord(std::uint16_t id) {
        return id == kBlendModeChunk || id == kBoneChunk || id == kBoneParentChunk || id == kAnimationChunk ||
               id == kAnimationLinkChunk;
    }

    // What a chunk's record is and what is left out when it is cut.
    static SkeletonPlace placeOfChunk(std::uint16_t id, std::size_t chunkStart) {
        switch (id) {
        case kBlendModeChunk: return {"the blend mode's record"};
        case kBoneChunk: return {"a bone's record"};
        case kBoneParentChunk: return {"a bone-parent record"};
        case kAnimationChunk: return {"an animation's record", chunkStart, "the animation is left out, "};
        case kAnimationLinkChunk: return {"a link to another skeleton", chunkStart, "the link is left out, "};
        default: return {"a chunk's header", chunkStart, ""};
        }
    }

    // OGRE takes the number into its type of two blend modes unchecked: one
    // it has not is left out, OGRE keeping its own (average).
    void readBlendMode(std::size_t chunkStart) {
        std::uint16_t mode = 0;
        need(mReader.readU16(mode));
        if (mode > kCumulativeBlend)
            mMending.cutInPlace(chunkStart, mReader.position(),
                                "the blend mode: " + std::to_string(mode) +
                                    " is neither 0 (average) nor 1 (cumulative); the blend mode is left out");
    }

    void readBone() {
        std::string name;
        need(mReader.readLine(name));
        mPlace.what = "the record of bone '" + name + "'";
        std::uint16_t handle = 0;
        need(mReader.readU16(handle));
        const std::string what = "bone '" + name + "' ";
        // OGRE throws at each of these and drops the skeleton.
        if (handle >= OGRE_MAX_NUM_BONES)
            refuse(what + "has the handle " + std::to_string(handle) + ", beyond the " +
                   std::to_string(OGRE_MAX_NUM_BONES) + " bones OGRE holds");
        if (mParentOf.count(handle))
            refuse(what + "has the handle " + std::to_string(handle) + " of bone '" + mBoneNames[handle] + "'");
        if (!mNamedBones.insert(name).second) refuse("two bones are named '" + name + "'");
        mBoneNames[handle] = name;
        const std::size_t positionAt = mReader.position();
        const bool scaled = mLength > kBoneLengthWithoutScale;
        Transform bone;
        readFloats(bone.position, 3);
        readFloats(bone.rotation, 4);
        if (scaled) readFloats(bone.scale, 3);
        mParentOf.emplace(handle, kNoParent);
        // OGRE sets a bone's values on its node, which asserts on NaN, and
        // derives every frame from them: a value it cannot take is taken as
        // the neutral one.
        const std::string valueOf = "bone " + std::to_string(handle) + " ";
        if (std::string problem = positionProblem(bone); !problem.empty())
            mMending.overwrite(positionAt, {0, 0, 0}, valueOf + "position: " + problem + "; taken as (0, 0, 0)");
        if (std::string problem = orientationProblem(bone); !problem.empty())
            mMending.overwrite(positionAt + 3 * 4, {0, 0, 0, 1},
                               valueOf + "orientation: " + problem + "; taken as no rotation");
        if (std::string problem = scaleProblem(bone); scaled && !problem.empty())
            mMending.overwrite(positionAt + 7 * 4, {1, 1, 1}, valueOf + "scale: " + problem + "; taken as (1, 1, 1)");
        else if (scaled)
            mScales[handle] = {positionAt + 7 * 4, {bone.scale[0], bone.scale[1], bone.scale[2]}};
    }

    // OGRE looks both bones up by handle (an assert past its list, a null
    // bone in a gap) and adds the child to the parent (a throw for a second
    // parent); a cycle would loop in every derivation.
    void readBoneParent() {
        std::uint16_t child = 0, parent = 0;
        need(mReader.readU16(child));
        need(mReader.readU16(parent));
        const std::string childText = "bone " + std::to_string(child);
        if (!mParentOf.count(child))
            refuse("a parent record's child " + std::to_string(child) + " names no bone made before it");
        if (!mParentOf.count(parent))
            refuse(childText + " has the parent " + std::to_string(parent) + ", which names no bone made before it");
        if (child == parent) refuse(childText + " is its own parent");
        if (mParentOf[child] != kNoParent)
            refuse(childText + " has two parents, " + std::to_string(mParentOf[child]) + " and " +
                   std::to_string(parent));
        if (isSelfOrAncestor(mParentOf, parent, child))
            refuse(childText + " has the parent " + std::to_string(parent) +
                   ", which descends from it: the parents form a cycle");
        mParentOf[child] = parent;
    }

    // A name and a number (an animation's length, a base key frame's time,
    // a link's scale), the place then named after the name.
    std::string readNamedNumber(const char* named, float& number) {
        std::string name;
        need(mReader.readLine(name));
        if (named) mPlace.what = named + ("'" + name + "'");
        need(mReader.readFloat(number));
        return name;
    }

    void readAnimation(std::size_t chunkStart) {
        float seconds = 0;
        const std::string name = readNamedNumber("animation ", seconds);
        if (!mAnimationNames.insert(name).second) refuse("two animations are named '" + name + "'");
        mAnimationName = name;
        mAnimation = "animation '" + name + "' ";
        mAnimationLeftOut = false;
        // An animation's length bounds the time OGRE clamps its states to,
        // and a clamp to a range below 0 (or NaN) asserts.
        if (std::string problem = realProblem(seconds, 0, kMaxSceneMagnitude); !problem.empty()) {
            mAnimationLeftOut = true;
            mAnimation += "length: " + problem + "; the animation is left out";
        }
        readAnimationBody();
        if (mAnimationLeftOut)
            mMending.cutInPlace(chunkStart, mReader.position(), mAnimation);
        else
            mAnimationsRead[name] = std::move(mRead);
    }

    // An optional base key frame, then tracks while the chunks are tracks.
    void readAnimationBody() {
        if (atEnd()) return;
        const std::size_t baseStart = mReader.position();
        mRead = {};
        std::uint16_t id = readChunk();
        if (id == kAnimationBaseInfoChunk) {
            float time = 0;
            const std::string base = readNamedNumber(nullptr, time);
            const std::size_t end = mReader.position();
            const std::string problem = realProblem(time, -kMaxSceneMagnitude, kMaxSceneMagnitude);
            const bool leftOut = !problem.empty() && !mAnimationLeftOut;
            if (problem.empty()) mRead.base = {true, base, baseStart, end};
            const std::size_t baseEnd = end;
            const std::string what = mAnimation + "base key frame time: " + problem + "; the ";
            if (atEnd()) {
                if (leftOut) mMending.cut(baseStart, baseEnd, what + "base key frame is left out");
                return;
            }
            id = readChunk();
            // Without it, a second base key frame after it would become the
            // animation's own: the animation goes then.
            if (leftOut && id == kAnimationBaseInfoChunk) {
                mAnimationLeftOut = true;
                mAnimation = what + "animation is left out";
            } else if (leftOut) {
                mMending.cut(baseStart, baseEnd, what + "base key frame is left out");
            }
        }
        std::set<std::uint16_t> tracks;
        while (id == kAnimationTrackChunk && !atEnd()) {
            const unsigned kept = readTrack(tracks);
            mRead.keyFrames[mTrackBone] = kept;
            if (atEnd()) break;
            id = readChunk();
        }
        if (!atEnd()) stepBackOverChunkHeader();
    }

    // The key frames kept.
    unsigned readTrack(std::set<std::uint16_t>& tracks) {
        const std::string what = mPlace.what;
        need(mReader.readU16(mTrackBone));
        if (!mParentOf.count(mTrackBone))
            refuse("an animation track names bone " + std::to_string(mTrackBone) +
                   ", which is no bone made before it");
        if (!tracks.insert(mTrackBone).second)
            refuse("animation '" + mAnimationName + "' has two tracks of bone " + std::to_string(mTrackBone));
        // A chunk's header is of the track; a key frame's record, of the key frame.
        const std::string track = what + ", bone " + std::to_string(mTrackBone) + "'s track";
        mPlace.what = track;
        unsigned keyFrame = 0, kept = 0;
        if (!atEnd()) {
            std::size_t chunkStart = mReader.position();
            std::uint16_t id = readChunk();
            while (id == kKeyFrameChunk && !atEnd()) {
                mPlace.what = track + ", key frame " + std::to_string(keyFrame);
                kept += readKeyFrame(chunkStart, keyFrame++);
                mPlace.what = track;
                if (atEnd()) break;
                chunkStart = mReader.position();
                id = readChunk();
            }
            if (!atEnd()) stepBackOverChunkHeader();
        }
        mPlace.what = what;
        return kept;
    }

    // The time, then the rotation before the translation.
    // Whether it is kept.
    bool readKeyFrame(std::size_t chunkStart, unsigned keyFrame) {
        const bool scaled = mLength > kKeyFrameLengthWithoutScale;
        float time = 0;
        Transform key;
        need(mReader.readFloat(time));
        readFloats(key.rotation, 4);
        readFloats(key.position, 3);
        if (scaled) readFloats(key.scale, 3);
        // The first value OGRE cannot take is said.
        const std::pair<const char*, std::string> problems[] = {
            {"time", realProblem(time, -kMaxSceneMagnitude, kMaxSceneMagnitude)},
            {"rotation", orientationProblem(key)},
            {"translation", positionProblem(key)},
            {"scale", scaled ? scaleProblem(key) : std::string()},
        };
        for (const auto& [value, problem] : problems) {
            if (problem.empty()) continue;
            if (!mAnimationLeftOut)
                mMending.cut(chunkStart, mReader.position(),
                             mAnimation + "bone " + std::to_string(mTrackBone) + " key frame " +
                                 std::to_string(keyFrame) + " " + value + ": " + problem +
                                 "; the key frame is left out");
            return false;
        }
        return true;
    }

    // A name and a scale; OGRE loads the skeleton named once this one is read.
    void readLink(std::size_t chunkStart) {
        float scale = 0;
        const std::string name = readNamedNumber("the link to skeleton ", scale);
        const std::string link = "the link to skeleton '" + name + "' ";
        if (std::string problem = realProblem(scale, -kMaxSceneMagnitude, kMaxSceneMagnitude); !problem.empty()) {
            mMending.cutInPlace(chunkStart, mReader.position(), link + "scale: " + problem + "; the link is left out");
            return;
        }
        if (std::string problem = mJudgeLink ? mJudgeLink(name) : std::string(); !problem.empty()) {
            mMending.cutInPlaceQuietly(chunkStart, mReader.position());
            mLinkProblems.push_back("the link to skeleton '" + name + "': " + problem +
                                    "; the link is left out, the skeleton keeps its own animations");
            return;
        }
        // OGRE passes over a second link to one skeleton.
        if (std::find(mLinked.begin(), mLinked.end(), name) == mLinked.end()) mLinked.push_back(name);
    }

    const std::string& mBytes;
    BinaryChunkReader mReader;
    SkeletonMending mMending;
    const SkeletonLinkJudge& mJudgeLink;
    SkeletonPlace mPlace;
    std::uint32_t mLength = 0;  // of the chunk last read, as OGRE keeps it
    std::string mUnreadChunk;  // said when the walk stops at a chunk OGRE reads no record for
    // OGRE builds the tree in file order: a record may name only bones made before it.
    std::map<std::uint16_t, int> mParentOf;
    std::map<std::uint16_t, std::string> mBoneNames;
    std::set<std::string> mNamedBones;
    std::map<std::uint16_t, BoneScale> mScales;
    std::set<std::string> mAnimationNames;
    // The animation being read ("animation 'Walk' ", and why it is left out
    // when it is), the track's bone.
    std::string mAnimationName;
    // What an animation read in whole keeps: its base key frame, its tracks'
    // key frame counts by bone.
    struct BaseKeyFrame {
        bool kept = false;
        std::string animation;
        std::size_t from = 0, to = 0;
    };
    struct AnimationRead {
        BaseKeyFrame base;
        std::map<std::uint16_t, unsigned> keyFrames;
    };
    AnimationRead mRead;
    std::map<std::string, AnimationRead> mAnimationsRead;
    std::string mAnimation;
    bool mAnimationLeftOut = false;
    std::uint16_t mTrackBone = 0;
    std::vector<std::string> mLinkProblems;
    std::vector<std::string> mLinked;
};
}  // namespace

SkeletonCheck checkSkeleton(const std::string& bytes, const SkeletonLinkJudge& judgeLink) {
    return SkeletonWalk(bytes, judgeLink).run();
}

}  // namespace qv::loader
