#pragma once

#include <cstddef>

#include "Platform/Files/DataSizeBounds.h"

namespace qv {
namespace entity {

// Bounds on save texts, shared by the writer and the reader so that the
// game never writes a save it would then refuse to load.

// A save text (and a save file) holds at most this many bytes; larger files
// are refused before they are read.
constexpr std::size_t kMaxSaveTextBytes = 8u << 20;

// A save file: the text and its first and closing lines (SaveFileFormat.h).
constexpr std::size_t kMaxSaveFileBytes = kMaxSaveTextBytes + 128;
// The bound the game's table of data sizes states for saves.
static_assert(kMaxSaveFileBytes == qv::platform::kSaveFileBytes);

// An identifier field holds at most this many bytes in a save.
constexpr std::size_t kMaxSaveStringBytes = 1u << 20;

// Running a save text: at most this many Lua instructions plus
// kSaveInstructionsPerByte per byte of text (straight-line assignments run
// fewer instructions than they have bytes).
constexpr std::size_t kSaveInstructionBase = 1000000;
constexpr std::size_t kSaveInstructionsPerByte = 4;

// Running a save text: at most this many bytes allocated, compilation
// included, plus kSaveAllocationPerByte per byte of text.
constexpr std::size_t kSaveAllocationBase = 32u << 20;
constexpr std::size_t kSaveAllocationPerByte = 32;

// A backstop for work the other budgets do not count (comparing long
// strings costs no allocation and one instruction).
constexpr unsigned kSaveRunMilliseconds = 5000;

} // namespace entity
} // namespace qv
