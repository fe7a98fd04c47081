/*
 * Listens on one render target and records each viewport OGRE reports as drawn, once per viewport.
 * takeDrawn answers for one viewport and empties the whole record, so each check covers the draws
 * since the previous check of any viewport.
 */
#include "Quivrance/Game/ViewportDrawnFlag.h"

#include <algorithm>

#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderTarget.h>
#include <OGRE/OgreRoot.h>

namespace qv::game {

ViewportDrawnFlag::~ViewportDrawnFlag() { unwatch(); }

void ViewportDrawnFlag::watch(Ogre::RenderTarget* target) {
    if (target == mTarget)
        return;
    unwatch();
    mTarget = target;
    if (mTarget) {
        mTargetName = mTarget->getName();
        mTarget->addListener(this);
    }
}

void ViewportDrawnFlag::unwatch() {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::RenderSystem* renderSystem = root ? root->getRenderSystem() : nullptr;
    // The name lookup confirms the target is still registered with the render system before its
    // listener is removed; otherwise the pointer is only forgotten.
    if (mTarget && renderSystem && renderSystem->getRenderTarget(mTargetName) == mTarget)
        mTarget->removeListener(this);
    mTarget = nullptr;
    mDrawn.clear();
}

bool ViewportDrawnFlag::takeDrawn(const Ogre::Viewport* viewport) {
    const bool drawn = std::find(mDrawn.begin(), mDrawn.end(), viewport) != mDrawn.end();
    mDrawn.clear();
    return drawn;
}

void ViewportDrawnFlag::postViewportUpdate(const Ogre::RenderTargetViewportEvent& event) {
    if (std::find(mDrawn.begin(), mDrawn.end(), event.source) == mDrawn.end())
        mDrawn.push_back(event.source);
}

}  // namespace qv::game
