/*
 * Fits the movie frame, in twips, into a viewport, in pixels, by the scale mode and alignment, and
 * stores the visible frame, per-axis scales, offsets, pixel scale and view matrix. Update reports
 * whether any of them changed. A null frame resets scales to 1 and offsets to 0 but keeps the
 * visible frame.
 */
#include "Gmv/Player/GMvViewTransform.h"

#include <algorithm>

namespace {

// Twips to whole pixels (toward zero) and back.
float WholePixels(float twips) { return float(int(twips / 20)) * 20; }

// A viewport side of 0 gives 0, not a division by zero.
float Ratio(float n, float d) { return d != 0 ? n / d : 0; }

}  // namespace

bool GMvViewTransform::Update(const GRectF* frameTwips, const GViewport& vp)
{
    // The old values are kept so the return value can compare against them.
    const GRectF oldFrame = VisibleFrame;
    const float oldValues[5] = {ViewScaleX, ViewScaleY, ViewOffsetX, ViewOffsetY, PixelScale};

    if (!frameTwips) {
        ViewOffsetX = ViewOffsetY = 0;
        ViewScaleX = ViewScaleY = 1;
        PixelScale = 1;
    } else {
        const float W = frameTwips->Right - frameTwips->Left, H = frameTwips->Bottom - frameTwips->Top;
        // A viewport of width or height 0 gives zero scales; a frame without
        // area or a negative viewport side has no fit and changes nothing.
        if (!(W > 0 && H > 0) || vp.Width < 0 || vp.Height < 0)
            return false;
        // The viewport side is converted to twips, and a non-positive aspect ratio or scale counts
        // as 1.
        const float vw = float(vp.Width) * 20, vh = float(vp.Height) * 20;
        const float a = vp.AspectRatio > 0 ? vp.AspectRatio : 1.0f, s = vp.Scale > 0 ? vp.Scale : 1.0f;
        switch (Mode) {
        case NoScale: {
            // Example: frame 8000×8000 twips, viewport 200×100, a=s=1, centred. This gives vW=4000
            // and vH=2000, with the corner at (2000, 3000) and offsets of 100 and 150 pixels. Each
            // alignment then overrides one or both corner coordinates.
            const float vW = vw * a * s, vH = vh * s;
            const float centreX = WholePixels((W - vW) / 2), centreY = WholePixels((H - vH) / 2);
            float left = centreX, top = centreY;
            switch (Align) {
            case Align_TopCenter: top = 0; break;
            case Align_BottomCenter: top = H - vH; break;
            case Align_CenterLeft: left = 0; break;
            case Align_CenterRight: left = W - vW; break;
            case Align_TopLeft: left = top = 0; break;
            case Align_TopRight: left = W - vW; top = 0; break;
            case Align_BottomLeft: left = 0; top = H - vH; break;
            case Align_BottomRight: left = W - vW; top = H - vH; break;
            default: break;
            }
            VisibleFrame = GRectF(left, top, left + vW, top + vH);
            ViewOffsetX = left / 20;
            ViewOffsetY = top / 20;
            ViewScaleX = a * s;
            ViewScaleY = s;
            break;
        }
        case ExactFit:
            VisibleFrame = GRectF(0, 0, W, H);
            ViewOffsetX = ViewOffsetY = 0;
            ViewScaleX = Ratio(W, vw);
            ViewScaleY = Ratio(H, vh);
            break;
        case ShowAll:
        case NoBorder: {
            const float vwa = vw * a;
            // Example ShowAll: frame 8000×8000, viewport 200×100. Here vh/H = 0.25 and vwa/W =
            // 0.5, so the height fits: vW = 16000, left = -4000, and both scales are 4.
            const bool fitWidth = Mode == ShowAll ? vh / H > vwa / W : vh / H < vwa / W;
            if (fitWidth) {
                const float vH = Ratio(W * vh, vwa), top = H / 2 - vH / 2;
                VisibleFrame = GRectF(0, top, W, top + vH);
                ViewOffsetX = 0;
                ViewOffsetY = top / 20;
                ViewScaleX = Ratio(W, vw);
                ViewScaleY = ViewScaleX / a;
            } else {
                const float vW = Ratio(vwa * H, vh), left = W / 2 - vW / 2;
                VisibleFrame = GRectF(left, 0, left + vW, H);
                ViewOffsetX = left / 20;
                ViewOffsetY = 0;
                ViewScaleY = Ratio(H, vh);
                ViewScaleX = a * ViewScaleY;
            }
            break;
        }
        default:
            break;
        }
        // A zero scale (a viewport side of 0) gives no finite pixel scale;
        // the other one counts, else 1.
        PixelScale = std::max(ViewScaleX > 0 ? 1 / ViewScaleX : 0, ViewScaleY > 0 ? 1 / ViewScaleY : 0);
        if (!(PixelScale > 0))
            PixelScale = 1;
    }

    const float fw = VisibleFrame.Right - VisibleFrame.Left, fh = VisibleFrame.Bottom - VisibleFrame.Top;
    // The matrix maps the visible frame onto the viewport's pixels. In the ShowAll example, sx =
    // 200/16000 = 0.0125 and the x offset is vp.Left + 50.
    const float sx = fw != 0 ? float(vp.Width) / fw : 0, sy = fh != 0 ? float(vp.Height) / fh : 0;
    ViewMatrix = GMatrix2D(sx, 0, float(vp.Left) - sx * VisibleFrame.Left, 0, sy, float(vp.Top) - sy * VisibleFrame.Top);

    const float newValues[5] = {ViewScaleX, ViewScaleY, ViewOffsetX, ViewOffsetY, PixelScale};
    return !(oldFrame == VisibleFrame) || !std::equal(oldValues, oldValues + 5, newValues);
}
