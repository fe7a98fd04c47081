#pragma once
#include <cstdint>
#include <list>
#include <string>

#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Resource/Resource.h"

namespace qv::resource {

// Format of a type's descriptions in an archive.
enum DescriptionFormat : std::uint32_t { FORMAT_XML = 1, FORMAT_BINARIZED = 2 };

// Where resource descriptions come from: whether an identifier exists, its
// type, the format of its type's descriptions and a stream over its bytes.
class Archive {
public:
    virtual ~Archive() = default;
    virtual std::list<std::string> identifiersForType(TypeId type) = 0;
    virtual std::uint32_t nbIdentifiers() = 0;
    virtual TypeId typeOf(std::string identifier) = 0;
    virtual bool contains(std::string identifier) = 0;
    virtual qv::core::Handle<qv::core::Stream> fopen(std::string identifier) = 0;
    // Called when the archive manager lets go of the archive.
    virtual void close() {}
    virtual std::uint32_t formatOf(TypeId type) = 0;
};

}  // namespace qv::resource
