// JPEG images: decoding through a GJPEGInput into RGB images.
#include "Gmv/Kernel/GFile.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GJPEG.h"
#include "Gmv/Kernel/GString.h"

namespace {

// Says why the input gave no image: its decoder's words, else `otherwise`.
GImage* Undecoded(GJPEGInput* input, GString* failure, const char* otherwise)
{
    // When failure is null nothing is recorded; either way the result is null, so each caller can
    // return this call directly. A null or empty decoder message falls back to `otherwise`.
    if (failure) {
        const char* said = input ? input->GetErrorMessage() : "";
        *failure = said && *said ? said : otherwise;
    }
    return nullptr;
}

// Expects an input whose image is already started. Builds an RGB image of the decoder's size and
// fills it row by row from the top; any missing row releases the partial image, so the caller gets
// either a whole image it owns or null. The input is neither finished nor deleted here.
GImage* ReadRows(GJPEGInput* input, GString* failure)
{
    if (input->ErrorOccurred() || input->GetWidth() <= 0 || input->GetHeight() <= 0)
        return Undecoded(input, failure, "the JPEG decoder gives no picture");
    GImage* image = GImage::CreateImage(GImageBase::Image_RGB_888, (UInt32)input->GetWidth(), (UInt32)input->GetHeight());
    if (!image)
        return Undecoded(nullptr, failure, "there is no memory for its pixels");
    for (UInt32 y = 0; y < image->Height; ++y) {
        if (!input->ReadScanline(image->GetScanline(y))) {
            image->Release();
            return Undecoded(input, failure, "the decoder gave no more rows");
        }
    }
    return image;
}

} // namespace

// A null system returns null without setting failure. The input is finished and deleted whether or
// not decoding succeeded.
GImage* GImage::ReadJpeg(GFile* file, GJPEGSystem* system, GString* failure)
{
    if (!system)
        return nullptr;
    GJPEGInput* input = system->CreateInput(file);
    if (!input)
        return Undecoded(nullptr, failure, "the file cannot be read");
    GImage* image = ReadRows(input, failure);
    input->FinishImage();
    delete input;
    return image;
}

// The caller keeps ownership of the input: it is finished but not deleted.
GImage* GImage::ReadJpegFromInput(GJPEGInput* input, GString* failure)
{
    if (!input)
        return nullptr;
    if (!input->StartImage())
        return Undecoded(input, failure, "the JPEG decoder gives no picture");
    GImage* image = ReadRows(input, failure);
    input->FinishImage();
    return image;
}
