#pragma once
// The game's videos are opened as every file of its data is: once, where
// their name leads when they are opened, judged by the confinement rule
// (Platform/Files/ConfinedFiles.h), and decoded from that descriptor alone.
// A name leading out of its folder, a pipe, a device or a folder is refused
// at the open, before FFmpeg sees anything.

#include <memory>
#include <string>

#include "Platform/Files/ConfinedFiles.h"
#include "Platform/Video/VideoDecoder.h"

namespace qv::platform {

// Why a file of folder that the confined opening did not open is no video
// to play, as a data error says it; "" for one opened.
std::string unopenedVideoReason(const ConfinedFile& file, const std::string& folder);

// The video at relativePath (folders joined by '/') below folder, the
// intro's and the loading screen's below the configured videos folder:
// null, with why in error (without the name), when it could not be opened
// or is no video the game plays.
std::unique_ptr<VideoDecoder> openVideoBelow(const std::string& folder, const std::string& relativePath,
                                             int soundTrack, std::string& error);

}  // namespace qv::platform
