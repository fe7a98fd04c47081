// The heap script_parse_side takes through operator new (CountedHeap.cpp
// replaces it): the bytes held, and the most held since a mark, so that a
// side prints the peak its parse adds to what it held before.
#pragma once

#include <cstddef>

namespace qvbench {

// Starts counting the most held from what is held now.
void markHeap();
std::size_t heapHeld();
// The most held since the mark, beyond `atMark` (heapHeld() then).
std::size_t heapPeakSinceMark(std::size_t atMark);

}  // namespace qvbench
