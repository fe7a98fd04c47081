#pragma once
// A file the game reaches by two names (a script and a link to it) is packed
// as two entries of one zip holding the same bytes, so that every zip tool
// reads each name as a file of its own; the later entry's local header
// carries an extra field giving the offset of the first entry's local
// header, by which the game's zip reader takes the two for one file, parsed
// once (OgreChanges/ScriptsReadOnce.h). The field's id lies in the range the
// zip format leaves to applications, and tools pass over a field they do not
// know.

#include <cstdint>

namespace qv::resource {

constexpr std::uint16_t repeatedBytesField = 0x5651;
// Its data: the first entry's local header offset, 32 bits little-endian.
constexpr std::uint16_t repeatedBytesFieldSize = 4;

}  // namespace qv::resource
