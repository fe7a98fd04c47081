#pragma once
// A movie-player log that keeps its lines for a test to read.

#include "Gmv/Kernel/GMvLog.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qvtest {

class CapturingLog : public GMvLog {
public:
    void LogMessageVarg(unsigned, const char* format, va_list args) override {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        lines.push_back(text);
    }
    std::vector<std::string> lines;
};

}  // namespace qvtest
