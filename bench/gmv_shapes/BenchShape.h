// Shapes as both tessellators take them: closed contours of straight edges
// under one fill rule.
#pragma once

#include <string>
#include <vector>

struct Contour
{
    std::vector<double> xy;  // x, y pairs; closed implicitly
};

struct BenchShape
{
    const char* kind;
    std::vector<Contour> contours;
    bool nonZero;
};

// Adds, for every fill style of every shape definition of the conformance
// movies under `dir`, the outline of the area it fills (its edges chained
// into closed contours, oriented so that the non-zero rule fills exactly
// that area). Returns the number of movies read.
int AddConformanceShapes(const std::string& dir, std::vector<BenchShape>* out);
