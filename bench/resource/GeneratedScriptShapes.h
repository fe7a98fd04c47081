// Material scripts of one shape each, of about a given size, for the side
// by side of OGRE's parse with and without the engine's checks: the shapes
// that cost the checks most against OGRE (many small nodes, long tokens,
// deep nesting, one long line, braces, bases, imports, variables), none of
// them honest. OGRE alone parses each without throwing out of its set-up.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qvbench {

struct ScriptShape {
    std::string name;
    std::string unit;  // repeated; "#" is the unit's number
    // What the shape's units import ("imported.inc"), when they do.
    std::string imported;
};

std::vector<ScriptShape> generatedScriptShapes();

// Writes the shape's script of about `bytes` (and what it imports) into
// `folder` (made when missing); returns "" or what failed.
std::string writeScriptShape(const ScriptShape& shape, std::size_t bytes, const std::string& folder);

// The sizes the shapes are written at: --shape-sizes KIB,KIB,... when
// given; else 256 KiB, 1, 4, 8 and 16 MiB, or 64 and 256 KiB at a single
// repetition (CI's brief run, which reads no time).
std::vector<std::size_t> shapeSizesAsked(int argc, char** argv, int reps);

// "256 KiB", "16 MiB".
std::string sizeText(std::size_t bytes);

}  // namespace qvbench
