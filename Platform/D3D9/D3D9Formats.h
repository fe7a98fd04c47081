#pragma once
// Pixel formats of the D3D9-shaped device: sizes, block layout and the
// conversions the surface loader needs.

#include "Platform/D3D9/D3D9Device.h"

namespace qv::d3d9 {

bool IsCompressedFormat(D3DFORMAT format);
// Bytes of one pixel; for block formats the bytes of one 4 x 4 block; 0 for
// formats the device does not know.
UINT BytesPerPixelOrBlock(D3DFORMAT format);
// Bytes of one row of pixels, or of one row of blocks.
UINT RowBytes(D3DFORMAT format, UINT width);
// Rows of pixels, or rows of blocks.
UINT RowCount(D3DFORMAT format, UINT height);

// Converts a width x height rectangle between two uncompressed formats the
// device knows (A8R8G8B8, X8R8G8B8, A8B8G8R8, A4R4G4B4, L8, A8L8, A8), or
// copies blocks between equal block formats. False for other pairs.
bool ConvertPixels(void* destination, D3DFORMAT destinationFormat, int destinationPitch, const void* source,
                   D3DFORMAT sourceFormat, int sourcePitch, UINT width, UINT height);

// Loads a rectangle of memory into a surface (the whole surface when
// destinationRect is null), converting the format; both rectangles must have
// the same size.
HRESULT LoadSurfaceFromMemory(Surface* destination, const RECT* destinationRect, const void* source,
                              D3DFORMAT sourceFormat, UINT sourcePitch, const RECT* sourceRect);

}  // namespace qv::d3d9
