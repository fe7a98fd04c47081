#include "OgreChanges/JpegDecoding.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "OgreChanges/PictureBounds.h"
#include "Platform/Pictures/JpegDecoder.h"

namespace qv::ogre {

namespace {

// The picture's blocks as the decoder takes them: the first is read already.
class BlocksOfJpeg : public platform::JpegBytes {
public:
    explicit BlocksOfJpeg(PictureBlocks& blocks) : mBlocks(blocks) {}

    Block next() override {
        if (!mFirstGiven)
            mFirstGiven = true;
        else if (!mBlocks.next())
            return {};
        mHanded += mBlocks.size();
        return {reinterpret_cast<const unsigned char*>(mBlocks.data()), mBlocks.size()};
    }
    std::uint64_t skip(std::uint64_t count) override {
        mBlocks.skip(count);
        const std::optional<std::uint64_t> left = bytesLeft();
        const std::uint64_t passed = left ? std::min(count, *left) : count;
        mHanded += passed;
        return passed;
    }
    std::optional<std::uint64_t> bytesLeft() const override {
        const std::uint64_t file = mBlocks.fileBytes();
        if (file == 0) return std::nullopt;
        return file > mHanded ? file - mHanded : 0;
    }

private:
    PictureBlocks& mBlocks;
    bool mFirstGiven = false;
    std::uint64_t mHanded = 0;
};

// The STBI plug-in's RGB of a CMYK pixel (or of a YCCK one, which the
// decoder makes CMYK): each of C, M and Y times K, as stored.
unsigned char timesBlack(unsigned channel, unsigned black) {
    const unsigned product = channel * black + 128;
    return static_cast<unsigned char>((product + (product >> 8)) >> 8);
}

void rgbOfCmyk(const unsigned char* cmyk, unsigned char* rgb, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3)
        for (int channel = 0; channel < 3; ++channel) rgb[channel] = timesBlack(cmyk[channel], cmyk[3]);
}

// Whether a picture's three channels are named R, G and B: the STBI
// plug-in read such channels as RGB whatever marker came with them, where
// libjpeg-turbo takes a JFIF marker (or Adobe's transform 1) for YCbCr.
bool channelsNamedRgb(const jpeg_decompress_struct& record) {
    const int names[3] = {'R', 'G', 'B'};
    for (int i = 0; i < 3; ++i)
        if (record.comp_info[i].component_id != names[i]) return false;
    return true;
}

[[noreturn]] void refused(const platform::JpegDecoder& decoder) { throw PictureDataError(decoder.failure()); }

}  // namespace

DecodedPicture decodeJpeg(PictureBlocks& blocks) {
    BlocksOfJpeg bytes(blocks);
    platform::JpegDecoder decoder(bytes, {kMaxPictureSide, kMaxPictureDecodingBytes});
    if (decoder.readHeader(true) != platform::JpegDecoder::Header::Image) refused(decoder);
    jpeg_decompress_struct& record = *decoder.record();
    switch (record.num_components) {
    case 1: record.out_color_space = JCS_GRAYSCALE; break;
    case 3:
        if (channelsNamedRgb(record)) record.jpeg_color_space = JCS_RGB;
        record.out_color_space = JCS_RGB;
        break;
    default: record.out_color_space = JCS_CMYK; break;
    }
    const unsigned channels = record.num_components == 1 ? 1 : 3;
    if (!decoder.start(std::uint64_t(record.image_width) * record.image_height * channels)) refused(decoder);
    const std::uint32_t width = record.output_width, height = record.output_height;
    const std::size_t rowBytes = std::size_t(width) * channels;
    std::unique_ptr<char[]> pixels(new (std::nothrow) char[rowBytes * height]);
    const bool cmyk = record.out_color_space == JCS_CMYK;
    std::unique_ptr<unsigned char[]> cmykRow(cmyk ? new (std::nothrow) unsigned char[std::size_t(width) * 4] : nullptr);
    if (!pixels || (cmyk && !cmykRow)) throw PictureDataError("there is no memory for its pixels");
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<unsigned char*>(&pixels[y * rowBytes]);
        if (!decoder.readRow(cmyk ? cmykRow.get() : row)) refused(decoder);
        if (cmyk) rgbOfCmyk(cmykRow.get(), row, width);
    }
    // The rows after the picture's are not read.
    return decodedPicture(width, height, channels, std::move(pixels), decoder.firstWarning(), decoder.warnings());
}

}  // namespace qv::ogre
