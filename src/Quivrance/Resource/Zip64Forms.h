#pragma once
// zziplib reads a zip's sizes and offsets from the format's 32-bit fields
// alone. Zip tools write the 64-bit extension's forms also for small zips
// (Info-ZIP's `zip -fz`, and `zip` writing from a pipe, give the directory's
// offset and each entry's size in the extension, the 32-bit field saying
// only "see there"), which zziplib called a corrupted archive. The zip
// reader reads such a zip's 64-bit values and has zziplib read them in the
// 32-bit fields (ScrambledZipIo.h's amendments), each value fitting them; a
// zip whose values do not fit 32 bits (one over 4 GiB, or an entry so
// large) is refused, saying which; so is one of more than 65,535 entries,
// which zziplib counts in 16 bits.

#include <cstdint>
#include <string>
#include <vector>

#include "Quivrance/Resource/ScrambledZipIo.h"

namespace qv::resource {

struct Zip64Reading {
    std::vector<ReadAmendment> amendments;  // sorted by offset; empty when zziplib reads the zip as it is
    std::string refusal;  // why it is not read: a value beyond 32 bits; empty when it is read
    std::uint64_t entryCount = 0;  // the entries the extension counts; 0 without it
};

// The 64-bit forms of the scrambled zip open at fd, as the 32-bit fields
// zziplib reads: the extension's closing record, when the zip has one, and
// the directory's entries whether it has or not (Python's zipfile gives an
// entry of 4 GiB or more in the extension without that record). A zip
// whose closing record cannot be found, or whose directory is not where it
// says, has none read so (zziplib's own word stands for what it finds there).
Zip64Reading zip64Reading(int fd);

}  // namespace qv::resource
