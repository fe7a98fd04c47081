// Host entry points that may run script keep the caller's floating-point
// settings: whatever they change is put back on every return path.
#pragma once

#include <cfenv>

class GMvFpuGuard
{
public:
    GMvFpuGuard() { std::fegetenv(&Saved); }
    ~GMvFpuGuard() { std::fesetenv(&Saved); }
    GMvFpuGuard(const GMvFpuGuard&) = delete;
    GMvFpuGuard& operator=(const GMvFpuGuard&) = delete;

private:
    std::fenv_t Saved;
};
