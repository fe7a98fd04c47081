// The movie root's view: the viewport the host gives, the scale mode and
// alignment, the transform they make, and the display pass that draws the
// level movies and the top-level characters.
//
// A viewport change that needs the Stage to hear of it queues the Stage
// class's resize broadcast.
#include "Gmv/Player/GMvMovieRoot.h"

#include "Gmv/Player/GASStage.h"
#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Player/GMvSprite.h"

void GMvMovieRoot::UpdateViewTransform()
{
    GRectF frame;
    const GRectF* framePtr = nullptr;
    if (pLevel0Def) {
        const GRectF pixels = pLevel0Def->GetFrameRect();
        // The frame's size counts; its rectangle is seen from (0, 0).
        frame = GRectF(0, 0, (pixels.Right - pixels.Left) * 20, (pixels.Bottom - pixels.Top) * 20);
        framePtr = &frame;
    }
    if (View.Update(framePtr, Viewport))
        SetDirtyFlag();
}

void GMvMovieRoot::SetViewport(const GViewport& viewport)
{
    const GViewport old = Viewport;
    const GRectF oldVisible = View.VisibleFrame;
    ViewportSet = true;
    Viewport = viewport;
    UpdateViewTransform();

    const bool sameSize = old.Width == viewport.Width && old.Height == viewport.Height &&
                          old.AspectRatio == viewport.AspectRatio;
    // Exact fit always shows the whole frame: only a changed visible
    // rectangle (a change of mode) is news to the Stage.
    bool unchanged = oldVisible == View.VisibleFrame;
    switch (View.Mode) {
    case GMvViewTransform::ExactFit: break;
    case GMvViewTransform::ShowAll:
    case GMvViewTransform::NoBorder: unchanged = unchanged && sameSize; break;
    default:
        unchanged = unchanged && sameSize && old.Left == viewport.Left && old.Top == viewport.Top &&
                    old.Scale == viewport.Scale;
        break;
    }
    if (!unchanged)
        NotifyStageResize();
}

void GMvMovieRoot::NotifyStageResize()
{
    if (!pLevel0Movie)
        return;
    ++StageResizeCount;
    // Stage listeners hear of it when the action queue runs.
    if (GMvActionEntry* e = ActionQueue.InsertEntry(GMvActionPriority::AP_Frame)) {
        e->Type = GMvActionEntry::Entry_CFunction;
        e->SetTarget(pLevel0Movie->GetCharacterHandle());
        e->pNativeCall = GASStageCtorFunction::OnResizeAction;
    }
}

void GMvMovieRoot::SetViewScaleMode(int mode)
{
    View.Mode = mode;
    SetViewport(Viewport);
}

void GMvMovieRoot::SetViewAlignment(int alignment)
{
    View.Align = alignment;
    SetViewport(Viewport);
}

GRectF GMvMovieRoot::GetVisibleFrameRect() const
{
    const GRectF& r = View.VisibleFrame;
    return GRectF(r.Left / 20, r.Top / 20, r.Right / 20, r.Bottom / 20);
}

void GMvMovieRoot::Display()
{
    if (!pLevel0Movie || !pLevel0Def || !GMvViewTransform::HasArea(Viewport))
        return;
    bool anyVisible = false;
    for (const LevelInfo& level : Levels)
        if (level.Movie && level.Movie->GetVisible()) {
            anyVisible = true;
            break;
        }
    if (!anyVisible)
        return;

    GMvResourceLib* library = nullptr;
    if (GMvLoaderImpl* loader = pLevel0Def->GetLoaderImpl())
        if (GMvResourceWeakLib* weak = loader->GetWeakLib())
            library = weak->GetStrongLibAddRef();
    GMvResourceBinding* binding = pLevel0Def->GetBindData() ? &pLevel0Def->GetBindData()->ResourceBinding : nullptr;
    GMvDisplayContext context(pStateBag, library, binding, View.PixelScale, View.ViewMatrix);
    if (library)
        library->Release();  // the context keeps its own reference
    GRenderer* renderer = context.GetRenderer();
    if (!renderer)
        return;

    const bool wasInside = InsideAdvance;
    InsideAdvance = true;
    // Characters log through the root's cached log while they display.
    if (context.pLog != pCachedLog) {
        if (context.pLog)
            context.pLog->AddRef();
        if (pCachedLog)
            pCachedLog->Release();
        pCachedLog = context.pLog;
    }
    const GRectF& frame = View.VisibleFrame;
    renderer->BeginDisplay(BackgroundColor, Viewport, frame.Left, frame.Right, frame.Top, frame.Bottom);
    for (const LevelInfo& level : Levels)
        if (level.Movie)
            level.Movie->Display(context);
    for (const GPtr<GMvCharacter>& ch : TopmostLevelCharacters)
        if (ch && ch->GetVisible())
            ch->Display(context);
    DisplayFocusRect(context);
    renderer->EndDisplay();
    InsideAdvance = wasInside;
}
