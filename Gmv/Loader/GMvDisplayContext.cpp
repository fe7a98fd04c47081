/*
 * Builds and tears down the context for one display pass. The constructor takes five states from
 * the shared state in a single call, each arriving with a reference, and adds its own reference to
 * the resource library; the destructor releases exactly those six. The binding and stats pointers
 * are borrowed and never released. GetRenderer goes through the render configuration, so a context
 * made without shared state has no renderer.
 */
#include "Gmv/Loader/GMvDisplayContext.h"

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvResourceLib.h"
#include "Gmv/Loader/GMvState.h"
#include "Gmv/Loader/GMvStates.h"

GMvDisplayContext::GMvDisplayContext(const GMvSharedState* sharedState, GMvResourceLib* library,
                                     GMvResourceBinding* binding, float pixelScale, const GMatrix2D& viewportMatrix)
{
    if (sharedState) {
        static const GMvState::StateType types[5] = {GMvState::State_RenderConfig, GMvState::State_GradientParams,
                                                     GMvState::State_ImageCreator, GMvState::State_FontCacheManager,
                                                     GMvState::State_Log};
        GMvState* states[5] = {};
        // Slots for states the shared state lacks stay null because the array starts zeroed.
        sharedState->GetStatesAddRef(states, types, 5);
        // The order in types decides which slot holds which state, and these casts rely on that
        // order.
        pRenderConfig = static_cast<GMvRenderConfig*>(states[0]);
        pGradientState = states[1];
        pImageCreator = static_cast<GMvImageCreator*>(states[2]);
        pFontCacheManager = states[3];
        pLog = static_cast<GMvLog*>(states[4]);
    }
    pResourceLib = library;
    if (pResourceLib)
        pResourceLib->AddRef();
    pResourceBinding = binding;
    PixelScale = pixelScale;
    ViewportMatrix = viewportMatrix;
}

GMvDisplayContext::~GMvDisplayContext()
{
    // Releases run in the reverse order of acquisition.
    if (pResourceLib)
        pResourceLib->Release();
    if (pLog)
        pLog->Release();
    if (pFontCacheManager)
        pFontCacheManager->Release();
    if (pImageCreator)
        pImageCreator->Release();
    if (pGradientState)
        pGradientState->Release();
    if (pRenderConfig)
        pRenderConfig->Release();
}

GRenderer* GMvDisplayContext::GetRenderer() const { return pRenderConfig ? pRenderConfig->GetRenderer() : nullptr; }
