#pragma once
// Rewrites fields of the headers of an AVI the video writer made, so that
// tests get the files other tools write or damage: a count of frames the
// file does not hold, a rate or a picture size its frames do not have.

#include <cstdint>
#include <string>

namespace qv::test {

// The frames the video stream's header (and the main header) counts.
void setAviFrameCount(const std::string& path, std::uint32_t frames);
// The video stream's rate: rate / scale frames a second.
void setAviFrameRate(const std::string& path, std::uint32_t rate, std::uint32_t scale);
// The picture size the main header and the video stream's format give.
void setAviPictureSize(const std::string& path, std::int32_t width, std::int32_t height);
// Copies the header of the file's last stream `copies` times: the file
// holds as many more streams, with no data.
void addAviStreams(const std::string& path, int copies);
// Overwrites the data of the video frames from frame `first` (from 1) on,
// keeping the chunks' framing: those frames are read and do not decode.
// The number of frames overwritten.
int damageAviFrames(const std::string& path, int first = 1);
// The data of video frame `frame` (from 1); "" when the file has fewer.
std::string aviFrameData(const std::string& path, int frame);
// Writes data over video frame `frame`'s, zeros after it, keeping the
// chunk's framing (a JPEG decoder reads to its end marker): false when the
// file has fewer frames or the data does not fit the frame's.
bool overwriteAviFrame(const std::string& path, int frame, const std::string& data);

}  // namespace qv::test
