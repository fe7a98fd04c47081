#include "Quivrance/Loader/Checks/MediaStreamCheck.h"

namespace qv::loader {

namespace {
constexpr unsigned char kJpegMarker = 0xFF;
constexpr unsigned char kJpegStart = 0xD8;
constexpr unsigned char kJpegEnd = 0xD9;
constexpr unsigned char kJpegScan = 0xDA;
constexpr unsigned char kJpegTemporary = 0x01;
constexpr unsigned char kJpegFirstRestart = 0xD0;
constexpr unsigned char kJpegLastRestart = 0xD7;

unsigned char byteAt(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

std::string cutText(std::size_t size, const char* where) {
    return "the JPEG picture is cut: its " + std::to_string(size) + " bytes end " + where +
           "; it is loaded as far as it goes";
}
}  // namespace

std::string jpegCutProblem(const std::string& bytes) {
    if (bytes.size() < 2 || byteAt(bytes, 0) != kJpegMarker || byteAt(bytes, 1) != kJpegStart) return "";
    // The segments before the first scan have lengths; the scans' data
    // holds no end marker (a 0xFF in it is followed by 0 or a restart
    // number), so a picture that is whole has one after its first scan.
    // Writers may add bytes after it: it need not be the last.
    std::size_t at = 2;
    while (at + 1 < bytes.size()) {
        if (byteAt(bytes, at) != kJpegMarker) return "";  // no marker where one belongs: the decoder says
        const unsigned char marker = byteAt(bytes, at + 1);
        if (marker == kJpegMarker) {
            ++at;  // fill byte
            continue;
        }
        if (marker == kJpegEnd) return "";
        if (marker == kJpegTemporary || (marker >= kJpegFirstRestart && marker <= kJpegLastRestart)) {
            at += 2;
            continue;
        }
        if (marker == kJpegScan) {
            const std::string endMarker{char(kJpegMarker), char(kJpegEnd)};
            return bytes.find(endMarker, at + 2) == std::string::npos ? cutText(bytes.size(), "before its end marker")
                                                                     : "";
        }
        if (at + 3 >= bytes.size()) break;
        at += 2 + (std::size_t(byteAt(bytes, at + 2)) << 8 | byteAt(bytes, at + 3));
    }
    return cutText(bytes.size(), "before its first scan");
}

}  // namespace qv::loader
