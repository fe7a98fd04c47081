// The animation states of an entity whose skeleton links levels of skeletons
// each sharing the next (the top links a1 and b1, each a_i and b_i link
// a_i+1 and b_i+1: 2·D skeletons, 2^D paths), made as OGRE makes them for a
// new entity, with the links handed to OGRE as views (each skeleton walked
// once) against the links as OGRE holds them (every path walked), at growing
// D; and of an entity whose skeleton has W links each reaching one shared
// chain of W skeletons (W·W walks for OGRE alone). Needs no display.

#include "OgreChanges/LinkedSkeletonView.h"
#include "bench/common/PairedRuns.h"

#include <Ogre.h>

#include <string>
#include <vector>

namespace {

Ogre::SkeletonPtr levelSkeleton(const std::string& name, const std::string& animation) {
    Ogre::SkeletonPtr skeleton = Ogre::SkeletonManager::getSingleton().create(name, "General", true);
    skeleton->load();
    skeleton->createBone("Root", 0);
    skeleton->createAnimation(animation, 1.0f)->createNodeTrack(0, skeleton->getBone(0))->createNodeKeyFrame(0);
    skeleton->createAnimation("Walk", 1.0f);
    return skeleton;
}

// A link to the skeleton of the name, resolved (OGRE resolves the links of
// a skeleton it loads from a file only).
void link(const Ogre::SkeletonPtr& skeleton, const std::string& name) {
    skeleton->addLinkedSkeletonAnimationSource(name);
    for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton->getLinkedSkeletonAnimationSources())
        if (source.skeletonName == name)
            const_cast<Ogre::LinkedSkeletonAnimationSource&>(source).pSkeleton =
                Ogre::SkeletonManager::getSingleton().getByName(name, "General");
}

// The top skeleton of `depth` shared levels; its skeletons in `made`.
Ogre::SkeletonPtr sharedLevels(int depth, std::vector<Ogre::SkeletonPtr>& made) {
    const std::string prefix = "d" + std::to_string(depth) + "_";
    for (int level = depth; level >= 1; --level) {
        for (const char* side : {"a", "b"}) {
            const std::string name = prefix + side + std::to_string(level);
            made.push_back(levelSkeleton(name + ".skeleton", name));
            if (level == depth) continue;
            for (const char* next : {"a", "b"})
                link(made.back(), prefix + next + std::to_string(level + 1) + ".skeleton");
        }
    }
    made.push_back(levelSkeleton(prefix + "top.skeleton", prefix + "top"));
    for (const char* first : {"a", "b"}) link(made.back(), prefix + first + "1.skeleton");
    return made.back();
}

// The top skeleton of `width` links to skeletons that each link the first
// of one chain of `width` skeletons: every link of the top reaches the
// whole chain. Its skeletons in `made`.
Ogre::SkeletonPtr wideLinks(int width, std::vector<Ogre::SkeletonPtr>& made) {
    const std::string prefix = "w" + std::to_string(width) + "_";
    for (int at = width; at >= 1; --at) {
        const std::string name = prefix + "chain" + std::to_string(at);
        made.push_back(levelSkeleton(name + ".skeleton", name));
        if (at < width) link(made.back(), prefix + "chain" + std::to_string(at + 1) + ".skeleton");
    }
    for (int at = 1; at <= width; ++at) {
        const std::string name = prefix + "side" + std::to_string(at);
        made.push_back(levelSkeleton(name + ".skeleton", name));
        link(made.back(), prefix + "chain1.skeleton");
    }
    made.push_back(levelSkeleton(prefix + "top.skeleton", prefix + "top"));
    for (int at = 1; at <= width; ++at) link(made.back(), prefix + "side" + std::to_string(at) + ".skeleton");
    return made.back();
}

// Each link of the skeletons given to OGRE as a view, or as the skeleton itself.
void useViews(const std::vector<Ogre::SkeletonPtr>& skeletons, bool views) {
    for (const Ogre::SkeletonPtr& skeleton : skeletons) {
        if (views) {
            qv::ogre::viewLinks(*skeleton);
            continue;
        }
        for (const Ogre::LinkedSkeletonAnimationSource& source : skeleton->getLinkedSkeletonAnimationSources())
            if (auto* view = dynamic_cast<qv::ogre::LinkedSkeletonView*>(source.pSkeleton.get()))
                const_cast<Ogre::LinkedSkeletonAnimationSource&>(source).pSkeleton = view->skeleton();
    }
}

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "animation states through shared skeleton links: views against OGRE alone");
    auto* logs = new Ogre::LogManager();
    logs->createLog("linkedSkeletonsBench", true, false, true);
    auto* root = new Ogre::Root("", "", "");
    // The states of the top skeleton's entity, made with views and without.
    auto compareStates = [&runs](const std::string& row, const std::vector<Ogre::SkeletonPtr>& skeletons,
                                 const Ogre::SkeletonPtr& top) {
        std::size_t states[2] = {0, 0};
        auto initialise = [&](bool views) {
            useViews(skeletons, views);
            Ogre::AnimationStateSet set;
            top->_initAnimationState(&set);
            states[views] = set.getAnimationStates().size();
        };
        runs.compare(row, [&] { initialise(true); }, [&] { initialise(false); });
        runs.note(row + ": " + std::to_string(states[1]) + " states through views, " + std::to_string(states[0]) +
                  " through OGRE alone");
    };
    for (int depth : {8, 12, 16}) {
        std::vector<Ogre::SkeletonPtr> skeletons;
        Ogre::SkeletonPtr top = sharedLevels(depth, skeletons);
        compareStates("D=" + std::to_string(depth) + " (" + std::to_string(2 * depth) + " skeletons)", skeletons, top);
    }
    // Many links of one skeleton reaching one library: OGRE walks the
    // library once for each link, the views once for them all.
    for (int width : {16, 64}) {
        std::vector<Ogre::SkeletonPtr> skeletons;
        Ogre::SkeletonPtr top = wideLinks(width, skeletons);
        compareStates("W=" + std::to_string(width) + " links to one chain of " + std::to_string(width), skeletons, top);
    }
    delete root;
    delete logs;
    return 0;
}
