#pragma once

#include <string>

#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"

namespace qv {
namespace entity {

// The XML FAT archive whose structs (type 2) are declared in the binarized
// format; outside packed mode their files carry the extra suffix ".lua".
// Every other type stays XML.
class BinarizedArchive : public resource::FileSystemWithXMLFATArchive {
public:
    BinarizedArchive(const std::string& indexPath, bool packed);

    std::uint32_t formatOf(resource::TypeId type) override;
};

} // namespace entity
} // namespace qv
