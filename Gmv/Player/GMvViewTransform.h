// Where a movie is drawn: from the movie's frame, the host's viewport, a
// scale mode and an alignment, the part of the frame that is visible, the
// movie pixels per viewport pixel, the pixel scale the tessellation works
// at and the matrix from the root's twips to viewport pixels.
#pragma once

#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GTypes2D.h"
#include "Gmv/Kernel/GViewport.h"

struct GMvViewTransform
{
    enum ScaleMode { NoScale = 0, ShowAll = 1, ExactFit = 2, NoBorder = 3 };
    enum Alignment
    {
        Align_Center = 0, Align_TopCenter, Align_BottomCenter, Align_CenterLeft, Align_CenterRight,
        Align_TopLeft, Align_TopRight, Align_BottomLeft, Align_BottomRight,
    };

    int Mode = ShowAll;
    int Align = Align_Center;
    GRectF VisibleFrame{0, 0, 0, 0};  // twips
    float ViewScaleX = 1, ViewScaleY = 1;    // movie pixels per viewport pixel
    float ViewOffsetX = 0, ViewOffsetY = 0;  // movie pixels
    float PixelScale = 1;
    GMatrix2D ViewMatrix;  // twips to viewport pixels

    // Recomputes everything for a movie frame in twips (no frame: the movie
    // has no level 0); the modes fit the frame's size, seen from (0, 0).
    // A viewport side of 0 gives view scale 0 on that axis; a frame without
    // area or a negative viewport side keeps the previous transform. True
    // when something changed.
    bool Update(const GRectF* frameTwips, const GViewport& viewport);
    // Whether there is anything to draw into.
    static bool HasArea(const GViewport& viewport) { return viewport.Width > 0 && viewport.Height > 0; }
    // A viewport point in the root's twips.
    GPointF ViewportToTwips(float x, float y) const
    {
        return GPointF(20 * (ViewScaleX * x + ViewOffsetX), 20 * (ViewScaleY * y + ViewOffsetY));
    }
};
