/*
 * Opens a game video below a folder by the confined opening, turns each refusal into a reason, and
 * passes the opened descriptor to VideoDecoder::open, which writes its own reason into the same
 * string.
 */
#include "Platform/Video/VideoFiles.h"

namespace qv::platform {

std::string unopenedVideoReason(const ConfinedFile& file, const std::string& folder) {
    switch (file.outcome) {
        case ConfinedFile::Outcome::Opened: return "";
        case ConfinedFile::Outcome::Missing: return "it is not there, or cannot be read";
        case ConfinedFile::Outcome::Outside: return "a symbolic link on its way leads out of " + folder;
        case ConfinedFile::Outcome::NotAFile: return "it is not a file (a folder, a pipe or a device)";
    }
    return "it cannot be opened";
}

std::unique_ptr<VideoDecoder> openVideoBelow(const std::string& folder, const std::string& relativePath,
                                             int soundTrack, std::string& error) {
    ConfinedFile file = ConfinedFolder(folder).open(relativePath);
    // Only Opened gives an empty reason, so only an opened file reaches the decoder.
    error = unopenedVideoReason(file, folder);
    if (!error.empty()) return nullptr;
    return VideoDecoder::open(std::move(file.descriptor), relativePath, soundTrack, &error);
}

}  // namespace qv::platform
