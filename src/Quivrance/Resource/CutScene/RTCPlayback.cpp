// The playing machinery of the cut-scene manager: starting a cut-scene,
// posing it every frame, holding the picture across camera cuts, blending
// the animations of entities shared with the previous cut-scene, markers and
// the stop when the time passes the length.

#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/CutScene/RTCManager.h"
#include "Quivrance/Resource/Visual/Visual.h"

#include <Ogre.h>

#include <algorithm>

namespace qv::resource {

namespace {

// Cut-scene times are 64-bit; OGRE's key frames are single precision.
float single(double value) { return static_cast<float>(value); }

// Adds key frames at a and b that copy the key frames around a. The track then interpolates from
// the pre-cut value at a to the post-cut value at b.
void smoothNodeTrack(Ogre::NodeAnimationTrack* track, float a, float b) {
    // An empty track has no key frames to read, so it is left as it is.
    if (track->getNumKeyFrames() == 0) return;
    Ogre::KeyFrame* before = nullptr;
    Ogre::KeyFrame* after = nullptr;
    // Fills before and after with the key frames on either side of time a.
    track->getKeyFramesAtTime(Ogre::TimeIndex(a), &before, &after);
    auto* from = static_cast<Ogre::TransformKeyFrame*>(before);
    auto* to = static_cast<Ogre::TransformKeyFrame*>(after);
    // Copied before creating: new key frames move the others in the list.
    const Ogre::Vector3 fromTranslation = from->getTranslate(), toTranslation = to->getTranslate();
    const Ogre::Quaternion fromRotation = from->getRotation(), toRotation = to->getRotation();
    const Ogre::Vector3 fromScale = from->getScale(), toScale = to->getScale();
    Ogre::TransformKeyFrame* atA = track->createNodeKeyFrame(a);
    atA->setTranslate(fromTranslation);
    atA->setRotation(fromRotation);
    atA->setScale(fromScale);
    Ogre::TransformKeyFrame* atB = track->createNodeKeyFrame(b);
    atB->setTranslate(toTranslation);
    atB->setRotation(toRotation);
    atB->setScale(toScale);
}

// Same as smoothNodeTrack, for a single numeric value.
void smoothNumericTrack(Ogre::NumericAnimationTrack* track, float a, float b) {
    if (track->getNumKeyFrames() == 0) return;
    Ogre::KeyFrame* before = nullptr;
    Ogre::KeyFrame* after = nullptr;
    track->getKeyFramesAtTime(Ogre::TimeIndex(a), &before, &after);
    const Ogre::AnyNumeric fromValue = static_cast<Ogre::NumericKeyFrame*>(before)->getValue();
    const Ogre::AnyNumeric toValue = static_cast<Ogre::NumericKeyFrame*>(after)->getValue();
    track->createNumericKeyFrame(a)->setValue(fromValue);
    track->createNumericKeyFrame(b)->setValue(toValue);
}

// When the entity hangs directly from the visual's node, the whole node and its children are
// toggled. Otherwise only the entity is, and a visual without an entity is left alone.
void setVisualShown(Visual& visual, bool shown) {
    Ogre::Entity* entity = visual.entity();
    if (entity && entity->getParentSceneNode() == visual.node())
        visual.node()->setVisible(shown, true);
    else if (entity)
        entity->setVisible(shown);
}

// The node is detached first, because OGRE refuses to add a child that already has a parent.
void moveNode(Ogre::SceneNode* node, Ogre::SceneNode* newParent) {
    if (node->getParent()) node->getParent()->removeChild(node);
    newParent->addChild(node);
}

}  // namespace

// Holds each track's pre-cut value until 0.4 of every take and its post-cut
// value from 0.6 of it, so that the interpolation never shows the cut.
void RTCManager::smooth(Ogre::Animation* animation) const {
    if (!animation) return;
    for (const TakeInterval& take : mTakeIntervals) {
        // The factors in single precision, the rest in double, rounded once.
        const double s = take.start, e = take.end;
        // For a take from 2.0 to 3.0, a is about 2.4 and b about 2.6.
        const float a = single(s + (e - s) * double(0.4f));
        const float b = single(s + (e - s) * double(0.6f));
        for (const auto& entry : animation->_getNodeTrackList()) smoothNodeTrack(entry.second, a, b);
        for (const auto& entry : animation->_getNumericTrackList()) smoothNumericTrack(entry.second, a, b);
    }
}

void RTCManager::play(RTC& cutScene) {
    RTC::EntityStates previous;
    // previous gathers the outgoing cut-scene's states plus the blend sources it still holds for
    // those entities, so an unfinished blend carries its older states along.
    if (RTC* playing = mCurrent) {
        previous = playing->mAnimationStates;
        for (const auto& entry : mBlendSources) {
            auto found = previous.find(entry.first);
            if (found != previous.end()) found->second.insert(entry.second.begin(), entry.second.end());
        }
        // stop clears the manager's playback state; the clears below reset it as well when nothing
        // was playing.
        playing->stop();
    }
    mBlendSources.clear();
    mStartWeights.clear();

    if (cutScene.mOverlay && mOverlaySceneManager) mOverlaySceneManager->setAmbientLight(cutScene.mAmbientLight);
    for (Ogre::Light* light : cutScene.mLights) light->setVisible(true);

    // The length becomes the longest camera or actor animation state.
    cutScene.mLength = 0.0;
    mTakeIntervals.clear();
    Camera* camera = cutScene.mCamera.get();
    if (camera) {
        for (const Camera::Take& take : camera->takes()) mTakeIntervals.insert(take.first, take.second);
        Ogre::SceneManager* cameraScene = cutScene.sceneManager();
        for (Ogre::AnimationState* state : camera->animationStates()) {
            state->setEnabled(true);
            state->setLoop(false);
            state->setTimePosition(0.0f);
            cutScene.mLength = std::max(cutScene.mLength, double(state->getLength()));
            // The camera animation is smoothed around every take before playing.
            if (cameraScene && cameraScene->hasAnimation(state->getAnimationName()))
                smooth(cameraScene->getAnimation(state->getAnimationName()));
        }
    }

    for (Visual* actor : cutScene.mActors) {
        setVisualShown(*actor, true);
        Ogre::SceneNode* node = actor->node();
        // Actors are shown and moved under the cut-scene's node, so they follow it during
        // playback.
        if (node && node->getParent() != cutScene.mNode) moveNode(node, cutScene.mNode);
    }

    // Every actor mesh gets these bounds.
    const Ogre::AxisAlignedBox huge(-1e8f, -1e8f, -1e8f, 1e8f, 1e8f, 1e6f);
    for (auto& entry : cutScene.mAnimationStates) {
        Ogre::Entity* entity = entry.first;
        for (Ogre::AnimationState* state : entry.second) {
            state->setEnabled(true);
            state->setLoop(false);
            state->setTimePosition(0.0f);
            cutScene.mLength = std::max(cutScene.mLength, double(state->getLength()));
            if (Ogre::SkeletonInstance* skeleton = entity->getSkeleton())
                if (skeleton->hasAnimation(state->getAnimationName()))
                    smooth(skeleton->getAnimation(state->getAnimationName()));
            // A start weight of 0 makes pose fade the state in from nothing over the blend
            // duration.
            mStartWeights[state] = 0.0;
        }
        entity->setVisible(true);
        entity->getMesh()->_setBounds(huge, true);
        if (Ogre::SceneNode* parent = entity->getParentSceneNode()) parent->needUpdate();
        auto found = previous.find(entity);
        if (found != previous.end()) {
            // An entity that the previous cut-scene also animated keeps those states as blend
            // sources, enabled, with their current weights saved for the fade-out.
            mBlendSources[entity] = found->second;
            for (Ogre::AnimationState* source : found->second) {
                source->setEnabled(true);
                mStartWeights[source] = source->getWeight();
            }
        }
    }

    mCurrent = &cutScene;
    cutScene.mTime = 0.0;
    mPendingMarkers.clear();
    // Markers are queued in mMarkers order, that is by ascending time.
    for (const auto& marker : cutScene.mMarkers) mPendingMarkers.push_back(marker.get());

    Ogre::FrameEvent still;
    still.timeSinceLastEvent = 0;
    still.timeSinceLastFrame = 0;
    // A zero-length frame leaves the time at 0. It poses the first frame at once and fires markers
    // at time 0 or earlier, before the next real frame.
    frameStarted(still);
}

void RTCManager::pose(RTC& cutScene, double t) {
    if (cutScene.mCamera)
        for (Ogre::AnimationState* state : cutScene.mCamera->animationStates()) state->setTimePosition(single(t));
    // B is the blend duration in seconds.
    const double B = mBlendDuration;
    for (auto& entry : cutScene.mAnimationStates) {
        auto sources = mBlendSources.find(entry.first);
        // An entity without blend sources plays at full weight at time t.
        if (sources == mBlendSources.end()) {
            for (Ogre::AnimationState* state : entry.second) {
                state->setTimePosition(single(t));
                state->setWeight(1.0f);
            }
            continue;
        }
        for (Ogre::AnimationState* source : sources->second) {
            double w0 = mStartWeights.count(source) ? mStartWeights.at(source) : 0.0;
            // Sources fade out linearly, for example with B = 1, w0 = 0.8 and t = 0.25 the weight
            // is 0.6, and it is 0 once t reaches B.
            double weight = B > t ? std::max(0.0, (1.0 - t / B) * w0) : 0.0;
            source->setWeight(single(weight));
        }
        for (Ogre::AnimationState* state : entry.second) {
            double w0 = mStartWeights.count(state) ? mStartWeights.at(state) : 0.0;
            // The incoming weight rises from w0 to 1. With B = 1, w0 = 0 and t = 0.25 it is 0.25.
            double weight = t < B ? std::min(1.0, t / B + (1.0 - t / B) * w0) : 1.0;
            // The incoming animation holds its first frame for B seconds, then runs at double
            // speed to catch up. With B = 1, t = 1.5 gives position 1.0, and t = 2 reaches 2.0,
            // matching t from then on.
            double position = t < B ? 0.0 : (t < 2 * B ? 2 * (t - B) : t);
            state->setWeight(single(weight));
            state->setTimePosition(single(position));
        }
    }
}

bool RTCManager::frameStarted(const Ogre::FrameEvent& event) {
    RTC* cutScene = mCurrent;
    // With nothing playing, or while paused, the time does not advance. Returning true keeps OGRE
    // rendering.
    if (!cutScene || mPaused) return true;

    const double dt = event.timeSinceLastFrame;
    // From time 0, the first nonzero frame adds only 1e-9 instead of dt, so the opening pose lasts
    // one more frame. Later frames add dt.
    if (dt != 0.0) cutScene->mTime += cutScene->mTime == 0.0 ? 1e-9 : dt;

    double t = cutScene->mTime;
    bool posing = true;
    // Inside a take, the first frame poses at the take's start and marks it entered. Later frames
    // in the same take skip posing, which holds the picture.
    if (const TakeInterval* take = mTakeIntervals.containing(t)) {
        if (take->entered) {
            posing = false;
        } else {
            take->entered = true;
            t = take->start;
        }
    }
    if (posing) pose(*cutScene, t);

    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    // Markers are sorted by time, so the loop stops at the first one still ahead of the time.
    while (!mPendingMarkers.empty() && cutScene->mTime >= mPendingMarkers.front()->time) {
        // The marker leaves the list before its callback runs: a callback
        // that plays its own cut-scene again fills the list anew, and the
        // new run's markers must all stay in it.
        RTC::Marker* marker = mPendingMarkers.front();
        mPendingMarkers.pop_front();
        // A callbackReference of -1 or a null state means no callback was set.
        if (marker->callbackReference != -1 && marker->callbackState) {
            // The stack top is restored after the call, whether it succeeded or its error was
            // reported.
            int top = lua_gettop(L);
            lua_rawgeti(L, LUA_REGISTRYINDEX, marker->callbackReference);
            if (lua_pcall(L, 0, 0, 0) != 0) qv::core::reportScriptErrorOnTop(L, "a cut-scene marker callback");
            lua_settop(L, top);
        }
        // A callback may have stopped or replaced the cut-scene.
        if (mCurrent != cutScene) return true;
    }

    // The test is strict, so a cut-scene of length 0 stops on its first nonzero frame, when its
    // time becomes 1e-9.
    if (cutScene->mLength < cutScene->mTime) {
        try {
            cutScene->stop();
        } catch (const std::exception& failure) {
            // A failure from stop is reported rather than thrown out of OGRE's frame loop.
            qv::core::reportScriptError("the end of a cut-scene", failure.what());
        }
    }
    return true;
}

void RTCManager::stopCurrent() {
    RTC* cutScene = mCurrent;
    if (!cutScene) return;
    mBlendSources.clear();
    mStartWeights.clear();
    mTakeIntervals.clear();
    // Disabled camera states stop driving the camera once the cut-scene ends.
    if (cutScene->mCamera)
        for (Ogre::AnimationState* state : cutScene->mCamera->animationStates()) state->setEnabled(false);

    Ogre::SceneManager* cameraScene = cutScene->sceneManager();
    for (Visual* actor : cutScene->mActors) {
        setVisualShown(*actor, false);
        Ogre::SceneNode* node = actor->node();
        // Actor nodes go back under the camera scene's root only if they still hang from the
        // cut-scene's node.
        if (node && node->getParent() == cutScene->mNode && cameraScene)
            moveNode(node, cameraScene->getRootSceneNode());
    }
    for (auto& entry : cutScene->mAnimationStates) {
        Ogre::Entity* entity = entry.first;
        // Every state of each entity is disabled, not only the ones this cut-scene plays.
        if (Ogre::AnimationStateSet* all = entity->getAllAnimationStates())
            for (const auto& state : all->getAnimationStates()) state.second->setEnabled(false);
        Ogre::SceneNode* parent = entity->getParentSceneNode();
        // Only entities whose parent node hangs directly from the cut-scene's node are hidden.
        if (parent && parent->getParent() == cutScene->mNode) entity->setVisible(false);
    }
    for (Ogre::Light* light : cutScene->mLights) light->setVisible(false);
    mCurrent = nullptr;
    // Leftover markers are dropped, so they never fire for a stopped cut-scene.
    mPendingMarkers.clear();
}

}  // namespace qv::resource
