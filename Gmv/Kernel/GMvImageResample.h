// Bilinear resampling of 8-bit-per-channel images in 8.8 fixed point; the
// image layer's ResizeImage uses it to fit images to texture sizes.
#pragma once

#include "Gmv/Kernel/GTypes.h"

// Pixel layouts of source -> destination.
enum GMvResizeKind
{
    GMv_Resize_RGB = 0,       // 3 bytes -> 3 bytes
    GMv_Resize_RGBA = 1,      // 4 bytes -> 4 bytes
    GMv_Resize_RGBToRGBA = 2, // 3 bytes -> 4 bytes, alpha written as 255
    GMv_Resize_Gray = 3       // 1 byte -> 1 byte
};

// Scales the source image into the destination. Pitches are bytes between
// the starts of consecutive rows. Returns 0 and writes nothing when a size is
// not positive, the kind is unknown or a buffer is missing; 1 otherwise.
SInt32 GMv_ResizeImageBilinear(UByte* pdest, SInt32 destWidth, SInt32 destHeight, SInt32 destPitch,
                               const UByte* psrc, SInt32 srcWidth, SInt32 srcHeight, SInt32 srcPitch,
                               SInt32 kind);
