/*
 * Allocates zeroed Y, Cr and Cb planes at the sizes the decoder reports, points the description's
 * first frame slot at them and registers it, so decoding writes into these vectors. Cb takes Cr's
 * size because both chroma planes are cWidth by cHeight, and each row's stride is the plane's
 * width. The decoder is given raw pointers into the vectors, so the object must outlive the
 * decoder's use of them.
 */
#pragma once
// CPU planes registered as a decoder's frame buffers, so tests read back
// what doFrame wrote.

#include <cstdint>
#include <vector>

#include "Platform/Video/VideoDecoder.h"

namespace qv::test {

struct DecodedPlanes {
    platform::VideoFrameBuffers description;
    std::vector<std::uint8_t> y, cr, cb;

    explicit DecodedPlanes(platform::VideoDecoder& decoder) {
        decoder.getFrameBuffersInfo(description);
        y.assign(std::size_t(description.yWidth) * description.yHeight, 0);
        cr.assign(std::size_t(description.cWidth) * description.cHeight, 0);
        cb.assign(cr.size(), 0);
        description.frames[0].y = {true, y.data(), description.yWidth};
        description.frames[0].cr = {true, cr.data(), description.cWidth};
        description.frames[0].cb = {true, cb.data(), description.cWidth};
        decoder.registerFrameBuffers(description);
    }

    // The samples at the picture's centre.
    int centreY() const { return y[std::size_t(description.yHeight / 2) * description.yWidth + description.yWidth / 2]; }
    int centreCb() const { return cb[chromaCentre()]; }
    int centreCr() const { return cr[chromaCentre()]; }

private:
    std::size_t chromaCentre() const {
        return std::size_t(description.cHeight / 2) * description.cWidth + description.cWidth / 2;
    }
};

}  // namespace qv::test
