// GViewport: where a movie is drawn inside the render buffer, as the host
// gives it to the movie view and the view passes it to the renderer.
#pragma once

#include "Gmv/Kernel/GTypes.h"

class GViewport
{
public:
    enum Flags : UInt32
    {
        // The pass composes alpha into the target (separate alpha blending
        // or premultiplied pixel programs).
        View_AlphaComposite = 0x2,
        // The scissor rectangle below limits the drawing.
        View_UseScissorRect = 0x4,
    };

    SInt32 BufferWidth = 0, BufferHeight = 0;
    SInt32 Left = 0, Top = 0, Width = 1, Height = 1;
    SInt32 ScissorLeft = 0, ScissorTop = 0, ScissorWidth = 0, ScissorHeight = 0;
    float Scale = 1.0f;
    // Horizontal stretch of a movie pixel.
    float AspectRatio = 1.0f;
    UInt32 Flags = 0;

    GViewport() = default;
    GViewport(SInt32 bufferWidth, SInt32 bufferHeight, SInt32 left, SInt32 top, SInt32 width, SInt32 height,
              UInt32 flags = 0)
        : BufferWidth(bufferWidth), BufferHeight(bufferHeight), Left(left), Top(top), Width(width), Height(height),
          Flags(flags)
    {
    }

    void SetScissorRect(SInt32 left, SInt32 top, SInt32 width, SInt32 height)
    {
        ScissorLeft = left;
        ScissorTop = top;
        ScissorWidth = width;
        ScissorHeight = height;
        Flags |= View_UseScissorRect;
    }
};
