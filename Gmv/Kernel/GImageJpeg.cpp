// JPEG images: decoding through a GJPEGInput into RGB images.
#include "Gmv/Kernel/GFile.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GJPEG.h"

namespace {
GImage* ReadRows(GJPEGInput* input)
{
    if (input->ErrorOccurred() || input->GetWidth() <= 0 || input->GetHeight() <= 0)
        return nullptr;
    GImage* image = GImage::CreateImage(GImageBase::Image_RGB_888, (UInt32)input->GetWidth(), (UInt32)input->GetHeight());
    if (!image)
        return nullptr;
    for (UInt32 y = 0; y < image->Height; ++y) {
        if (!input->ReadScanline(image->GetScanline(y))) {
            image->Release();
            return nullptr;
        }
    }
    return image;
}
} // namespace

GImage* GImage::ReadJpeg(GFile* file, GJPEGSystem* system)
{
    if (!system)
        return nullptr;
    GJPEGInput* input = system->CreateInput(file);
    if (!input)
        return nullptr;
    GImage* image = ReadRows(input);
    input->FinishImage();
    delete input;
    return image;
}

GImage* GImage::ReadJpegFromInput(GJPEGInput* input)
{
    if (!input || !input->StartImage())
        return nullptr;
    GImage* image = ReadRows(input);
    input->FinishImage();
    return image;
}
