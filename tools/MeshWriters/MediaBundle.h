#pragma once
// Several media files and a byte of options in one buffer: the form the
// media fuzz target reads and its seeds are written in. The options byte
// comes first; each file follows as the marker "#qvfile:", its name, a line
// feed and its bytes, up to the next marker or the end. A mutation inside
// one file leaves the others whole; bytes before the first marker are none
// of the files'.

#include <string>
#include <vector>

namespace qv::tools {

struct BundledFile {
    std::string name;
    std::string bytes;
};

struct MediaBundle {
    unsigned char options = 0;
    std::vector<BundledFile> files;
};

inline const char* bundleFileMarker() { return "#qvfile:"; }

inline std::string packBundle(const MediaBundle& bundle) {
    std::string packed(1, char(bundle.options));
    for (const BundledFile& file : bundle.files) packed += bundleFileMarker() + file.name + '\n' + file.bytes;
    return packed;
}

// A file whose name runs to the end (no line feed) is left out.
inline MediaBundle unpackBundle(const std::string& packed) {
    MediaBundle bundle;
    if (packed.empty()) return bundle;
    bundle.options = static_cast<unsigned char>(packed[0]);
    const std::string marker = bundleFileMarker();
    std::size_t at = packed.find(marker, 1);
    while (at != std::string::npos) {
        const std::size_t nameAt = at + marker.size();
        const std::size_t next = packed.find(marker, nameAt);
        const std::size_t end = next == std::string::npos ? packed.size() : next;
        const std::size_t lineEnd = packed.find('\n', nameAt);
        if (lineEnd != std::string::npos && lineEnd < end)
            bundle.files.push_back({packed.substr(nameAt, lineEnd - nameAt), packed.substr(lineEnd + 1, end - lineEnd - 1)});
        at = next;
    }
    return bundle;
}

}  // namespace qv::tools
