// What `gmvrun --info` prints about a loaded movie.
#pragma once

#include <cstdio>
#include <map>

class GMvMovieDefImpl;

struct GMvTagCounts
{
    std::map<int, unsigned> ByCode;  // top-level tags by code
    unsigned Total = 0;
};

void GMv_PrintMovieInfo(std::FILE* out, GMvMovieDefImpl* def, const GMvTagCounts& tags);
